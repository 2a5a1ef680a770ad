#include "OnDisk.h"
#include "FakeTrash.h"
#include "TempDir.h"
#include "platform/Trash.h"
#include "cleanup/TrashedItems.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace TrashedItemsTest {

// Moves a file to the real Trash the way a cleanup does and returns its clean record.
AuditRecord trashRecord(const std::string& path, const Uuid& batch, std::uint64_t bytes) {
    auto moved = Trash::moveToTrash(path);
    EXPECT_TRUE(moved.ok) << moved.error;
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = batch;
    r.date = std::floor(UtcDate::now());
    r.kind = "clean";
    r.path = path;
    r.trashedTo = moved.trashedTo;
    r.bytes = bytes;
    r.method = "trash";
    r.ruleID = "rule-" + std::to_string(bytes);
    r.tier = "safe";
    r.status = "done";
    r.trashedInode = AuditLog::inode(moved.trashedTo);
    return r;
}

// The records of items purged or put back (an item that stayed has a record too, completing its intent,
// but not a "done" one).
std::vector<AuditRecord> ofKind(const std::vector<AuditRecord>& records, const std::string& kind) {
    std::vector<AuditRecord> out;
    for (const auto& r : records)
        if (r.kind == kind && r.status == "done") out.push_back(r);
    return out;
}

TEST(TrashedItems, WithNothingRestorableNothingHappens) {
    TempDir dir;
    AuditLog log(dir / "audit.jsonl");
    EXPECT_EQ(TrashedItems::purge(log), PurgeResult{});
    auto restored = TrashedItems::restore(log, std::nullopt);
    EXPECT_EQ(restored.restored, 0);
    EXPECT_TRUE(restored.failed.empty());
    EXPECT_FALSE(fs::exists(log.url()));
}

TEST(TrashedItems, RestoresOneBatchAndRecordsIt) {
    TempDir dir;
    AuditLog log(dir / "audit.jsonl");
    const Uuid first = Uuid::random(), second = Uuid::random();
    const std::string a = dir.write("projects/old/a.bin", 10);
    const std::string b = dir.write("b.bin", 20);
    const std::string c = dir.write("c.bin", 30);
    struct stat before;
    ASSERT_EQ(::lstat(a.c_str(), &before), 0);
    auto ra = trashRecord(a, first, 10), rb = trashRecord(b, first, 20), rc = trashRecord(c, second, 30);
    log.append({ra, rb, rc});

    dir.write("b.bin", 1); // someone put a new file where b was

    auto result = TrashedItems::restore(log, first);
    EXPECT_EQ(result.restored, 1);
    EXPECT_EQ(result.failed, std::vector<std::string>{b + ": something already exists there"});
    struct stat after;
    ASSERT_EQ(::lstat(a.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(onDisk(*ra.trashedTo));
    EXPECT_FALSE(onDisk(*Trash::infoFileFor(*ra.trashedTo)));
    EXPECT_TRUE(onDisk(*rb.trashedTo)); // stays in the Trash
    EXPECT_TRUE(onDisk(*rc.trashedTo)); // another batch

    auto restores = ofKind(log.records(), "restore");
    ASSERT_EQ(restores.size(), 1u);
    const auto& r = restores[0];
    EXPECT_EQ(r.batch, first);
    EXPECT_EQ(r.restoredRecord, ra.id);
    EXPECT_NE(r.id, ra.id);
    EXPECT_EQ(r.method, "restore");
    EXPECT_EQ(r.status, "done");
    EXPECT_EQ(r.path, a);
    EXPECT_EQ(r.trashedTo, ra.trashedTo);
    EXPECT_EQ(r.bytes, 10u);
    EXPECT_EQ(r.ruleID, ra.ruleID);
    EXPECT_EQ(r.tier, "safe");
    EXPECT_FALSE(r.trashedInode || r.error);

    // Not offered again; the occupied one and the other batch still are.
    auto left = log.restorable();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, rb.id);
    EXPECT_EQ(left[1].id, rc.id);

    // Without a batch, everything that can go back goes back.
    fs::remove(b);
    auto rest = TrashedItems::restore(log, std::nullopt);
    EXPECT_EQ(rest.restored, 2);
    EXPECT_TRUE(rest.failed.empty());
    EXPECT_TRUE(onDisk(b) && onDisk(c));
    EXPECT_TRUE(log.restorable().empty());
}

// An item whose folder is now a link (to the documents) or gone stays in the Trash, counted with its reason.
TEST(TrashedItems, AFolderReplacedByALinkOrGoneKeepsTheItemInTheTrash) {
    TempDir dir;
    AuditLog log(dir / "audit.jsonl");
    const Uuid batch = Uuid::random();
    dir.write("projects/webapp-fresh/node_modules/x.js", 10);
    const std::string old = dir.write("old/notes.txt", 20);
    auto rm = trashRecord(dir / "projects/webapp-fresh/node_modules", batch, 10), ro = trashRecord(old, batch, 20);
    log.append({rm, ro});
    fs::rename(dir / "projects/webapp-fresh", dir / "projects/webapp-old");
    dir.mkdir("Documents");
    fs::create_directory_symlink(dir / "Documents", dir / "projects/webapp-fresh");
    fs::remove_all(dir / "old");

    auto result = TrashedItems::restore(log, batch);
    EXPECT_EQ(result.restored, 0);
    EXPECT_EQ(result.failed, (std::vector<std::string>{rm.path + ": The path passes through a symbolic link.",
                                                       old + ": The folder it was in no longer exists."}));
    EXPECT_TRUE(onDisk(*rm.trashedTo));
    EXPECT_TRUE(onDisk(*ro.trashedTo));
    EXPECT_TRUE(fs::is_empty(dir / "Documents"));
    EXPECT_FALSE(onDisk(dir / "old"));
    EXPECT_TRUE(ofKind(log.records(), "restore").empty());
    EXPECT_EQ(log.restorable(batch).size(), 2u);
    EXPECT_TRUE(log.pendingIntents().empty()) << "every item's intent is completed, the ones that stayed too";
}

TEST(TrashedItems, PurgesOnceAndRecordsIt) {
    TempDir dir;
    AuditLog log(dir / "audit.jsonl");
    const Uuid batch = Uuid::random();
    const std::string keep = dir.write("keep/target.txt", 5);
    dir.mkdir("cache/sub");
    dir.write("cache/sub/blob", 4096);
    fs::create_symlink(keep, dir / "cache/link");
    auto folder = trashRecord(dir / "cache", batch, 4096);
    auto file = trashRecord(dir.write("f.log", 70), batch, 70);
    auto restored = trashRecord(dir.write("back.txt", 3), batch, 3);
    log.append({folder, file, restored});
    ASSERT_EQ(TrashedItems::restore(log, std::nullopt).restored, 3);
    // Put two of them in the Trash again, in a new cleanup.
    const Uuid again = Uuid::random();
    folder = trashRecord(dir / "cache", again, 4096);
    file = trashRecord(dir / "f.log", again, 70);
    log.append({folder, file});

    auto result = TrashedItems::purge(log);
    EXPECT_EQ(result.removed, 2);
    EXPECT_EQ(result.bytes, 4096u + 70u);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_FALSE(onDisk(*folder.trashedTo));
    EXPECT_FALSE(onDisk(*file.trashedTo));
    EXPECT_FALSE(onDisk(*Trash::infoFileFor(*folder.trashedTo)));
    EXPECT_TRUE(onDisk(keep)); // a link in the Trash is removed, not its target
    EXPECT_TRUE(onDisk(dir / "back.txt"));

    auto purges = ofKind(log.records(), "purge");
    ASSERT_EQ(purges.size(), 2u);
    EXPECT_EQ(purges[0].batch, purges[1].batch);
    EXPECT_NE(purges[0].batch, again);
    EXPECT_EQ(purges[0].path, folder.path);
    EXPECT_EQ(purges[0].trashedTo, folder.trashedTo);
    EXPECT_EQ(purges[0].method, "purge");
    EXPECT_EQ(purges[0].ruleID, folder.ruleID);
    EXPECT_FALSE(purges[0].restoredRecord || purges[0].trashedInode || purges[0].error);

    const auto lines = log.records().size();
    EXPECT_EQ(TrashedItems::purge(log), PurgeResult{});
    EXPECT_EQ(log.records().size(), lines);
}

TEST(TrashedItems, TouchesNothingOutsideATrash) {
    // Laid out like a Trash folder, but not one: the records may have been damaged. The second is even
    // named like a Trash, but only one at the top of a mounted file system is.
    for (const std::string& folder : {std::string("Documents"), "Documents/.Trash-" + std::to_string(::getuid())}) {
        SCOPED_TRACE(folder);
        TempDir dir;
        AuditLog log(dir / "audit.jsonl");
        dir.mkdir(folder + "/files");
        dir.mkdir(folder + "/info");
        const std::string victim = dir.write(folder + "/files/thesis.tex", 50);
        const std::time_t now = std::time(nullptr);
        std::ofstream(dir / (folder + "/info/thesis.tex.trashinfo"))
            << "[Trash Info]\nPath=/home/me/thesis.tex\nDeletionDate=" << FakeTrash::deletionDate(now) << "\n";
        AuditRecord r;
        r.date = static_cast<double>(now);
        r.id = Uuid::random();
        r.batch = Uuid::random();
        r.kind = "clean";
        r.path = "/home/me/thesis.tex";
        r.trashedTo = victim;
        r.bytes = 50;
        r.method = "trash";
        r.tier = "safe";
        r.status = "done";
        log.append({r});
        ASSERT_EQ(log.restorable().size(), 1u);
        EXPECT_FALSE(Trash::isInsideTrash(victim));

        auto purged = TrashedItems::purge(log);
        EXPECT_EQ(purged.removed, 0);
        EXPECT_EQ(purged.failed, std::vector<std::string>{victim + ": not inside a Trash folder"});
        auto restored = TrashedItems::restore(log, std::nullopt);
        EXPECT_EQ(restored.restored, 0);
        EXPECT_EQ(restored.failed, std::vector<std::string>{victim + ": not inside a Trash folder"});
        EXPECT_TRUE(onDisk(victim));
        EXPECT_EQ(log.records().size(), 1u);
    }
}

// A purge ends an item's life: a file trashed by hand later at the same place, with the same inode number
// (kept alive here by a second link, as a file system reusing the number would give it) and naming the
// same original, is never purged by the old record.
TEST(TrashedItems, APurgedItemsRecordNeverPurgesALaterFile) {
    TempDir dir;
    AuditLog log(dir / "audit.jsonl");
    const std::string a = dir.write("a.txt", 10);
    AuditRecord record = trashRecord(a, Uuid::random(), 10);
    log.append({record});
    const std::string trashed = *record.trashedTo;
    fs::create_hard_link(trashed, dir / "same-inode");
    ASSERT_EQ(TrashedItems::purge(log).removed, 1);

    fs::rename(dir / "same-inode", trashed);
    std::ofstream(*Trash::infoFileFor(trashed)) << "[Trash Info]\nPath=" << a << "\nDeletionDate=" << FakeTrash::deletionDate() << "\n";
    ASSERT_EQ(AuditLog::inode(trashed), record.trashedInode);
    EXPECT_TRUE(log.restorable().empty());
    EXPECT_EQ(TrashedItems::purge(log), PurgeResult{});
    EXPECT_EQ(TrashedItems::restore(log, std::nullopt).restored, 0);
    EXPECT_TRUE(onDisk(trashed));
}

}  // namespace TrashedItemsTest
