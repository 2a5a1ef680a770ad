// Purging our items from the Trash, emptying every Trash, the history and putting a batch back.
#include "CleanupFixture.h"

#include "audit/AuditLog.h"
#include "core/FormatBytes.h"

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
        {AppModel::undoText({1, {}}), "Put 1 item back."},
        {AppModel::undoText({0, {}}), "Put 0 items back."},
        {AppModel::undoText({2, {"/h/a: something already exists there"}}),
         "Put 2 back. 1 couldn't be restored: /h/a: something already exists there"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

namespace {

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

} // namespace

TEST_F(AppModelTrash, HistoryHasOneBatchPerCleanupNewestFirst) {
    AuditLog log(dir / "audit.jsonl");
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), failedOnly = Uuid::random();
    ASSERT_FALSE(log.append({record(a, 300, "trash", 10), record(a, 200, "trash", 20), record(a, 300, "trash", 30),
                             record(a, 300, "command", 0)}));
    ASSERT_FALSE(log.append({record(failedOnly, 900, "trash", 5, "failed"), record(failedOnly, 900, "trash", 6, "skipped")}));
    ASSERT_FALSE(log.append({record(b, 500, "delete", 7), record(b, 500, "none", 3),
                             record(b, 950, "purge", 99, "done", "purge")}));
    ASSERT_FALSE(log.append({record(c, 200, "delete", 1)})); // ties with a: keeps log order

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
    EXPECT_EQ(model->state().historyMessage, "Put 1 item back.");
    EXPECT_TRUE(model->state().needsRescan);
    EXPECT_TRUE(std::filesystem::exists(homePath + "/junk/y"));
    runner->runAll();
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
