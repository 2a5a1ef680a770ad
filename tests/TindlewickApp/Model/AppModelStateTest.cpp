// The model's state, start-up, volume refresh, look and access settings.
#include "ModelFixture.h"

#include "audit/AuditLog.h"
#include "util/UtcDate.h"
#include "core/Ink.h"
#include "platform/Trash.h"
#include "platform/UserFolders.h"
#include "sweep/QuickSweepSettings.h"

#include <cmath>
#include <fstream>

namespace AppModelStateTest {

using Field = AppState::Field;

// The raw strings differ from the case names, such as "Explore" for browse, so each mode is
// checked in both directions and in its place in allSideModes.
TEST(AppModelValueTypes, RawValuesIdentifyTheCasesExactly) {
    const std::vector<std::pair<SideMode, std::string>> modes = {
        {SideMode::home, "Home"}, {SideMode::browse, "Explore"}, {SideMode::suggestions, "Clean"},
        {SideMode::duplicates, "Twins"}, {SideMode::old, "Old"}, {SideMode::history, "History"}};
    // Stops the test before the loop could index past the end of allSideModes, and fails when a
    // mode is added without a row here.
    ASSERT_EQ(modes.size(), allSideModes.size());
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(allSideModes[i], modes[i].first);
        EXPECT_EQ(rawValue(modes[i].first), modes[i].second);
        EXPECT_EQ(sideModeFromRawValue(modes[i].second), modes[i].first);
    }
    // Matching is case-sensitive and has no fallback: an unknown or empty string gives no mode,
    // and the caller has to choose one.
    EXPECT_EQ(sideModeFromRawValue("explore"), std::nullopt);
    EXPECT_EQ(sideModeFromRawValue(""), std::nullopt);

    // No kind means no filter, so a search for all returns files and folders alike.
    EXPECT_EQ(SearchKind(SearchKind::all).kind(), std::nullopt);
    EXPECT_EQ(SearchKind(SearchKind::files).kind(), EntryKind::file);
    EXPECT_EQ(SearchKind(SearchKind::folders).kind(), EntryKind::directory);
    EXPECT_EQ(SearchKind::fromRawValue("Folders"), SearchKind::folders);
    EXPECT_EQ(SearchKind::fromRawValue("files"), std::nullopt);
}

using AppModelStartup = ModelFixture;

TEST_F(AppModelStartup, AFreshAccountStartsWithTheDefaultsAndStoredFlagsAreRead) {
    {
        auto model = makeModel();
        const AppState& s = model->state();
        EXPECT_FALSE(s.onboarded);
        EXPECT_FALSE(s.quickSweepOffered);
        EXPECT_FALSE(s.ranDuplicates);
        EXPECT_EQ(s.mode, SideMode::home);
        EXPECT_EQ(s.searchKind, SearchKind::all);
        EXPECT_EQ(s.minSizeMB, 0);
        EXPECT_TRUE(s.calm); // nothing stored anywhere: the calm look
        EXPECT_FALSE(s.index);
    }
    // The flags are written before the second model is made, because it is expected to show them
    // straight after construction. The first model is already gone by then.
    auto prefs = ownPreferences();
    prefs->setBool("onboarded", true);
    prefs->setBool("quickSweepOffered", true);
    prefs->setInteger("ranDuplicates", 1); // not a Boolean: reads as false
    auto model = makeModel();
    EXPECT_TRUE(model->state().onboarded);
    EXPECT_TRUE(model->state().quickSweepOffered);
    EXPECT_FALSE(model->state().ranDuplicates);
}

TEST_F(AppModelStartup, TheIndexPathPrefersTheNewFileAndIsFixedAtFirstUse) {
    const std::string current = UserFolders::dataFolder() + "/scan.sqlite";
    const std::string legacy = UserFolders::legacyDataFolder() + "/scan.sqlite";
    // Makes the parent folder first, since an ofstream does not create folders, and writes one
    // byte so that the file exists.
    auto touch = [](const std::string& path) {
        UserFolders::makeFolders(path.substr(0, path.rfind('/')));
        std::ofstream(path) << "x";
    };

    EXPECT_EQ(makeModel()->dbPath(), current); // neither file
    touch(legacy);
    auto model = makeModel();
    EXPECT_EQ(model->dbPath(), legacy); // only the former product's file
    touch(current);
    // The first dbPath() call settled the answer for this model. Were it worked out afresh each
    // time, one running model could begin with one index file and go on with the other; only a new
    // model picks up the new file.
    EXPECT_EQ(model->dbPath(), legacy); // fixed once used
    EXPECT_EQ(makeModel()->dbPath(), current); // both
}

TEST_F(AppModelStartup, ReadsTheVolumeAtStartAndEveryFourSecondsAndRemovesTheFormerHelper) {
    UserFolders::makeFolders(autostart());
    // The temporary stream closes at the end of this statement, so the entry is complete on disk
    // before the model starts and removes it.
    std::ofstream(autostart() + "/com.quillfen.sweep.desktop") << "[Desktop Entry]\nExec=/old/helper\n";
    volume = {1000, 300, 0}; // no figure for important use: the plain free space
    auto model = makeModel();
    EXPECT_FALSE(std::ifstream(autostart() + "/com.quillfen.sweep.desktop").good());
    EXPECT_EQ(model->state().volumeTotal, 1000u);
    EXPECT_EQ(model->state().volumeFree, 300u);

    // The third figure wins over the plain free space when it is not zero, so 400 is expected
    // rather than 500. Neither this nor the access change may show before the next reading.
    volume = {2000, 500, 400};
    access = false;
    // Stopping one millisecond short and then taking the last one pins the interval to exactly
    // 4000 ms.
    runner->advance(std::chrono::milliseconds(3999));
    EXPECT_EQ(model->state().volumeTotal, 1000u);
    runner->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(model->state().volumeTotal, 2000u);
    EXPECT_EQ(model->state().volumeFree, 400u);
    EXPECT_FALSE(model->state().hasFullDiskAccess);
    volume = {};
    // The second full interval, at 8000 ms, shows that the timer repeats, and that a failed
    // reading replaces the old total instead of leaving it on display.
    runner->advance(std::chrono::milliseconds(4000));
    EXPECT_EQ(model->state().volumeTotal, 0u); // unreadable: no numbers
}

TEST_F(AppModelStartup, TrashBytesCountOurItemsStillInTheTrash) {
    auto log = AuditLog::standard();
    const Uuid batch = Uuid::random();
    std::vector<AuditRecord> records;
    std::string putBack, putBackFrom;
    // Four real files of 10, 20, 30 and 40 bytes go to the Trash, each with a matching audit
    // record, 100 bytes in all.
    for (uint64_t bytes : {10, 20, 30, 40}) {
        const std::string path = dir.write("home/file" + std::to_string(bytes), bytes);
        const Trash::MoveResult moved = Trash::moveToTrash(path);
        ASSERT_TRUE(moved.ok) << moved.error;
        AuditRecord r;
        r.id = Uuid::random();
        r.batch = batch;
        r.date = std::floor(UtcDate::now()); // the Trash's own record of the move must agree with it
        r.kind = "clean";
        r.path = path;
        r.trashedTo = moved.trashedTo;
        // Read from the place in the Trash, because after the move nothing is left at the original
        // path.
        r.trashedInode = AuditLog::inode(moved.trashedTo);
        r.bytes = bytes;
        r.method = "trash";
        r.tier = "safe";
        r.status = "done";
        records.push_back(r);
        if (bytes == 40) putBack = moved.trashedTo, putBackFrom = path;
    }
    log->append(records);
    // Restores the 40-byte file directly and adds no audit record for it. The Trash figure
    // therefore has to come from looking at what is still there, 100 - 40 = 60, while the log's
    // total stays at 100.
    ASSERT_EQ(Trash::restore(putBack, putBackFrom).status, Trash::RestoreStatus::done);

    auto model = makeModel();
    EXPECT_EQ(model->state().trashBytes, 60u);
    EXPECT_TRUE(model->state().earned.count(BadgeID::firstClean));
    EXPECT_EQ(model->state().cleanedBytes, 100u); // the audit log's net total, the restored item included
}

TEST_F(AppModelStartup, TurningTheLookOffStoresItPaintsTheNormalCanvasAndPostsNothing) {
    auto model = makeModel();
    ASSERT_TRUE(model->state().calm);
    // Starts empty so that a missing announcement can be told from one made while the style was
    // still calm.
    std::optional<bool> styleWhenAnnounced;
    // The slot runs inside the signal on the same thread, so it reads the style at the moment of
    // the announcement and not after setCalm has returned.
    QObject::connect(model.get(), &AppModel::changed, model.get(), [&](Field f) {
        if (f == Field::calm) styleWhenAnnounced = Style::calm();
    });
    FieldLog log(*model);

    model->setCalm(false);
    EXPECT_FALSE(model->state().calm);
    EXPECT_FALSE(Style::calm());
    EXPECT_EQ(styleWhenAnnounced, false); // views rebuilding on the announcement see the new look
    // Opens the shared settings anew, so the value comes from the store and not from the model's
    // memory.
    EXPECT_FALSE(QuickSweepSettings(QuickSweepSettings::openSharedSuite()).calm());
    ASSERT_EQ(windowColors.size(), 1u);
    EXPECT_EQ(windowColors[0], Ink::in(Ink::Name::canvas, false));
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(log.fields, std::vector<Field>{Field::calm});

    model->setCalm(true);
    EXPECT_EQ(windowColors.back(), Ink::in(Ink::Name::canvas, true));
    EXPECT_TRUE(QuickSweepSettings(QuickSweepSettings::openSharedSuite()).calm());
}

TEST_F(AppModelStartup, EverySetterAnnouncesItsFieldAlsoForAnEqualValue) {
    auto model = makeModel();
    // Many of these values are what a fresh model already holds, such as home, 0 and calm on; a
    // setter that returned early for an equal value would count 0.
    const std::vector<std::pair<Field, std::function<void()>>> setters = {
        {Field::mode, [&] { model->setMode(SideMode::home); }},
        {Field::checked, [&] { model->setChecked({}); }},
        {Field::searchText, [&] { model->setSearchText(""); }},
        {Field::searchKind, [&] { model->setSearchKind(SearchKind::all); }},
        {Field::minSizeMB, [&] { model->setMinSizeMB(0); }},
        {Field::calm, [&] { model->setCalm(true); }},
        {Field::quickSweepOffered, [&] { model->setQuickSweepOffered(false); }},
        {Field::showReconciliation, [&] { model->setShowReconciliation(false); }},
        {Field::showQuickSweepPrompt, [&] { model->setShowQuickSweepPrompt(false); }},
        {Field::confirmPurge, [&] { model->setConfirmPurge(false); }},
        {Field::scrollToNeedsCall, [&] { model->setScrollToNeedsCall(false); }},
        {Field::session, [&] { model->setSession(std::nullopt); }},
        {Field::dupGroups, [&] { model->setDupGroups(std::nullopt); }},
        {Field::historyMessage, [&] { model->setHistoryMessage(std::nullopt); }},
        {Field::purgeMessage, [&] { model->setPurgeMessage(std::nullopt); }},
        {Field::newBadges, [&] { model->setNewBadges({}); }},
    };
    for (const auto& [field, set] : setters) {
        // A new log for each setter keeps earlier announcements out of the count. Only the
        // setter's own field is counted, so it may announce others too.
        FieldLog log(*model);
        set();
        EXPECT_EQ(log.count(field), 1) << static_cast<int>(field);
    }
    // The table only stored false, so a changed value is needed to show that the setter also
    // writes the preference.
    model->setQuickSweepOffered(true);
    EXPECT_EQ(ownPreferences()->boolValue("quickSweepOffered"), true);
}

TEST_F(AppModelStartup, TheAccessSettingsOpenOnlyInsideASandbox) {
    auto model = makeModel();
    // The first call is made outside a sandbox and must open nothing; only the second, with the
    // flag set, reaches the opener.
    model->openFullDiskAccessSettings();
    EXPECT_EQ(accessSettingsOpened, 0);
    sandbox = true;
    model->openFullDiskAccessSettings();
    EXPECT_EQ(accessSettingsOpened, 1);
    EXPECT_FALSE(model->state().accessCommand);
}

// Without settings the sandbox can open, the window is asked to show the command that grants access.
TEST_F(AppModelStartup, WithoutKnownAccessSettingsTheGrantCommandIsShown) {
    // The running program has both ways filled in, not only the tests.
    const AppServices real = AppServices::system();
    // Only checks that the functions are set. Calling them here would act on the real desktop.
    EXPECT_TRUE(real.hook.openAccessSettings);
    EXPECT_TRUE(real.accessGrantCommand);

    AppServices s = services();
    // Replaced before the services are moved into the model, which is why this test builds its
    // model by hand instead of with makeModel().
    s.accessGrantCommand = [] { return std::string("flatpak override --user --filesystem=host org.example.App"); };
    auto model = std::make_unique<AppModel>(std::move(s), runner);
    sandbox = true;
    accessSettingsKnown = false;
    FieldLog log(*model);
    model->openFullDiskAccessSettings();
    // The opener is still tried once; the command is what remains when it knows no settings to
    // open.
    EXPECT_EQ(accessSettingsOpened, 1);
    EXPECT_EQ(model->state().accessCommand, "flatpak override --user --filesystem=host org.example.App");
    EXPECT_EQ(log.count(Field::accessCommand), 1);
    model->setAccessCommand(std::nullopt);
    EXPECT_FALSE(model->state().accessCommand);
}

}  // namespace AppModelStateTest
