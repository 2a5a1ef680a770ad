#pragma once
#include <cstdint>
#include <string>

// One scan's summary: the single row of the index's `scan` table.
struct ScanSummary {
    std::string root;                 // the scanned root path
    double started = 0;               // when the scan began, seconds since 1970
    double duration = 0;              // seconds
    uint64_t volumeTotal = 0;         // bytes of the scanned volume
    uint64_t volumeFree = 0;
    uint64_t volumeFreeImportant = 0;
    uint64_t entryCount = 0;          // files plus folders counted by the scan
    uint64_t totalAlloc = 0;          // the root's counted allocated bytes
    uint64_t errorCount = 0;          // folders whose read failed

    bool operator==(const ScanSummary&) const = default;
};
