#pragma once
#include <QPainterPath>
#include <QRectF>

// The ring sector of one slice: from `start` to `end` degrees (clockwise from twelve o'clock) between the
// radii `inner` and `outer`. Drawn at once for any change; nothing about it animates.
struct Wedge {
    double start = 0;
    double end = 0;
    double inner = 0;
    double outer = 0;

    // The outline around the centre of `rect`: the outer arc clockwise, the inner one back, joined by
    // straight lines.
    QPainterPath path(const QRectF& rect) const;
};
