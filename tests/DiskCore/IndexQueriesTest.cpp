/*
 * Checks how an index turns ids into paths, paths into ids and a folder into its sorted children.
 * The tests share one five-row tree under a chosen root, except the one that leaves the index
 * unfinished.
 */
#include "Index.h"
#include "IndexTestRows.h"

#include <gtest/gtest.h>

namespace {

// root(1) "<root>"
//   a(2)
//     b(3)
//       f.txt(4) 4096
//   c.bin(5) 100
std::shared_ptr<Index> smallTree(const std::string& root) {
    // Folders come after what they hold and the root comes last. Totals roll up: 4096 from f.txt
    // passes through b and a, and c.bin's 100 makes the root's 4196. The last argument counts
    // direct files only, hence 0 for a.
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

}  // namespace

// Joining below "/" must not double the slash, while "/Volumes/Work" needs one added. The unknown
// id 99 gives an empty path.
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

// Case counts, a relative path finds nothing, and a file has nothing below it. "/Volumes/Workshop"
// shares the root's leading text but not its folder, so a bare prefix match would fail here.
TEST(IndexQueries, ResolveNormalisesSlashesAndRejectsOutsidePaths) {
    struct Case { std::string root; std::string path; std::optional<int64_t> id; };
    for (const Case& c : std::vector<Case>{
             {"/", "/", 1}, {"/", "/a", 2}, {"/", "/a/", 2}, {"/", "/a//b", 3}, {"/", "//a/b/f.txt", 4},
             {"/", "a/b", std::nullopt}, {"/", "", std::nullopt}, {"/", "/A", std::nullopt},
             {"/", "/a/x", std::nullopt}, {"/", "/a/b/f.txt/more", std::nullopt},
             {"/Volumes/Work", "/Volumes/Work", 1}, {"/Volumes/Work", "/Volumes/Work/", 1},
             {"/Volumes/Work", "/Volumes/Work/a/b", 3}, {"/Volumes/Work", "/Volumes/Workshop", std::nullopt},
             {"/Volumes/Work", "/a", std::nullopt}}) {
        auto index = smallTree(c.root);
        EXPECT_EQ(index->resolve(c.path), c.id) << c.root << " " << c.path;
    }
}

// Without finish the index has no summary, so even a stored root row can't be resolved.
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
    // The limit cuts the list, and zero empties it. A file and an unknown id have no children.
    EXPECT_EQ(index->children(1, 1).size(), 1u);
    EXPECT_TRUE(index->children(1, 0).empty());
    EXPECT_TRUE(index->children(4, 10).empty());
    EXPECT_TRUE(index->children(99, 10).empty());
}
