#pragma once
#include <cstdint>

// What the badges are judged on: totals from the audit log plus two flags the application supplies.
struct ProgressStats {
    uint64_t cleanedBytes = 0;      // net bytes cleaned: cleanups minus restores, never below 0
    bool hasRestored = false;       // at least one restore succeeded
    bool ranDuplicates = false;     // the duplicate search was ever started
    bool hasFullDiskAccess = false; // the program can read the whole disk now
    uint64_t devCacheBytes = 0;     // bytes cleaned by the developer rules, restores not subtracted

    bool operator==(const ProgressStats&) const = default;
};
