/*
 * Converts badges to and from their stored text by position, so rawValues, allBadgeIDs and the
 * enum must keep the same order.
 */
#include "progress/BadgeID.h"

namespace {
constexpr std::array<std::string_view, 7> rawValues = {"firstClean", "tenGB",      "fiftyGB", "undoHero",
                                                       "twinHunter", "fullAccess", "devBroom"};
}

// at() throws std::out_of_range for a value outside the enum.
std::string rawValue(BadgeID id) { return std::string(rawValues.at(static_cast<size_t>(id))); }

std::optional<BadgeID> badgeIDFromRawValue(std::string_view raw) {
    for (size_t i = 0; i < rawValues.size(); ++i)
        if (rawValues[i] == raw) return allBadgeIDs[i];
    return std::nullopt;
}
