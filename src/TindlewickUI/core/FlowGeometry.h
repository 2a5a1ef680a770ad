#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

// Wrapping rows, like words in a paragraph: children at their natural sizes left to right, a new row when
// the next child would cross the right edge, unless it is the first of its row; rows top-aligned, each as
// tall as its tallest child.
namespace FlowGeometry {

// The size the children need when `availableWidth` is offered (infinity: one row). Zero for no children.
QSizeF flowMeasure(const std::vector<QSizeF>& sizes, double availableWidth, double hSpacing, double vSpacing);

// The top-left corner of each child inside `bounds`.
std::vector<QPointF> flowPlace(const std::vector<QSizeF>& sizes, const QRectF& bounds, double hSpacing,
                               double vSpacing);

} // namespace FlowGeometry
