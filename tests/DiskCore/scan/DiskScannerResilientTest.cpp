/*
 * Drives DiskScanner::scanResilient over small real trees and larger made-up ones to pin where the
 * finished index ends up. The first free-space answer decides between building on disk and in
 * memory, and a later answer decides whether an index built in memory is saved. The injected
 * environment supplies those answers, counts the on-disk starts and can cap the index size. Where
 * a test begins with an older file and ends without a saved scan, that file must keep its exact
 * bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scan/DiskScanner.h"
#include "ScanFixtures.h"
#include "TempDir.h"

namespace DiskScannerResilientTest {

constexpr uint64_t MiB = 1024 * 1024;

// Reads the raw bytes, so the old file's text can be compared exactly. A file that can't be opened
// gives an empty string, which also differs from that text.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A small real tree: the root, 3 files and a folder with 2 files (7 entries).
std::string makeTree(const TempDir& t) {
    t.write("tree/a", 5000);
    t.write("tree/b", 100);
    t.write("tree/c", 0);
    t.write("tree/sub/d", 9000);
    t.write("tree/sub/e", 1);
    return t / "tree";
}

ScanOptions optionsFor(const std::string& root) {
    ScanOptions o;
    o.root = root;
    o.enteredMounts = std::vector<std::string>{};
    return o;
}

// Free space answers in the order they are asked; the last one repeats.
struct FreeSpace {
    std::vector<uint64_t> answers;
    std::vector<std::string> asked;
    uint64_t operator()(const std::string& path) {
        asked.push_back(path);
        // The path was recorded first, so asked.size() - 1 is this call's number from zero. With
        // answers {600, 100} a third call takes min(2, 1) = 1 and gives 100 again. answers must
        // not be empty, or its size minus one would wrap around.
        return answers[std::min(asked.size() - 1, answers.size() - 1)];
    }
};

// The free-space object is shared because the callback holds its own pointer to it while the test
// reads asked afterwards. The on-disk counter is reached through this, so a Resilient must outlive
// the environments it hands out.
struct Resilient {
    std::shared_ptr<FreeSpace> free = std::make_shared<FreeSpace>();
    int onDiskIndexes = 0;
    DiskScanner::Environment environment() {
        DiskScanner::Environment env;
        auto f = free;
        env.availableBytes = [f](const std::string& p) { return (*f)(p); };
        env.prepareOnDiskIndex = [this](Index&) { ++onDiskIndexes; };
        return env;
    }
};

// The text is no SQLite database, so finding it unchanged shows the file was left alone, and
// finding anything else shows it was replaced.
void writeOldIndex(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "the previous scan";
}

TEST(ResilientScan, FreeSpaceDecidesBetweenDiskAndMemory) {
    TempDir t;
    const std::string root = makeTree(t);
    // The limit for starting on disk lies between these two values.
    struct Case { uint64_t free; int onDisk; } cases[] = {{400 * MiB, 0}, {600 * MiB, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free / MiB);
        const std::string indexPath = t / ("data" + std::to_string(c.free) + "/scan.sqlite");
        writeOldIndex(indexPath);
        Resilient r;
        r.free->answers = {c.free};
        ScanResult result = DiskScanner::scanResilient(optionsFor(root), indexPath, {}, r.environment());
        EXPECT_EQ(r.onDiskIndexes, c.onDisk);
        // The question is about the folder that will hold the index, since the index file itself
        // may not exist yet.
        EXPECT_EQ(r.free->asked.front(), t / ("data" + std::to_string(c.free)));
        // Either way the new scan ends up at the index path (400 MiB is enough to save 7 entries),
        // and the index handed back is that file.
        EXPECT_TRUE(result.savedToDisk);
        ASSERT_TRUE(result.index);
        EXPECT_FALSE(result.index->isInMemory());
        EXPECT_EQ(result.summary.entryCount, 7u);
        EXPECT_EQ(result.index->summary(), result.summary);
        expectConsistent(*result.index, result.summary);
        EXPECT_FALSE(exists(indexPath + ".new"));
        EXPECT_NE(contents(indexPath), "the previous scan");
        // Reads the file again by its path, which shows the result is really stored there and not
        // just held by the open index.
        auto reopened = Index::open(indexPath, true);
        EXPECT_EQ(reopened->summary(), result.summary);
    }
}

TEST(ResilientScan, DiskFullMidScanEndsInMemoryWithTheOldFileUntouched) {
    TempDir t;
    const std::string root = t.mkdir("tree");
    // Makes 120 folders with 500 files each, all in memory.
    FakeDisk disk; // many rows, so the first 50,000-row write overflows the capped file
    disk.folders[root] = {};
    for (int i = 0; i < 120; ++i) {
        disk.folders[root].entries.push_back(FakeDisk::folder("d" + std::to_string(i)));
        auto& l = disk.folders[root + "/d" + std::to_string(i)];
        for (int j = 0; j < 500; ++j) l.entries.push_back(FakeDisk::file("f" + std::to_string(j), 4096));
    }
    const std::string indexPath = t / "data/scan.sqlite";
    writeOldIndex(indexPath);

    Resilient r;
    r.free->answers = {600 * MiB, 100 * MiB}; // room to start on disk, too little to save afterwards
    DiskScanner::Environment env = r.environment();
    env.reader = disk.reader();
    // Replaces the counting hook with a cap of 512 KiB on the index file, so the scan meets a full
    // disk partway through without filling a real one.
    env.prepareOnDiskIndex = [](Index& index) { index.limitSize(512 * 1024); };
    std::vector<ScanProgress> progress;
    std::mutex progressLock; // progress may come from several threads at once
    ScanResult result = DiskScanner::scanResilient(optionsFor(root), indexPath, [&](const ScanProgress& p) {
        std::lock_guard guard(progressLock);
        progress.push_back(p);
    }, env);
    EXPECT_FALSE(result.savedToDisk);
    ASSERT_TRUE(result.index);
    EXPECT_TRUE(result.index->isInMemory());
    // The root, 120 folders and 60,000 files: 60,121 entries. Rows from the failed attempt must
    // not be added to them.
    EXPECT_EQ(result.summary.entryCount, 1 + 120 + 120 * 500u);
    expectConsistent(*result.index, result.summary);
    EXPECT_EQ(contents(indexPath), "the previous scan");
    EXPECT_FALSE(exists(indexPath + ".new"));
    EXPECT_FALSE(exists(indexPath + ".new-journal"));
    EXPECT_EQ(std::count(disk.asked.begin(), disk.asked.end(), root), 2); // on disk, then in memory
    ASSERT_FALSE(progress.empty());
    // The memory scan counts from zero again: its totals end at the tree's 60,000 files, no more.
    uint64_t most = 0;
    // If the second scan carried on from the first one's counts, the largest total would pass
    // 60,000.
    for (const auto& p : progress) most = std::max(most, p.files);
    EXPECT_EQ(most, 60000u);
}

TEST(ResilientScan, AnInMemoryScanIsSavedOnlyWithEnoughRoom) {
    TempDir t;
    const std::string root = makeTree(t);
    // The room asked for is 200 bytes for each of the 7 entries plus 256 MiB: 1,400 + 268,435,456
    // = 268,436,856 bytes. The two cases show that exactly this much is enough and one byte less
    // is not.
    const uint64_t needed = 7 * 200 + 268'435'456;
    struct Case { uint64_t freeAfter; bool saved; } cases[] = {{needed - 1, false}, {needed, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeAfter);
        const std::string indexPath = t / ("data" + std::to_string(c.freeAfter) + "/scan.sqlite");
        writeOldIndex(indexPath);
        Resilient r;
        // The first answer is low enough to force the scan into memory; the second is the one
        // given when saving is considered.
        r.free->answers = {100 * MiB, c.freeAfter};
        ScanResult result = DiskScanner::scanResilient(optionsFor(root), indexPath, {}, r.environment());
        EXPECT_EQ(r.onDiskIndexes, 0);
        EXPECT_EQ(result.savedToDisk, c.saved);
        EXPECT_EQ(result.index->isInMemory(), !c.saved);
        EXPECT_EQ(result.index->summary(), result.summary);
        EXPECT_FALSE(exists(indexPath + ".new"));
        if (c.saved) {
            EXPECT_EQ(Index::open(indexPath, true)->summary(), result.summary);
        } else {
            EXPECT_EQ(contents(indexPath), "the previous scan");
        }
    }
}

TEST(ResilientScan, MissingIndexFolderIsCreated) {
    TempDir t;
    const std::string root = makeTree(t);
    const std::string indexPath = t / "not/yet/scan.sqlite";
    ScanResult result = DiskScanner::scanResilient(optionsFor(root), indexPath); // real free space
    EXPECT_TRUE(result.savedToDisk);
    EXPECT_EQ(Index::open(indexPath, true)->summary(), result.summary);
}

TEST(ResilientScan, OtherErrorsReachTheCallerAndLeaveTheOldFile) {
    TempDir t;
    const std::string indexPath = t / "data/scan.sqlite";
    writeOldIndex(indexPath);
    Resilient r;
    r.free->answers = {600 * MiB};
    // A missing root isn't a full disk, so a second scan in memory wouldn't help and the error
    // goes to the caller. The unfinished ".new" file must still be removed.
    EXPECT_THROW(DiskScanner::scanResilient(optionsFor(t / "missing"), indexPath, {}, r.environment()), IndexError);
    EXPECT_EQ(contents(indexPath), "the previous scan");
    EXPECT_FALSE(exists(indexPath + ".new"));
}

TEST(ResilientScan, AnInMemoryIndexIsCappedSoRunningOutIsDiskFull) {
    TempDir t;
    const std::string root = t.path();
    // With 100 folders of 1,000 files each, the index can't fit in the 1 MiB allowed below.
    FakeDisk disk;
    for (int i = 0; i < 100; ++i) {
        disk.folders[root].entries.push_back(FakeDisk::folder("d" + std::to_string(i)));
        auto& l = disk.folders[root + "/d" + std::to_string(i)];
        for (int j = 0; j < 1000; ++j) l.entries.push_back(FakeDisk::file("f" + std::to_string(j), 4096));
    }
    Resilient r;
    // No free space sends the scan straight to memory, so when that runs out there is nothing left
    // to fall back on.
    r.free->answers = {0};
    DiskScanner::Environment env = r.environment();
    env.reader = disk.reader();
    env.inMemoryLimit = 1 * MiB;
    // Catches the error by hand because its kind matters, not just its type.
    try {
        DiskScanner::scanResilient(optionsFor(root), t / "data/scan.sqlite", {}, env);
        FAIL() << "expected disk full";
    } catch (const IndexError& e) {
        EXPECT_TRUE(e.isDiskFull());
    }
}

TEST(ResilientScan, AJournalLeftByTheOldFileIsNotReplayedIntoTheNewOne) {
    TempDir t;
    const std::string root = makeTree(t);
    // The extra files give the old index enough pages for the interrupted removal below to outgrow
    // a tiny cache.
    for (int i = 0; i < 2000; ++i) t.write("tree/many/f" + std::to_string(i), 10);
    const std::string indexPath = t / "data/scan.sqlite";
    Resilient first;
    first.free->answers = {600 * MiB};
    DiskScanner::scanResilient(optionsFor(root), indexPath, {}, first.environment());

    // Another program dies in the middle of a removal from the old file: its rollback journal stays.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(indexPath.c_str(), &db);
        // With room for two pages in the cache, SQLite has to write changed pages to the database
        // before any commit, after saving the originals in the journal. The child then exits
        // without committing or closing, so the journal stays behind to be rolled back.
        sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; DELETE FROM entries WHERE kind=0;", nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Without a leftover journal the rest of the test would pass without testing anything.
    ASSERT_TRUE(exists(indexPath + "-journal"));

    // Shrinks the tree to its 7 entries, so the new index clearly differs from the old one.
    std::filesystem::remove_all(t / "tree/many");
    Resilient second;
    second.free->answers = {600 * MiB};
    ScanResult result = DiskScanner::scanResilient(optionsFor(root), indexPath, {}, second.environment());
    // SQLite finds a journal by the database's name. Left beside the new file, it would be rolled
    // back into it at the next open and overwrite new pages with old ones.
    EXPECT_FALSE(exists(indexPath + "-journal"));
    auto reopened = Index::open(indexPath);
    EXPECT_EQ(reopened->summary(), result.summary);
    EXPECT_EQ(result.summary.entryCount, 7u);
    expectConsistent(*reopened, result.summary);
}

}  // namespace DiskScannerResilientTest
