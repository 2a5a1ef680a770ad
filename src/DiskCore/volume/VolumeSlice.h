#pragma once
#include <cstdint>
#include <string>

// One volume (part) of the disk that holds "/", with the space it takes.
struct VolumeSlice {
    std::string name;
    std::string role;   // "System", "Data", "Preboot", "VM", "Reserved", "Unallocated", "Other", ...
    uint64_t bytes = 0; // the space the volume uses

    std::string id() const { return name + role; }
    // The volumes whose files a scan of "/" can see.
    bool isFileVolume() const { return role == "System" || role == "Data"; }

    bool operator==(const VolumeSlice&) const = default;
};
