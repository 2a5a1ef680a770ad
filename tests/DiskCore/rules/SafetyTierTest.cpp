/*
 * Checks that each safety tier converts to its text and back, and that a classification knows when
 * its match came from a folder above.
 */
#include "rules/Classification.h"
#include "rules/SafetyTier.h"

#include <gtest/gtest.h>

namespace SafetyTierTest {

TEST(SafetyTier, TextFormsLabelsAndRank) {
    struct Case { SafetyTier tier; const char* raw; const char* label; };
    const Case cases[] = {
        {SafetyTier::safe, "safe", "Safe to remove"},
        {SafetyTier::review, "review", "Review first"},
        {SafetyTier::protected_, "protected", "Protected"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.tier), c.raw);
        EXPECT_EQ(label(c.tier), c.label);
        EXPECT_EQ(safetyTierFromRawValue(c.raw), c.tier);
    }
    // The tiers compare in order of caution, so the greater of two is the stricter one.
    EXPECT_LT(SafetyTier::safe, SafetyTier::review);
    EXPECT_LT(SafetyTier::review, SafetyTier::protected_);
    // Only the exact lower-case text is a tier; other text gives no value instead of a default.
    EXPECT_FALSE(safetyTierFromRawValue("Safe").has_value());
    EXPECT_FALSE(safetyTierFromRawValue("").has_value());
}

TEST(Classification, InheritedWhenMatchedAtAnAncestor) {
    Classification c{SafetyTier::safe, std::make_shared<const Rule>(), std::nullopt, "x"};
    EXPECT_FALSE(c.inherited());
    // Setting the matched path is the only change, so it alone makes the result inherited.
    c.matchedPath = "/a";
    EXPECT_TRUE(c.inherited());
    EXPECT_TRUE(Rule{}.suggest);
    EXPECT_TRUE(Rule{}.cleanup.isTrash());
}

}  // namespace SafetyTierTest
