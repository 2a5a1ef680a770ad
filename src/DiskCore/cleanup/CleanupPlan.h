#pragma once
#include "cleanup/BlockedItem.h"
#include "cleanup/CommandSpec.h"
#include "cleanup/PlannedItem.h"

#include <cstdint>
#include <vector>

// The outcome of planning a cleanup: the accepted items (shortest path first) and the refused ones.
struct CleanupPlan {
    std::vector<PlannedItem> items;
    std::vector<BlockedItem> blocked;

    // The bytes the plan frees: items cleaned by a command never count.
    std::uint64_t totalBytes() const {
        std::uint64_t sum = 0;
        for (const auto& item : items)
            if (!item.command) sum += item.bytes;
        return sum;
    }
    // The commands of the items that have one, in item order.
    std::vector<CommandSpec> commands() const {
        std::vector<CommandSpec> out;
        for (const auto& item : items)
            if (item.command) out.push_back(*item.command);
        return out;
    }
    // True when nothing was accepted; refused items do not count.
    bool isEmpty() const { return items.empty(); }
};
