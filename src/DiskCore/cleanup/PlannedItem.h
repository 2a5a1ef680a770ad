#pragma once
#include "rules/Classification.h"
#include "cleanup/CommandSpec.h"
#include "index/EntryInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One selected entry that passed the cleanup checks. Identified in lists by its entry's id.
struct PlannedItem {
    EntryInfo entry;                    // the scanned entry as selected
    std::string path;                   // its full path, from the index
    std::uint64_t bytes = 0;            // what a run takes away, by the index at planning time (see Cleaner::offer)
    Classification classification;      // tier, rule, matched path and reason found when checking
    std::optional<CommandSpec> command; // present when the matching rule cleans by a command
    bool contentsOnly = false;          // the folder's contents go, the folder itself stays
    std::vector<std::string> warnings;  // shown to the user before confirming

    std::int64_t id() const { return entry.id; }
};
