/*
 * Combines a forced value with the desktop's animation setting into one answer, and emits
 * changed() only when that answer flips. The desktop value comes over D-Bus by two routes, an
 * asynchronous first read and later change signals, and both end in setPortalValue. Until a usable
 * value arrives, motion counts as allowed unless a value is forced.
 */
#include "widgets/Motion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

// The portal wraps values in one or two variants depending on its version.
std::optional<bool> boolIn(QVariant v) {
    // The limit of three covers the one or two expected wrappers with one to spare, and keeps odd
    // data from looping further.
    for (int depth = 0; depth < 3 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return std::nullopt;
}
} // namespace

Motion::Motion() : QObject(QCoreApplication::instance()) {}

Motion* Motion::instance() {
    static Motion* motion = [] {
        auto* m = new Motion();
        m->watchPortal();
        return m;
    }();
    return motion;
}

bool Motion::reduced() { return instance()->current(); }

bool Motion::current() const { return override_ ? *override_ : desktopReduced_; }

void Motion::setReducedOverride(std::optional<bool> value) {
    Motion* m = instance();
    // The old answer is taken before the write: forcing false while the desktop already gives
    // false emits nothing.
    const bool before = m->current();
    m->override_ = value;
    if (m->current() != before) emit m->changed(m->current());
}

void Motion::watchPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed before the read is sent, so a change made while the reply is on its way is still
    // heard.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // The call does not block the GUI thread. If no reply comes within 2000 ms it ends in an
    // error, and the present value stays.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError()) setPortalValue(boolIn(QVariant::fromValue(reply.value())));
    });
}

void Motion::portalSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() == 3 && args[0].toString() == kGroup && args[1].toString() == kKey) setPortalValue(boolIn(args[2]));
}

void Motion::setPortalValue(std::optional<bool> enableAnimations) {
    if (!enableAnimations) return;
    const bool before = current();
    // The setting and the field have opposite senses: animations enabled (true) is stored as
    // reduced false.
    desktopReduced_ = !*enableAnimations;
    if (current() != before) emit changed(current());
}
