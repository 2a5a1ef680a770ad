#pragma once
#include "core/InkRef.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// Small drawing helpers every control shares.
namespace Painting {

QColor color(const Rgb& rgb, double opacity = 1.0);
inline QColor color(const InkRef& ink, double opacity = 1.0) { return color(ink.resolve(), opacity); }

// A rounded rectangle stroked inside its edge: the stroke lies wholly within `rect`.
void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QColor& color);

// The keyboard focus on a control: a dotted line of the look's black inside `rect`, rounded by `radius`.
// Every control that takes the focus draws it the same way.
void focusMark(QPainter& p, const QRectF& rect, double radius);

// Qt splits a tall fill with a see-through colour among worker threads that it starts when one is first
// needed, which costs a first frame several milliseconds. Called on a thread of its own at the start, this
// starts them beside the rest of the start. Any thread but the GUI thread.
void prepareThreads();

} // namespace Painting

// The card: behind, a hard shadow of the look's black moved right and down, a white layer and the fill;
// over them the outline inside the edge (mitre joins, butt caps, mitre limit 10). Calm halves the shadow and
// rounds corners to at least 6; the border is used as passed. The shadow hangs outside `rect`.
void paintBrutalCard(QPainter& p, const QRectF& rect, const InkRef& fill, double radius, double border, double shadow);
