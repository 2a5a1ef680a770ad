/*
 * Lays children out in wrapping rows: flowMeasure() gives the size they need and flowPlace() their
 * corners. Both walk the children with the same wrap test and the same steps, which must stay
 * alike, or the children would no longer fit the measured size.
 */
#include "core/FlowGeometry.h"

#include <algorithm>

namespace FlowGeometry {

QSizeF flowMeasure(const std::vector<QSizeF>& sizes, double availableWidth, double hSpacing, double vSpacing) {
    if (sizes.empty()) return {0, 0};
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF& s : sizes) {
        // Three children 40 wide with spacing 10 in a width of 100: x goes to 50, then 100; the
        // third would end at 140, so it wraps, and widest becomes 100 - 10 = 90.
        if (x > 0 && x + s.width() > availableWidth) {
            widest = std::max(widest, x - hSpacing);
            y += rowHeight + vSpacing;
            x = 0;
            rowHeight = 0;
        }
        x += s.width() + hSpacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    // The loop closes a row only on a wrap, so the last row's width and height are added here,
    // less the spacing after its last child.
    return {std::max(widest, std::max(x - hSpacing, 0.0)), y + rowHeight};
}

std::vector<QPointF> flowPlace(const std::vector<QSizeF>& sizes, const QRectF& bounds, double hSpacing,
                               double vSpacing) {
    std::vector<QPointF> at;
    at.reserve(sizes.size());
    const double left = bounds.left();
    const double right = bounds.left() + bounds.width();
    double x = left, y = bounds.top(), rowHeight = 0;
    for (const QSizeF& s : sizes) {
        if (x + s.width() > right && x > left) {
            x = left;
            y += rowHeight + vSpacing;
            rowHeight = 0;
        }
        at.emplace_back(x, y);
        x += s.width() + hSpacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    return at;
}

} // namespace FlowGeometry
