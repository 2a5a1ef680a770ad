#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/BulkDir.h"
#include "TempDir.h"

namespace BulkDirTest {

std::map<std::string, RawEntry> byName(const BulkDir::Result& r) {
    std::map<std::string, RawEntry> m;
    for (const auto& e : r.entries) m[e.name] = e;
    return m;
}

TEST(BulkDir, EmptyFolderGivesNothingAndNoError) {
    TempDir t;
    for (auto method : {BulkDir::Method::statx, BulkDir::Method::fstatat}) {
        auto r = BulkDir::read(t.mkdir("empty"), method);
        EXPECT_TRUE(r.entries.empty());
        EXPECT_EQ(r.error, 0);
    }
}

TEST(BulkDir, FolderThatCannotBeOpenedGivesTheErrorOfTheOpen) {
    TempDir t;
    std::string file = t.write("file", 10);
    ASSERT_EQ(::symlink(t.mkdir("real").c_str(), (t / "link").c_str()), 0);
    struct Case { std::string path; int error; } cases[] = {
        {t / "missing", ENOENT},
        {file, ENOTDIR},
        {t / "link", ENOTDIR}, // a link to a folder is never followed
    };
    for (const auto& c : cases) {
        auto r = BulkDir::read(c.path);
        EXPECT_TRUE(r.entries.empty()) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
    }
}

TEST(BulkDir, ReadsEveryKindWithItsAttributesWithoutFollowingLinks) {
    TempDir t;
    std::string file = t.write("dir/data.bin", 10000);
    t.mkdir("dir/sub");
    ASSERT_EQ(::link(file.c_str(), (t / "dir/second").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", (t / "dir/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (t / "dir/tosub").c_str()), 0);
    ASSERT_EQ(::mkfifo((t / "dir/pipe").c_str(), 0600), 0);
    struct timespec times[2] = {{1000000000, 250000000}, {1200000000, 500000000}}; // atime, mtime
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    for (auto method : {BulkDir::Method::statx, BulkDir::Method::fstatat}) {
        auto r = BulkDir::read(t / "dir", method);
        ASSERT_EQ(r.error, 0);
        auto m = byName(r);
        ASSERT_EQ(m.size(), 6u);

        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        const RawEntry& f = m["data.bin"];
        EXPECT_EQ(f.type, RawEntry::typeRegular);
        EXPECT_EQ(f.dataLength, 10000);
        EXPECT_EQ(f.allocSize, static_cast<int64_t>(st.st_blocks) * 512);
        EXPECT_EQ(f.fileID, st.st_ino);
        EXPECT_EQ(f.devID, st.st_dev);
        EXPECT_EQ(f.uid, st.st_uid);
        EXPECT_EQ(f.linkCount, 2u);
        EXPECT_DOUBLE_EQ(f.modTime, 1200000000.5);
        EXPECT_DOUBLE_EQ(f.accTime, 1000000000.25);
        EXPECT_FALSE(f.hasCloneInfo);
        EXPECT_EQ(f.cloneID, 0u);
        EXPECT_FALSE(f.isMountPoint);
        EXPECT_EQ(m["second"].fileID, f.fileID);

        EXPECT_EQ(m["sub"].type, RawEntry::typeDirectory);
        EXPECT_FALSE(m["sub"].isMountPoint);
        EXPECT_EQ(m["dangling"].type, RawEntry::typeSymlink);
        EXPECT_EQ(m["dangling"].dataLength, static_cast<int64_t>(std::string("/nonexistent/target").size()));
        EXPECT_EQ(m["tosub"].type, RawEntry::typeSymlink);
        EXPECT_EQ(m["pipe"].type, RawEntry::typeFifo);
    }
}

TEST(BulkDir, NamesAreRawBytesAndLargeFoldersAreReadWhole) {
    TempDir t;
    const std::string odd = std::string("caf\xe9-\xff\xfe") + " x"; // Latin-1 bytes, not UTF-8
    t.write("dir/" + odd, 3);
    // Long names so the listing needs several calls into the buffer.
    const std::string pad(150, 'n');
    for (int i = 0; i < 3000; ++i) t.write("dir/" + pad + std::to_string(i), 0);

    auto r = BulkDir::read(t / "dir");
    EXPECT_EQ(r.error, 0);
    ASSERT_EQ(r.entries.size(), 3001u);
    auto m = byName(r);
    ASSERT_EQ(m.count(odd), 1u);
    EXPECT_EQ(m[odd].dataLength, 3);
    EXPECT_EQ(m[pad + "2999"].type, RawEntry::typeRegular);
}

// A folder of thousands of entries takes room for them, not up to twice that: the list gets the room of each
// listing as it comes, whether the folder is listed at once or in several calls.
TEST(BulkDir, ALargeFolderTakesTheRoomOfItsEntries) {
    struct Case {
        const char* name;
        size_t nameLength;
    };
    for (const Case c : {Case{"short names, one listing", 8}, Case{"long names, several listings", 200}}) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const std::string pad(c.nameLength - 4, 'n');
        for (int i = 0; i < 5'000; ++i) t.write("dir/" + pad + std::to_string(1'000 + i), 0);
        auto r = BulkDir::read(t / "dir");
        EXPECT_EQ(r.error, 0);
        ASSERT_EQ(r.entries.size(), 5'000u);
        EXPECT_EQ(r.entries.capacity(), r.entries.size());
    }
}

// The folder's names in the order the system lists them.
std::vector<std::string> listingOrder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Listings of many entries have their attributes read in runs on several threads: every entry still comes once,
// in the order listed, with its own attributes (a run that wrote into a neighbour's place, or skipped or repeated
// entries at the edge of a run or of a listing, shows here), just as in a listing read on one thread.
TEST(BulkDir, LargeListingsKeepTheirOrderAndEachEntrysAttributes) {
    struct Case {
        const char* name;
        size_t entries;
        size_t nameLength;
    };
    const Case cases[] = {
        {"one entry short of reading in runs", BulkDir::parallelFrom - 1, 12},
        {"just read in runs", BulkDir::parallelFrom, 12},
        {"runs over several listings", 3 * BulkDir::parallelFrom + BulkDir::parallelRun / 2, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const std::string pad(c.nameLength - 6, 'n');
        // Files of different sizes, with a folder and a link now and then.
        for (size_t i = 0; i < c.entries; ++i) {
            const std::string name = "dir/" + pad + std::to_string(100'000 + i);
            if (i % 97 == 0) {
                t.mkdir(name);
            } else if (i % 89 == 0) {
                ASSERT_EQ(::symlink(std::string(i % 13, 't').append("x").c_str(), (t / name).c_str()), 0);
            } else {
                t.write(name, i % 11);
            }
        }
        const std::vector<std::string> order = listingOrder(t / "dir");
        ASSERT_EQ(order.size(), c.entries);
        for (auto method : {BulkDir::Method::statx, BulkDir::Method::fstatat}) {
            const auto r = BulkDir::read(t / "dir", method);
            EXPECT_EQ(r.error, 0);
            ASSERT_EQ(r.entries.size(), c.entries);
            for (size_t i = 0; i < c.entries; ++i) {
                const RawEntry& e = r.entries[i];
                ASSERT_EQ(e.name, order[i]) << "entry " << i;
                struct stat st {};
                ASSERT_EQ(::lstat((t / "dir/" + e.name).c_str(), &st), 0);
                EXPECT_EQ(e.fileID, st.st_ino) << e.name;
                EXPECT_EQ(e.dataLength, st.st_size) << e.name;
                const uint32_t type = S_ISDIR(st.st_mode)   ? RawEntry::typeDirectory
                                      : S_ISLNK(st.st_mode) ? RawEntry::typeSymlink
                                                            : RawEntry::typeRegular;
                EXPECT_EQ(e.type, type) << e.name;
                EXPECT_FALSE(e.isMountPoint) << e.name;
            }
        }
    }
}

TEST(BulkDir, MountPointsAreMarked) {
    // /proc is its own file system wherever these tests run; /usr and /etc normally are not.
    for (auto method : {BulkDir::Method::statx, BulkDir::Method::fstatat}) {
        auto m = byName(BulkDir::read("/", method));
        if (!m.count("proc")) GTEST_SKIP() << "no /proc";
        EXPECT_TRUE(m["proc"].isMountPoint);
        EXPECT_EQ(m["proc"].type, RawEntry::typeDirectory);
    }
}

}  // namespace BulkDirTest
