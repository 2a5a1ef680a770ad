/*
 * Builds small real file trees in a temporary folder, indexes them, changes some of them behind
 * the index's back, and checks which duplicate groups the search reports. Most tests go through
 * treeRows, which turns the tree into rows, and then a Suggester with an empty rule set and the
 * tree's "home" folder as home. The index is a snapshot: whatever a test does to the disk after
 * indexing stands for a change since the scan. The stages reported on the way show which files
 * reached the full hash, which the groups alone can't tell. The last test runs the real scanner
 * instead, because reading folders is part of what it checks.
 */
#include "rules/Classifier.h"
#include "index/Index.h"
#include "IndexTestRows.h"
#include "util/Sha256.h"
#include "analysis/Suggester.h"
#include "scan/DiskScanner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace DuplicateFinderTest {

// The rows of a real tree: folders and regular files, as a scan would have recorded them, walked in name
// order (so of a file's hard links, the first by name is counted and the others are repeated links).
std::vector<Row> treeRows(const std::string& root) {
    std::vector<Row> rows;
    // Holds device and inode together, since inode numbers are unique only within one file system.
    std::set<std::pair<dev_t, ino_t>> counted;
    std::function<void(const std::string&, const std::string&, std::optional<int64_t>)> walk =
        [&](const std::string& path, const std::string& name, std::optional<int64_t> parent) {
            struct stat st {};
            // lstat doesn't follow links, so a symbolic link is neither a folder nor a regular
            // file below and gets no row.
            if (::lstat(path.c_str(), &st) != 0) return;
            Row r;
            // Ids are positions counted from 1, so a row must be pushed before the next id is
            // worked out. The root gets 1.
            r.id = static_cast<int64_t>(rows.size()) + 1;
            r.parentID = parent;
            r.name = name;
            r.mtime = static_cast<double>(st.st_mtime);
            r.atime = static_cast<double>(st.st_atime);
            r.inode = st.st_ino;
            if (S_ISDIR(st.st_mode)) {
                r.kind = EntryKind::directory;
                rows.push_back(r);
                std::vector<std::string> names;
                for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename());
                // directory_iterator gives names in no fixed order. Sorting fixes the ids and
                // decides which of a file's links is the counted one.
                std::sort(names.begin(), names.end());
                // The walk appends to rows and may move its storage. The parent id is taken from
                // the local r, which stays valid.
                for (const auto& n : names) walk(path + "/" + n, n, r.id);
            } else if (S_ISREG(st.st_mode)) {
                r.kind = EntryKind::file;
                // The allocated size is set to the byte length, not the blocks in use, so the rows
                // don't depend on the file system.
                r.logicalSize = r.allocSize = r.rawAlloc = r.totalAlloc = static_cast<uint64_t>(st.st_size);
                r.fileCount = 1;
                r.nlink = static_cast<uint32_t>(st.st_nlink);
                // Only files with two or more links enter the set. insert reports false from the
                // second link on.
                if (r.nlink >= 2 && !counted.insert({st.st_dev, st.st_ino}).second) {
                    r.isHardlinkDup = true;
                    // logicalSize and rawAlloc keep the real size. Only the amounts that add up
                    // into folder totals become zero, so the file isn't counted twice.
                    r.allocSize = r.totalAlloc = 0;
                }
                rows.push_back(r);
            }
        };
    // The root row has no parent and carries the whole path as its name.
    walk(root, root, std::nullopt);
    return rows;
}

// A small index of a real tree.
std::shared_ptr<Index> indexTree(const std::string& root) { return finishedInMemory(treeRows(root), root); }

// Creates missing parent folders and replaces an existing file. The stream is a temporary that
// closes at the end of its statement, so the bytes can be read by others once this returns.
std::string writeBytes(const TempDir& dir, const std::string& relative, const std::string& content) {
    const std::string p = dir / relative;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    return p;
}

// What one search returned, with the stages in the order they were reported.
struct SearchRun {
    std::vector<DuplicateGroup> groups;
    std::vector<DuplicateStage> stages;
};

// Indexes the whole temporary folder, not only "home", so files outside home are there for the
// search to leave out. `also` is called after each stage is recorded, while the search is still
// under way, which lets a test change the disk between two steps.
SearchRun findDuplicates(const TempDir& dir, std::function<void(const DuplicateStage&)> also = {}) {
    auto classifier = std::make_shared<const Classifier>(std::vector<Rule>{}, dir / "home");
    Suggester s(indexTree(dir.path()), classifier, dir / "home", {});
    SearchRun run;
    run.groups = s.duplicates(0, [&](const DuplicateStage& stage) {
        run.stages.push_back(stage);
        if (also) also(stage);
    });
    return run;
}

std::vector<std::string> relativePaths(const TempDir& dir, const DuplicateGroup& g) {
    std::vector<std::string> out;
    // Cuts the root and the slash after it, hence the + 1.
    for (const auto& f : g.files) out.push_back(f.path.substr(dir.path().size() + 1));
    return out;
}

// Stages count from 1: fullStages(2) gives (1, 2) and (2, 2), one for each file hashed whole.
std::vector<DuplicateStage> fullStages(int total) {
    std::vector<DuplicateStage> out;
    for (int i = 1; i <= total; ++i) out.push_back(DuplicateStage::fullHash(i, total));
    return out;
}

TEST(DuplicateFinder, PartialHashCoversBothEndsOnlyAboveTwiceTheirSize) {
    TempDir dir;
    // 131,072 bytes: only the first 64 KiB are hashed, so a difference at the end reaches the full pass.
    std::string a(131'072, 'x'), b = a;
    b.back() = 'y';
    // 131,073 bytes: the last 64 KiB count too, so a difference in the last byte ends it early.
    std::string c(131'073, 'x'), d = c;
    d.back() = 'y';
    // Same ends, different middle: reaches the full pass, never reported.
    std::string e(300'000, 'x'), f = e;
    // The first 64 KiB end at byte 65,536 and the last 64 KiB start at 234,464, so byte 150,000 is
    // in neither.
    f[150'000] = 'y';
    for (auto [name, content] : {std::pair{"a", &a}, {"b", &b}, {"c", &c}, {"d", &d}, {"e", &e}, {"f", &f}})
        writeBytes(dir, std::string("home/") + name + ".bin", *content);

    const SearchRun run = findDuplicates(dir);
    EXPECT_TRUE(run.groups.empty());
    std::vector<DuplicateStage> expected = {DuplicateStage::collecting()};
    // Four, not six: c and d were told apart by their partial hashes. Six files are also too few
    // for a partial-hash stage, the first of which comes at 25 files in ProgressSequence.
    for (const auto& s : fullStages(4)) expected.push_back(s);  // e, f (largest first), then a, b
    EXPECT_EQ(run.stages, expected);
}

TEST(DuplicateFinder, GroupsHashesAndOrderOnlyForUserContentInHome) {
    TempDir dir;
    // Different lengths keep the two sets apart from the start, and give the small file the larger
    // total waste.
    const std::string big(1'000'000, 'a'), other(1'500'000, 'b');
    // The first four paths count and the other seven don't. "homestead" begins with the letters of
    // "home", so a prefix check that ignored the slash would let it in.
    for (const char* p : {"home/x/3.bin", "home/a/1.bin", "home/m/2.bin", "home/top.bin",
                          // none of these is the user's own content in the home folder
                          "elsewhere/4.bin", "home/.hidden/5.bin", "home/.6.bin", "home/Documents/Library/7.bin",
                          "home/Pictures/Photos Library.PhotosLibrary/8.bin", "home/code/node_modules/9.bin",
                          "homestead/10.bin"})
        writeBytes(dir, p, big);
    writeBytes(dir, "home/Documents/library/b1.bin", other);  // folder names are case-sensitive: counts
    writeBytes(dir, "home/b2.bin", other);

    const SearchRun run = findDuplicates(dir);
    ASSERT_EQ(run.groups.size(), 2u);
    EXPECT_EQ(run.groups[0].hash, Sha256::hex(Sha256::of(big.data(), big.size())));
    EXPECT_EQ(run.groups[0].hash.size(), 64u);
    EXPECT_EQ(run.groups[0].size, 1'000'000u);
    // One of the four copies has to stay, so three times 1,000,000 bytes are wasted. That puts
    // this group before the one with larger files, which wastes only 1,500,000.
    EXPECT_EQ(run.groups[0].wastedBytes(), 3'000'000u);
    EXPECT_EQ(run.groups[0].id(), run.groups[0].hash);
    // Files within a group come in path order, not in the order they were written above.
    EXPECT_EQ(relativePaths(dir, run.groups[0]),
              (std::vector<std::string>{"home/a/1.bin", "home/m/2.bin", "home/top.bin", "home/x/3.bin"}));
    EXPECT_EQ(run.groups[1].hash, Sha256::hex(Sha256::of(other.data(), other.size())));
    EXPECT_EQ(run.groups[1].wastedBytes(), 1'500'000u);
    EXPECT_EQ(relativePaths(dir, run.groups[1]),
              (std::vector<std::string>{"home/Documents/library/b1.bin", "home/b2.bin"}));
    for (const auto& f : run.groups[0].files) EXPECT_EQ(f.id(), f.entry.id);
    // A group without files must give 0, the case where a count of copies minus one would go below
    // zero.
    EXPECT_EQ(DuplicateGroup{}.wastedBytes(), 0u);
}

TEST(DuplicateFinder, FileRemovedBetweenPassesIsDropped) {
    TempDir dir;
    const std::string ten(10'000, 'p'), twenty(20'000, 's');
    for (const char* p : {"home/p.bin", "home/q.bin", "home/r.bin"}) writeBytes(dir, p, ten);
    for (const char* p : {"home/s.bin", "home/t.bin"}) writeBytes(dir, p, twenty);

    const SearchRun run = findDuplicates(dir, [&](const DuplicateStage& stage) {
        // All five files share their size and start with a twin, so all reach the full pass. The
        // larger pair is hashed first, so r.bin and t.bin are removed before their turn.
        if (stage == DuplicateStage::fullHash(1, 5)) {
            std::filesystem::remove(dir / "home/r.bin");
            std::filesystem::remove(dir / "home/t.bin");
        }
    });
    // s.bin has lost its only twin and its group goes with it. The group of three shrinks to two
    // and wastes 10,000 bytes, not 20,000.
    ASSERT_EQ(run.groups.size(), 1u);
    EXPECT_EQ(relativePaths(dir, run.groups[0]), (std::vector<std::string>{"home/p.bin", "home/q.bin"}));
    EXPECT_EQ(run.groups[0].wastedBytes(), 10'000u);
}

// A name no file can have, from a damaged or forged index: cut at its NUL it would name another file, which
// would then be read, and shown and offered for removal under a path that does not exist.
TEST(DuplicateFinder, ANameWithANulIsNeverRead) {
    TempDir dir;
    const std::string content(5'000, 'n');
    for (const char* p : {"home/a.bin", "home/b.bin"}) writeBytes(dir, p, content);
    std::vector<Row> rows = treeRows(dir.path());
    const auto a = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.name == "a.bin"; });
    ASSERT_NE(a, rows.end());
    // Copying a.bin's row keeps its parent, size and kind, so the forged row is as good a
    // candidate as the real ones except for its name.
    Row forged = *a;
    forged.id = static_cast<int64_t>(rows.size()) + 1;
    // The length is given because a string built from the bare literal would end at the NUL: 5
    // characters, the NUL and 4 more make 10.
    forged.name = std::string("c.bin\0.txt", 10);
    // With a.bin's inode number the row could pass for another link of a.bin and be left out for
    // that reason instead of its name.
    forged.inode += 1000;
    rows.push_back(forged);
    writeBytes(dir, "home/c.bin", content);  // what the cut name would open: the same bytes, unknown to the index

    auto classifier = std::make_shared<const Classifier>(std::vector<Rule>{}, dir / "home");
    Suggester s(finishedInMemory(rows, dir.path()), classifier, dir / "home", {});
    const std::vector<DuplicateGroup> groups = s.duplicates(0, {});
    ASSERT_EQ(groups.size(), 1u);
    // A third path here would mean that the cut name had been opened and c.bin hashed.
    EXPECT_EQ(relativePaths(dir, groups[0]), (std::vector<std::string>{"home/a.bin", "home/b.bin"}));
}

TEST(DuplicateFinder, ProgressSequence) {
    TempDir dir;
    {
        // With nothing to compare, the collecting stage is still reported and no hashing stage
        // follows.
        const SearchRun none = findDuplicates(dir);
        EXPECT_TRUE(none.groups.empty());
        EXPECT_EQ(none.stages, std::vector<DuplicateStage>{DuplicateStage::collecting()});
    }
    // i / 2 gives neighbours the same letter: f0 and f1 hold 'A', f2 and f3 hold 'B'. That makes
    // 30 pairs, all of one size, so the partial hash has to tell them apart.
    for (int i = 0; i < 60; ++i)
        writeBytes(dir, "home/f" + std::to_string(i) + ".txt", std::string(1000, static_cast<char>('A' + i / 2)));
    const SearchRun run = findDuplicates(dir);
    // Partial hashing reports at 25 and 50 files, with no closing report at 60. The full pass then
    // reports each file, though 1,000 bytes were already covered by the partial hash.
    std::vector<DuplicateStage> expected = {DuplicateStage::collecting(), DuplicateStage::partialHash(25, 60),
                                            DuplicateStage::partialHash(50, 60)};
    for (const auto& s : fullStages(60)) expected.push_back(s);
    EXPECT_EQ(run.stages, expected);
    EXPECT_EQ(run.groups.size(), 30u);
}

TEST(DuplicateFinder, ChangedPathsNeitherHangNorFollowLinksNorTouchAccessTimes) {
    TempDir dir;
    const std::string content(100, 'z');
    for (const char* p : {"home/a.bin", "home/b.bin", "home/c.bin", "home/d.bin", "home/e.txt", "home/f.txt"})
        writeBytes(dir, p, content);
    // Taken while all six are still regular files, so the search meets the replaced ones only when
    // it opens them.
    auto index = indexTree(dir.path());
    // Since the scan: a FIFO (no writer), a link to an endless device and a link to a twin took three places.
    std::filesystem::remove(dir / "home/b.bin");
    // A plain open of a FIFO for reading waits until someone opens it for writing, which would
    // hang the search here.
    ASSERT_EQ(::mkfifo((dir / "home/b.bin").c_str(), 0600), 0);
    std::filesystem::remove(dir / "home/c.bin");
    std::filesystem::create_symlink("/dev/zero", dir / "home/c.bin");
    std::filesystem::remove(dir / "home/d.bin");
    // Followed, this link would show a.bin's own bytes as a second copy of it.
    std::filesystem::create_symlink(dir / "home/a.bin", dir / "home/d.bin");
    // Long unread files: hashing must not make them look used.
    const struct timespec times[2] = {{1'000'000, 0}, {2'000'000, 0}};
    for (const char* p : {"home/e.txt", "home/f.txt"}) ASSERT_EQ(::utimensat(AT_FDCWD, (dir / p).c_str(), times, 0), 0);

    auto classifier = std::make_shared<const Classifier>(std::vector<Rule>{}, dir / "home");
    const auto groups = Suggester(index, classifier, dir / "home", {}).duplicates(0);
    ASSERT_EQ(groups.size(), 1u);
    // e.txt and f.txt stay in the group although their modification times no longer match the
    // index.
    EXPECT_EQ(relativePaths(dir, groups[0]), (std::vector<std::string>{"home/a.bin", "home/e.txt", "home/f.txt"}));
    for (const char* p : {"home/e.txt", "home/f.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / p).c_str(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, 1'000'000) << p;
    }
}

TEST(DuplicateFinder, AnyLinkInTheUsersContentStandsForItsFile) {
    TempDir dir;
    auto link = [&](const char* from, const char* to) { ASSERT_EQ(::link((dir / from).c_str(), (dir / to).c_str()), 0); };
    // The link the index counted lies in a hidden folder; the other one is the user's content.
    const std::string first(50'000, 'h');
    writeBytes(dir, "home/.stash/orig.bin", first);
    writeBytes(dir, "home/docs/copy.bin", first);
    std::filesystem::create_directories(dir / "home/docs");
    // ".stash" sorts before "docs", so treeRows counts orig.bin and marks link.bin as the repeated
    // link.
    link("home/.stash/orig.bin", "home/docs/link.bin");
    // Two links of one file, both in the user's content, and nothing else like them: no twins.
    writeBytes(dir, "home/one/a.bin", std::string(60'000, 'o'));
    link("home/one/a.bin", "home/one/b.bin");
    // Both links in the user's content beside a copy: the file counts once.
    const std::string third(70'000, 't');
    writeBytes(dir, "home/two/p.bin", third);
    writeBytes(dir, "home/two/r.bin", third);
    link("home/two/p.bin", "home/two/q.bin");

    auto index = indexTree(dir.path());
    // Checks the setup first: the three links must really be marked as repeated, or the groups
    // below would prove nothing.
    for (const char* repeated : {"home/docs/link.bin", "home/one/b.bin", "home/two/q.bin"}) {
        const auto id = index->resolve(dir / repeated);
        ASSERT_TRUE(id) << repeated;
        EXPECT_TRUE(index->entry(*id)->isHardlinkDup) << repeated;
    }
    auto classifier = std::make_shared<const Classifier>(std::vector<Rule>{}, dir / "home");
    const auto groups = Suggester(index, classifier, dir / "home", {}).duplicates(0);
    ASSERT_EQ(groups.size(), 2u);
    // q.bin is missing because it is the same file as p.bin: removing one of the two would free
    // nothing.
    EXPECT_EQ(relativePaths(dir, groups[0]), (std::vector<std::string>{"home/two/p.bin", "home/two/r.bin"}));
    // link.bin is found although its row has an allocSize of 0. Its logicalSize still says 50,000.
    EXPECT_EQ(relativePaths(dir, groups[1]), (std::vector<std::string>{"home/docs/copy.bin", "home/docs/link.bin"}));
    EXPECT_TRUE(groups[1].files[1].entry.isHardlinkDup);
}

TEST(DuplicateFinder, UserContentTable) {
    struct Case { const char* path; bool expected; };
    // Paths are relative to home. Folder names such as "Library" and "build" match only in that
    // exact case, while package endings match in any case, as ".APP" shows. An ending counts only
    // at the end of a name, so "notes.app.txt" passes, and it counts on the last name too, as in
    // "X.bundle". Empty parts between slashes are ignored.
    const Case cases[] = {
        {"Documents/report.pdf", true},
        {"report.pdf", true},
        {".bashrc", false},
        {".config/app/x", false},
        {"Documents/.git/objects/ab", false},
        {"Documents/Library/a.txt", false},
        {"Documents/library/a.txt", true},
        {"code/node_modules/x.js", false},
        {"code/Pods/x", false},
        {"code/venv/lib/x.py", false},
        {"DerivedData/x", false},
        {"code/build/out.o", false},
        {"code/Build/out.o", true},
        {"code/target/debug/x", false},
        {"Pictures/Photos Library.PhotosLibrary/x.jpg", false},
        {"Apps/Thing.APP/x", false},
        {"Music/Music Library.musiclibrary/x", false},
        {"TV/TV Library.tvlibrary/x", false},
        {"Frameworks/Foo.Framework/x", false},
        {"Bundles/X.bundle", false},
        {"disk.sparsebundle/band/0", false},
        {"code/App.xcodeproj/project.pbxproj", false},
        {"notes.app.txt", true},
        {"//Documents//a.txt", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Suggester::isUserContent(c.path), c.expected) << c.path;
}

TEST(DuplicateFinder, AScanAndASearchKeepTheAccessTimesOfFilesAndFolders) {
    TempDir dir;
    const std::string twin(200'000, 't');
    for (const char* p : {"home/docs/a.bin", "home/docs/b.bin", "control/c.bin"}) writeBytes(dir, p, twin);
    // A year since last use, older than the last change, so even relatime would move it on a read.
    const time_t now = ::time(nullptr);
    const time_t yearAgo = now - 365 * 86'400;
    const struct timespec times[2] = {{yearAgo, 0}, {now - 86'400, 0}};
    const std::vector<std::string> kept = {"home/docs/a.bin", "home/docs/b.bin", "home/docs", "home"};
    // Set only after all files are written, since creating a file in a folder changes that
    // folder's modification time.
    for (const std::string& p : kept) ASSERT_EQ(::utimensat(AT_FDCWD, (dir / p).c_str(), times, 0), 0) << p;
    // The control files get the same times but lie outside home, so neither the scan nor the
    // search reaches them.
    for (const char* p : {"control/c.bin", "control"})
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / p).c_str(), times, 0), 0) << p;
    auto accessed = [&](const std::string& p) {
        struct stat st {};
        EXPECT_EQ(::stat((dir / p).c_str(), &st), 0) << p;
        return st.st_atim.tv_sec;
    };

    // Reading as anyone else would: what this file system records for folders and for files.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "control")) (void)entry;
    {
        std::ifstream in(dir / "control/c.bin", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // stat itself doesn't move access times, so a changed value comes from the plain reads above.
    const bool foldersRecord = accessed("control") != yearAgo;
    const bool filesRecord = accessed("control/c.bin") != yearAgo;
    if (!foldersRecord && !filesRecord) GTEST_SKIP() << "this file system records no access times (noatime)";

    ScanOptions options;
    options.root = dir / "home";
    options.enteredMounts = std::vector<std::string>{};
    auto index = Index::createInMemory();
    // treeRows would not do here: its directory_iterator reads folders the ordinary way and could
    // move the very times being checked.
    DiskScanner(options, index).run();
    auto classifier = std::make_shared<const Classifier>(std::vector<Rule>{}, dir / "home");
    const auto groups = Suggester(index, classifier, dir / "home", {}).duplicates(0);
    ASSERT_EQ(groups.size(), 1u);  // both files were read whole
    EXPECT_EQ(relativePaths(dir, groups[0]), (std::vector<std::string>{"home/docs/a.bin", "home/docs/b.bin"}));

    for (const std::string& p : kept) {
        // In this list the files have a dot in their path and the folders don't.
        const bool isFolder = p.find('.') == std::string::npos;
        // Checked only for the kinds whose control did change. Where a plain read leaves no trace,
        // an unchanged time says nothing about the search.
        if (isFolder ? foldersRecord : filesRecord) {
            EXPECT_EQ(accessed(p), yearAgo) << p;
        }
    }
}

}  // namespace DuplicateFinderTest
