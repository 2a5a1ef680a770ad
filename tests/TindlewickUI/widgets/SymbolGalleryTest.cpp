/*
 * Checks the symbol set by drawing it: names must be unique, the names listed here must leave ink,
 * and an unknown name must leave none. It also writes one picture with all symbols at the sizes in
 * kSizes, the lively page on the left and the calm one on the right. The look is process-wide
 * state read while a page is painted, so it has to be set before each page is made.
 */
#include "core/Ink.h"
#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Symbols.h"
#include "widgets/Typeface.h"

#include "Screenshots.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

namespace SymbolGalleryTest {

// The sizes the screens draw symbols at, and one large size to judge the shapes by.
const double kSizes[] = {9.5, 10, 11, 12, 13, 14, 15, 16, 17, 32};

// Draws the symbol in black on a transparent image and counts the pixels with an alpha above 100,
// so faint antialiased edges are left out. The image is larger than the drawing, with 4 pixels
// free at the top and left.
int inkedPixels(const QString& name, double size) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Symbols::paint(p, name, QRectF(4, 4, size, size), Qt::black);
    // The painter must be finished before the pixels are read.
    p.end();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 100;
    return inked;
}

// One look's page: a row per symbol, its name, then the symbol at each size on the canvas and on white.
QImage page(const QStringList& names) {
    const int rowHeight = 40, nameWidth = 230, cell = 40;
    const int sizes = int(std::size(kSizes));
    // With ten sizes the width is 230 + 2 × 400 + 20 = 1050. The height is 30 for the header plus
    // 40 for each name.
    QImage image(nameWidth + 2 * sizes * cell + 20, 30 + rowHeight * int(names.size()), QImage::Format_ARGB32);
    image.fill(Painting::color(Ink::canvas()));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = Painting::color(Ink::black());
    // The white half starts at 230 + 400 + 10 = 640 and is 410 wide, so it reaches the right edge.
    p.fillRect(QRectF(nameWidth + sizes * cell + 10, 0, sizes * cell + 10, image.height()), Qt::white);
    p.setPen(ink);
    p.setFont(Typeface::heavy(12));
    p.drawText(QPointF(8, 20), Style::calm() ? QStringLiteral("calm") : QStringLiteral("lively"));
    for (int i = 0; i < sizes; ++i) {
        p.setFont(Typeface::light(9));
        p.drawText(QPointF(nameWidth + i * cell, 20), QString::number(kSizes[i]));
        // The same size again over the white half, moved by the 10 that separate the halves.
        p.drawText(QPointF(nameWidth + (sizes + i) * cell + 10, 20), QString::number(kSizes[i]));
    }
    double y = 30;
    for (const QString& name : names) {
        p.setFont(Typeface::body(12));
        p.setPen(ink);
        p.drawText(QRectF(8, y, nameWidth - 12, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
        for (int i = 0; i < sizes; ++i) {
            const double s = kSizes[i];
            // Both copies are centred in the row's height: size 32 starts 4 below the row's top,
            // size 9.5 starts 15.25 below it.
            for (double x : {double(nameWidth + i * cell), double(nameWidth + (sizes + i) * cell + 10)})
                Symbols::paint(p, name, QRectF(x, y + (rowHeight - s) / 2, s, s), ink, QFont::Bold);
        }
        y += rowHeight;
    }
    return image;
}

TEST(SymbolGallery, EveryNameHasOneDrawing) {
    const QStringList names = Symbols::names();
    // The set drops repeats, so a smaller count than the list's means that a name occurs twice.
    const QSet<QString> unique(names.begin(), names.end());
    EXPECT_EQ(int(unique.size()), int(names.size())) << "a name drawn by two painters";
}

TEST(SymbolGallery, EveryNameTheScreensAskForIsDrawn) {
    // The names the screens and the pie use.
    for (const char* name :
         {"checkmark", "chevron.down", "chevron.right", "checkmark.circle.fill", "questionmark.circle.fill",
          "lock.circle.fill", "minus.circle.fill", "questionmark.circle", "arrow.down.circle", "hammer",
          "square.stack.3d.up", "shippingbox", "trash", "folder", "sparkles", "info.circle.fill",
          "hand.raised.fill", "arrow.up.circle.fill", "10.circle.fill", "50.circle.fill",
          "arrow.uturn.backward.circle.fill", "doc.on.doc.fill", "eye.fill", "hammer.fill", "folder.fill",
          "doc.fill", "link", "shippingbox.fill", "lock.fill", "eye.slash.fill", "arrow.up", "arrow.down",
          "magnifyingglass", "trash.fill", "exclamationmark.triangle.fill", "terminal.fill", "power",
          "keyboard.fill", "camera.fill", "gearshape.fill", "shield.fill", "bolt.fill", "leaf.fill", "xmark",
          "checkmark.square.fill"}) {
        EXPECT_TRUE(Symbols::has(QString::fromLatin1(name))) << name;
        // A known name could still paint nothing; more than 12 of the 144 pixels in a 12 × 12 box
        // must be inked.
        EXPECT_GT(inkedPixels(QString::fromLatin1(name), 12), 12) << name;
    }
    EXPECT_FALSE(Symbols::has(QStringLiteral("no.such.symbol")));
    EXPECT_EQ(inkedPixels(QStringLiteral("no.such.symbol"), 12), 0);
}

TEST(SymbolGallery, WritesEverySymbolAtTheScreensSizesInBothLooks) {
    QStringList names = Symbols::names();
    // Sorted, so that a symbol's place in the picture does not depend on the order in which
    // names() lists them.
    names.sort();
    Style::setCalm(false);
    const QImage lively = page(names);
    Style::setCalm(true);
    const QImage calm = page(names);
    // Back to lively, so that the calm look does not carry over into later tests.
    Style::setCalm(false);
    // Both pages come from the same names and have equal height, so the lively page's height
    // serves for the pair.
    QImage both(lively.width() + calm.width(), lively.height(), QImage::Format_ARGB32);
    QPainter p(&both);
    p.drawImage(0, 0, lively);
    p.drawImage(lively.width(), 0, calm);
    p.end();
    ASSERT_TRUE(both.save(QString::fromStdString(screenshotPath("symbol-gallery.png"))));
}

}  // namespace SymbolGalleryTest
