#pragma once
#include <string>

// One snapshot of the root file system.
struct SnapshotInfo {
    std::string name;
    bool purgeable = false;    // the system may delete it to free space
    bool limitsShrink = false; // it keeps the disk from shrinking

    const std::string& id() const { return name; }

    bool operator==(const SnapshotInfo&) const = default;
};
