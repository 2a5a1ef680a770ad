#pragma once
#include "index/Index.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// What the subtrees of one batch, taken out or put back, change in the rows above them, summed per row and
// written once at the end (Index::applyPending): lowered for rows taken out, raised for rows put back.
struct Index::PendingTotals {
    struct Change {
        uint64_t alloc = 0;
        uint64_t files = 0;
    };
    bool raise = false;                                // put back: the totals go up, else down (not below 0)
    std::unordered_map<int64_t, Change> folders;       // total_alloc and file_count, per folder
    std::unordered_map<int64_t, uint64_t> ownBytes;    // self_alloc, per folder that held a file of the batch
    std::unordered_map<int64_t, std::optional<int64_t>> parents; // the folders' parents, as read
    std::vector<int64_t> chain;                        // room for one walk up from a folder
    uint64_t scanAlloc = 0;
    uint64_t scanEntries = 0;
};
