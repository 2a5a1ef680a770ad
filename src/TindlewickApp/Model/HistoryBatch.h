#pragma once
#include "util/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

// One cleanup batch of the history, built from the audit log's records of that batch.
struct HistoryBatch {
    Uuid id;                        // the batch identifier of the audit records
    double date = 0;                // the earliest record's date, seconds since 1970
    std::vector<std::string> paths; // every record's path, in log order
    uint64_t bytes = 0;             // bytes of the records, commands left out
    int undoable = 0;               // records that can still be put back from the Trash
    int trashed = 0;                // records moved to the Trash
    int deleted = 0;                // records deleted for good
    int partly = 0;                 // records of folders deleted for good in part (their bytes that went counted)
    int commands = 0;               // records cleaned by a rule's command

    bool operator==(const HistoryBatch&) const = default;
};
