// Every figure that promises space to clean is what a plan made now would take: over a home holding each
// case where they used to part (a stale project whose node_modules holds a repository, a browser cache
// around sign-in data, a cache cleaned by a program that is not installed), Home's figure, what "Review and
// clean" offers and what the run says moved are the same number of bytes.
#include "CleanupFixture.h"

#include "sweep/SweepSnapshot.h"

#include <sys/stat.h>

#include <chrono>

namespace AppModelFiguresTest {

class AppModelFigures : public CleanupFixture {
protected:
    static constexpr double day = 86'400;

    // Sets the modification time of a path of the home folder `days` before both clocks' "now".
    void age(const std::string& relative, double days) {
        const double when = std::min(clock, std::chrono::duration<double>(
                                                std::chrono::system_clock::now().time_since_epoch()).count()) -
                            days * day;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, (homePath + "/" + relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << relative;
    }

    void writeFixture() {
        write("junk/x", 40'000);
        write("code/gitdep/package.json", 200);
        write("code/gitdep/node_modules/dep/index.js", 30'000);
        write("code/gitdep/node_modules/dep/.git/HEAD", 100);
        age("code/gitdep/node_modules", 100);
        age("code/gitdep/package.json", 100);
        write(".cache/google-chrome/Default/IndexedDB/https_accounts.example_0.indexeddb.leveldb/000003.log", 20'000);
        write(".cache/google-chrome/Default/Cache/Cache_Data/data_1", 1'048'576);
        write(".cache/Homebrew/downloads/old.tar.gz", 50'000);
        missingPrograms = {"brew"};
    }

    // A model over the fixture with its suggestions worked out as the program does, whatever their size.
    std::unique_ptr<AppModel> analyzedModel() {
        std::filesystem::create_directories(UserFolders::dataFolder());
        writeRules();
        AppServices s = cleanupServices();
        s.suggestionMinBytes = 0;
        auto model = std::make_unique<AppModel>(std::move(s), runner);
        runner->runAll();
        install(*model);
        model->analyze(false);
        runner->runAll();
        return model;
    }

    uint64_t indexed(AppModel& model, const std::string& relative) { return entry(model, relative).totalAlloc; }
};

TEST_F(AppModelFigures, HomesFigureIsWhatTheReviewOffersAndWhatMoved) {
    writeFixture();
    auto model = analyzedModel();
    ASSERT_TRUE(model->state().report);
    const uint64_t promised = model->state().report->safeBytes;

    // Only what the plan takes: the junk whole, and of the browser cache what lies around the sign-in data.
    EXPECT_FALSE(suggestion(*model, homePath + "/code/gitdep/node_modules"));
    EXPECT_FALSE(suggestion(*model, homePath + "/.cache/Homebrew"));
    const auto chrome = suggestion(*model, homePath + "/.cache/google-chrome");
    ASSERT_TRUE(chrome);
    EXPECT_EQ(chrome->bytes, indexed(*model, ".cache/google-chrome/Default/Cache"));
    EXPECT_EQ(promised, indexed(*model, "junk") + indexed(*model, ".cache/google-chrome/Default/Cache"));

    // "Review and clean" on Home.
    model->checkAllSafe();
    model->beginCleanupOfChecked();
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    const CleanupPlan& plan = *model->state().session->plan;
    EXPECT_TRUE(plan.blocked.empty());
    EXPECT_EQ(plan.totalBytes(), promised);

    model->runCleanup(RemovalMode::trash);
    runner->runAll();
    ASSERT_TRUE(model->state().session->report);
    EXPECT_EQ(model->state().session->report->succeededBytes(), promised);
    EXPECT_TRUE(std::filesystem::exists(homePath + "/.cache/google-chrome/Default/IndexedDB"));
    EXPECT_TRUE(std::filesystem::exists(homePath + "/code/gitdep/node_modules/dep/.git/HEAD"));
    EXPECT_EQ(model->state().report->safeBytes, 0u);
}

// A cache its program cleans with its own command (here brew, installed) is offered, but what the command
// frees is not known before it runs: like the review's total and the run's figure, Home's leaves it out.
TEST_F(AppModelFigures, AnItemCleanedByItsProgramsCommandIsNotInTheFigure) {
    writeFixture();
    missingPrograms.clear();
    auto model = analyzedModel();
    ASSERT_TRUE(model->state().report);
    ASSERT_TRUE(suggestion(*model, homePath + "/.cache/Homebrew"));
    const uint64_t promised = model->state().report->safeBytes;
    EXPECT_EQ(promised, indexed(*model, "junk") + indexed(*model, ".cache/google-chrome/Default/Cache"));
    // Nor does a quest promise it.
    for (const Quest& quest : model->quests()) EXPECT_NE(quest.id, "group:Developer caches & build data");

    model->checkAllSafe();
    model->beginCleanupOfChecked();
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    const CleanupPlan& plan = *model->state().session->plan;
    ASSERT_EQ(plan.commands().size(), 1u);
    EXPECT_EQ(plan.totalBytes(), promised);
    model->runCleanup(RemovalMode::trash);
    runner->runAll();
    ASSERT_TRUE(model->state().session->report);
    EXPECT_EQ(commandsRun.size(), 1u);
    EXPECT_EQ(model->state().session->report->succeededBytes(), promised);
}

TEST_F(AppModelFigures, WhatThePlanRefusesIsNeverPromised) {
    writeFixture();
    auto model = analyzedModel();
    model->beginCleanup({entry(*model, ".cache/Homebrew"), entry(*model, "code/gitdep/node_modules")});
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    const CleanupPlan& plan = *model->state().session->plan;
    EXPECT_TRUE(plan.items.empty());
    ASSERT_EQ(plan.blocked.size(), 2u);
    std::map<std::string, std::string> reasons;
    for (const BlockedItem& b : plan.blocked) reasons[b.path] = b.reason;
    EXPECT_EQ(reasons[homePath + "/.cache/Homebrew"], "brew isn't installed, so this can't be cleaned with it.");
    EXPECT_EQ(reasons[homePath + "/code/gitdep/node_modules"],
              std::string(Cleaner::holdsProtectedPrefix) + homePath + "/code/gitdep/node_modules/dep/.git.");

    // Once the program is there, the cache is offered again.
    missingPrograms.clear();
    auto installed = analyzedModel();
    EXPECT_TRUE(suggestion(*installed, homePath + "/.cache/Homebrew"));
}

TEST_F(AppModelFigures, WithoutARulesFileThatCanBeReadNothingIsPromised) {
    writeFixture();
    std::filesystem::create_directories(UserFolders::dataFolder());
    std::ofstream(UserFolders::dataFile("rules.json")) << R"([{"id":)";
    AppServices s = cleanupServices();
    s.suggestionMinBytes = 0;
    auto model = std::make_unique<AppModel>(std::move(s), runner);
    runner->runAll();
    install(*model);
    model->analyze(false);
    runner->runAll();
    ASSERT_TRUE(model->state().report);
    EXPECT_TRUE(model->state().report->groups.empty());
    EXPECT_EQ(model->state().report->safeBytes, 0u);
    for (const Quest& quest : model->quests()) EXPECT_FALSE(quest.id.starts_with("group:")) << quest.id;
}

// An item the run refused (here a repository that came into the junk after the scan) leaves every figure
// and is not offered again by the next analysis of the same scan.
TEST_F(AppModelFigures, WhatARunRefusedLeavesTheFiguresUntilTheNextScan) {
    writeFixture();
    auto model = analyzedModel();
    ASSERT_TRUE(suggestion(*model, homePath + "/junk"));
    model->beginCleanup({entry(*model, "junk")});
    runner->runAll();
    ASSERT_EQ(model->state().session->plan->items.size(), 1u);
    write("junk/.git/HEAD", 10);
    model->runCleanup(RemovalMode::trash);
    runner->runAll();
    ASSERT_TRUE(model->state().session->report);
    EXPECT_EQ(model->state().session->report->succeededBytes(), 0u);
    EXPECT_FALSE(suggestion(*model, homePath + "/junk"));
    model->analyze(false);
    runner->runAll();
    EXPECT_FALSE(suggestion(*model, homePath + "/junk"));
    // Gone the reason, a new scan judges it afresh.
    std::filesystem::remove_all(homePath + "/junk/.git");
    auto rescanned = Index::createInMemory();
    DiskScanner(ScanOptions{homePath, {}, 3, std::vector<std::string>{}}, rescanned).run();
    AppModelTestAccess::install(*model, rescanned);
    runner->runAll();
    EXPECT_TRUE(suggestion(*model, homePath + "/junk"));
}

// Emptied by another program since the scan: what is gone is not promised, neither whole nor in part.
TEST_F(AppModelFigures, WhatAnotherProgramRemovedIsNotPromised) {
    writeFixture();
    write(".cache/pip/http/a", 30'000);
    write(".cache/pip/wheels/b", 20'000);
    write("logs/old.log", 5'000);
    auto model = analyzedModel();
    ASSERT_TRUE(suggestion(*model, homePath + "/logs/old.log"));
    ASSERT_TRUE(suggestion(*model, homePath + "/.cache/pip"));
    std::filesystem::remove(homePath + "/logs/old.log");
    std::filesystem::remove_all(homePath + "/.cache/pip/http");
    model->analyze(false);
    runner->runAll();
    EXPECT_FALSE(suggestion(*model, homePath + "/logs/old.log"));
    const auto pip = suggestion(*model, homePath + "/.cache/pip");
    ASSERT_TRUE(pip);
    EXPECT_EQ(pip->bytes, indexed(*model, ".cache/pip/wheels"));
}

// What the helper's sweep refused on disk, as sweep.json tells it for this scan, leaves the figures here
// too and stays told when the program writes the file again; the refusals of another scan count for nothing.
TEST_F(AppModelFigures, WhatTheHelpersSweepRefusedLeavesTheFigures) {
    writeFixture();
    std::filesystem::create_directories(UserFolders::dataFolder());
    writeRules();
    std::function<void()> helperSignal;
    AppServices s = cleanupServices();
    s.suggestionMinBytes = 0;
    s.observe = [&helperSignal](QuickSweepSignal signal, std::function<void()> handler) {
        if (signal == QuickSweepSignal::dataChanged) helperSignal = std::move(handler);
        return QuickSweepSignal::Token{};
    };
    auto model = std::make_unique<AppModel>(std::move(s), runner);
    runner->runAll();
    install(*model);
    model->analyze(false);
    runner->runAll();
    ASSERT_TRUE(helperSignal);
    const auto junk = suggestion(*model, homePath + "/junk");
    ASSERT_TRUE(junk);
    const uint64_t promised = model->state().report->safeBytes;
    model->publishSnapshot(false);
    const std::string url = SweepSnapshot::standardURL();
    const std::optional<SweepSnapshot> written = SweepSnapshot::read(url);
    ASSERT_TRUE(written && written->scanID);
    const auto helperRefuses = [&](double scanID) {
        SweepSnapshot reduced = written->refusing({junk->entry.id});
        reduced.scanID = scanID;
        reduced.write(url);
        clock += 5;
        helperSignal();
        runner->runAll();
    };

    helperRefuses(*written->scanID + 1);
    EXPECT_TRUE(suggestion(*model, homePath + "/junk"));

    helperRefuses(*written->scanID);
    EXPECT_FALSE(suggestion(*model, homePath + "/junk"));
    EXPECT_EQ(model->state().report->safeBytes, promised - junk->bytes);
    model->publishSnapshot(false);
    const std::optional<SweepSnapshot> rewritten = SweepSnapshot::read(url);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->refused, (std::set<int64_t>{junk->entry.id}));
    for (const SweepSlice& slice : rewritten->slices)
        for (const SweepItem& item : slice.items) EXPECT_NE(item.id, junk->entry.id);
}

}  // namespace AppModelFiguresTest
