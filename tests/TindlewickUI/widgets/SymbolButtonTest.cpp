/*
 * Checks that a symbol button's label is drawn at the size it reports or was given, fractions
 * included. Widths are compared in two ways: through the size hints, and by measuring the dark
 * columns in a picture of the button.
 */
#include "core/ButtonLook.h"
#include "widgets/Motion.h"
#include "widgets/SizedFont.h"
#include "widgets/SymbolButton.h"
#include "widgets/Typeface.h"

#include "Screenshots.h"

#include <QImage>
#include <gtest/gtest.h>

namespace SymbolButtonTest {

// The columns the label's ink spans, right of the symbol.
int labelInk(SymbolButton& b) {
    b.resize(b.sizeHint());
    const QImage image = b.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Nine rows around the middle, enough to cross the letters: a height of 40 gives rows 15 to
    // 23.
    const int y0 = image.height() / 2 - 5, y1 = image.height() / 2 + 3;
    int first = image.width(), last = -1;
    // Starts 24 past the symbol's size (column 37 for a symbol of 13) and stops 12 short of the
    // right edge, so that the symbol, border and shadow are not taken for label ink.
    for (int x = int(b.symbolSize()) + 24; x < image.width() - 12; ++x)
        for (int y = y0; y <= y1; ++y)
            if (qGray(image.pixel(x, y)) < 60) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    // The distance between the outermost dark columns. Without any dark pixel the starting values
    // make it negative.
    return last - first;
}

TEST(SymbolButtonLabels, TakeTheButtonsSizeOrTheOneGivenFractionsIncluded) {
    Motion::setReducedOverride(true);
    const QString text = QStringLiteral("Review and clean");
    SymbolButton regular(QStringLiteral("trash.fill"), 13, Ink::Name::red, false);
    SymbolButton compact(QStringLiteral("trash.fill"), 13, Ink::Name::red, true);
    EXPECT_EQ(regular.labelSize(), 13);
    EXPECT_EQ(compact.labelSize(), 11);
    for (SymbolButton* b : {&regular, &compact}) b->setLabel(text);
    // Fourteen for the offer's accept button, and a fractional size drawn at that size.
    SymbolButton large(QStringLiteral("keyboard.fill"), 13, Ink::Name::mint, false);
    large.setLabel(text);
    large.setLabelSize(14);
    SymbolButton half(QStringLiteral("trash.fill"), 13, Ink::Name::red, false);
    half.setLabel(text);
    half.setLabelSize(13.5);
    const double at13 = SizedFont(&Typeface::heavy, 13).width(text);
    const double at11 = SizedFont(&Typeface::heavy, 11).width(text);
    // The two widths differ by the text, the padding on both sides and the shadow, which counts
    // once. The tolerance of 2 leaves room for rounding to whole pixels.
    EXPECT_NEAR(regular.sizeHint().width() - compact.sizeHint().width(),
                (at13 - at11) + 2 * (buttonMetrics(false).padH - buttonMetrics(true).padH) +
                    (buttonMetrics(false).shadow - buttonMetrics(true).shadow), 2);
    EXPECT_LT(labelInk(compact), labelInk(regular));
    EXPECT_LT(labelInk(regular), labelInk(half));
    EXPECT_LT(labelInk(half), labelInk(large));
    // Ink grows in proportion to the size: a span of 130 at 13 should be about 140 at 14.
    EXPECT_NEAR(labelInk(large), labelInk(regular) * 14.0 / 13, 3);
    large.grab().save(QString::fromStdString(screenshotPath("kit-symbol-button-14.png")));
    Motion::setReducedOverride(std::nullopt);
}

}  // namespace SymbolButtonTest
