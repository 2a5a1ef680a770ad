#pragma once
#include <cstdint>

// The running totals of a scan, handed to its progress function.
struct ScanProgress {
    uint64_t files = 0;       // non-folder entries counted so far
    uint64_t directories = 0; // folders counted so far (walked and skipped)
    uint64_t bytes = 0;       // counted allocated bytes so far
};
