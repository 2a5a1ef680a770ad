// The page writer against SQLite itself: the same rows inserted by SQLite (then CREATE INDEX) and written as
// pages give the same table, row by row and value by value, the same order in each secondary index, the
// same answer to every query of Index, and a file that SQLite's integrity check passes.
#include "index/Index.h"
#include "index/IndexPageWriter.h"
#include "IndexTestRows.h"
#include "TempDir.h"
#include "TimeLimit.h"
#include "util/UniqueFd.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace IndexPageWriterTest {

constexpr uint64_t maxU64 = std::numeric_limits<uint64_t>::max();
constexpr int64_t maxI64 = std::numeric_limits<int64_t>::max();
constexpr int64_t minI64 = std::numeric_limits<int64_t>::min();

class Connection {
public:
    explicit Connection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) ADD_FAILURE() << path;
    }
    ~Connection() { sqlite3_close_v2(db_); }
    sqlite3* get() const { return db_; }

    // Every row of the query, each value with its storage class, numbers exact, text and blobs as hex.
    std::vector<std::string> rows(const std::string& sql) const {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                char buffer[64];
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER:
                    row += "i" + std::to_string(sqlite3_column_int64(s, c));
                    break;
                case SQLITE_FLOAT:
                    std::snprintf(buffer, sizeof buffer, "r%a", sqlite3_column_double(s, c));
                    row += buffer;
                    break;
                case SQLITE_NULL:
                    row += "null";
                    break;
                default: {
                    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, c));
                    row += sqlite3_column_type(s, c) == SQLITE_TEXT ? "t" : "b";
                    for (int k = 0; k < sqlite3_column_bytes(s, c); ++k) {
                        std::snprintf(buffer, sizeof buffer, "%02x", bytes[k]);
                        row += buffer;
                    }
                }
                }
                row += '|';
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return out;
    }
    // The first column of the first row as text.
    std::string text(const std::string& sql) const {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    std::string one(const std::string& sql) const {
        auto r = rows(sql);
        return r.empty() ? "" : r.front();
    }

private:
    sqlite3* db_ = nullptr;
};

ScanSummary summaryFor(const std::vector<Row>& rows) {
    ScanSummary s;
    s.root = rows.empty() ? "/" : rows.front().name;
    s.started = 1'700'000'000.5;
    s.entryCount = rows.size();
    return s;
}

// The rows as SQLite inserts them: appended (the buffered inserts), then the indexes built by SQLite.
std::string writtenBySqlite(const TempDir& dir, const std::vector<Row>& rows) {
    const std::string path = dir / "by-sqlite.sqlite";
    auto index = Index::create(path);
    index->append(rows);
    index->finish(summaryFor(rows));
    return path;
}

// Where the page writer keeps the records until the pages go out: all in memory, all in its temporary file,
// or the first ones in memory until they pass a few kilobytes, then all in the file; or written to the file in
// the background while the rows go on coming, from a budget of a few chunks.
enum class Records { inMemory, inFile, partlyInMemory, inBackground };
constexpr Records everyRecordPlace[] = {Records::inMemory, Records::inFile, Records::partlyInMemory};
const char* nameOf(Records r) {
    return r == Records::inMemory         ? "records in memory"
           : r == Records::inFile         ? "records in the file"
           : r == Records::inBackground   ? "records written in the background"
                                          : "records partly in memory";
}
uint64_t keptBytes(Records r) {
    return r == Records::inMemory       ? IndexPageWriter::keptInMemory
           : r == Records::inFile       ? 0
           : r == Records::inBackground ? IndexPageWriter::backgroundFrom
                                        : 3'000;
}

// The rows handed over as the scanner hands them (`write`), which writes them as pages.
std::string writtenAsPages(const TempDir& dir, const std::vector<Row>& rows, Records records = Records::inMemory) {
    const std::string path = dir / "as-pages.sqlite";
    auto index = Index::create(path);
    index->limitRowsInMemory(keptBytes(records));
    std::vector<std::vector<Row>> batches;
    // Out of id order and in several batches, as the walking tasks hand them over.
    std::vector<Row> reversed(rows.rbegin(), rows.rend());
    for (size_t i = 0; i < reversed.size(); i += 1000)
        batches.emplace_back(reversed.begin() + static_cast<ptrdiff_t>(i),
                             reversed.begin() + static_cast<ptrdiff_t>(std::min(reversed.size(), i + 1000)));
    index->write(std::move(batches));
    EXPECT_EQ(index->writeError(), std::nullopt);
    index->finish(summaryFor(rows));
    return path;
}

// How the table's leaves go into the file: all at the end, or each bucket's as soon as its rows are all in.
enum class Leaves { atTheEnd, early };

// A file at `path` with the schema SQLite gave `model`, at another page size.
void makeEmptyLike(const std::string& path, const std::string& model, uint32_t pageSize) {
    std::remove(path.c_str());
    {
        Connection m(model);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::string pragmas = "PRAGMA page_size=" + std::to_string(pageSize) +
                                    "; PRAGMA user_version=" + m.one("PRAGMA user_version").substr(1, m.one("PRAGMA user_version").size() - 2);
        EXPECT_EQ(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(m.get(), "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            EXPECT_EQ(sqlite3_exec(db, reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), nullptr, nullptr, nullptr),
                      SQLITE_OK);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
}

IndexPageWriter::Roots rootsOf(const std::string& path) {
    IndexPageWriter::Roots roots;
    Connection c(path);
    for (const auto& [name, page] : std::vector<std::pair<std::string, uint32_t*>>{
             {"entries", &roots.entries},
             {"idx_parent", &roots.byParent},
             {"idx_kind_alloc", &roots.filesBySize},
             {"idx_kind_self", &roots.foldersBySize}})
        *page = static_cast<uint32_t>(std::stoul(c.one("SELECT rootpage FROM sqlite_schema WHERE name='" + name + "'").substr(1)));
    return roots;
}

// The same pages at another page size, into a file with the schema SQLite gave `model`; small pages make
// deep trees from few rows, and small buckets many buckets of few rows.
std::string writtenAsSmallPages(const TempDir& dir, const std::vector<Row>& rows, const std::string& model,
                                uint32_t pageSize, Records records = Records::inMemory,
                                int bucketBits = IndexPageWriter::defaultBucketBits, Leaves leaves = Leaves::atTheEnd) {
    const std::string path = dir / "small-pages.sqlite";
    makeEmptyLike(path, model, pageSize);
    IndexPageWriter writer(pageSize, dir.path(), keptBytes(records), bucketBits);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (leaves == Leaves::early) {
        EXPECT_TRUE(writer.writeEarly(fd.get()));
    }
    for (const Row& r : rows) EXPECT_TRUE(writer.add(r));
    EXPECT_EQ(writer.writeInto(fd.get(), rootsOf(path), 0xffff'fffe), 0);
    Connection c(path);
    EXPECT_EQ(sqlite3_exec(c.get(), ("ATTACH '" + model + "' AS model; INSERT INTO scan SELECT * FROM model.scan").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    return path;
}

// Tree depth of a table or index (0: its root is a leaf), from SQLite's page statistics.
int depthOf(const std::string& path, const std::string& tree) {
    Connection c(path);
    const std::string depth = c.one("SELECT MAX(LENGTH(path) - LENGTH(REPLACE(path, '/', ''))) - 1 FROM dbstat WHERE name='" +
                                    tree + "'");
    return depth.empty() ? -1 : std::stoi(depth.substr(1));
}

std::vector<std::string> readEntryColumns(const Connection& c) {
    return c.rows("SELECT *, typeof(parent_id), typeof(mtime), typeof(atime) FROM entries ORDER BY id");
}

// What each secondary index holds, in its own order (the ORDER BY is answered by walking the index).
const char* indexScans[] = {
    "SELECT parent_id, name, id FROM entries INDEXED BY idx_parent ORDER BY parent_id, name",
    "SELECT alloc_size, id FROM entries INDEXED BY idx_kind_alloc WHERE kind=0 ORDER BY alloc_size DESC",
    "SELECT self_alloc, id FROM entries INDEXED BY idx_kind_self WHERE kind=1 ORDER BY self_alloc DESC",
};

// Every answer of Index for both files, entry by entry.
void expectSameAnswers(const std::string& expectedPath, const std::string& actualPath) {
    {
        Connection expected(expectedPath);
        Connection actual(actualPath);
        EXPECT_EQ(actual.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(expected.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(readEntryColumns(actual), readEntryColumns(expected));
        for (const char* scan : indexScans) EXPECT_EQ(actual.rows(scan), expected.rows(scan)) << scan;
        EXPECT_EQ(actual.rows("SELECT type, name, tbl_name, sql FROM sqlite_schema"),
                  expected.rows("SELECT type, name, tbl_name, sql FROM sqlite_schema"));
        EXPECT_EQ(actual.one("PRAGMA user_version"), expected.one("PRAGMA user_version"));
    }
    auto expected = Index::open(expectedPath, true);
    auto actual = Index::open(actualPath, true);
    EXPECT_EQ(actual->summary(), expected->summary());
    EXPECT_EQ(actual->rootID(), expected->rootID());
    EXPECT_EQ(actual->largestFiles(1'000'000), expected->largestFiles(1'000'000));
    EXPECT_EQ(actual->densestDirectories(1'000'000), expected->densestDirectories(1'000'000));
    EXPECT_EQ(actual->filesWithRepeatedSize(0), expected->filesWithRepeatedSize(0));
    EXPECT_EQ(actual->search("", 0, std::nullopt, 1'000'000), expected->search("", 0, std::nullopt, 1'000'000));
    auto folders = [](const Index& index) {
        std::vector<std::pair<int64_t, std::string>> out;
        index.forEachFolder([&](int64_t id, std::optional<int64_t>, std::string_view name) { out.emplace_back(id, name); });
        return out;
    };
    EXPECT_EQ(folders(*actual), folders(*expected));
    // Entry by entry, for a few hundred entries spread over the table (the dumps above cover every row).
    std::vector<int64_t> ids;
    for (const std::string& id : Connection(expectedPath).rows("SELECT id FROM entries")) ids.push_back(std::stoll(id.substr(1)));
    const size_t stride = ids.size() / 300 + 1;
    Index::ReadHold holdExpected = expected->holdReads();
    Index::ReadHold holdActual = actual->holdReads();
    for (size_t k = 0; k < ids.size(); k += stride) {
        const int64_t id = ids[k];
        SCOPED_TRACE(id);
        EXPECT_EQ(actual->entry(id), expected->entry(id));
        EXPECT_EQ(actual->path(id), expected->path(id));
        EXPECT_EQ(actual->resolve(expected->path(id)), expected->resolve(expected->path(id)));
        EXPECT_EQ(actual->children(id, 1'000'000), expected->children(id, 1'000'000));
        EXPECT_EQ(actual->childCount(id), expected->childCount(id));
        if (::testing::Test::HasFailure()) break; // one entry's differences are enough to read
    }
}

Row withName(Row r, std::string name) {
    r.name = std::move(name);
    return r;
}

// A folder tree of `folders` folders below a root, `files` files each, names of `nameBytes` bytes.
std::vector<Row> tree(int folders, int files, size_t nameBytes, int64_t firstId = 1) {
    std::vector<Row> rows;
    int64_t id = firstId;
    rows.push_back(folderRow(id++, std::nullopt, "/scan/root", 1, 2, 3));
    for (int f = 0; f < folders; ++f) {
        const int64_t folder = id++;
        std::string name = "folder-" + std::to_string(f);
        name.resize(std::max(name.size(), nameBytes), 'd');
        rows.push_back(folderRow(folder, firstId, name, static_cast<uint64_t>(f) * 4096, static_cast<uint64_t>(files),
                                 static_cast<uint64_t>(f % 7) * 512));
        for (int k = 0; k < files; ++k) {
            std::string file = std::to_string((k * 7919) % (files + 1)) + "-file";
            file.resize(std::max(file.size(), nameBytes), 'f');
            Row r = fileRow(id++, folder, file, static_cast<uint64_t>((k % 5) * 4096));
            r.mtime = 1.7e9 + k * 0.25;
            r.atime = 1.7e9 + k;
            r.inode = static_cast<uint64_t>(id) * 977;
            rows.push_back(r);
        }
    }
    return rows;
}

struct Case {
    const char* name;
    std::vector<Row> rows;
};

std::vector<Case> edgeCases() {
    std::vector<Case> cases;
    cases.push_back({"no rows", {}});
    cases.push_back({"the root alone", {folderRow(1, std::nullopt, "/")}});

    {
        // Every kind, several rows without a parent, skipped folders, failed reads.
        std::vector<Row> rows = {folderRow(1, std::nullopt, "/"), folderRow(2, std::nullopt, "/elsewhere", 9, 1, 9)};
        for (int kind = 0; kind < 4; ++kind) {
            Row r = fileRow(10 + kind, 1, "kind" + std::to_string(kind), 4096 * static_cast<uint64_t>(kind + 1));
            r.kind = static_cast<EntryKind>(kind);
            r.selfAlloc = static_cast<uint64_t>(kind) * 100;
            rows.push_back(r);
        }
        Row skipped = folderRow(20, 1, "mnt");
        skipped.skipKind = SkipKind::mountPoint;
        skipped.err = -13;
        rows.push_back(skipped);
        cases.push_back({"kinds, roots, skips", rows});
    }
    {
        // The edges of every integer width, numbers past the signed range, and reals of every form.
        std::vector<Row> rows = {folderRow(1, std::nullopt, "/")};
        const uint64_t numbers[] = {0, 1, 2, 127, 128, 32'767, 32'768, 8'388'607, 8'388'608, 2'147'483'647,
                                    2'147'483'648ULL, 0x7fff'ffff'ffffULL, 0x8000'0000'0000ULL, uint64_t{1} << 63,
                                    maxU64, maxU64 - 127, maxU64 - 128, static_cast<uint64_t>(-32'769)};
        const double reals[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1.7e9, 1.7e9 + 0.123456789, 140'737'488'355'327.0,
                                140'737'488'355'328.0, -140'737'488'355'328.0, -140'737'488'355'329.0, 9.3e18, -9.3e18,
                                1e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::nan(""), 5e-324};
        int64_t id = 2;
        for (uint64_t n : numbers) {
            for (double t : reals) {
                Row r = fileRow(id, 1, "n" + std::to_string(id), n, n);
                ++id;
                r.totalAlloc = ~n;
                r.fileCount = n;
                r.selfAlloc = n / 3;
                r.rawAlloc = n ^ 0x5555;
                r.cloneID = n;
                r.inode = n;
                r.uid = static_cast<uint32_t>(n);
                r.flags = ~static_cast<uint32_t>(n);
                r.nlink = static_cast<uint32_t>(n >> 3);
                r.skipKind = static_cast<int32_t>(n);
                r.err = static_cast<int32_t>(n >> 1);
                r.mtime = t;
                r.atime = -t;
                r.isPackage = (id % 2) == 0;
                r.isHardlinkDup = (id % 3) == 0;
                if (id % 4 == 0) r.kind = EntryKind::directory;
                rows.push_back(r);
            }
        }
        cases.push_back({"numbers at every width", rows});
    }
    {
        // Ids far apart and below zero, parents that point anywhere; ids on both sides of the writer's
        // blocks of 65,536 ids, with empty blocks between, and of the largest id it keeps by place.
        std::vector<Row> rows = {folderRow(3, std::nullopt, "/")};
        for (int64_t id : {int64_t{10}, int64_t{1000}, int64_t{1} << 40, maxI64, int64_t{-5}, minI64, int64_t{127},
                           int64_t{128}, int64_t{16'383}, int64_t{16'384}, (int64_t{1} << 56) - 1, int64_t{1} << 56,
                           int64_t{65'535}, int64_t{65'536}, int64_t{65'537}, int64_t{300'001}, (int64_t{1} << 27) - 1,
                           int64_t{1} << 27})
            rows.push_back(fileRow(id, id % 2 == 0 ? 3 : -id, "id" + std::to_string(id), 4096));
        rows.push_back(folderRow(44, minI64, "below the lowest", 1, 1, 1));
        rows.push_back(folderRow(45, maxI64, "below the highest", 1, 1, 1));
        cases.push_back({"ids with gaps", rows});
    }
    {
        // Names as bytes: empty, the longest a file system gives, bytes that are no UTF-8, names that
        // differ only in length or after a long common start, the same name twice under one parent.
        std::vector<Row> rows = {folderRow(1, std::nullopt, "/")};
        const std::string names[] = {"", "a", "ab", std::string("ab\x01", 3), "abc", std::string(255, 'x'),
                                     std::string(255, '\xff'), "\x80\xfe\xff", "caf\xc3\xa9", "caf\xe9",
                                     "a-very-long-common-start-1", "a-very-long-common-start-2", "a-very-long-common-start",
                                     "same", "same", "Same", "%_\\", "'; DROP TABLE entries; --", "a/b"};
        int64_t id = 2;
        for (const std::string& n : names) rows.push_back(withName(fileRow(id++, 1, "", 4096), n));
        for (const std::string& n : names) rows.push_back(withName(folderRow(id++, 1, "", 1, 1, 1), n + "-folder"));
        cases.push_back({"names", rows});
    }
    cases.push_back({"many pages", tree(40, 300, 0)});
    {
        // Rows in no order, their records more than a megabyte in all: each page's records are read back
        // from places far apart, some next to each other, some with long records between them.
        std::vector<Row> rows = tree(8, 600, 200);
        for (size_t k = 0; k < rows.size(); k += 3) rows[k].name += std::string(1'500, 'g');
        std::mt19937 random(7);
        std::shuffle(rows.begin(), rows.end(), random);
        cases.push_back({"rows in no order", rows});
    }
    {
        // Names too long for a page's share, in the table and in the name index: overflow pages.
        std::vector<Row> rows = tree(3, 20, 0);
        int64_t id = 10'000;
        for (size_t bytes : {size_t{8'100}, size_t{8'200}, size_t{9'000}, size_t{32'700}, size_t{32'800}, size_t{40'000},
                             size_t{100'000}})
            rows.push_back(withName(fileRow(id++, 2, "", 4096), std::string(bytes, static_cast<char>('a' + bytes % 26))));
        cases.push_back({"names that spill into overflow pages", rows});
    }
    return cases;
}

TEST(IndexPageWriter, AnswersAsSqliteDoesForEveryEdgeCase) {
    for (const Case& c : edgeCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string bySqlite = writtenBySqlite(dir, c.rows);
        for (Records records : everyRecordPlace) {
            SCOPED_TRACE(nameOf(records));
            expectSameAnswers(bySqlite, writtenAsPages(dir, c.rows, records));
            // Small pages put the same rows into deeper trees; buckets of four ids cut them into many
            // stretches, some of one key.
            expectSameAnswers(bySqlite, writtenAsSmallPages(dir, c.rows, bySqlite, 512, records));
            if (records == Records::inMemory)
                expectSameAnswers(bySqlite, writtenAsSmallPages(dir, c.rows, bySqlite, 512, records, 2));
            // Buckets of four ids filled into leaves as they complete, among those left to the end.
            expectSameAnswers(bySqlite, writtenAsSmallPages(dir, c.rows, bySqlite, 512, records, 2, Leaves::early));
        }
    }
}

TEST(IndexPageWriter, RecordsWrittenInTheBackground) {
    // A budget of a few chunks against a megabyte of records: buckets go to the file while rows keep coming,
    // the writer often waits for the buckets still on their way, and names larger than a chunk travel in
    // chunks of their own (which go once written).
    std::vector<Row> rows = tree(12, 400, 24);
    int64_t id = 100'000;
    for (size_t bytes : {size_t{20'000}, size_t{70'000}, size_t{16'384}})
        rows.push_back(withName(fileRow(id++, 2, "", 4096), std::string(bytes, static_cast<char>('a' + bytes % 26))));
    TempDir dir;
    const std::string bySqlite = writtenBySqlite(dir, rows);
    expectSameAnswers(bySqlite, writtenAsPages(dir, rows, Records::inBackground));
    expectSameAnswers(bySqlite, writtenAsSmallPages(dir, rows, bySqlite, 1024, Records::inBackground, 6));
    // Complete buckets whose bytes are still on their way to the file when their leaves are made.
    expectSameAnswers(bySqlite, writtenAsSmallPages(dir, rows, bySqlite, 1024, Records::inBackground, 6, Leaves::early));
}

TEST(IndexPageWriter, EveryRowCountAcrossPageBoundaries) {
    // One row more at a time: pages that end exactly full, a divider that would leave the last page empty,
    // a level that gains a page, a tree that gains a level.
    for (size_t n = 1; n <= 120; ++n) {
        SCOPED_TRACE(n);
        const std::vector<Row> rows = tree(1, static_cast<int>(n) - 1, 12);
        TempDir dir;
        const std::string bySqlite = writtenBySqlite(dir, rows);
        expectSameAnswers(bySqlite, writtenAsSmallPages(dir, rows, bySqlite, 512));
        // Buckets of two ids: a bucket's last page is often part-filled, a stretch often one key long.
        expectSameAnswers(bySqlite, writtenAsSmallPages(dir, rows, bySqlite, 512, Records::inMemory, 1));
        expectSameAnswers(bySqlite, writtenAsSmallPages(dir, rows, bySqlite, 512, Records::inMemory, 1, Leaves::early));
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(IndexPageWriter, DeepTrees) {
    struct Deep {
        const char* name;
        std::vector<Row> rows;
        uint32_t pageSize;
        const char* tree;
        int depth;
    };
    std::vector<Row> bigIds = tree(2, 5'500, 0, int64_t{1} << 60);
    Deep cases[] = {
        // Names of 8,000 bytes: four keys to a page, so 500 rows stack the name index four pages high.
        {"long names", tree(1, 500, 8'000), static_cast<uint32_t>(Index::pageSize), "idx_parent", 3},
        // Ids of nine bytes in small pages: three interior levels above the table's leaves.
        {"big ids in small pages", bigIds, 512, "entries", 3},
    };
    for (const Deep& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string bySqlite = writtenBySqlite(dir, c.rows);
        const std::string written = c.pageSize == static_cast<uint32_t>(Index::pageSize)
                                        ? writtenAsPages(dir, c.rows)
                                        : writtenAsSmallPages(dir, c.rows, bySqlite, c.pageSize);
        EXPECT_GE(depthOf(written, c.tree), c.depth);
        expectSameAnswers(bySqlite, written);
    }
}

TEST(IndexPageWriter, RowsThatFillTheTablesOnlyPageExactly) {
    // The last row's name is made as long as the page has room left, then one byte longer.
    std::vector<Row> rows = tree(1, 200, 120);
    rows.resize(180);
    TempDir dir;
    size_t unused = 0;
    {
        Connection c(writtenAsPages(dir, rows));
        ASSERT_EQ(c.one("SELECT COUNT(*) FROM dbstat WHERE name='entries'"), "i1|");
        unused = std::stoul(c.one("SELECT unused FROM dbstat WHERE name='entries'").substr(1));
    }
    ASSERT_GT(unused, 0u);
    ASSERT_LT(unused, 8'000u); // the name's and the payload's lengths keep their encoded sizes
    rows.back().name += std::string(unused, 'z');
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        if (extra) rows.back().name += 'z';
        TempDir d;
        const std::string written = writtenAsPages(d, rows);
        const std::string pages = Connection(written).one("SELECT COUNT(*), MIN(unused) FROM dbstat WHERE name='entries'");
        if (extra) {
            EXPECT_EQ(pages.substr(0, 3), "i3|") << pages; // two leaves and their parent
        } else {
            EXPECT_EQ(pages, "i1|i0|");
        }
        expectSameAnswers(writtenBySqlite(d, rows), written);
    }
}

TEST(IndexPageWriter, RemovalsAndQueriesOnAWrittenFileMatchSqlite) {
    // Later changes run through SQLite on pages it did not write itself: a subtree removal on both files
    // leaves both answering alike, and both pass the integrity check.
    const std::vector<Row> rows = tree(30, 200, 0);
    TempDir dir;
    const std::string bySqlite = writtenBySqlite(dir, rows);
    const std::string asPages = writtenAsPages(dir, rows);
    for (const std::string& path : {bySqlite, asPages}) {
        auto index = Index::open(path);
        const std::vector<std::string> gone = {"/scan/root/folder-3", "/scan/root/folder-17/5-file", "/scan/root/folder-29"};
        for (auto result : index->forgetCheckedAll(gone)) EXPECT_EQ(result, ForgetResult::removed) << path;
    }
    expectSameAnswers(bySqlite, asPages);
}

TEST(IndexPageWriter, ManyFilesSortedBesideTheWalk) {
    // 27,000 files: their size keys fill blocks that are sorted as they fill and merged at the end, and the
    // table's complete buckets go into the file before the rest; the scan's errors wait for the pages.
    const std::vector<Row> rows = tree(3, 9'000, 0);
    TempDir dir;
    const std::string bySqlite = writtenBySqlite(dir, rows);
    const std::string asPages = writtenAsPages(dir, rows);
    expectSameAnswers(bySqlite, asPages);

    const std::string path = dir / "with-errors.sqlite";
    auto index = Index::create(path);
    index->recordError("/scan/root/before", 13);
    std::vector<std::vector<Row>> batches = {rows};
    index->write(std::move(batches));
    index->recordError("/scan/root/during", 1);
    index->finish(summaryFor(rows));
    EXPECT_EQ(index->errors(10), (std::vector<ScanErrorInfo>{{"/scan/root/before", 13}, {"/scan/root/during", 1}}));
    EXPECT_EQ(Connection(path).text("PRAGMA integrity_check"), "ok");
}

TEST(IndexPageWriter, AFileWrittenByAnotherMeanwhileIsRefused) {
    // Pages SQLite adds while the leaves go in early would lie where the writer puts its own: the writer sees
    // the file's change and writes nothing more.
    const std::vector<Row> rows = tree(4, 100, 0);
    TempDir dir;
    const std::string model = writtenBySqlite(dir, rows);
    const std::string path = dir / "changed.sqlite";
    makeEmptyLike(path, model, 512);
    IndexPageWriter writer(512, dir.path(), IndexPageWriter::keptInMemory, 2);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer.writeEarly(fd.get()));
    for (const Row& r : rows) EXPECT_TRUE(writer.add(r));
    EXPECT_EQ(sqlite3_exec(Connection(path).get(), "INSERT INTO errors VALUES('/late', 13)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(writer.writeInto(fd.get(), rootsOf(path), 0xffff'fffe), EINVAL);
}

TEST(IndexPageWriter, MemoryHoldsNoMoreRowsThanItKeeps) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back for a while (its quarantine), so the process's size says nothing.
    GTEST_SKIP() << "resident size is not measurable under AddressSanitizer";
#endif
    constexpr uint64_t kept = uint64_t{4} << 20;
    TempDir dir;
    // Names of 4,000 bytes: the records and the name keys take about 35 MB, eight times what memory keeps.
    std::vector<Row> rows = tree(1, 4'300, 0);
    for (size_t i = 1; i < rows.size(); ++i) rows[i].name = std::string(4'000, 'a') + std::to_string(i);
    // Measured in a child of its own, with the free memory of every heap handed back before each reading:
    // the child inherits the heap earlier tests left, and a buffer the writer freed may have come from a
    // hole in it and stay resident there, where a fresh process would have unmapped it. What is read is
    // then what the writer holds.
    const ChildOutcome outcome = runWithin(std::chrono::seconds(60), [&] {
        IndexPageWriter writer(static_cast<uint32_t>(Index::pageSize), dir.path(), kept);
        ::malloc_trim(0);
        const long long before = residentBytes();
        for (const Row& row : rows)
            if (!writer.add(row)) return 1;
        if (writer.error() != 0) return 1;
        ::malloc_trim(0);
        const long long grown = residentBytes() - before;
        if (grown < static_cast<long long>(2 * kept)) return 0;
        std::printf("memory grew by %lld bytes\n", grown);
        return 2;
    });
    EXPECT_TRUE(outcome.finished && outcome.status == 0)
        << outcome.describe() << " (1: a row was refused, 2: memory grew by twice what the writer keeps or more)";
}

TEST(IndexPageWriter, ASmallScansSizeKeysTakeMemoryByTheirNumber) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "resident size is not measurable under AddressSanitizer";
#endif
    TempDir dir;
    // 4,000 files and 40 folders: their size keys take 65 KB, their records and name keys some 400 KB (in a
    // fresh process all that the writer holds takes about 1.2 MiB).
    const std::vector<Row> rows = tree(40, 100, 0);
    const ChildOutcome outcome = runWithin(std::chrono::seconds(60), [&] {
        IndexPageWriter writer(static_cast<uint32_t>(Index::pageSize), dir.path());
        ::malloc_trim(0);
        const long long before = residentBytes();
        for (const Row& row : rows)
            if (!writer.add(row)) return 1;
        ::malloc_trim(0);
        const long long grown = residentBytes() - before;
        if (grown < (2 << 20)) return 0;
        std::printf("memory grew by %lld bytes\n", grown);
        return 2;
    });
    EXPECT_TRUE(outcome.finished && outcome.status == 0)
        << outcome.describe() << " (1: a row was refused, 2: memory grew by 2 MiB or more)";
}

TEST(IndexPageWriter, FailuresOfTheScannersWriter) {
    // A repeated id, a file past its size limit and records the file system refuses to hold for later
    // (here past the file-size limit while the rows come, once the records pass what memory keeps) are
    // seen when the rows come, so the walk can stop; a write the file system refuses when the pages go out,
    // at the end, wherever the records were kept. Each leaves
    // the index without indexes' rows or summary and is reported as SQLite's own failures are.
    enum class FileLimit { none, whileRowsCome, whilePagesGoOut };
    struct Failure {
        const char* name;
        std::function<void(Index&)> before;
        std::vector<Row> rows;
        FileLimit limit;
        bool atOnce;
        bool diskFull;
    };
    std::vector<Row> repeated = tree(2, 5, 0);
    repeated.push_back(repeated[3]);
    Failure failures[] = {
        {"repeated id", {}, repeated, FileLimit::none, true, false},
        {"size limit", [](Index& index) { index.limitSize(256 * 1024); }, tree(20, 1'000, 20), FileLimit::none, true, true},
        {"file-size limit while the rows come", [](Index& index) { index.limitRowsInMemory(0); }, tree(20, 1'000, 20),
         FileLimit::whileRowsCome, true, true},
        {"file-size limit once the rows pass what memory keeps, records written in the background",
         [](Index& index) { index.limitRowsInMemory(IndexPageWriter::backgroundFrom); }, tree(20, 1'000, 20),
         FileLimit::whileRowsCome, true, true},
        {"file-size limit once the rows pass what memory keeps, records written at once",
         [](Index& index) { index.limitRowsInMemory(IndexPageWriter::backgroundFrom - 1); }, tree(20, 1'000, 20),
         FileLimit::whileRowsCome, true, true},

        {"file-size limit at the end", {}, tree(20, 1'000, 20), FileLimit::whilePagesGoOut, false, true},
        {"file-size limit at the end, records in the file", [](Index& index) { index.limitRowsInMemory(0); },
         tree(20, 1'000, 20), FileLimit::whilePagesGoOut, false, true},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        auto index = Index::create(dir / "scan.sqlite");
        if (f.before) f.before(*index);
        struct sigaction ignore {}, previous {};
        rlimit old{};
        auto limitFiles = [&] {
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, &previous);
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            small.rlim_cur = 256 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        };
        auto unlimitFiles = [&] {
            setrlimit(RLIMIT_FSIZE, &old);
            sigaction(SIGXFSZ, &previous, nullptr);
        };
        if (f.limit == FileLimit::whileRowsCome) limitFiles();
        std::vector<std::vector<Row>> batches = {f.rows};
        index->write(std::move(batches));
        if (f.limit == FileLimit::whileRowsCome) unlimitFiles();
        EXPECT_EQ(index->writeError().has_value(), f.atOnce);
        if (f.limit == FileLimit::whilePagesGoOut) limitFiles();
        try {
            index->finish(summaryFor(f.rows));
            ADD_FAILURE() << "finish must throw";
        } catch (const IndexError& e) {
            EXPECT_EQ(e.isDiskFull(), f.diskFull) << e.message();
            if (!f.diskFull) {
                EXPECT_NE(e.message().find("UNIQUE"), std::string::npos) << e.message();
            }
            ASSERT_TRUE(index->writeError());
            EXPECT_EQ(e, *index->writeError());
        }
        if (f.limit == FileLimit::whilePagesGoOut) unlimitFiles();
        EXPECT_EQ(index->summary(), std::nullopt);
    }
}

}  // namespace IndexPageWriterTest
