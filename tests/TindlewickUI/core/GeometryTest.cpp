/*
 * Checks the arithmetic behind ring colours, button metrics, moving stripes, wrapped rows and
 * spring motion against worked values, calling plain functions without opening a window. The
 * button test also depends on shared state: Style's calm setting has to be set before the calls it
 * affects, and the test leaves it off at the end.
 */
#include "core/ButtonLook.h"
#include "core/FlowGeometry.h"
#include "core/RingLook.h"
#include "core/Spring.h"
#include "core/StripeGeometry.h"
#include "core/Style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace FlowGeometry;
using namespace StripeGeometry;

namespace GeometryTest {

TEST(RingLook, TintWordAndArc) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Mint starts at 1 and orange at 0.5, both inclusive, and 0.9999 must not round up to Roomy.
    // The arc is held between 0.02 and 1; NaN gives the same results as 0.
    const struct {
        double progress;
        Ink::Name tint;
        const char* word;
        double arc;
    } cases[] = {
        {1, Ink::Name::mint, "Roomy", 1},          {0.9999, Ink::Name::orange, "Okay", 0.9999},
        {0.5, Ink::Name::orange, "Okay", 0.5},     {0.4999, Ink::Name::red, "Tight", 0.4999},
        {0, Ink::Name::red, "Tight", 0.02},        {1.3, Ink::Name::mint, "Roomy", 1},
        {nan, Ink::Name::red, "Tight", 0.02},      {-0.5, Ink::Name::red, "Tight", 0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(ringTint(c.progress), c.tint);
        EXPECT_EQ(ringWord(c.progress), QString::fromUtf8(c.word));
        EXPECT_DOUBLE_EQ(ringArcEnd(c.progress), c.arc);
    }
}

TEST(ButtonLook, MetricsAndLabelRule) {
    Style::setSuites("test.button.shared", "");
    Style::setCalm(true);
    EXPECT_EQ(buttonMetrics(true), (ButtonMetrics{1.5, 11, 14, 5, 8, 2.5}));
    EXPECT_EQ(buttonMetrics(false), (ButtonMetrics{2, 13, 18, 8, 8, 3}));
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    for (bool calm : {false, true}) {
        Style::setCalm(calm);
        SCOPED_TRACE(calm);
        // With no label colour given the fill decides: black gets white, pink gets black. A given
        // label colour wins, even on black.
        EXPECT_EQ(labelColor(Ink::Name::black, std::nullopt), white);
        EXPECT_EQ(labelColor(Ink::black(), std::nullopt), white);  // a fixed colour equal to the current black
        EXPECT_EQ(labelColor(Ink::Name::pink, std::nullopt), black);
        EXPECT_EQ(labelColor(Ink::Name::black, InkRef(Ink::Name::mint)), Ink::mint());
    }
    // The lively black resolved earlier is not the calm black: a calm button on it gets a black label.
    Style::setCalm(true);
    EXPECT_EQ(labelColor(Rgb{0, 0, 0}, std::nullopt), black);
    Style::setCalm(false);
    EXPECT_EQ(buttonMetrics(false).shadow, 4);
    EXPECT_EQ(buttonMetrics(true).shadow, 3);
    EXPECT_EQ(labelOpacity(false), 0.4);
}

TEST(StripeGeometry, QuadsAndPhase) {
    EXPECT_TRUE(stripeQuads(0, 28, 5).empty());  // nothing but the border
    const auto ten = stripeQuads(100, 10, 3);
    ASSERT_FALSE(ten.empty());
    // Corners run bottom left, bottom right, top right, top left. The first x is minus height
    // minus offset, -10 - 3 = -13. A stripe is 11 wide, its top leans right by the height, and the
    // next starts 22 further on, at 9.
    EXPECT_EQ(ten[0][0], QPointF(-13, 10));
    EXPECT_EQ(ten[0][1], QPointF(-2, 10));
    EXPECT_EQ(ten[0][2], QPointF(8, 0));
    EXPECT_EQ(ten[0][3], QPointF(-3, 0));
    EXPECT_EQ(ten[1][0], QPointF(9, 10));
    // Stripes start at -13, 9, 31, 53, 75 and 97; one more would begin past the width.
    EXPECT_LT(ten.back()[0].x(), 100);
    EXPECT_GE(ten.back()[0].x() + 22, 100);
    // Limits surplus quads: 600 by 28 allows 628 / 22 + 2, about 30.5, so 30 at most.
    for (double w : {1.0, 21.0, 600.0, 601.0})
        for (double h : {1.0, 28.0})
            for (double offset : {0.0, 21.99})
                EXPECT_LE(double(stripeQuads(w, h, offset).size()), (w + h) / 22 + 2) << w << "x" << h;

    EXPECT_EQ(stripePhase(referenceEpoch + 1, true), 0);
    EXPECT_DOUBLE_EQ(stripePhase(referenceEpoch + 0.5, false), 20);  // 0.5 s × 40
    EXPECT_DOUBLE_EQ(stripePhase(referenceEpoch + 1, false), 18);    // 40 mod 22
    // -0.5 s × 40 is -20, which wraps by 22 to 2.
    const double before = stripePhase(referenceEpoch - 0.5, false);  // never negative
    EXPECT_DOUBLE_EQ(before, 2);
}

TEST(FlowGeometry, MeasureAndPlace) {
    EXPECT_EQ(flowMeasure({}, 100, 6, 4), QSizeF(0, 0));
    EXPECT_TRUE(flowPlace({}, QRectF(0, 0, 100, 100), 6, 4).empty());

    EXPECT_EQ(flowMeasure({{50, 20}}, 100, 6, 4), QSizeF(50, 20));
    // Positions include the rectangle's own corner.
    EXPECT_EQ(flowPlace({{50, 20}}, QRectF(5, 7, 100, 100), 6, 4), (std::vector<QPointF>{{5, 7}}));

    const std::vector<QSizeF> three{{40, 20}, {40, 20}, {40, 20}};
    // Gaps are 6 between children and 4 between rows. Two children take 40 + 6 + 40 = 86; a third
    // would need 132, over 90, so it wraps and the height is 20 + 4 + 20 = 44.
    EXPECT_EQ(flowMeasure(three, 90, 6, 4), QSizeF(86, 44));
    EXPECT_EQ(flowPlace(three, QRectF(0, 0, 90, 100), 6, 4), (std::vector<QPointF>{{0, 0}, {46, 0}, {0, 24}}));

    const double open = std::numeric_limits<double>::infinity();
    EXPECT_EQ(flowMeasure(three, open, 6, 4), QSizeF(132, 20));

    // A child wider than the offer stays first on its row; the width exceeds the offer.
    EXPECT_EQ(flowMeasure({{150, 20}, {10, 10}}, 100, 6, 4), QSizeF(150, 34));
    EXPECT_EQ(flowPlace({{150, 20}, {10, 10}}, QRectF(0, 0, 100, 100), 6, 4),
              (std::vector<QPointF>{{0, 0}, {0, 24}}));

    // Rows of different heights: the second row starts below the first row's tallest child.
    const std::vector<QSizeF> mixed{{40, 10}, {40, 30}, {40, 20}};
    // The first row is 30 high, so the third child sits at 30 + 4 = 34 and the total is 54.
    EXPECT_EQ(flowMeasure(mixed, 90, 6, 4), QSizeF(86, 54));
    EXPECT_EQ(flowPlace(mixed, QRectF(0, 0, 90, 100), 6, 4)[2], QPointF(0, 34));
}

TEST(Spring, StartsAtZeroOvershootsWhenUnderdampedAndSettles) {
    EXPECT_EQ(spring(0, 0.2, 0.5), 0);
    EXPECT_EQ(spring(-1, 0.2, 0.5), 0);
    double peak = 0;
    for (double t = 0; t < 0.5; t += 0.005) peak = std::max(peak, spring(t, 0.2, 0.5));
    EXPECT_GT(peak, 1.05);  // a bouncy press
    // At damping 1.0 the spring must not pass its target; 1e-12 leaves room for rounding.
    for (double t = 0; t < 1; t += 0.01) EXPECT_LE(spring(t, 0.3, 1.0), 1.0 + 1e-12);
    const double settle = springSettleTime(0.25, 0.35);
    EXPECT_GT(settle, 0.1);
    EXPECT_LT(settle, 2);
    // By the settle time the spring must be within 0.002 of its target.
    EXPECT_NEAR(spring(settle, 0.25, 0.35), 1, 2e-3);
    EXPECT_EQ(spring(0.1, 0, 0.5), 1);  // no response time: at once
}

}  // namespace GeometryTest
