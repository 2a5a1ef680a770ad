/*
 * Subscribes to owner changes of a bus name and then asks once for its present state. Both answers
 * reach the same handler, and the returned token owns the objects behind them.
 */
#include "Model/HelperPresence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

QuickSweepSignal::Token HelperPresence::watch(const std::string& busName, std::function<void(bool running)> handler) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return {};
    const QString name = QString::fromStdString(busName);
    auto* watcher = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange);
    // A change that arrives while the first answer is on its way outdates that answer.
    auto changed = std::make_shared<bool>(false);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, watcher,
                     [handler, changed](const QString&, const QString&, const QString& newOwner) {
                         *changed = true;
                         handler(!newOwner.isEmpty());
                     });
    // Asked after the subscription is connected, so a change in between is not lost. As a child of
    // the watcher, the pending call goes when the token does.
    auto* pending = new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), name),
                                                watcher);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, watcher,
                     [handler, changed](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const QDBusPendingReply<bool> reply = *call;
                         // A failed reply is dropped, and the handler then first hears of the next
                         // change.
                         if (!*changed && reply.isValid()) handler(reply.value());
                     });
    QPointer<QDBusServiceWatcher> guard(watcher);
    // Release the last token copy on the thread that called watch(), as this deletes the QObject
    // directly. The guard turns null if the watcher is already gone.
    return std::shared_ptr<void>(static_cast<void*>(watcher), [guard](void*) { delete guard.data(); });
}
