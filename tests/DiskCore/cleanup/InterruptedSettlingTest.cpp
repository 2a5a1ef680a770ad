// Settling what a run cut short left open decides from the disk, item by item: the item the intent
// announced (not a look-alike), a folder deleted in part, a purge or an undo halfway.
#include "OnDisk.h"
#include "DataHome.h"
#include "TempDir.h"
#include "cleanup/InterruptedRemovals.h"
#include "cleanup/TrashedItems.h"
#include "platform/SafeFolder.h"
#include "platform/Trash.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace InterruptedSettlingTest {

AuditRecord intentFor(const std::string& path, const Uuid& batch, const std::string& method, std::uint64_t bytes = 10) {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = batch;
    r.date = std::floor(UtcDate::now());
    r.kind = "intent";
    r.path = path;
    r.bytes = bytes;
    r.method = method;
    r.tier = "safe";
    r.status = "pending";
    if (method == "trash") r.trashKey = Uuid::random();
    return r;
}

Trash::MoveResult moveWithKey(const std::string& path, const AuditRecord& r) {
    UniqueFd parent = SafeFolder::open(std::string(PathText::parentOf(path)));
    return Trash::moveToTrash(parent.get(), std::string(PathText::nameOf(path)), path, r.trashKey->toString());
}

std::string infoText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The record completing `intent`.
std::optional<AuditRecord> completionOf(AuditLog& log, const AuditRecord& intent) {
    for (auto& r : log.records())
        if (r.intent == intent.id) return r;
    return std::nullopt;
}

std::uint64_t allocated(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// An item a cleanup moved to the Trash: a file of 10 bytes at home/<name>, or a folder there holding one.
struct Trashed {
    std::string name;
    bool folder = false;
};

// Moves `items` to the Trash as the cleanup `batch` and appends their records of it, done, to `cleans`
// and to the log.
void cleanToTrash(TempDir& t, AuditLog& log, const Uuid& batch, const std::vector<Trashed>& items,
                  std::vector<AuditRecord>& cleans) {
    for (const Trashed& item : items) {
        t.write("home/" + item.name + (item.folder ? "/inner" : ""), 10);
        const std::string path = t / ("home/" + item.name);
        AuditRecord r = intentFor(path, batch, "trash");
        const auto moved = moveWithKey(path, r);
        ASSERT_TRUE(moved.ok) << item.name;
        r.kind = "clean";
        r.status = "done";
        r.trashedTo = moved.trashedTo;
        r.trashedInode = moved.inode;
        r.date = moved.deletedAt;
        cleans.push_back(r);
    }
    ASSERT_TRUE(log.append(cleans, true).ok());
}

// The intents a run of `method` (a purge, an undo) of batch `batch` wrote for the items of `cleans`, still
// pending: the run was cut short.
std::vector<AuditRecord> pendingIntents(const std::vector<AuditRecord>& cleans, const Uuid& batch,
                                        const std::string& method) {
    std::vector<AuditRecord> intents;
    for (const auto& c : cleans) {
        AuditRecord i = c;
        i.id = Uuid::random();
        i.batch = batch;
        i.kind = "intent";
        i.method = method;
        i.status = "pending";
        intents.push_back(i);
    }
    return intents;
}

// A .trashinfo with our key claims an item only when it names the intent's path and the item is the one
// the intent announced: a copy naming another place, or an exact copy beside another item, claims nothing.
TEST(InterruptedSettling, TheItemIsMatchedByKeyPathAndIdentity) {
    TempDir t;
    DataHome data(t / "data");
    AuditLog log(t / "audit.jsonl");
    const Uuid batch = Uuid::random();
    const std::string moved = t.write("home/cache.bin", 10);
    AuditRecord intent = intentFor(moved, batch, "trash");
    struct stat st;
    ASSERT_EQ(::lstat(moved.c_str(), &st), 0);
    intent.trashedInode = st.st_ino;
    ASSERT_TRUE(log.append({intent}, true).ok());
    const auto first = moveWithKey(moved, intent);
    ASSERT_TRUE(first.ok);
    const std::string info = infoText(*Trash::infoFileFor(first.trashedTo));

    // Beside it, sorted first: another item with an exact copy of its .trashinfo, and one whose copy names
    // another place.
    const std::string trash = Trash::homeTrash();
    std::ofstream(trash + "/files/cache.0.bin") << "someone else's";
    std::ofstream(trash + "/info/cache.0.bin.trashinfo") << info;
    std::ofstream(trash + "/files/cache.1.bin") << "another";
    std::string elsewhere = info;
    elsewhere.replace(elsewhere.find("Path=") + 5, moved.size(), t / "home/other.bin");
    std::ofstream(trash + "/info/cache.1.bin.trashinfo") << elsewhere;

    const auto result = InterruptedRemovals::settle(log, {trash});
    EXPECT_EQ(result.completed, 1);
    const auto record = completionOf(log, intent);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, "done");
    EXPECT_EQ(record->trashedTo, first.trashedTo);
    ASSERT_EQ(log.restorable().size(), 1u);
    EXPECT_EQ(log.restorable()[0].trashedTo, first.trashedTo);
}

// A move cut short between making its .trashinfo and writing it leaves an empty one: settling removes it,
// and only the ones its intents could have made.
TEST(InterruptedSettling, EmptyInformationFilesOfMovesCutShortGo) {
    TempDir t;
    DataHome data(t / "data");
    AuditLog log(t / "audit.jsonl");
    const Uuid batch = Uuid::random();
    const std::string a = t.write("home/a/report.txt", 10), b = t.write("home/b/report.txt", 10);
    const AuditRecord ia = intentFor(a, batch, "trash"), ib = intentFor(b, batch, "trash");
    ASSERT_TRUE(log.append({ia, ib}, true).ok());
    ASSERT_TRUE(moveWithKey(a, ia).ok); // the first went: files/report.txt
    const std::string trash = Trash::homeTrash();
    std::ofstream(trash + "/info/report.2.txt.trashinfo");          // the second was cut short
    std::ofstream(trash + "/info/unrelated.trashinfo");             // not a name of these intents
    std::ofstream(trash + "/info/report.3.txt.trashinfo") << "[Trash Info]\nPath=" << t / "home/c/report.txt" << "\n";

    const auto result = InterruptedRemovals::settle(log, {trash});
    EXPECT_EQ(result.completed, 1);
    EXPECT_EQ(result.notRemoved, 1);
    EXPECT_FALSE(onDisk(trash + "/info/report.2.txt.trashinfo"));
    EXPECT_TRUE(onDisk(trash + "/info/unrelated.trashinfo"));
    EXPECT_TRUE(onDisk(trash + "/info/report.3.txt.trashinfo")) << "names another item";
    EXPECT_TRUE(onDisk(trash + "/info/report.txt.trashinfo"));
}

// A folder deleted for good in part is recorded as such, with the bytes that went; an untouched one as
// not removed; a gone one as deleted.
TEST(InterruptedSettling, AFolderDeletedInPartIsRecordedWithWhatWent) {
    TempDir t;
    AuditLog log(t / "audit.jsonl");
    const Uuid batch = Uuid::random();
    std::uint64_t total = 0, gone = 0;
    for (int i = 0; i < 10; ++i) total += allocated(t.write("home/part/f" + std::to_string(i), 5000));
    for (int i = 0; i < 4; ++i) total += allocated(t.write("home/whole/f" + std::to_string(i), 5000));
    t.write("home/gone/f", 10);
    AuditRecord part = intentFor(t / "home/part", batch, "delete", total - 4 * allocated(t / "home/whole/f0"));
    AuditRecord whole = intentFor(t / "home/whole", batch, "delete", 4 * allocated(t / "home/whole/f0"));
    AuditRecord gone_ = intentFor(t / "home/gone", batch, "delete", 4096);
    for (auto* r : {&part, &whole, &gone_}) r->date -= 1; // announced a moment before the deletion
    ASSERT_TRUE(log.append({part, whole, gone_}, true).ok());
    for (int i = 0; i < 6; ++i) {
        gone += allocated(t / ("home/part/f" + std::to_string(i)));
        fs::remove(t / ("home/part/f" + std::to_string(i)));
    }
    fs::remove_all(t / "home/gone");

    const auto result = InterruptedRemovals::settle(log, {});
    EXPECT_EQ(result.partly, 1);
    EXPECT_EQ(result.notRemoved, 1);
    EXPECT_EQ(result.completed, 1);
    const auto p = completionOf(log, part);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->partlyRemoved());
    EXPECT_EQ(p->status, "failed");
    EXPECT_EQ(p->method, "delete");
    EXPECT_EQ(p->bytes, gone);
    EXPECT_EQ(completionOf(log, whole)->error, std::string(InterruptedRemovals::interrupted));
    EXPECT_EQ(completionOf(log, gone_)->status, "done");
}

// A purge cut short: items gone are recorded as purged; an item left whole stays the cleanup's (still
// offered by undo); a folder whose purge had begun (its .trashinfo gone) is finished and recorded.
TEST(InterruptedSettling, APurgeCutShortIsSettledItemByItem) {
    TempDir t;
    DataHome data(t / "data");
    AuditLog log(t / "audit.jsonl");
    const Uuid cleanBatch = Uuid::random(), purgeBatch = Uuid::random();
    std::vector<AuditRecord> cleans;
    ASSERT_NO_FATAL_FAILURE(cleanToTrash(t, log, cleanBatch, {{"gone.bin"}, {"whole.bin"}, {"begun", true}}, cleans));
    const std::vector<AuditRecord> intents = pendingIntents(cleans, purgeBatch, "purge");
    ASSERT_TRUE(log.append(intents, true).ok());
    fs::remove(*cleans[0].trashedTo);
    fs::remove(*Trash::infoFileFor(*cleans[0].trashedTo));
    fs::remove(*Trash::infoFileFor(*cleans[2].trashedTo)); // a folder's purge begins with its .trashinfo

    const auto result = InterruptedRemovals::settle(log, {Trash::homeTrash()});
    EXPECT_EQ(result.completed, 2);
    EXPECT_EQ(result.notRemoved, 1);
    EXPECT_TRUE(log.pendingIntents().empty());
    EXPECT_EQ(completionOf(log, intents[0])->status, "done");
    EXPECT_EQ(completionOf(log, intents[0])->kind, "purge");
    EXPECT_FALSE(onDisk(*cleans[2].trashedTo)) << "the begun purge was finished";
    EXPECT_EQ(completionOf(log, intents[2])->status, "done");
    EXPECT_TRUE(onDisk(*cleans[1].trashedTo));
    const auto left = log.restorable();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, cleans[1].id) << "the item left whole is still offered";
}

// An undo cut short: an item back at its place gets its restore record; one still in the Trash stays
// offered.
TEST(InterruptedSettling, AnUndoCutShortRecordsWhatCameBack) {
    TempDir t;
    DataHome data(t / "data");
    AuditLog log(t / "audit.jsonl");
    const Uuid batch = Uuid::random();
    std::vector<AuditRecord> cleans;
    ASSERT_NO_FATAL_FAILURE(cleanToTrash(t, log, batch, {{"back.bin"}, {"stays.bin"}}, cleans));
    const std::vector<AuditRecord> intents = pendingIntents(cleans, batch, "restore");
    ASSERT_TRUE(log.append(intents, true).ok());
    // The first was moved back and the cut came before its .trashinfo went and its record was written.
    ASSERT_EQ(::rename(cleans[0].trashedTo->c_str(), cleans[0].path.c_str()), 0);

    const auto result = InterruptedRemovals::settle(log, {Trash::homeTrash()});
    EXPECT_EQ(result.completed, 1);
    EXPECT_EQ(result.notRemoved, 1);
    EXPECT_TRUE(log.pendingIntents().empty());
    const auto back = completionOf(log, intents[0]);
    EXPECT_EQ(back->kind, "restore");
    EXPECT_EQ(back->status, "done");
    EXPECT_EQ(back->restoredRecord, cleans[0].id);
    EXPECT_FALSE(onDisk(*Trash::infoFileFor(*cleans[0].trashedTo)));
    const auto left = log.restorable();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, cleans[1].id);
    EXPECT_EQ(TrashedItems::restore(log, batch).restored, 1);
}

}  // namespace InterruptedSettlingTest
