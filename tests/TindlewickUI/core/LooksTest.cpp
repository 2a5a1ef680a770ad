/*
 * Pins the texts and colours the user sees: byte counts as words, names hashed to colour slots,
 * and the tint, badge and treemap colour of an item. The parts build on each other, as a folder's
 * treemap colour is the pastel at the slot its name hashes to. The expected values are written out
 * by hand, so a change to rounding, hashing or the palette fails here even when the code still
 * agrees with itself.
 */
#include "core/FormatBytes.h"
#include "core/Looks.h"
#include "core/NameHash.h"
#include "core/Style.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace LooksTest {

TEST(FormatBytes, PinnedTexts) {
    // The C locale fixes the decimal point, so the expected texts don't depend on the machine's
    // settings.
    const QLocale c(QLocale::C);
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'500, "2 KB"},           // half up
        {1'499, "1 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},         // the unit is chosen after rounding
        {1'500'000, "1.5 MB"},
        {1'000'000, "1 MB"},       // trailing zeros dropped
        {999'950'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'205'000'000, "1.21 GB"},
        {1'200'000'000, "1.2 GB"},
        {2'000'000'000'000ULL, "2 TB"},
        {1'005'000'000'000'000ULL, "1.01 PB"},
        {uint64_t(std::numeric_limits<int64_t>::max()), "9.22 EB"},
        {std::numeric_limits<uint64_t>::max(), "9.22 EB"},
    };
    // KB has no decimals, MB one at most and larger units two. 999,950,000 bytes is 999.95 MB,
    // which rounds to 1000.0 and so moves up to 1 GB. Counts above the signed 64-bit maximum are
    // held at it, which is why the largest unsigned value also reads 9.22 EB.
    for (const auto& tc : cases) EXPECT_EQ(formatBytes(tc.bytes, c), QString::fromUtf8(tc.text)) << tc.bytes;
}

TEST(FormatBytes, UsesTheLocalesDecimalSign) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(formatBytes(1'500'000, german), QStringLiteral("1,5 MB"));
    EXPECT_EQ(formatBytes(1'234'567'890, german), QStringLiteral("1,23 GB"));
    // The words and units stay English; the locale changes just the number.
    EXPECT_EQ(formatBytes(999, german), QStringLiteral("999 bytes"));
}

TEST(NameHash, SlotsUseScalarsAndTheSignedRemainder) {
    const struct {
        const char* name;
        int count;
        int slot;
    } cases[] = {
        {"a", 6, 4},
        {"", 6, 5},
        {"Applications", 6, 0},   // wraps negative: |h % 6|, not |h| % 6
        {"Caf\xC3\xA9", 6, 2},     // one scalar for é, not two bytes
        {"Fotos \xF0\x9F\x93\xB7", 6, 3},  // one scalar for the camera, not two UTF-16 units
        {"a", 5, 0},
        {"", 5, 1},
    };
    // The slot is the hash's remainder without its sign. For "a", 177670 % 6 = 4 and 177670 % 5 =
    // 0. An empty name is valid and gets a slot too.
    for (const auto& tc : cases) EXPECT_EQ(nameSlot(tc.name, tc.count), tc.slot) << tc.name << " mod " << tc.count;
    EXPECT_EQ(nameHash("a"), 177670);
    // Shows that the "Applications" row above really covers a negative hash; with a positive one
    // the sign handling would go untested.
    EXPECT_LT(nameHash("Applications"), 0);
    // An invalid byte counts as U+FFFD, the character a display shows for it.
    EXPECT_EQ(nameHash("x\xFF"), nameHash("x\xEF\xBF\xBD"));
}

TEST(Looks, TiersAndClassifications) {
    // An empty rule is enough, because the protected rows differ just in whether a rule is there
    // at all.
    const auto rule = std::make_shared<const Rule>();
    const struct {
        Classification c;
        Ink::Name tint;
        const char* text;
        const char* symbol;
        bool leftAlone;
    } cases[] = {
        {{SafetyTier::protected_, nullptr, std::nullopt, ""}, Ink::Name::lilac, "Left alone", "minus.circle.fill", true},
        {{SafetyTier::protected_, rule, std::nullopt, ""}, Ink::Name::red, "Protected", "lock.circle.fill", false},
        {{SafetyTier::review, nullptr, std::nullopt, ""}, Ink::Name::orange, "Review", "questionmark.circle.fill", false},
        {{SafetyTier::safe, rule, std::nullopt, ""}, Ink::Name::mint, "Safe", "checkmark.circle.fill", false},
    };
    for (const auto& tc : cases) {
        // Protected without a rule means left alone, in lilac; protected by a rule is red. The
        // tier by itself can't tell the two apart.
        EXPECT_EQ(Looks::isLeftAlone(tc.c), tc.leftAlone) << tc.text;
        EXPECT_EQ(Looks::tint(tc.c), InkRef(tc.tint)) << tc.text;
        EXPECT_EQ(Looks::badgeText(tc.c), QString::fromUtf8(tc.text));
        EXPECT_EQ(Looks::badgeSymbol(tc.c), QString::fromUtf8(tc.symbol));
    }
    // shortText() sees the tier and no rule, so it can't answer "Left alone".
    EXPECT_EQ(Looks::shortText(SafetyTier::protected_), "Protected");
}

TEST(Looks, TreemapColours) {
    auto entry = [](const char* name, EntryKind kind, bool package = false) {
        EntryInfo e;
        e.name = name;
        e.kind = kind;
        e.isPackage = package;
        return e;
    };
    const auto& pastels = Looks::treemapPastels();
    // The same slots as nameSlot() with a count of 6: "a" gives 4, the empty name 5 and
    // "Applications" 0.
    EXPECT_EQ(Looks::treemapColor(entry("a", EntryKind::directory)), InkRef(pastels[4]));
    EXPECT_EQ(Looks::treemapColor(entry("", EntryKind::directory)), InkRef(pastels[5]));
    EXPECT_EQ(Looks::treemapColor(entry("Applications", EntryKind::directory)), InkRef(pastels[0]));
    EXPECT_EQ(pastels[0], (Rgb{183, 156, 255}));
    // A file takes its category's colour, which follows the look; a package is not a folder.
    EXPECT_EQ(Looks::treemapColor(entry("clip.mp4", EntryKind::file)), InkRef(Ink::Name::pink));
    EXPECT_EQ(Looks::treemapColor(entry("x.tar.gz", EntryKind::file)), InkRef(Rgb{255, 122, 89}));
    // The same name and kind as the first check, yet the package flag takes it away from
    // pastels[4] to a category colour.
    EXPECT_EQ(Looks::treemapColor(entry("a", EntryKind::directory, true)), InkRef(Ink::Name::blue));
    // Some categories have a fixed Rgb and others a named ink. InkRef holds either, so comparing
    // through it also catches a category that moved from one sort to the other.
    EXPECT_EQ(Looks::color(FileCategory::cacheBuild), InkRef(Rgb{255, 176, 32}));
    EXPECT_EQ(Looks::color(FileCategory::system), InkRef(Rgb{201, 201, 201}));
    EXPECT_EQ(Looks::color(FileCategory::other), InkRef(Rgb{240, 240, 240}));
    EXPECT_EQ(Looks::color(FileCategory::document), InkRef(Ink::Name::cyan));
    EXPECT_EQ(Looks::color(FileCategory::code), InkRef(Ink::Name::mint));
}

}  // namespace LooksTest
