/*
 * Paints the optional shape first and the symbol over it, both centred in a fixed square. Inks are
 * stored as InkRef and resolved in each paint, not when they are set.
 */
#include "Home/SymbolTile.h"

#include "widgets/Symbols.h"

#include "core/Style.h"

#include "widgets/Painting.h"

#include <QPainter>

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
        const double line = Style::borderWidth(2.5);
        // A pen is centred on its path, so the shape shrinks by half the line on each side to keep
        // the outline within the widget.
        const QRectF inside = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        p.setBrush(Painting::color(fill_->resolve()));
        // Qt draws a pen of width 0 as a one-pixel line, so a borderless look needs NoPen.
        p.setPen(line > 0 ? QPen(Painting::color(Ink::black(), borderOpacity_), line) : QPen(Qt::NoPen));
        if (shape_ == Shape::circle) p.drawEllipse(inside);
        else p.drawRoundedRect(inside, radius_, radius_);
    }
    // An ink set with setSymbolInk wins over a colour from setSymbolColor; with neither, the
    // symbol is black.
    QColor ink = symbolColor_.isValid() ? symbolColor_ : Painting::color(Ink::black());
    if (symbolInk_) ink = Painting::color(symbolInk_->resolve());
    QRectF box(0, 0, symbolSize_, symbolSize_);
    box.moveCenter(QRectF(rect()).center());
    Symbols::paint(p, symbol_, box, ink, QFont::Bold);
}
