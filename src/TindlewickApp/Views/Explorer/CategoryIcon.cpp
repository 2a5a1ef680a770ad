/*
 * Paints the tile at its fixed size, centred in the given rectangle whatever that measures. The
 * 12-pixel symbol leaves 5 pixels on each side, and the painter's state is restored for the
 * caller.
 */
#include "Explorer/CategoryIcon.h"

#include "widgets/Symbols.h"
#include "core/Style.h"
#include "widgets/Painting.h"

#include <QPainter>

void CategoryIcon::paint(QPainter& p, const QRectF& rect, const QString& name, const InkRef& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(color));
    p.drawRoundedRect(r, 4, 4);
    Painting::strokeInside(p, r, 4, Style::borderWidth(2), Painting::color(Ink::black()));
    Symbols::paint(p, name, QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12), Qt::black, QFont::Bold);
    p.restore();
}
