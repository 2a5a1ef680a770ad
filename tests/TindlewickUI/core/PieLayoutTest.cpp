/*
 * Checks the geometry and colours of the pie. PieLayout::slices() turns a snapshot into a ring of
 * equal angles: at most five safe slices in snapshot order, then one needs-call slice if the
 * review count is above zero. Colours start from a hash of the slice's name and are shifted where
 * neighbours would clash. The last test covers where the pie and its panel go near the screen's
 * edges. The functions are called without a model or a window.
 */
#include "core/PieLayout.h"

#include <gtest/gtest.h>

namespace PieLayoutTest {

// The sizes fall from 100 by one and the item ids start at 1, so the slices differ in name, bytes
// and items.
SweepSnapshot snapshotWith(int slices, int64_t reviewCount) {
    SweepSnapshot s;
    s.reviewCount = reviewCount;
    for (int i = 0; i < slices; ++i)
        s.slices.push_back(SweepSlice{"Group " + std::to_string(i), "why", uint64_t(100 - i), {SweepItem{i + 1, "/p", 1}}});
    return s;
}

struct Expected {
    char key;
    double start;
    double end;
};

void expectRing(const std::vector<PieSliceLayout>& got, const std::vector<Expected>& want) {
    // A failed ASSERT leaves just this helper and not the calling test. It keeps the loop from
    // reading past the end of got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].id, int(i));
        EXPECT_EQ(got[i].key, want[i].key);
        EXPECT_DOUBLE_EQ(got[i].startAngle, want[i].start);
        EXPECT_EQ(got[i].endAngle, want[i].end);  // the last is exactly 360, not a sum
    }
}

TEST(PieLayout, SlicesOfSnapshots) {
    const auto three = PieLayout::slices(snapshotWith(3, 0));
    // The sizes are 100, 99 and 98, yet each slice gets 360 / 3 = 120 degrees: the angle doesn't
    // follow the bytes.
    expectRing(three, {{'1', 0, 120}, {'2', 120, 240}, {'3', 240, 360}});
    EXPECT_TRUE(three[0].kind.isSafe());
    // Kinds compare by the slice they hold. The first slice of a one-slice snapshot has the same
    // content as the first of three.
    EXPECT_EQ(three[0].kind, PieSliceKind::safe(snapshotWith(1, 0).slices[0]));
    EXPECT_EQ(three[0].colorIndex, PieLayout::colorIndex("Group 0"));

    const auto withCall = PieLayout::slices(snapshotWith(2, 4));
    // The call takes a full share of the ring: two safe slices and the call make three of 120
    // degrees.
    expectRing(withCall, {{'1', 0, 120}, {'2', 120, 240}, {'3', 240, 360}});
    EXPECT_EQ(withCall[2].kind, PieSliceKind::needsCall(4));
    EXPECT_NE(withCall[2].kind, PieSliceKind::needsCall(3));
    EXPECT_EQ(withCall[2].colorIndex, 5);

    expectRing(PieLayout::slices(snapshotWith(0, 2)), {{'1', 0, 360}});
    EXPECT_TRUE(PieLayout::slices(snapshotWith(0, 0)).empty());
    expectRing(PieLayout::slices(snapshotWith(1, 0)), {{'1', 0, 360}});

    const auto six = PieLayout::slices(snapshotWith(5, 1));
    ASSERT_EQ(six.size(), 6u);
    // Six slices have 60 degrees each, so the fifth ends at 5 * 60 = 300.
    EXPECT_DOUBLE_EQ(six[4].endAngle, 300);
    EXPECT_EQ(six[5].endAngle, 360);
}

TEST(PieLayout, AHandWrittenFileWithMoreSlicesKeepsTheFirstFiveThenTheCall) {
    const auto ring = PieLayout::slices(snapshotWith(9, 7));
    // Nine slices are cut to five and the call still gets its place, so the keys run from 1 to 6.
    ASSERT_EQ(ring.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ring[i].kind.slice().name, "Group " + std::to_string(i));
    EXPECT_EQ(ring[5].kind, PieSliceKind::needsCall(7));
    EXPECT_EQ(ring.back().key, '6');
    EXPECT_EQ(ring.back().endAngle, 360);
    // Seven safe slices and no call: keys "1" to "5".
    const auto seven = PieLayout::slices(snapshotWith(7, 0));
    ASSERT_EQ(seven.size(), 5u);
    EXPECT_EQ(seven.back().key, '5');
}

TEST(PieLayout, ColourSlots) {
    // Slot 5 is kept apart for this name. Ordinary names land on 0 to 4, as the loop below checks
    // for a few folders.
    EXPECT_EQ(PieLayout::colorIndex("Other safe junk"), 5);
    EXPECT_EQ(PieLayout::colorIndex("a"), 0);
    EXPECT_EQ(PieLayout::colorIndex(""), 1);
    for (const char* name : {"Applications", "Caches", "Trash", "Downloads"}) {
        const int slot = PieLayout::colorIndex(name);
        EXPECT_GE(slot, 0) << name;
        EXPECT_LT(slot, 5) << name;
    }
}

// Names whose colour slots collide, in every arrangement of up to five slices with and without the
// needs-call slice and "Other safe junk": no two neighbours on the ring share a colour.
TEST(PieLayout, NeighboursNeverShareAColour) {
    std::vector<std::string> sameSlot;
    // Gathers five names that all hash to the slot of "Group 0", the worst case for neighbours.
    // The limit of 1000 keeps a changed hash from looping forever, and the check after the loop
    // reports it.
    for (int i = 0; sameSlot.size() < 5 && i < 1000; ++i) {
        const std::string name = "Group " + std::to_string(i);
        if (PieLayout::colorIndex(name) == PieLayout::colorIndex("Group 0")) sameSlot.push_back(name);
    }
    ASSERT_EQ(sameSlot.size(), 5u);
    for (int count = 2; count <= 5; ++count)
        for (int64_t review : {0, 3})
            for (bool other : {false, true}) {
                SweepSnapshot s;
                s.reviewCount = review;
                for (int i = 0; i < count; ++i)
                    s.slices.push_back(SweepSlice{other && i == count - 1 ? SweepSnapshot::otherName : sameSlot[size_t(i)],
                                                  "why", uint64_t(100 - i), {SweepItem{i + 1, "/p", 1}}});
                const auto ring = PieLayout::slices(s);
                SCOPED_TRACE(testing::Message() << count << " slices, review " << review << ", other " << other);
                // count is at least 2, so the first slice is never the one renamed to "Other safe
                // junk" and its own colour is known.
                EXPECT_EQ(ring[0].colorIndex, PieLayout::colorIndex(sameSlot[0])) << "the first keeps its own";
                for (size_t i = 0; i < ring.size(); ++i) {
                    const PieSliceLayout& a = ring[i];
                    // The remainder closes the ring: with three slices, the neighbour of slice 2
                    // is slice 0.
                    const PieSliceLayout& b = ring[(i + 1) % ring.size()];
                    // The needs-call slice has index 5, as "Other safe junk" does, and the two can
                    // lie side by side, so the rule covers just safe slices.
                    if (a.kind.isNeedsCall() || b.kind.isNeedsCall()) continue;
                    EXPECT_NE(a.colorIndex, b.colorIndex) << "slices " << a.id << " and " << b.id;
                    EXPECT_GE(a.colorIndex, 0);
                    EXPECT_LT(a.colorIndex, PieLayout::paletteCount);
                }
                // The reserved colour doesn't move; a clash next to it has to be solved by the
                // other slice.
                if (other) {
                    EXPECT_EQ(ring[size_t(count - 1)].colorIndex, PieLayout::otherColorIndex);
                }
            }
}

TEST(PieLayout, OriginAndPanel) {
    const QRectF wide(0, 25, 1440, 300);  // 300 high: less than a diameter
    // The centre stays 190 from the edges, so x = 100 becomes 190 and x = 1400 becomes 1440 - 190
    // = 1250. A height of 300 can't hold 190 on both sides, so y goes to the middle, 25 + 150 =
    // 175.
    EXPECT_EQ(PieLayout::origin({100, 0}, wide), QPointF(190, 175));
    EXPECT_EQ(PieLayout::origin({1400, 900}, wide), QPointF(1250, 175));
    EXPECT_EQ(PieLayout::origin({700, 10}, QRectF(0, 0, 1440, 900)), QPointF(700, 190));

    // The panel should start at the centre minus 280, at (-180, 170), but is pushed to x = 0.
    // pieShift is the wanted corner minus the real one, so drawing the pie moved by -180 keeps it
    // under the same screen point.
    const auto p = PieLayout::panelFrame({100, 450}, {280, 280}, {560, 560}, QRectF(0, 0, 1440, 900));
    EXPECT_EQ(p.frame, QRectF(0, 170, 560, 560));
    EXPECT_EQ(p.pieShift, QSizeF(-180, 0));
    // Near the far edges the panel is pulled back and the pie shifts the other way.
    const auto far = PieLayout::panelFrame({1400, 880}, {280, 280}, {560, 560}, QRectF(0, 0, 1440, 900));
    // Wanted is (1120, 600), and the limit is 1440 - 560 = 880 and 900 - 560 = 340. The shift is
    // what was cut off, 240 and 260.
    EXPECT_EQ(far.frame, QRectF(880, 340, 560, 560));
    EXPECT_EQ(far.pieShift, QSizeF(240, 260));
    // A panel larger than the frame keeps its low edge on screen.
    const auto big = PieLayout::panelFrame({300, 300}, {280, 280}, {560, 560}, QRectF(10, 20, 400, 500));
    // The far limit, 410 - 560 = -150, lies before the near edge at 10. The near edge has to win.
    EXPECT_EQ(big.frame.topLeft(), QPointF(10, 20));
    EXPECT_EQ(big.pieShift, QSizeF(10, 0));
}

}  // namespace PieLayoutTest
