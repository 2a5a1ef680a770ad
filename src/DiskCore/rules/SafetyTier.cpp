/*
 * Maps tiers to their rules-file text and display label, and parses that text back.
 */
#include "rules/SafetyTier.h"

std::string_view rawValue(SafetyTier tier) {
    switch (tier) {
    case SafetyTier::safe: return "safe";
    case SafetyTier::review: return "review";
    case SafetyTier::protected_: return "protected";
    }
    // Reached only by a value outside the enumerators, which then reads as the strictest tier.
    return "protected";
}

std::string_view label(SafetyTier tier) {
    switch (tier) {
    case SafetyTier::safe: return "Safe to remove";
    case SafetyTier::review: return "Review first";
    case SafetyTier::protected_: return "Protected";
    }
    return "Protected";
}

// Matching is exact, so "Safe" gives none.
std::optional<SafetyTier> safetyTierFromRawValue(std::string_view raw) {
    if (raw == "safe") return SafetyTier::safe;
    if (raw == "review") return SafetyTier::review;
    if (raw == "protected") return SafetyTier::protected_;
    return std::nullopt;
}
