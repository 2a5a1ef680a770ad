/*
 * Checks the pie's arithmetic on plain numbers, without showing a widget. A fixed set of quarter
 * slices and a helper that turns a distance and pie angle into a screen point feed the hit tests,
 * and points from that helper also probe the painted wedge paths. Pie angles run clockwise from
 * the top while screen y grows downward, hence the sign flips in expected values. The tests share
 * no state.
 */
#include "PieGeometry.h"
#include "Wedge.h"
#include "core/PieLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace PieGeometryTest {

// Four quarter slices, ids 0 to 3, clockwise from twelve o'clock.
std::vector<PieSliceLayout> quarters() {
    std::vector<PieSliceLayout> out;
    for (int i = 0; i < 4; ++i)
        out.push_back({i, PieSliceKind::needsCall(1), char('1' + i), 90.0 * i, 90.0 * (i + 1), i});
    return out;
}

// A point of the pie square at a distance and pie angle from its centre (210, 210), y downward.
QPointF at(double distance, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {210 + distance * std::sin(a), 210 - distance * std::cos(a)};
}

TEST(PieGeometry, HitTestByDistanceThenByFullSliceAngles) {
    const PieGeometry g;
    const auto slices = quarters();
    // The rows for three o'clock and twelve use literal points to sit exactly on a boundary: (340,
    // 210) is 130 to the right of the centre, so 90 degrees, where slice 0 ends and slice 1
    // starts.
    struct Case {
        const char* name;
        QPointF point;
        PieTarget want;
    } cases[] = {
        {"72 from the centre is the dial", at(72, 30), PieTarget::centre()},
        {"72.5 is between dial and wedges", at(72.5, 30), PieTarget::deadZone()},
        {"75.9 too", at(75.9, 30), PieTarget::deadZone()},
        {"76 is on a slice", at(76, 30), PieTarget::sliceOf(0)},
        {"200 is on a slice (its lift and shadow)", at(200, 200), PieTarget::sliceOf(2)},
        {"200.1 is outside", at(200.1, 200), PieTarget::outside()},
        {"the gap before an end belongs to its slice", at(130, 89.5), PieTarget::sliceOf(0)},
        {"the gap after it to the next", at(130, 90.5), PieTarget::sliceOf(1)},
        {"exactly at an end angle: the next slice", QPointF(340, 210), PieTarget::sliceOf(1)},
        {"twelve o'clock: the first", QPointF(210, 80), PieTarget::sliceOf(0)},
        {"just left of twelve: the last", at(130, 359.9), PieTarget::sliceOf(3)},
        {"a corner of the square", QPointF(0, 0), PieTarget::outside()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.target(c.point, slices), c.want);
    }
    // At 130 a slice would normally be hit; with none to name, the answer is the dead zone, not
    // outside, and the dial still responds.
    EXPECT_EQ(g.target(at(130, 45), {}), PieTarget::deadZone()) << "no slices";
    EXPECT_EQ(g.target(at(10, 45), {}), PieTarget::centre());
}

TEST(PieGeometry, LiftAndChipsGoOutwardAlongTheMiddleOfTheSlice) {
    const PieGeometry g;
    const auto slices = quarters();
    // The first quarter's middle is 45 degrees: right and up on screen.
    EXPECT_NEAR(g.liftOffset(slices[0]).x(), 10 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(g.liftOffset(slices[0]).y(), -10 * std::sqrt(0.5), 1e-9);
    // The third one's (225 degrees): left and down.
    EXPECT_NEAR(g.chipCentre(slices[2]).x(), -133 * std::sqrt(0.5), 1e-9);
    // Chip centres are offsets from the pie's centre, not positions in the square: 133 * sqrt(0.5)
    // is about 94, with no 210 added.
    EXPECT_NEAR(g.chipCentre(slices[2]).y(), 133 * std::sqrt(0.5), 1e-9);
    EXPECT_EQ(PieGeometry::chipWidth(5), 60);
    EXPECT_EQ(PieGeometry::chipWidth(6), 52);
}

TEST(PieGeometry, ThePieAndTheStripStackAndFollowTheShift) {
    // The pie is 420 high and the strip 110, so a strip on top moves the centre from 210 to 110 +
    // 210 = 320. A shift moves the centre both ways but the strip only vertically: its x stays 0
    // at shift -10.
    struct Case {
        bool onTop;
        QSizeF shift;
        QPointF centre;
        QRectF strip;
    } cases[] = {
        {false, {0, 0}, {280, 210}, {0, 420, 560, 110}},
        {true, {0, 0}, {280, 320}, {0, 0, 560, 110}},
        {false, {-10, 20}, {270, 230}, {0, 440, 560, 110}},
        {true, {-10, 20}, {270, 340}, {0, 20, 560, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "on top " << c.onTop << ", shift " << c.shift.width() << ","
                                          << c.shift.height());
        EXPECT_EQ(PieGeometry::arrange(c.onTop, c.shift), (PieGeometry::Arrangement{c.centre, c.strip}));
    }
}

TEST(PieGeometry, WedgesRunClockwiseFromTwelveOClock) {
    // Qt measures arcs counterclockwise from three o'clock, so the start is 90 minus the pie angle
    // and a clockwise span is negative: 120 to 240 gives 90 - 120 = -30 and -(240 - 120) = -120.
    EXPECT_EQ(qtArc(0, 90), (QtArc{90, -90}));
    EXPECT_EQ(qtArc(120, 240), (QtArc{-30, -120}));
    const QRectF square(0, 0, 420, 420);
    // A quarter trimmed by 1.5 degrees at each end, with radii 80 and 186. The drawn shape is
    // smaller than the clickable one, which runs from 76 to 200 and has no gaps.
    const QPainterPath first = Wedge{1.5, 88.5, 80, 186}.path(square);
    EXPECT_TRUE(first.contains(at(130, 45)));       // upper right
    EXPECT_FALSE(first.contains(at(130, 135)));     // lower right
    EXPECT_FALSE(first.contains(at(130, 315)));     // upper left
    EXPECT_FALSE(first.contains(at(130, 0.5)));     // in the gap
    EXPECT_FALSE(first.contains(at(75, 45)));       // inside the inner radius
    EXPECT_FALSE(first.contains(at(190, 45)));      // beyond the outer one
    const QPainterPath last = Wedge{271.5, 358.5, 80, 186}.path(square);
    EXPECT_TRUE(last.contains(at(130, 300)));
    EXPECT_FALSE(last.contains(at(130, 45)));
}

}  // namespace PieGeometryTest
