#pragma once
#include "index/EntryInfo.h"

#include <string>

// One of the largest files in the user's own folders, with its full path.
struct BigFile {
    EntryInfo entry;
    std::string path;

    int64_t id() const { return entry.id; }
    bool operator==(const BigFile&) const = default;
};
