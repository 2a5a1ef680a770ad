// The background analyses and the generation rule that drops results of an older index.
#include "LifecycleFixture.h"

#include "core/QtTaskRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

using Field = AppState::Field;

namespace AppModelAnalysesTest {

// Folder rows from "/" down to an absolute path; gives the rows and the id of the last folder.
std::pair<std::vector<Row>, int64_t> folderChain(const std::string& path, int64_t& nextID) {
    std::vector<Row> rows{folderRow(nextID, std::nullopt, "/")};
    int64_t parent = nextID++;
    size_t at = 1;
    while (at < path.size()) {
        const size_t slash = path.find('/', at);
        const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        rows.push_back(folderRow(nextID, parent, name));
        parent = nextID++;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return {rows, parent};
}

class AppModelAnalyses : public LifecycleFixture {
protected:
    // Each analysis the model runs on a worker: how it starts, and the field its result fills.
    struct AnalysisCase {
        const char* name;
        std::function<void(AppModel&)> start;
        Field field;
    };
    static std::vector<AnalysisCase> everyAnalysis() {
        return {
            {"suggestions", [](AppModel& m) { m.analyze(true); }, Field::report},
            {"old files", [](AppModel& m) { m.findOldFiles(); }, Field::oldFiles},
            {"duplicates", [](AppModel& m) { m.findDuplicates(); }, Field::dupGroups},
            {"biggest files", [](AppModel& m) { m.loadBiggestMine(); }, Field::biggestMine},
            {"reconciliation", [](AppModel& m) { m.loadReconciliation(); }, Field::reconciliation},
        };
    }

    void installSmallTree() {
        writeIndexFile(smallTree());
        loadAndSettle();
        ASSERT_TRUE(model->state().index);
    }
};

TEST_F(AppModelAnalyses, EveryAnalysisOvertakenByAScanStartPublishesNothing) {
    const std::vector<AnalysisCase> cases = everyAnalysis();
    installSmallTree();
    for (const AnalysisCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.start(*model);
        ASSERT_EQ(runner->pendingJobs(), 1u);
        model->startScan();
        EXPECT_FALSE(model->state().analyzing);
        EXPECT_FALSE(model->state().dupStatus);
        const int posts = dataChangedPosts();
        FieldLog log(*model);
        runner->runNextJob(); // the analysis; the scan waits
        runner->runPosts();
        EXPECT_TRUE(log.fields.empty());
        EXPECT_EQ(dataChangedPosts(), posts);
        // Let the scan fail, so the next case starts from the same index.
        nextScan = []() -> ScanResult { throw std::runtime_error("stopped"); };
        runner->runAll();
        ASSERT_FALSE(model->state().scanning);
    }
}

TEST_F(AppModelAnalyses, ANewerSuggestionAnalysisSupersedesTheOlderAndTellsTheHelperIfEitherAsked) {
    installSmallTree();
    std::remove(SweepSnapshot::standardURL().c_str());
    const int posts = dataChangedPosts();
    model->analyze(true);
    model->analyze(false);
    FieldLog log(*model);
    runner->runAll();
    EXPECT_EQ(log.count(Field::report), 1); // only the newer one publishes
    EXPECT_FALSE(model->state().analyzing);
    EXPECT_EQ(dataChangedPosts(), posts + 1);
    EXPECT_TRUE(snapshotExists());

    model->analyze(false); // alone: the snapshot is written, the helper is not told
    runner->runAll();
    EXPECT_EQ(dataChangedPosts(), posts + 1);
}

TEST_F(AppModelAnalyses, HeldAnalysesStartWhenReleasedOnceEachWithTheNewestRequest) {
    writeIndexFile(smallTree());
    model->holdAnalyses();
    loadAndSettle();
    ASSERT_TRUE(model->state().index);
    EXPECT_TRUE(model->state().analyzing); // the side pane sizes things up meanwhile
    EXPECT_FALSE(model->state().report);
    EXPECT_EQ(runner->pendingJobs(), 0u);
    // Asked again while held: still one analysis of each kind, and the helper is still told.
    model->analyze(false);
    model->loadBiggestMine();
    EXPECT_EQ(runner->pendingJobs(), 0u);
    const int posts = dataChangedPosts();

    FieldLog log(*model);
    model->releaseAnalyses();
    EXPECT_EQ(runner->pendingJobs(), 2u);
    runner->runAll();
    EXPECT_EQ(log.count(Field::report), 1);
    EXPECT_EQ(log.count(Field::biggestMine), 1);
    EXPECT_TRUE(model->state().report);
    EXPECT_FALSE(model->state().analyzing);
    EXPECT_EQ(dataChangedPosts(), posts + 1);

    model->releaseAnalyses(); // a second release starts nothing
    EXPECT_EQ(runner->pendingJobs(), 0u);
    model->analyze(false); // released: analyses start at once again
    EXPECT_EQ(runner->pendingJobs(), 1u);
}

TEST_F(AppModelAnalyses, HeldVolumeNumbersAreGatheredOnceAtTheReleaseAndOnlyIfAsked) {
    // A probe that counts the gathers (each asks it first for the volume's info; no answer ends the gather).
    int gathers = 0;
    AppServices s = lifecycleServices();
    s.probeRun = [&gathers](const std::vector<std::string>& arguments) {
        if (!arguments.empty() && arguments.front() == "info") ++gathers;
        return std::optional<std::string>();
    };
    model = std::make_unique<AppModel>(std::move(s), runner);
    runner->runAll();

    // Held with nothing asked: the release gathers nothing.
    model->holdReconciliation();
    model->releaseReconciliation();
    EXPECT_EQ(runner->pendingJobs(), 0u);

    // Held while an index is installed (which asks for them) and asked again: nothing runs meanwhile, not
    // even beside the analyses the installation started.
    writeIndexFile(smallTree());
    model->holdReconciliation();
    loadAndSettle();
    ASSERT_TRUE(model->state().index);
    model->loadReconciliation();
    runner->runAll();
    EXPECT_EQ(gathers, 0);

    model->releaseReconciliation();
    EXPECT_EQ(runner->pendingJobs(), 1u);
    runner->runAll();
    EXPECT_EQ(gathers, 1);

    model->releaseReconciliation(); // a second release gathers nothing
    EXPECT_EQ(runner->pendingJobs(), 0u);
    model->loadReconciliation(); // released: gathered at once again
    runner->runAll();
    EXPECT_EQ(gathers, 2);
}

TEST_F(AppModelAnalyses, DuplicateSearchStartsOnceAndShowsItsStages) {
    installSmallTree();
    model->findDuplicates();
    EXPECT_EQ(model->state().dupStatus, "Looking for files of the same size\u2026");
    EXPECT_TRUE(model->state().ranDuplicates);
    EXPECT_TRUE(ownPreferences()->boolean("ranDuplicates"));
    model->findDuplicates();
    EXPECT_EQ(runner->pendingJobs(), 1u);
    runner->runAll();
    EXPECT_FALSE(model->state().dupStatus);
    ASSERT_TRUE(model->state().dupGroups);
    EXPECT_TRUE(model->state().dupGroups->empty());

    EXPECT_EQ(AppModel::duplicateStageText(DuplicateStage::partialHash(25, 40)),
              "Comparing file starts and ends (25 of 40)\u2026");
    EXPECT_EQ(AppModel::duplicateStageText(DuplicateStage::fullHash(1000, 1200)),
              "Confirming identical content (1000 of 1200)\u2026");
}

TEST_F(AppModelAnalyses, AnEmptyListOfOldFilesIsNotSearchedAgain) {
    installSmallTree();
    model->findOldFiles();
    runner->runAll();
    ASSERT_TRUE(model->state().oldFiles);
    EXPECT_TRUE(model->state().oldFiles->empty());
    model->findOldFiles();
    EXPECT_EQ(runner->pendingJobs(), 0u);
}

// The largest files are read in a first short look; when too few of them are the user's own (here a cache
// fuller than that look), the other candidates are read too.
TEST_F(AppModelAnalyses, BiggestFilesAreTheUsersOwnAndAtMostSix) {
    const std::string home = UserFolders::canonicalHome();
    for (const int64_t cachedAbove : {int64_t{0}, AppModel::biggestFirstLook + 4}) {
        SCOPED_TRACE(cachedAbove);
        int64_t id = 1;
        auto [rows, homeID] = folderChain(home, id);
        auto folder = [&](int64_t parent, const std::string& name) {
            rows.push_back(folderRow(id, parent, name));
            return id++;
        };
        auto file = [&](int64_t parent, const std::string& name, uint64_t bytes) {
            rows.push_back(fileRow(id, parent, name, bytes));
            return id++;
        };
        const int64_t videos = folder(homeID, "Videos");
        const int64_t cache = folder(homeID, ".cache");
        const int64_t library = folder(homeID, "Library");
        const int64_t caches = folder(library, "Caches");
        const int64_t docs = folder(homeID, "Documents");
        const int64_t outside = folder(1, "srv");
        file(outside, "outside.iso", 9'000);
        file(cache, "cached.bin", 8'000);
        for (int64_t i = 0; i < cachedAbove; ++i) file(cache, "big" + std::to_string(i), 20'000 + uint64_t(i));
        file(caches, "cached.db", 7'000);
        const int64_t linked = file(docs, "second-link.bin", 6'500);
        rows.back().isHardlinkDup = true;
        (void)linked;
        const int64_t movie = file(videos, "a.mkv", 6'000);
        std::vector<int64_t> docsKept;
        for (int i = 0; i < 7; ++i) docsKept.push_back(file(docs, "d" + std::to_string(i), 5'000 - i));
        rows.push_back(fileRow(id, homeID, ".hidden", 5'500));
        ++id;

        auto index = memoryIndex(rows);
        nextScan = [index] { return ScanResult{*index->summary(), index, true}; };
        model->startScan();
        runner->runAll();

        std::vector<int64_t> ids;
        for (const BigFile& f : model->state().biggestMine) ids.push_back(f.entry.id);
        EXPECT_EQ(ids, (std::vector<int64_t>{movie, docsKept[0], docsKept[1], docsKept[2], docsKept[3], docsKept[4]}));
        ASSERT_FALSE(model->state().biggestMine.empty());
        EXPECT_EQ(model->state().biggestMine[0].path, home + "/Videos/a.mkv");
    }
}

// An analysis's result reaches the GUI thread while a worker reads through the shared index (a walk of a
// large index holds its lock for a long time): taking the result in (and, for the suggestions, writing the
// helper's snapshot with the scan's identity) reads nothing from the index, so it does not wait for the walk.
TEST_F(AppModelAnalyses, TakingAResultInDoesNotWaitForAWorkerReadingTheIndex) {
    const std::vector<AnalysisCase> cases = everyAnalysis();
    installSmallTree();
    const std::shared_ptr<Index> index = model->state().index;
    for (const AnalysisCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(SweepSnapshot::standardURL().c_str());
        c.start(*model);
        runner->runJobs();

        // A worker's walk holds the index's lock until the GUI thread's part is over; a GUI thread that
        // waited for it would be let go only after the limit, and the holder tells.
        std::promise<void> holding;
        std::promise<void> release;
        bool overLimit = false;
        std::thread worker([&] {
            bool first = true;
            index->forEachFolder([&](int64_t, std::optional<int64_t>, std::string_view) {
                if (!std::exchange(first, false)) return;
                holding.set_value();
                overLimit = release.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::timeout;
            });
        });
        holding.get_future().wait();
        FieldLog log(*model);
        runner->runPosts();
        release.set_value();
        worker.join();

        EXPECT_FALSE(overLimit);
        EXPECT_EQ(log.count(c.field), 1);
        if (c.field == Field::report) {
            const auto snapshot = SweepSnapshot::read(SweepSnapshot::standardURL());
            ASSERT_TRUE(snapshot);
            EXPECT_EQ(snapshot->scanID, 1'600'000'000.0);
        }
    }
}

// With the program's runner: a search whose progress and result arrive together leaves no progress line.
TEST_F(AppModelAnalyses, AQuickDuplicateSearchLeavesNoProgressLineBehind) {
    auto qtRunner = std::make_shared<QtTaskRunner>();
    model = std::make_unique<AppModel>(lifecycleServices(), qtRunner);
    writeIndexFile(smallTree());
    model->loadExisting();
    ASSERT_TRUE(model->state().index);
    model->findDuplicates();
    QElapsedTimer timer;
    timer.start();
    while (!model->state().dupGroups && timer.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(model->state().dupGroups);
    const qint64 done = timer.elapsed();
    while (timer.elapsed() - done < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(model->state().dupStatus);
    model.reset(); // before the runner's jobs could reach it
}

}  // namespace AppModelAnalysesTest
