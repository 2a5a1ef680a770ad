// Failures the model recovers from without the user's word still leave a line in their category.
#include "LifecycleFixture.h"
#include "QtWarnings.h"

#include "Model/ProgramSetup.h"
#include "sweep/QuickSweepSettings.h"

#include <filesystem>
#include <fstream>

class AppModelWarnings : public LifecycleFixture {};

TEST_F(AppModelWarnings, ASnapshotThatCannotBeWrittenSaysWhy) {
    writeIndexFile(smallTree());
    loadAndSettle();
    ASSERT_TRUE(model->state().report);
    // Its place taken by a folder: a read-only folder would not stop root.
    std::filesystem::remove_all(SweepSnapshot::standardURL());
    std::filesystem::create_directories(SweepSnapshot::standardURL());
    QtWarnings warnings;
    model->publishSnapshot(false);
    const auto lines = warnings.in("tindlewick.sweep");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot write the snapshot"), std::string::npos) << lines[0];
}

TEST_F(AppModelWarnings, AnIndexThatCannotBeOpenedSaysWhy) {
    UserFolders::ensureDataFolder();
    std::ofstream(model->dbPath()) << std::string(8192, 'x');
    QtWarnings warnings;
    model = std::make_unique<AppModel>(lifecycleServices(), runner);
    model->loadExisting();
    ASSERT_TRUE(model->state().scanError);
    const auto lines = warnings.in("tindlewick.index");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("file is not a database"), std::string::npos) << lines[0];
}

TEST_F(AppModelWarnings, ALoginItemThatCannotBeRefreshedAtStartSaysWhy) {
    // An enabled entry for the helper's old place, and a new place no entry can name (a line feed in it).
    LoginItem::Environment env = loginEnvironment();
    env.applicationDir = dir / "bin\nnew";
    UserFolders::makeFolders(autostart());
    std::ofstream(LoginItem::entryPath(env)) << "[Desktop Entry]\nExec=\"/old/place/tindlewick-sweep\"\n";
    auto suite = std::make_shared<PreferencesStore>("warnings-test", dir / "shared.sqlite");
    QuickSweepSettings(suite).setEnabled(false);
    QtWarnings warnings;
    EXPECT_FALSE(ProgramSetup::launchHelperIfEnabled(suite, env));
    const auto lines = warnings.in("tindlewick.desktop");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(LoginItem::entryPath(env)), std::string::npos) << lines[0];
}
