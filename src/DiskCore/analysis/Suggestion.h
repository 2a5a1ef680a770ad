#pragma once
#include "rules/Classification.h"
#include "index/EntryInfo.h"

#include <cstdint>
#include <string>

// One suggested file or folder: what it is, why it may go, how much it frees and how it ranks.
// Also the record of the large-old-files list (group "Large and old").
struct Suggestion {
    EntryInfo entry;
    std::string path;               // absolute path
    Classification classification;  // the classifier's verdict for `path`
    uint64_t bytes = 0;             // the entry's total allocation (a folder's whole subtree; a file's own)
    int64_t ageDays = 0;            // whole days since the item was last used
    bool ageIsLastOpened = false;   // a last-opened date was found for the file (large old files only)
    double score = 0;               // ranking key, larger first
    std::string group;              // the group it is listed under

    int64_t id() const { return entry.id; }
    // Cleaned by its program's own command: offered, but what the command frees is not known before it
    // runs, so no figure that promises space counts it (as a plan's total and a run's figure leave it out).
    bool cleanedByCommand() const { return classification.rule && classification.rule->cleanup.isCommand(); }

    bool operator==(const Suggestion&) const = default;
};
