// Cleanup sessions: planning, running, folding the outcome back into the lists and views, undo.
#include "CleanupFixture.h"
#include "platform/SafeFolder.h"

#include <cmath>

#include <future>

using Field = AppState::Field;

class AppModelCleanup : public CleanupFixture {
protected:
    // Ticks ~/junk, plans it and starts its run to the Trash, which waits in the runner. Gives its id.
    int64_t startJunkRun(AppModel& model) {
        write("junk/x", 4000);
        install(model);
        const int64_t junk = entry(model, "junk").id;
        model.setChecked({junk});
        model.beginCleanup({entry(model, "junk")});
        runner->runAll();
        model.runCleanup(RemovalMode::trash);
        return junk;
    }
};

namespace AppModelCleanupTest {

PlannedItem planned(int64_t id, std::string path) {
    PlannedItem item;
    item.entry.id = id;
    item.path = std::move(path);
    return item;
}

CleanupOutcome outcome(std::string path, CleanupOutcome::Status status) {
    CleanupOutcome o;
    o.path = std::move(path);
    o.status = std::move(status);
    return o;
}

std::vector<int64_t> idsOf(const std::vector<PlannedItem>& items) {
    std::vector<int64_t> out;
    for (const auto& i : items) out.push_back(i.id());
    return out;
}

TEST(AppModelRemovedItems, AnItemIsRemovedWhenItsPathOrAPathBelowItIsDone) {
    struct Case {
        const char* what;
        std::vector<CleanupOutcome> outcomes;
        std::vector<int64_t> removed;
    };
    const auto done = CleanupOutcome::Status::done();
    const std::vector<Case> cases = {
        {"exact path", {outcome("/a/b", done)}, {1}},
        {"a child removed alone", {outcome("/a/b/c/d", done)}, {1}},
        {"a sibling sharing the first letters", {outcome("/a/bc", done)}, {}},
        {"a sibling sorting between", {outcome("/a/b-x", done), outcome("/a/b.d", done)}, {}},
        {"skipped and failed", {outcome("/a/b", CleanupOutcome::Status::skipped("busy")),
                                outcome("/z", CleanupOutcome::Status::failed("denied"))}, {}},
        {"two items, one done", {outcome("/z", done), outcome("/a/b", CleanupOutcome::Status::failed("no"))}, {2}},
    };
    CleanupPlan plan;
    plan.items = {planned(1, "/a/b"), planned(2, "/z")};
    for (const Case& c : cases) {
        CleanupReport report;
        report.outcomes = c.outcomes;
        EXPECT_EQ(idsOf(AppModel::removedItems(plan, report)), c.removed) << c.what;
    }
}

// What the GUI thread folds in after a run is worked out with the report: the same removed items as
// removedItems, every other planned or blocked item refused, and whether a command ran.
TEST(AppModelRunFolding, RemovedRefusedAndCommandsAsTheReportTellsThem) {
    struct Case {
        const char* what;
        std::vector<CleanupOutcome> outcomes;
        std::set<int64_t> removed;
        std::set<int64_t> refused;
        bool commandDone = false;
    };
    const auto done = CleanupOutcome::Status::done();
    CleanupOutcome command = outcome("/c", done);
    command.method = "command";
    CleanupOutcome commandFailed = outcome("/c", CleanupOutcome::Status::failed("exit 1"));
    commandFailed.method = "command";
    const std::vector<Case> cases = {
        {"all went as themselves", {outcome("/a/b", done), outcome("/z", done), outcome("/c", done)}, {1, 2, 3}, {9}},
        {"a folder's contents went one by one", {outcome("/a/b/c", done), outcome("/a/b/d/e", done)}, {1}, {2, 3, 9}},
        {"a sibling sorting between is no child", {outcome("/a/b-x", done), outcome("/zz", done)}, {}, {1, 2, 3, 9}},
        {"skipped and failed", {outcome("/a/b", CleanupOutcome::Status::skipped("busy")),
                                outcome("/z", CleanupOutcome::Status::failed("denied"))}, {}, {1, 2, 3, 9}},
        {"a command ran", {command, outcome("/z", done)}, {2, 3}, {1, 9}, true},
        {"a command failed", {commandFailed}, {}, {1, 2, 3, 9}},
        {"nothing reported", {}, {}, {1, 2, 3, 9}},
    };
    CleanupPlan plan;
    plan.items = {planned(1, "/a/b"), planned(2, "/z"), planned(3, "/c")};
    BlockedItem blocked;
    blocked.entry.id = 9;
    blocked.path = "/home/user/Documents";
    plan.blocked = {blocked};
    for (const Case& c : cases) {
        CleanupReport report;
        report.outcomes = c.outcomes;
        const AppModel::RunFolding folding = AppModel::runFolding(plan, report);
        EXPECT_EQ(folding.removed, c.removed) << c.what;
        EXPECT_EQ(folding.refused, c.refused) << c.what;
        EXPECT_EQ(folding.commandDone, c.commandDone) << c.what;
        const std::vector<int64_t> removedItems = idsOf(AppModel::removedItems(plan, report));
        EXPECT_EQ(folding.removed, std::set<int64_t>(removedItems.begin(), removedItems.end())) << c.what;
    }
}

TEST_F(AppModelCleanup, PruningDropsEmptiedGroupsAndSumsWhatRemains) {
    auto model = makeModel();
    AppState& state = AppModelTestAccess::state(*model);
    SuggestionReport report;
    report.groups = {{"A", {suggested(1, SafetyTier::safe, 10), suggested(2, SafetyTier::review, 20)}},
                     {"B", {suggested(3, SafetyTier::safe, 5)}},
                     {"C", {suggested(4, SafetyTier::protected_, 7), suggested(5, SafetyTier::safe, 3),
                            suggested(6, SafetyTier::safe, 1)}}};
    state.report = report;
    state.oldFiles = std::vector<Suggestion>{suggested(1, SafetyTier::safe, 10), suggested(9, SafetyTier::review, 4)};
    state.checked = {1, 2, 3, 9};
    const auto twin = [](int64_t id) { return DuplicateFile{suggested(id, SafetyTier::safe, 10).entry, "/t"}; };
    state.dupGroups = std::vector<DuplicateGroup>{DuplicateGroup{"a", 10, {twin(1), twin(7), twin(8)}},
                                                  DuplicateGroup{"b", 10, {twin(3), twin(10)}}};
    state.biggestMine = {BigFile{suggested(1, SafetyTier::safe, 10).entry, "/x"},
                         BigFile{suggested(11, SafetyTier::safe, 10).entry, "/y"}};

    AppModelTestAccess::dropFromLists(*model, {1, 3, 5});

    const SuggestionReport& pruned = *model->state().report;
    ASSERT_EQ(pruned.groups.size(), 2u);
    EXPECT_EQ(pruned.groups[0].name, "A");
    EXPECT_EQ(pruned.groups[1].name, "C");
    ASSERT_EQ(pruned.groups[1].items.size(), 2u);
    EXPECT_EQ(pruned.groups[1].items[0].entry.id, 4); // order kept
    EXPECT_EQ(pruned.safeBytes, 1u);                   // protected counts in neither
    EXPECT_EQ(pruned.reviewBytes, 20u);
    ASSERT_EQ(model->state().oldFiles->size(), 1u);
    EXPECT_EQ(model->state().oldFiles->front().entry.id, 9);
    EXPECT_EQ(model->state().checked, (std::set<int64_t>{2, 9}));
    // Every list drops what went: a set of twins keeps its remaining files while it has two.
    ASSERT_EQ(model->state().dupGroups->size(), 1u);
    EXPECT_EQ(model->state().dupGroups->front().files.size(), 2u);
    ASSERT_EQ(model->state().biggestMine.size(), 1u);
    EXPECT_EQ(model->state().biggestMine.front().id(), 11);
}

TEST_F(AppModelCleanup, ARunToTheTrashPrunesTheListsAndCanBeUndone) {
    const std::string a = write(".cache/pip/a", 3000);
    const std::string b = write(".cache/pip/b", 5000);
    write(".cache/models/m", 9000);
    suggestionMinBytes = 0; // the analysis after the undo offers these small folders too
    auto model = makeCleanupModel();
    install(*model);
    const auto pip = suggestion(*model, homePath + "/.cache/pip");
    const auto models = suggestion(*model, homePath + "/.cache/models");
    ASSERT_TRUE(pip && models);
    ASSERT_EQ(pip->classification.tier, SafetyTier::safe);
    ASSERT_EQ(models->classification.tier, SafetyTier::review);

    model->setChecked({models->entry.id});
    model->checkAllSafe(); // replaces the review pick
    EXPECT_FALSE(model->state().checked.contains(models->entry.id));
    EXPECT_TRUE(model->state().checked.contains(pip->entry.id));

    model->beginCleanupOfChecked();
    EXPECT_FALSE(model->state().session); // published once planned
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    EXPECT_EQ(model->state().session->plan->items.size(), 1u);
    const int64_t version = model->state().dataVersion;

    model->runCleanup(RemovalMode::trash);
    EXPECT_TRUE(model->state().session->running);
    model->runCleanup(RemovalMode::trash); // while running
    EXPECT_EQ(runner->pendingJobs(), 1u);
    runner->runAll();
    const CleanupSession& session = *model->state().session;
    EXPECT_FALSE(session.running);
    ASSERT_TRUE(session.report);
    EXPECT_FALSE(std::filesystem::exists(a) || std::filesystem::exists(b));
    EXPECT_EQ(trashed(), (std::vector<std::string>{"a", "b"}));

    model->runCleanup(RemovalMode::trash); // after the report
    EXPECT_EQ(runner->pendingJobs(), 0u);

    // The folder, cleaned child by child, left every list; the review folder stays.
    EXPECT_FALSE(suggestion(*model, homePath + "/.cache/pip"));
    EXPECT_TRUE(suggestion(*model, homePath + "/.cache/models"));
    EXPECT_TRUE(model->state().checked.empty());
    EXPECT_EQ(model->state().dataVersion, version + 1);
    EXPECT_FALSE(model->state().needsRescan); // Trash moves alone
    EXPECT_EQ(model->state().trashBytes, session.report->succeededBytes());
    EXPECT_GT(model->state().trashBytes, 0u);

    EXPECT_EQ(session.undoable, 2);
    EXPECT_TRUE(session.offersUndo(*session.report));
    EXPECT_FALSE(session.undoWithheld(*session.report));

    // The items come back on the runner; meanwhile the session is undoing and offers no second Undo.
    model->undoCleanup();
    EXPECT_TRUE(model->state().session->undoing);
    EXPECT_FALSE(model->state().session->offersUndo(*model->state().session->report));
    model->undoCleanup(); // while it runs
    EXPECT_EQ(runner->pendingJobs(), 1u);
    EXPECT_FALSE(std::filesystem::exists(a) || std::filesystem::exists(b));
    runner->runAll();
    EXPECT_FALSE(model->state().session->undoing);
    EXPECT_EQ(model->state().session->restoredCount, 2);
    EXPECT_FALSE(model->state().session->offersUndo(*model->state().session->report));
    EXPECT_TRUE(std::filesystem::exists(a) && std::filesystem::exists(b));
    EXPECT_EQ(model->state().trashBytes, 0u);
    // What came back is in the index again, measured on disk: the lists show it with no rescan.
    EXPECT_FALSE(model->state().needsRescan);
    EXPECT_EQ(entry(*model, ".cache/pip").totalAlloc, pip->entry.totalAlloc);
    const auto back = suggestion(*model, homePath + "/.cache/pip");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, pip->bytes);
    model->undoCleanup(); // nothing left to put back
    runner->runAll();
    EXPECT_EQ(model->state().session->restoredCount, 0);
}

// History's Undo too: the file put back is one of the biggest again, and offered again, with no rescan.
TEST_F(AppModelCleanup, WhatHistorysUndoPutsBackIsListedAgain) {
    write("junk/film.mkv", 90'000);
    write("junk/small", 10);
    suggestionMinBytes = 0;
    auto model = makeCleanupModel();
    install(*model);
    model->loadBiggestMine();
    runner->runAll();
    const auto listsFilm = [&] {
        return std::any_of(model->state().biggestMine.begin(), model->state().biggestMine.end(),
                           [&](const BigFile& f) { return f.path == homePath + "/junk/film.mkv"; });
    };
    ASSERT_TRUE(listsFilm());
    const auto homeBytes = [&] { return model->state().index->entry(*model->state().index->resolve(homePath))->totalAlloc; };
    const uint64_t before = homeBytes();
    planAndRun(*model, {entry(*model, "junk")});
    ASSERT_TRUE(model->state().session->report);
    EXPECT_FALSE(listsFilm());
    EXPECT_FALSE(suggestion(*model, homePath + "/junk"));

    model->undoBatch(model->state().session->report->batch);
    runner->runAll();
    EXPECT_EQ(model->state().historyMessage, "Put 1 item back.");
    EXPECT_FALSE(model->state().needsRescan);
    EXPECT_TRUE(listsFilm());
    EXPECT_TRUE(suggestion(*model, homePath + "/junk"));
    EXPECT_EQ(homeBytes(), before);
}

TEST_F(AppModelCleanup, ADoneCommandAdvisesARescan) {
    write("Library/Caches/Homebrew/old.tar.gz", 4000); // a built-in rule cleans it with a command
    auto model = makeCleanupModel();
    install(*model);
    planAndRun(*model, {entry(*model, "Library/Caches/Homebrew")});
    EXPECT_EQ(commandsRun, (std::vector<std::vector<std::string>>{{"brew", "cleanup", "-s"}}));
    EXPECT_TRUE(model->state().needsRescan);
}

TEST_F(AppModelCleanup, CleaningTheShownFolderOrTheSelectionReshowsWhatIsLeft) {
    write("junk/x", 4000);
    write("logs/old.log", 4000);
    write("logs/new.log", 4000);
    auto model = makeCleanupModel();
    install(*model);

    model->navigateTo(entry(*model, "junk").id);
    planAndRun(*model, {entry(*model, "junk")});
    ASSERT_FALSE(std::filesystem::exists(homePath + "/junk"));
    EXPECT_EQ(model->state().current->id, *model->state().index->rootID());

    model->navigateTo(entry(*model, "logs").id);
    const EntryInfo old = entry(*model, "logs/old.log");
    model->select(old.id);
    planAndRun(*model, {old});
    EXPECT_EQ(model->state().current->id, entry(*model, "logs").id);
    ASSERT_EQ(model->state().children.size(), 1u);
    EXPECT_EQ(model->state().children[0].name, "new.log");
    EXPECT_FALSE(model->state().selected);
}

TEST_F(AppModelCleanup, ALateReportGoesToItsOwnSessionOnly) {
    auto model = makeCleanupModel();
    const int64_t junk = startJunkRun(*model);

    // The sheet closed mid-run and another session opened.
    CleanupSession other = *model->state().session;
    other.id = Uuid::random();
    other.running = false;
    model->setSession(other);
    runner->runAll();

    const CleanupSession& now = *model->state().session;
    EXPECT_EQ(now.id, other.id);
    EXPECT_FALSE(now.report);
    EXPECT_FALSE(now.running);
    EXPECT_FALSE(model->state().checked.contains(junk)); // the lists are pruned all the same
    EXPECT_FALSE(suggestion(*model, homePath + "/junk"));
}

TEST_F(AppModelCleanup, ARunOverAnIndexReplacedMeanwhilePrunesNothing) {
    auto model = makeCleanupModel();
    const int64_t junk = startJunkRun(*model);
    const SuggestionReport before = *model->state().report;
    ++AppModelTestAccess::state(*model).generation; // a scan started
    runner->runAll();

    ASSERT_TRUE(model->state().session->report); // its own session still gets it
    EXPECT_EQ(*model->state().report, before);
    EXPECT_TRUE(model->state().checked.contains(junk));
    EXPECT_TRUE(model->state().needsRescan);
}

// A scan may walk an item before a run removes it: the advice to rescan outlives the installation of the
// index of a scan that was running when the removal ended, and only of that one.
TEST_F(AppModelCleanup, ARunEndingDuringAScanKeepsTheRescanAdviceThroughThatScansIndex) {
    AppServices s = cleanupServices();
    s.scan = [this](const ScanOptions&, const std::string&, DiskScanner::ProgressFunction) {
        auto index = Index::createInMemory();
        const ScanSummary summary = DiskScanner(ScanOptions{homePath, {}, 3, std::vector<std::string>{}}, index).run();
        return ScanResult{summary, index, false};
    };
    std::filesystem::create_directories(UserFolders::dataFolder());
    writeRules();
    auto model = std::make_unique<AppModel>(std::move(s), runner);

    startJunkRun(*model);  // the run waits in the runner ...
    model->startScan();     // ... while a scan starts, and ends first
    runner->runAll();
    ASSERT_TRUE(model->state().session->report);
    EXPECT_FALSE(model->state().scanning);
    EXPECT_TRUE(model->state().needsRescan);

    // A scan that begins after the removal ended shows it: the advice goes.
    model->startScan();
    runner->runAll();
    EXPECT_FALSE(model->state().needsRescan);

    // So it does for a run that ended before the scan began.
    model->setSession(std::nullopt);
    write("junk/z", 4000);
    model->startScan();
    runner->runAll();
    model->beginCleanup({entry(*model, "junk")});
    runner->runAll();
    model->runCleanup(RemovalMode::trash);
    runner->runAll();
    ASSERT_TRUE(model->state().session->report);
    EXPECT_FALSE(model->state().needsRescan);
    model->startScan();
    runner->runAll();
    EXPECT_FALSE(model->state().needsRescan);
}

TEST_F(AppModelCleanup, OnlyTheNewestPlanForTheCurrentIndexOpensASession) {
    write("junk/x", 4000);
    write("logs/old.log", 4000);
    auto held = std::make_shared<HeldRunner>();
    auto model = makeCleanupModel(held);
    install(*model);
    const EntryInfo junk = entry(*model, "junk"), log = entry(*model, "logs/old.log");

    model->beginCleanup({junk});
    model->beginCleanup({log});
    held->runHeld(1);
    held->runPosts();
    held->runHeld(0); // the older one finishes last
    held->runPosts();
    ASSERT_TRUE(model->state().session);
    ASSERT_EQ(model->state().session->plan->items.size(), 1u);
    EXPECT_EQ(model->state().session->plan->items[0].id(), log.id);

    model->setSession(std::nullopt);
    model->beginCleanup({junk});
    ++AppModelTestAccess::state(*model).generation;
    held->runHeld(2);
    held->runPosts();
    EXPECT_FALSE(model->state().session);
}

TEST_F(AppModelCleanup, NothingHappensWithoutAnIndexOrASelection) {
    write("junk/x", 4000);
    auto model = makeCleanupModel();
    model->beginCleanup({EntryInfo{}});
    model->beginCleanupOfChecked();
    model->checkAllSafe();
    EXPECT_EQ(runner->pendingJobs(), 0u);

    install(*model);
    model->beginCleanup({});
    model->beginCleanupOfChecked(); // nothing ticked
    EXPECT_EQ(runner->pendingJobs(), 0u);
    model->runCleanup(RemovalMode::trash); // no session
    EXPECT_EQ(runner->pendingJobs(), 0u);

    model->beginCleanup({entry(*model, "junk")});
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    AppModelTestAccess::setIndex(*model, nullptr);
    FieldLog log(*model);
    model->runCleanup(RemovalMode::trash);
    model->undoCleanup();
    EXPECT_EQ(runner->pendingJobs(), 0u);
    EXPECT_TRUE(log.fields.empty());
    EXPECT_FALSE(model->state().session->running);
}

TEST_F(AppModelCleanup, TheProgramWaitsForARunInFlight) {
    write("junk/x", 4000);
    auto model = makeCleanupModel();
    install(*model);
    model->waitForRemovalWork(); // nothing in flight
    model->beginCleanup({entry(*model, "junk")});
    runner->runAll();
    model->runCleanup(RemovalMode::trash);

    auto waiting = std::async(std::launch::async, [&] { model->waitForRemovalWork(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    runner->runJobs();
    waiting.get();
    EXPECT_FALSE(std::filesystem::exists(homePath + "/junk"));
}

// When the audit log can't be written nothing moves (an item goes only after its record is on disk), so
// there is nothing Undo could miss: it is not offered, and the item says why it stayed. Items that moved
// with no record are the table test's business below.
TEST_F(AppModelCleanup, UndoIsOfferedOnlyForWhatTheAuditLogRecorded) {
    const std::string a = write("junk/a", 3000);
    auto model = makeCleanupModel();
    install(*model);
    std::filesystem::create_directories(AuditLog::standard()->url()); // nothing can be appended there
    planAndRun(*model, {entry(*model, "junk")});
    const CleanupSession& session = *model->state().session;
    ASSERT_TRUE(session.report);
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_EQ(CleanupSession::trashedCount(*session.report), 0);
    EXPECT_EQ(session.undoable, 0);
    EXPECT_FALSE(session.offersUndo(*session.report));
    EXPECT_EQ(session.undoWithheld(*session.report), std::nullopt);
    ASSERT_EQ(session.report->outcomes.size(), 1u);
    EXPECT_TRUE(session.report->outcomes[0].status.text.starts_with("Not removed: "))
        << session.report->outcomes[0].status.text;
}

TEST(CleanupSessionUndo, OfferAndReasonFollowWhatWasRecorded) {
    auto outcome = [](const std::string& method, bool done) {
        CleanupOutcome o;
        o.method = method;
        if (!done) o.status = CleanupOutcome::Status::failed("no");
        return o;
    };
    struct Case {
        std::string name;
        RemovalMode mode;
        std::vector<CleanupOutcome> outcomes;
        int undoable;
        std::optional<int> restored;
        bool offered;
        std::optional<std::string> withheld;
    };
    const std::vector<Case> cases = {
        {"all recorded", RemovalMode::trash, {outcome("trash", true), outcome("trash", true)}, 2, std::nullopt, true, std::nullopt},
        {"none recorded", RemovalMode::trash, {outcome("trash", true)}, 0, std::nullopt, false,
         "Undo isn't offered: the moves could not be recorded, so they can't be put back from here. The items are in the Trash."},
        {"some recorded", RemovalMode::trash, {outcome("trash", true), outcome("trash", true), outcome("trash", true)}, 2,
         std::nullopt, true, "Undo puts back the 2 recorded items; 1 other item could not be recorded and stays in the Trash."},
        {"one of three", RemovalMode::trash, {outcome("trash", true), outcome("trash", true), outcome("trash", true)}, 1,
         std::nullopt, true, "Undo puts back the 1 recorded item; 2 other items could not be recorded and stay in the Trash."},
        {"nothing moved", RemovalMode::trash, {outcome("trash", false), outcome("command", true)}, 0, std::nullopt, false, std::nullopt},
        {"deleted for good", RemovalMode::permanent, {outcome("delete", true)}, 0, std::nullopt, false, std::nullopt},
        {"already undone", RemovalMode::trash, {outcome("trash", true)}, 1, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupReport report;
        report.mode = c.mode;
        report.outcomes = c.outcomes;
        CleanupSession session;
        session.undoable = c.undoable;
        session.restoredCount = c.restored;
        EXPECT_EQ(session.offersUndo(report), c.offered);
        EXPECT_EQ(session.undoWithheld(report), c.withheld);
    }
}

TEST_F(AppModelCleanup, AHistoryReadWhileARunGoesOnShowsTheWholeRunOnceItEnds) {
    write("junk/x", 4000);
    write("junk/y", 4000);
    auto held = std::make_shared<HeldRunner>();
    auto model = makeCleanupModel(held);
    install(*model);
    model->beginCleanup({entry(*model, "junk/x"), entry(*model, "junk/y")});
    held->runHeld(0);
    held->runPosts();
    ASSERT_TRUE(model->state().session);
    model->runCleanup(RemovalMode::trash); // job 1
    model->loadHistory();                  // job 2: the history screen is opened meanwhile
    held->runHeld(2);                      // it reads the log before the run has written it
    held->runPosts();
    EXPECT_TRUE(model->state().history.empty());
    held->runHeld(1);
    held->runPosts();
    for (size_t next = 3; next < held->held.size(); ++next) { // what the run's end started, in order
        held->runHeld(next);
        held->runPosts();
    }
    ASSERT_EQ(model->state().history.size(), 1u);
    EXPECT_EQ(model->state().history[0].id, model->state().session->report->batch);
    EXPECT_EQ(model->state().history[0].trashed, 2);
}

TEST_F(AppModelCleanup, AtStartARunCutShortIsSettledAndShownInTheHistory) {
    // A run that announced an item and was killed after moving it: its process is gone, its record missing.
    const std::string file = write("junk/x", 4000);
    auto log = AuditLog::standard();
    AuditRecord intent;
    intent.id = Uuid::random();
    intent.batch = Uuid::random();
    intent.date = std::floor(clock);
    intent.kind = "intent";
    intent.path = file;
    intent.bytes = 4000;
    intent.method = "trash";
    intent.tier = "safe";
    intent.status = "pending";
    intent.trashKey = Uuid::random();
    ASSERT_TRUE(log->append({intent}, true).ok());
    {
        UniqueFd parent = SafeFolder::open(homePath + "/junk");
        ASSERT_TRUE(Trash::moveToTrash(parent.get(), "x", file, intent.trashKey->toString()).ok);
    }

    AppServices s = cleanupServices();
    s.settleInterrupted = AppServices::system().settleInterrupted;
    auto model = std::make_unique<AppModel>(s, runner);
    runner->runAll();
    ASSERT_EQ(model->state().history.size(), 1u);
    EXPECT_EQ(model->state().history[0].id, intent.batch);
    EXPECT_EQ(model->state().history[0].undoable, 1);
    model->undoBatch(intent.batch);
    runner->runAll();
    EXPECT_TRUE(std::filesystem::exists(file));
}

// A file inside a folder that went is no longer listed anywhere, though the plan named only the folder:
// the lists keep what the index still holds.
TEST_F(AppModelCleanup, FilesInsideARemovedFolderLeaveEveryList) {
    write("junk/big.bin", 64'000);
    write("Videos/keep.mkv", 32'000);
    auto model = makeCleanupModel();
    install(*model);
    model->loadBiggestMine();
    runner->runAll();
    const auto listed = [&](const std::string& relative) {
        const auto& files = model->state().biggestMine;
        return std::any_of(files.begin(), files.end(), [&](const BigFile& f) { return f.path == homePath + "/" + relative; });
    };
    ASSERT_TRUE(listed("junk/big.bin"));
    const int64_t big = entry(*model, "junk/big.bin").id;
    AppModelTestAccess::state(*model).oldFiles = std::vector<Suggestion>{suggested(big, SafetyTier::review, 64'000)};
    AppModelTestAccess::state(*model).dupGroups = std::vector<DuplicateGroup>{DuplicateGroup{
        "h", 64'000, {DuplicateFile{entry(*model, "junk/big.bin"), homePath + "/junk/big.bin"},
                      DuplicateFile{entry(*model, "Videos/keep.mkv"), homePath + "/Videos/keep.mkv"}}}};

    planAndRun(*model, {entry(*model, "junk")});
    EXPECT_FALSE(listed("junk/big.bin"));
    EXPECT_TRUE(listed("Videos/keep.mkv"));
    EXPECT_TRUE(model->state().oldFiles->empty());
    EXPECT_TRUE(model->state().dupGroups->empty());
}

// The result page's first drawing already counts the run: the cleaned total and a badge the run earned are
// in the model in the same update that brings the report, not a moment later.
TEST_F(AppModelCleanup, TheReportArrivesWithTheCleanedTotalAndTheBadgesItEarned) {
    write("junk/x", 4000);
    auto model = makeCleanupModel();
    install(*model);
    ASSERT_EQ(model->state().cleanedBytes, 0u);
    ASSERT_TRUE(model->state().newBadges.empty());
    std::optional<uint64_t> cleanedAtReport;
    std::vector<BadgeID> badgesAtReport;
    QObject::connect(model.get(), &AppModel::changed, [&](Field f) {
        if (f != Field::session || cleanedAtReport || !model->state().session || !model->state().session->report) return;
        cleanedAtReport = model->state().cleanedBytes;
        badgesAtReport = model->state().newBadges;
    });
    planAndRun(*model, {entry(*model, "junk")});
    ASSERT_TRUE(cleanedAtReport);
    const uint64_t freed = model->state().session->report->succeededBytes();
    EXPECT_GT(freed, 0u);
    EXPECT_EQ(*cleanedAtReport, freed);
    EXPECT_EQ(badgesAtReport, std::vector<BadgeID>{BadgeID::firstClean});
    // The refresh after the run finds nothing more to announce.
    EXPECT_EQ(model->state().newBadges, std::vector<BadgeID>{BadgeID::firstClean});
    EXPECT_EQ(model->state().cleanedBytes, freed);
}

}  // namespace AppModelCleanupTest
