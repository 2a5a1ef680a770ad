// Runs under Xvfb with a private session bus: the model beside the real helper program, started and
// stopped through the login item as the program does, telling whether the shortcut works.
#include "../ModelFixture.h"

#include "Model/AppModel.h"
#include "RemoteX.h"
#include "sweep/QuickSweepSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace QuickSweepHelperBusTest {

using State = QuickSweepStatus::State;
constexpr uint32_t keyD = 0x64, keyE = 0x65;
constexpr uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

bool helperOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromStdString(LoginItem::identifier)).value();
}

class QuickSweepHelperBus : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        ASSERT_TRUE(remote.connected()) << "needs an X display";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
    }
    void TearDown() override {
        for (auto& p : helpers)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        ModelFixture::TearDown();
    }

    // The real signals and presence, and a login item that starts the built helper as a child.
    AppServices busServices() {
        AppServices s = services();
        const AppServices real = AppServices::system();
        s.post = real.post;
        s.observe = real.observe;
        s.watchHelper = real.watchHelper;
        LoginItem::Environment e = LoginItem::Environment::system();
        e.autostartFolder = autostart();
        e.applicationDir = QFileInfo(QString::fromLocal8Bit(qgetenv("TINDLEWICK_SWEEP_BIN"))).absolutePath().toStdString();
        e.launch = [this](const std::string& program) {
            helpers.push_back(std::make_unique<QProcess>());
            QProcess& p = *helpers.back();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(helperEnv);
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QString::fromStdString(program), {});
        };
        s.loginItem = e;
        return s;
    }

    State quickSweep() {
        runner->runAll();
        return model->state().quickSweep;
    }
    bool reaches(State state) {
        return spinUntil([&] { return quickSweep() == state; }, 20000);
    }
    // Whether another program could take the combination now (the probe lets go when it disconnects).
    static bool takeable(uint32_t keysym) {
        RemoteX probe;
        return probe.grabKey(probe.keycode(keysym), ctrlAlt);
    }

    RemoteX remote;
    QProcessEnvironment helperEnv;
    std::vector<std::unique_ptr<QProcess>> helpers;
    std::unique_ptr<AppModel> model;
};

TEST_F(QuickSweepHelperBus, TheStatusFollowsTheAnswersAndTheRunningHelper) {
    model = std::make_unique<AppModel>(busServices(), runner);
    const QuickSweepSettings shared(model->sharedSuite());

    // Where no shortcut can be held (a Wayland session) the helper says so as it starts.
    helperEnv.insert("XDG_SESSION_TYPE", "wayland");
    model->acceptQuickSweepOffer();
    EXPECT_EQ(model->state().quickSweep, State::starting);
    ASSERT_TRUE(reaches(State::unavailable));
    model->declineQuickSweepOffer();
    EXPECT_EQ(model->state().quickSweep, State::off);
    ASSERT_TRUE(spinUntil([] { return !helperOnBus(); }, 15000));
    EXPECT_EQ(quickSweep(), State::off);

    // On X11: the switch turns it on and the helper takes the shortcut.
    helperEnv = {};
    model->switchQuickSweep(true);
    ASSERT_TRUE(reaches(State::working));
    EXPECT_FALSE(takeable(keyD));

    // A combination another program holds is recorded: the helper cannot take it.
    auto other = std::make_unique<RemoteX>();
    ASSERT_TRUE(other->grabKey(other->keycode(keyE), ctrlAlt));
    QuickSweepSettings(model->sharedSuite()).setCombo({14, HotKeyCombo::controlMask | HotKeyCombo::optionMask});
    model->post(QuickSweepSignal::settingsChanged);
    ASSERT_TRUE(reaches(State::unavailable));
    EXPECT_TRUE(takeable(keyD)) << "the old combination was let go";

    // Once the other program lets go, switching on again makes the helper try at once.
    other.reset();
    model->switchQuickSweep(true);
    ASSERT_TRUE(reaches(State::working));
    EXPECT_FALSE(takeable(keyE));

    // A helper that ends without a word (killed) leaves the switch off with its line.
    ASSERT_FALSE(helpers.empty());
    ::kill(pid_t(helpers.back()->processId()), SIGKILL);
    ASSERT_TRUE(reaches(State::stopped));
    EXPECT_FALSE(shared.shortcutUnavailable()) << "the flag it left says otherwise";

    // Switching off while it runs: off, and the helper leaves.
    model->switchQuickSweep(true);
    ASSERT_TRUE(reaches(State::working));
    model->switchQuickSweep(false);
    EXPECT_EQ(model->state().quickSweep, State::off);
    EXPECT_TRUE(spinUntil([] { return !helperOnBus(); }, 15000));
    EXPECT_TRUE(takeable(keyE));
}

}  // namespace QuickSweepHelperBusTest
