// The Clean, Twins, Old and History tabs' texts and counts, without a display.
#include "Lists/CleanTexts.h"
#include "Lists/HistoryTexts.h"
#include "ListsFixture.h"
#include "Model/AbbreviateHome.h"
#include "Lists/PathParts.h"
#include "Lists/TwinTexts.h"
#include "analysis/Suggester.h"
#include "core/FormatBytes.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ListsFixture;

TEST(CleanTexts, AgeLineReadsTheLargeOldWordingOnlyInThatGroup) {
    struct Case {
        std::string group;
        bool lastOpened;
        int64_t days;
        const char* expected;
    };
    // Taken from Suggester, so the cases keep matching if the group's name changes.
    const std::string largeOld(Suggester::largeOldGroupName);
    // In the large-old group the flag picks "opened" or "dated", and the day count has no singular
    // or "today" form. Other groups ignore the flag, and "large and old" is not taken for the
    // special name.
    for (const Case& c : std::vector<Case>{{largeOld, true, 400, "opened 400 days ago"},
                                           {largeOld, false, 400, "dated 400 days ago"},
                                           {largeOld, false, 1, "dated 1 days ago"},
                                           {largeOld, true, 0, "opened 0 days ago"},
                                           {"Caches", false, 1, "1 day old"},
                                           {"Caches", false, 2, "2 days old"},
                                           {"Caches", true, 0, "today"},
                                           {"large and old", false, 3, "3 days old"}}) {
        Suggestion s = suggestion(5, 1, "/home/al/x", SafetyTier::safe, 1, c.group);
        s.ageIsLastOpened = c.lastOpened;
        s.ageDays = c.days;
        EXPECT_EQ(CleanTexts::ageLine(s).toStdString(), c.expected) << c.group << " " << c.days;
    }
}

TEST(CleanTexts, TitleIsTheRuleNameElseTheNameShownLiterally) {
    Suggestion s = suggestion(5, 1, "/home/al/<b>x&amp;<i>", SafetyTier::review, 1);
    EXPECT_EQ(CleanTexts::title(s), QStringLiteral("<b>x&amp;<i>"));
    // Only the path changes here while entry.name keeps the old text, so the title must come from
    // the path. The byte 0xff is not valid UTF-8 and shows as U+FFFD.
    s.path = "/home/al/bad\xff" "name";
    EXPECT_EQ(CleanTexts::title(s), QStringLiteral("bad\uFFFDname"));
    Rule rule;
    rule.name = "Pip cache";
    // A rule's name wins over the file name, which is still set.
    s.classification.rule = std::make_shared<const Rule>(rule);
    EXPECT_EQ(CleanTexts::title(s), QStringLiteral("Pip cache"));
}

// Reports shared by the pick tests, built afresh for each one. In mixed, ids 1 and 2 are safe with
// 100 + 200 = 300 bytes and id 3 is for review with 4000; id 99, used below, belongs to no item.
class PickCounts : public ::testing::Test {
protected:
    // Two safe items in one group, one review item in another.
    SuggestionReport mixed = report({{"Caches",
                                      {suggestion(1, 10, "/a", SafetyTier::safe, 100),
                                       suggestion(2, 10, "/b", SafetyTier::safe, 200)}},
                                     {"Downloads", {suggestion(3, 10, "/c", SafetyTier::review, 4000)}}});
    SuggestionReport reviewOnly = report({{"Downloads", {suggestion(3, 10, "/c", SafetyTier::review, 4000)}}});
};

TEST_F(PickCounts, AnIdNoSuggestionCarriesCountsInTheActionBarOnly) {
    const auto bar = CleanTexts::actionBar(mixed, {99});
    // The action bar counts the picked ids as they are, so an unknown id adds one to the count and
    // nothing to the bytes.
    EXPECT_EQ(bar.pickedText, QStringLiteral("1 picked, ") + formatBytes(0));
    EXPECT_TRUE(bar.cleanEnabled);
    EXPECT_TRUE(bar.clearEnabled);

    const auto clean = CleanTexts::cleanBar(mixed, {99});
    EXPECT_TRUE(clean.visible);
    // The clean bar counts picks it finds in the report. Id 99 is not there, so the bar offers the
    // safe items, as with no picks.
    EXPECT_FALSE(clean.cleansPicks);
    EXPECT_FALSE(clean.showClearPicks);
    EXPECT_EQ(clean.caption, QStringLiteral("safe to clear"));
    EXPECT_EQ(clean.amount, formatBytes(300));
    EXPECT_EQ(clean.button, QStringLiteral("Clean safe items"));
}

TEST_F(PickCounts, BarsFollowThePicksOfTheReport) {
    const auto none = CleanTexts::actionBar(mixed, {});
    EXPECT_TRUE(none.pickedText.isEmpty());
    EXPECT_FALSE(none.cleanEnabled);
    EXPECT_FALSE(none.clearEnabled);

    const auto two = CleanTexts::actionBar(mixed, {2, 3, 99});
    // Three ids are counted, but the bytes come from two items: 200 + 4000 = 4200.
    EXPECT_EQ(two.pickedText, QStringLiteral("3 picked, ") + formatBytes(4200));
    const auto clean = CleanTexts::cleanBar(mixed, {2, 3, 99});
    // The same set gives 2 here, because id 99 is left out of this count.
    EXPECT_EQ(clean.caption, QStringLiteral("2 picked"));
    EXPECT_EQ(clean.amount, formatBytes(4200));
    EXPECT_EQ(clean.button, QStringLiteral("Clean picked"));
    EXPECT_TRUE(clean.showClearPicks);
}

TEST_F(PickCounts, CleanBarHidesWithoutReportOrWithNothingSafeAndNothingPicked) {
    EXPECT_FALSE(CleanTexts::cleanBar(std::nullopt, {1}).visible);
    EXPECT_FALSE(CleanTexts::cleanBar(reviewOnly, {}).visible);
    // Nothing is safe in this report and the unknown id is no pick, so there is nothing to offer.
    EXPECT_FALSE(CleanTexts::cleanBar(reviewOnly, {99}).visible);
    // A picked review item is enough to show the bar, even with no safe bytes.
    const auto one = CleanTexts::cleanBar(reviewOnly, {3});
    EXPECT_TRUE(one.visible);
    EXPECT_EQ(one.caption, QStringLiteral("1 picked"));
    EXPECT_EQ(one.button, QStringLiteral("Clean picked"));
}

TEST_F(PickCounts, PickedBytesSaturate) {
    const uint64_t top = std::numeric_limits<uint64_t>::max();
    const SuggestionReport huge = report({{"Big",
                                           {suggestion(1, 10, "/a", SafetyTier::review, top - 1),
                                            suggestion(2, 10, "/b", SafetyTier::review, 5)}}});
    // The plain sum top - 1 + 5 would wrap round to 3; the picks stop at the largest value
    // instead.
    EXPECT_EQ(CleanTexts::picks(huge, {1, 2}).bytes, top);
}

TEST(TwinTexts, StickerAndSectionTexts) {
    EXPECT_EQ(TwinTexts::wastedTotal({}), 0u);
    EXPECT_EQ(TwinTexts::stickerLabel({}), QStringLiteral("wasted by 0 duplicate groups"));

    const DuplicateGroup three = twins("aa", 7'000'000, {{1, "/h/a"}, {2, "/h/b"}, {3, "/h/c"}});
    EXPECT_EQ(TwinTexts::sectionTitle(three), formatBytes(7'000'000) + QStringLiteral(" x 3"));
    // One copy is worth keeping, so three files waste two: 2 x 7,000,000 = 14,000,000.
    EXPECT_EQ(TwinTexts::sectionTrailing(three), QStringLiteral("wastes ") + formatBytes(14'000'000));
    // The label keeps "groups" for a single group too.
    EXPECT_EQ(TwinTexts::stickerLabel({three}), QStringLiteral("wasted by 1 duplicate groups"));

    const uint64_t top = std::numeric_limits<uint64_t>::max();
    const DuplicateGroup big = twins("bb", top / 2, {{4, "/h/d"}, {5, "/h/e"}});
    // Each big pair wastes one copy of top / 2 bytes, so two pairs reach top - 1. The 14,000,000
    // of the third group would overflow, and the total stays at top.
    EXPECT_EQ(TwinTexts::wastedTotal({big, big, three}), top);
}

TEST(TwinTexts, IntroductionNamesNoLibraryFolder) {
    EXPECT_EQ(TwinTexts::introduction(),
              QStringLiteral("Looks for identical files in your own folders, skipping hidden folders and apps. It reads "
                             "file contents, so it can take a minute."));
}

TEST(PathParts, LastComponentAndContainingFolder) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    // The root is both its own name and its own folder. Trailing and doubled slashes are skipped,
    // and a bare name has an empty folder.
    for (const Case& c : std::vector<Case>{{"/", "/", "/"},
                                           {"/x", "x", "/"},
                                           {"/a/b", "b", "/a"},
                                           {"/a/b/", "b", "/a"},
                                           {"/a//b", "b", "/a"},
                                           {"name", "name", ""}}) {
        EXPECT_EQ(PathParts::lastComponent(c.path), c.name) << c.path;
        EXPECT_EQ(PathParts::containingFolder(c.path), c.folder) << c.path;
    }
}

TEST(AbbreviateHome, OnlyALeadingHomeFollowedBySlashOrEnd) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // "/home/alice" begins with the same letters as "/home/al" but is another folder, so the match
    // must end at a slash or at the end of the path. A trailing slash on the home is accepted. A
    // home of "/" or "" shortens nothing, since it would otherwise match paths that have nothing
    // to do with a user's home.
    for (const Case& c : std::vector<Case>{{"/home/al", "/home/al", "~"},
                                           {"/home/al/x", "/home/al", "~/x"},
                                           {"/home/al/x", "/home/al/", "~/x"},
                                           {"/home/alice/x", "/home/al", "/home/alice/x"},
                                           {"/data/home/al/x", "/home/al", "/data/home/al/x"},
                                           {"/home/al/x", "/", "/home/al/x"},
                                           {"/home/al/x", "", "/home/al/x"}}) {
        EXPECT_EQ(abbreviateHome(c.path, c.home), c.shown) << c.path << " in " << c.home;
    }
}

namespace ListsPureTest {
// Builds a batch from its counts. The paths are independent of them: p0, p1 and so on are added
// for the number asked, and none by default, so a test can vary the counts alone.
HistoryBatch batch(int trashed, int deleted, int commands, int undoable, size_t paths = 0) {
    HistoryBatch b;
    b.trashed = trashed;
    b.deleted = deleted;
    b.commands = commands;
    b.undoable = undoable;
    for (size_t i = 0; i < paths; ++i) b.paths.push_back("/home/al/p" + std::to_string(i));
    return b;
}

TEST(HistoryTexts, WhatJoinsTheCountsThatAreNotZero) {
    // Zero counts leave no gap or stray comma, and the kinds keep a fixed order. Of these phrases,
    // "command" is the one that changes with the number.
    EXPECT_EQ(HistoryTexts::what(batch(3, 0, 2, 0)), QStringLiteral("3 moved to the Trash, 2 commands run"));
    EXPECT_EQ(HistoryTexts::what(batch(0, 0, 1, 0)), QStringLiteral("1 command run"));
    EXPECT_EQ(HistoryTexts::what(batch(0, 1, 0, 0)), QStringLiteral("1 deleted for good"));
    EXPECT_EQ(HistoryTexts::what(batch(1, 2, 3, 0)),
              QStringLiteral("1 moved to the Trash, 2 deleted for good, 3 commands run"));
    EXPECT_EQ(HistoryTexts::what(batch(0, 0, 0, 0)), QString());
    // Partly deleted entries are counted apart from the deleted ones, and batch() has no argument
    // for them, so the field is set here.
    HistoryBatch partly = batch(0, 2, 0, 0);
    partly.partly = 1;
    EXPECT_EQ(HistoryTexts::what(partly), QStringLiteral("2 deleted for good, 1 deleted for good in part"));
}

TEST(HistoryTexts, StatusSaysWhetherItCanComeBack) {
    // An undoable count above zero decides the text. At zero, the trashed count picks between
    // explaining why the items are gone and the plain refusal.
    EXPECT_EQ(HistoryTexts::status(batch(1, 0, 0, 1)), QStringLiteral("1 item can still come back."));
    EXPECT_EQ(HistoryTexts::status(batch(2, 0, 0, 2)), QStringLiteral("2 items can still come back."));
    EXPECT_EQ(HistoryTexts::status(batch(2, 0, 0, 0)),
              QStringLiteral("Can't be undone: restored already, or the Trash was emptied."));
    EXPECT_EQ(HistoryTexts::status(batch(0, 1, 1, 0)), QStringLiteral("Can't be undone."));
}

TEST(HistoryTexts, DamagedLinesCountsWhatCouldNotBeRead) {
    // The locale is passed in, so the grouping comma in 12,345 does not depend on the machine that
    // runs the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(HistoryTexts::damagedLines(1, english), QStringLiteral("1 line of the history log could not be read."));
    EXPECT_EQ(HistoryTexts::damagedLines(2, english), QStringLiteral("2 lines of the history log could not be read."));
    EXPECT_EQ(HistoryTexts::damagedLines(12'345, english),
              QStringLiteral("12,345 lines of the history log could not be read."));
}

TEST(HistoryTexts, FirstThreePathsThenHowManyMore) {
    EXPECT_EQ(HistoryTexts::pathLines(batch(1, 0, 0, 0, 1), "/home/al"), QStringList{"~/p0"});
    EXPECT_EQ(HistoryTexts::pathLines(batch(3, 0, 0, 0, 3), "/home/al"), (QStringList{"~/p0", "~/p1", "~/p2"}));
    // Three paths are shown and 5 - 3 = 2 remain. Exactly three paths, as above, get no closing
    // line.
    EXPECT_EQ(HistoryTexts::pathLines(batch(5, 0, 0, 0, 5), "/home/al"),
              (QStringList{"~/p0", "~/p1", "~/p2", "and 2 more"}));
    // The paths lie under "/home/al", which is not inside "/home/alice", so they stay whole.
    EXPECT_EQ(HistoryTexts::pathLines(batch(1, 0, 0, 0, 1), "/home/alice"), QStringList{"/home/al/p0"});
}

}  // namespace ListsPureTest
