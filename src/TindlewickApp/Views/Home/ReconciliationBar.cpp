/*
 * Paints the blocks that ReconciliationTexts::bar computes, side by side from the left over a hard
 * shadow, then outlines the length they cover together.
 */
#include "Home/ReconciliationBar.h"

#include "Home/ReconciliationTexts.h"

#include "core/Style.h"

#include "widgets/Painting.h"

#include <QPainter>

ReconciliationBar::ReconciliationBar(Reconciliation reconciliation, QWidget* parent)
    : QWidget(parent), reconciliation_(std::move(reconciliation)) {
    // The shadow and the 4 points below the bar are part of the widget.
    setFixedHeight(barHeight + 4 + shadowOffset);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ReconciliationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double full = width() - shadowOffset;
    const QColor ink = Painting::color(Ink::black());
    p.fillRect(QRectF(shadowOffset, shadowOffset, full, barHeight), ink);
    double x = 0;
    for (const ReconciliationTexts::Segment& s : ReconciliationTexts::bar(reconciliation_, full)) {
        p.fillRect(QRectF(x, 0, s.width, barHeight), Painting::color(Ink::of(s.color)));
        if (s.divider) p.fillRect(QRectF(x + s.width - 2, 0, 2, barHeight), ink);
        x += s.width;
    }
    // The pen is centred on the rectangle's edge, so the rectangle moves in by half the line: with
    // 3 it shrinks by 1.5 on each side and the stroke stays inside the blocks. Zero is skipped
    // because Qt draws a pen of width 0 as a hairline.
    const double line = Style::borderWidth(3);
    if (line > 0) {
        p.setPen(QPen(ink, line));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0, 0, x, barHeight).adjusted(line / 2, line / 2, -line / 2, -line / 2));
    }
}
