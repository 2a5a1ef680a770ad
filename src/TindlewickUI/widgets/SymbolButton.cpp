/*
 * Lets BrutalButton paint an empty card, then centres the symbol and its optional label as one
 * group on the card's face. sizeHint() and paintEvent() take the same metrics, font and 4 pixel
 * gap, so these must change together or the label will not fit the hinted size.
 */
#include "widgets/SymbolButton.h"

#include "widgets/ShellSymbols.h"

#include "core/ButtonLook.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

SymbolButton::SymbolButton(const QString& symbol, double symbolSize, InkRef fill, bool compact, QWidget* parent)
    : BrutalButton(QString(), fill, std::nullopt, compact, parent), symbol_(symbol), symbolSize_(symbolSize) {}

void SymbolButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    update();
}

void SymbolButton::setLabel(const QString& label) {
    label_ = label;
    // A label changes the hinted width, so the layout has to be told; setSymbol() only repaints
    // because each symbol occupies the same square.
    updateGeometry();
    update();
}

QSize SymbolButton::sizeHint() const {
    const ButtonMetrics m = buttonMetrics(compact());
    const QFontMetricsF fm(Typeface::heavy(11));
    const double labelWidth = label_.isEmpty() ? 0 : 4 + std::ceil(fm.horizontalAdvance(label_));
    // The shadow is added once, since it lies on the right and bottom only, while the padding
    // counts on both sides.
    const double w = symbolSize_ + 2 + labelWidth + 2 * m.padH + m.shadow;
    const double h = std::max(symbolSize_, std::ceil(fm.height())) + 2 * m.padV + m.shadow;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void SymbolButton::paintEvent(QPaintEvent* event) {
    BrutalButton::paintEvent(event);
    const ButtonMetrics m = buttonMetrics(compact());
    // The content travels with the pressed face. With a shadow of 4, a depth of 0.5 moves it by 2,
    // and a depth beyond 1.2 is held at 4.8.
    const double slide = m.shadow * std::clamp(pressDepth(), 0.0, 1.2);
    const QRectF face = QRectF(0, 0, width() - m.shadow, height() - m.shadow).translated(slide, slide);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = QColor(0, 0, 0, isEnabled() ? 255 : 102);
    const QFontMetricsF fm(Typeface::heavy(11));
    const double labelWidth = label_.isEmpty() ? 0 : 4 + fm.horizontalAdvance(label_);
    const double total = symbolSize_ + labelWidth;
    const double x = face.center().x() - total / 2;
    ShellSymbols::paint(p, symbol_, QRectF(x, face.center().y() - symbolSize_ / 2, symbolSize_, symbolSize_), ink);
    if (!label_.isEmpty()) {
        p.setFont(Typeface::heavy(11));
        p.setPen(ink);
        p.drawText(QRectF(x + symbolSize_ + 4, face.top(), labelWidth, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   label_);
    }
}
