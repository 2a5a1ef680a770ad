#pragma once
#include "util/UniqueFd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Folders opened so that nothing on the way can redirect them: removals act relative to a folder the
// program opened itself and checked, never on whatever a path names later.
class SafeFolder {
public:
    // Which file a descriptor or a name stands for.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // Opens an absolute folder path with no symbolic link anywhere on the way (openat2 with
    // RESOLVE_NO_SYMLINKS, or one component at a time with O_NOFOLLOW where openat2 is missing). On
    // failure the descriptor is invalid and `error` (when given) holds the error number: ELOOP or
    // ENOTDIR when a link or a file is in the way, ENOENT when something is missing.
    static UniqueFd open(const std::string& path, int* error = nullptr);
    // The folder `name` inside an open folder, the name itself not followed and never another file system
    // mounted there (bind mounts included): EXDEV when `name` is a mount point. Opened with O_NOATIME where
    // the kernel allows it, so listing it keeps its access time (as does names()).
    static UniqueFd openChild(int folder, const std::string& name, int* error = nullptr);
    // The names in an open folder ("." and ".." left out), in byte order; none when it cannot be read.
    // `complete` (when given) turns false when the listing failed part way.
    static std::vector<std::string> names(int folder, bool* complete = nullptr);

    // What statusAt() tells of one entry.
    struct Status {
        mode_t mode = 0;
        Identity id;
        bool mountPoint = false; // the root of another mount than the folder's (a bind mount too)
    };
    // The entry `name` of an open folder, not followed. A mount point is told by the kernel's mount-root
    // mark or a mount id other than the folder's, never by the device alone (a bind mount of the same
    // file system has the same one); where the kernel has neither, by the device.
    static std::optional<Status> statusAt(int folder, const std::string& name, int* error = nullptr);

    static std::optional<Identity> identity(int fd);
    // The identity of `name` inside an open folder, the name itself not followed; none when it is not
    // there (`error` then holds the error number).
    static std::optional<Identity> identityAt(int folder, const std::string& name, int* error = nullptr);
};
