#include "SweepPlacement.h"

#include <gtest/gtest.h>

namespace SweepPlacementTest {

const QRectF screen1440(0, 0, 1440, 900);

struct PlaceCase {
    const char* name;
    QRectF visible;
    QPointF pointer;
    QPointF centre;
    bool toastOnTop;
    QRectF frame;
    QSizeF pieShift;
};

TEST(SweepPlacement, PlacesThePanelAroundThePointerInsideTheVisibleArea) {
    const PlaceCase cases[] = {
        {"middle", screen1440, {700, 450}, {700, 450}, false, {420, 240, 560, 530}, {0, 0}},
        {"near the bottom", screen1440, {700, 800}, {700, 710}, true, {420, 370, 560, 530}, {0, 20}},
        {"top-left corner", screen1440, {5, 5}, {190, 190}, false, {0, 0, 560, 530}, {-90, -20}},
        {"bottom-right corner", screen1440, {1439, 899}, {1250, 710}, true, {880, 370, 560, 530}, {90, 20}},
        {"offset screen", QRectF(1440, 100, 1280, 700), {2000, 500}, {2000, 500}, true,
         {1720, 180, 560, 530}, {0, 0}},
        // Under 380 high the centre sits in the middle; the panel keeps to the top, the pie moves up in it.
        {"screen under 380 high", QRectF(0, 0, 1440, 300), {700, 290}, {700, 150}, true,
         {420, 0, 560, 530}, {0, -170}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SweepPlacement p = SweepPlacement::place(c.pointer, c.visible);
        EXPECT_EQ(p.centre, c.centre);
        EXPECT_EQ(p.toastOnTop, c.toastOnTop);
        EXPECT_EQ(p.pieInPanel, QPointF(280, c.toastOnTop ? 320 : 210));
        EXPECT_EQ(p.frame, c.frame);
        EXPECT_EQ(p.pieShift, c.pieShift);
        // The pie lands where it should: panel origin + pie in panel + shift = centre.
        EXPECT_EQ(p.frame.topLeft() + p.pieInPanel + QPointF(p.pieShift.width(), p.pieShift.height()), p.centre);
    }
}

TEST(SweepPlacement, VisibleAreaComesFromTheScreenUnderThePointer) {
    const std::vector<ScreenInfo> screens = {
        {QRect(0, 0, 1440, 900), QRect(0, 30, 1440, 870), false},
        {QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1040), true},
    };
    // By the whole screen's geometry, so a pointer over a top bar still belongs to its screen.
    EXPECT_EQ(SweepPlacement::visibleArea({10, 10}, screens), QRectF(0, 30, 1440, 870));
    EXPECT_EQ(SweepPlacement::visibleArea({1440, 500}, screens), QRectF(1440, 0, 1920, 1040));
    // Off every screen: the primary.
    EXPECT_EQ(SweepPlacement::visibleArea({-50, 4000}, screens), QRectF(1440, 0, 1920, 1040));
    // No screen at all: 600 x 600 around the pointer, and the pie sits at the pointer.
    const QRectF fallback = SweepPlacement::visibleArea({1000, 1000}, {});
    EXPECT_EQ(fallback, QRectF(700, 700, 600, 600));
    const SweepPlacement p = SweepPlacement::place({1000, 1000}, fallback);
    EXPECT_EQ(p.centre, QPointF(1000, 1000));
    EXPECT_TRUE(p.toastOnTop);
    EXPECT_EQ(p.frame, QRectF(720, 700, 560, 530));
}

TEST(SweepPlacement, ProgressIsFreeSpaceAgainstAFifthOfTheDisk) {
    EXPECT_EQ(SweepPlacement::progress(0, 0), 0.0);
    EXPECT_EQ(SweepPlacement::progress(500, 0), 0.0);
    EXPECT_EQ(SweepPlacement::progress(200, 1000), 1.0);
    EXPECT_EQ(SweepPlacement::progress(900, 1000), 1.0);
    EXPECT_DOUBLE_EQ(SweepPlacement::progress(100, 1000), 0.5);
    // Large disks stay exact enough in double precision.
    EXPECT_DOUBLE_EQ(SweepPlacement::progress(UINT64_MAX / 10, UINT64_MAX), 0.5);
}

}  // namespace SweepPlacementTest
