#include "platform/ReadOnlyOpen.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool noAtimeWorthAsking(std::optional<uint32_t> owner) {
    if (!owner) return true;
    static const uid_t me = ::geteuid();
    return me == 0 || *owner == me;
}

int openKeepingAccessTime(int folder, const char* path, int flags, bool askNoAtime) {
    if (askNoAtime) {
        const int fd = ::openat(folder, path, flags | O_NOATIME);
        if (fd >= 0 || errno != EPERM) return fd;
    }
    return ::openat(folder, path, flags);
}

} // namespace

UniqueFd ReadOnlyOpen::open(const std::string& path, int flags, std::optional<uint32_t> owner) {
    flags |= O_RDONLY | O_CLOEXEC;
    const bool askNoAtime = noAtimeWorthAsking(owner);
    if (path.size() < PATH_MAX) return UniqueFd(openKeepingAccessTime(AT_FDCWD, path.c_str(), flags, askNoAtime));

    // Too long for one call: the longest leading pieces that fit, each ending at a "/", opened one after
    // another as plain handles (O_PATH reads nothing), then the rest relative to the last of them.
    UniqueFd folder;
    int at = AT_FDCWD;
    size_t start = 0;
    while (path.size() - start >= PATH_MAX) {
        const size_t slash = path.rfind('/', start + PATH_MAX - 1);
        if (slash == std::string::npos || slash <= start) {
            errno = ENAMETOOLONG;  // one name longer than a whole path may be
            return {};
        }
        const std::string piece = path.substr(start, slash - start);
        UniqueFd next(::openat(at, piece.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return {};
        folder = std::move(next);
        at = folder.get();
        start = slash + 1;
        while (start < path.size() && path[start] == '/') ++start;
    }
    return UniqueFd(openKeepingAccessTime(at, path.c_str() + start, flags, askNoAtime));
}
