// Volume figures of the scanner: statvfs, with the fragment size as the block size.
#include "scan/DiskScanner.h"

#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>

DiskScanner::VolumeStats DiskScanner::volumeStats(const std::string& path) {
    struct statvfs vfs {};
    if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return {};
    VolumeStats stats;
    stats.total = static_cast<uint64_t>(vfs.f_frsize) * vfs.f_blocks;
    stats.free = static_cast<uint64_t>(vfs.f_frsize) * vfs.f_bavail;
    // Linux keeps no separate figure for important usage (nothing is purgeable): it is the free space.
    stats.important = stats.free;
    return stats;
}

uint64_t DiskScanner::availableBytes(const std::string& directory) {
    if (directory.empty()) return 0;
    std::error_code ec;
    std::filesystem::path current = std::filesystem::absolute(directory, ec).lexically_normal();
    if (ec) return 0;
    struct stat st {};
    while (::stat(current.c_str(), &st) != 0 && current != current.root_path()) {
        std::filesystem::path parent = current.parent_path();
        if (parent == current) break;
        current = parent;
    }
    struct statvfs vfs {};
    if (::statvfs(current.c_str(), &vfs) != 0) return 0;
    return static_cast<uint64_t>(vfs.f_frsize) * vfs.f_bavail;
}
