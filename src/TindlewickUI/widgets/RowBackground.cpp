/*
 * Fills the row, lays the bottom rule over the fill, and draws a selected row's outline last, over
 * both.
 */
#include "widgets/RowBackground.h"

#include "core/Ink.h"
#include "core/Style.h"
#include "widgets/Painting.h"

#include <QPainter>

void RowBackground::paint(QPainter& p, const QRectF& row, bool selected, bool hover) {
    p.save();
    const Rgb fill = selected ? Ink::pink() : hover ? Ink::hover() : Ink::paper();
    p.fillRect(row, Painting::color(fill));
    const QColor black = Painting::color(Ink::black());
    // Measured up from the bottom edge, inside the row: one ending at 40 has its rule from 38.5 to
    // 40.
    p.fillRect(QRectF(row.left(), row.bottom() - bottomRule, row.width(), bottomRule), black);
    if (selected) {
        p.setRenderHint(QPainter::Antialiasing, true);
        Painting::strokeInside(p, row, 0, Style::borderWidth(3), black);
    }
    p.restore();
}
