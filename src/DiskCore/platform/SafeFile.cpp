/*
 * Opens and reads regular files by path, reporting failures as text in the result. The reader goes
 * through the opener, so name, link, type and size are checked before the first byte is read. The
 * descriptor is handed over only once those checks pass; on an earlier return it closes itself.
 */
#include "platform/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

SafeFile::Opened SafeFile::open(const std::string& path, std::uint64_t maxBytes) {
    Opened r;
    // An embedded zero byte would cut c_str() short and open a different path.
    if (path.empty() || path.find('\0') != std::string::npos) {
        r.error = "\"" + path + "\" is not a file name";
        return r;
    }
    // O_NONBLOCK keeps a FIFO without a writer from stalling the open; O_NOFOLLOW refuses a link
    // only as the path's last part.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        const int e = errno;
        r.missing = e == ENOENT;
        r.error = path + (e == ELOOP ? std::string(" is a symbolic link") : ": " + std::string(std::strerror(e)));
        return r;
    }
    // Asks the descriptor, not the path, so the checks describe the very file opened.
    if (::fstat(fd.get(), &r.status) != 0) {
        r.error = path + ": " + std::strerror(errno);
        return r;
    }
    if (!S_ISREG(r.status.st_mode)) {
        r.error = path + " is not a regular file";
        return r;
    }
    if (maxBytes != unlimited && static_cast<std::uint64_t>(r.status.st_size) > maxBytes) {
        r.error = path + " is larger than " + std::to_string(maxBytes >> 20) + " MiB";
        return r;
    }
    // Reads of a regular file never wait; later reads behave as without O_NONBLOCK.
    r.fd = std::move(fd);
    return r;
}

SafeFile::Contents SafeFile::read(const std::string& path, std::uint64_t maxBytes) {
    Contents r;
    Opened opened = open(path, maxBytes);
    if (!opened) {
        r.missing = opened.missing;
        r.error = std::move(opened.error);
        return r;
    }
    std::string bytes;
    // Only a starting capacity: the loop reads to end of file whatever fstat reported.
    bytes.reserve(static_cast<size_t>(opened.status.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(opened.fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.error = path + ": " + std::strerror(errno);
            return r;
        }
        if (n == 0) break;
        // May overshoot the limit by at most 65,536 bytes before the check below drops everything.
        bytes.append(buf, static_cast<size_t>(n));
        // The file may grow while it is read: the limit holds for what is read too.
        if (maxBytes != unlimited && bytes.size() > maxBytes) {
            r.error = path + " is larger than " + std::to_string(maxBytes >> 20) + " MiB";
            return r;
        }
    }
    r.bytes = std::move(bytes);
    return r;
}
