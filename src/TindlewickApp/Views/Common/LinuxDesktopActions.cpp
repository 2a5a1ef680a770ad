/*
 * Sends requests to the file manager as asynchronous D-Bus calls, each paired with a fallback that
 * opens a folder through openUrl_. reveal() and openTrash() share callFileManager(), which runs
 * the fallback at once when the bus is not connected, or later when the reply is an error. Callers
 * therefore return without knowing the outcome.
 */
#include "Common/LinuxDesktopActions.h"

#include "Common/RowLook.h"
#include "platform/Trash.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QStringList>

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

LinuxDesktopActions::LinuxDesktopActions(QObject* parent)
    : LinuxDesktopActions(QDBusConnection::sessionBus(), [](const QUrl& url) { return QDesktopServices::openUrl(url); },
                          replyTimeoutMs, parent) {}

LinuxDesktopActions::LinuxDesktopActions(QDBusConnection bus, UrlOpener openUrl, int timeoutMs, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), openUrl_(std::move(openUrl)), timeoutMs_(timeoutMs) {}

QString LinuxDesktopActions::fileUri(const std::string& path) {
    // Byte by byte: Qt's own encoder takes text and would replace bytes that are not UTF-8.
    static const char hex[] = "0123456789ABCDEF";
    QString uri = QStringLiteral("file://");
    // The bytes must be unsigned for the table lookups: 0xE9 gives indices 14 and 9, so "%E9". A
    // space becomes "%20".
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += QLatin1Char(static_cast<char>(c));
        } else {
            uri += QLatin1Char('%');
            uri += QLatin1Char(hex[c >> 4]);
            uri += QLatin1Char(hex[c & 15]);
        }
    }
    return uri;
}

void LinuxDesktopActions::callFileManager(const QString& method, const QString& uri, std::function<void()> fallback) {
    if (!bus_.isConnected()) {
        fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    // The interface takes a list of URIs and a startup id, which is left empty.
    call << QStringList{uri} << QString();
    // The watcher and the connection both belong to this object, so once it is destroyed no
    // fallback runs on it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, fallback = std::move(fallback)] {
        // A timeout also arrives as an error. The watcher is deleted later because its own signal
        // is still being delivered.
        if (watcher->isError()) fallback();
        watcher->deleteLater();
    });
}

void LinuxDesktopActions::reveal(const std::string& path) {
    // Worked out now and captured by value, since the reply may come after the caller's path is
    // gone.
    const std::string folder = RowLook::parentPath(path);
    callFileManager(QStringLiteral("ShowItems"), fileUri(path),
                    [this, folder] { openUrl_(QUrl(fileUri(folder))); });
}

void LinuxDesktopActions::openTrash() {
    // The fallback opens the real folder holding the trashed files instead of a trash: URL.
    callFileManager(QStringLiteral("ShowFolders"), QStringLiteral("trash:///"),
                    [this] { openUrl_(QUrl(fileUri(Trash::homeTrash() + "/files"))); });
}

void LinuxDesktopActions::copyText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}
