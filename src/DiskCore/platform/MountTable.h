#pragma once
#include <string>
#include <string_view>
#include <vector>

// The mounted file systems as the kernel lists them in /proc/self/mountinfo.
class MountTable {
public:
    struct Mount {
        std::string majorMinor;  // "254:1"
        std::string root;        // the mounted folder of the file system ("/" for a whole one)
        std::string mountPoint;
        std::string fsType;
        std::string source;      // "/dev/vda1", "tmpfs", "server:/share", ...
    };

    // One Mount per well-formed line, in the kernel's order (later lines are mounted on top).
    static std::vector<Mount> parse(const std::string& mountinfo);
    // The text of /proc/self/mountinfo; "" when it cannot be read.
    static std::string readOwn();
    // Undoes the kernel's \ooo escapes (space, tab, newline and backslash in paths).
    static std::string unescape(std::string_view field);
    // True when `path` is `mountPoint` or lies below it.
    static bool isUnder(const std::string& path, const std::string& mountPoint);
};
