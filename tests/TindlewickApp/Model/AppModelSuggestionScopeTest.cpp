// What the home screen promises is what the cleaner does: over a disk whose shared folders hold other
// people's stale projects, only what lies inside the home is offered, and all of it can go.
#include "CleanupFixture.h"

#include "sweep/SweepRunner.h"
#include "sweep/SweepSnapshot.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <numeric>

namespace AppModelSuggestionScopeTest {

class AppModelSuggestionScope : public CleanupFixture {
protected:
    // Stale by the model's clock and by the real one, which the helper's sweep uses.
    const double staleTime = std::min(clock, UtcDate::now()) - 100 * 86'400.0;
    std::string indexPath = dir.mkdir("index") + "/scan.sqlite";

    static void setTimes(const std::string& path, double when) {
        const timespec t{static_cast<time_t>(when), 0};
        const timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    // A project folder (relative to the test's folder) with its marker file and a dependency folder, last
    // changed long ago.
    void staleProject(const std::string& folder, const std::string& marker, const std::string& artefact,
                      size_t bytes) {
        const std::string markerPath = dir.write(folder + "/" + marker, 10);
        dir.write(folder + "/" + artefact + "/lib/a.bin", bytes);
        setTimes(markerPath, staleTime);
        setTimes(dir / (folder + "/" + artefact), staleTime);
    }

    // The disk: the user's own stale projects, another user's home and shared temporary folders holding
    // other people's stale projects. The scan covers all of it, as a scan of "/" would.
    void makeDisk() {
        staleProject("home/code/site", "package.json", "node_modules", 300'000);
        staleProject("home/code/tool", "Cargo.toml", "target", 200'000);
        write("junk/x", 50'000);
        staleProject("tmp/alice/site", "package.json", "node_modules", 900'000);
        staleProject("var/tmp/bob/crate", "Cargo.toml", "target", 800'000);
        staleProject("others/carol/app", "package.json", "node_modules", 700'000);
    }

    // Scans the whole test folder (but the index's own) into an index file and installs it with its
    // suggestions, as a scan would.
    void installWholeDisk(AppModel& model) {
        auto index = Index::create(indexPath);
        const ScanOptions options{dir.path(), {dir / "index"}, 3, std::vector<std::string>{}};
        const ScanSummary summary = DiskScanner(options, index).run();
        ASSERT_EQ(summary.root, dir.path());
        AppModelTestAccess::setIndex(model, index);
        AppState& state = AppModelTestAccess::state(model);
        ++state.generation;
        Suggester suggester(index, model.classifier(), UserFolders::canonicalHome(),
                            [](const std::string&) { return std::nullopt; });
        state.report = suggester.suggestions(0, clock);
        model.navigateTo(*index->rootID());
    }
};

TEST_F(AppModelSuggestionScope, TheHeroFigureIsWhatReviewAndCleanOffers) {
    makeDisk();
    auto model = makeCleanupModel();
    installWholeDisk(*model);
    ASSERT_TRUE(model->state().report);
    const SuggestionReport report = *model->state().report;

    const std::string home = UserFolders::canonicalHome();
    std::set<std::string> offered;
    for (const auto& group : report.groups)
        for (const auto& s : group.items) {
            EXPECT_TRUE(PathText::isBelow(s.path, home)) << s.path;
            offered.insert(s.path);
        }
    EXPECT_EQ(offered, (std::set<std::string>{homePath + "/code/site/node_modules", homePath + "/code/tool/target",
                                              homePath + "/junk"}));
    // Outside the home a rule still classifies, for the inspector; it only is never offered.
    const auto theirs = model->state().index->resolve(dir / "tmp/alice/site/node_modules");
    ASSERT_TRUE(theirs);
    const auto verdict = model->classificationOf(*model->state().index->entry(*theirs));
    ASSERT_TRUE(verdict && verdict->rule);
    EXPECT_EQ(verdict->rule->id, "artifact-node-modules");
    EXPECT_EQ(verdict->tier, SafetyTier::safe);

    // The quests promise only what the report holds.
    uint64_t promised = 0;
    for (const auto& group : report.groups) promised += group.safeBytes();
    EXPECT_EQ(promised, report.safeBytes);
    ASSERT_GT(report.safeBytes, 0u);

    // "Review and clean": every safe suggestion ticked and planned; the plan offers the hero's figure to
    // the byte and refuses nothing.
    model->checkAllSafe();
    model->beginCleanupOfChecked();
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    const CleanupPlan& plan = *model->state().session->plan;
    EXPECT_TRUE(plan.blocked.empty()) << plan.blocked.front().path << ": " << plan.blocked.front().reason;
    const uint64_t planned = std::accumulate(plan.items.begin(), plan.items.end(), uint64_t{0},
                                             [](uint64_t sum, const PlannedItem& item) { return sum + item.bytes; });
    EXPECT_EQ(planned, report.safeBytes);
}

TEST_F(AppModelSuggestionScope, EverySliceOfTheHelpersPieCanBeSwept) {
    makeDisk();
    auto model = makeCleanupModel();
    installWholeDisk(*model);
    ASSERT_TRUE(model->state().report);
    const auto scanID = model->state().index->scanID();
    const SweepSnapshot snapshot = SweepSnapshot::build(*model->state().report, scanID, false, clock);
    ASSERT_FALSE(snapshot.slices.empty());

    SweepRunner sweeper(indexPath, UserFolders::canonicalHome(), AuditLog::standard());
    sweeper.isAppRunning = [](const std::string&) { return false; };
    sweeper.runningApps = [] { return std::vector<RunningApp>{}; };
    sweeper.openFileUsers = [](const std::string&) { return OpenFileResult{}; };
    for (const SweepSlice& slice : snapshot.slices) {
        const SweepResult result = sweeper.sweep({slice}, snapshot);
        EXPECT_TRUE(result.skipped.empty()) << slice.name << ": " << result.skipped.front();
        std::set<int64_t> ids;
        for (const SweepItem& item : slice.items) ids.insert(item.id);
        EXPECT_EQ(result.sweptIDs, ids) << slice.name;
        EXPECT_EQ(result.freedBytes, slice.bytes) << slice.name;
    }
}

}  // namespace AppModelSuggestionScopeTest
