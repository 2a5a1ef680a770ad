/*
 * Converts the side pane's tabs to their texts and back; the way back compares with rawValue(), so
 * the texts are written down once.
 */
#include "Model/SideMode.h"

std::string rawValue(SideMode mode) {
    switch (mode) {
    case SideMode::home: return "Home";
    case SideMode::browse: return "Explore";
    case SideMode::suggestions: return "Clean";
    case SideMode::duplicates: return "Twins";
    case SideMode::old: return "Old";
    case SideMode::history: return "History";
    }
    return {};
}

std::optional<SideMode> sideModeFromRawValue(std::string_view raw) {
    for (SideMode mode : allSideModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}
