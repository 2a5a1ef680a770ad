// The look through a folder before it goes changes nothing it could be asked about: a removal it refuses
// leaves the access times of the folders it listed as they were.
#include "platform/FolderTree.h"
#include "platform/SafeFolder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr time_t longAgo = 1'000'000'000; // 2001: reading a folder would move it under any atime policy

void setAccessTime(const std::string& path) {
    timespec times[2];
    times[0].tv_sec = longAgo;
    times[0].tv_nsec = 0;
    times[1].tv_nsec = UTIME_OMIT;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

time_t accessTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_atim.tv_sec;
}

// Whether listing a folder moves its access time on this file system (not under noatime).
bool listingMovesAccessTime(const std::string& folder) {
    setAccessTime(folder);
    if (DIR* d = ::opendir(folder.c_str())) {
        while (::readdir(d)) {
        }
        ::closedir(d);
    }
    const bool moved = accessTime(folder) != longAgo;
    setAccessTime(folder);
    return moved;
}

} // namespace

TEST(FolderTree, ALookKeepsTheAccessTimesOfWhatItListed) {
    TempDir t;
    t.write("item/a/b/.git/HEAD", 10);
    t.write("item/c/file", 10);
    const std::vector<std::string> folders = {t / "item", t / "item/a", t / "item/a/b", t / "item/a/b/.git", t / "item/c"};
    if (!listingMovesAccessTime(t / "item/c")) GTEST_SKIP() << "this file system keeps access times anyway";
    for (const auto& folder : folders) setAccessTime(folder);

    UniqueFd parent = SafeFolder::open(t.path());
    ASSERT_TRUE(parent);
    UniqueFd item = SafeFolder::openChild(parent.get(), "item");
    ASSERT_TRUE(item);
    size_t seen = 0;
    const FolderTree::Look look = FolderTree::look(item.get(), t / "item", [&](const std::string&, bool) {
        ++seen;
        return true;
    });
    EXPECT_TRUE(look.whole());
    EXPECT_EQ(seen, 6u);
    EXPECT_EQ(SafeFolder::names(item.get()).size(), 2u);
    for (const auto& folder : folders) EXPECT_EQ(accessTime(folder), longAgo) << folder;
}
