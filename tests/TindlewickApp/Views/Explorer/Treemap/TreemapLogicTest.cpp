/*
 * Checks how sizes become treemap cells. Squarify divides a rectangle among values, and
 * TreemapBuilder uses a folder's children, read through a source, to make outer cells, one inner
 * level and a remainder for bytes no child explains. The trees are small and built by hand;
 * finish() rolls their sizes up, so rows are given their own bytes before it. Expected shares and
 * rectangles are worked out from those sizes. The layout key at the end decides when two sizes
 * count as the same layout.
 */
#include "Explorer/ActionTone.h"
#include "ExplorerFixture.h"
#include "Explorer/Treemap/IndexTreemapSource.h"
#include "Explorer/Treemap/Squarify.h"
#include "Explorer/Treemap/TreemapBuilder.h"
#include "Explorer/Treemap/TreemapGeometry.h"
#include "Explorer/Treemap/TreemapLayoutKey.h"
#include "rules/Classifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace TreemapLogicTest {

// Compares within a tiny tolerance, since sides such as 12/7 have no exact binary form. The checks
// do not stop the test, so one bad rectangle reports all its wrong sides.
void expectRect(const QRectF& got, const QRectF& want, const std::string& what) {
    const double eps = 1e-9;
    EXPECT_NEAR(got.x(), want.x(), eps) << what;
    EXPECT_NEAR(got.y(), want.y(), eps) << what;
    EXPECT_NEAR(got.width(), want.width(), eps) << what;
    EXPECT_NEAR(got.height(), want.height(), eps) << what;
}

// The pointer leads into the vector passed in, so it holds only while that vector lives unchanged.
// Null means that no cell was made for the id.
const TreemapCell* cellWithID(const std::vector<TreemapCell>& cells, int64_t id) {
    auto it = std::find_if(cells.begin(), cells.end(), [&](const TreemapCell& c) { return c.id == id; });
    return it == cells.end() ? nullptr : &*it;
}

TEST(Squarify, LaysOutValuesInRowsOfTheBestRatio) {
    struct Case {
        const char* what;
        std::vector<double> values;
        QRectF in;
        std::vector<QRectF> want;
    };
    // When the area or the sum leaves nothing to divide, the rectangles sit at the origin, even
    // for an area that starts at 3, 3. A worthless value among positive ones sits at the area's
    // own corner instead.
    const QRectF z(0, 0, 0, 0);
    // The seven values sum to 24 in an area of 24, so one unit is one square point. The two 6s
    // fill a column 12 / 4 = 3 wide. In the 3 by 4 left, 4 and 3 share a row 7/3 high, 12/7 and
    // 9/7 wide. The last 5 units get the strip 5/3 high, with widths 1.2, 1.2 and 0.6.
    const std::vector<Case> cases = {
        {"seven values", {6, 6, 4, 3, 2, 2, 1}, {0, 0, 6, 4},
         {{0, 0, 3, 2}, {0, 2, 3, 2}, {3, 0, 12.0 / 7, 7.0 / 3}, {3 + 12.0 / 7, 0, 9.0 / 7, 7.0 / 3},
          {3, 7.0 / 3, 1.2, 5.0 / 3}, {4.2, 7.0 / 3, 1.2, 5.0 / 3}, {5.4, 7.0 / 3, 0.6, 5.0 / 3}}},
        {"a tie joins the row", {1, 1}, {0, 0, 2, 2}, {{0, 0, 2, 1}, {0, 1, 2, 1}}},
        {"four equal", {1, 1, 1, 1}, {0, 0, 2, 2}, {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}}},
        {"empty", {}, {0, 0, 5, 5}, {}},
        {"sum zero", {0, 0}, {0, 0, 5, 5}, {z, z}},
        {"sum negative", {2, -3}, {0, 0, 5, 5}, {z, z}},
        {"zero width", {1, 2}, {3, 3, 0, 5}, {z, z}},
        {"zero height", {1}, {3, 3, 5, 0}, {z}},
        // A value of 0 or less among positive ones: a zero rectangle at the corner, the rest fill the area.
        {"zero and negative values", {4, 0, -1}, {5, 5, 2, 2}, {{5, 5, 2, 2}, {5, 5, 0, 0}, {5, 5, 0, 0}}},
        {"trailing zero", {1, 1, 0}, {0, 0, 2, 2}, {{0, 0, 2, 1}, {0, 1, 2, 1}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        const auto got = Squarify::layout(c.values, c.in);
        // One rectangle per value, in the order given, so a caller can match them by position even
        // where a value gets no area.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            expectRect(got[i], c.want[i], std::string(c.what) + " #" + std::to_string(i));
            // Dividing by a zero sum or side would show up here as an infinite or undefined size.
            EXPECT_TRUE(std::isfinite(got[i].width()) && std::isfinite(got[i].height())) << c.what;
        }
    }
}

TEST(TreemapBuilder, AreaThresholdRemainderAndZeroChildren) {
    FixtureTree t;
    const int64_t root = t.folder(0, "/");
    const int64_t exact = t.folder(root, "exact");    // 998 of 1000: 0.2 % missing, no remainder
    t.file(exact, "a", 998);
    t.row(exact).totalAlloc = 2;                       // own bytes make the total 1000 after roll-up
    const int64_t above = t.folder(root, "above");    // 997 of 1000: a remainder
    t.file(above, "a", 997);
    t.row(above).totalAlloc = 3;
    const int64_t zeros = t.folder(root, "zeros");    // children of size 0, own total 500
    t.file(zeros, "z1", 0);
    t.file(zeros, "z2", 0);
    t.row(zeros).totalAlloc = 500;
    auto index = t.finish();
    IndexTreemapSource source(index);

    // Both sides must be more than 10 points: exactly 10 on either one gives no cells, 10.5 by 11
    // does.
    EXPECT_TRUE(TreemapBuilder::build(source, root, {10, 50}).empty());
    EXPECT_TRUE(TreemapBuilder::build(source, root, {50, 10}).empty());
    EXPECT_FALSE(TreemapBuilder::build(source, root, {10.5, 11}).empty());
    EXPECT_TRUE(TreemapBuilder::build(source, 999, {100, 100}).empty()) << "a folder not in the index";

    const auto exactCells = TreemapBuilder::build(source, exact, {100, 100});
    // The missing 0.2 % is let go, so the one child is the only cell.
    ASSERT_EQ(exactCells.size(), 1u);
    EXPECT_FALSE(exactCells[0].isRemainder());

    // Tall enough that a remainder of 0.3 % is more than a point high.
    const auto a1 = TreemapBuilder::build(source, above, {100, 10000});
    // The same input a second time, to compare the remainder ids.
    const auto a2 = TreemapBuilder::build(source, above, {100, 10000});
    ASSERT_EQ(a1.size(), 2u);
    ASSERT_EQ(a2.size(), 2u);
    EXPECT_TRUE(a1[1].isRemainder());
    EXPECT_EQ(a1[1].label, "smaller items");
    EXPECT_EQ(a1[1].bytes, 3u);
    // Negative ids keep remainders apart from scanned entries. They count downwards from build to
    // build, so an id kept from an earlier build does not match a new remainder.
    EXPECT_LT(a1[1].id, 0);
    EXPECT_LT(a2[1].id, a1[1].id) << "every build makes a new remainder id";

    // Neither child has any size, so neither gets a cell, and the folder's own 500 bytes become
    // one remainder over the whole area.
    const auto z = TreemapBuilder::build(source, zeros, {120, 80});
    ASSERT_EQ(z.size(), 1u);
    EXPECT_TRUE(z[0].isRemainder());
    EXPECT_EQ(z[0].bytes, 500u);
    expectRect(z[0].rect, {0, 0, 120, 80}, "the remainder fills the area");
}

TEST(TreemapBuilder, InnerLevelNeedsMoreThan90By60) {
    FixtureTree t;
    const int64_t root = t.folder(0, "/");
    const int64_t only = t.folder(root, "only");  // the single child fills the whole area
    t.file(only, "big", 900);
    t.file(only, "small", 100);
    auto index = t.finish();
    IndexTreemapSource source(index);

    struct Case { QSizeF size; bool inner; };
    // Each limit is tried exactly at its edge while the other side is ample, then both are passed
    // by half a point.
    for (const Case& c : {Case{{90, 200}, false}, Case{{200, 60}, false}, Case{{90.5, 60.5}, true}}) {
        const auto cells = TreemapBuilder::build(source, root, c.size);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells[0].hasInner, c.inner) << c.size.width() << " x " << c.size.height();
        // Three cells are the folder and its two files. At 90.5 by 60.5 the inner area is 86.5 by
        // 39.5, so the file with a tenth of the bytes still gets a column 8.65 wide.
        EXPECT_EQ(cells.size(), c.inner ? 3u : 1u);
        if (c.inner) {
            // Inner cells lie inside the folder below its 19-point header, 2 points in from the other sides.
            for (size_t i = 1; i < cells.size(); ++i) {
                EXPECT_EQ(cells[i].depth, 1);
                EXPECT_TRUE(QRectF(2, 19, c.size.width() - 4, c.size.height() - 21).contains(cells[i].rect));
            }
        }
    }
}

TEST(TreemapBuilder, CollapsesChainsOfDominantFolders) {
    FixtureTree t;
    const int64_t root = t.folder(0, "/");
    // A chain of eight folders c1 ... c8, each the 95 % child of the one above.
    std::vector<int64_t> chain;
    int64_t parent = root;
    for (int i = 1; i <= 8; ++i) {
        parent = t.folder(parent, "c" + std::to_string(i));
        chain.push_back(parent);
    }
    t.file(chain.back(), "deep", 100000);
    // Side files shrink going up: 5000 bytes in c7, 2500 in c6, down to 78 in c1. So c8 holds
    // 100,000 of c7's 105,000 bytes, about 95.2 %, and the folders above are dominated even more
    // strongly.
    for (int i = 6; i >= 0; --i) t.file(chain[i], "side", 5000u >> (6 - i));
    // A dominant file stops the collapse; so does a folder of 89 %.
    const int64_t fileTop = t.folder(root, "fileTop");
    // The file holds 95 % of its folder, the same kind of share that collapses a folder, so only
    // its being a file can stop the chain.
    t.file(fileTop, "huge.bin", 95000);
    const int64_t sub = t.folder(fileTop, "sub");
    t.file(sub, "x", 5000);
    const int64_t weak = t.folder(root, "weak");
    const int64_t weakSub = t.folder(weak, "weakSub");
    t.file(weakSub, "x", 89000);
    t.file(weak, "y", 11000);
    auto index = t.finish();
    CountingSource source(index);

    const auto cells = TreemapBuilder::build(source, root, {1200, 900});
    const TreemapCell* c1 = cellWithID(cells, chain[0]);
    ASSERT_NE(c1, nullptr);
    // c8 is dominant as well, but the walk ends after six steps from c1, so it stays a cell of its
    // own.
    EXPECT_EQ(c1->label, "c1/c2/c3/c4/c5/c6/c7") << "six steps: seven names";
    EXPECT_TRUE(c1->hasInner);
    // Collapsing changes the label and the inner level. The cell still stands for c1, so its id
    // and entry do too.
    EXPECT_EQ(c1->entry->id, chain[0]) << "the outer cell keeps its own entry";
    // The inner level shows c7's children: c8 and c7's own file.
    std::set<int64_t> innerIDs;
    // Cells hold no link to the outer cell around them, so the inner ones are picked by depth and
    // by lying inside its rectangle.
    for (const auto& c : cells)
        if (c.depth == 1 && c1->rect.contains(c.rect)) innerIDs.insert(c.id);
    EXPECT_TRUE(innerIDs.count(chain[7]));

    const TreemapCell* f = cellWithID(cells, fileTop);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->label, "fileTop");
    const TreemapCell* w = cellWithID(cells, weak);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->label, "weak");
    // Had the two been merged, weakSub would be part of the label and have no cell.
    EXPECT_TRUE(cellWithID(cells, weakSub)) << "89 % shows the children of the folder itself";
}

TEST(TreemapBuilder, CellsTooSmallAreDropped) {
    FixtureTree t;
    const int64_t root = t.folder(0, "/");
    // 991 and 9 in 100 x 20: the second child's column is 0.9 points wide.
    const int64_t big = t.folder(root, "big");
    t.file(big, "a", 991);
    const int64_t thin = t.folder(root, "thin");
    t.file(thin, "b", 9);
    // A folder with one huge and one tiny child: the tiny inner cell is dropped, the level still counts.
    const int64_t lop = t.folder(root, "lopsided");
    t.file(lop, "huge", 10'000'000);
    t.file(lop, "tiny", 1);
    auto index = t.finish();
    IndexTreemapSource source(index);

    const auto cells = TreemapBuilder::build(source, root, {100, 20});
    EXPECT_EQ(cellWithID(cells, thin), nullptr);
    for (const auto& c : cells) EXPECT_GE(c.rect.width(), 1.0);

    const auto lopCells = TreemapBuilder::build(source, lop, {300, 200});
    // The dropped byte does not come back as a remainder either.
    ASSERT_EQ(lopCells.size(), 1u) << "only the huge file: the tiny one is under 1 point";
    const auto outer = TreemapBuilder::build(source, root, {1000, 800});
    const TreemapCell* l = cellWithID(outer, lop);
    ASSERT_NE(l, nullptr);
    // The flag says that an inner level was laid out, not that every child of it kept a cell.
    EXPECT_TRUE(l->hasInner);
    int innerCount = 0;
    // The condition adds 1 for each depth 1 cell inside the folder and 0 for the others.
    for (const auto& c : outer) innerCount += c.depth == 1 && l->rect.contains(c.rect);
    EXPECT_EQ(innerCount, 1) << "the tiny inner cell is under 2 points";
}

TEST(TreemapLayoutKey, ChangesWithWholePointsOnly) {
    const auto k = [](double w) { return TreemapLayoutKey::make({w, 300.9}, 5, 1, 2); };
    // Sizes are cut down to whole points, not rounded: 500.2 and 500.6 both give 500, where
    // rounding would part them.
    EXPECT_EQ(k(500.2), k(500.6));
    EXPECT_NE(k(500.6), k(501.0));
    EXPECT_EQ(k(500.2).h, 300);
    // No value is a key of its own, different from the value 1 and equal to itself.
    EXPECT_NE(TreemapLayoutKey::make({10, 10}, std::nullopt, 1, 2), TreemapLayoutKey::make({10, 10}, 1, 1, 2));
    EXPECT_EQ(TreemapLayoutKey::make({10, 10}, std::nullopt, 1, 2), TreemapLayoutKey::make({10, 10}, std::nullopt, 1, 2));
    // The height of 300.9 in k also becomes 300, so these keys differ from k(500) only in the one
    // argument changed on each line.
    EXPECT_NE(k(500), TreemapLayoutKey::make({500, 300}, 5, 2, 2));
    EXPECT_NE(k(500), TreemapLayoutKey::make({500, 300}, 5, 1, 3));
}

}  // namespace TreemapLogicTest
