/*
 * Traces a slice's outline as two arcs around one centre, run in opposite directions.
 */
#include "Wedge.h"

#include "PieGeometry.h"

QPainterPath Wedge::path(const QRectF& rect) const {
    const QPointF c = rect.center();
    const QRectF outerBox(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
    const QtArc there = qtArc(start, end);
    const QtArc back = qtArc(end, start);
    QPainterPath p;
    p.arcMoveTo(outerBox, there.start);
    p.arcTo(outerBox, there.start, there.span);
    // arcTo first draws a line from the outer arc's end to this arc's start: one straight side.
    p.arcTo(innerBox, back.start, back.span);
    p.closeSubpath();
    return p;
}
