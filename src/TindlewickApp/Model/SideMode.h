#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

// The side pane's tabs, in the order the tab bar shows them.
enum class SideMode { home, browse, suggestions, duplicates, old, history };

inline constexpr std::array<SideMode, 6> allSideModes = {SideMode::home,       SideMode::browse, SideMode::suggestions,
                                                         SideMode::duplicates, SideMode::old,    SideMode::history};

// The tab's text, which also identifies it: "Home", "Explore", "Clean", "Twins", "Old", "History".
std::string rawValue(SideMode mode);
// The tab whose text is exactly `raw` (case-sensitive); nothing for any other text.
std::optional<SideMode> sideModeFromRawValue(std::string_view raw);
