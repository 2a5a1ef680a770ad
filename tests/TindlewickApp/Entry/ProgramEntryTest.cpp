// The main program's start: one instance per session, the suites, the helper and the desktop entry.
// The AppEntryBus tests run on a private session bus of their own (dbus-run-session) and start the real
// program; they are skipped elsewhere so they never reach the user's own bus.
#include "ModelFixture.h"

#include "Model/DesktopEntry.h"
#include "Model/ProgramInstance.h"
#include "Model/ProgramSetup.h"

#include "core/QtTaskRunner.h"
#include "platform/UserFolders.h"
#include "sweep/QuickSweepSettings.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace ProgramEntryTest {

// Runs the event loop until `done` holds or `ms` have passed; gives `done`'s last answer.
bool spinUntil(const std::function<bool()>& done, int ms = 10'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    bool crashed = false;  // ended by a signal (an abort, say) rather than by exiting
    std::string errorOutput;
};

// Starts the program with `arguments` and keeps this process's event loop running meanwhile, so that it
// can answer the program's calls.
ProgramRun runProgram(const QStringList& arguments, const std::vector<std::pair<QString, QString>>& env = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto& [name, value] : env) environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TINDLEWICK_BINARY), arguments);
    ProgramRun run;
    run.finished = spinUntil([&] { return process.state() == QProcess::NotRunning; }, 20'000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.errorOutput = process.readAllStandardError().toStdString();
    return run;
}

class AppEntryBus : public ModelFixture {
protected:
    std::shared_ptr<QtTaskRunner> qtRunner = std::make_shared<QtTaskRunner>();

    void SetUp() override {
        ModelFixture::SetUp();
        if (qgetenv("TINDLEWICK_BUS_TEST") != "private") GTEST_SKIP() << "runs only on a private session bus";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    // A model with the real signals on the private bus; its monotonic clock is `clock` when given.
    std::unique_ptr<AppModel> busModel(std::function<void()> activate = {}, std::function<double()> clock = {}) {
        AppServices s = services();
        s.post = [](QuickSweepSignal signal) { signal.post(); };
        s.observe = [](QuickSweepSignal signal, std::function<void()> handler) {
            return signal.observe(std::move(handler));
        };
        s.monotonicNow = clock ? std::move(clock) : [] { return SignalEchoGuard::monotonicNow(); };
        s.hook.activate = std::move(activate);
        return std::make_unique<AppModel>(std::move(s), qtRunner);
    }
};

TEST_F(AppEntryBus, TheModelsOwnPostIsTakenForAnEchoAndALaterOneIsHandled) {
    double now = 100;  // the model's monotonic clock, moved by hand
    auto model = busModel({}, [&] { return now; });
    int arrived = 0;  // the posts this process got back from the bus
    const auto watch = QuickSweepSignal::dataChanged.observe([&] { ++arrived; });
    QuickSweepSettings shared(QuickSweepSettings::openSharedSuite());
    shared.setNeedsRescan(true);
    model->publishScanning(); // its own post comes back to it over the bus
    ASSERT_TRUE(spinUntil([&] { return arrived == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->state().needsRescan);
    EXPECT_TRUE(shared.needsRescan());

    now += 1.2; // past the echo window
    QuickSweepSignal::dataChanged.post(); // as the helper would
    EXPECT_TRUE(spinUntil([&] { return model->state().needsRescan; }));
    EXPECT_FALSE(shared.needsRescan());
}

TEST_F(AppEntryBus, ASecondStartHandsItsUrlToTheFirstAndEnds) {
    int activations = 0;
    auto model = busModel([&] { ++activations; });
    ProgramInstance instance;
    ASSERT_EQ(instance.claim(""), ProgramInstance::Claim::owned);
    instance.setHandler([&](const std::string& url) { model->handleUrl(url); });

    ProgramRun run = runProgram({"tindlewick://needs-your-call", "ignored-second-argument"});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(model->state().mode, SideMode::home);
    EXPECT_TRUE(model->state().scrollToNeedsCall);
    EXPECT_EQ(activations, 1);

    model->setScrollToNeedsCall(false);
    run = runProgram({}); // no URL: the first is only brought forward
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_FALSE(model->state().scrollToNeedsCall);
    EXPECT_EQ(activations, 2);
}

// The claim's answer decides before the preferences are opened: a second start hands its URL over and ends
// well even where its own preferences would not open.
TEST_F(AppEntryBus, ASecondStartHandsItsUrlOverEvenWhereItsPreferencesDoNotOpen) {
    auto model = busModel();
    ProgramInstance instance;
    ASSERT_EQ(instance.claim(""), ProgramInstance::Claim::owned);
    instance.setHandler([&](const std::string& url) { model->handleUrl(url); });
    const std::string file = dir / "not-a-folder";
    std::ofstream(file) << "x";

    const ProgramRun run =
        runProgram({"tindlewick://needs-your-call"}, {{"XDG_CONFIG_HOME", QString::fromStdString(file)}});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_TRUE(model->state().scrollToNeedsCall);
    EXPECT_EQ(run.errorOutput.find("com.tindlewick.shared"), std::string::npos) << run.errorOutput;
}

TEST_F(AppEntryBus, AnOwnerThatDoesNotTakeTheUrlMakesTheSecondStartFail) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(ProgramInstance::serviceName)); // the name, without the object
    const ProgramRun run = runProgram({"tindlewick://open"});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    bus.unregisterService(ProgramInstance::serviceName);
}

TEST_F(AppEntryBus, AnUnopenableSharedSuiteStopsTheProgramNamingIt) {
    const std::string file = dir / "not-a-folder";
    std::ofstream(file) << "x";
    const ProgramRun run = runProgram({}, {{"XDG_CONFIG_HOME", QString::fromStdString(file)}});
    EXPECT_TRUE(run.finished);
    // An orderly stop: the message and exit status 1, never an abort.
    EXPECT_FALSE(run.crashed) << run.errorOutput;
    EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("com.tindlewick.shared"), std::string::npos) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("terminate called"), std::string::npos) << run.errorOutput;
}

class ProgramSetupTest : public ModelFixture {};

TEST_F(ProgramSetupTest, TheHelperStartsWithTheProgramUnlessQuickSweepIsOff) {
    UserFolders::makeFolders(appDir());
    const std::string helper = appDir() + "/" + LoginItem::helperFileName;
    std::ofstream(helper) << "#!/bin/sh\n";
    ::chmod(helper.c_str(), 0755);
    struct Case {
        const char* name;
        std::optional<bool> enabled;
        bool running;
        size_t launches;
    };
    const std::vector<Case> cases = {
        {"absent means on", std::nullopt, false, 1},
        {"on", true, false, 1},
        {"off", false, false, 0},
        {"on and already running", true, true, 0},
    };
    auto shared = QuickSweepSettings::openSharedSuite();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared->remove("quickSweep.enabled");
        if (c.enabled) QuickSweepSettings(shared).setEnabled(*c.enabled);
        launched.clear();
        helperRunning = c.running;
        ProgramSetup::launchHelperIfEnabled(shared, loginEnvironment());
        EXPECT_EQ(launched.size(), c.launches);
    }
}

TEST_F(ProgramSetupTest, TheDesktopEntryIsWrittenWhenMissingAndRewrittenOnlyForAnotherProgram) {
    const std::string path = ProgramSetup::desktopEntryPath();
    EXPECT_EQ(path, dir / "data/applications/com.tindlewick.Tindlewick.desktop");
    const std::string ours = "/opt/tindle wick/bin/tindlewick";

    EXPECT_TRUE(ProgramSetup::ensureDesktopEntry(path, ours));
    const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->execArguments(), (std::vector<std::string>{ours, "%u"}));
    EXPECT_EQ(entry->value("MimeType"), "x-scheme-handler/tindlewick;x-scheme-handler/quillfen;");
    EXPECT_EQ(entry->value("Type"), "Application");

    // Our own entry, touched by hand: left as it is.
    std::ofstream(path, std::ios::app) << "X-Edited=yes\n";
    EXPECT_FALSE(ProgramSetup::ensureDesktopEntry(path, ours));
    EXPECT_NE(readFile(path).find("X-Edited=yes"), std::string::npos);

    // Another program's path (an older build elsewhere): replaced.
    EXPECT_TRUE(ProgramSetup::ensureDesktopEntry(path, "/usr/bin/tindlewick"));
    EXPECT_EQ(DesktopEntry::read(path)->execArguments(), (std::vector<std::string>{"/usr/bin/tindlewick", "%u"}));
    EXPECT_EQ(readFile(path).find("X-Edited=yes"), std::string::npos);

    // A path that cannot be written into an Exec line: nothing is written.
    EXPECT_FALSE(ProgramSetup::ensureDesktopEntry(path, "/opt/odd\nname/tindlewick"));
    EXPECT_EQ(DesktopEntry::read(path)->execArguments(), (std::vector<std::string>{"/usr/bin/tindlewick", "%u"}));
}

TEST_F(ProgramSetupTest, AnInstalledEntryIsFoundInTheSystemsDataFolders) {
    const std::string first = dir.mkdir("share-a");
    const std::string second = dir.mkdir("share-b");
    const std::string entry = "/applications/" + ProgramSetup::desktopFileName;
    UserFolders::makeFolders(second + "/applications");
    std::ofstream(second + entry) << "[Desktop Entry]\nType=Application\nName=Tindlewick\nExec=tindlewick %u\n";
    UserFolders::makeFolders(first + entry);  // a folder in the entry's place is no entry

    struct Case {
        const char* name;
        std::string dataDirs;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases = {
        {"the first folder holding it", first + ":" + second + "/:" + second, second + entry},
        {"relative and empty folders skipped", "share-b::" + second, second + entry},
        {"none holds it", first, std::nullopt},
        {"a folder given twice", first + ":" + first, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgramSetup::installedDesktopEntry(c.dataDirs), c.found);
    }
}

// Both programs print their version and end, without a display or a bus.
TEST(ProgramVersion, BothCommandsPrintTheirVersion) {
    for (const auto& [program, name] : {std::pair{TINDLEWICK_BINARY, "tindlewick"},
                                        std::pair{TINDLEWICK_SWEEP_BINARY, "tindlewick-sweep"}}) {
        SCOPED_TRACE(name);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tindlewick-bus");
        process.setProcessEnvironment(environment);
        process.start(QString::fromUtf8(program), {"--version"});
        ASSERT_TRUE(process.waitForFinished(20'000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardOutput().toStdString(), std::string(name) + " " TINDLEWICK_VERSION "\n");
    }
}


// A home folder that is not there is reported, as the other failures of the start are, and nothing is made
// in its place (no preferences, no data folder, no folders of the toolkit).
TEST_F(ModelFixture, AMissingHomeFolderStopsTheProgramAndNothingIsMade) {
    const std::string absent = dir / "gone";
    const ProgramRun run = runProgram({}, {{"HOME", QString::fromStdString(absent)},
                                           {"XDG_DATA_HOME", QString::fromStdString(absent + "/.local/share")},
                                           {"XDG_CONFIG_HOME", QString::fromStdString(absent + "/.config")},
                                           {"XDG_CACHE_HOME", QString::fromStdString(absent + "/.cache")},
                                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tindlewick-bus"}});
    EXPECT_TRUE(run.finished);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errorOutput, "tindlewick: Your home folder " + absent + " doesn't exist.\n");
    EXPECT_FALSE(std::filesystem::exists(absent));
}

}  // namespace ProgramEntryTest
