#pragma once
#include "util/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>

#include <string>
#include <utility>

// Owns one open folder read with readdir (the DIR and the descriptor inside it) and closes it when it goes,
// the counterpart of UniqueFd for folder streams.
class DirStream {
public:
    DirStream() = default;
    // Takes over an open folder descriptor; empty (and the descriptor closed) when it is not a folder.
    explicit DirStream(UniqueFd folder) : dir_(folder ? ::fdopendir(folder.get()) : nullptr) {
        if (dir_) folder.release();
    }
    // Opens the folder at `path`; empty when it can't be opened (errno says why).
    static DirStream open(const std::string& path) {
        return DirStream(UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    }
    ~DirStream() {
        if (dir_) ::closedir(dir_);
    }
    DirStream(DirStream&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
    DirStream& operator=(DirStream&& other) noexcept {
        std::swap(dir_, other.dir_);
        return *this;
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;

    explicit operator bool() const { return dir_ != nullptr; }
    // The folder's descriptor, for the *at calls on its entries.
    int fd() const { return ::dirfd(dir_); }
    // The next entry ("." and ".." included), or nullptr at the end.
    dirent* next() { return ::readdir(dir_); }

private:
    DIR* dir_ = nullptr;
};
