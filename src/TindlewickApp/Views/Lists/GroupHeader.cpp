/*
 * Paints one header row directly with the caller's painter, whose state is saved and restored. The
 * trailing text is measured first and keeps its full width; the title is elided to fit what
 * remains.
 */
#include "Lists/GroupHeader.h"

#include "core/Ink.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

void GroupHeader::paint(QPainter& p, const QRectF& rect, const QString& title, const QString& trailing) {
    p.save();
    p.fillRect(rect, Painting::color(Ink::black()));
    const QRectF inner = rect.adjusted(10, 5, -10, -5);
    const QFont heavy = Typeface::heavy(12);
    const double trailingWidth = QFontMetricsF(heavy).horizontalAdvance(trailing);
    p.setFont(heavy);
    p.setPen(Painting::color(Ink::mint()));
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, trailing);
    const QFont display = Typeface::display(17);
    // In a 300 wide row with a 60 wide trailing text, the title gets 300 - 20 - 60 - 8 = 212. The
    // floor of 0 keeps a very narrow row from giving a negative width.
    const QRectF titleRect(inner.left(), inner.top(), std::max(0.0, inner.width() - trailingWidth - 8), inner.height());
    p.setFont(display);
    p.setPen(Qt::white);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(display).elidedText(title, Qt::ElideRight, titleRect.width()));
    p.restore();
}
