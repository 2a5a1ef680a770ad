/*
 * Checks how the helper's autostart entry is read, written, rewritten and removed, and when the
 * helper is launched or asked to quit. The tests work on real files in a temporary folder, while
 * launching, quitting and the question whether the helper runs go to fakes that the fixture
 * records. The environment handed to the code under test calls back into the fixture, so setting
 * helperRunning in the middle of a test takes effect on the next call. Status depends on two
 * files, the entry and the helper program, and the tests put each in place separately.
 */
#include "ModelFixture.h"

#include "Model/DesktopEntry.h"
#include "Model/ProgramSetup.h"
#include "sweep/QuickSweepSettings.h"
#include "platform/UserFolders.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace LoginItemTest {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

class LoginItemTest : public ModelFixture {
protected:
    // Built once per test from the fixture's paths; a test that needs another program folder
    // changes this copy before its first call.
    LoginItem::Environment env = loginEnvironment();

    std::string entry() const { return LoginItem::entryPath(env); }
    void putHelper() { dir.write("bin/tindlewick-sweep", 1); }
    // Replaces the whole entry. The folder is made first because opening an ofstream does not
    // create missing folders, and the write would then fail without a word.
    void writeEntry(const std::string& text) {
        UserFolders::makeFolders(autostart());
        std::ofstream(entry()) << text;
    }
};

// An entry that is present and not hidden gives enabled. Otherwise the helper decides:
// notRegistered when it is there, notFound when it is not. That is why the hidden entry changes
// its answer once the helper is unlinked.
TEST_F(LoginItemTest, StatusFollowsTheEntryAndTheHelper) {
    using S = LoginItem::Status;
    EXPECT_EQ(LoginItem::status(env), S::notFound);
    EXPECT_FALSE(LoginItem::helperPath(env));
    putHelper();
    EXPECT_EQ(LoginItem::status(env), S::notRegistered);
    EXPECT_EQ(LoginItem::helperPath(env), appDir() + "/tindlewick-sweep");
    writeEntry("[Desktop Entry]\nExec=/x\n");
    EXPECT_EQ(LoginItem::status(env), S::enabled);
    writeEntry("[Desktop Entry]\nExec=/x\nHidden=true\n");
    EXPECT_EQ(LoginItem::status(env), S::notRegistered);
    ::unlink((appDir() + "/tindlewick-sweep").c_str());
    EXPECT_EQ(LoginItem::status(env), S::notFound);
    writeEntry("[Desktop Entry]\nExec=/x\n");
    EXPECT_EQ(LoginItem::status(env), S::enabled); // an entry counts even while the helper is missing
}

TEST_F(LoginItemTest, TurningOnWritesTheEntryOnceAndLaunchesTheHelperUnlessItRuns) {
    // A space, quotes and a dollar sign all need quoting or escaping in an Exec line. Reading the
    // entry back must give exactly one argument, the unchanged path.
    env.applicationDir = dir.mkdir("my \"apps\" $dir");
    dir.write("my \"apps\" $dir/tindlewick-sweep", 1);
    LoginItem::setEnabled(true, env);
    const auto written = DesktopEntry::read(entry());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->execArguments(), std::vector<std::string>{env.applicationDir + "/tindlewick-sweep"});
    EXPECT_EQ(LoginItem::status(env), LoginItem::Status::enabled);
    EXPECT_EQ(launched, std::vector<std::string>{env.applicationDir + "/tindlewick-sweep"});

    // Already on: the entry is left as it is and the helper started again; a running one is not.
    writeEntry(fileText(entry()) + "# kept\n");
    // The added line is a marker: writing the entry anew would lose it.
    LoginItem::setEnabled(true, env);
    EXPECT_NE(fileText(entry()).find("# kept"), std::string::npos);
    EXPECT_EQ(launched.size(), 2u);
    helperRunning = true;
    LoginItem::setEnabled(true, env);
    EXPECT_NE(fileText(entry()).find("# kept"), std::string::npos);
    EXPECT_EQ(launched.size(), 2u);
    // True here means the helper is running, not that this call started it; the launch count stays
    // at 2.
    EXPECT_TRUE(LoginItem::launchHelperImmediately(env));
    EXPECT_EQ(launched.size(), 2u);
}

TEST_F(LoginItemTest, AnEnabledEntryForAnotherHelperIsRewritten) {
    putHelper();
    writeEntry("[Desktop Entry]\nExec=\"/elsewhere/tindlewick-sweep\"\n");
    // Being enabled is not enough to leave the entry alone: its Exec must also name the helper in
    // this program folder.
    LoginItem::setEnabled(true, env);
    EXPECT_EQ(DesktopEntry::read(entry())->execArguments(),
              std::vector<std::string>{appDir() + "/tindlewick-sweep"});
}

// At the program's start, with the desktop entry: an enabled entry left by the programs' old place
// is rewritten; a hidden, missing or current one is not.
TEST_F(LoginItemTest, AnEnabledEntryIsRewrittenWhenTheProgramsMove) {
    putHelper();
    EXPECT_FALSE(LoginItem::refreshEntry(env)) << "no entry";
    writeEntry("[Desktop Entry]\nExec=\"/old/place/tindlewick-sweep\"\nHidden=true\n");
    EXPECT_FALSE(LoginItem::refreshEntry(env)) << "hidden";
    writeEntry("[Desktop Entry]\nExec=\"/old/place/tindlewick-sweep\"\n");
    EXPECT_TRUE(LoginItem::refreshEntry(env));
    EXPECT_EQ(DesktopEntry::read(entry())->execArguments(), std::vector<std::string>{appDir() + "/tindlewick-sweep"});
    EXPECT_FALSE(LoginItem::refreshEntry(env)) << "current";
    EXPECT_TRUE(launched.empty()) << "rewriting starts nothing";

    // Through the program's start: the entry is current before the helper is launched.
    writeEntry("[Desktop Entry]\nExec=\"/old/place/tindlewick-sweep\"\n");
    // The shared settings have the quick sweep switched off, and the entry is still brought up to
    // date, so the refresh does not hang on that switch.
    auto suite = std::make_shared<PreferencesStore>("login-item-test", dir.path() + "/shared.sqlite");
    QuickSweepSettings(suite).setEnabled(false);
    ProgramSetup::launchHelperIfEnabled(suite, env);
    EXPECT_EQ(DesktopEntry::read(entry())->execArguments(), std::vector<std::string>{appDir() + "/tindlewick-sweep"});
}

TEST_F(LoginItemTest, TurningOnWithoutTheHelperRegistersAndLaunchesNothing) {
    // The entry is written although there is no helper file in the bin folder; only the launch is
    // held back, and the direct launch reports false.
    LoginItem::setEnabled(true, env);
    EXPECT_TRUE(exists(entry()));
    EXPECT_TRUE(launched.empty());
    EXPECT_FALSE(LoginItem::launchHelperImmediately(env));
}

TEST_F(LoginItemTest, TurningOffRemovesAnEnabledEntryAndAsksTheHelperToQuit) {
    putHelper();
    LoginItem::setEnabled(false, env); // not registered: nothing happens
    EXPECT_EQ(quitRequests, 0);
    writeEntry("[Desktop Entry]\nHidden=true\n");
    LoginItem::setEnabled(false, env); // hidden counts as not registered
    EXPECT_TRUE(exists(entry()));
    EXPECT_EQ(quitRequests, 0);

    // Turning on replaces the hidden entry with an enabled one, so the next call has something to
    // remove and sends the only quit request of the test.
    LoginItem::setEnabled(true, env);
    LoginItem::setEnabled(false, env);
    EXPECT_FALSE(exists(entry()));
    EXPECT_EQ(quitRequests, 1);
}

TEST_F(LoginItemTest, TheFormerHelpersEntryGoesWhenTurningOn) {
    putHelper();
    const std::string legacy = LoginItem::legacyEntryPath(env);
    UserFolders::makeFolders(autostart());
    std::ofstream(legacy) << "[Desktop Entry]\nExec=/old/quillfen-sweep\n";
    LoginItem::setEnabled(true, env);
    EXPECT_FALSE(exists(legacy));
    LoginItem::cleanupLegacy(env); // already gone: no trouble
}

TEST_F(LoginItemTest, AFileInTheAutostartFoldersPlaceMakesTurningOnFail) {
    putHelper();
    // With a plain file at the folder's path, the entry below it cannot be created. The error
    // names the entry, not the folder, and nothing is launched after it.
    dir.write("config/autostart", 3);
    try {
        LoginItem::setEnabled(true, env);
        FAIL() << "no error";
    } catch (const LoginItem::Error& e) {
        EXPECT_EQ(std::string(e.what()), entry() + ": Not a directory");
    }
    EXPECT_TRUE(launched.empty());
}

}  // namespace LoginItemTest
