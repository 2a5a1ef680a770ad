#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

// The seven milestones, in display order. Their stored text form equals the case name.
enum class BadgeID { firstClean, tenGB, fiftyGB, undoHero, twinHunter, fullAccess, devBroom };

// Every badge in declaration order.
inline constexpr std::array<BadgeID, 7> allBadgeIDs = {BadgeID::firstClean, BadgeID::tenGB,      BadgeID::fiftyGB,
                                                       BadgeID::undoHero,   BadgeID::twinHunter, BadgeID::fullAccess,
                                                       BadgeID::devBroom};

// "firstClean", "tenGB", ...
std::string rawValue(BadgeID id);
// The badge whose text form is exactly `raw` (case-sensitive); nothing for any other text.
std::optional<BadgeID> badgeIDFromRawValue(std::string_view raw);
