#include "Cleanup/SheetCards.h"

#include "widgets/ExplorerSymbols.h"

#include "widgets/Painting.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace SheetCards {

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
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
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setResizeMode(QListView::Adjust);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(200);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    return list;
}

Rgb overWhite(const Rgb& ink, double opacity) {
    const auto mix = [opacity](uint8_t c) { return uint8_t(std::lround(255 + (double(c) - 255) * opacity)); };
    return Rgb{mix(ink.r), mix(ink.g), mix(ink.b)};
}

int wrappedHeight(const QFont& font, const QString& text, int width) {
    const QFontMetrics m(font);
    const QRect box = m.boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX / 2), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    return std::max(box.height(), m.height());
}

int symbolLineHeight(const QFont& font, const QString& text, int width) {
    return wrappedHeight(font, text, width - symbolSize - symbolGap);
}

void symbolLine(QPainter& p, const QString& symbol, const QFont& font, const QString& text, const QRectF& rect) {
    const QFontMetrics m(font);
    const QColor black = Painting::color(Ink::black());
    const QRectF icon(rect.left(), rect.top() + (m.height() - symbolSize) / 2.0, symbolSize, symbolSize);
    ExplorerSymbols::paint(p, symbol, icon, black, QFont::Bold);
    p.setFont(font);
    p.setPen(black);
    p.drawText(rect.adjusted(symbolSize + symbolGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere,
               text);
}

} // namespace SheetCards
