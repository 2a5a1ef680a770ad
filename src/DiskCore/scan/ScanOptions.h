#pragma once
#include <optional>
#include <string>
#include <vector>

// What one scan walks.
struct ScanOptions {
    std::string root;                  // the folder to scan
    std::vector<std::string> excluded; // path prefixes whose folders are recorded but not entered
    int parallelDepth = 3;             // folders shallower than this expand their subfolders in parallel
    // Mount points that are walked like folders instead of being skipped. Absent: the mount that holds
    // the user's home when it is a local disk file system (homeMountPoint()), so a separate /home
    // partition is scanned.
    std::optional<std::vector<std::string>> enteredMounts;

    // "/proc", "/sys", "/dev", "/run": kernel and runtime file systems that hold no user data.
    static std::vector<std::string> defaultExcluded();

    // The mount point of the local disk file system (source under /dev) holding the user's home, from
    // /proc/self/mountinfo; nothing when it cannot be found or is not a local disk.
    static std::optional<std::string> homeMountPoint();
    // The same decision over a mountinfo text and a resolved path: the mount point of the last-mounted
    // file system whose mount point is the longest prefix of `path`, when its source lies under /dev.
    static std::optional<std::string> localMountHolding(const std::string& path, const std::string& mountinfo);
};
