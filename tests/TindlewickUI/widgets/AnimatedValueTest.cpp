/*
 * Checks how SpringValue and Tween move towards a target, on a clock that the tests advance by
 * hand, so that exact moments can be examined without waiting. Tests that move a value first force
 * reduced motion on or off, because that setting decides between a gradual move and a jump.
 */
#include "core/Spring.h"
#include "widgets/Motion.h"
#include "widgets/SpringValue.h"
#include "widgets/Tween.h"

#include "ManualAnimationClock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace AnimatedValueTest {

// The reduced-motion override outlives a single test, so it is lifted after each one. The animated
// values are locals of the test bodies and are gone before the clock is destroyed.
class Animations : public ::testing::Test {
protected:
    void TearDown() override { Motion::setReducedOverride(std::nullopt); }
    ManualAnimationClock clock;
};

TEST_F(Animations, SpringMovesOnTheClockWithMotionAllowed) {
    Motion::setReducedOverride(false);
    SpringValue v(0, 0.35, 0.8);
    v.setTarget(10);
    EXPECT_TRUE(v.moving());
    EXPECT_DOUBLE_EQ(v.value(), 0);
    clock.advance(0.1);
    // The curve runs from 0 to 1, so the expected value is its height at 0.1 s times the distance
    // of 10.
    EXPECT_NEAR(v.value(), 10 * spring(0.1, 0.35, 0.8), 1e-9);
    EXPECT_GT(v.value(), 0);
    EXPECT_LT(v.value(), 10);
    // Together with the 0.1 s already passed this is beyond the settling time, where the value
    // must be the target itself and not just near it.
    clock.advance(springSettleTime(0.35, 0.8));
    EXPECT_FALSE(v.moving());
    EXPECT_DOUBLE_EQ(v.value(), 10);
}

TEST_F(Animations, SpringRetargetsFromWhereItIs) {
    Motion::setReducedOverride(false);
    SpringValue v(0, 0.4, 0.8);
    v.setTarget(1);
    clock.advance(0.15);
    const double midway = v.value();
    v.setTarget(0);
    EXPECT_DOUBLE_EQ(v.value(), midway);  // no jump when turned around
    clock.advance(5);
    EXPECT_DOUBLE_EQ(v.value(), 0);
}

TEST_F(Animations, SpringJumpsUnderReducedMotionUnlessItIsPartOfTheControl) {
    Motion::setReducedOverride(true);
    SpringValue v(0, 0.25, 0.5);
    QSignalSpy spy(&v, &AnimatedValue::changed);
    v.setTarget(3);
    EXPECT_FALSE(v.moving());
    EXPECT_DOUBLE_EQ(v.value(), 3);
    EXPECT_EQ(spy.count(), 1);

    SpringValue meant(0, 0.25, 0.5);
    // Opts this one value out, so it still moves under the same override that made the first one
    // jump.
    meant.setFollowsReducedMotion(false);
    meant.setTarget(3);
    clock.advance(0.05);
    EXPECT_TRUE(meant.moving());
    EXPECT_LT(meant.value(), 3);
}

TEST_F(Animations, ReducedMotionMidwayEndsTheMove) {
    Motion::setReducedOverride(false);
    SpringValue v(0, 0.4, 0.8);
    v.setTarget(1);
    clock.advance(0.05);
    Motion::setReducedOverride(true);
    // The clock has not advanced since the override: the change of setting alone must finish the
    // move.
    EXPECT_FALSE(v.moving());
    EXPECT_DOUBLE_EQ(v.value(), 1);
}

TEST_F(Animations, TweenEasesOutOverItsDuration) {
    Motion::setReducedOverride(false);
    Tween v(0, 0.18, Tween::Curve::easeOut);
    v.setTarget(1);
    // Half of 0.18 s. A linear tween would stand at 0.5 here, so the bound of 0.6 tells the curves
    // apart.
    clock.advance(0.09);
    // Ease-out: past the middle at half the time, and never beyond the target.
    EXPECT_GT(v.value(), 0.6);
    EXPECT_LT(v.value(), 1);
    EXPECT_TRUE(v.moving());
    clock.advance(0.09);
    EXPECT_FALSE(v.moving());
    EXPECT_DOUBLE_EQ(v.value(), 1);
}

TEST_F(Animations, TweenJumpsUnderReducedMotion) {
    Motion::setReducedOverride(true);
    Tween v(1, 0.18);
    v.setTarget(0);
    EXPECT_FALSE(v.moving());
    EXPECT_DOUBLE_EQ(v.value(), 0);
}

TEST_F(Animations, EasingCurvesRunFromZeroToOne) {
    for (auto curve : {Tween::Curve::easeOut, Tween::Curve::easeInOut, Tween::Curve::linear}) {
        EXPECT_NEAR(Tween::eased(curve, 0), 0, 1e-6);
        EXPECT_NEAR(Tween::eased(curve, 1), 1, 1e-6);
        EXPECT_LE(Tween::eased(curve, 0.3), Tween::eased(curve, 0.6));
    }
    // Ease-in-out crosses the middle at half time and lags behind a straight line before it, while
    // ease-out runs ahead from the start.
    EXPECT_NEAR(Tween::eased(Tween::Curve::easeInOut, 0.5), 0.5, 1e-3);
    EXPECT_LT(Tween::eased(Tween::Curve::easeInOut, 0.2), 0.2);
    EXPECT_GT(Tween::eased(Tween::Curve::easeOut, 0.2), 0.2);
}

}  // namespace AnimatedValueTest
