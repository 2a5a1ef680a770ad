#include "index/Index.h"
#include "IndexTestConnection.h"
#include "IndexTestRows.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace IndexForgetTest {

// /            1  total 4096+3*1000+500+0 = 7596, files 6
//   a          2  total 7596, files 6, self 0
//     b        3  total 4096, files 1, self 4096
//       f      4  4 KB file
//     c        5  folder with 3 files and a subfolder: total 3500, files 4, self 3000
//       x,y,z  6,7,8  1000 each
//       sub    9  total 500, files 1, self 500
//         w    10 500
//     link     11 a repeated hard link: 0 bytes counted, 1 file
struct Tree {
    TempDir dir;
    std::string file = dir / "scan.sqlite";
    std::shared_ptr<Index> index;

    explicit Tree(bool inMemory = false) {
        index = inMemory ? Index::createInMemory() : Index::create(file);
        Row link = fileRow(11, 2, "link", 0);
        link.isHardlinkDup = true;
        link.rawAlloc = 4096;
        link.logicalSize = 4096;
        index->append(std::vector<Row>{
            fileRow(4, 3, "f", 4096), folderRow(3, 2, "b", 4096, 1, 4096),
            fileRow(6, 5, "x", 1000), fileRow(7, 5, "y", 1000), fileRow(8, 5, "z", 1000),
            fileRow(10, 9, "w", 500), folderRow(9, 5, "sub", 500, 1, 500), folderRow(5, 2, "c", 3500, 4, 3000),
            link, folderRow(2, 1, "a", 7596, 6, 0), folderRow(1, std::nullopt, "/", 7596, 6, 0)});
        ScanSummary s;
        s.root = "/";
        s.entryCount = 11;
        s.totalAlloc = 7596;
        index->finish(s);
        if (!inMemory) index = Index::open(file);  // removals run on a reopened file, as in use
    }

    struct Sizes {
        uint64_t total, files, self;
        bool operator==(const Sizes&) const = default;
    };
    Sizes sizes(int64_t id) const {
        auto e = index->entry(id);
        return e ? Sizes{e->totalAlloc, e->fileCount, e->selfAlloc} : Sizes{~0ULL, ~0ULL, ~0ULL};
    }
    uint64_t entryCount() const { return index->summary()->entryCount; }
    uint64_t scanTotal() const { return index->summary()->totalAlloc; }
};

TEST(IndexForget, RemovingAFileLowersEveryTotalAbove) {
    Tree t;
    EXPECT_EQ(t.index->forgetChecked("/a/b/f"), ForgetResult::removed);
    EXPECT_EQ(t.index->entry(4), std::nullopt);
    EXPECT_EQ(t.sizes(3), (Tree::Sizes{0, 0, 0}));
    EXPECT_EQ(t.sizes(2), (Tree::Sizes{3500, 5, 0}));
    EXPECT_EQ(t.sizes(1), (Tree::Sizes{3500, 5, 0}));
    EXPECT_EQ(t.sizes(5), (Tree::Sizes{3500, 4, 3000}));  // a sibling is untouched
    EXPECT_EQ(t.entryCount(), 10u);
    EXPECT_EQ(t.scanTotal(), 3500u);
}

TEST(IndexForget, RemovingAFolderTakesItsSubtree) {
    Tree t;
    EXPECT_TRUE(t.index->forget("/a/c/"));
    for (int64_t id : {5, 6, 7, 8, 9, 10}) EXPECT_EQ(t.index->entry(id), std::nullopt) << id;
    EXPECT_EQ(t.sizes(2), (Tree::Sizes{4096, 2, 0}));  // self_alloc of /a unchanged by removing a subfolder
    EXPECT_EQ(t.sizes(1), (Tree::Sizes{4096, 2, 0}));
    EXPECT_EQ(t.entryCount(), 5u);  // 6 rows: the folder, 3 files, the subfolder and its file
    EXPECT_EQ(t.scanTotal(), 4096u);
}

TEST(IndexForget, RepeatedHardLinkCountsOneFileAndNoBytes) {
    Tree t;
    EXPECT_EQ(t.index->forgetChecked("/a/link"), ForgetResult::removed);
    EXPECT_EQ(t.sizes(2), (Tree::Sizes{7596, 5, 0}));
    EXPECT_EQ(t.sizes(1), (Tree::Sizes{7596, 5, 0}));
    EXPECT_EQ(t.scanTotal(), 7596u);
}

TEST(IndexForget, TotalsStopAtZero) {
    Tree t;
    sqlite3* db = nullptr;
    sqlite3_open(t.file.c_str(), &db);
    sqlite3_exec(db, "UPDATE entries SET total_alloc=10, file_count=0, self_alloc=5 WHERE id IN (1,2,3);"
                     "UPDATE scan SET total_alloc=1, entry_count=0",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(t.index->forgetChecked("/a/b/f"), ForgetResult::removed);
    EXPECT_EQ(t.sizes(3), (Tree::Sizes{0, 0, 0}));
    EXPECT_EQ(t.sizes(1), (Tree::Sizes{0, 0, 5}));
    EXPECT_EQ(t.entryCount(), 0u);
    EXPECT_EQ(t.scanTotal(), 0u);
}

// A damaged file may give a file rows below it: they go with it, never left behind without a parent.
TEST(IndexForget, RowsBelowAFileGoWithIt) {
    for (bool batch : {false, true}) {
        Tree t;
        sqlite3* db = nullptr;
        sqlite3_open(t.file.c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE entries SET parent_id=4 WHERE id=10", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const auto results = batch ? t.index->forgetCheckedAll({"/a/c/x", "/a/b/f"})
                                   : std::vector<ForgetResult>{t.index->forgetChecked("/a/c/x"), t.index->forgetChecked("/a/b/f")};
        EXPECT_EQ(results, (std::vector<ForgetResult>{ForgetResult::removed, ForgetResult::removed})) << batch;
        EXPECT_EQ(t.index->entry(10), std::nullopt) << batch;
        EXPECT_EQ(t.entryCount(), 8u) << batch;
    }
}

TEST(IndexForget, RootUnknownAndRepeatedPathsAreNotFound) {
    Tree t;
    for (const char* p : {"/", "/nope", "/a/b/f/deeper", "a/b", ""})
        EXPECT_EQ(t.index->forgetChecked(p), ForgetResult::notFound) << p;
    EXPECT_EQ(t.entryCount(), 11u);
    EXPECT_EQ(t.index->forgetChecked("/a/b"), ForgetResult::removed);
    EXPECT_EQ(t.index->forgetChecked("/a/b"), ForgetResult::notFound);
    EXPECT_FALSE(t.index->forget("/a/b/f"));
    EXPECT_EQ(t.scanTotal(), 3500u);
}

TEST(IndexForget, RemovalByTheOtherProgramIsNotSubtractedTwice) {
    Tree t;
    auto other = Index::open(t.file);  // the other program's connection to the same file
    EXPECT_EQ(other->forgetChecked("/a/c"), ForgetResult::removed);
    EXPECT_EQ(t.index->forgetChecked("/a/c"), ForgetResult::notFound);
    EXPECT_EQ(t.sizes(1), (Tree::Sizes{4096, 2, 0}));
    EXPECT_EQ(t.entryCount(), 5u);
}

TEST(IndexForget, WriteLockHeldElsewhereFailsAndChangesNothing) {
    Tree t;
    // The index waits out SQLite's busy timeout before it gives up; here its connection gives up at the
    // first refusal instead, and counts the refusals.
    int refusals = 0;
    {
        CapturedConnection capture;
        t.index = Index::open(t.file);
        sqlite3_busy_handler(
            capture.db(), [](void* count, int) { return ++*static_cast<int*>(count), 0; }, &refusals);
    }
    sqlite3* db = nullptr;
    sqlite3_open(t.file.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(t.index->forgetChecked("/a/b/f"), ForgetResult::failed);
    EXPECT_GT(refusals, 0);  // it failed on the lock, and would have waited for it
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_TRUE(t.index->entry(4));
    EXPECT_EQ(t.sizes(1), (Tree::Sizes{7596, 6, 0}));
    EXPECT_EQ(t.entryCount(), 11u);
}

TEST(IndexForget, FailureMidwayRollsBackOnFileAndInMemory) {
    for (bool inMemory : {false, true}) {
        CapturedConnection conn;
        Tree t(inMemory);
        // The last statement of the removal fails after the rows are deleted and the folders lowered.
        ASSERT_EQ(conn.exec("CREATE TRIGGER refuse BEFORE UPDATE ON scan BEGIN SELECT RAISE(ABORT,'no'); END"),
                  SQLITE_OK);
        EXPECT_EQ(t.index->forgetChecked("/a/c"), ForgetResult::failed) << inMemory;
        EXPECT_TRUE(t.index->entry(10)) << inMemory;
        EXPECT_EQ(t.sizes(1), (Tree::Sizes{7596, 6, 0})) << inMemory;
        EXPECT_EQ(t.sizes(5), (Tree::Sizes{3500, 4, 3000})) << inMemory;
        EXPECT_EQ(t.index->path(10), "/a/c/sub/w");
    }
}

TEST(IndexForget, ReadOnlyIndexFails) {
    Tree t;
    auto readOnly = Index::open(t.file, true);
    EXPECT_EQ(readOnly->forgetChecked("/a/b/f"), ForgetResult::failed);
    EXPECT_TRUE(t.index->entry(4));
}

// A batch sums the totals above its paths and writes them once: whatever the batch holds (a folder with
// something below it, either way round, siblings, a repeated hard link), every row and total ends as
// when the same paths are forgotten one at a time.
TEST(IndexForget, ABatchEndsAsTheSamePathsOneAtATime) {
    const std::vector<std::vector<std::string>> batches = {
        {"/a/b/f", "/a/c/x", "/a/c/sub/w", "/a/link"},
        {"/a/c/sub/w", "/a/c/sub", "/a/c"},
        {"/a/c", "/a/c/sub/w", "/a/b/f"},
        {"/a/c/x", "/nope", "/a/c/x", "/a/c/y"},
        // A folder the batch met on the way and then removed: what lay in it is gone too.
        {"/a/c/x", "/a/c", "/a/c/y", "/a/c/sub/w"},
        {"/a/c/sub/w", "/a/c/x", "/a/c//y", "/a/c/z/", "/a/c/sub", "/a/c/sub/w", "/a/b/f"},
    };
    for (const auto& paths : batches) {
        Tree batch, single;
        std::vector<ForgetResult> expected;
        for (const auto& p : paths) expected.push_back(single.index->forgetChecked(p));
        EXPECT_EQ(batch.index->forgetCheckedAll(paths), expected) << paths.front();
        for (int64_t id = 1; id <= 11; ++id) EXPECT_EQ(batch.sizes(id), single.sizes(id)) << paths.front() << " id " << id;
        EXPECT_EQ(batch.entryCount(), single.entryCount()) << paths.front();
        EXPECT_EQ(batch.scanTotal(), single.scanTotal()) << paths.front();
    }
}

// Ids handed in with the paths spare walking the paths again, but never decide what goes: an id of
// another entry, of a row already gone or of none at all ends as the path alone would.
TEST(IndexForget, KnownIdsEndAsThePathsAlone) {
    using Known = std::vector<std::optional<int64_t>>;
    const std::vector<std::pair<std::vector<std::string>, Known>> batches = {
        {{"/a/b/f", "/a/c", "/a/link"}, {4, 5, 11}},
        {{"/a/b/f", "/a/c/y"}, {6, 9}},                    // ids of other entries
        {{"/a/c", "/a/c/x", "/a/c/sub/w"}, {5, 6, 10}},    // rows gone with a folder earlier in the batch
        {{"/a/c/z", "/nope", "/a/c/x"}, {999, 7, std::nullopt}},
        {{"/a/c/x", "/a/c/y", "/a/c/z"}, {6}},             // fewer ids than paths
    };
    for (const auto& [paths, known] : batches) {
        Tree batch, single;
        std::vector<ForgetResult> expected;
        for (const auto& p : paths) expected.push_back(single.index->forgetChecked(p));
        EXPECT_EQ(batch.index->forgetCheckedAll(paths, known), expected) << paths.front();
        for (int64_t id = 1; id <= 11; ++id) EXPECT_EQ(batch.sizes(id), single.sizes(id)) << paths.front() << " id " << id;
        EXPECT_EQ(batch.entryCount(), single.entryCount()) << paths.front();
        EXPECT_EQ(batch.scanTotal(), single.scanTotal()) << paths.front();
    }
}

// One path of a batch that fails leaves the others removed, as each path stands on its own.
TEST(IndexForget, APathOfABatchThatFailsLeavesTheOthersRemoved) {
    for (bool inMemory : {false, true}) {
        CapturedConnection conn;
        Tree t(inMemory);
        ASSERT_EQ(conn.exec("CREATE TRIGGER refuse BEFORE DELETE ON entries WHEN old.id = 10 BEGIN SELECT RAISE(ABORT,'no'); END"),
                  SQLITE_OK);
        EXPECT_EQ(t.index->forgetCheckedAll({"/a/b/f", "/a/c", "/a/link"}),
                  (std::vector<ForgetResult>{ForgetResult::removed, ForgetResult::failed, ForgetResult::removed}))
            << inMemory;
        EXPECT_EQ(t.index->entry(4), std::nullopt) << inMemory;
        EXPECT_TRUE(t.index->entry(10)) << inMemory;
        EXPECT_EQ(t.sizes(5), (Tree::Sizes{3500, 4, 3000})) << inMemory;
        EXPECT_EQ(t.sizes(1), (Tree::Sizes{3500, 4, 0})) << inMemory;
        EXPECT_EQ(t.entryCount(), 9u) << inMemory;
    }
}

// Subtrees put back in one batch raise the totals above them, summed and written once per folder: the
// tree ends as before they were taken out. An item whose rows cannot all go in leaves none of its rows and
// none of its increases, and the others of the batch still go in.
TEST(IndexRestore, ABatchPutBackEndsAsBeforeAndAnItemThatFailsLeavesNothing) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "one item fails" : "every item goes in");
        CapturedConnection conn;
        Tree t;
        const std::vector<std::string> paths = {"/", "/a", "/a/b", "/a/c", "/a/c/sub"};
        const auto sizesAt = [&](const std::string& path) {
            const auto id = t.index->resolve(path);
            return id ? t.sizes(*id) : Tree::Sizes{~0ULL, ~0ULL, ~0ULL};
        };
        std::vector<Tree::Sizes> before;
        for (const auto& p : paths) before.push_back(sizesAt(p));
        ASSERT_EQ(t.index->forgetCheckedAll({"/a/b/f", "/a/c", "/a/link"}),
                  std::vector<ForgetResult>(3, ForgetResult::removed));
        // (The last row of /a/c refused: the five before it are in by then.)
        if (failing) {
            ASSERT_EQ(conn.exec("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN new.name = 'w' "
                                "BEGIN SELECT RAISE(ABORT,'no'); END"),
                      SQLITE_OK);
        }

        const auto top = [](Row r) {
            r.parentID.reset();
            return r;
        };
        Row link = top(fileRow(1, 1, "link", 0));
        link.isHardlinkDup = true;
        std::vector<std::pair<std::string, std::vector<Row>>> items;
        items.emplace_back("/a/b", std::vector<Row>{top(fileRow(1, 1, "f", 4096))});
        items.emplace_back("/a", std::vector<Row>{folderRow(1, std::nullopt, "c", 3500, 4, 3000), fileRow(2, 1, "x", 1000),
                                                  fileRow(3, 1, "y", 1000), fileRow(4, 1, "z", 1000),
                                                  folderRow(5, 1, "sub", 500, 1, 500), fileRow(6, 5, "w", 500)});
        items.emplace_back("/a", std::vector<Row>{link});
        EXPECT_EQ(t.index->addSubtrees(std::move(items)), (std::vector<bool>{true, !failing, true}));

        if (!failing) {
            for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(sizesAt(paths[i]), before[i]) << paths[i];
            EXPECT_EQ(t.entryCount(), 11u);
            EXPECT_EQ(t.scanTotal(), 7596u);
        } else {
            EXPECT_FALSE(t.index->resolve("/a/c"));
            EXPECT_TRUE(t.index->search("x", 0, std::nullopt, 10).empty()) << "none of its rows";
            EXPECT_EQ(sizesAt("/a/b"), before[2]);
            EXPECT_EQ(sizesAt("/a"), (Tree::Sizes{4096, 2, 0}));
            EXPECT_EQ(sizesAt("/"), (Tree::Sizes{4096, 2, 0}));
            EXPECT_EQ(t.entryCount(), 5u);
            EXPECT_EQ(t.scanTotal(), 4096u);
        }
    }
}

// While a read hold lives, the object's reads share one read transaction: another program's write waits
// for its end. A write of the object itself goes through meanwhile, and the reads after it share a
// transaction again.
TEST(IndexReadHold, KeepsOthersWritesWaitingUntilItEndsAndNeverBlocksItsOwn) {
    Tree t;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(t.file.c_str(), &other), SQLITE_OK);
    auto otherWrites = [&] {
        if (sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE entries SET self_alloc = self_alloc WHERE id = 1",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), false;
        if (sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    {
        Index::ReadHold hold = t.index->holdReads();
        Index::ReadHold inner = t.index->holdReads();
        EXPECT_EQ(t.index->path(10), "/a/c/sub/w");
        inner.release();
        EXPECT_FALSE(otherWrites()); // no busy timeout on that connection: the shared lock refuses at once
        EXPECT_EQ(t.index->resolve("/a/c/x"), 6);
        EXPECT_EQ(t.index->forgetChecked("/a/c/x"), ForgetResult::removed);
        EXPECT_EQ(t.index->resolve("/a/c/x"), std::nullopt);
        EXPECT_EQ(t.sizes(5), (Tree::Sizes{2500, 3, 2000}));
        EXPECT_FALSE(otherWrites());
    }
    EXPECT_TRUE(otherWrites());
    {
        Index::ReadHold hold = t.index->holdReads();
        EXPECT_EQ(t.index->path(10), "/a/c/sub/w");
    }
    EXPECT_TRUE(otherWrites());
    sqlite3_close(other);
}

// Many paths looked up at once get the answers of one look-up each, in order, with and without a hold
// (whose look-ups share what they walked through) and after a removal within the hold.
TEST(IndexResolveAll, AnswersAsOneLookUpPerPath) {
    Tree t;
    const std::vector<std::string> paths{"/", "/a/c/sub/w", "/a/b", "/a/c/sub/w/", "/a/nothing", "/a/c/x/y",
                                         "elsewhere", "/a/c/sub", "/a/c/x"};
    const std::vector<std::optional<int64_t>> expected{1, 10, 3, 10, std::nullopt, std::nullopt, std::nullopt, 9, 6};
    EXPECT_EQ(t.index->resolveAll(paths), expected);
    Index::ReadHold hold = t.index->holdReads();
    EXPECT_EQ(t.index->resolveAll(paths), expected);
    ASSERT_EQ(t.index->forgetChecked("/a/c/sub"), ForgetResult::removed);
    std::vector<std::optional<int64_t>> after = expected;
    after[1] = after[3] = after[7] = std::nullopt;
    EXPECT_EQ(t.index->resolveAll(paths), after);
}

}  // namespace IndexForgetTest
