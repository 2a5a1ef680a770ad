/*
 * Checks how an Index buffers, writes and saves rows, and what it keeps after a failure. Rows
 * given to append wait until 50,000 are buffered; finish writes the remainder, then the indexes
 * and the summary, and persist copies the result to a file. The first failed write stays in
 * writeError and is thrown again by finish. Where a test must look beneath the Index, a
 * CapturedConnection is set up before the index is created, and scalar counts through its handle.
 */
#include "index/Index.h"
#include "IndexTestConnection.h"
#include "IndexTestRows.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace IndexWriteTest {

// Ids run on from firstId, but names start again at file0 in each call, so batches may share names
// under one parent while their ids must not overlap. For example, fileRows(50'000, 10) gives ids
// 50,000 to 50,009.
std::vector<Row> fileRows(int64_t firstId, size_t count, int64_t parent = 1) {
    std::vector<Row> rows;
    rows.reserve(count);
    for (size_t i = 0; i < count; ++i)
        rows.push_back(fileRow(firstId + static_cast<int64_t>(i), parent, "file" + std::to_string(i), 4096));
    return rows;
}

ScanSummary rootSummary() {
    ScanSummary s;
    s.root = "/";
    s.started = 1000;
    return s;
}

// Works on a handle the caller keeps open, since a private in-memory database cannot be reached
// through a second connection. A failed query gives -1, distinct from a count of 0.
int64_t scalar(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

TEST(IndexWrite, RowsAreWrittenOnceFiftyThousandAreBuffered) {
    auto index = Index::createInMemory();
    index->append(fileRows(1, 49'999));
    // One row short of the threshold: buffered rows are not visible to entry until they are
    // written.
    EXPECT_EQ(index->entry(1), std::nullopt);
    EXPECT_EQ(index->entry(49'999), std::nullopt);
    // The append that reaches the threshold writes the whole buffer, however far beyond it goes.
    index->append(fileRows(50'000, 10));
    EXPECT_TRUE(index->entry(1));
    EXPECT_TRUE(index->entry(50'009));
    // The buffer starts again from empty after a write, so these five wait for finish.
    index->append(fileRows(60'000, 5));
    EXPECT_EQ(index->entry(60'000), std::nullopt);
    index->finish(rootSummary());
    EXPECT_TRUE(index->entry(60'004));
    EXPECT_EQ(index->writeError(), std::nullopt);
}

TEST(IndexWrite, ConcurrentAppendsAllArrive) {
    auto index = Index::createInMemory();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The thread number is captured by value because the loop changes it while threads
            // start. Each thread uses 20,000 ids of its own span of 100,000; thread 7 ends at
            // 720,000, so no ids collide.
            for (int batch = 0; batch < 20; ++batch) index->append(fileRows(1 + t * 100'000 + batch * 1000, 1000));
        });
    for (auto& t : threads) t.join();
    index->finish(rootSummary());
    // 8 threads times 20 batches times 1,000 rows make 160,000, well below the last argument, so
    // the result is not cut short.
    EXPECT_EQ(index->search("", 0, EntryKind::file, 1'000'000).size(), 160'000u);
}

TEST(IndexWrite, FirstFailureWinsRollsBackAndDropsLaterBatches) {
    TempDir dir;
    std::string file = dir / "scan.sqlite";
    CapturedConnection conn;
    auto index = Index::create(file);

    auto rows = fileRows(1, 50'000);
    // This row had id 101; id 5 already belongs to rows[4]. A hundred good rows come before the
    // failure, so the rollback has something to undo.
    rows[100].id = 5;    // repeats an id: the batch fails at this row
    index->append(rows);
    ASSERT_TRUE(index->writeError());
    EXPECT_EQ(index->writeError()->kind(), IndexError::Kind::sqlite);
    EXPECT_NE(index->writeError()->message().find("UNIQUE"), std::string::npos) << index->writeError()->message();
    EXPECT_EQ(index->entry(1), std::nullopt) << "the failed batch is rolled back";

    index->append(fileRows(100'000, 50'000));  // dropped without being tried
    index->recordError("/x", 13);             // still inserted, cannot replace the first error
    // Too few to trigger a write, so these would reach the database only through finish, which
    // must not write them either.
    index->append(fileRows(200'000, 10));
    EXPECT_EQ(index->entry(100'000), std::nullopt);
    try {
        index->finish(rootSummary());
        FAIL() << "finish must throw the recorded error";
    } catch (const IndexError& e) {
        EXPECT_EQ(e, *index->writeError());
    }
    // After the failure the database holds no rows, no indexes and no summary, so a broken scan
    // cannot pass for a finished one.
    EXPECT_EQ(scalar(conn.db(), "SELECT COUNT(*) FROM entries"), 0);
    EXPECT_EQ(scalar(conn.db(), "SELECT COUNT(*) FROM sqlite_master WHERE type='index'"), 0);
    EXPECT_EQ(scalar(conn.db(), "SELECT COUNT(*) FROM scan"), 0);
    EXPECT_EQ(index->summary(), std::nullopt);
}

TEST(IndexWrite, RunningOutOfPagesIsDiskFull) {
    // In memory and on disk alike, a database that cannot grow reports that the disk is full.
    for (bool inMemory : {true, false}) {
        TempDir dir;
        // Declared inside the loop so that each pass applies the limit to its own new index. Fifty
        // pages are far too few for 50,000 rows, and SQLite then reports the database as full.
        CapturedConnection conn("PRAGMA max_page_count=50");
        auto index = inMemory ? Index::createInMemory() : Index::create(dir / "scan.sqlite");
        index->append(fileRows(1, 50'000));
        ASSERT_TRUE(index->writeError()) << inMemory;
        EXPECT_TRUE(index->writeError()->isDiskFull());
        EXPECT_EQ(index->writeError()->description(), "There is no room left on the disk to store the scan results.");
        EXPECT_THROW(index->finish(rootSummary()), IndexError);
    }
}

TEST(IndexWrite, ExtendedInputOutputErrorIsDiskFull) {
    // A write beyond the file-size limit fails with EFBIG, which SQLite reports as an extended
    // input/output error (class 10).
    TempDir dir;
    auto index = Index::create(dir / "scan.sqlite");
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, which is the
    // error under test.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again without privileges.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    index->append(fileRows(1, 50'000));
    // Limit and signal action are restored before the first assertion, because a failing ASSERT
    // would return and leave later tests unable to write larger files.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_TRUE(index->writeError());
    EXPECT_TRUE(index->writeError()->isDiskFull());
}

TEST(IndexWrite, FinishWithEmptyBufferWritesIndexesAndSummary) {
    CapturedConnection conn;
    auto index = Index::createInMemory();
    // Exactly the threshold, so append empties the buffer and finish has no rows left to write.
    index->append(fileRows(1, 50'000));
    index->finish(rootSummary());
    EXPECT_EQ(scalar(conn.db(), "SELECT COUNT(*) FROM sqlite_master WHERE type='index'"), 3);
    EXPECT_EQ(scalar(conn.db(), "SELECT COUNT(*) FROM scan"), 1);
    EXPECT_EQ(scalar(conn.db(), "SELECT COUNT(*) FROM entries"), 50'000);
}

TEST(IndexWrite, PersistCopiesIntoNewFolders) {
    TempDir dir;
    auto index = Index::createInMemory();
    index->append(std::vector<Row>{folderRow(1, std::nullopt, "/", 4096, 1, 4096), fileRow(2, 1, "a", 4096)});
    index->recordError("/locked", 13);
    index->finish(rootSummary());
    std::string target = dir / "missing/folder/scan.sqlite";
    index->persist(target);
    auto saved = Index::open(target, true);
    EXPECT_EQ(saved->entry(2), index->entry(2));
    EXPECT_EQ(saved->summary(), index->summary());
    EXPECT_EQ(saved->errors(10), index->errors(10));
    EXPECT_EQ(saved->resolve("/a"), 2);

    // Saving again replaces the earlier copy.
    index->forget("/a");
    index->persist(target);
    EXPECT_EQ(Index::open(target, true)->resolve("/a"), std::nullopt);
}

TEST(IndexWrite, PersistToUnopenableTargetLeavesNothing) {
    TempDir dir;
    auto index = Index::createInMemory();
    index->append(std::vector<Row>{folderRow(1, std::nullopt, "/")});
    index->finish(rootSummary());
    std::string target = dir / "target";
    fs::create_directories(target + "/inside");  // a folder where the file should go
    try {
        index->persist(target);
        FAIL() << "persist must throw";
    } catch (const IndexError& e) {
        // A target that cannot be opened is reported as the disk-full kind, not the sqlite kind.
        EXPECT_TRUE(e.isDiskFull());
    }
    EXPECT_TRUE(fs::is_directory(target + "/inside")) << "a folder in the way is never removed";
    for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(target + suffix)) << suffix;
}

// The writer binds a row into the place of the row written there before it and leaves a number alone
// when it is the same. Rows whose values repeat, change and change type from place to place (a missing
// parent, minus zero, numbers beyond the signed range, names of every length) read back as written,
// through both the many-row and the one-row INSERT, over two writes, out of id order.
TEST(IndexWrite, WrittenRowsReadBackAsWrittenWhateverTheRowBeforeThemHeld) {
    auto index = Index::createInMemory();
    std::vector<Row> expected;
    for (int64_t id = 1; id <= 203; ++id) {
        // Every seventh id is a folder without a parent, which switches that column between null
        // and a number. Name lengths run from 0 to 39; id 40 has an empty name.
        Row r = id % 7 == 0 ? folderRow(id, std::nullopt, "folder " + std::to_string(id), 0, id % 3, 5)
                            : fileRow(id, id % 5 == 0 ? id - 1 : 1, std::string(static_cast<size_t>(id % 40), 'n'),
                                      static_cast<uint64_t>(id % 3) * 4096);
        // Ids 4 to 7 give minus zero, zero, 1.5e9 and 1.5e9 + 1, so neighbouring rows hold both
        // equal and different times.
        r.mtime = id % 4 == 0 ? -0.0 : id % 4 == 1 ? 0.0 : 1.5e9 + static_cast<double>(id % 2);
        r.atime = r.mtime;
        r.uid = id % 11 == 0 ? 0 : 1000;
        r.inode = id % 13 == 0 ? ~uint64_t{0} : 42;
        r.cloneID = id % 17 == 0 ? (uint64_t{1} << 63) : 0;
        r.err = id % 19 == 0 ? -5 : 0;
        expected.push_back(r);
    }
    // Ids 101 to 203 go before 1 to 60, and 61 to 100 follow in the second write, so neither write
    // simply continues the ids before it.
    std::vector<std::vector<Row>> first = {{expected.begin() + 100, expected.end()},
                                           {expected.begin(), expected.begin() + 60}};
    // The batches are moved in, and write hands back as many vectors, now emptied. The expected
    // rows stay intact because the batches were built as copies.
    std::vector<std::vector<Row>> emptied = index->write(std::move(first));
    ASSERT_EQ(emptied.size(), 2u);
    for (const auto& batch : emptied) EXPECT_TRUE(batch.empty());
    index->write({{expected.begin() + 60, expected.begin() + 100}});
    index->finish(rootSummary());
    ASSERT_EQ(index->writeError(), std::nullopt);
    for (const Row& r : expected) {
        std::optional<EntryInfo> read = index->entry(r.id);
        ASSERT_TRUE(read) << r.id;
        EXPECT_EQ(*read, r) << r.id;
    }
}

}  // namespace IndexWriteTest
