#pragma once
#include <fcntl.h>

#include <optional>
#include <string>

// The whole content of a small file read in one go (rules, the sweep snapshot, /proc entries).
class FileContent {
public:
    // The bytes of `name` below the folder `folderFd` (AT_FDCWD: the working folder, or an absolute name);
    // nothing when it can't be opened or read.
    static std::optional<std::string> read(const std::string& name, int folderFd = AT_FDCWD);
};
