#pragma once
#include "index/EntryInfo.h"

#include <cstdint>
#include <string>

// One selected entry that a cleanup check refused. Identified in lists by its entry's id.
struct BlockedItem {
    EntryInfo entry;    // the scanned entry as selected
    std::string path;   // its full path, from the index
    std::string reason; // the refusal text

    std::int64_t id() const { return entry.id; }
};
