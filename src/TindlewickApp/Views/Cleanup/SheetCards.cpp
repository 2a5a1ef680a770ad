/*
 * Lays out wrapped text through layOut() for both measuring and painting, so a height from
 * wrappedHeight() fits what drawWrapped() paints with the same font and width. symbolLineHeight()
 * and symbolLine() build on that pair and must take the same symbol size and gap off the width.
 * The other functions set up labels, lists and colours in the sheet's look.
 */
#include "Cleanup/SheetCards.h"

#include "widgets/Symbols.h"

#include "widgets/Painting.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>

namespace SheetCards {

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Left to itself, QLabel guesses the format, and a file name containing tags could be shown as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Painting::color(Ink::black()));
    label->setPalette(palette);
    return label;
}

QListView* cardList(QWidget* parent) {
    auto* list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the row width steady while batches arrive; one that
    // appeared midway could narrow the rows and change their wrapping.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setResizeMode(QListView::Adjust);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(200);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    return list;
}

Rgb overWhite(const Rgb& ink, double opacity) {
    // Opacity must lie between 0 and 1 for the result to fit a byte. A channel of 0 at 0.25 gives
    // 255 - 63.75 = 191.25, stored as 191.
    const auto mix = [opacity](uint8_t c) { return uint8_t(std::lround(255 + (double(c) - 255) * opacity)); };
    return Rgb{mix(ink.r), mix(ink.g), mix(ink.b)};
}

namespace {
// The lines of `text` at `width`: measured and drawn from the same layout, so a row is exactly as tall as
// what it draws.
double layOut(QTextLayout& layout, double width) {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        // The width has a floor of 1 because a narrow rect can leave nothing, or less, after the
        // symbol. It must be set before height() is read below.
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}
} // namespace

int wrappedHeight(const QFont& font, const QString& text, int width) {
    QTextLayout layout(text, font);
    // Rounding up keeps the last line whole: 31.2 becomes 32. The font's height is the floor,
    // which gives empty text a line too.
    return std::max(int(std::ceil(layOut(layout, width))), QFontMetrics(font).height());
}

void drawWrapped(QPainter& p, const QRectF& rect, const QString& text) {
    // The painter's current font is used, so callers set it first, as symbolLine() does.
    QTextLayout layout(text, p.font());
    layOut(layout, rect.width());
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    layout.draw(&p, rect.topLeft());
    p.restore();
}

int symbolLineHeight(const QFont& font, const QString& text, int width) {
    return wrappedHeight(font, text, width - symbolSize - symbolGap);
}

void symbolLine(QPainter& p, const QString& symbol, const QFont& font, const QString& text, const QRectF& rect) {
    const QFontMetrics m(font);
    const QColor black = Painting::color(Ink::black());
    // Centres the symbol on the first line of text, not on the whole block: with a font height of
    // 18 it sits 3 below the top.
    const QRectF icon(rect.left(), rect.top() + (m.height() - symbolSize) / 2.0, symbolSize, symbolSize);
    Symbols::paint(p, symbol, icon, black, QFont::Bold);
    p.setFont(font);
    p.setPen(black);
    drawWrapped(p, rect.adjusted(symbolSize + symbolGap, 0, 0, 0), text);
}

} // namespace SheetCards
