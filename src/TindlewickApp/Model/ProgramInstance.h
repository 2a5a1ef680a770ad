#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One main program per session: the first start owns the bus name "com.tindlewick.Tindlewick" and takes
// program URLs through HandleUrl on /com/tindlewick/Tindlewick; a later start hands its URL to it and ends.
class ProgramInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tindlewick.Tindlewick")
public:
    static inline const QString serviceName = QStringLiteral("com.tindlewick.Tindlewick");
    static inline const QString objectPath = QStringLiteral("/com/tindlewick/Tindlewick");
    static inline const QString interfaceName = QStringLiteral("com.tindlewick.Tindlewick");
    // What a start without a URL hands over.
    static inline const std::string openUrl = "tindlewick://open";
    static constexpr int handOverTimeoutMs = 5000;

    enum class Claim {
        owned,          // this process owns the name and takes URLs
        handedOver,     // another process owns it and took the URL
        handOverFailed, // another process owns it but did not answer in time
        noBus,          // no session bus: the program runs alone
    };

    explicit ProgramInstance(QObject* parent = nullptr);
    ~ProgramInstance() override;

    // Owns the name on `bus`, or hands `url` (openUrl when empty) to its owner.
    Claim claim(const std::string& url, QDBusConnection bus = QDBusConnection::sessionBus());

    // Where arriving URLs go. URLs that arrived before are delivered now, in order.
    void setHandler(std::function<void(const std::string&)> handler);

public slots:
    Q_SCRIPTABLE void HandleUrl(const QString& url);

private:
    std::function<void(const std::string&)> handler_;
    std::vector<std::string> waiting_;
    std::optional<QDBusConnection> bus_;
};
