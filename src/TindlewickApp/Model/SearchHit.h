#pragma once
#include "index/EntryInfo.h"

#include <string>

// One result of the name search, with its full path.
struct SearchHit {
    EntryInfo entry;
    std::string path;

    int64_t id() const { return entry.id; }
    bool operator==(const SearchHit&) const = default;
};
