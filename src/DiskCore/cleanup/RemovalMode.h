#pragma once
#include <optional>
#include <string_view>

// How removed items leave the disk: moved to the Trash, or deleted for good.
enum class RemovalMode {
    trash,
    permanent,
};

// "trash" or "permanent".
std::string_view rawValue(RemovalMode mode);
// The mode for its exact text form; none for any other text.
std::optional<RemovalMode> removalModeFromRawValue(std::string_view raw);
