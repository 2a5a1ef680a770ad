/*
 * Makes one blocking D-Bus call and turns the reply into an exit status, or into nothing when the
 * name has no owner, with failures told on stderr.
 */
#include "ShowPieRequest.h"

#include "SweepService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include <cstdio>

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "tindlewick-sweep: %s\n", text.toLocal8Bit().constData());
}

} // namespace

std::optional<int> ShowPieRequest::send(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(QStringLiteral("cannot reach the session bus: %1").arg(bus.lastError().message()));
        return 1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(SweepService::serviceName, SweepService::objectPath,
                                                       SweepService::interfaceName, "ShowPie");
    // Otherwise the bus could start a helper itself, and the caller would not learn that none was
    // running.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ErrorMessage) return 0;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return std::nullopt;
    // Any other error, a timeout included, does not show that the name is free, so the caller is
    // not told to start as the helper.
    say(reply.errorMessage());
    return 1;
}
