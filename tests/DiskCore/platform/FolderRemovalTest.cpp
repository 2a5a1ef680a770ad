// Deleting a folder's contents decides about each entry when it meets it, and opens up an unreadable
// folder of ours only through that folder's own descriptor, never through a name a link can take.
#include "OnDisk.h"
#include "TempDir.h"
#include "platform/FolderRemoval.h"
#include "platform/SafeFolder.h"
#include "platform/Trash.h"
#include "util/UniqueFd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Root reads any folder whatever its mode; without these capabilities it meets the owner's bits like
// anyone. False when they could not be dropped.
bool dropFolderOverrides() {
    if (::geteuid() != 0) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    if (::syscall(SYS_capset, &header, data) != 0) return false;
    return true;
}

constexpr int kCouldNotDrop = 77;

// In a child process (its capabilities dropped): rounds of deleting an unreadable folder of ours "d"
// while another thread keeps exchanging it with a link to a file of ours. The file's mode must never
// change. Exits 0, 1 (the file's mode changed) or kCouldNotDrop.
int raceRounds(const std::string& base) {
    if (!dropFolderOverrides()) return kCouldNotDrop;
    // Side by side: moving a folder to another parent needs write permission on the folder itself.
    const std::string p = base + "/p", target = base + "/target.txt";
    const std::string d = p + "/d", l = p + "/l";
    UniqueFd parent(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return 2;

    std::atomic<bool> swapping{false}, quit{false};
    std::atomic<int> acknowledged{0};
    std::thread swapper([&] {
        while (!quit.load()) {
            if (!swapping.load()) {
                acknowledged.store(1);
                continue;
            }
            acknowledged.store(0);
            ::syscall(SYS_renameat2, AT_FDCWD, d.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE);
        }
    });
    auto pause = [&] {
        swapping.store(false);
        while (acknowledged.load() != 1) std::this_thread::yield();
    };
    auto clear = [](const std::string& path) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            ::chmod(path.c_str(), 0700);
            fs::remove_all(path);
        } else {
            ::unlink(path.c_str());
        }
    };

    int changed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int round = 0; round < 4000 && std::chrono::steady_clock::now() < end && changed == 0; ++round) {
        pause();
        clear(d);
        clear(l);
        ::mkdir(d.c_str(), 0700);
        ::close(::open((d + "/inner").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ::chmod(d.c_str(), 0);
        ::symlink(target.c_str(), l.c_str());
        swapping.store(true);
        // The folder alone (as a purge or an emptying meets a trashed folder), or inside another.
        if (round % 2 == 0) Trash::deleteAt(parent.get(), "d");
        else FolderRemoval::removeContents(parent.get(), p);
        pause();
        if (modeOf(target) != 0600) ++changed;
    }
    quit.store(true);
    swapping.store(false);
    swapper.join();
    clear(d);
    clear(l);
    return changed ? 1 : 0;
}

} // namespace

// A file of ours that is to stay (a protected name) appears in a folder after the deletion began: it and
// everything not yet deleted stay, and the result tells what went.
TEST(FolderRemoval, EachEntryIsDecidedWhenTheDeletionMeetsIt) {
    TempDir t;
    const std::string root = t.mkdir("root");
    for (int i = 0; i < 20; ++i) t.write("root/a/f" + std::to_string(i), 5000);
    t.mkdir("root/z");
    t.write("root/z/aa", 10);
    const std::string secret = root + "/z/secret.kdbx";
    UniqueFd folder = SafeFolder::open(root);
    ASSERT_TRUE(folder);

    std::vector<std::string> met;
    auto result = FolderRemoval::removeContents(folder.get(), root, [&](const std::string& path, bool) {
        if (met.empty()) t.write("root/z/secret.kdbx", 10); // arrives once the deletion is under way
        met.push_back(path);
        return !path.ends_with(".kdbx");
    });
    EXPECT_EQ(result.refusedAt, secret);
    EXPECT_FALSE(result.complete());
    EXPECT_TRUE(onDisk(secret));
    EXPECT_FALSE(onDisk(root + "/a"));
    EXPECT_EQ(result.entries, 22u) << "the files of a, a, and z/aa met before the protected file";
    EXPECT_GE(result.bytes, 20u * 5000);
    // Parents before their contents; nothing after the refused entry was deleted.
    EXPECT_EQ(met.front(), root + "/a");
    EXPECT_EQ(met.back(), secret);
    EXPECT_FALSE(onDisk(root + "/z/aa"));

    // Through the Trash's deletion of the folder itself: the folder stays, and no error is told.
    struct stat st;
    UniqueFd top = SafeFolder::open(t.path());
    ASSERT_EQ(::fstatat(top.get(), "root", &st, AT_SYMLINK_NOFOLLOW), 0);
    FolderRemoval::Result done;
    auto error = Trash::deleteSeen(top.get(), "root", st, true, root,
                                   [](const std::string& path, bool) { return !path.ends_with(".kdbx"); }, done);
    EXPECT_TRUE(error.ok()) << error.reason();
    EXPECT_EQ(done.refusedAt, secret);
    EXPECT_TRUE(onDisk(secret));
    EXPECT_EQ(done.entries, 0u);
    EXPECT_TRUE(onDisk(root + "/z"));
}

// An unreadable folder of ours is opened up for deleting. Exchanged for a link to a file of ours at that
// moment, it never passes its mode to the file (the race runs in a child whose root powers over folder
// modes are dropped, so it runs as root too).
TEST(FolderRemoval, AModeIsChangedOnlyThroughTheFolderItself) {
    TempDir t;
    t.mkdir("p");
    const std::string target = t.write("target.txt", 10);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(raceRounds(t.path()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCouldNotDrop) GTEST_SKIP() << "this process may not drop its capabilities, so root reads every folder";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the target's mode changed to " << std::oct << modeOf(target);
    EXPECT_EQ(modeOf(target), 0600u);

    // Opened up the plain way, the folder goes.
    const std::string plain = t.mkdir("plain/locked");
    t.write("plain/locked/x", 3);
    ASSERT_EQ(::chmod(plain.c_str(), 0), 0);
    UniqueFd top = SafeFolder::open(t / "plain");
    EXPECT_TRUE(Trash::deleteAt(top.get(), "locked").ok());
    EXPECT_FALSE(onDisk(plain));
}
