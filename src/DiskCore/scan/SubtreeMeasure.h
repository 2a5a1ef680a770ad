#pragma once
#include "index/EntryInfo.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One file or folder measured on disk as a scan would record it, with everything below a folder: the
// rows an item put back from the Trash takes in the index. The walk goes through descriptors it opens
// itself (no link on the way to the item, none followed below it), never enters another mount (the
// mount point gets its row, as in a scan) and keeps the folders' access times where the kernel allows.
// It is bounded in depth and in rows; a file of several links is counted once within the subtree.
class SubtreeMeasure {
public:
    // Folders deeper than this below the item are recorded but not entered.
    static constexpr int maxDepth = 256;
    // More rows than this and the measure gives up.
    static constexpr std::size_t maxRows = 2'000'000;

    // The rows of the item at `path` (a plain absolute path), the item first with no parent and its name
    // the last name of `path`, every other row after its parent and naming it; ids are 1, 2, ... in that
    // order. Folder sums (total bytes, file count, own bytes) are filled in. None when the item can't be
    // reached or the subtree is larger than the bounds.
    static std::optional<std::vector<Row>> measure(const std::string& path, std::size_t rowLimit = maxRows);
};
