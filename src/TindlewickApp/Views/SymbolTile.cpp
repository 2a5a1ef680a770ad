/*
 * Paints a fixed-size square widget: an optional filled and outlined shape, then a centred symbol
 * on top. setShape() stores the look and asks for a repaint; paintEvent() resolves the stored inks
 * each time it runs.
 */
#include "SymbolTile.h"

#include "ExplorerSymbols.h"

#include "core/Style.h"

#include <QPainter>

namespace {
QColor colorOf(const Rgb& rgb, double opacity = 1) { return QColor(rgb.r, rgb.g, rgb.b, int(opacity * 255 + 0.5)); }
} // namespace

SymbolTile::SymbolTile(const QString& symbol, int side, double symbolSize, QWidget* parent)
    : QWidget(parent), symbol_(symbol), symbolSize_(symbolSize) {
    setFixedSize(side, side);
}

void SymbolTile::setShape(Shape shape, InkRef fill, double borderOpacity, double radius) {
    shape_ = shape;
    fill_ = fill;
    borderOpacity_ = borderOpacity;
    radius_ = radius;
    update();
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (shape_ != Shape::none && fill_) {
        const double line = Style::b(2.5);
        // A pen straddles its path, so half the line comes off each side: a line of 3 insets the
        // shape by 1.5 and the outline stays inside the widget.
        const QRectF inside = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        p.setBrush(colorOf(fill_->resolve()));
        // A QPen of width 0 still draws a one-pixel line, hence NoPen.
        p.setPen(line > 0 ? QPen(colorOf(Ink::black(), borderOpacity_), line) : QPen(Qt::NoPen));
        if (shape_ == Shape::circle) p.drawEllipse(inside);
        else p.drawRoundedRect(inside, radius_, radius_);
    }
    // symbolInk_ wins over symbolColor_; with neither set the symbol is black.
    QColor ink = symbolColor_.isValid() ? symbolColor_ : colorOf(Ink::black());
    if (symbolInk_) ink = colorOf(symbolInk_->resolve());
    QRectF box(0, 0, symbolSize_, symbolSize_);
    box.moveCenter(QRectF(rect()).center());
    ExplorerSymbols::paint(p, symbol_, box, ink, QFont::Bold);
}
