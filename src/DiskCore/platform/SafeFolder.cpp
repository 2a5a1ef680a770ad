#include "platform/SafeFolder.h"

#include "util/DirStream.h"

#include <linux/openat2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void setError(int* error, int value) {
    if (error) *error = value;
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
    static bool noOpenat2 = false;
    if (!noOpenat2) {
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd;
        do fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        if (errno != ENOSYS && errno != EPERM) { // EPERM: a sandbox that filters the call
            setError(error, errno);
            return {};
        }
        noOpenat2 = true;
    }
    return openByComponents(path, error);
}

UniqueFd SafeFolder::openChild(int folder, const std::string& name, int* error) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        setError(error, EINVAL);
        return {};
    }
    UniqueFd fd(::openat(folder, name.c_str(), folderFlags));
    if (!fd) setError(error, errno);
    return fd;
}

std::vector<std::string> SafeFolder::names(int folder, bool* complete) {
    std::vector<std::string> out;
    if (complete) *complete = false;
    // A listing of its own: readdir moves the descriptor's position, which the caller may share.
    DirStream dir(UniqueFd(::openat(folder, ".", folderFlags)));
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
