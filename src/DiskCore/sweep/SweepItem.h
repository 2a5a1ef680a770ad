#pragma once
#include <cstdint>
#include <string>

// One item a sweep would move to the Trash: the entry id in the index, its absolute path and its size.
struct SweepItem {
    int64_t id = 0;
    std::string path;
    uint64_t bytes = 0;

    bool operator==(const SweepItem&) const = default;
};
