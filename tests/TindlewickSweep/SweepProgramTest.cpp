// Runs under Xvfb with a private session bus (each test on its own display and bus): the helper program
// as a user meets it, started as a separate process.
#include "FakeMainProgram.h"
#include "Screenshots.h"
#include "RemoteX.h"
#include "SweepService.h"
#include "UrlOpener.h"
#include "platform/PreferencesStore.h"
#include "platform/UserFolders.h"
#include "sweep/QuickSweepSettings.h"
#include "sweep/QuickSweepSignal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <fstream>

#include <csignal>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace SweepProgramTest {

constexpr uint32_t ctrlKey = 0xffe3, altKey = 0xffe9, keyD = 0x64;
constexpr uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
const char* const unavailableKey = "quickSweep.shortcutUnavailable";
const char* const accessKey = "quickSweep.helperHasFullDiskAccess";
const QString title = QStringLiteral("Tindlewick Sweep");

bool nameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(SweepService::serviceName).value();
}

class SweepProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(remote.connected()) << "needs an X display";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        shared.remove(unavailableKey);
        shared.remove(accessKey);
        shared.remove("quickSweep.enabled");
    }
    void TearDown() override {
        for (auto& p : processes)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    QProcess& start(const QStringList& arguments = {}, const QProcessEnvironment& extra = {}) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& p = *processes.back();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QString::fromLocal8Bit(qgetenv("TINDLEWICK_SWEEP_BIN")), arguments);
        EXPECT_TRUE(p.waitForStarted(10000));
        return p;
    }
    // Launched: on the bus and done with the shortcut (held or recorded as unavailable).
    bool launched(QProcess& p) {
        return spinUntil([&] { return p.state() == QProcess::Running && nameOwned() && shared.contains(unavailableKey); },
                         15000);
    }
    // The exit status of a normal exit within the time, else -1.
    static int exitOf(QProcess& p, int milliseconds = 15000) {
        spinUntil([&] { return p.state() == QProcess::NotRunning; }, milliseconds);
        if (p.state() != QProcess::NotRunning || p.exitStatus() != QProcess::NormalExit) return -1;
        return p.exitCode();
    }
    static void callHelper(const char* method) {
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            SweepService::serviceName, SweepService::objectPath, SweepService::interfaceName, method));
    }
    // Whether another program could take Ctrl+Alt+D now (the probe lets go again when it disconnects).
    static bool shortcutFree() {
        RemoteX probe;
        return probe.grabKey(probe.keycode(keyD), ctrlAlt);
    }
    std::optional<QRect> panelWhenShown() {
        std::optional<QRect> g;
        spinUntil([&] { return (g = remote.windowGeometry(title)).has_value(); }, 10000);
        return g;
    }
    bool panelGone() {
        return spinUntil([&] { return !remote.windowGeometry(title).has_value(); }, 10000);
    }

    RemoteX remote;
    PreferencesStore shared{QuickSweepSettings::suiteName};
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(SweepProgramTest, DisabledAtLaunchRecordsFileAccessAndEndsWithoutAShortcut) {
    shared.setBool("quickSweep.enabled", false);
    QProcess& helper = start();
    EXPECT_EQ(exitOf(helper), 0);
    EXPECT_EQ(shared.boolValue(accessKey), std::optional<bool>(true));
    EXPECT_FALSE(shared.contains(unavailableKey));
    EXPECT_TRUE(shortcutFree());
    // Asked to show its panel while switched off, it says why and fails.
    QProcess& showPie = start({"--show-pie"});
    EXPECT_EQ(exitOf(showPie), 1);
    EXPECT_FALSE(nameOwned());
}

TEST_F(SweepProgramTest, HoldsTheShortcutUntilEndedEachWay) {
    for (const char* way : {"Quit", "SIGTERM", "SIGINT", "switched off"}) {
        SCOPED_TRACE(way);
        shared.remove(unavailableKey);
        shared.setBool("quickSweep.enabled", true);
        QProcess& helper = start();
        ASSERT_TRUE(launched(helper));
        EXPECT_EQ(shared.boolValue(unavailableKey), std::optional<bool>(false));
        EXPECT_FALSE(shortcutFree());
        const std::string w = way;
        if (w == "Quit") callHelper("Quit");
        if (w == "SIGTERM") helper.terminate();
        if (w == "SIGINT") ::kill(pid_t(helper.processId()), SIGINT);
        if (w == "switched off") {
            shared.setBool("quickSweep.enabled", false);
            QuickSweepSignal::settingsChanged.post();
        }
        EXPECT_EQ(exitOf(helper), 0);
        EXPECT_TRUE(spinUntil([&] { return !nameOwned(); }, 5000));
        EXPECT_TRUE(shortcutFree());
    }
}

TEST_F(SweepProgramTest, ASecondHelperLeavesQuietly) {
    QProcess& first = start();
    ASSERT_TRUE(launched(first));
    shared.remove(accessKey);
    QProcess& second = start();
    EXPECT_EQ(exitOf(second), 0);
    EXPECT_FALSE(shared.contains(accessKey)) << "the second one wrote nothing";
    EXPECT_EQ(first.state(), QProcess::Running);
    callHelper("Quit");
    EXPECT_EQ(exitOf(first), 0);
}

TEST_F(SweepProgramTest, AShortcutItCannotHoldIsReportedAndTheHelperStays) {
    struct Case {
        const char* name;
        bool preGrab;
        const char* sessionType;
    } cases[] = {{"held by another program", true, "x11"}, {"Wayland session", false, "wayland"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared.remove(unavailableKey);
        RemoteX other;
        if (c.preGrab) {
            ASSERT_TRUE(other.grabKey(other.keycode(keyD), ctrlAlt));
        }
        QProcessEnvironment env;
        env.insert("XDG_SESSION_TYPE", c.sessionType);
        QProcess& helper = start({}, env);
        ASSERT_TRUE(launched(helper));
        EXPECT_EQ(shared.boolValue(unavailableKey), std::optional<bool>(true));
        // ShowPie still works without a shortcut: the helper, which said so before it answers, stays.
        callHelper("ShowPie");
        EXPECT_TRUE(panelWhenShown().has_value());
        EXPECT_EQ(helper.state(), QProcess::Running);
        callHelper("Quit");
        EXPECT_EQ(exitOf(helper), 0);
    }
}

TEST_F(SweepProgramTest, TheShortcutTogglesThePanelAtThePointer) {
    QProcess& helper = start();
    ASSERT_TRUE(launched(helper));
    remote.moveTo({700, 450});
    remote.chord({ctrlKey, altKey, keyD});
    EXPECT_EQ(panelWhenShown(), std::optional<QRect>(QRect(420, 240, 560, 530)));
    QImage shot;
    spinUntil([&] { return (shot = remote.screenImage()).pixel(700, 450) != qRgb(0, 0, 0); }, 3000);  // painted
    shot.save(QString::fromStdString(screenshotPath("sweep-panel-at-pointer.png")));
    remote.chord({ctrlKey, altKey, keyD});
    EXPECT_TRUE(panelGone());

    // --show-pie hands the press to the running helper.
    remote.moveTo({700, 800});
    QProcess& showPie = start({"--show-pie"});
    EXPECT_EQ(exitOf(showPie), 0);
    EXPECT_EQ(panelWhenShown(), std::optional<QRect>(QRect(420, 370, 560, 530)));
    // A click elsewhere closes it; the panel's own clicks do not (here the ring between the pie's dial,
    // centred at 700,710, and its wedges, where a click does nothing).
    remote.moveTo({774, 710});
    remote.click(1);
    // What does not happen has no event of its own in the other process: a short while for a close to show.
    spinUntil(nullptr, 300);
    EXPECT_TRUE(remote.windowGeometry(title).has_value());
    remote.moveTo({100, 100});
    remote.click(1);
    EXPECT_TRUE(panelGone());
    callHelper("Quit");
    EXPECT_EQ(exitOf(helper), 0);
}

// Every press is answered, however the keys are let go: the release of the press that closes the panel
// reaches the helper although the panel held the keyboard then.
TEST_F(SweepProgramTest, EveryPressOfTheShortcutOpensOrClosesThePanel) {
    QProcess& helper = start();
    ASSERT_TRUE(launched(helper));
    remote.moveTo({700, 450});
    const uint8_t ctrl = remote.keycode(ctrlKey), alt = remote.keycode(altKey), d = remote.keycode(keyD);
    auto shown = [&] { return remote.windowGeometry(title).has_value(); };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Three presses, three changes: open, close, open. The keys are held until the panel has changed,
        // as a person holds them; odd rounds let go of the modifiers first.
        for (bool open : {true, false, true}) {
            remote.press(ctrl);
            remote.press(alt);
            remote.press(d);
            remote.sync();
            ASSERT_TRUE(spinUntil([&] { return shown() == open; }, 5000)) << (open ? "opening" : "closing");
            spinUntil(nullptr, 30);
            if (round % 2) {
                remote.release(alt);
                remote.release(ctrl);
                remote.release(d);
            } else {
                remote.release(d);
                remote.release(alt);
                remote.release(ctrl);
            }
            remote.sync();
            // A release and a press in the same millisecond are how the server repeats a held key.
            spinUntil(nullptr, 20);
        }
        remote.chord({ctrlKey, altKey, keyD});
        ASSERT_TRUE(spinUntil([&] { return !shown(); }, 5000)) << "closing for the next round";
        // The panel may be gone before the server's clock has moved on from the chord's release: the next
        // round's press in that same millisecond would be a repeat, which no hand can make.
        spinUntil(nullptr, 20);
    }
    callHelper("Quit");
    EXPECT_EQ(exitOf(helper), 0);
}

// A 64 MiB sweep.json of "[" and a flood of queued ShowPie calls: one panel, saying what is wrong, and
// the helper answers the bus at once throughout (the calls are handled on its GUI thread).
TEST_F(SweepProgramTest, AHugeDamagedSnapshotAndAFloodOfShowPieMakeOnePanel) {
    ASSERT_TRUE(UserFolders::ensureDataFolder());
    const std::string data = UserFolders::dataFolder();
    std::ofstream(data + "/sweep.json") << std::string(64u << 20, '[');
    std::ofstream(data + "/scan.sqlite") << "";
    QProcess& helper = start();
    ASSERT_TRUE(launched(helper));
    remote.moveTo({700, 450});
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage call = QDBusMessage::createMethodCall(SweepService::serviceName, SweepService::objectPath,
                                                             SweepService::interfaceName, "ShowPie");
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 3000; ++i) calls.push_back(bus.asyncCall(call));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(spinUntil([&] { return std::all_of(calls.begin(), calls.end(), [](auto& c) { return c.isFinished(); }); },
                          20000));
    EXPECT_LT(clock.elapsed(), 10000) << "3,000 calls answered";
    EXPECT_TRUE(panelWhenShown().has_value());
    // A second panel would come from calls already answered; a short while for its window to be made.
    spinUntil(nullptr, 500);
    EXPECT_EQ(remote.windowCount(title), 1) << "one panel at most";
    // Each press is answered at once: the file is not parsed again.
    for (int i = 0; i < 5; ++i) {
        clock.restart();
        remote.chord({ctrlKey, altKey, keyD});
        ASSERT_TRUE(panelGone()) << i;
        callHelper("ShowPie");
        EXPECT_LT(clock.elapsed(), 2000) << i;
        ASSERT_TRUE(panelWhenShown().has_value()) << i;
    }
    QImage shot;
    spinUntil([&] { return (shot = remote.screenImage()).pixel(700, 450) != qRgb(0, 0, 0); }, 3000);  // painted
    shot.save(QString::fromStdString(screenshotPath("sweep-panel-damaged-snapshot.png")));
    callHelper("Quit");
    EXPECT_EQ(exitOf(helper), 0);
}

// The documented command for a desktop's own shortcut, with the helper running: one bus call from a process
// that loads nothing of the desktop, so it works with no display and no usable Qt platform at all.
TEST_F(SweepProgramTest, ShowPieWithAHelperRunningLoadsNothingOfTheDesktop) {
    QProcess& helper = start();
    ASSERT_TRUE(launched(helper));
    remote.moveTo({700, 450});
    QProcess call;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "no-such-platform");
    env.insert("LD_DEBUG", "libs");  // the dynamic loader names each library it loads
    call.setProcessEnvironment(env);
    call.start(QString::fromLocal8Bit(qgetenv("TINDLEWICK_SWEEP_BIN")), {"--show-pie"});
    ASSERT_TRUE(call.waitForStarted(10000));
    EXPECT_EQ(exitOf(call), 0);
    const QString loaded = QString::fromLocal8Bit(call.readAllStandardError());
    EXPECT_TRUE(loaded.contains("libQt6DBus")) << "the loader's list was read";
    for (const char* desktop : {"libQt6Gui", "libQt6Widgets", "libxcb", "libfontconfig"})
        EXPECT_FALSE(loaded.contains(desktop)) << desktop;
    EXPECT_EQ(panelWhenShown(), std::optional<QRect>(QRect(420, 240, 560, 530)));
    callHelper("Quit");
    EXPECT_EQ(exitOf(helper), 0);
}

TEST_F(SweepProgramTest, ShowPieWithoutAHelperStartsOne) {
    remote.moveTo({700, 450});
    QProcess& helper = start({"--show-pie"});
    EXPECT_EQ(panelWhenShown(), std::optional<QRect>(QRect(420, 240, 560, 530)));
    EXPECT_TRUE(launched(helper));
    callHelper("Quit");
    EXPECT_EQ(exitOf(helper), 0);
}

TEST(UrlOpener, HandsTheUrlToTheRunningMainProgram) {
    QDBusConnection main = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-main");
    ASSERT_TRUE(main.isConnected());
    FakeMainProgram fake;
    ASSERT_TRUE(main.registerObject(UrlOpener::mainPath, &fake, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(main.registerService(UrlOpener::mainService));
    UrlOpener().open("tindlewick://open");
    EXPECT_TRUE(spinUntil([&] { return !fake.urls.isEmpty(); }, 5000));
    EXPECT_EQ(fake.urls, QStringList{"tindlewick://open"});
    main.unregisterService(UrlOpener::mainService);
    QDBusConnection::disconnectFromBus("fake-main");
}

}  // namespace SweepProgramTest
