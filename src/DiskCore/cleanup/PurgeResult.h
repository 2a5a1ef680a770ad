#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The outcome of deleting this program's items from the Trash for good.
struct PurgeResult {
    std::int64_t removed = 0;        // items deleted from the Trash
    std::uint64_t bytes = 0;         // their recorded sizes added up
    std::vector<std::string> failed; // one text per item that was not deleted

    bool operator==(const PurgeResult&) const = default;
};
