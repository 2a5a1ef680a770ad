#pragma once
#include <optional>
#include <string_view>

// How safe it is to remove a path, in rank order: safe < review < protected_.
// (`protected` is a C++ keyword, hence the trailing underscore; its text form is "protected".)
enum class SafetyTier : int {
    safe = 0,
    review = 1,
    protected_ = 2,
};

// The text form written in rules files: "safe", "review", "protected".
std::string_view rawValue(SafetyTier tier);
// The text shown to the user: "Safe to remove", "Review first", "Protected".
std::string_view label(SafetyTier tier);
// The tier for a text form; none for any other text (there is no fallback tier).
std::optional<SafetyTier> safetyTierFromRawValue(std::string_view raw);
