#pragma once
#include <QRectF>

#include <vector>

// The squarified layout of a list of values (largest first; never sorted here) into a rectangle: rows of
// rectangles whose areas follow the values, each row kept while its worst aspect ratio does not grow.
namespace Squarify {

// Rectangle i for value i. A total of 0 or less, or a rectangle without area, gives one zero rectangle per
// value; so does a value of 0 or less, which gets a zero rectangle at the rectangle's corner while the others
// are laid out as if it were not there.
std::vector<QRectF> layout(const std::vector<double>& values, const QRectF& in);

} // namespace Squarify
