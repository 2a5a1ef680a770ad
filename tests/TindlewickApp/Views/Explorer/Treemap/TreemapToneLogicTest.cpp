/*
 * Checks what happens to finished cells before they are painted and when the pointer meets them.
 * ActionTone::compute turns cells and classifier verdicts into tones and paths by cell id, and
 * planCell looks its fill up in such a map. drawOrder fixes the sequence of painting, and hitTest
 * walks the same cell list from the back, so both rely on outer cells coming before the inner ones
 * they hold. The geometry tests build their cells by hand and need no scan.
 */
#include "Explorer/ActionTone.h"
#include "ExplorerFixture.h"
#include "Explorer/Treemap/TreemapBuilder.h"
#include "Explorer/Treemap/TreemapGeometry.h"
#include "rules/Classifier.h"

#include <gtest/gtest.h>

#include <set>

namespace TreemapToneLogicTest {
// One fixed time goes to both compute and the single classifications, so the clock cannot make
// their verdicts differ.
constexpr double kNow = 1'800'000'000;

TEST(ActionTone, ComputeGivesEachCellsOwnVerdictWithOnePathPerParent) {
    FixtureTree t;
    const int64_t root = t.folder(0, "/");
    const int64_t home = t.folder(root, "home");
    const int64_t me = t.folder(home, "me");
    const int64_t cache = t.folder(me, ".cache");
    t.file(t.folder(cache, "pip"), "wheel", 40000);
    t.file(t.folder(cache, "thumbnails"), "t.png", 30000);
    const int64_t app = t.folder(t.folder(me, "code"), "app");
    t.file(app, "package.json", 4000);
    t.file(t.folder(app, "node_modules"), "index.js", 50000);
    t.file(t.folder(me, "Documents"), "a.txt", 20000);
    t.file(me, "notes.txt", 10000);
    t.file(t.folder(root, "usr"), "ls", 60000);
    t.file(t.folder(t.folder(root, "var"), "tmp"), "x", 30000);
    auto index = t.finish();
    // The home is the made-up one of this tree, so the verdicts do not depend on who runs the
    // test.
    auto classifier = Classifier::standard("/home/me", {});
    CountingSource source(index);

    std::set<ActionTone> seen;
    // Three starting folders are needed because a build shows only two levels: the root reaches
    // the system folders, me the caches and documents, app its node_modules.
    for (int64_t folder : {root, me, app}) {
        const auto cells = TreemapBuilder::build(source, folder, {1000, 700});
        ASSERT_FALSE(cells.empty());
        std::set<int64_t> parents;
        for (const auto& c : cells)
            if (c.entry) parents.insert(c.entry->parentID.value_or(0));
        // Building the cells queried the source too; the counters must start from zero for compute
        // alone.
        source.reset();
        const ActionTone::Tones tones = ActionTone::compute(cells, *classifier, source, kNow);
        EXPECT_EQ(source.paths, static_cast<int>(parents.size())) << "one path per parent folder";
        // Beyond the parents' paths nothing is looked up: the entries already carried by the cells
        // have to be enough.
        EXPECT_EQ(source.entries + source.childQueries, 0);
        for (const auto& c : cells) {
            if (!c.entry) {
                EXPECT_FALSE(tones.tones.count(c.id));
                continue;
            }
            const std::string path = index->path(c.id);
            EXPECT_EQ(tones.paths.at(c.id), path);
            // The slow way, with a full path and a separate classification for each cell. The
            // shared parent paths must lead to the same result.
            const ActionTone alone = ActionTone::of(classifier->classify(*c.entry, path, *index, kNow));
            EXPECT_EQ(tones.tones.at(c.id), alone) << path;
            seen.insert(tones.tones.at(c.id));
        }
    }
    // The tree shows every tone: a rule's three tiers, protected data no rule names, and the unrecognised.
    EXPECT_EQ(seen.size(), 5u);
}

TEST(ActionTone, TonesFromVerdictsAndLegendTexts) {
    // Starts without a rule. Then only the protected tier has a tone of its own (leftAlone), and
    // review and safe both fall to unsorted.
    Classification c;
    c.tier = SafetyTier::protected_;
    EXPECT_EQ(ActionTone::of(c), ActionTone::leftAlone);
    c.tier = SafetyTier::review;
    EXPECT_EQ(ActionTone::of(c), ActionTone::unsorted);
    c.tier = SafetyTier::safe;
    EXPECT_EQ(ActionTone::of(c), ActionTone::unsorted);
    // Having a rule is what counts, not what it says: an empty one turns the same tiers into safe
    // and protected_.
    c.rule = std::make_shared<const Rule>();
    EXPECT_EQ(ActionTone::of(c), ActionTone::safe);
    c.tier = SafetyTier::protected_;
    EXPECT_EQ(ActionTone::of(c), ActionTone::protected_);

    std::vector<std::string> names;
    for (ActionTone tone : ActionTone::allCases()) names.push_back(tone.name());
    // The order matters as well as the words, since the vectors are compared element by element.
    EXPECT_EQ(names, (std::vector<std::string>{"Safe", "Review", "Protected", "Skipped", "Other"}));
    EXPECT_STREQ(ActionTone(ActionTone::leftAlone).helpText(), "Outside your home folder, so Tindlewick skips it");
}

TEST(TreemapGeometry, HitTestIsReverseAndHalfOpen) {
    std::vector<TreemapCell> cells(3);
    cells[0].id = 1;
    cells[0].rect = {0, 0, 200, 200};
    cells[0].hasInner = true;
    cells[1].id = 2;
    cells[1].rect = {200, 0, 100, 200};
    cells[2].id = 3;
    // Lies inside the first cell, from x 2 to 102 and y 19 to 119, and comes after it in the list.
    // Searching from the back therefore finds it before the folder around it.
    cells[2].rect = {2, 19, 100, 100};
    cells[2].depth = 1;
    struct Case { QPointF p; std::optional<int64_t> id; };
    // Left and top edges belong to a cell, right and bottom edges do not. At y 19 the inner cell
    // is hit and at 18.99 the folder; at x 102 the hit falls back to the folder. The edge at x 200
    // goes to the second cell, and x 300 is outside everything.
    for (const Case& c : {Case{{50, 10}, 1}, Case{{50, 18.99}, 1}, Case{{50, 19}, 3}, Case{{101.9, 50}, 3},
                          Case{{102, 50}, 1}, Case{{0, 0}, 1}, Case{{200, 50}, 2}, Case{{300, 50}, std::nullopt},
                          Case{{10, 200}, std::nullopt}, Case{{-0.1, 5}, std::nullopt}}) {
        auto hit = TreemapGeometry::hitTest(cells, c.p);
        EXPECT_EQ(hit ? std::optional<int64_t>(hit->id) : std::nullopt, c.id) << c.p.x() << "," << c.p.y();
    }
}

TEST(TreemapGeometry, DrawOrderPutsHoverAndSelectionLast) {
    std::vector<TreemapCell> cells(4);
    for (int i = 0; i < 4; ++i) cells[i].id = i + 10;
    // Id 12 is selected and id 10 hovered. Both leave their places and move to the end, the
    // selected one last so that nothing covers it.
    auto order = TreemapGeometry::drawOrder(cells, 12, 10);
    std::vector<std::tuple<size_t, bool, bool>> got;
    for (const auto& s : order) got.emplace_back(s.cell, s.raised, s.selected);
    EXPECT_EQ(got, (std::vector<std::tuple<size_t, bool, bool>>{
                       {1, false, false}, {3, false, false}, {0, true, false}, {2, true, true}}));
    // One cell that is both hovered and selected gets a single raised step, so the count stays at
    // four.
    auto both = TreemapGeometry::drawOrder(cells, 11, 11);
    EXPECT_EQ(both.back().cell, 1u);
    EXPECT_TRUE(both.back().selected);
    EXPECT_EQ(both.size(), 4u);
}

TEST(TreemapGeometry, AFolderWithCellsIsDrawnInPlaceAndOutlinedLast) {
    std::vector<TreemapCell> cells(3);
    for (int i = 0; i < 3; ++i) cells[i].id = i + 10;
    cells[0].hasInner = true;  // cells 1 and 2 lie inside it
    cells[1].depth = cells[2].depth = 1;
    std::vector<std::tuple<size_t, bool, bool>> got;
    for (const auto& s : TreemapGeometry::drawOrder(cells, 10, std::nullopt)) got.emplace_back(s.cell, s.raised, s.selected);
    // Four steps for three cells. Moving the folder to the end would paint it over its own inner
    // cells, so it keeps its place, and a second, raised step adds only the outline.
    EXPECT_EQ(got, (std::vector<std::tuple<size_t, bool, bool>>{
                       {0, false, false}, {1, false, false}, {2, false, false}, {0, true, true}}));
    const auto outline = TreemapGeometry::planCell(cells[0], true, true, {}, [](double w) { return w; });
    EXPECT_TRUE(outline.outlineOnly);
    // A raised cell without an inner level is drawn in full, not just outlined.
    EXPECT_FALSE(TreemapGeometry::planCell(cells[1], true, false, {}, [](double w) { return w; }).outlineOnly);
}

TEST(TreemapGeometry, PlanCellTable) {
    // Doubling instead of returning the width unchanged, so that a plan which left this function
    // out, or applied it once too often, would miss the widths in the table.
    static auto doubled = +[](double w) { return w * 2; };
    struct Case {
        const char* what;
        QRectF rect;
        int depth;
        bool hasInner;
        bool remainder;
        bool raised;
        bool selected;
        bool lifted;
        std::vector<TreemapCellPlan::Stroke> borders;
        bool label;
        const char* separator;
    };
    // Borders of plain outer cells fit a sixth of the shorter side, held between 1 and 3: a height
    // of 14 gives 14/6, a width of 3 gives 1, a height of 30 gives 3. Inner cells are held between
    // 0.75 and 2. A raised cell that cannot lift, being too thin or having an inner level, gets a
    // wide border instead. Selection adds a pink stroke as the second one.
    const std::vector<Case> cases = {
        {"54 wide: no label", {0, 0, 54, 30}, 0, false, false, false, false, false, {{3, false}}, false, ""},
        {"60 x 30: one line", {0, 0, 60, 30}, 0, false, false, false, false, false, {{3, false}}, true, "  "},
        {"60 x 40 leaf: two lines", {0, 0, 60, 40}, 0, false, false, false, false, false, {{3, false}}, true, "\n"},
        {"60 x 14: too low", {0, 0, 60, 14}, 0, false, false, false, false, false, {{14.0 / 6, false}}, false, ""},
        {"folder 200 x 200: header line", {0, 0, 200, 200}, 0, true, false, false, false, false, {{3, false}}, true, "  "},
        {"thin outer", {0, 0, 3, 100}, 0, false, false, false, false, false, {{1, false}}, false, ""},
        {"thin inner", {0, 0, 3, 100}, 1, false, false, false, false, false, {{0.75, false}}, false, ""},
        {"wide inner", {0, 0, 300, 100}, 1, false, false, false, false, false, {{2, false}}, true, "\n"},
        {"hovered leaf lifts", {10, 10, 100, 100}, 0, false, false, true, false, true, {{3, false}}, true, "\n"},
        {"hovered 5-point leaf", {10, 10, 5, 100}, 0, false, false, true, false, false, {{8, false}}, false, ""},
        {"hovered folder with inner", {10, 10, 200, 200}, 0, true, false, true, false, false, {{8, false}}, true, "  "},
        {"selected leaf", {10, 10, 100, 100}, 1, false, false, true, true, true, {{12, false}, {6, true}}, true, "\n"},
        {"selected folder", {10, 10, 200, 200}, 0, true, false, true, true, false, {{12, false}, {6, true}}, true, "  "},
        {"remainder", {0, 0, 100, 50}, 0, false, true, false, false, false, {{3, false}}, true, "\n"},
    };
    for (const Case& c : cases) {
        TreemapCell cell;
        // A remainder has a negative id and no entry. Both are set, to match what the builder
        // makes.
        cell.id = c.remainder ? -1 : 7;
        if (!c.remainder) cell.entry = EntryInfo{};
        cell.rect = c.rect;
        cell.depth = c.depth;
        cell.hasInner = c.hasInner;
        // The tone map knows only id 7, so the remainder has to find its fill without it.
        const auto plan = TreemapGeometry::planCell(cell, c.raised, c.selected, {{7, ActionTone::safe}}, doubled);
        // A lifted cell moves 2 points up and left and its shadow 4 points down and right, which
        // leaves 6 points between them.
        EXPECT_EQ(plan.face, c.lifted ? c.rect.translated(-2, -2) : c.rect) << c.what;
        EXPECT_EQ(plan.shadow.has_value(), c.lifted) << c.what;
        if (c.lifted) {
            EXPECT_EQ(*plan.shadow, c.rect.translated(4, 4)) << c.what;
        }
        ASSERT_EQ(plan.borders.size(), c.borders.size()) << c.what;
        for (size_t i = 0; i < c.borders.size(); ++i) {
            EXPECT_DOUBLE_EQ(plan.borders[i].width, c.borders[i].width) << c.what;
            EXPECT_EQ(plan.borders[i].pink, c.borders[i].pink) << c.what;
        }
        EXPECT_EQ(plan.showLabel, c.label) << c.what;
        if (c.label) {
            EXPECT_EQ(plan.separator, QString::fromUtf8(c.separator)) << c.what;
            // Origin and clip are measured from the face, not from the cell's rectangle, so the
            // label travels with a lifted cell.
            EXPECT_EQ(plan.labelOrigin, plan.face.topLeft() + QPointF(4, 2)) << c.what;
            EXPECT_EQ(plan.labelClip, plan.face.adjusted(2, 1, -2, -1)) << c.what;
        }
        EXPECT_EQ(plan.header.has_value(), c.hasInner) << c.what;
        if (c.hasInner) {
            // The same 19 points the builder leaves free above inner cells; if one changes, the
            // other must follow.
            EXPECT_EQ(*plan.header, QRectF(plan.face.x(), plan.face.y(), plan.face.width(), 19));
            EXPECT_EQ(plan.headerLineWidth, 4);
        }
        EXPECT_EQ(plan.fill, c.remainder ? ActionTone::unsorted : ActionTone::safe) << c.what;
        EXPECT_EQ(plan.fillInk, c.remainder ? Ink::Name::grey : Ink::Name::mint) << c.what;
        // Selection alone is not enough: only a raised cell with an inner level is reduced to its
        // outline.
        EXPECT_EQ(plan.outlineOnly, c.raised && c.hasInner) << c.what;
        EXPECT_EQ(plan.hatch.empty(), !c.remainder) << c.what;
    }
}

TEST(TreemapGeometry, RemainderHatchingAndUntonedCells) {
    TreemapCell rest;
    rest.id = -4;
    rest.rect = {0, 0, 30, 20};
    const auto plan = TreemapGeometry::planCell(rest, false, false, {}, [](double w) { return w; });
    // Lines from (x, maxY) to (x + height, minY) for x = -20, -11, -2, 7, 16, 25.
    ASSERT_EQ(plan.hatch.size(), 6u);
    // The height of 20 sets both the first start, -20, and the slope: each line moves 20 to the
    // right as it rises 20. Starts are 9 apart and stop before the width of 30, as the next would
    // be 34. The last line ends at x 45, outside the cell.
    EXPECT_EQ(plan.hatch.front(), QLineF(-20, 20, 0, 0));
    EXPECT_EQ(plan.hatch.back(), QLineF(25, 20, 45, 0));
    EXPECT_DOUBLE_EQ(plan.hatchWidth, 1.5);

    TreemapCell untoned;
    untoned.id = 9;
    untoned.entry = EntryInfo{};
    untoned.rect = {0, 0, 30, 20};
    // A cell with an entry but no tone in the map is filled like a remainder, so it can be drawn
    // before tones are known.
    EXPECT_EQ(TreemapGeometry::planCell(untoned, false, false, {}, [](double w) { return w; }).fill,
              ActionTone::unsorted);
    // At 30 points high there is room for one line, so name and size are joined by two spaces, not
    // a line break.
    untoned.rect = {0, 0, 100, 30};
    const auto wide = TreemapGeometry::planCell(untoned, false, false, {}, [](double w) { return w; });
    EXPECT_EQ(wide.text("smaller items", "2 KB"), QStringLiteral("smaller items  2 KB"));
    // The byte FF can never occur in UTF-8. It becomes the replacement character, EF BF BD in
    // UTF-8, and the rest of the name is kept.
    EXPECT_EQ(wide.text(std::string("bad\xff"), "1 KB"), QString::fromUtf8("bad\xEF\xBF\xBD  1 KB"));
}

}  // namespace TreemapToneLogicTest
