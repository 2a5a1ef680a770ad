/*
 * Runs DiskScanner over real temporary trees and over listings held in a FakeDisk, then checks the
 * rows in the Index, the returned ScanSummary, the progress reports and the order in which rows
 * were handed over. Tests mostly pass options() to scan(), which gathers those results in a Scan,
 * and then find rows by path through byPath(). Tests that need an on-disk index, a size limit or
 * another batch size build the scanner themselves, and set the batch size and the observer before
 * run(). Folders may be walked in parallel, so results are compared as totals, sets or maps where
 * order can vary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "scan/DiskScanner.h"
#include "DeepChain.h"
#include "ScanFixtures.h"
#include "TempDir.h"

namespace DiskScannerTest {

// The index is shared with the scanner, which is gone by the time a test reads this, so the
// pointer here keeps the rows alive. Progress reports are in order of arrival, which parallel
// walkers do not keep sorted by file count.
struct Scan {
    std::shared_ptr<Index> index;
    ScanSummary summary;
    std::vector<ScanProgress> progress;
    std::vector<Row> appended; // every row in the order it reached the index
};

ScanOptions options(const std::string& root, std::vector<std::string> excluded = {}, int depth = 3) {
    ScanOptions o;
    o.root = root;
    o.excluded = std::move(excluded);
    o.parallelDepth = depth;
    // Set to an empty list rather than left unset: no mount point is named for entering, so a
    // FakeDisk folder flagged as one is skipped on whatever machine the test runs.
    o.enteredMounts = std::vector<std::string>{};
    return o;
}

// Without a reader the scanner reads the real file system; FakeDisk tests pass theirs. Both
// callbacks hold references to locals of this function, which works because the scanner is
// declared after them and so is destroyed first.
Scan scan(const ScanOptions& o, DiskScanner::FolderReader reader = {}) {
    Scan s;
    s.index = Index::createInMemory();
    std::mutex lock;
    DiskScanner scanner(o, s.index, [&](const ScanProgress& p) {
        // Several walkers can report at the same moment, and push_back on a shared vector needs
        // them to take turns.
        std::lock_guard guard(lock);
        s.progress.push_back(p);
    }, std::move(reader));
    // No lock here, unlike in the progress callback: this observer needs batches to be handed over
    // one at a time. The order in which they come is what the subtree-order checks rely on.
    scanner.observeBatches([&](const std::vector<Row>& batch) { s.appended.insert(s.appended.end(), batch.begin(), batch.end()); });
    s.summary = scanner.run();
    return s;
}

// Two rows with the same path would fall together here, which is why tests compare the map's size
// with the entry count. Looking up an absent path with [] adds a default EntryInfo instead of
// failing, so a wrong path in a test shows up only through the values compared.
std::map<std::string, EntryInfo> byPath(const Index& index) {
    std::map<std::string, EntryInfo> m;
    for (const auto& [id, e] : allRows(index)) m[index.path(id)] = e;
    return m;
}

TEST(DiskScanner, RealTreeIsCountedOnceWithRowsInSubtreeOrderAtEveryParallelDepth) {
    TempDir t;
    const std::string root = t.mkdir("root");
    t.write("root/a.txt", 5000);
    const std::string big = t.write("root/big/data.bin", 1 << 20);
    // One extra link lies in the same folder and one in another, so repeats have to be recognised
    // across folders, which different tasks may be walking.
    ASSERT_EQ(::link(big.c_str(), (t / "root/big/link2").c_str()), 0);
    t.mkdir("root/other");
    ASSERT_EQ(::link(big.c_str(), (t / "root/other/link3").c_str()), 0);
    ASSERT_EQ(::mkfifo((t / "root/other/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("a.txt", (t / "root/sym").c_str()), 0);
    t.mkdir("root/empty");
    t.write("root/deep/x/y/z/file", 100);
    // The upper-case suffix checks that a package is recognised whatever the case of its
    // extension.
    t.write("root/Thing.APP/Contents/bin", 10);
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so the name survives only if it is kept
    // as raw bytes. The space also ends the second escape, which would otherwise swallow hex
    // digits that follow it.
    const std::string odd = "bad\xff\xfe name";
    t.write("root/" + odd + "/inner", 10);
    // Spreads 40 files over seven folders, with sizes from 0 to 11,700 bytes; f0, f7 and f14, for
    // example, land in d0.
    for (int i = 0; i < 40; ++i) t.write("root/many/d" + std::to_string(i % 7) + "/f" + std::to_string(i), 300 * i);

    // What the file system says: every entry, and each inode's blocks once.
    uint64_t expectedEntries = 1, expectedBytes = 0;
    std::set<std::pair<dev_t, ino_t>> inodes;
    // The iterator does not return the root itself, hence the count that starts at 1, and it does
    // not follow symlinks to folders.
    for (auto& p : std::filesystem::recursive_directory_iterator(root)) {
        ++expectedEntries;
        struct stat st {};
        ASSERT_EQ(::lstat(p.path().c_str(), &st), 0);
        // insert().second is true only the first time a device and inode pair is seen, so the
        // three links add their blocks once. Folders are left out because the scanner's total does
        // not include the blocks of the folders themselves. st_blocks counts units of 512 bytes
        // whatever the file system's block size.
        if (!S_ISDIR(st.st_mode) && inodes.insert({st.st_dev, st.st_ino}).second)
            expectedBytes += static_cast<uint64_t>(st.st_blocks) * 512;
    }

    // Depth 64 is more than the tree has levels, and 0 is the other extreme; the results must not
    // depend on the setting.
    for (int depth : {0, 1, 3, 64}) {
        SCOPED_TRACE("parallel depth " + std::to_string(depth));
        Scan s = scan(options(root + "/", {}, depth)); // a trailing "/" is dropped
        expectConsistent(*s.index, s.summary);
        EXPECT_EQ(s.summary.root, root);
        EXPECT_EQ(s.summary.entryCount, expectedEntries);
        EXPECT_EQ(s.summary.totalAlloc, expectedBytes);
        EXPECT_EQ(s.summary.errorCount, 0u);
        EXPECT_GT(s.summary.volumeTotal, 0u);

        // Paths are rebuilt byte for byte from the stored names, never with "//".
        auto rows = byPath(*s.index);
        ASSERT_EQ(rows.size(), expectedEntries);
        for (const auto& [path, e] : rows) {
            EXPECT_EQ(path.find("//"), std::string::npos);
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(e.inode, st.st_ino) << path;
        }
        // The root's row stores the full path as its name while the others store one component, so
        // joining names from the root down gives absolute paths.
        EXPECT_EQ(rows[root].name, root);
        EXPECT_EQ(rows[root + "/" + odd].kind, EntryKind::directory);
        EXPECT_EQ(rows[root + "/" + odd + "/inner"].logicalSize, 10u);
        EXPECT_EQ(rows[root + "/sym"].kind, EntryKind::symlink);
        EXPECT_EQ(rows[root + "/other/pipe"].kind, EntryKind::other);
        EXPECT_EQ(rows[root + "/empty"].totalAlloc, 0u);
        EXPECT_EQ(rows[root + "/empty"].fileCount, 0u);
        EXPECT_TRUE(rows[root + "/Thing.APP"].isPackage);
        EXPECT_FALSE(rows[root + "/many"].isPackage);
        EXPECT_EQ(rows[root + "/Thing.APP"].fileCount, 1u);

        // Three links to one file: one counts its blocks, the others are marked repeats.
        const std::string links[] = {root + "/big/data.bin", root + "/big/link2", root + "/other/link3"};
        // Which link is reached first depends on the walk, so the test asks that exactly one is
        // counted and not which.
        int counted = 0;
        for (const auto& l : links) {
            const EntryInfo& e = rows[l];
            EXPECT_EQ(e.nlink, 3u);
            // The file was written in full, without holes, so its blocks cover at least the 1 MiB
            // of content.
            EXPECT_GE(e.rawAlloc, 1u << 20);
            EXPECT_EQ(e.fileCount, 1u);
            if (e.isHardlinkDup) {
                EXPECT_EQ(e.allocSize, 0u);
                // sharedElsewhere() is the part of rawAlloc not charged to this row: here all of
                // it, since allocSize is 0.
                EXPECT_EQ(e.sharedElsewhere(), e.rawAlloc);
            } else {
                EXPECT_EQ(e.allocSize, e.rawAlloc);
                ++counted;
            }
        }
        EXPECT_EQ(counted, 1);

        // Each row reached the index exactly once, and a folder only after its whole subtree.
        ASSERT_EQ(s.appended.size(), expectedEntries);
        // Maps a row's id to its place in the hand-over order. An id handed over twice would
        // overwrite its first place and leave the map smaller than the entry count.
        std::map<int64_t, size_t> position;
        for (size_t i = 0; i < s.appended.size(); ++i) position[s.appended[i].id] = i;
        EXPECT_EQ(position.size(), expectedEntries);
        // Checking a row against its direct parent is enough: if that holds at each level, a
        // folder also comes after everything deeper down. Only the root has no parent.
        for (const Row& r : s.appended)
            if (r.parentID) {
                EXPECT_GT(position[*r.parentID], position[r.id]) << r.name;
            }
    }
}

// 12,000 files pass the 5,000 mark twice over, but a folder's files are added to the count in one
// step, so the scanner sees one crossing and reports once, with the full 12,000. The root brings
// the entries to 12,001.
TEST(DiskScanner, TwelveThousandFilesInOneFolderGiveOneProgressCall) {
    TempDir t;
    const std::string root = t.mkdir("root");
    for (int i = 0; i < 12000; ++i) t.write("root/f" + std::to_string(i), 0);
    Scan s = scan(options(root));
    ASSERT_EQ(s.progress.size(), 1u);
    EXPECT_EQ(s.progress[0].files, 12000u);
    EXPECT_EQ(s.progress[0].directories, 1u);
    EXPECT_EQ(s.summary.entryCount, 12001u);
}

TEST(DiskScanner, ProgressComesAtTheFiveThousandthFileAndCountsSkippedFolders) {
    TempDir t;
    const std::string r = t.path();
    FakeDisk disk;
    // A listing is a pair of entries and an error code, 0 for a clean read. The second argument of
    // folder() marks a mount point, so m is counted as a directory but not opened.
    disk.folders[r] = {{FakeDisk::folder("a"), FakeDisk::folder("b"), FakeDisk::folder("m", true)}, 0};
    for (int i = 0; i < 4999; ++i) disk.folders[r + "/a"].entries.push_back(FakeDisk::file("f" + std::to_string(i), 512));
    disk.folders[r + "/b"] = {{FakeDisk::file("g", 512)}, 0};
    // 4,999 files in a and one in b: whichever folder is counted second makes 5,000 and the one call.
    Scan s = scan(options(r, {}, 0), disk.reader());
    ASSERT_EQ(s.progress.size(), 1u);
    EXPECT_EQ(s.progress[0].files, 5000u);
    EXPECT_EQ(s.progress[0].directories, 4u); // the root, the skipped mount point, a and b
    EXPECT_EQ(s.progress[0].bytes, 5000u * 512);
    // 5,000 files plus the root, a, b and the skipped m.
    EXPECT_EQ(s.summary.entryCount, 5004u);
}

TEST(DiskScanner, ParallelWalkersReportEachFiveThousandFilesOnceAndCountEveryEntry) {
    TempDir t;
    const std::string r = t.path();
    FakeDisk disk;
    // 64 folders of 1,000 files, walked on every core at once: each folder adds its files in one step.
    for (int f = 0; f < 64; ++f) {
        const std::string name = "d" + std::to_string(f);
        disk.folders[r].entries.push_back(FakeDisk::folder(name));
        for (int i = 0; i < 1000; ++i)
            disk.folders[r + "/" + name].entries.push_back(FakeDisk::file("f" + std::to_string(i), 512));
    }
    // The walkers interleave differently on each run, so several rounds give a miscount more
    // chances to show.
    for (int round = 0; round < 5; ++round) {
        Scan s = scan(options(r), disk.reader());
        // The 65 are the 64 folders and the root.
        EXPECT_EQ(s.summary.entryCount, 64'000u + 65);
        EXPECT_EQ(s.summary.totalAlloc, 64'000u * 512);
        // Never two reports for one stretch of 5,000 files, and none lost: the k-th report counts at least
        // k stretches, and the last leaves fewer than 5,000 files plus a folder for each walker unreported.
        ASSERT_FALSE(s.progress.empty());
        // 64,000 files hold twelve full stretches of 5,000 and a part of a thirteenth, so a
        // thirteenth report would mean some stretch was reported twice.
        ASSERT_LE(s.progress.size(), 12u);
        std::vector<uint64_t> files;
        for (const ScanProgress& p : s.progress) {
            // Files are added a whole folder of 1,000 at a time, so another remainder would mean a
            // report saw a half-counted folder.
            EXPECT_EQ(p.files % 1000, 0u);
            // A walker adding its folder while the report is read may be in one figure and not yet in the
            // other: the two disagree by a folder for each walker at most, never more.
            const uint64_t counted = p.files * 512;
            const uint64_t inFlight = 1000ull * 512 * std::thread::hardware_concurrency();
            EXPECT_LE(p.bytes > counted ? p.bytes - counted : counted - p.bytes, inFlight);
            // A folder has to be counted no later than its files: a report of 7,000 files needs at
            // least seven directories.
            EXPECT_GE(p.directories, p.files / 1000);
            files.push_back(p.files);
        }
        // Reports from different threads may arrive out of order, and the k-th smallest is what
        // the next check needs: the first at least 5,000, the second at least 10,000, and so on.
        std::sort(files.begin(), files.end());
        for (size_t k = 0; k < files.size(); ++k) EXPECT_GE(files[k], (k + 1) * 5000) << "report " << k;
        // With 8 hardware threads, for example, the last report must show at least 64,000 - 5,000
        // - 8,000 = 51,000 files.
        EXPECT_GE(files.back() + 5000 + 1000 * std::thread::hardware_concurrency(), 64'000u);
    }
}

TEST(DiskScanner, UnreadableRealFolderKeepsItsRow) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder; the injected case covers this";
    TempDir t;
    const std::string root = t.mkdir("root");
    t.write("root/locked/secret", 100);
    // With no permission bits the folder cannot be listed, but its own attributes can still be
    // read through its parent. It therefore keeps a row, which carries the errno of the failed
    // listing.
    ASSERT_EQ(::chmod((t / "root/locked").c_str(), 0), 0);
    Scan s = scan(options(root));
    auto rows = byPath(*s.index);
    EXPECT_EQ(rows[root + "/locked"].err, EACCES);
    EXPECT_EQ(s.summary.errorCount, 1u);
}

// Covers the rules that decide whether a folder is opened. An exclusion matches whole path
// components, so "/Volumes" does not catch Volumes2; a mount point is skipped unless it is in
// enteredMounts, as home is; and a package is entered and counted like another folder.
TEST(DiskScanner, ExclusionsMountPointsAndPackages) {
    TempDir t;
    const std::string r = t.path();
    FakeDisk disk;
    disk.folders[r] = {{FakeDisk::folder("Volumes"), FakeDisk::folder("Volumes2"), FakeDisk::folder("mnt", true),
                        FakeDisk::folder("home", true), FakeDisk::folder("proc", true), FakeDisk::folder("Thing.app"),
                        FakeDisk::folder("Photos Library.photoslibrary"), FakeDisk::folder("app"),
                        FakeDisk::file("f", 4096)},
                       0};
    for (const char* sub : {"/Volumes2", "/home", "/Thing.app", "/Photos Library.photoslibrary", "/app"})
        disk.folders[r + sub] = {{FakeDisk::file("x", 8192)}, 0};
    // The skipped mount gets a listing with a 1 GiB file, so entering it by mistake would change
    // both the total and the entry count.
    disk.folders[r + "/mnt"] = {{FakeDisk::file("never", 1 << 30)}, 0};

    ScanOptions o = options(r, {r + "/Volumes", r + "/proc"});
    o.enteredMounts = std::vector<std::string>{r + "/home"};
    Scan s = scan(o, disk.reader());
    expectConsistent(*s.index, s.summary);
    auto rows = byPath(*s.index);

    // skipKind is 0 for a walked folder, 1 for an excluded one and 2 for a mount point that was
    // not entered.
    EXPECT_EQ(rows[r + "/Volumes"].skipKind, 1);
    EXPECT_EQ(rows[r + "/proc"].skipKind, 1); // excluded wins over mount point
    EXPECT_EQ(rows[r + "/mnt"].skipKind, 2);
    EXPECT_EQ(rows[r + "/mnt"].totalAlloc, 0u);
    EXPECT_EQ(rows[r + "/Volumes2"].skipKind, 0);
    EXPECT_EQ(rows[r + "/home"].skipKind, 0);
    EXPECT_EQ(rows[r + "/home"].totalAlloc, 8192u);
    EXPECT_TRUE(rows[r + "/Thing.app"].isPackage);
    EXPECT_TRUE(rows[r + "/Photos Library.photoslibrary"].isPackage);
    // A folder named just "app" has no extension and is no package.
    EXPECT_FALSE(rows[r + "/app"].isPackage);
    EXPECT_EQ(rows[r + "/Thing.app"].totalAlloc, 8192u);
    // The file f gives 4,096 bytes, and the five folders that were walked hold one file x of 8,192
    // bytes each: 45,056 in all.
    EXPECT_EQ(s.summary.totalAlloc, 4096u + 5 * 8192u);
    // The root, its nine children (skipped ones included) and the five files named x.
    EXPECT_EQ(s.summary.entryCount, 1 + 9 + 5u);
    // The row values alone would not show a folder that was read and then thrown away, so the
    // paths requested from the reader are checked too.
    for (const auto& p : disk.asked)
        EXPECT_TRUE(p != r + "/Volumes" && p != r + "/mnt" && p != r + "/proc") << p;

    // A root below an excluded prefix: the root is walked, every subfolder skipped.
    FakeDisk below;
    below.folders[r] = {{FakeDisk::folder("a"), FakeDisk::file("f", 4096)}, 0};
    Scan b = scan(options(r, {r}), below.reader());
    EXPECT_EQ(byPath(*b.index)[r + "/a"].skipKind, 1);
    EXPECT_EQ(b.summary.totalAlloc, 4096u);
}

TEST(DiskScanner, ScanningSlashBuildsChildPathsWithoutDoubleSlash) {
    FakeDisk disk;
    disk.folders["/"] = {{FakeDisk::folder("a"), FakeDisk::file("f", 4096)}, 0};
    disk.folders["/a"] = {{FakeDisk::file("g", 8192)}, 0};
    Scan s = scan(options("/"), disk.reader());
    // The exact order can be compared here because the root must be read before its only subfolder
    // is known.
    EXPECT_EQ(disk.asked, (std::vector<std::string>{"/", "/a"}));
    auto rows = byPath(*s.index);
    EXPECT_EQ(rows.count("/a/g"), 1u);
    EXPECT_EQ(rows["/"].name, "/");
    EXPECT_EQ(s.summary.totalAlloc, 12288u);
}

TEST(DiskScanner, FailedReadsAreRecordedAndPartialEntriesUsed) {
    TempDir t;
    const std::string r = t.path();
    FakeDisk disk;
    disk.folders[r] = {{FakeDisk::folder("locked"), FakeDisk::folder("partial"), FakeDisk::file("f", 4096)}, 0};
    disk.folders[r + "/locked"] = {{}, EACCES};
    // A listing may carry entries and an error at once, as when a read fails part of the way
    // through. The entries that did arrive count towards the totals, and the folder still records
    // the error.
    disk.folders[r + "/partial"] = {{FakeDisk::file("p1", 8192)}, EIO};
    Scan s = scan(options(r), disk.reader());
    expectConsistent(*s.index, s.summary);
    auto rows = byPath(*s.index);
    EXPECT_EQ(rows[r + "/locked"].err, EACCES);
    EXPECT_EQ(rows[r + "/locked"].totalAlloc, 0u);
    EXPECT_EQ(rows[r + "/partial"].err, EIO);
    EXPECT_EQ(rows[r + "/partial"].totalAlloc, 8192u);
    // A failure stays on the folder it happened in; the parent, which was read in full, is not
    // marked.
    EXPECT_EQ(rows[r].err, 0);
    EXPECT_EQ(s.summary.errorCount, 2u);
    auto errors = s.index->errors(10);
    // A set, because the order in which two folders report their errors depends on the walk.
    std::set<std::pair<std::string, int32_t>> got;
    for (const auto& e : errors) got.insert({e.path, e.code});
    EXPECT_EQ(got, (std::set<std::pair<std::string, int32_t>>{{r + "/locked", EACCES}, {r + "/partial", EIO}}));
}

TEST(DiskScanner, ClonesCountTheirSharedBlocksOnce) {
    TempDir t;
    const std::string r = t.path();
    // Makes a file of 10,000,000 allocated bytes that belongs to a clone family. privateSize is
    // the part it shares with no other file.
    auto clone = [](const std::string& name, int64_t privateSize, uint64_t cloneID) {
        RawEntry e = FakeDisk::file(name, 10'000'000);
        e.hasCloneInfo = true;
        e.privateSize = privateSize;
        e.cloneID = cloneID;
        return e;
    };
    FakeDisk disk;
    // A hard-linked file whose inode number equals the clone id must not collide with the clone family.
    disk.folders[r] = {{clone("c1", 2'000'000, 99), clone("c2", 2'000'000, 99), clone("c3", 10'000'000, 99),
                        FakeDisk::file("h1", 4096, 99, 2)},
                       0};
    Scan s = scan(options(r), disk.reader());
    auto rows = byPath(*s.index);
    // The first member seen of family 99 is charged in full and later ones only for their private
    // bytes. So c1 counts 10,000,000, c2 counts 2,000,000, and c3, which is private throughout,
    // 10,000,000 again.
    EXPECT_EQ(rows[r + "/c1"].allocSize, 10'000'000u);
    EXPECT_EQ(rows[r + "/c2"].allocSize, 2'000'000u);
    EXPECT_EQ(rows[r + "/c2"].rawAlloc, 10'000'000u);
    EXPECT_EQ(rows[r + "/c2"].sharedElsewhere(), 8'000'000u);
    EXPECT_EQ(rows[r + "/c2"].cloneID, 99u);
    EXPECT_EQ(rows[r + "/c3"].allocSize, 10'000'000u);
    EXPECT_EQ(rows[r + "/h1"].allocSize, 4096u);
    EXPECT_FALSE(rows[r + "/h1"].isHardlinkDup);
    // 10,000,000 + 2,000,000 + 10,000,000 for the clones and 4,096 for h1.
    EXPECT_EQ(s.summary.totalAlloc, 22'004'096u);
}

TEST(DiskScanner, AScanIntoANewFileHoldsWhatTheSameScanHoldsInMemory) {
    // A new file's rows are written as pages, an in-memory index's through SQLite: the same tree gives the same entries either way (ids aside, which depend on the
    // order the tasks ran in), whichever order folders finish in, with tasks handing over tiny batches
    // or whole ones.
    TempDir t;
    const std::string r = t.path();
    FakeDisk disk;
    for (int i = 0; i < 40; ++i) {
        const std::string folder = r + "/d" + std::to_string(i);
        disk.folders[r].entries.push_back(FakeDisk::folder("d" + std::to_string(i)));
        for (int j = 0; j < 3; ++j) {
            disk.folders[folder].entries.push_back(FakeDisk::folder("sub" + std::to_string(j)));
            auto& inner = disk.folders[folder + "/sub" + std::to_string(j)];
            // Sizes run through 0, 4,096, 8,192 and 12,288 bytes, so files without blocks are
            // mixed in with the rest.
            for (int k = 0; k < 30; ++k)
                inner.entries.push_back(FakeDisk::file("f" + std::to_string(k), 4096 * (k % 4), 1'000 + k));
        }
        // 255 bytes is the longest name Linux file systems commonly allow, which gives some rows
        // far larger than their neighbours.
        disk.folders[folder].entries.push_back(FakeDisk::file(std::string(255, static_cast<char>('a' + i % 26)), 512));
        // Deep chains below some folders, empty folders and unreadable ones between the files.
        std::string chain = folder + "/sub0";
        // Chains have between zero and eight levels: none for folder 0 or 9, eight for folder 8.
        for (int depth = 0; depth < i % 9; ++depth) {
            disk.folders[chain].entries.push_back(FakeDisk::folder("c" + std::to_string(depth)));
            disk.folders[chain].entries.push_back(FakeDisk::folder("empty" + std::to_string(depth)));
            // The bare lookup adds an empty listing without an error, so the folder is readable
            // and has nothing in it.
            disk.folders[chain + "/empty" + std::to_string(depth)];
            chain += "/c" + std::to_string(depth);
            disk.folders[chain].entries.push_back(FakeDisk::file("leaf", 8192));
        }
        // True for folders 5, 18 and 31. With "unreadable" below, that makes the four errors
        // expected further down.
        if (i % 13 == 5) {
            disk.folders[folder].entries.push_back(FakeDisk::folder("locked"));
            disk.folders[folder + "/locked"].error = EACCES;
        }
    }
    disk.folders[r].entries.push_back(FakeDisk::folder("excluded"));
    disk.folders[r].entries.push_back(FakeDisk::folder("mounted", true));
    disk.folders[r].entries.push_back(FakeDisk::folder("unreadable"));
    disk.folders[r + "/unreadable"].error = EACCES;

    // Sorted by path, since the order of recording depends on which folder was read first. The
    // limit of 100 is well above the four errors, so none is cut off.
    auto errors = [](const Index& index) {
        std::vector<ScanErrorInfo> all = index.errors(100);
        std::sort(all.begin(), all.end(), [](const ScanErrorInfo& a, const ScanErrorInfo& b) { return a.path < b.path; });
        return all;
    };
    // parentID is an id as well and has to go with the row's own; the path, used as the key,
    // already fixes where an entry sits.
    auto withoutIds = [](const Index& index) {
        std::map<std::string, EntryInfo> rows = byPath(index);
        for (auto& [path, e] : rows) {
            e.id = 0;
            e.parentID.reset();
        }
        return rows;
    };
    TempDir indexes;
    auto inMemory = Index::createInMemory();
    const ScanSummary fromMemory = DiskScanner(options(r, {r + "/excluded"}), inMemory, {}, disk.reader()).run();
    EXPECT_EQ(fromMemory.errorCount, 4u);
    struct Walk {
        int depth;
        size_t batchRows;
    };
    // One walk with the usual batch size, one at depth 0 with batches of three rows, and one that
    // hands over single rows. All are compared with the same in-memory scan.
    for (const Walk& w : {Walk{3, DiskScanner::taskBatchRows}, Walk{0, 3}, Walk{2, 1}}) {
        SCOPED_TRACE("parallel depth " + std::to_string(w.depth) + ", batches of " + std::to_string(w.batchRows));
        // Beside the scanned folder: a folder made inside would change its times.
        const std::string path = indexes / ("index" + std::to_string(w.depth) + "/scan.sqlite");
        // The folder index3, index0 or index2 does not exist yet; creating the index has to make
        // it.
        auto onDisk = Index::create(path);
        DiskScanner scanner(options(r, {r + "/excluded"}, w.depth), onDisk, {}, disk.reader());
        scanner.setTaskBatchRows(w.batchRows);
        const ScanSummary fromFile = scanner.run();
        expectConsistent(*onDisk, fromFile);
        EXPECT_EQ(errors(*onDisk), errors(*inMemory));
        const auto expected = withoutIds(*inMemory);
        const auto actual = withoutIds(*onDisk);
        // Equal sizes, together with the loop finding each expected path, mean that there are no
        // extra rows either.
        EXPECT_EQ(actual.size(), expected.size());
        for (const auto& [path, e] : expected) {
            const auto it = actual.find(path);
            if (it == actual.end()) {
                ADD_FAILURE() << "missing " << path;
            } else if (!(it->second == e)) {
                ADD_FAILURE() << path << ": total " << it->second.totalAlloc << " vs " << e.totalAlloc << ", files "
                              << it->second.fileCount << " vs " << e.fileCount << ", own " << it->second.selfAlloc << " vs "
                              << e.selfAlloc << ", err " << it->second.err << " vs " << e.err;
            }
            // HasFailure() covers the whole test so far, so after a failure the loop stops at one
            // path rather than printing thousands.
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_EQ(fromFile.entryCount, fromMemory.entryCount);
        EXPECT_EQ(fromFile.totalAlloc, fromMemory.totalAlloc);
        EXPECT_EQ(fromFile.errorCount, fromMemory.errorCount);
        // The pages were not written by SQLite, so SQLite itself is asked, through a separate
        // read-only connection, whether it accepts the file. The check returns one row, "ok", when
        // it finds nothing wrong. That text belongs to the statement and must be read before
        // sqlite3_finalize.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);
    }
}

TEST(DiskScanner, WriteErrorStopsTheWalkAndIsThrown) {
    TempDir t;
    const std::string r = t.path();
    FakeDisk disk;
    const int folders = 1000;
    for (int i = 0; i < folders; ++i) {
        disk.folders[r].entries.push_back(FakeDisk::folder("d" + std::to_string(i)));
        auto& listing = disk.folders[r + "/d" + std::to_string(i)];
        for (int j = 0; j < 400; ++j) listing.entries.push_back(FakeDisk::file("file-" + std::to_string(j), 4096));
    }
    auto index = Index::createInMemory();
    // The tree has 400,000 files, and 256 KiB is less than one byte for each, so the limit is
    // certain to be hit during the walk.
    index->limitSize(256 * 1024);
    DiskScanner scanner(options(r, {}, 1), index, {}, disk.reader());
    try {
        scanner.run();
        FAIL() << "expected a disk-full error";
    } catch (const IndexError& e) {
        EXPECT_TRUE(e.isDiskFull());
    }
    // Reading the whole tree would take 1,001 listings, the root's included. Fewer shows that the
    // failed write stopped the walkers instead of being noticed only at the end.
    EXPECT_LT(disk.readCount(), static_cast<size_t>(folders + 1));
    // A scan that failed leaves no summary, so its index cannot pass for a finished one.
    EXPECT_EQ(index->summary(), std::nullopt);
}

TEST(DiskScanner, RootThatCannotBeStatedIsAnError) {
    TempDir t;
    auto index = Index::createInMemory();
    try {
        DiskScanner(options(t / "missing"), index).run();
        FAIL() << "expected an error";
    } catch (const IndexError& e) {
        EXPECT_EQ(e.message(), "cannot stat " + (t / "missing") + ": No such file or directory");
    }
    // The root is examined before anything is stored, so the index has no row with id 1.
    EXPECT_EQ(index->entry(1), std::nullopt);
}

TEST(DiskScanner, AFolderOfThousandsOfEntriesTakesTheRoomOfItsRows) {
    // Its rows come in one batch larger than a batch's usual size; grown by doubling, that batch would take
    // up to twice their room (and more while it moves).
    TempDir t;
    const std::string r = t.path();
    FakeDisk disk;
    for (int i = 0; i < 5'000; ++i) disk.folders[r].entries.push_back(FakeDisk::file("f" + std::to_string(i), 512));
    disk.folders[r].entries.push_back(FakeDisk::folder("small"));
    disk.folders[r + "/small"].entries.push_back(FakeDisk::file("one", 512));
    auto index = Index::createInMemory();
    DiskScanner scanner(options(r), index, {}, disk.reader());
    size_t largest = 0, roomOfLargest = 0;
    scanner.observeBatches([&](const std::vector<Row>& batch) {
        // The batch arrives by reference, so its capacity is the room the scanner really reserved.
        // A copy would have a capacity of its own and prove nothing.
        if (batch.size() > largest) std::tie(largest, roomOfLargest) = std::pair(batch.size(), batch.capacity());
    });
    // The root, its 5,000 files, the folder small and the one file in it.
    EXPECT_EQ(scanner.run().entryCount, 5'003u);
    ASSERT_GE(largest, 5'000u);
    EXPECT_LE(roomOfLargest, largest + 2);
}

TEST(DiskScanner, FolderRowFollowsItsSubtreeWhenTasksHandOverSmallBatches) {
    // Thousands of folders in a lopsided tree, batches of three rows: walking tasks hand folders to each
    // other all the time, and a folder is often completed by another task than the one that read it.
    TempDir t;
    const std::string r = t.path();
    FakeDisk disk;
    std::vector<std::string> folders = {r};
    uint64_t files = 0;
    uint32_t seed = 12345;
    // A small generator with a fixed seed, so the tree is the same on each run. The multiplication
    // wraps in 32 bits by design, and the shift drops the low bits, whose pattern repeats soonest.
    // n must not be 0.
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // next(4) is nonzero about three times in four; the parent is then one of the 40 newest
    // folders, and otherwise any folder made so far. A parent always exists before its child,
    // since the list starts with the root.
    for (int i = 0; i < 3000; ++i) {
        // Mostly below one of the newest folders, so some chains run deep.
        const size_t at = next(4) ? folders.size() - 1 - next(std::min<uint32_t>(40, folders.size())) : next(folders.size());
        const std::string parent = folders[at];
        const std::string name = "d" + std::to_string(i);
        disk.folders[parent].entries.push_back(FakeDisk::folder(name));
        folders.push_back(parent + "/" + name);
        disk.folders[folders.back()]; // readable, though perhaps empty
        for (uint32_t f = next(4); f > 0; --f, ++files)
            disk.folders[folders.back()].entries.push_back(FakeDisk::file("f" + std::to_string(f), 512));
    }

    for (int depth : {0, 2}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("parallel depth " + std::to_string(depth) + ", round " + std::to_string(round));
            auto index = Index::createInMemory();
            std::vector<Row> appended;
            DiskScanner scanner(options(r, {}, depth), index, {}, disk.reader());
            scanner.setTaskBatchRows(3);
            scanner.observeBatches([&](const std::vector<Row>& b) { appended.insert(appended.end(), b.begin(), b.end()); });
            const ScanSummary summary = scanner.run();
            expectConsistent(*index, summary);
            EXPECT_EQ(summary.entryCount, 1 + 3000 + files);
            ASSERT_EQ(appended.size(), summary.entryCount);
            std::map<int64_t, size_t> position;
            for (size_t i = 0; i < appended.size(); ++i) position[appended[i].id] = i;
            ASSERT_EQ(position.size(), appended.size()) << "a row reached the index twice";
            // Counted and checked once, so a wrong order gives one message instead of one for each
            // of thousands of rows.
            size_t misplaced = 0;
            for (const Row& row : appended)
                if (row.parentID && position[*row.parentID] < position[row.id]) ++misplaced;
            EXPECT_EQ(misplaced, 0u);
        }
    }
}

TEST(DiskScanner, ContentBelowAPathLongerThanTheSystemLimitIsCounted) {
    TempDir t;
    const std::string root = t.mkdir("root");
    // Linux takes paths of at most 4,096 bytes in one call, so nothing at the end of this chain
    // can be opened by its full path. The test itself works relative to the open folder
    // chain.folder() for the same reason.
    DeepChain chain(root, 24);  // about 4,850 bytes below the root
    ASSERT_TRUE(chain.complete(24));
    const std::string file = chain.write("deep.bin", 40'000);
    ASSERT_EQ(::mkdirat(chain.folder(), "below", 0755), 0);
    struct stat st {};
    ASSERT_EQ(::fstatat(chain.folder(), "deep.bin", &st, 0), 0);
    const uint64_t fileBytes = static_cast<uint64_t>(st.st_blocks) * 512;
    // Without this, a file with no blocks would let the size checks below pass on zeros.
    ASSERT_GT(fileBytes, 0u);

    Scan s = scan(options(root));
    ::unlinkat(chain.folder(), "below", AT_REMOVEDIR);
    EXPECT_EQ(s.summary.errorCount, 0u);
    EXPECT_TRUE(s.index->errors(10).empty());
    EXPECT_EQ(s.summary.entryCount, 1u + 24 + 2);  // the root, the chain, the file and the folder beside it
    EXPECT_EQ(s.summary.totalAlloc, fileBytes);
    expectConsistent(*s.index, s.summary);
    const auto rows = byPath(*s.index);
    // rows is const here, so entries are read with at(), which throws on an absent path. This
    // check stops the test first with a clearer failure.
    ASSERT_TRUE(rows.count(file));
    EXPECT_EQ(rows.at(file).allocSize, fileBytes);
    EXPECT_EQ(rows.at(file).logicalSize, 40'000u);
    EXPECT_EQ(rows.at(chain.path() + "/below").err, 0);
}

}  // namespace DiskScannerTest
