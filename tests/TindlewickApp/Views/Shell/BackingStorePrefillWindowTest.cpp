// A window's backing store written ahead of its first frame: the store is made at the window's size and
// filled, and the first frame is still the window's own picture, whether the window keeps that size or not.
#include "Shell/BackingStorePrefill.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace BackingStorePrefillWindowTest {

// Paints itself one colour, and counts its paints.
class FilledWidget : public QWidget {
public:
    QColor color{0x2f, 0x6f, 0xa8};
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), color);
    }
};

const QImage* storeImage(QWidget& window) {
    QBackingStore* store = window.backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image) return nullptr;
    return static_cast<const QImage*>(store->paintDevice());
}

// Every pixel of the image has this colour.
bool allOf(const QImage& image, QColor color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != color) return false;
    return true;
}

TEST(BackingStorePrefill, FillsTheStoreAtTheWindowsSizeAndTheFirstFramePaintsOverIt) {
    struct Case {
        const char* name;
        QSize shownSize;
    };
    const QColor prefill(0xff, 0x00, 0x80);
    for (const Case& c : {Case{"kept size", QSize(320, 200)}, Case{"resized before showing", QSize(360, 240)}}) {
        SCOPED_TRACE(c.name);
        FilledWidget window;
        window.resize(320, 200);
        auto* prefillObject = new BackingStorePrefill(&window, prefill);
        ASSERT_TRUE(prefillObject->finish());
        const QImage* prepared = storeImage(window);
        ASSERT_NE(prepared, nullptr);
        EXPECT_EQ(prepared->size(), QSize(320, 200) * window.devicePixelRatio());
        EXPECT_TRUE(allOf(*prepared, prefill));
        const uchar* preparedBits = prepared->constBits();
        EXPECT_EQ(window.paints, 0);

        window.resize(c.shownSize);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 200 && window.paints == 0; ++i) QTest::qWait(10);
        ASSERT_GT(window.paints, 0);
        const QImage* painted = storeImage(window);
        ASSERT_NE(painted, nullptr);
        EXPECT_EQ(painted->size(), c.shownSize * window.devicePixelRatio());
        EXPECT_TRUE(allOf(*painted, window.color));
        // At the size it was made for, the store filled ahead is the one the frame went into.
        if (c.shownSize == QSize(320, 200)) {
            EXPECT_EQ(painted->constBits(), preparedBits);
        }
    }
}

TEST(BackingStorePrefill, AWindowThatGoesUnshownWaitsForTheFill) {
    auto* window = new FilledWidget;
    window->resize(1280, 820);
    new BackingStorePrefill(window, Qt::white);
    delete window; // the fill writes into the store the window owns: it must be over before the store goes
    SUCCEED();
}

}  // namespace BackingStorePrefillWindowTest
