#pragma once
#include "analysis/Suggestion.h"

#include <cstdint>
#include <string>
#include <vector>

// The suggestions listed under one name, best first.
struct SuggestionGroup {
    std::string name;
    std::vector<Suggestion> items;

    const std::string& id() const { return name; }
    // Sum of `bytes` over all items.
    uint64_t totalBytes() const;
    // Sum of `bytes` over the items classified safe, those cleaned by a command left out.
    uint64_t safeBytes() const;

    bool operator==(const SuggestionGroup&) const = default;
};
