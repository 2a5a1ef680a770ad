/*
 * Shows the gallery in a real window, saves a picture of it in each look and checks the canvas
 * colour in both. The second look is reached by clicking the switch, so the same window has to
 * recolour itself.
 */
#include "KitGallery.h"

#include "core/Ink.h"
#include "core/Style.h"
#include "widgets/BrutalButton.h"
#include "widgets/Motion.h"

#include "Screenshots.h"

#include <QTest>
#include <gtest/gtest.h>

namespace KitGalleryTest {

TEST(KitGallery, WritesBothLooks) {
    Motion::setReducedOverride(true);  // still stripes and full rings in the pictures
    Style::setCalm(false);
    KitGallery gallery;
    gallery.resize(gallery.sizeHint());
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    gallery.activateWindow();  // so the focused button shows its focus
    EXPECT_TRUE(QTest::qWaitForWindowActive(&gallery));
    gallery.focusSample();

    const QImage lively = gallery.grab().toImage();
    ASSERT_TRUE(lively.save(QString::fromStdString(screenshotPath("kit-gallery-lively.png"))));
    // The point (3, 3) lies inside the page's margins of 24 and 20, where no control covers the
    // canvas.
    EXPECT_EQ(lively.pixelColor(3, 3), QColor(255, 216, 74));  // the lively canvas

    QTest::mouseClick(gallery.lookSwitch(), Qt::LeftButton);
    EXPECT_TRUE(Style::calm());
    const QImage calm = gallery.grab().toImage();
    ASSERT_TRUE(calm.save(QString::fromStdString(screenshotPath("kit-gallery-calm.png"))));
    EXPECT_EQ(calm.pixelColor(3, 3), QColor(233, 238, 248));
    Motion::setReducedOverride(std::nullopt);
}

}  // namespace KitGalleryTest
