#pragma once
#include "index/EntryInfo.h"

#include <string>

// One file of a set of byte-identical files.
struct DuplicateFile {
    EntryInfo entry;
    std::string path;  // absolute path

    int64_t id() const { return entry.id; }

    bool operator==(const DuplicateFile&) const = default;
};
