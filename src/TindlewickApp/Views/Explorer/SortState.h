#pragma once
#include "index/EntryInfo.h"

#include <vector>

// The column the folder listing is sorted by, and the listing's sort: a column and a direction.
enum class SortKey { name, size, items, modified };

struct SortState {
    SortKey key = SortKey::size;
    bool ascending = false;

    // A header press: the current column flips its direction; another column becomes current, names
    // A to Z, the others largest, most or newest first.
    void press(SortKey pressed);

    // The rows in this order: a stable ascending sort by the key (names by the locale's collation, ignoring
    // case, on the decoded names), then, descending, the whole result reversed, so ties appear in the
    // reverse of their order in `children`.
    std::vector<EntryInfo> sorted(const std::vector<EntryInfo>& children) const;
};
