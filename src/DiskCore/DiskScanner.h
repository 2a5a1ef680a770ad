#pragma once
#include <cstdint>
#include <string>

// Walks a folder tree into the scan index (see the scan operations) and reads volume figures.
class DiskScanner {
public:
    // A volume's size figures in bytes.
    struct VolumeStats {
        uint64_t total = 0;     // the volume's size
        uint64_t free = 0;      // space available to unprivileged users
        uint64_t important = 0; // free space for important usage: the same as `free` on Linux
        bool operator==(const VolumeStats&) const = default;
    };

    // The figures of the volume holding `path`; all 0 when they cannot be read.
    static VolumeStats volumeStats(const std::string& path);
    // Free bytes of the volume that holds `directory`, which need not exist yet (the nearest existing
    // ancestor is measured); 0 when that cannot be answered.
    static uint64_t availableBytes(const std::string& directory);
};
