#pragma once
#include "index/Index.h"
#include "util/StringViewHash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// Folder paths already resolved inside one transaction (nothing else writes meanwhile, and a row removed
// takes the rows below it along), with the scan's root.
struct Index::ResolveCache {
    static constexpr size_t largest = 65'536; // folders kept before the cache starts over
    std::optional<std::pair<std::string, int64_t>> root; // the scan's root path and its entry
    // A path's leading part, as given, and its entry.
    std::unordered_map<std::string, int64_t, StringViewHash, std::equal_to<>> folders;
};
