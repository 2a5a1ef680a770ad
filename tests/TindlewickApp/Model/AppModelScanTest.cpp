// The scan lifecycle: the index at launch, scans that succeed, find no root or fail, and the offer.
#include "LifecycleFixture.h"

#include "sweep/QuickSweepSettings.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace AppModelScanTest {

using Field = AppState::Field;

// Takes an AppModel through launch, scans and their outcomes, with a scan function, clock and task
// runner that the tests steer. startScan marks the model as scanning and queues the work; runJobs
// does it as a worker would, runPosts brings results back to the GUI side, and runAll carries both
// through. Stepping them apart shows the states in between. The tests also follow what the helper
// sees: the snapshot on disk and the dataChanged posts. The index file has to be in place before
// loadExisting or loadAndSettle, and nextScan is set before startScan.
class AppModelScan : public LifecycleFixture {};

TEST_F(AppModelScan, ASecondStartWhileScanningDoesNothing) {
    model->startScan();
    const int64_t generation = model->state().generation;
    // Created after the first start, so whatever it records comes from the second one.
    FieldLog log(*model);
    model->startScan();
    EXPECT_TRUE(log.fields.empty());
    EXPECT_EQ(runner->pendingJobs(), 1u);
    runner->runJobs();
    EXPECT_EQ(scansRun, 1);
    EXPECT_EQ(model->state().generation, generation);
}

TEST_F(AppModelScan, ASuccessfulScanInstallsTheNewIndexAndResetsWhatBelongedToTheOldOne) {
    // The old index comes from a file, as at a normal launch. The steps up to the scan then fill
    // each field that the new index has to reset.
    writeIndexFile(smallTree());
    loadAndSettle();
    ASSERT_TRUE(model->state().index);
    EXPECT_TRUE(model->state().report);
    model->setChecked({3});
    model->setMode(SideMode::old);
    model->setSearchText("log");
    // A search runs once the text has rested for searchDelay, so the clock must move before the
    // runner has anything to do.
    runner->advance(AppModel::searchDelay);
    runner->runAll();
    ASSERT_EQ(model->state().searchHits.size(), 2u);
    QuickSweepSettings(QuickSweepSettings::openSharedSuite()).setNeedsRescan(true);
    // The model takes a post that comes soon after its own for an echo: half a second is ignored
    // in the test of a scan without a root, two seconds are not.
    clock += 2; // well after the model's own post
    helperPosts();
    runner->runAll();
    ASSERT_TRUE(model->state().needsRescan);
    model->findOldFiles();
    runner->runAll();
    ASSERT_TRUE(model->state().oldFiles);

    // One file matches "log" here, with an id the old tree's hits can be told from, so a search
    // result shows which index it came from.
    auto fresh = memoryIndex({folderRow(1, std::nullopt, "/", 900, 1), fileRow(7, 1, "new.log", 900)});
    // The last member tells whether the index was saved to its file; false must turn scanNotSaved
    // on.
    nextScan = [fresh] { return ScanResult{*fresh->summary(), fresh, false}; };
    const int64_t before = model->state().generation;
    model->startScan();
    EXPECT_TRUE(model->state().scanning);
    EXPECT_EQ(snapshotState(), SweepSnapshot::State::scanning);
    // Not runAll: that would also finish the analysis, and the moment when the new index is in but
    // the report is still empty would be missed.
    runner->runJobs();
    runner->runPosts();

    const AppState& s = model->state();
    EXPECT_FALSE(s.scanning);
    EXPECT_EQ(s.index, fresh);
    EXPECT_EQ(s.generation, before + 2);
    EXPECT_TRUE(s.scanNotSaved);
    // Checked entries are ids of the old index. In the new one the same number may stand for
    // another file, so keeping them could mark the wrong thing for removal.
    EXPECT_TRUE(s.checked.empty());
    EXPECT_FALSE(s.needsRescan);
    EXPECT_FALSE(s.oldFiles);
    EXPECT_FALSE(s.report); // recomputed in the background
    EXPECT_TRUE(s.searchHits.empty());
    // Mode and search text are the user's choices and hold no ids, so they survive; the hits found
    // with them do not.
    EXPECT_EQ(s.mode, SideMode::old);
    EXPECT_EQ(s.searchText, "log");
    EXPECT_EQ(s.current->id, 1);

    runner->advance(AppModel::searchDelay);
    runner->runAll();
    ASSERT_EQ(model->state().searchHits.size(), 1u); // searched again, in the new index
    EXPECT_EQ(model->state().searchHits[0].entry.id, 7);
    EXPECT_TRUE(model->state().report);
    EXPECT_EQ(snapshotState(), SweepSnapshot::State::ready);

    // A later scan that is saved takes the warning away again.
    nextScan = [fresh] { return ScanResult{*fresh->summary(), fresh, true}; };
    model->startScan();
    runner->runAll();
    EXPECT_FALSE(model->state().scanNotSaved);
}

TEST_F(AppModelScan, ARescanKeepsTheFolderShownAndTheSelectionWhereTheyStillExist) {
    writeIndexFile(smallTree());
    loadAndSettle();
    // Every id differs in the new scans: the place is found again by path.
    const auto rescan = [this](const std::vector<Row>& rows) {
        auto fresh = memoryIndex(rows);
        // The lambda holds its own reference, so the index stays alive until the scan job asks for
        // it.
        nextScan = [fresh] { return ScanResult{*fresh->summary(), fresh, true}; };
        model->startScan();
        runner->runAll();
        ASSERT_EQ(model->state().index, fresh);
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        int64_t shown;
        std::optional<int64_t> selected;
    };
    // In the first tree /var is 2 and /var/b.log is 4; here they are 11 and 12. In the last case a
    // b.log exists, but as /b.log, so the same name is not enough: the model falls back to the
    // root, 10, with nothing selected.
    const std::vector<Case> cases{
        {"both still there",
         {folderRow(10, std::nullopt, "/", 300, 2), folderRow(11, 10, "var", 300, 2), fileRow(12, 11, "b.log", 200),
          fileRow(13, 11, "c.log", 100)},
         11, 12},
        {"the selection gone",
         {folderRow(10, std::nullopt, "/", 300, 2), folderRow(11, 10, "var", 300, 1), fileRow(13, 11, "c.log", 300)},
         11, std::nullopt},
        {"the folder gone", {folderRow(10, std::nullopt, "/", 300, 1), fileRow(14, 10, "b.log", 300)}, 10,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rescan(smallTree());  // back to the first tree, then down to /var with b.log picked
        model->navigateTo(2);
        model->select(4);
        rescan(c.rows);
        const AppState& s = model->state();
        ASSERT_TRUE(s.current);
        EXPECT_EQ(s.current->id, c.shown);
        EXPECT_EQ(s.breadcrumb.back().id, c.shown);
        // Turns the selected entry into an optional id, so that "nothing selected" and "this one
        // selected" go through one comparison.
        EXPECT_EQ(s.selected ? std::optional<int64_t>(s.selected->id) : std::nullopt, c.selected);
    }
}

// How many of this process's descriptors are open on the file at `path`.
static int descriptorsOn(const std::string& path) {
    struct stat target {};
    // Without a file at the path there is nothing to compare with. A file that was deleted while
    // still open is therefore not counted.
    if (::stat(path.c_str(), &target) != 0) return 0;
    int n = 0;
    // Linux lists each open descriptor of the process here as a link, and stat follows it to the
    // open file.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        // Device and inode together identify a file, whatever name it was opened by. An entry that
        // stat can't reach is passed over.
        if (::stat(fd.path().c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) ++n;
    }
    return n;
}

// Closing an index whose file a new scan replaced frees the old file's blocks (tens of milliseconds for a
// large one): the GUI thread lets go of it, a worker closes it.
TEST_F(AppModelScan, TheIndexAScanReplacesIsClosedByAWorkerNotTheGuiThread) {
    struct Case {
        const char* what;
        bool newIndex;
    };
    // The model lets go of its index in both outcomes, so both must leave the closing to a worker.
    for (const Case& c : {Case{"a new index installed", true}, Case{"a scan that found no root", false}}) {
        SCOPED_TRACE(c.what);
        ::unlink(model->dbPath().c_str());
        model = std::make_unique<AppModel>(lifecycleServices(), runner);
        writeIndexFile(smallTree());
        loadAndSettle();
        ASSERT_TRUE(model->state().index);
        // Shows that the loaded index really holds the file open; without this the count of 0 at
        // the end would prove nothing.
        ASSERT_GT(descriptorsOn(model->dbPath()), 0);

        // The new index lives in memory, so the old file stays at its path, where descriptorsOn
        // can find it.
        auto fresh = memoryIndex({folderRow(1, std::nullopt, "/", 900, 1), fileRow(7, 1, "new.log", 900)});
        // A default ScanResult carries no index, which is how a scan without a root looks to the
        // model.
        nextScan = [fresh, c] { return c.newIndex ? ScanResult{*fresh->summary(), fresh, false} : ScanResult{}; };
        model->startScan();
        runner->runJobs();   // the scan
        runner->runPosts();  // its result reaches the GUI thread, which lets go of the old index
        EXPECT_EQ(model->state().index != nullptr, c.newIndex);
        // The state has dropped the old index by now, yet the file must still be open: the last
        // reference has gone to a job that has not run.
        EXPECT_GT(descriptorsOn(model->dbPath()), 0) << "closed on the GUI thread";
        runner->runAll();
        EXPECT_EQ(descriptorsOn(model->dbPath()), 0);
    }
}

TEST_F(AppModelScan, AScanWithoutARootLeavesNoIndexAndNoSnapshot) {
    writeIndexFile(smallTree());
    loadAndSettle();
    ASSERT_TRUE(snapshotExists());
    const auto summary = model->state().summary;

    auto empty = memoryIndex({});
    // An index without rows has no root, and the model must not install it even though the result
    // calls it saved.
    nextScan = [empty] { return ScanResult{ScanSummary{}, empty, true}; };
    model->startScan();
    // Counted after startScan, so the one post expected below belongs to the scan's result and not
    // to its start.
    const int postsBefore = dataChangedPosts();
    runner->runAll();
    EXPECT_FALSE(model->state().index);
    EXPECT_EQ(model->state().summary, summary); // nothing else is reset
    EXPECT_FALSE(snapshotExists());
    EXPECT_EQ(dataChangedPosts(), postsBefore + 1);

    // A refresh reads the volume, so an unchanged count shows that the post was ignored.
    const int reads = volumeReads;
    clock += 0.5; // the echo of that post
    helperPosts();
    EXPECT_EQ(volumeReads, reads);
}

TEST_F(AppModelScan, AFailedScanKeepsTheOldIndexAndPutsTheHelpersSnapshotBack) {
    struct Case {
        const char* name;
        bool withIndex;
        std::function<ScanResult()> scan;
        std::string text;
    };
    // A full disk gets a sentence of its own; the other errors show their message as it was
    // thrown.
    const std::vector<Case> cases = {
        {"disk full after an analysis", true, []() -> ScanResult { throw IndexError::diskFull(); },
         "There is no room left on the disk to store the scan results."},
        {"first scan fails", false, []() -> ScanResult { throw IndexError::sqlite("disk I/O error"); },
         "disk I/O error"},
        {"any other error", true, []() -> ScanResult { throw std::runtime_error("out of threads"); },
         "out of threads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(model->dbPath().c_str());
        // The snapshot goes too, or the case without an index would find the one left by the case
        // before it.
        std::remove(SweepSnapshot::standardURL().c_str());
        model = std::make_unique<AppModel>(lifecycleServices(), runner);
        if (c.withIndex) writeIndexFile(smallTree());
        loadAndSettle();
        // Null in the case without an index, so the comparison below also checks that a failed
        // first scan installs nothing.
        const std::shared_ptr<Index> old = model->state().index;

        nextScan = c.scan;
        model->startScan();
        EXPECT_EQ(snapshotState(), SweepSnapshot::State::scanning);
        const int postsBefore = dataChangedPosts();
        runner->runAll();
        EXPECT_FALSE(model->state().scanning);
        EXPECT_EQ(model->state().scanError, c.text);
        EXPECT_EQ(model->state().index, old);
        EXPECT_EQ(dataChangedPosts(), postsBefore + 1);
        // startScan had set the snapshot to "scanning". After a failure it must return to what the
        // old index supports, or vanish if there is none, so that the helper is not left waiting
        // for a scan that has ended.
        if (c.withIndex) EXPECT_EQ(snapshotState(), SweepSnapshot::State::ready);
        else EXPECT_FALSE(snapshotExists());
    }
    model->startScan(); // the next start clears the error
    EXPECT_FALSE(model->state().scanError);
}

TEST_F(AppModelScan, ProgressReachesTheModelOnTheGuiThread) {
    nextScan = [] { return ScanResult{}; };
    AppServices s = lifecycleServices();
    // Replaces the fixture's scan, because the functions given to nextScan take no progress
    // callback.
    s.scan = [](const ScanOptions&, const std::string&, DiskScanner::ProgressFunction onProgress) {
        onProgress(ScanProgress{5000, 10, 1 << 20});
        return ScanResult{};
    };
    model = std::make_unique<AppModel>(std::move(s), runner);
    model->startScan();
    EXPECT_FALSE(model->state().progress);
    runner->runJobs();
    EXPECT_FALSE(model->state().progress); // not yet: it hops to the GUI thread
    runner->runPosts();
    ASSERT_TRUE(model->state().progress);
    EXPECT_EQ(model->state().progress->files, 5000u);
}

TEST_F(AppModelScan, TheOfferIsShownOnceAfterItsDelaysUnlessAnswered) {
    struct Case {
        const char* name;
        bool indexFile;
        bool answered;
        std::optional<int> shownAtMs; // the earliest time it shows
    };
    const std::vector<Case> cases = {
        {"index at launch, welcome ends too", true, false, 500},
        {"no index file", false, false, 800},
        {"answered", true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(model->dbPath().c_str());
        // Written before the model is built, so that it starts out not onboarded and with the
        // offer answered or not.
        auto prefs = ownPreferences();
        prefs->setBool("onboarded", false);
        prefs->setBool("quickSweepOffered", c.answered);
        // A new runner starts without the delayed tasks of the previous case, which could
        // otherwise show the offer at the wrong time.
        runner = std::make_shared<ManualTaskRunner>();
        model = std::make_unique<AppModel>(lifecycleServices(), runner);
        if (c.indexFile) writeIndexFile(smallTree());
        FieldLog log(*model);
        model->loadExisting();
        // An index found at launch also ends the welcome, and the next line checks that this is
        // stored.
        EXPECT_EQ(model->state().onboarded, c.indexFile);
        EXPECT_EQ(ownPreferences()->boolean("onboarded"), c.indexFile);
        runner->advance(std::chrono::milliseconds(499));
        EXPECT_FALSE(model->state().showQuickSweepPrompt);
        runner->advance(std::chrono::milliseconds(300)); // 799 ms
        // 499 + 300 = 799 ms: past the 500 ms delay and one short of the 800 ms one, so just the
        // case with an index shows the offer.
        EXPECT_EQ(model->state().showQuickSweepPrompt, c.shownAtMs == 500);
        runner->advance(std::chrono::milliseconds(1000));
        EXPECT_EQ(model->state().showQuickSweepPrompt, c.shownAtMs.has_value());
        // Counts announcements over the whole run, so an offer shown twice would fail even though
        // the flag reads the same.
        EXPECT_EQ(log.count(Field::showQuickSweepPrompt), c.shownAtMs ? 1 : 0);
    }
}

// An index file that can't be used is not passed over in silence: the first-scan screen says why, the file
// is kept aside (also across starts) and goes only when a new scan's file takes its place.
TEST_F(AppModelScan, AnUnreadableIndexIsSaidAndKeptAsideUntilANewScanReplacesIt) {
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> make;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"damaged", [](const std::string& path) { std::ofstream(path) << std::string(8192, 'x'); },
         "file is not a database"},
        {"newer",
         [this](const std::string& path) {
             // Starts from a valid index, so the version is the one thing wrong with it.
             writeIndexFile(smallTree());
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             // SQLite keeps user_version in the file header for the application's own use; the
             // model reads 99 as a later format than it knows.
             sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "it was written by a newer version of Tindlewick"},
        {"no root", [this](const std::string&) { writeIndexFile({}); }, "it holds no finished scan"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = model->dbPath();
        const std::string aside = path + ".unreadable";
        // remove_all, because what was set aside can be a folder, as in the last case.
        std::filesystem::remove_all(aside);
        UserFolders::ensureDataFolder();
        c.make(path);
        ownPreferences()->setBool("onboarded", false);
        const std::string expected = "The last scan can't be read: " + c.reason + ". Scan again to replace it.";
        for (int start = 0; start < 2; ++start) { // the first start sets it aside, the next still says why
            // The second start finds nothing at path, just what was set aside, and must still
            // arrive at the same reason.
            runner = std::make_shared<ManualTaskRunner>();
            model = std::make_unique<AppModel>(lifecycleServices(), runner);
            model->loadExisting();
            EXPECT_FALSE(model->state().index);
            EXPECT_EQ(model->state().scanError, expected) << "start " << start;
            EXPECT_TRUE(model->state().onboarded); // the first-scan screen, not the welcome
            // symlink_status does not follow links, so even a dangling link left at path would
            // count as present.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
            EXPECT_TRUE(std::filesystem::exists(aside));
        }

        // A scan that stays in memory replaces nothing: the file stays aside.
        auto fresh = memoryIndex(smallTree());
        nextScan = [fresh] { return ScanResult{*fresh->summary(), fresh, false}; };
        model->startScan();
        // The start itself clears the message, before the scan has run.
        EXPECT_FALSE(model->state().scanError);
        runner->runAll();
        EXPECT_TRUE(std::filesystem::exists(aside));
        // Reported as saved this time. Nothing is written to disk here, so it is this flag that
        // makes the model remove the file set aside.
        nextScan = [fresh] { return ScanResult{*fresh->summary(), fresh, true}; };
        model->startScan();
        runner->runAll();
        EXPECT_EQ(model->state().index, fresh);
        EXPECT_FALSE(std::filesystem::exists(aside));
        EXPECT_FALSE(model->state().scanError);
    }
}

}  // namespace AppModelScanTest
