/*
 * Creates a uniquely named folder, builds paths below it and deletes the tree on destruction.
 * TINDLEWICK_TEST_ROOT is read at construction, so makeTestHome must run first, or the folder
 * lands in /tmp.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

TempDir::TempDir() {
    const char* root = std::getenv("TINDLEWICK_TEST_ROOT");
    std::string base = std::string(root ? root : "/tmp") + "/t-XXXXXX";
    // mkdtemp overwrites the X's in base's own buffer, so base then holds the real name.
    if (!::mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
    path_ = base;
}

TempDir::~TempDir() {
    // Give back permissions a test may have taken away, then remove everything.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Must happen before the increment, which descends into this folder; links are left out
        // because chmod would change their target.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, size_t bytes, char fill) const {
    std::string p = path_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    // At most 1 MiB is held in memory: 2.5 MiB goes out as 1, 1 and 0.5, and zero bytes leave an
    // empty file.
    std::string chunk(std::min<size_t>(bytes, 1 << 20), fill);
    for (size_t left = bytes; left > 0;) {
        size_t n = std::min(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    return p;
}

std::string TempDir::mkdir(const std::string& relative) const {
    std::string p = path_ + "/" + relative;
    std::filesystem::create_directories(p);
    return p;
}
