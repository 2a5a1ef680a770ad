#include "platform/FolderRemoval.h"

#include "platform/SafeFolder.h"
#include "util/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

namespace {

// Deeper than any real tree; it also bounds the descriptors held open on the way down.
constexpr int kDeepestRemoval = 4096;

// Changes the mode of what `fd` stands for (an O_PATH descriptor): fchmodat2 on the descriptor itself, or,
// where the kernel lacks it, through the descriptor's own entry in /proc (which names that very file).
bool changeModeThrough(int fd, mode_t mode) {
    if (::syscall(SYS_fchmodat2, fd, "", mode, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::chmod(self.c_str(), mode) == 0;
}

struct RemovalWalk {
    const FolderRemoval::Gate& gate;
    FolderRemoval::Result result;
    std::set<std::pair<dev_t, ino_t>> linked; // files with further hard links, counted once

    void fail(int e) {
        if (result.firstError == 0) result.firstError = e;
    }
    void count(const struct stat& st) {
        ++result.entries;
        if (S_ISDIR(st.st_mode)) return;
        if (st.st_nlink > 1 && !linked.insert({st.st_dev, st.st_ino}).second) return;
        result.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }

    // False once the gate refused an entry: nothing more goes.
    bool contents(int folder, const std::string& path, int depth) {
        if (depth > kDeepestRemoval) {
            fail(ELOOP);
            return true;
        }
        bool complete = false;
        const auto names = SafeFolder::names(folder, &complete);
        if (!complete) fail(EIO);
        bool madeWritable = false;
        for (const auto& name : names) {
            const std::string below = path + "/" + name;
            struct stat st;
            if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) fail(errno);
                continue;
            }
            int error = 0;
            auto status = SafeFolder::statusAt(folder, name, &error);
            if (!status || status->id != SafeFolder::Identity{st.st_dev, st.st_ino}) {
                fail(status ? EAGAIN : error); // replaced while we looked
                continue;
            }
            if (status->mountPoint) { // another file system is mounted here
                fail(EBUSY);
                continue;
            }
            const bool isFolder = S_ISDIR(st.st_mode);
            if (gate && !gate(below, isFolder)) {
                result.refusedAt = below;
                return false;
            }
            if (isFolder) {
                UniqueFd child = SafeFolder::openChild(folder, name, &error);
                if (!child && error == EACCES && FolderRemoval::openUpForOwner(folder, name, st))
                    child = SafeFolder::openChild(folder, name, &error);
                if (!child) {
                    fail(error == EXDEV ? EBUSY : error);
                    continue;
                }
                if (SafeFolder::identity(child.get()) != status->id) { // replaced while we looked
                    fail(EAGAIN);
                    continue;
                }
                if (!contents(child.get(), below, depth + 1)) return false;
            }
            const int flags = isFolder ? AT_REMOVEDIR : 0;
            if (::unlinkat(folder, name.c_str(), flags) != 0) {
                int e = errno;
                struct stat self;
                if ((e == EACCES || e == EPERM) && !madeWritable && ::fstat(folder, &self) == 0 &&
                    self.st_uid == ::getuid() && ::fchmod(folder, (self.st_mode & 07777) | S_IRWXU) == 0) {
                    madeWritable = true;
                    if (::unlinkat(folder, name.c_str(), flags) == 0) {
                        count(st);
                        continue;
                    }
                    e = errno;
                }
                if (e != ENOENT) fail(e);
                continue;
            }
            count(st);
        }
        return true;
    }
};

} // namespace

FolderRemoval::Result FolderRemoval::removeContents(int folder, const std::string& path, const Gate& gate) {
    RemovalWalk walk{gate, {}, {}};
    walk.contents(folder, path, 0);
    return walk.result;
}

bool FolderRemoval::openUpForOwner(int parent, const std::string& name, const struct stat& seen) {
    if (!S_ISDIR(seen.st_mode) || seen.st_uid != ::getuid()) return false;
    // O_PATH: a folder its owner can't read can still be opened this way; O_NOFOLLOW with O_DIRECTORY:
    // a link in its place fails the open instead of being followed.
    UniqueFd fd(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat now;
    if (!fd || ::fstat(fd.get(), &now) != 0) return false;
    if (!S_ISDIR(now.st_mode) || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino || now.st_uid != ::getuid())
        return false; // not the folder that was looked at
    if ((now.st_mode & S_IRWXU) == S_IRWXU) return true;
    return changeModeThrough(fd.get(), (now.st_mode & 07777) | S_IRWXU);
}
