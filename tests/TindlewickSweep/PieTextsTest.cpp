/*
 * Pins the wording the pie shows: the dial's two lines, each chip's icon and label, the size text
 * and the ring's tint. Slice kinds are built directly, so the text functions are checked as plain
 * input to output, with no model or view. Swept and gone slices are passed as sets of slice ids,
 * and both change what is said about a slice. Text taken from a slice's name or reason is also
 * checked for how it displays control characters.
 */
#include "PieTexts.h"
#include "core/FormatBytes.h"
#include "core/RingLook.h"
#include "sweep/SweepSnapshot.h"

#include <gtest/gtest.h>

namespace PieTextsTest {

// The defaults let a test spell out only what it checks; the item list stays empty because these
// texts are expected to come from the name, reason and bytes alone.
PieSliceKind safe(const std::string& name, uint64_t bytes = 2'500'000, const std::string& reason = "Apps rebuild them.") {
    return PieSliceKind::safe(SweepSlice{name, reason, bytes, {}});
}

using Lines = PieTexts::CentreLines;

TEST(PieTexts, TheDialSaysWhatTheModelsCentreSays) {
    // The optional third value is the age in days of the last check. When present it replaces the
    // verdict on the bottom line, so "Roomy" and "Tight" both give way to "Checked ... ago".
    const PieCenter free(PieCenter::Free{"12 GB", "Roomy", std::nullopt});
    const PieCenter stale9(PieCenter::Free{"12 GB", "Roomy", 9});
    const PieCenter stale1(PieCenter::Free{"12 GB", "Tight", 1});
    const PieCenter message(PieCenter::Message{"Nothing safe to sweep"});
    const PieCenter needs1(PieCenter::Hovered{PieSliceKind::needsCall(1)});
    const PieCenter needs3(PieCenter::Hovered{PieSliceKind::needsCall(3)});
    const PieCenter caches(PieCenter::Hovered{safe("Caches", 2'500'000, "Apps rebuild them.")});
    const PieCenter npm(PieCenter::Hovered{safe("npm", 2'500'000, "Rebuilt by `npm install` when needed.")});
    // The hovered dial offers a sweep only while bytes are left; at 0 the lines fall back to the
    // centre's own text. For a hovered slice, gone outranks swept, and swept outranks the reason:
    // id 0 with swept {1} still shows its reason, while id 0 in both sets reads "Already gone".
    // The centre is held by reference, so the objects above must outlive the table.
    struct Case {
        const char* name;
        bool dialHovered;
        uint64_t left;
        const PieCenter& center;
        std::optional<int> hovered;
        std::set<int> swept;
        Lines want;
        std::set<int> gone = {};
    } cases[] = {
        {"dial hovered with safe slices left", true, 1'500'000'000, free, {}, {},
         {formatBytes(1'500'000'000), "Sweep every safe slice"}},
        {"dial hovered, nothing left", true, 0, free, {}, {0, 1}, {QString("12 GB"), "Roomy"}},
        {"free", false, 10, free, {}, {}, {QString("12 GB"), "Roomy"}},
        {"stale 9 days", false, 10, stale9, {}, {}, {QString("12 GB"), "Checked 9 days ago"}},
        {"stale 1 day", false, 10, stale1, {}, {}, {QString("12 GB"), "Checked 1 day ago"}},
        {"a message", false, 0, message, {}, {}, {std::nullopt, "Nothing safe to sweep"}},
        {"needs call, 1 item", false, 10, needs1, 3, {}, {QString("1 item"), "Opens Tindlewick"}},
        {"needs call, 3 items", false, 10, needs3, 3, {}, {QString("3 items"), "Opens Tindlewick"}},
        {"a hovered safe slice", false, 10, caches, 0, {1}, {formatBytes(2'500'000), "Apps rebuild them."}},
        {"a hovered swept slice", false, 10, caches, 0, {0}, {formatBytes(2'500'000), "Swept"}},
        {"a hovered slice that had gone", false, 10, caches, 0, {0}, {formatBytes(2'500'000), "Already gone"}, {0}},
        {"code marks in a reason", false, 10, npm, 0, {}, {formatBytes(2'500'000), "Rebuilt by npm install when needed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines got = PieTexts::centreLines(c.dialHovered, c.left, c.center, c.hovered, c.swept, c.gone);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }
}

TEST(PieTexts, SafeLeftCountsSafeSlicesNotYetSwept) {
    // The needs-call slice's 7 is a number of items, not bytes, so it adds nothing: the total is
    // 100 + 20 = 120, and sweeping id 0 leaves 20.
    const std::vector<PieSliceLayout> slices = {
        {0, safe("A", 100), '1', 0, 120, 0},
        {1, safe("B", 20), '2', 120, 240, 1},
        {2, PieSliceKind::needsCall(7), '3', 240, 360, 5},
    };
    EXPECT_EQ(PieTexts::safeLeft(slices, {}), 120u);
    EXPECT_EQ(PieTexts::safeLeft(slices, {0}), 20u);
    EXPECT_EQ(PieTexts::safeLeft(slices, {0, 1}), 0u);
}

TEST(PieTexts, ChipsNameEachSliceBriefly) {
    // Some names map to a fixed short label, such as "Dev" over "build". Others break after the
    // first word, with runs of spaces collapsed and the ends trimmed, so "  Big   old  files "
    // becomes "Big" over "old files"; a single word such as "Xcode" gets no break. Names that
    // match no known group get the folder icon.
    struct Case {
        PieSliceKind kind;
        const char* icon;
        const char* label;
    } cases[] = {
        {safe("Developer caches & build data"), "hammer", "Dev\nbuild"},
        {safe("App caches & logs"), "square.stack.3d.up", "App\ncaches"},
        {safe("Stale project dependencies"), "shippingbox", "Old\ndeps"},
        {safe("VMs, containers & emulators"), "folder", "VMs,\ncontainers & emulators"},
        {safe("Safe to remove"), "folder", "Safe\nto remove"},
        {safe("Browser cache"), "square.stack.3d.up", "Caches"},
        {safe("Crash logs"), "square.stack.3d.up", "Logs"},
        {safe("Downloads"), "arrow.down.circle", "Downloads"},
        {safe("Old installers"), "arrow.down.circle", "Old\ninstallers"},
        {safe("Trash"), "trash", "Trash"},
        {safe("Xcode"), "folder", "Xcode"},
        {safe("  Big   old  files "), "folder", "Big\nold files"},
        {safe(SweepSnapshot::otherName), "sparkles", "Other\nsafe"},
        {PieSliceKind::needsCall(2), "questionmark.circle", "Needs\ncall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PieTexts::icon(c.kind), c.icon);
        EXPECT_EQ(PieTexts::shortName(c.kind), c.label);
    }
}

// sweep.json is user-writable: a slice's name and reason show their direction marks and line breaks
// instead of obeying them, so "gnp.exe" never reads "exe.png" and a name never adds a line to its chip.
TEST(PieTexts, NamesAndReasonsFromTheFileShowTheirControls) {
    // Controls must be made visible before the label is split on spaces: "Line\nfeed" then holds
    // no whitespace and stays on one line, where splitting first would have turned the feed into a
    // wrap. An invalid UTF-8 byte becomes the replacement character.
    struct Case {
        const char* name;
        const char* label;
    } cases[] = {
        {"gnp\u202Eexe.png", "gnp<U+202E>exe.png"},
        {"Line\nfeed", "Line\\nfeed"},
        {"Two\u2067 words\n", "Two<U+2067>\nwords\\n"}, // the one wrap is the label's own
        {"bad \xFF byte", "bad\n\uFFFD byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PieTexts::shortName(safe(c.name)), QString::fromUtf8(c.label));
        EXPECT_EQ(PieTexts::icon(safe(c.name)), "folder");
    }
    // A reason loses its backticks as well as having its controls spelled out, and unlike a chip
    // label it gets no line break of its own.
    const PieCenter hovered(PieCenter::Hovered{safe("Caches", 2'500'000, "Made by `npm`\u202E; see\nhere")});
    EXPECT_EQ(PieTexts::centreLines(false, 10, hovered, 0, {}).bottom,
              QString::fromUtf8("Made by npm<U+202E>; see\\nhere"));
}

TEST(PieTexts, SizeLinesAndTheDialsTint) {
    EXPECT_EQ(PieTexts::sizeText(safe("Caches", 2'500'000), false), formatBytes(2'500'000));
    EXPECT_EQ(PieTexts::sizeText(safe("Caches", 2'500'000), true), "Swept");
    // The last argument marks the slice as already gone and wins over swept.
    EXPECT_EQ(PieTexts::sizeText(safe("Caches", 2'500'000), true, true), "Already gone");
    EXPECT_EQ(PieTexts::sizeText(PieSliceKind::needsCall(1), false), "1 item");
    // A needs-call slice keeps its item count even when the swept flag is set.
    EXPECT_EQ(PieTexts::sizeText(PieSliceKind::needsCall(3), true), "3 items");
    // The dial's ring by its final progress.
    EXPECT_EQ(ringTint(1), Ink::Name::mint);
    // The orange band includes its lower bound: 0.5 is orange, 0.49 already red.
    EXPECT_EQ(ringTint(0.5), Ink::Name::orange);
    EXPECT_EQ(ringTint(0.49), Ink::Name::red);
    // An empty ring still draws 0.02 of a turn, 0.02 * 360 = 7.2 degrees, so some colour shows at
    // progress 0.
    EXPECT_EQ(ringArcEnd(0), 0.02);
}

}  // namespace PieTextsTest
