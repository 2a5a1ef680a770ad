#pragma once
#include "volume/Reconciliation.h"
#include "index/ScanSummary.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Puts the system's numbers for the disk that holds "/" beside the scan's own total. Reads only.
//
// The probe asks three questions, each an argument list handed to `run`, which answers with a JSON
// document (or nothing on failure):
//   "info" "-plist" "/"                       -> {"APFSContainerReference": "<disk>"}
//   "apfs" "list" "-plist"                    -> {"Containers": [{"ContainerReference", "CapacityCeiling",
//                                                  "CapacityFree", "Volumes": [{"Name", "Roles", "CapacityInUse"}]}]}
//   "apfs" "listSnapshots" "-plist" "/"       -> {"Snapshots": [{"SnapshotName", "Purgeable",
//                                                  "LimitingContainerShrink"}]}
class VolumeProbe {
public:
    using Run = std::function<std::optional<std::string>(const std::vector<std::string>& arguments)>;

    // Nothing unless the scan was of "/" and the first two questions were answered. `run` is called
    // synchronously, up to three times, and not kept.
    static std::optional<Reconciliation> gather(const ScanSummary& summary, const Run& run);

    // The default `run`: answers the three questions from this machine's mount table, statvfs, swap list
    // and block devices (lsblk, at most 5 s). Nothing for any other argument list.
    static std::optional<std::string> diskutil(const std::vector<std::string>& arguments);

    // Builds the record from the three answers (the third may be missing) and the scan summary.
    static std::optional<Reconciliation> parse(const std::string& info, const std::string& list,
                                               const std::optional<std::string>& snapshots,
                                               const ScanSummary& summary);

    VolumeProbe() = delete;
};
