/*
 * Turns a removal mode into its text and back, using the same two words both ways.
 */
#include "cleanup/RemovalMode.h"

std::string_view rawValue(RemovalMode mode) {
    switch (mode) {
    case RemovalMode::trash: return "trash";
    case RemovalMode::permanent: return "permanent";
    }
    return "trash";
}

std::optional<RemovalMode> removalModeFromRawValue(std::string_view raw) {
    if (raw == "trash") return RemovalMode::trash;
    if (raw == "permanent") return RemovalMode::permanent;
    // Matching is exact: "Trash" gives no mode.
    return std::nullopt;
}
