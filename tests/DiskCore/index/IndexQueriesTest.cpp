/*
 * Checks the read queries of Index against small hand-built trees whose right answers can be
 * worked out by eye. Rows go in through append, and finish then stores the summary, without which
 * resolve and scanID answer nothing. From there ids are turned into paths, paths into ids, and
 * folders and files are listed by size, name or repeated size. Some tests remove entries, open a
 * database without tables, or edit the file with plain SQLite between closing and reopening the
 * index. The last ones look at the query plans and at a second, read-only connection.
 */
#include "index/Index.h"
#include "IndexTestConnection.h"
#include "IndexTestRows.h"
#include "TempDir.h"

#include <sqlite3.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace IndexQueriesTest {

// root(1) "<root>"
//   a(2)
//     b(3)
//       f.txt(4) 4096
//   c.bin(5) 100
std::shared_ptr<Index> smallTree(const std::string& root) {
    // Rows are given deepest first and the root last, so a row may arrive before its parent.
    // Folder totals must agree with the files by hand: 4096 for f.txt passes up through b and a,
    // and c.bin adds 100 at the root, giving 4196 in two files.
    auto index = Index::createInMemory();
    index->append(std::vector<Row>{
        fileRow(4, 3, "f.txt", 4096),
        folderRow(3, 2, "b", 4096, 1, 4096),
        folderRow(2, 1, "a", 4096, 1, 0),
        fileRow(5, 1, "c.bin", 100),
        folderRow(1, std::nullopt, root, 4196, 2, 100),
    });
    ScanSummary s;
    s.root = root;
    s.entryCount = 5;
    s.totalAlloc = 4196;
    index->finish(s);
    return index;
}

// A root of "/" already ends in the separator, so joining must give "/a" and not "//a", while
// "/Volumes/Work" needs one added. Id 99 has no row and gives an empty string.
TEST(IndexQueries, PathBuildingForBothRootKinds) {
    struct Case { std::string root; int64_t id; std::string path; };
    for (const Case& c : std::vector<Case>{
             {"/", 1, "/"}, {"/", 2, "/a"}, {"/", 4, "/a/b/f.txt"}, {"/", 99, ""},
             {"/Volumes/Work", 1, "/Volumes/Work"}, {"/Volumes/Work", 3, "/Volumes/Work/a/b"},
             {"/Volumes/Work", 5, "/Volumes/Work/c.bin"}}) {
        auto index = smallTree(c.root);
        EXPECT_EQ(index->path(c.id), c.path) << c.root << " " << c.id;
    }
}

// paths answers as path does, one id at a time, in the order asked: shared folders, repeats, the root,
// ids without a row, and a folder first met as a parent and then asked for itself.
TEST(IndexQueries, PathsOfManyAnswerAsOneByOne) {
    for (const std::string root : {"/", "/Volumes/Work"}) {
        auto index = smallTree(root);
        const std::vector<int64_t> ids{4, 3, 2, 5, 1, 99, 4, 3, 0, 2};
        std::vector<std::string> expected;
        // The expected list comes from path itself, so this only proves that the two agree; the
        // literal paths are checked in the test above.
        for (const int64_t id : ids) expected.push_back(index->path(id));
        EXPECT_EQ(index->paths(ids), expected) << root;
        EXPECT_TRUE(index->paths({}).empty());
    }
}

struct ResolveCase { std::string root; std::string path; std::optional<int64_t> id; };

// Shared by the two resolve tests below. "/Volumes/Workshop" begins with the text of the root
// "/Volumes/Work" but is no path inside it, so a plain prefix comparison would fail here. Others
// go one name past a file, start without a slash, or differ only in case.
const std::vector<ResolveCase>& resolveCases() {
    static const std::vector<ResolveCase> cases{
        {"/", "/", 1}, {"/", "/a", 2}, {"/", "/a/", 2}, {"/", "/a//b", 3}, {"/", "//a/b/f.txt", 4},
        {"/", "a/b", std::nullopt}, {"/", "", std::nullopt}, {"/", "/A", std::nullopt},
        {"/", "/a/x", std::nullopt}, {"/", "/a/b/f.txt/more", std::nullopt}, {"/", "/a/b/f.txt", 4},
        {"/", "/a//b/f.txt", 4}, {"/", "/a/b//f.txt", 4}, {"/", "/a/b/", 3}, {"/", "/c.bin", 5},
        {"/Volumes/Work", "/Volumes/Work", 1}, {"/Volumes/Work", "/Volumes/Work/", 1},
        {"/Volumes/Work", "/Volumes/Work/a/b", 3}, {"/Volumes/Work", "/Volumes/Workshop", std::nullopt},
        {"/Volumes/Work", "/a", std::nullopt}, {"/Volumes/Work", "/Volumes/Work/a/b/f.txt", 4},
        {"/Volumes/Work", "/Volumes/Work/c.bin", 5}, {"/Volumes/Work", "/Volumes/Workshop/a", std::nullopt},
        {"/Volumes/Work", "/Volumes/Work/a/c.bin", std::nullopt}};
    return cases;
}

TEST(IndexQueries, ResolveNormalisesSlashesAndRejectsOutsidePaths) {
    for (const ResolveCase& c : resolveCases()) {
        auto index = smallTree(c.root);
        EXPECT_EQ(index->resolve(c.path), c.id) << c.root << " " << c.path;
    }
}

// Inside one read transaction the folders walked to are remembered: every answer is still the one given
// without it, whatever was asked before (both orders), and a removal (which ends the transaction) is seen.
TEST(IndexQueries, ResolveInsideAReadHoldAnswersAsWithout) {
    for (const std::string root : {"/", "/Volumes/Work"}) {
        for (bool reversed : {false, true}) {
            auto index = smallTree(root);
            std::vector<ResolveCase> cases;
            for (const auto& c : resolveCases())
                if (c.root == root) cases.push_back(c);
            // Going backwards asks for deep paths and misses in a different order, so an answer
            // that leaned on what an earlier lookup had remembered would show up.
            if (reversed) std::reverse(cases.begin(), cases.end());
            Index::ReadHold hold = index->holdReads();
            for (const ResolveCase& c : cases) EXPECT_EQ(index->resolve(c.path), c.id) << root << " " << c.path;
            // With the root "/" the prefix is empty, so the path is "/a/b"; otherwise it is
            // "/Volumes/Work/a/b".
            const std::string top = root == "/" ? "" : root;
            ASSERT_EQ(index->forgetChecked(top + "/a/b"), ForgetResult::removed);
            // b was walked to in the loop above, so a remembered id 3 that outlived the removal
            // would still lead to f.txt. Its parent a keeps id 2.
            EXPECT_EQ(index->resolve(top + "/a/b/f.txt"), std::nullopt) << root;
            EXPECT_EQ(index->resolve(top + "/a/b"), std::nullopt) << root;
            EXPECT_EQ(index->resolve(top + "/a"), 2) << root;
        }
    }
}

// The rows are there but finish is never called, so even "/" has no id.
TEST(IndexQueries, ResolveWithoutSummaryIsNothing) {
    auto index = Index::createInMemory();
    index->append(std::vector<Row>{folderRow(1, std::nullopt, "/"), fileRow(2, 1, "a", 1)});
    EXPECT_EQ(index->resolve("/"), std::nullopt);
    EXPECT_EQ(index->resolve("/a"), std::nullopt);
    EXPECT_EQ(index->scanID(), std::nullopt);
}

TEST(IndexQueries, ChildrenLargestFirst) {
    auto index = smallTree("/");
    auto kids = index->children(1, 10);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].name, "a");
    EXPECT_EQ(kids[1].name, "c.bin");
    // The second argument caps the count, and 0 gives an empty list rather than an unlimited one.
    // A file (4) and an id without a row (99) both have no children.
    EXPECT_EQ(index->children(1, 1).size(), 1u);
    EXPECT_TRUE(index->children(1, 0).empty());
    EXPECT_TRUE(index->children(4, 10).empty());
    EXPECT_TRUE(index->children(99, 10).empty());
}

Row namedFile(int64_t id, const std::string& name, uint64_t alloc) { return fileRow(id, 1, name, alloc); }

// Takes the rows by value because it adds the root to them. Callers must leave id 1 free and hang
// their rows below it. The root's size and file count are just 1, not sums of the rows, so no test
// here should rely on them as totals.
std::shared_ptr<Index> finished(std::vector<Row> rows) {
    rows.push_back(folderRow(1, std::nullopt, "/", 1, 1));
    return finishedInMemory(rows, "/");
}

// Keeps the order of the entries, so comparing the result checks ranking as well as membership.
std::vector<std::string> names(const std::vector<EntryInfo>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

TEST(IndexQueries, SearchEscapesLikeAndFoldsAsciiOnly) {
    Row link = namedFile(9, "report 50% final", 0);
    link.isHardlinkDup = true;  // a repeated hard link, counted as 0 bytes
    link.totalAlloc = 0;
    Row folder = folderRow(10, 1, "Reports", 5000, 2);
    auto index = finished({namedFile(2, "report 50% done", 400), namedFile(3, "report 5000", 300),
                           namedFile(4, "a_b.txt", 200), namedFile(5, "axb.txt", 100),
                           namedFile(6, "back\\slash", 50), namedFile(7, "\xc3\x89t\xc3\xa9.txt", 40),
                           namedFile(8, "MiXeD.TXT", 30), link, folder});
    struct Case { std::string fragment; uint64_t minSize; std::optional<EntryKind> kind; std::vector<std::string> hits; };
    // Unescaped, the % in "50%" would also match "report 5000", and the _ in "a_b" would match
    // "axb.txt". A minimum size of 1 drops the link counted as 0 bytes. The largest 64-bit value
    // would become -1 if read as signed, and every row would then pass the size filter.
    for (const Case& c : std::vector<Case>{
             {"50%", 0, std::nullopt, {"report 50% done", "report 50% final"}},
             {"50%", 1, std::nullopt, {"report 50% done"}},
             {"a_b", 0, std::nullopt, {"a_b.txt"}},
             {"\\", 0, std::nullopt, {"back\\slash"}},
             {"mixed.txt", 0, std::nullopt, {"MiXeD.TXT"}},
             {"REPORT", 0, EntryKind::directory, {"Reports"}},
             {"\xc3\xa9t\xc3\xa9", 0, std::nullopt, {}},  // no case folding beyond ASCII
             {"\xc3\x89t\xc3\xa9", 0, std::nullopt, {"\xc3\x89t\xc3\xa9.txt"}},
             {"report", 350, EntryKind::file, {"report 50% done"}},
             {"report", 0xFFFFFFFFFFFFFFFFULL, std::nullopt, {}},  // clamped, not wrapped around
         }) {
        EXPECT_EQ(names(index->search(c.fragment, c.minSize, c.kind, 100)), c.hits) << c.fragment;
    }
    EXPECT_EQ(index->search("", 0, std::nullopt, 100).size(), 10u);  // every row, the root too
    // Eight of the rows are files, and the hard link at 0 bytes falls below the minimum, leaving
    // seven.
    EXPECT_EQ(index->search("", 1, EntryKind::file, 100).size(), 7u);
    EXPECT_EQ(index->search("", 0, std::nullopt, 3).size(), 3u);
}

// Two files are listed when they share a logical size, but the hard link and the clone must not
// make a pair with their source. Both have a rawAlloc above the size they are counted at: 8192
// against 0, and 16384 against 4096.
TEST(IndexQueries, RepeatedSizeCandidates) {
    Row original = namedFile(2, "original", 8192);
    Row hardlink = namedFile(3, "hardlink", 0);  // second link to `original`
    hardlink.logicalSize = 8192;
    hardlink.isHardlinkDup = true;
    hardlink.rawAlloc = 8192;
    Row cloneSrc = namedFile(4, "clone-src", 16384);
    Row clone = namedFile(5, "clone", 4096);  // later clone counted at its private size
    clone.logicalSize = 16384;
    clone.rawAlloc = 16384;
    Row copyA = namedFile(6, "copyA", 12288);
    Row copyB = namedFile(7, "copyB", 12288);
    Row smallA = namedFile(8, "smallA", 10);
    Row smallB = namedFile(9, "smallB", 10);
    Row dirA = folderRow(10, 1, "dirA", 12288);  // folders never count
    dirA.logicalSize = 12288;
    dirA.allocSize = 12288;
    auto index = finished({original, hardlink, cloneSrc, clone, copyA, copyB, smallA, smallB, dirA});

    auto got = names(index->filesWithRepeatedSize(100));
    // copyA and copyB have the same size, so their order is not part of the check; sorting makes
    // the comparison independent of it.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"copyA", "copyB"}));
    auto all = index->filesWithRepeatedSize(0);
    // With no minimum the two files of 10 bytes join the two copies, which makes four. dirA has
    // the copies' 12288 too and is still left out.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].logicalSize, 12288u);  // largest first
    EXPECT_EQ(all[3].logicalSize, 10u);
    EXPECT_TRUE(index->filesWithRepeatedSize(0xFFFFFFFFFFFFFFFFULL).empty());
}

TEST(IndexQueries, RankedLists) {
    Row big = namedFile(2, "big", 9000);
    Row mid = namedFile(3, "mid", 5000);
    Row dense = folderRow(4, 1, "dense", 7000, 3, 7000);
    Row sparse = folderRow(5, 1, "sparse", 20000, 10, 10);
    auto index = finished({big, mid, dense, sparse});
    EXPECT_EQ(names(index->largestFiles(600)), (std::vector<std::string>{"big", "mid"}));
    EXPECT_EQ(names(index->largestFiles(1)), (std::vector<std::string>{"big"}));
    // sparse is far larger in total, 20000 against 7000, yet comes second, so this list is not
    // ranked by total size.
    EXPECT_EQ(names(index->densestDirectories(2)), (std::vector<std::string>{"dense", "sparse"}));
    // The minimum is inclusive: dense at exactly 7000 stays and mid at 5000 goes. Files and
    // folders are ranked together, 20000, 9000, 7000.
    EXPECT_EQ(names(index->largeChildren(1, 7000, 10)), (std::vector<std::string>{"sparse", "big", "dense"}));
    EXPECT_EQ(names(index->largeChildren(1, 7001, 1)), (std::vector<std::string>{"sparse"}));
    EXPECT_TRUE(index->largeChildren(1, 0xFFFFFFFFFFFFFFFFULL, 10).empty());
}

TEST(IndexQueries, DatabaseWithoutTablesGivesEmptyAnswers) {
    TempDir dir;
    auto index = Index::open(dir / "empty.sqlite");  // read-write on a missing path: an empty database
    EXPECT_EQ(index->path(1), "");
    // Even here paths gives one string for each id asked, so callers can match results to ids by
    // position.
    EXPECT_EQ(index->paths({1, 2}), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(index->resolve("/"), std::nullopt);
    EXPECT_EQ(index->entry(1), std::nullopt);
    EXPECT_TRUE(index->children(1, 10).empty());
    EXPECT_TRUE(index->largeChildren(1, 0, 10).empty());
    EXPECT_TRUE(index->largestFiles(10).empty());
    EXPECT_TRUE(index->densestDirectories(10).empty());
    EXPECT_TRUE(index->filesWithRepeatedSize(0).empty());
    EXPECT_TRUE(index->search("", 0, std::nullopt, 10).empty());
    EXPECT_TRUE(index->errors(10).empty());
    EXPECT_EQ(index->summary(), std::nullopt);
    EXPECT_EQ(index->rootID(), std::nullopt);
    EXPECT_EQ(index->scanID(), std::nullopt);
    // Nothing to remove is notFound, unlike the failed that a read-only reader gives further down.
    EXPECT_EQ(index->forgetChecked("/a"), ForgetResult::notFound);
}

TEST(IndexQueries, PathStopsOnAParentCycle) {
    TempDir dir;
    std::string file = dir / "scan.sqlite";
    {
        // The inner block lets go of the index before the file is edited through a separate SQLite
        // connection.
        auto index = Index::create(file);
        index->append(std::vector<Row>{folderRow(1, std::nullopt, "/"), folderRow(2, 1, "a"), folderRow(3, 2, "b")});
        ScanSummary s;
        s.root = "/";
        index->finish(s);
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // a now has b as its parent, so going up from 3 runs 3, 2, 3 and never reaches the root. Going
    // down from the root fails too, since a is no longer a child of 1.
    sqlite3_exec(db, "UPDATE entries SET parent_id=3 WHERE id=2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto index = Index::open(file);
    EXPECT_EQ(index->path(3), "");
    EXPECT_EQ(index->resolve("/a/b"), std::nullopt);
    EXPECT_EQ(index->path(1), "/");
    // The root asked for between broken ids still gets its own path.
    EXPECT_EQ(index->paths({3, 1, 2, 3}), (std::vector<std::string>{"", "/", "", ""}));
}

// A folder whose row is gone leaves the names below it, as path gives them.
TEST(IndexQueries, PathsBelowAMissingRowAnswerAsPath) {
    TempDir dir;
    std::string file = dir / "scan.sqlite";
    {
        auto index = Index::create(file);
        index->append(std::vector<Row>{folderRow(1, std::nullopt, "/"), folderRow(2, 1, "a"), folderRow(3, 2, "b"),
                                       fileRow(4, 3, "f", 1), fileRow(5, 2, "g", 1)});
        ScanSummary s;
        s.root = "/";
        index->finish(s);
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "DELETE FROM entries WHERE id=2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto index = Index::open(file);
    // f.txt's counterpart f comes first, so b is met as a parent before it is asked for itself,
    // and its incomplete path must be reused correctly.
    const std::vector<int64_t> ids{4, 5, 3, 2, 1, 4};
    std::vector<std::string> expected;
    for (const int64_t id : ids) expected.push_back(index->path(id));
    // With a gone the climb from f ends at b, giving "b/f" without a leading slash. Id 2 itself
    // has no row and gives an empty string.
    EXPECT_EQ(expected, (std::vector<std::string>{"b/f", "g", "b", "", "/", "b/f"}));
    EXPECT_EQ(index->paths(ids), expected);
}

TEST(IndexQueries, NamesAreBytesKeptAsTheyAre) {
    const std::string latin1("caf\xe9", 4);              // not valid UTF-8
    const std::string decomposed("cafe\xcc\x81", 6);      // e + combining accent, distinct from the composed form
    const std::string composed("caf\xc3\xa9", 5);
    Row dir = folderRow(2, 1, latin1, 30, 3);
    auto index = finished({dir, fileRow(3, 2, decomposed, 10), fileRow(4, 2, composed, 20)});
    EXPECT_EQ(index->path(3), "/" + latin1 + "/" + decomposed);
    EXPECT_EQ(index->resolve("/" + latin1 + "/" + composed), 4);
    EXPECT_EQ(index->resolve("/" + latin1 + "/" + decomposed), 3);
    // The folder's name ends in the single byte e9, while this path spells the same letter as two
    // bytes, so they must not match.
    EXPECT_EQ(index->resolve("/caf\xc3\xa9/" + composed), std::nullopt);
    EXPECT_EQ(names(index->search(latin1, 0, EntryKind::directory, 10)), (std::vector<std::string>{latin1}));
    EXPECT_EQ(index->forgetChecked("/" + latin1 + "/" + decomposed), ForgetResult::removed);
    // The folder held 10 and 20 bytes; removing the decomposed name takes off 10, while the
    // composed one stays.
    EXPECT_EQ(index->entry(2)->totalAlloc, 20u);
}

TEST(IndexQueries, EverySizeQueryUsesAnIndex) {
    // The statements the queries really run, caught as SQLite starts them, then asked for their plans.
    CapturedConnection conn;
    auto index = smallTree("/");
    std::vector<std::string> statements;
    // Tracing starts after the tree is built, so its inserts are not caught. sqlite3_sql returns
    // the text with its placeholders unfilled, which can be prepared again below without binding
    // values.
    sqlite3_trace_v2(
        conn.db(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* stmt, void*) {
            static_cast<std::vector<std::string>*>(context)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
            return 0;
        },
        &statements);
    index->children(1, 10);
    index->largeChildren(1, 1, 10);
    index->largestFiles(10);
    index->densestDirectories(10);
    index->filesWithRepeatedSize(0);
    index->resolve("/a/b/f.txt");
    index->entry(4);
    index->path(4);
    // Stopped before the loop below, so nothing can be appended to the vector while it is being
    // walked.
    sqlite3_trace_v2(conn.db(), 0, nullptr, nullptr);

    size_t checked = 0;
    for (const std::string& sql : statements) {
        if (sql.find("FROM entries") == std::string::npos) continue;
        ++checked;
        sqlite3_stmt* plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(conn.db(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr), SQLITE_OK)
            << sql;
        std::string steps;
        while (sqlite3_step(plan) == SQLITE_ROW)
            steps += std::string(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3))) + "\n";
        sqlite3_finalize(plan);
        // This text appears for a search and for a scan, provided an index is used. The loop after
        // it looks at each scan separately, because one plan may read entries more than once.
        EXPECT_NE(steps.find("entries USING"), std::string::npos) << sql << "\n" << steps;
        // A step that reads the whole table without an index is a "SCAN entries" not followed by "USING".
        const std::string indexed = "SCAN entries USING";
        for (size_t at = steps.find("SCAN entries"); at != std::string::npos; at = steps.find("SCAN entries", at + 1))
            EXPECT_EQ(steps.compare(at, indexed.size(), indexed), 0) << sql << "\n" << steps;
    }
    // Guards against an empty pass: if the text filter stopped matching, the loop would check
    // nothing and still succeed. Eight queries were run above.
    EXPECT_GE(checked, 8u);
}

// A second connection for a long read: it answers as the index does and sees each removal the index has
// committed, cannot write, holds no lock of the index's (it reads while the index holds its reads), and keeps
// the old file's answers when a fresh scan replaces the file. An in-memory index has none.
TEST(IndexQueries, ReaderAnswersAsTheIndexAndOnlyReads) {
    EXPECT_EQ(Index::createInMemory()->openReader(), nullptr);

    TempDir dir;
    const std::string file = dir / "scan.sqlite";
    // Each call creates the index at the same path, so the second call replaces the first scan's
    // file.
    const auto build = [&](const std::vector<Row>& rows) {
        auto index = Index::create(file);
        index->append(rows);
        ScanSummary s;
        s.root = "/";
        s.entryCount = static_cast<int64_t>(rows.size());
        index->finish(s);
        return index;
    };
    auto index = build({folderRow(1, std::nullopt, "/", 300, 3, 0), folderRow(2, 1, "a", 300, 2, 0),
                        fileRow(3, 2, "big", 200), fileRow(4, 2, "small", 100)});
    const std::shared_ptr<Index> reader = index->openReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(names(reader->largestFiles(10)), names(index->largestFiles(10)));
    EXPECT_EQ(reader->paths({3, 4, 1}), (std::vector<std::string>{"/a/big", "/a/small", "/"}));
    {
        const Index::ReadHold hold = index->holdReads();
        EXPECT_EQ(names(reader->largeChildren(2, 0, 10)), (std::vector<std::string>{"big", "small"}));
    }
    // The row exists, so the answer is failed and not notFound, and the path is still there
    // afterwards.
    EXPECT_EQ(reader->forgetChecked("/a/big"), ForgetResult::failed);
    EXPECT_EQ(reader->path(3), "/a/big");
    EXPECT_TRUE(index->forget("/a/big"));
    EXPECT_EQ(names(reader->largestFiles(10)), (std::vector<std::string>{"small"}));
    // The removal also lowers the folder's total, and the reader must see that change along with
    // the missing row.
    EXPECT_EQ(reader->entry(2)->totalAlloc, index->entry(2)->totalAlloc);

    index.reset();
    index = build({folderRow(1, std::nullopt, "/", 50, 1, 50), fileRow(2, 1, "new", 50)});
    // A reader does not follow a new scan: this one still lists small, and only a reader opened
    // from the new index lists new.
    EXPECT_EQ(names(reader->largestFiles(10)), (std::vector<std::string>{"small"}));
    EXPECT_EQ(names(index->openReader()->largestFiles(10)), (std::vector<std::string>{"new"}));
}

}  // namespace IndexQueriesTest
