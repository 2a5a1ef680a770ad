#pragma once
#include "util/Uuid.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What one sweep did.
struct SweepResult {
    std::optional<Uuid> batch;         // the cleaner's (and the audit log's) batch; none when nothing was handed over
    uint64_t freedBytes = 0;           // bytes of the removals that were done
    std::set<int64_t> sweptIDs;        // snapshot items of which at least one removal was done
    std::set<int64_t> goneIDs;         // snapshot items found gone (never also swept)
    std::vector<std::string> skipped;  // short lower-case notes on items left alone, in the order they arose
    int64_t failedCount = 0;           // removals that failed
    bool indexStale = false;           // something was removed but could not be taken out of the index
    std::set<int64_t> refusedIDs;      // snapshot items the sweep refused (never also swept or gone)

    bool operator==(const SweepResult&) const = default;
};
