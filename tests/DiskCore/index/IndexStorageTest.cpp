/*
 * Checks what an Index gives back after rows, errors and a summary are stored, in memory and in a
 * SQLite file. The usual path is append, then finish with the summary from summaryFor, then reads
 * through entry, summary or errors. Tests of files also go around the Index: sqlOn and countOn use
 * a connection of their own, so they run only after finish has written everything. The rest covers
 * opens that must be refused, with their error text, and values computed without a database.
 */
#include "index/Index.h"
#include "IndexTestRows.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace IndexStorageTest {

// The numbers are fixed, so two calls with the same root give equal summaries and a test can
// compare against a fresh call. The quarter second in started is exact in binary, which lets
// scanID be compared with plain equality.
ScanSummary summaryFor(const std::string& root) {
    ScanSummary s;
    s.root = root;
    s.started = 1'700'000'000.25;
    s.duration = 12.5;
    s.volumeTotal = 500'000'000'000ULL;
    s.volumeFree = 100'000'000'000ULL;
    s.volumeFreeImportant = 90'000'000'000ULL;
    s.entryCount = 3;
    s.totalAlloc = 8192;
    s.errorCount = 1;
    return s;
}

// Runs one statement on a separate connection to the file.
void sqlOn(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The text is copied before sqlite3_free releases it, and the connection is closed before rc
    // is asserted, because a failing ASSERT leaves the function at once.
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Gives -1 when the statement cannot be prepared or yields no row, so a failure is never mistaken
// for a count of 0.
int64_t countOn(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

TEST(IndexStorage, AllFieldsRoundTripIncludingTopBitValues) {
    Row r;
    r.id = 42;
    r.parentID = 7;
    // The length 13 takes in the literal's closing zero byte after its twelve written bytes, so
    // the name must also keep an embedded zero.
    r.name = std::string("caf\xc3\xa9 \xff\xfe raw", 13);  // not valid UTF-8: stored and returned unchanged
    r.kind = EntryKind::symlink;
    // SQLite integers are signed 64-bit, so values with the top bit set have to pass through
    // negative numbers and come back with the same bits.
    r.allocSize = 0x8000000000000001ULL;
    r.logicalSize = 123;
    r.totalAlloc = 0xFFFFFFFFFFFFFFFFULL;
    r.fileCount = 1;
    r.selfAlloc = 5;
    r.mtime = 1'700'000'000.5;
    r.atime = -12.25;
    r.uid = 0xFFFFFFFEu;
    r.flags = 0x80000022u;
    r.inode = 0xFEDCBA9876543210ULL;
    r.nlink = 0xFFFFFFFFu;
    r.isPackage = true;
    r.isHardlinkDup = true;
    r.skipKind = 2;
    r.err = -13;
    r.rawAlloc = 0x8000000000000000ULL;
    r.cloneID = 0xFFFFFFFFFFFFFFF0ULL;

    Row root = folderRow(7, std::nullopt, "/");
    auto index = Index::createInMemory();
    EXPECT_TRUE(index->isInMemory());
    index->append(std::vector<Row>{root, r});
    index->finish(summaryFor("/"));

    auto back = index->entry(42);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    // A missing parent must come back as missing, not as the number 0.
    EXPECT_EQ(index->entry(7)->parentID, std::nullopt);
    EXPECT_EQ(index->entry(99), std::nullopt);
    EXPECT_EQ(index->summary(), summaryFor("/"));
    EXPECT_EQ(index->scanID(), 1'700'000'000.25);
}

TEST(IndexStorage, StoredKindOutsideRangeReadsAsOther) {
    TempDir dir;
    std::string file = dir / "scan.sqlite";
    {
        auto index = Index::create(file);
        index->append(std::vector<Row>{folderRow(1, std::nullopt, "/"), fileRow(2, 1, "a", 1), fileRow(3, 1, "b", 1)});
        index->finish(summaryFor("/"));
    }
    // The inner scope has closed the index by now. The values 7 and -1 lie on either side of the
    // valid kinds.
    sqlOn(file, "UPDATE entries SET kind=7 WHERE id=2; UPDATE entries SET kind=-1 WHERE id=3");
    auto index = Index::open(file, true);
    EXPECT_EQ(index->entry(2)->kind, EntryKind::other);
    EXPECT_EQ(index->entry(3)->kind, EntryKind::other);
    EXPECT_EQ(index->entry(1)->kind, EntryKind::directory);
    // The conversion itself refuses unknown numbers; falling back to other happens where a stored
    // row is read.
    EXPECT_EQ(entryKindFromRaw(4), std::nullopt);
    EXPECT_EQ(entryKindFromRaw(-1), std::nullopt);
    EXPECT_EQ(entryKindFromRaw(2), EntryKind::symlink);
}

TEST(IndexStorage, ComputedProperties) {
    Row r = fileRow(2, 1, "clip.MOV", 100);
    r.rawAlloc = 250;
    // 250 raw less the row's own 100 leaves 150. With 50 raw the result is 0, where a plain
    // unsigned subtraction would wrap to a huge number.
    EXPECT_EQ(r.sharedElsewhere(), 150u);
    r.rawAlloc = 50;
    EXPECT_EQ(r.sharedElsewhere(), 0u);
    EXPECT_FALSE(r.skipped());
    r.skipKind = 1;
    EXPECT_TRUE(r.skipped());
    EXPECT_EQ(r.category(), FileCategory::media);
}

TEST(IndexStorage, CreateRemovesOldFilesAndMakesFolders) {
    TempDir dir;
    std::string file = dir / "new/deeper/scan.sqlite";
    fs::create_directories(dir / "new/deeper");
    std::ofstream(file) << "not a database";
    // SQLite may take a journal lying beside a database for that database's own and play it back,
    // so it has to go along with the old file.
    std::ofstream(file + "-journal") << "stale journal";
    auto index = Index::create(file);
    EXPECT_FALSE(fs::exists(file + "-journal"));
    EXPECT_FALSE(index->isInMemory());
    index->append(std::vector<Row>{folderRow(1, std::nullopt, "/")});
    index->finish(summaryFor("/"));
    EXPECT_EQ(index->rootID(), 1);
    EXPECT_EQ(countOn(file, "SELECT COUNT(*) FROM sqlite_master WHERE type='index'"), 3);

    // A stale companion (or target) that is a folder is never removed, whether or not creation then works.
    for (const char* suffix : {"", "-wal", "-journal"}) {
        TempDir other;
        std::string path2 = other / "scan.sqlite";
        // The inner folder makes the obstacle non-empty, so a recursive removal would show. The
        // empty suffix puts the folder at the target path itself.
        fs::create_directories(path2 + suffix + "/keep");
        try {
            Index::create(path2);
        } catch (const IndexError&) {
        }
        EXPECT_TRUE(fs::exists(path2 + suffix + "/keep")) << suffix;
    }
}

// A file that is no database, or one of a newer version, is refused when opened, with the reason after the
// path; so is anything that is not a regular file.
TEST(IndexStorage, OpeningADamagedOrNewerFileSaysWhy) {
    TempDir dir;
    const std::string garbage = dir / "garbage.sqlite";
    std::ofstream(garbage) << std::string(4096, 'x');
    const std::string newer = dir / "newer.sqlite";
    {
        auto index = Index::create(newer);
        index->append(std::vector<Row>{folderRow(1, std::nullopt, "/")});
        index->finish(summaryFor("/"));
    }
    sqlite3* db = nullptr;
    sqlite3_open(newer.c_str(), &db);
    // One above schemaVersion, so the file still counts as newer after that constant is raised.
    sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(Index::schemaVersion + 1)).c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {garbage, "cannot open " + garbage + ": file is not a database"},
        {newer, "cannot open " + newer + ": it was written by a newer version of Tindlewick"},
    };
    for (const auto& [path, text] : cases)
        for (bool readOnly : {true, false}) {
            try {
                Index::open(path, readOnly);
                // ADD_FAILURE does not leave the test, so the other paths and modes are still
                // tried.
                ADD_FAILURE() << path << " opened";
            } catch (const IndexError& e) {
                EXPECT_EQ(e.description(), text);
            }
        }
}

TEST(IndexStorage, OpenFailureNamesThePath) {
    TempDir dir;
    std::string missing = dir / "nope/scan.sqlite";
    try {
        Index::open(missing, true);
        FAIL() << "expected a throw";
    } catch (const IndexError& e) {
        EXPECT_EQ(e.kind(), IndexError::Kind::sqlite);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves SQLite's own reason open.
        EXPECT_EQ(e.description().rfind("cannot open " + missing + ": ", 0), 0u) << e.description();
    }
}

TEST(IndexStorage, ErrorsAreRecordedAndListed) {
    auto index = Index::createInMemory();
    index->recordError("/private/a", 13);
    index->recordError("/b", 1);
    index->finish(summaryFor("/"));
    // Errors come back in the order recorded, and the argument limits how many.
    EXPECT_EQ(index->errors(10), (std::vector<ScanErrorInfo>{{"/private/a", 13}, {"/b", 1}}));
    EXPECT_EQ(index->errors(1).size(), 1u);
}

TEST(IndexStorage, DiskFullDescription) {
    EXPECT_EQ(IndexError::diskFull().description(), "There is no room left on the disk to store the scan results.");
    EXPECT_EQ(IndexError::sqlite("boom").description(), "boom");
    EXPECT_TRUE(IndexError::diskFull().isDiskFull());
}

}  // namespace IndexStorageTest
