#pragma once
#include "volume/SnapshotInfo.h"
#include "volume/VolumeSlice.h"

#include <cstdint>
#include <vector>

// The system's numbers for the disk that holds "/" beside what the scan counted.
struct Reconciliation {
    uint64_t containerTotal = 0;          // the disk's capacity, 0 when not reported
    uint64_t containerFree = 0;           // its free bytes, 0 when not reported
    std::vector<VolumeSlice> volumes;     // largest `bytes` first
    std::vector<SnapshotInfo> snapshots;  // snapshots of "/" in the order listed
    uint64_t purgeable = 0;               // free space for important use minus plain free space
    uint64_t scanned = 0;                 // the scan's total allocated bytes
    uint64_t unreadableDirs = 0;          // folders the scan failed to read

    // Bytes of the "System" and "Data" volumes.
    uint64_t fileVolumesBytes() const;
    // Every other volume, in the order of `volumes`.
    std::vector<VolumeSlice> otherVolumes() const;
    uint64_t otherVolumesBytes() const;
    // Bytes of all volumes.
    uint64_t inUse() const;
    // fileVolumesBytes() - scanned; negative when the scan counted more than the file volumes hold.
    int64_t unseen() const;

    bool operator==(const Reconciliation&) const = default;
};
