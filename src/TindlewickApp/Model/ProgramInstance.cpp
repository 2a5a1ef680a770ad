/*
 * Settles which process owns the session's bus name and carries URLs to it. claim() either stores
 * the bus in bus_, which is how the destructor knows it has a name to give up, or calls HandleUrl
 * in the owning process. Arriving URLs go straight to the handler or wait in waiting_ until
 * setHandler() supplies one, so claiming may come first.
 */
#include "Model/ProgramInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

ProgramInstance::ProgramInstance(QObject* parent) : QObject(parent) {}

ProgramInstance::~ProgramInstance() {
    if (bus_) {
        bus_->unregisterObject(objectPath);
        bus_->unregisterService(serviceName);
    }
}

ProgramInstance::Claim ProgramInstance::claim(const std::string& url, QDBusConnection bus) {
    if (!bus.isConnected() || !bus.interface()) return Claim::noBus;
    // The object first, so that a call arriving right after the name is taken finds it.
    bus.registerObject(objectPath, interfaceName, this, QDBusConnection::ExportScriptableSlots);
    // Without queueing, a taken name is answered at once instead of putting this process in line
    // for it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        bus_ = bus;
        return Claim::owned;
    }
    bus.unregisterObject(objectPath);
    if (!reply.isValid()) return Claim::noBus;

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "HandleUrl");
    call << QString::fromStdString(url.empty() ? openUrl : url);
    // Blocks the calling thread until the owner replies; an error reply counts as a failed
    // hand-over just like a timeout.
    const QDBusMessage answer = bus.call(call, QDBus::Block, handOverTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage ? Claim::handedOver : Claim::handOverFailed;
}

void ProgramInstance::setHandler(std::function<void(const std::string&)> handler) {
    handler_ = std::move(handler);
    std::vector<std::string> waiting;
    waiting.swap(waiting_);
    if (handler_)
        for (const std::string& url : waiting) handler_(url);
}

void ProgramInstance::HandleUrl(const QString& url) {
    std::string text = url.toStdString();
    if (handler_) handler_(text);
    else waiting_.push_back(std::move(text));
}
