#include "platform/SafeFolder.h"

#include "util/DirStream.h"

#include <linux/openat2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void setError(int* error, int value) {
    if (error) *error = value;
}

constexpr unsigned statusMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID;

// The mount-root mark of a statx answer: none where the kernel does not tell.
std::optional<bool> mountRootMark(const struct statx& sx) {
    if (!(sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) return std::nullopt;
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// openat2 is missing (an old kernel) or filtered (a sandbox): then one openat and a check of what it opened.
std::atomic<bool> noOpenat2{false};

long openat2Call(int folder, const char* path, std::uint64_t flags, std::uint64_t resolve, bool noteMissing = true) {
    open_how how{};
    how.flags = flags;
    how.resolve = resolve;
    long fd;
    do fd = ::syscall(SYS_openat2, folder, path, &how, sizeof how);
    while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    if (noteMissing && fd < 0 && (errno == ENOSYS || errno == EPERM)) noOpenat2 = true; // EPERM: a sandbox that filters the call
    return fd;
}

// A look through folders changes nothing it could be asked about: a folder is opened with O_NOATIME, so
// listing it keeps its access time, where the kernel allows it (the process owns the folder or may act
// for its owner); refused (EPERM), it is opened without.
long openat2KeepingAccessTime(int folder, const char* path, std::uint64_t flags, std::uint64_t resolve) {
    const long fd = openat2Call(folder, path, flags | O_NOATIME, resolve, false);
    if (fd >= 0 || (errno != EPERM && errno != ENOSYS)) return fd;
    return openat2Call(folder, path, flags, resolve);
}

int openatKeepingAccessTime(int folder, const char* path, int flags) {
    const int fd = ::openat(folder, path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return ::openat(folder, path, flags);
}

// One component at a time from "/", none of them followed.
UniqueFd openByComponents(const std::string& path, int* error) {
    UniqueFd current(::open("/", folderFlags));
    if (!current) {
        setError(error, errno);
        return {};
    }
    size_t pos = 1;
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        UniqueFd next(::openat(current.get(), part.c_str(), folderFlags));
        if (!next) {
            setError(error, errno);
            return {};
        }
        current = std::move(next);
    }
    return current;
}

} // namespace

UniqueFd SafeFolder::open(const std::string& path, int* error) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
        setError(error, EINVAL);
        return {};
    }
    if (!noOpenat2) {
        const long fd = openat2Call(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC,
                                    RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        if (!noOpenat2) {
            setError(error, errno);
            return {};
        }
    }
    return openByComponents(path, error);
}

UniqueFd SafeFolder::openChild(int folder, const std::string& name, int* error) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        setError(error, EINVAL);
        return {};
    }
    if (!noOpenat2) {
        const long fd = openat2KeepingAccessTime(folder, name.c_str(), folderFlags,
                                                 RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV | RESOLVE_BENEATH);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        if (!noOpenat2) {
            setError(error, errno);
            return {};
        }
    }
    UniqueFd fd(openatKeepingAccessTime(folder, name.c_str(), folderFlags));
    if (!fd) {
        setError(error, errno);
        return fd;
    }
    // What was opened is checked, not the name: a mount placed there meanwhile is seen all the same.
    struct statx opened {}, outer{};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, statusMask, &opened) != 0) return fd; // no statx: openat2 is missing too
    bool mounted = mountRootMark(opened).value_or(false);
    if (!mountRootMark(opened) && ::statx(folder, "", AT_EMPTY_PATH, statusMask, &outer) == 0) {
        mounted = opened.stx_dev_major != outer.stx_dev_major || opened.stx_dev_minor != outer.stx_dev_minor;
        if ((opened.stx_mask & STATX_MNT_ID) && (outer.stx_mask & STATX_MNT_ID)) mounted = mounted || opened.stx_mnt_id != outer.stx_mnt_id;
    }
    if (mounted) {
        setError(error, EXDEV);
        return {};
    }
    return fd;
}

std::vector<std::string> SafeFolder::names(int folder, bool* complete) {
    std::vector<std::string> out;
    if (complete) *complete = false;
    // A listing of its own: readdir moves the descriptor's position, which the caller may share.
    DirStream dir(UniqueFd(openatKeepingAccessTime(folder, ".", folderFlags)));
    if (!dir) return out;
    errno = 0;
    while (dirent* e = dir.next()) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
        errno = 0;
    }
    const bool ok = errno == 0;
    std::sort(out.begin(), out.end());
    if (complete) *complete = ok;
    return out;
}

std::optional<SafeFolder::Status> SafeFolder::statusAt(int folder, const std::string& name, int* error) {
    struct statx sx {};
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statusMask, &sx) != 0) {
        if (errno != ENOSYS && errno != EPERM) {
            setError(error, errno);
            return std::nullopt;
        }
        struct stat st, outer;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(folder, &outer) != 0) {
            setError(error, errno);
            return std::nullopt;
        }
        return Status{st.st_mode, {st.st_dev, st.st_ino}, st.st_dev != outer.st_dev};
    }
    Status out;
    out.mode = sx.stx_mode;
    out.id = {makedev(sx.stx_dev_major, sx.stx_dev_minor), static_cast<ino_t>(sx.stx_ino)};
    if (auto mark = mountRootMark(sx)) {
        out.mountPoint = *mark;
    } else {
        struct statx outer {};
        if (::statx(folder, "", AT_EMPTY_PATH, statusMask, &outer) == 0) {
            out.mountPoint = sx.stx_dev_major != outer.stx_dev_major || sx.stx_dev_minor != outer.stx_dev_minor ||
                             ((sx.stx_mask & STATX_MNT_ID) && (outer.stx_mask & STATX_MNT_ID) && sx.stx_mnt_id != outer.stx_mnt_id);
        }
    }
    return out;
}

std::optional<SafeFolder::Identity> SafeFolder::identity(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

std::optional<SafeFolder::Identity> SafeFolder::identityAt(int folder, const std::string& name, int* error) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        setError(error, errno);
        return std::nullopt;
    }
    return Identity{st.st_dev, st.st_ino};
}
