#pragma once
#include <cstdint>

// Why a folder was not entered, as the index stores it in the `skipped` column (EntryInfo::skipKind).
struct SkipKind {
    static constexpr int32_t walked = 0;     // entered and walked normally
    static constexpr int32_t excluded = 1;   // its path is excluded by the scan's options
    static constexpr int32_t mountPoint = 2; // another file system is mounted on it
};
