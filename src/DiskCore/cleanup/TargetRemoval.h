#pragma once
#include "cleanup/CleanupOutcome.h"

#include <cstdint>
#include <optional>

// What removing one target did: its outcome and, for a move to the Trash, what the Trash now holds.
struct TargetRemoval {
    CleanupOutcome outcome;
    std::optional<std::uint64_t> trashedInode;
    std::optional<double> trashedAt; // when the item went to the Trash (its .trashinfo's DeletionDate)
};
