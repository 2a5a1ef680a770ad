// The cleanup sheet's pure rules: the summary, the confirm button's title and rule, the footer's lines, the
// starting mode, and the result page's texts and flags.
#include "CleanupSheetFixture.h"
#include "Cleanup/ResultView.h"
#include "Cleanup/ReviewRules.h"

#include "core/FormatBytes.h"
#include "progress/Progression.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sheetfix;

namespace CleanupRulesTest {

// The amount most plans here add up to, formatted by the same function as the code under test, so
// the checks do not depend on how sizes are written.
const QString gb12 = formatBytes(1'200'000'000);

CleanupPlan planOf(std::vector<PlannedItem> items, std::vector<BlockedItem> refused = {}) {
    CleanupPlan p;
    p.items = std::move(items);
    p.blocked = std::move(refused);
    return p;
}

// Commands are counted apart from items, so the first plan gives 3 × 400,000,000 = 1,200,000,000
// bytes across 3 items and 1 command, not 4 items. A part with nothing to count is left out, along
// with its comma.
TEST(CleanupSummary, CountsBytesCommandsAndRefusals) {
    struct Case {
        CleanupPlan plan;
        QString expected;
    };
    const std::vector<Case> cases = {
        {planOf({item("/a", 400'000'000), item("/b", 400'000'000), item("/c", 400'000'000),
                 command("/d", {"brew", "cleanup"}, "Prunes")},
                {blocked("/x", "No."), blocked("/y", "No.")}),
         gb12 + " across 3 items, 1 command, 2 refused"},
        {planOf({item("/a", 1'200'000'000)}), gb12 + " across 1 item"},
        {planOf({}, {blocked("/x", "No."), blocked("/y", "No.")}), "2 refused"},
        {planOf({command("/d", {"a"}, "s"), command("/e", {"b"}, "t")}), "2 commands"},
        // Zero-byte items are planned but free nothing: nothing to tell.
        {planOf({item("/empty", 0)}), "Nothing to clean."},
        {planOf({}), "Nothing to clean."},
    };
    for (const auto& c : cases) EXPECT_EQ(ReviewRules::summary(c.plan), c.expected);
}

// A plan with a command and no bytes reads "Run it" in either mode, since the mode has nothing to
// act on. Once there are bytes the mode decides, and only deleting for good names the amount. A
// zero-byte item without a command keeps the Trash title.
TEST(CleanupGoTitle, RunItDeleteOrTrash) {
    const CleanupPlan bytes = planOf({item("/a", 1'200'000'000), command("/d", {"a"}, "s")});
    const CleanupPlan commandsOnly = planOf({command("/d", {"a"}, "s")});
    const CleanupPlan nothing = planOf({item("/empty", 0)});
    EXPECT_EQ(ReviewRules::goTitle(commandsOnly, RemovalMode::trash), "Run it");
    EXPECT_EQ(ReviewRules::goTitle(commandsOnly, RemovalMode::permanent), "Run it");
    EXPECT_EQ(ReviewRules::goTitle(bytes, RemovalMode::permanent), "Delete " + gb12);
    EXPECT_EQ(ReviewRules::goTitle(bytes, RemovalMode::trash), "Move to Trash");
    EXPECT_EQ(ReviewRules::goTitle(nothing, RemovalMode::trash), "Move to Trash");
}

// Every combination that decides the confirmation: which lines show, the title, and whether it can be pressed.
TEST(CleanupConfirmation, WordRowExplanationTitleAndEnabled) {
    // Unscoped, so the table rows below can use the bare names.
    enum Tiers { allSafe, oneReview };
    // The members up to typed describe the situation; wordRow, criticalLine and enabled are what
    // the footer must show for it.
    struct Case {
        const char* name;
        RemovalMode mode;
        bool critical;
        Tiers tiers;
        uint64_t bytes;
        bool withCommand;
        bool running;
        bool empty;
        QString typed;
        bool wordRow;
        bool criticalLine;
        bool enabled;
    };
    const auto P = RemovalMode::permanent;
    const auto T = RemovalMode::trash;
    // The word is asked for when the mode is permanent, the plan frees bytes, and it is not a
    // critical session whose items are all safe; that last case shows the critical line instead.
    // The button needs a plan with items, no run under way and, where the word is asked for,
    // "delete" in any case but without extra spaces. So "running typed" stays disabled although
    // the word is right, and "no bytes never asks" is enabled because zero-byte items still count
    // as items.
    const std::vector<Case> cases = {
        {"trash never asks", T, false, oneReview, 10, false, false, false, "", false, false, true},
        {"permanent asks", P, false, allSafe, 10, false, false, false, "", true, false, false},
        {"lower case", P, false, allSafe, 10, false, false, false, "delete", true, false, true},
        {"upper case", P, false, allSafe, 10, false, false, false, "DELETE", true, false, true},
        {"capitalised", P, false, allSafe, 10, false, false, false, "Delete", true, false, true},
        {"trailing space", P, false, allSafe, 10, false, false, false, "delete ", true, false, false},
        {"leading space", P, false, allSafe, 10, false, false, false, " delete", true, false, false},
        {"critical all safe", P, true, allSafe, 10, false, false, false, "", false, true, true},
        {"critical one review", P, true, oneReview, 10, false, false, false, "", true, false, false},
        {"critical one review typed", P, true, oneReview, 10, false, false, false, "DELETE", true, false, true},
        {"critical back to trash", T, true, oneReview, 10, false, false, false, "", false, false, true},
        {"no bytes never asks", P, false, oneReview, 0, false, false, false, "", false, false, true},
        {"commands only never ask", P, false, oneReview, 0, true, false, false, "", false, false, true},
        {"bytes and a command ask", P, false, allSafe, 10, true, false, false, "", true, false, false},
        {"running", T, false, allSafe, 10, false, true, false, "", false, false, false},
        {"running typed", P, false, allSafe, 10, false, true, false, "delete", true, false, false},
        {"empty plan", T, false, allSafe, 0, false, false, true, "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupPlan plan;
        if (!c.empty) {
            plan.items.push_back(item("/a", c.bytes, SafetyTier::safe));
            // The second item has no bytes, so the tiers column changes the tier without touching
            // the total. A single review item is enough to bring the typed word back in a critical
            // session, even when it frees nothing.
            plan.items.push_back(item("/b", 0, c.tiers == oneReview ? SafetyTier::review : SafetyTier::safe));
            if (c.withCommand) plan.items.push_back(command("/c", {"a"}, "s"));
        }
        // Each plan carries a refusal, the empty one too, which shows that refused items alone do
        // not enable the button.
        plan.blocked.push_back(blocked("/z", "No."));
        CleanupSession s = session(plan, c.critical);
        s.running = c.running;
        const ReviewFooter f = ReviewRules::footer(s, c.mode, c.typed, 1'000'000'000);
        // The rule is asked directly as well as through the footer, so the two cannot drift apart.
        EXPECT_EQ(ReviewRules::needsTypedWord(*s.plan, s, c.mode), c.wordRow);
        EXPECT_EQ(f.showsWordRow, c.wordRow);
        EXPECT_EQ(f.criticalLine.has_value(), c.criticalLine);
        EXPECT_EQ(f.goEnabled, c.enabled);
        EXPECT_EQ(f.showsBar, c.running);
        // The choice between Trash and deleting is offered only when there are bytes for it to act
        // on.
        EXPECT_EQ(f.showsModes, c.bytes > 0 && !c.empty);
        EXPECT_EQ(f.goTitle, ReviewRules::goTitle(*s.plan, c.mode));
        // The colour follows the mode alone: a permanent plan without bytes still gets the red
        // button.
        EXPECT_EQ(f.goFill, c.mode == T ? Ink::Name::mint : Ink::Name::red);
    }
}

TEST(CleanupConfirmation, CriticalSessionStartsPermanentOnlyWhenItFreesBytes) {
    EXPECT_EQ(ReviewRules::initialMode(session(planOf({item("/a", 10)}), true)), RemovalMode::permanent);
    EXPECT_EQ(ReviewRules::initialMode(session(planOf({item("/a", 10)}), false)), RemovalMode::trash);
    // A critical plan of zero-byte items is not deleted for good unasked: it stays in the Trash.
    const CleanupSession zero = session(planOf({item("/empty", 0, SafetyTier::review)}), true);
    // The mode found here goes on into the footer below, so the checks cover the state the sheet
    // opens in.
    const RemovalMode mode = ReviewRules::initialMode(zero);
    EXPECT_EQ(mode, RemovalMode::trash);
    const ReviewFooter f = ReviewRules::footer(zero, mode, "", 1000);
    // Without the mode choice, a permanent start could not be changed back here, which is why the
    // starting mode matters for such a plan.
    EXPECT_FALSE(f.showsModes);
    EXPECT_EQ(f.goTitle, "Move to Trash");
    EXPECT_TRUE(f.goEnabled);
    // Commands only: nothing is deleted, nothing to choose.
    EXPECT_EQ(ReviewRules::initialMode(session(planOf({command("/c", {"a"}, "s")}), true)), RemovalMode::trash);
}

// Both lines add the plan's bytes to the free space, 3,000,000,000 + 1,200,000,000 =
// 4,200,000,000. They differ in when the space comes back: at once when deleting, only after
// emptying when the items go to the Trash.
TEST(CleanupFreeSpace, LinesAddThePlanAndSaturate) {
    const CleanupSession s = session(planOf({item("/a", 1'200'000'000)}));
    EXPECT_EQ(ReviewRules::footer(s, RemovalMode::trash, "", 3'000'000'000).freeSpaceLine,
              "Free space stays at " + formatBytes(3'000'000'000) + " until you empty the Trash, then it becomes about " +
                  formatBytes(4'200'000'000) + ".");
    EXPECT_EQ(ReviewRules::footer(s, RemovalMode::permanent, "", 3'000'000'000).freeSpaceLine,
              "Free space goes from " + formatBytes(3'000'000'000) + " to about " + formatBytes(4'200'000'000) + ".");
    // Adding 1,200,000,000 to top - 5 would wrap round to 1,199,999,994 and promise less free
    // space than before. The sum must stop at the largest value instead.
    const uint64_t top = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(ReviewRules::footer(s, RemovalMode::permanent, "", top - 5).freeSpaceLine,
              "Free space goes from " + formatBytes(top - 5) + " to about " + formatBytes(top) + ".");
    // A plan that frees nothing has no line at all, rather than one with the same number twice.
    EXPECT_EQ(ReviewRules::footer(session(planOf({item("/e", 0)})), RemovalMode::trash, "", 5).freeSpaceLine, std::nullopt);
}

// Leaves the action of outcome() at its default; the skipped and command cases below name theirs.
CleanupOutcome done(std::string path, uint64_t bytes) { return outcome(std::move(path), bytes, CleanupOutcome::Status::done()); }

// Only finished outcomes are counted: 500 + 700 = 1200 in the first case, but 500 in the second,
// where the 9 bytes of the failed item are left out. Clean means that everything in the report
// finished. Confetti needs a clean run and bytes to count, so a run of commands alone is clean
// without it.
TEST(CleanupResult, HeadlineCelebrationAndFooterFollowTheReport) {
    struct Case {
        const char* name;
        CleanupReport report;
        bool clean;
        uint64_t countTo;
        QString word;
        bool confetti, note, undo;
    };
    const auto T = RemovalMode::trash;
    const auto P = RemovalMode::permanent;
    const std::vector<Case> cases = {
        {"clean with bytes", report(T, {done("/a", 500), done("/b", 700)}), true, 1200, "moved to the Trash", true, true, true},
        {"one failure", report(T, {done("/a", 500), outcome("/f", 9, CleanupOutcome::Status::failed("Busy."))}), false, 500,
         "moved to the Trash", false, true, true},
        {"all skipped", report(T, {outcome("/s", 9, CleanupOutcome::Status::skipped("Gone."), "none")}), false, 0,
         "moved to the Trash", false, false, false},
        {"permanent", report(P, {done("/a", 500)}), true, 500, "deleted", true, false, false},
        {"commands only", report(T, {outcome("/c", 0, CleanupOutcome::Status::done(), "command")}), true, 0,
         "moved to the Trash", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupSession recorded = session({});
        recorded.undoable = static_cast<int>(c.report.outcomes.size()); // every move was recorded
        const ResultView v = resultView(c.report, recorded, {});
        EXPECT_EQ(v.clean, c.clean);
        // A finished command counts as moved here, the same as a finished item. This flag
        // separates a partly failed run from one where nothing was done.
        const bool moved = std::any_of(c.report.outcomes.begin(), c.report.outcomes.end(),
                                       [](const CleanupOutcome& o) { return o.status.isDone(); });
        EXPECT_EQ(v.stamp, c.clean ? "Cleaned!" : moved ? "Mostly cleaned" : "Nothing moved");
        EXPECT_EQ(v.stampFill, c.clean ? Ink::Name::mint : Ink::Name::orange);
        EXPECT_EQ(v.countTo, c.countTo);
        EXPECT_EQ(v.countWord, c.word);
        EXPECT_EQ(v.confetti, c.confetti);
        EXPECT_EQ(v.showsTrashNote, c.note);
        // The undoable count is at least 1 in each case, so where Undo is absent the report itself
        // rules it out: all skipped, deleted for good, or only a command.
        EXPECT_EQ(v.undo, c.undo);
        EXPECT_FALSE(v.restoredLine);
    }
    // A command frees no bytes of its own, so its row says "ran" where an item would show an
    // amount.
    const CleanupReport commands = report(T, {outcome("/c", 0, CleanupOutcome::Status::done(), "command")});
    EXPECT_EQ(ResultView::rowAmount(commands.outcomes[0]), "ran");
    // The last member of the third argument is all that differs between these two calls, and it
    // alone turns the rescan offer on or off for this report.
    EXPECT_TRUE(resultView(commands, session({}), {0, {}, true}).rescan);
    EXPECT_FALSE(resultView(commands, session({}), {0, {}, false}).rescan);
}

TEST(CleanupResult, RowsListFailuresThenSkippedThenTheFirstHundredDone) {
    std::vector<CleanupOutcome> outcomes;
    for (int i = 0; i < 150; ++i) outcomes.push_back(done("/d" + std::to_string(i), 1));
    // The outcomes are mixed on purpose: one skipped among the first finished ones, the failure
    // and the other skipped at the end. A view that kept the report's order would not pass.
    outcomes.insert(outcomes.begin() + 3, outcome("/s1", 0, CleanupOutcome::Status::skipped("Changed."), "none"));
    outcomes.push_back(outcome("/f1", 0, CleanupOutcome::Status::failed("Permission denied")));
    outcomes.push_back(outcome("/s2", 0, CleanupOutcome::Status::skipped("Open."), "none"));
    const CleanupReport r = report(RemovalMode::trash, outcomes);
    const ResultView v = resultView(r, session({}), {});
    // Rows hold positions in the report's outcomes, not copies. The first four are 151, 3, 152 and
    // 0: grouped by kind, and in report order within a kind. Of the 150 finished ones the last 50
    // are cut, while failures and skips come before that limit. The size is asserted because the
    // lines below index into the rows.
    ASSERT_EQ(v.rows.size(), 1u + 2u + 100u);
    EXPECT_EQ(r.outcomes[v.rows[0]].path, "/f1");
    EXPECT_EQ(r.outcomes[v.rows[1]].path, "/s1");
    EXPECT_EQ(r.outcomes[v.rows[2]].path, "/s2");
    EXPECT_EQ(r.outcomes[v.rows[3]].path, "/d0");
    EXPECT_EQ(r.outcomes[v.rows.back()].path, "/d99");
    EXPECT_EQ(ResultView::rowDetail(r.outcomes[v.rows[0]]), "Permission denied");
    EXPECT_EQ(ResultView::rowDetail(r.outcomes[v.rows[1]]), "Skipped: Changed.");
    // A finished row has no second line; only failures and skips have a reason to tell, and a
    // skip's reason gets a prefix.
    EXPECT_EQ(ResultView::rowDetail(r.outcomes[v.rows[3]]), std::nullopt);
    EXPECT_EQ(ResultView::rowFill(ResultView::RowKind::failed), Ink::Name::red);
    EXPECT_EQ(ResultView::rowFill(ResultView::RowKind::skipped), Ink::Name::hover);
}

// Undo finds the items through their records: with moves the audit log does not hold, Undo is offered
// only for the recorded ones, or not at all, and the page says why.
TEST(CleanupResult, UndoIsOfferedOnlyForWhatWasRecordedAndSaysWhy) {
    const CleanupReport r = report(RemovalMode::trash, {done("/a", 500), done("/b", 700)});
    struct Case {
        int undoable;
        bool undo;
        std::optional<QString> withheld;
    };
    // Two items were moved, so the number left behind is 2 minus undoable. With 1 recorded, Undo
    // stays and the text names 1 other item; with 0, Undo goes and the text gives the reason.
    for (const Case& c : std::vector<Case>{
             {2, true, std::nullopt},
             {1, true, "Undo puts back the 1 recorded item; 1 other item could not be recorded and stays in the Trash."},
             {0, false, "Undo isn't offered: the moves could not be recorded, so they can't be put back from here. "
                        "The items are in the Trash."}}) {
        SCOPED_TRACE(c.undoable);
        CleanupSession s = session({});
        s.undoable = c.undoable;
        const ResultView v = resultView(r, s, {});
        EXPECT_EQ(v.undo, c.undo);
        EXPECT_EQ(v.undoWithheld, c.withheld);
    }
}

TEST(CleanupResult, UndoGivesWayToTheRestoredLine) {
    const CleanupReport r = report(RemovalMode::trash, {done("/a", 500)});
    // A count of 0 still gives a line: what matters is that restoredCount is set, not that
    // something came back. Only 1 takes the singular "item".
    for (const auto& [count, line] : std::vector<std::pair<int, QString>>{
             {1, "Put 1 item back where they were."}, {0, "Put 0 items back where they were."}, {3, "Put 3 items back where they were."}}) {
        CleanupSession s = session({});
        s.restoredCount = count;
        const ResultView v = resultView(r, s, {});
        EXPECT_EQ(v.restoredLine, line);
        EXPECT_FALSE(v.undo);
    }
}

TEST(CleanupResult, LevelUpOnlyOnARiseAndChipsInOrder) {
    const CleanupReport r = report(RemovalMode::trash, {done("/a", 500)});
    const Level first = Progression::level(0);
    ASSERT_TRUE(first.nextBytes);
    // Taken from the progression itself, so the test holds no threshold of its own. One byte below
    // this total is still the first level, and the total itself is the next.
    const uint64_t floor = *first.nextBytes;
    CleanupSession s = session({});
    // The session holds the total before the run and the third argument's first member the total
    // after it; the line compares the levels of the two, not the byte counts.
    s.cleanedBefore = floor - 1;
    const ResultView rise = resultView(r, s, {floor, {}, false});
    EXPECT_EQ(rise.levelUp, "Level up! You're now " + QString::fromStdString(Progression::level(floor).name) + ".");
    EXPECT_FALSE(resultView(r, s, {floor - 1, {}, false}).levelUp);
    // Now both totals lie in the second level, so one more byte raises the count but not the
    // level.
    s.cleanedBefore = floor;
    EXPECT_FALSE(resultView(r, s, {floor + 1, {}, false}).levelUp);
    // A fall (an undo) is no level-up either.
    EXPECT_FALSE(resultView(r, s, {0, {}, false}).levelUp);

    // The chips keep the order of the list given, not that of the enumeration or the titles;
    // undoHero comes first because it was listed first.
    const ResultView chips = resultView(r, s, {0, {BadgeID::undoHero, BadgeID::firstClean}, false});
    ASSERT_EQ(chips.chips.size(), 2u);
    EXPECT_EQ(chips.chips[0].title, "Safety net");
    EXPECT_EQ(chips.chips[0].symbol, "arrow.uturn.backward.circle.fill");
    EXPECT_EQ(chips.chips[1].title, "First sweep");
    EXPECT_TRUE(resultView(r, s, {}).chips.empty());
}

TEST(CleanupResult, AnUnrecordedRunSaysSo) {
    CleanupReport r = report(RemovalMode::trash, {done("/a", 500)});
    // The items were moved in both halves of this test. Only the audit error brings up the
    // message, and the page takes the report's own wording for it.
    EXPECT_FALSE(resultView(r, session({}), {}).recordingProblem);
    r.auditError = "disk full";
    EXPECT_EQ(resultView(r, session({}), {}).recordingProblem, QString::fromStdString(*r.recordingProblem()));
}

// A run that moved nothing (the log could not be written, every item was skipped) is no success: no
// "Cleaned!" on mint, no confetti.
TEST(CleanupResult, NothingMovedIsNotCleaned) {
    // The empty report matters as much as the skipped one: it holds no failure and no skip, so a
    // rule that looked only for those would call it clean.
    for (const CleanupReport& r :
         {report(RemovalMode::trash, {}),
          report(RemovalMode::trash, {outcome("/a", 0, CleanupOutcome::Status::skipped("Permission denied"))})}) {
        const ResultView v = resultView(r, session({}), {});
        EXPECT_TRUE(v.nothingMoved);
        EXPECT_FALSE(v.clean);
        EXPECT_EQ(v.stamp, "Nothing moved");
        EXPECT_NE(v.stampFill, Ink::Name::mint);
        EXPECT_FALSE(v.confetti);
    }
    // The counterpart: a single finished item is enough to clear the flag and bring the "Cleaned!"
    // stamp back.
    const ResultView moved = resultView(report(RemovalMode::trash, {done("/a", 500)}), session({}), {});
    EXPECT_FALSE(moved.nothingMoved);
    EXPECT_EQ(moved.stamp, "Cleaned!");
}

}  // namespace CleanupRulesTest
