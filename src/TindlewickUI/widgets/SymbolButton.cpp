#include "widgets/SymbolButton.h"

#include "core/ButtonLook.h"
#include "widgets/Painting.h"
#include "widgets/SizedFont.h"
#include "widgets/Symbols.h"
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
    updateGeometry();
    update();
}

void SymbolButton::setLabelSize(double size) {
    labelSize_ = size;
    updateGeometry();
    update();
}

double SymbolButton::labelSize() const { return labelSize_ > 0 ? labelSize_ : buttonMetrics(compact()).fontSize; }

QSizeF SymbolButton::naturalSize() const {
    const ButtonMetrics m = buttonMetrics(compact());
    const SizedFont font(&Typeface::heavy, labelSize());
    const double labelWidth = label_.isEmpty() ? 0 : 4 + std::ceil(font.width(label_));
    const double w = symbolSize_ + 2 + labelWidth + 2 * m.padH + m.shadow;
    const double h = std::max(symbolSize_, std::ceil(font.height())) + 2 * m.padV + m.shadow;
    return QSizeF(std::ceil(w), std::ceil(h));
}

void SymbolButton::paintEvent(QPaintEvent* event) {
    BrutalButton::paintEvent(event);
    const QRectF face = faceNow();
    QPainter p(this);
    beginScaled(p);
    const QColor ink = QColor(0, 0, 0, isEnabled() ? 255 : 102);
    const SizedFont font(&Typeface::heavy, labelSize());
    const double labelWidth = label_.isEmpty() ? 0 : 4 + font.width(label_);
    const double total = symbolSize_ + labelWidth;
    const double x = face.center().x() - total / 2;
    Symbols::paint(p, symbol_, QRectF(x, face.center().y() - symbolSize_ / 2, symbolSize_, symbolSize_), ink,
                   QFont::Black);
    if (!label_.isEmpty()) {
        p.setPen(ink);
        font.drawIn(p, QRectF(x + symbolSize_ + 4, face.top(), labelWidth, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    label_);
    }
}
