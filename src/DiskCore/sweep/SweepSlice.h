#pragma once
#include "sweep/SweepItem.h"

#include <cstdint>
#include <string>
#include <vector>

// One slice of the sweep pie: a safe suggestion group (or the merged "Other safe junk"), the sentence
// that explains it, its size when it was made, and its items, largest first.
struct SweepSlice {
    std::string name;
    std::string reason;
    uint64_t bytes = 0;
    std::vector<SweepItem> items;

    bool operator==(const SweepSlice&) const = default;
};
