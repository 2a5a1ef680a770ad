// Motion::reduced() following the desktop through the settings portal. Runs only under its CTest entry, on
// a private bus started by dbus-run-session (TINDLEWICK_BUS_TEST=private), where this process plays the
// portal; anywhere else it skips, so it never reaches the user's own session.
#include "widgets/Motion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace MotionPortalTest {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The settings portal's Read, answering like the real one: the value in a variant inside a variant.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    bool enableAnimations = false;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != QStringLiteral("org.gnome.desktop.interface") || key != QStringLiteral("enable-animations"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(enableAnimations)));
    }
};

// The portal's own connection, as another process would have it.
QDBusConnection portalBus() { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")); }

void announce(const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    portalBus().send(signal);
}

TEST(MotionPortalBus, FollowsTheDesktopsAnimationSettingLive) {
    const char* mode = std::getenv("TINDLEWICK_BUS_TEST");
    if (!mode || std::strcmp(mode, "private") != 0) GTEST_SKIP() << "runs only under its CTest entry";
    QDBusConnection bus = portalBus();
    ASSERT_TRUE(bus.isConnected());
    FakePortal portal;
    ASSERT_TRUE(bus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    // Animations are off on this desktop: motion is reduced once the first answer arrives.
    EXPECT_FALSE(Motion::reduced());  // nothing known yet: motion allowed
    QSignalSpy spy(Motion::instance(), &Motion::changed);
    EXPECT_TRUE(QTest::qWaitFor([] { return Motion::reduced(); }, 5000));
    EXPECT_EQ(spy.count(), 1);

    // Other settings and values that are not Booleans change nothing.
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme"), false);
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), QStringLiteral("yes"));
    // The user turns animations on: followed live.
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    EXPECT_TRUE(QTest::qWaitFor([] { return !Motion::reduced(); }, 5000));
    EXPECT_EQ(spy.count(), 2);

    // A forced value wins until it is lifted.
    Motion::setReducedOverride(true);
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    QTest::qWait(100);
    EXPECT_TRUE(Motion::reduced());
    Motion::setReducedOverride(std::nullopt);
    EXPECT_FALSE(Motion::reduced());
}

}  // namespace MotionPortalTest

#include "MotionPortalTest.moc"
