/*
 * Checks the home screen's plan as plain values, with no widget and no event loop. Each test fills
 * an AppState by hand, passes it to HomePlan and compares the sections, texts and flags that come
 * back. Tests of the layout, the badges and the rows build a whole plan through planOf; those of
 * the level card and the scroll step call the one function they need. The tests share no state, so
 * their order doesn't matter. Texts are compared whole, so a new wording in HomePlan has to be
 * repeated here.
 */
#include "HomeFixtures.h"
#include "Home/HomePlan.h"

#include <gtest/gtest.h>

using Section = HomePlan::Section;
using HeroCase = HomePlan::HeroCase;
using namespace HomeFixtures;

namespace HomePlanPureTest {

// Builds a plan with the default shortcut and a fixed home, so that a test names only what it
// varies. The items needing a decision are an input of their own: a test that expects rows for
// them must pass them here, besides putting them in the report. The braces fill HomePlan::Inputs
// by position, so a field added in its middle shifts the ones after it.
HomePlan planOf(const AppState& s, bool critical, std::vector<Suggestion> needs = {}, std::string home = "/home/al") {
    HomePlan::Inputs in{s, critical, 0.5, std::move(needs), {}, HotKeyCombo::defaultCombo, std::move(home), false};
    return HomePlan::make(in);
}

BigFile bigFile(int64_t id, const std::string& path) {
    BigFile f;
    f.entry.id = id;
    // The name is what follows the last slash: "/home/al/film.mkv" gives "film.mkv". Without a
    // slash, rfind returns npos, adding 1 wraps to 0, and the whole path becomes the name.
    f.entry.name = path.substr(path.rfind('/') + 1);
    f.entry.allocSize = 4'000'000'000;
    f.path = path;
    return f;
}

// The vectors are compared element by element, so the order down the screen is checked as well as
// the choice of sections. The Quick Sweep offer needs a user who is onboarded and has not answered
// it yet: it is absent when onboarded is false, and absent again once offered is true.
TEST(HomePlanSections, FollowTheLayoutRules) {
    struct Case {
        bool critical, trash, needs, biggest, onboarded, offered;
        std::vector<Section> expected;
    };
    const std::vector<Case> cases = {
        // The critical layout: Trash first, no level, quests or badges; empty lists leave out their headers.
        {true, true, true, true, false, false,
         {Section::hero, Section::emptyTrashRow, Section::needsCallList, Section::biggestMineList}},
        {true, false, false, false, true, true, {Section::hero}},
        {true, false, false, false, true, false, {Section::hero, Section::quickSweepOffer}},
        {true, true, false, true, false, false, {Section::hero, Section::emptyTrashRow, Section::biggestMineList}},
        // The everyday layout never shows the Trash row (it is a quest there).
        {false, true, true, true, true, false,
         {Section::hero, Section::quickSweepOffer, Section::levelCard, Section::questList, Section::needsCallList,
          Section::biggestMineList, Section::badgeRow}},
        {false, false, false, false, false, false, {Section::hero, Section::levelCard, Section::questList, Section::badgeRow}},
        {false, true, false, true, true, true,
         {Section::hero, Section::levelCard, Section::questList, Section::biggestMineList, Section::badgeRow}},
    };
    for (const Case& c : cases) {
        AppState s;
        // The report is present in every case, empty or not, so these rows vary the lists and
        // never the state before a first report.
        s.report = report(0, c.needs);
        s.trashBytes = c.trash ? 3'000'000 : 0;
        if (c.biggest) s.biggestMine = {bigFile(5, "/home/al/Videos/film.mkv")};
        s.onboarded = c.onboarded;
        s.quickSweepOffered = c.offered;
        std::vector<Suggestion> needs;
        // With no safe bytes the review item is the group's only one, so back() finds it. The
        // condition matters: without a review item the group is empty and back() would be
        // undefined.
        if (c.needs) needs.push_back(s.report->groups[0].items.back());
        EXPECT_EQ(planOf(s, c.critical, needs).sections, c.expected)
            << "critical " << c.critical << " trash " << c.trash << " needs " << c.needs << " biggest " << c.biggest
            << " onboarded " << c.onboarded << " offered " << c.offered;
    }
}

TEST(HomePlanHero, SizingUpWithoutAReportThenTheFourReportCases) {
    struct Case {
        bool report, critical;
        uint64_t safe;
        HeroCase kind;
        const char* title;
        const char* button;
    };
    const Case cases[] = {
        {false, false, 0, HeroCase::sizingUp, "Sizing things up", ""},
        {false, true, 0, HeroCase::sizingUp, "Sizing things up", ""},
        {true, true, 2'500'000'000, HeroCase::criticalSafe, "Your disk is almost full.", "Free space now"},
        {true, true, 0, HeroCase::criticalNothingSafe, "Your disk is almost full.", ""},
        {true, false, 2'500'000'000, HeroCase::safe, "2.5 GB can go safely.", "Review and clean"},
        {true, false, 0, HeroCase::nothingSafe, "Nothing safe to clear right now.", ""},
    };
    for (const Case& c : cases) {
        AppState s;
        // A missing report is not the same as a report of zero bytes: the first means the figures
        // are still unknown, the second that nothing is safe to clear.
        if (c.report) s.report = report(c.safe);
        const HomePlan::Hero h = HomePlan::heroFor(s, c.critical, 0.3);
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.title, QString::fromUtf8(c.title));
        EXPECT_EQ(h.button, QString::fromUtf8(c.button));
        EXPECT_EQ(h.line.isEmpty(), !c.report);
    }
    // When the disk is almost full the title is taken by the warning, so the figure moves into the
    // line below. Sizes are decimal: 2'500'000'000 bytes read as 2.5 GB.
    AppState s;
    s.report = report(2'500'000'000);
    EXPECT_EQ(HomePlan::heroFor(s, true, 0).line, "2.5 GB can go safely right now. Moving things to the Trash "
                                                  "wouldn't help, so this deletes them.");
}

// Without a rules file that can be read nothing is promised, and Home says why rather than call the disk tidy.
TEST(HomePlanHero, AnUnreadableRulesFileIsWhyNothingIsPromised) {
    AppState s;
    s.report = report(0);
    s.rulesStatus = RulesStatus{"/home/me/.local/share/Tindlewick/rules.json", {"rules.json isn't valid."}, true};
    // The reason takes the line in both looks of the hero, whether or not the disk is almost full.
    for (const bool critical : {false, true}) {
        const HomePlan::Hero h = HomePlan::heroFor(s, critical, 0.3);
        EXPECT_TRUE(h.button.isEmpty());
        EXPECT_EQ(h.line, "Nothing is removed while your rules file can't be read.");
    }
    // Only this flag changes and the listed problem stays, so it is the flag that picks the line.
    s.rulesStatus->unreadable = false; // a file with problems: the rules that loaded still count
    EXPECT_EQ(HomePlan::heroFor(s, false, 0.3).line, "Your disk is tidy. Have a look around if you're curious.");
}

// A home of "/" is no home folder to clean: the hero says so where its figure would be, not that the disk is tidy.
TEST(HomePlanHero, AHomeThatIsTheWholeDiskIsWhyNothingIsOffered) {
    const QString why = "Your home folder is the whole disk (\"/\"), so Tindlewick cleans nothing here.";
    AppState s;
    s.report = report(0);
    const HomePlan::Hero plain = planOf(s, false, {}, "/").hero;
    EXPECT_EQ(plain.title, why);
    EXPECT_TRUE(plain.line.isEmpty());
    EXPECT_TRUE(plain.button.isEmpty());
    // The warning keeps the title here, so the reason goes into the line; in the everyday case it
    // is the title and the line stays empty, so it is said once either way.
    const HomePlan::Hero critical = planOf(s, true, {}, "/").hero;
    EXPECT_EQ(critical.title, "Your disk is almost full.");
    EXPECT_EQ(critical.line, why);
    // Any other home keeps its figure.
    EXPECT_EQ(planOf(s, false, {}, "/home/al").hero.title, "Nothing safe to clear right now.");
}

TEST(HomePlanLevel, EmptyFirstByteAndTopLevel) {
    const HomePlan::LevelCard none = HomePlan::levelCardFor(0);
    EXPECT_EQ(none.level, "Level 1");
    EXPECT_EQ(none.cleaned, "No sweeps yet");
    EXPECT_EQ(none.progress, 0);
    EXPECT_EQ(HomePlan::levelFillWidth(300, none.progress), 0);
    EXPECT_EQ(none.next, "Clean something safe to start your first level.");

    const HomePlan::LevelCard one = HomePlan::levelCardFor(1);
    EXPECT_EQ(one.cleaned, "1 byte cleaned");
    EXPECT_GT(one.progress, 0);
    // One byte is far too small a share to be seen in a bar 300 wide, so the fill has a least
    // width of 6. Zero bytes stay at 0, which keeps "nothing yet" distinct from "just begun".
    EXPECT_EQ(HomePlan::levelFillWidth(300, one.progress), 6);
    EXPECT_EQ(one.next, "1 GB to the next level.");

    const HomePlan::LevelCard top = HomePlan::levelCardFor(800'000'000'000);
    EXPECT_EQ(top.level, "Level 8");
    EXPECT_EQ(top.name, "Bit Legend");
    EXPECT_EQ(top.progress, 1);
    EXPECT_EQ(HomePlan::levelFillWidth(300, top.progress), 300);
    // At the top level there is no text at all, rather than an empty one, since no further level
    // can be named.
    EXPECT_FALSE(top.next.has_value());
}

TEST(HomePlanBadges, CountLocksAndTooltips) {
    AppState s;
    s.report = report(0);
    const HomePlan none = planOf(s, false);
    EXPECT_EQ(none.badgeCount, "0 of 7");
    // Locked badges are listed too, so the row has 7 entries whatever was earned. The assertion
    // stops the test before the fixed indexes below could run past the end.
    ASSERT_EQ(none.badges.size(), 7u);
    for (const auto& b : none.badges) {
        EXPECT_FALSE(b.earned);
        EXPECT_EQ(b.symbol, "lock.fill");
        EXPECT_TRUE(b.tooltip.startsWith("Locked. "));
    }
    EXPECT_EQ(none.badges[0].tooltip, "Locked. Cleaned something for the first time.");

    // Earned badges keep their places instead of moving to the front: these two stay at indexes 1
    // and 5. Earning one swaps the lock for its own symbol and "Locked. " for its title.
    s.earned = {BadgeID::tenGB, BadgeID::fullAccess};
    const HomePlan two = planOf(s, false);
    EXPECT_EQ(two.badgeCount, "2 of 7");
    EXPECT_EQ(two.badges[1].tooltip, "10 GB club: Cleaned 10 GB in total.");
    EXPECT_EQ(two.badges[1].symbol, "10.circle.fill");
    // The access badge speaks of this system's file access.
    EXPECT_EQ(two.badges[5].tooltip, "Full picture: Gave Tindlewick file access.");
}

TEST(HomePlanRows, TitlesFoldersAndSelection) {
    AppState s;
    s.report = report(0, true);
    s.biggestMine = {bigFile(1, "/home/al/film.mkv"), bigFile(2, "/home/al/Videos/a.mkv"),
                     bigFile(3, "/home/alice/x.iso"), bigFile(4, std::string("/home/al/bad\xff").append("/n.bin"))};
    // No rule name is passed, so the classification has no rule and the title must fall back on
    // the entry's name.
    Suggestion unnamed = suggestion(12, "disk.qcow2", 8'000'000'000, SafetyTier::review);
    s.selected = unnamed.entry;
    const HomePlan plan = planOf(s, false, {s.report->groups[0].items.back(), unnamed});
    ASSERT_EQ(plan.needsCall.size(), 2u);
    EXPECT_EQ(plan.needsCall[0].title, "Virtual machine");  // the rule's name
    EXPECT_FALSE(plan.needsCall[0].selected);
    EXPECT_EQ(plan.needsCall[1].title, "disk.qcow2");  // no rule: the entry's name
    EXPECT_TRUE(plan.needsCall[1].selected);
    ASSERT_EQ(plan.biggest.size(), 4u);
    EXPECT_EQ(plan.biggest[0].folder, "~");
    EXPECT_EQ(plan.biggest[1].folder, "~/Videos");
    EXPECT_EQ(plan.biggest[2].folder, "/home/alice");  // a longer name that merely starts like the home
    // The byte 0xff is never valid in UTF-8, so the text shown has the replacement character in
    // its place. The path below keeps the raw byte, as a path rebuilt from the shown text would
    // name another file.
    EXPECT_EQ(plan.biggest[3].folder, QString("~/bad") + QChar(0xFFFD));
    EXPECT_EQ(plan.biggest[3].path, std::string("/home/al/bad\xff/n.bin"));
}

TEST(HomePlanOffer, ShowsTheStoredShortcutAndTheError) {
    AppState s;
    s.onboarded = true;
    s.quickSweepOfferError.emplace("Couldn't turn on: no room");
    // Filled by hand because planOf fixes the default shortcut. The command mask is shown as
    // Super, and Shift comes before it though it is given second here.
    HomePlan::Inputs in{s, false, 0, {}, {}, HotKeyCombo{49, HotKeyCombo::commandMask | HotKeyCombo::shiftMask}, {}, false};
    const HomePlan plan = HomePlan::make(in);
    EXPECT_EQ(plan.offerTitle, QString::fromUtf8("Sweep from anywhere with Shift+Super+Space"));
    EXPECT_EQ(plan.offerError, "Couldn't turn on: no room");
}

TEST(HomePlanScroll, PendingUntilTheReportThenClearOrScroll) {
    using Step = HomePlan::ScrollStep;
    struct Case {
        bool requested, report, empty;
        Step step;
    };
    // An empty list counts only once there is a report: before that it may still fill, so the
    // third case keeps the request waiting. With a report, an empty list drops the request and a
    // filled one scrolls.
    const Case cases[] = {
        {false, true, false, Step::nothing}, {true, false, false, Step::nothing}, {true, false, true, Step::nothing},
        {true, true, true, Step::clear},     {true, true, false, Step::scroll},
    };
    for (const Case& c : cases) EXPECT_EQ(HomePlan::scrollStep(c.requested, c.report, c.empty), c.step);
}

}  // namespace HomePlanPureTest
