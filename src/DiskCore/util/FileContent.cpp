/*
 * Reads a file to its end into one string, in chunks of up to 64 KiB.
 */
#include "util/FileContent.h"

#include "util/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

std::optional<std::string> FileContent::read(const std::string& name, int folderFd) {
    UniqueFd file(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::nullopt;
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buf, sizeof buf);
        // An interrupted read is tried again; another error drops the bytes gathered, so no
        // partial content is returned.
        if (n > 0) bytes.append(buf, static_cast<size_t>(n));
        else if (n == 0) return bytes;
        else if (errno != EINTR) return std::nullopt;
    }
}
