// Purging our items from the Trash, emptying every Trash, the history and putting a batch back.
#include "CleanupFixture.h"

#include "audit/AuditLog.h"
#include "cleanup/TrashedItems.h"
#include "core/FormatBytes.h"
#include "core/QtTaskRunner.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using Field = AppState::Field;
using AppModelTrash = CleanupFixture;

TEST(AppModelTrashTexts, PurgeEmptyAndUndoOutcomes) {
    struct Case {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {AppModel::purgeText({2, 1'500'000, {"/t/a: Permission denied"}}),
         "Couldn't delete everything: /t/a: Permission denied. You can empty the Trash in your file manager instead."},
        {AppModel::purgeText({2, 1'500'000, {}}), "Deleted 1.5 MB from the Trash."},
        {AppModel::purgeText({0, 0, {}}), "Nothing of ours was left in the Trash."},
        {AppModel::emptyText({3, 100, {}}), "Trash emptied."},
        {AppModel::emptyText({3, 100, {"/t/x: Permission denied", "/t/y: Busy"}}),
         "Couldn't empty the Trash: /t/x: Permission denied."},
        {AppModel::undoText({1, {}, {}, 0}), "Put 1 item back."},
        {AppModel::undoText({0, {}, {}, 0}), "Put 0 items back."},
        {AppModel::undoText({2, {"/h/a: something already exists there"}, {}, 0}),
         "Put 2 back. 1 couldn't be restored: /h/a: something already exists there"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

namespace AppModelTrashTest {

AuditRecord record(const Uuid& batch, double date, std::string method, uint64_t bytes, std::string status = "done",
                   std::string kind = "clean") {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = batch;
    r.date = date;
    r.kind = std::move(kind);
    r.path = "/home/me/" + std::to_string(bytes);
    r.bytes = bytes;
    r.method = std::move(method);
    r.tier = "safe";
    r.status = std::move(status);
    return r;
}

// Runs the event loop until `done` holds, for at most two minutes (a hang guard).
bool runEventsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A restore that notes the thread it runs on and waits for the test's word before it puts anything back.
class GatedRestore {
public:
    std::function<TrashedItems::RestoreResult(AuditLog&, std::optional<Uuid>)> function() {
        return [this](AuditLog& log, std::optional<Uuid> batch) {
            std::shared_future<void> gate;
            {
                std::lock_guard lock(mutex_);
                threads_.push_back(std::this_thread::get_id());
                gate = gate_;
            }
            gate.wait_for(std::chrono::minutes(2)); // a hang guard only
            return TrashedItems::restore(log, batch);
        };
    }
    // Closes the gate for the next restore.
    void close() {
        std::lock_guard lock(mutex_);
        release_ = std::promise<void>();
        gate_ = release_.get_future().share();
    }
    void open() {
        std::lock_guard lock(mutex_);
        release_.set_value();
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::promise<void> release_;
    std::shared_future<void> gate_;
    std::vector<std::thread::id> threads_;
};

TEST_F(AppModelTrash, HistoryHasOneBatchPerCleanupNewestFirst) {
    AuditLog log(dir / "audit.jsonl");
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), failedOnly = Uuid::random();
    ASSERT_TRUE(log.append({record(a, 300, "trash", 10), record(a, 200, "trash", 20), record(a, 300, "trash", 30),
                             record(a, 300, "command", 0)}).ok());
    ASSERT_TRUE(log.append({record(failedOnly, 900, "trash", 5, "failed"), record(failedOnly, 900, "trash", 6, "skipped")}).ok());
    ASSERT_TRUE(log.append({record(b, 500, "delete", 7), record(b, 500, "none", 3),
                             record(b, 950, "purge", 99, "done", "purge")}).ok());
    ASSERT_TRUE(log.append({record(c, 200, "delete", 1)}).ok()); // ties with a: keeps log order

    const std::vector<HistoryBatch> history = AppModel::buildHistory(log);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].id, b);
    EXPECT_EQ(history[1].id, a);
    EXPECT_EQ(history[2].id, c);

    const HistoryBatch& first = history[1];
    EXPECT_EQ(first.date, 200);
    EXPECT_EQ(first.trashed, 3);
    EXPECT_EQ(first.commands, 1);
    EXPECT_EQ(first.deleted, 0);
    EXPECT_EQ(first.bytes, 60u);
    EXPECT_EQ(first.paths.size(), 4u);
    EXPECT_EQ(first.paths[1], "/home/me/20");
    EXPECT_EQ(history[0].deleted, 1);
    EXPECT_EQ(history[0].bytes, 10u); // another method counts its bytes, and nowhere else
    EXPECT_EQ(history[0].paths.size(), 2u);
}

// A folder deleted for good in part (a cleanup cut short, or stopped at a protected item met on the way)
// is in the history with the bytes that went; a plain failure is not.
TEST_F(AppModelTrash, HistoryShowsAFolderDeletedInPart) {
    AuditLog log(dir / "audit.jsonl");
    const Uuid batch = Uuid::random();
    AuditRecord partly = record(batch, 400, "delete", 12000, "failed");
    partly.error = std::string(AuditRecord::partlyRemovedPrefix) + "the cleanup was interrupted while deleting it.";
    AuditRecord failed = record(batch, 400, "delete", 0, "failed");
    failed.error = "Permission denied";
    ASSERT_TRUE(log.append({record(batch, 400, "delete", 5), partly, failed}).ok());
    const std::vector<HistoryBatch> history = AppModel::buildHistory(log);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].deleted, 1);
    EXPECT_EQ(history[0].partly, 1);
    EXPECT_EQ(history[0].bytes, 12005u);
    EXPECT_EQ(history[0].paths.size(), 2u);
}

// Lines of the log that are not records (broken, too long, of another form) are skipped and counted; the
// count reaches the state just before the history it goes with.
TEST_F(AppModelTrash, TheHistoryCountsTheLinesOfTheLogItCouldNotRead) {
    const std::shared_ptr<AuditLog> log = AuditLog::standard();
    const Uuid batch = Uuid::random();
    ASSERT_TRUE(log->append({record(batch, 100, "delete", 10)}).ok());
    std::ofstream(log->url(), std::ios::app) << "not json\n[1,2]\n\n" << std::string(AuditLog::lineLimit + 1, '{') << "\n";
    ASSERT_TRUE(log->append({record(batch, 100, "trash", 20)}).ok());
    auto model = makeModel();
    FieldLog fields(*model);
    model->loadHistory();
    runner->runAll();
    ASSERT_EQ(model->state().history.size(), 1u);
    EXPECT_EQ(model->state().history[0].paths.size(), 2u);
    EXPECT_EQ(model->state().historyDamagedLines, 3u); // the empty line is no damage
    const auto at = [&](Field f) { return std::find(fields.fields.begin(), fields.fields.end(), f); };
    EXPECT_LT(at(Field::historyDamagedLines), at(Field::history));
}

TEST_F(AppModelTrash, PurgeAndUndoWorkFromTheAuditLogWithoutAnIndex) {
    write("junk/x", 4000);
    write("junk/y", 4000);
    auto model = makeCleanupModel();
    install(*model);
    planAndRun(*model, {entry(*model, "junk")});
    const Uuid batch = model->state().session->report->batch;
    AppModelTestAccess::setIndex(*model, nullptr);

    model->loadHistory();
    runner->runAll();
    ASSERT_EQ(model->state().history.size(), 1u);
    EXPECT_EQ(model->state().history[0].undoable, 1);
    EXPECT_EQ(runner->priorities().back(), TaskPriority::utility);

    model->undoBatch(batch);
    model->undoBatch(batch); // while it runs
    EXPECT_EQ(runner->pendingJobs(), 1u);
    EXPECT_FALSE(model->state().historyMessage);
    runner->runAll();
    EXPECT_EQ(model->state().historyMessage, "Put 1 item back.");
    EXPECT_TRUE(model->state().needsRescan);
    EXPECT_TRUE(std::filesystem::exists(homePath + "/junk/y"));
    EXPECT_EQ(model->state().history[0].undoable, 0);

    // Back into the Trash, then purged: the batch stays in the history with nothing to put back.
    install(*model);
    planAndRun(*model, {entry(*model, "junk")});
    EXPECT_GT(model->state().trashBytes, 0u);
    AppModelTestAccess::setIndex(*model, nullptr);
    model->purgeOurTrash();
    model->purgeOurTrash();     // one at a time
    model->emptyEntireTrash();  // not beside a purge either
    EXPECT_EQ(runner->pendingJobs(), 1u);
    runner->runAll();
    EXPECT_EQ(model->state().purgeMessage, "Deleted " + formatBytes(model->state().session->report->succeededBytes()).toStdString() + " from the Trash.");
    EXPECT_TRUE(trashed().empty());
    EXPECT_EQ(model->state().trashBytes, 0u);

    model->purgeOurTrash(); // allowed again once the first is done
    runner->runAll();
    EXPECT_EQ(model->state().purgeMessage, "Nothing of ours was left in the Trash.");
    model->loadHistory();
    runner->runAll();
    ASSERT_EQ(model->state().history.size(), 2u);
    EXPECT_EQ(model->state().history[0].undoable + model->state().history[1].undoable, 0);
}

// With the program's runner: both undos put back on a thread of their own while the GUI thread goes on,
// and the model follows once they end.
TEST_F(AppModelTrash, UndoPutsBackOffTheGuiThreadAndTheModelFollowsWhenItEnds) {
    const std::string x = write("junk/x", 4000);
    write("junk/y", 4000);
    GatedRestore restore;
    AppServices s = cleanupServices();
    s.restoreFromTrash = restore.function();
    std::filesystem::create_directories(UserFolders::dataFolder());
    writeRules();
    auto model = std::make_unique<AppModel>(s, std::make_shared<QtTaskRunner>());
    const auto runToTheTrash = [&] {
        install(*model);
        model->beginCleanup({entry(*model, "junk")});
        ASSERT_TRUE(runEventsUntil([&] { return model->state().session.has_value(); }));
        model->runCleanup(RemovalMode::trash);
        ASSERT_TRUE(runEventsUntil([&] { return model->state().session->report.has_value(); }));
        ASSERT_FALSE(std::filesystem::exists(x));
    };
    // Passes when the GUI thread runs a job posted to it while the restore waits.
    const auto guiThreadGoesOn = [] {
        bool ran = false;
        QTimer::singleShot(0, QCoreApplication::instance(), [&ran] { ran = true; });
        return runEventsUntil([&ran] { return ran; });
    };

    // The sheet's Undo.
    runToTheTrash();
    restore.close();
    model->undoCleanup();
    ASSERT_TRUE(runEventsUntil([&] { return restore.threads().size() == 1; }));
    EXPECT_NE(restore.threads()[0], std::this_thread::get_id());
    EXPECT_TRUE(guiThreadGoesOn());
    EXPECT_TRUE(model->state().session->undoing);
    EXPECT_FALSE(model->state().session->restoredCount);
    restore.open();
    ASSERT_TRUE(runEventsUntil([&] { return model->state().session->restoredCount.has_value(); }));
    EXPECT_EQ(model->state().session->restoredCount, 1);
    EXPECT_FALSE(model->state().session->undoing);
    EXPECT_FALSE(model->state().needsRescan); // the index was given what came back
    EXPECT_TRUE(model->state().index->resolve(x));
    EXPECT_TRUE(std::filesystem::exists(x));

    // The history's Undo, of a second run.
    model->setSession(std::nullopt);
    runToTheTrash();
    const Uuid batch = model->state().session->report->batch;
    restore.close();
    model->undoBatch(batch);
    ASSERT_TRUE(runEventsUntil([&] { return restore.threads().size() == 2; }));
    EXPECT_NE(restore.threads()[1], std::this_thread::get_id());
    EXPECT_TRUE(guiThreadGoesOn());
    EXPECT_FALSE(model->state().historyMessage);
    restore.open();
    ASSERT_TRUE(runEventsUntil([&] { return model->state().historyMessage.has_value(); }));
    EXPECT_EQ(model->state().historyMessage, "Put 1 item back.");
    EXPECT_TRUE(std::filesystem::exists(x));
    ASSERT_TRUE(runEventsUntil([&] {
        const auto& history = model->state().history;
        return history.size() == 2 && history[0].undoable + history[1].undoable == 0;
    }));
    model->waitForRemovalWork();
    model.reset(); // before the runner's last posts could reach it
}

// An undo's result answers the request that started it: the sheet's count goes to its own session only,
// and the history's message is that of the newest undo, whichever finishes last.
TEST_F(AppModelTrash, AnUndoFinishingLateChangesOnlyWhatItStillAnswers) {
    write("junk/x", 4000);
    write("logs/old.log", 4000);
    auto held = std::make_shared<HeldRunner>();
    auto model = makeCleanupModel(held);
    install(*model);
    const auto runOne = [&](const char* relative) {
        model->setSession(std::nullopt);
        model->beginCleanup({entry(*model, relative)});
        held->held.back()();
        held->runPosts();
        model->runCleanup(RemovalMode::trash);
        held->held.back()();
        held->runPosts();
        return model->state().session->report->batch;
    };
    const Uuid junk = runOne("junk");
    const Uuid log = runOne("logs/old.log");

    // The sheet closed and another opened while its undo ran: the count is not the new session's.
    model->undoCleanup();
    const size_t undoJob = held->held.size() - 1;
    CleanupSession other;
    other.id = Uuid::random();
    model->setSession(other);
    held->runHeld(undoJob);
    held->runPosts();
    EXPECT_FALSE(model->state().session->restoredCount);
    EXPECT_FALSE(model->state().session->undoing);
    EXPECT_FALSE(model->state().needsRescan); // the index holds what came back
    EXPECT_TRUE(model->state().index->resolve(homePath + "/logs/old.log"));
    EXPECT_TRUE(std::filesystem::exists(homePath + "/logs/old.log"));

    // Two history undos, the older ending last: the message stays the newer one's.
    AppModelTestAccess::state(*model).needsRescan = false;
    model->undoBatch(junk);
    model->undoBatch(log); // already put back
    const size_t first = held->held.size() - 2;
    held->runHeld(first + 1);
    held->runPosts();
    EXPECT_EQ(model->state().historyMessage, "Put 0 items back.");
    EXPECT_FALSE(model->state().needsRescan);
    held->runHeld(first);
    held->runPosts();
    EXPECT_EQ(model->state().historyMessage, "Put 0 items back.");
    EXPECT_TRUE(model->state().index->resolve(homePath + "/junk/x")); // what came back still counts
    EXPECT_TRUE(std::filesystem::exists(homePath + "/junk/x"));
}

TEST_F(AppModelTrash, EmptyingPurgesOurItemsThenEmptiesEveryTrash) {
    write("junk/x", 4000);
    auto model = makeCleanupModel();
    install(*model);
    planAndRun(*model, {entry(*model, "junk")});
    // Something of another program's in the Trash too.
    dir.write("data/Trash/files/foreign", 100);
    dir.write("data/Trash/info/foreign.trashinfo", 10);
    ASSERT_EQ(trashed().size(), 2u);

    bool ownItemsWentFirst = false;
    emptyTrash = [&] {
        ownItemsWentFirst = trashed() == std::vector<std::string>{"foreign"};
        return Trash::emptyAll();
    };
    model->emptyEntireTrash();
    runner->runAll();
    EXPECT_TRUE(ownItemsWentFirst);
    EXPECT_EQ(model->state().purgeMessage, "Trash emptied.");
    EXPECT_TRUE(trashed().empty());
    EXPECT_EQ(model->state().trashBytes, 0u);
    size_t purges = 0;
    for (const auto& r : AuditLog::standard()->records()) purges += r.kind == "purge";
    EXPECT_EQ(purges, 1u);

    emptyTrash = [] { return Trash::EmptyResult{0, 0, {"/t/files/x: Permission denied"}}; };
    AppModelTestAccess::setIndex(*model, nullptr); // no index needed
    model->emptyEntireTrash();
    runner->runAll();
    EXPECT_EQ(model->state().purgeMessage, "Couldn't empty the Trash: /t/files/x: Permission denied.");
}

TEST_F(AppModelTrash, AnOlderHistoryLoadFinishingLastIsDropped) {
    auto held = std::make_shared<HeldRunner>();
    auto model = makeCleanupModel(held);
    model->loadHistory();
    AuditLog::standard()->append({record(Uuid::random(), 100, "delete", 5)});
    model->loadHistory();
    held->runHeld(1);
    held->runPosts();
    held->runHeld(0);
    held->runPosts();
    EXPECT_EQ(model->state().history.size(), 1u);
}

// The History card follows an undo as its outcome is told: by the time the banner says what was put back,
// the batch offers no Undo for it any more (the log is read again afterwards).
TEST_F(AppModelTrash, TheHistoryFollowsAnUndoAsTheBannerTellsIt) {
    write("junk/x", 4000);
    auto model = makeCleanupModel();
    install(*model);
    planAndRun(*model, {entry(*model, "junk")});
    const Uuid batch = model->state().session->report->batch;
    model->loadHistory();
    runner->runAll();
    ASSERT_EQ(model->state().history.size(), 1u);
    ASSERT_EQ(model->state().history[0].undoable, 1);
    int undoableWhenTold = -1;
    QObject::connect(model.get(), &AppModel::changed, [&](AppState::Field f) {
        if (f == AppState::Field::historyMessage && model->state().historyMessage && undoableWhenTold < 0)
            undoableWhenTold = model->state().history[0].undoable;
    });
    model->undoBatch(batch);
    runner->runAll();
    EXPECT_EQ(undoableWhenTold, 0);
    EXPECT_EQ(model->state().history[0].undoable, 0);
}


// What an emptying took away leaves the index and so the explorer, without a rescan.
TEST_F(AppModelTrash, WhatAnEmptyingRemovedLeavesTheExplorer) {
    auto model = makeCleanupModel();
    dir.write("data/Trash/files/foreign", 100);
    dir.write("data/Trash/info/foreign.trashinfo", 10);
    auto index = Index::createInMemory();
    DiskScanner(ScanOptions{dir.path(), {}, 3, std::vector<std::string>{}}, index).run();
    AppModelTestAccess::install(*model, index);
    runner->runAll();
    const std::string files = dir / "data/Trash/files";
    model->navigateTo(*index->resolve(files));
    ASSERT_EQ(model->state().children.size(), 1u);

    model->emptyEntireTrash();
    runner->runAll();
    ASSERT_EQ(model->state().purgeMessage, "Trash emptied.");
    EXPECT_FALSE(index->resolve(files + "/foreign"));
    EXPECT_TRUE(model->state().children.empty());
}

}  // namespace AppModelTrashTest
