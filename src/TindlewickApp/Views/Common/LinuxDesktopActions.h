#pragma once
#include "Common/DesktopActions.h"

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <functional>

class QDBusPendingCallWatcher;

// Desktop actions over the freedesktop file manager interface on the session bus (org.freedesktop.FileManager1).
// When the call fails, no such service answers or no reply comes within the time limit, the folder is opened
// with the desktop's default handler instead (QDesktopServices, which says yes whenever xdg-open starts).
class LinuxDesktopActions : public QObject, public DesktopActions {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    static constexpr int replyTimeoutMs = 2000;

    // Defaults: the session bus, QDesktopServices::openUrl, the 2 s limit.
    explicit LinuxDesktopActions(QObject* parent = nullptr);
    LinuxDesktopActions(QDBusConnection bus, UrlOpener openUrl, int timeoutMs, QObject* parent = nullptr);

    void reveal(const std::string& path) override;
    void openTrash() override;
    void copyText(const QString& text) override;

    // A file URL percent-encoded from the raw bytes of an absolute path ("/" kept, everything but letters,
    // digits and "-._~" encoded), so a name that is not UTF-8 still names the same file.
    static QString fileUri(const std::string& path);

private:
    // Calls `method` with ([uri], "") and runs `fallback` on any failure.
    void callFileManager(const QString& method, const QString& uri, std::function<void()> fallback);

    QDBusConnection bus_;
    UrlOpener openUrl_;
    int timeoutMs_;
};
