#pragma once
#include "analysis/SuggestionGroup.h"

#include <cstdint>
#include <vector>

// The suggestion analysis of one index: its groups in display order and the safe and review totals.
struct SuggestionReport {
    std::vector<SuggestionGroup> groups;
    uint64_t safeBytes = 0;    // sum of `bytes` over the safe-tier suggestions not cleaned by a command
    uint64_t reviewBytes = 0;  // the same over the review-tier ones

    bool operator==(const SuggestionReport&) const = default;
};
