/*
 * Divides a rectangle into tiles whose areas are proportional to the given values, keeping them
 * close to square. layout drops values without area, scales the rest to fill the rectangle and
 * hands them to place, which fills it row by row. Results go back to the positions of their input
 * values, so callers can match them by index.
 */
#include "Explorer/Treemap/Squarify.h"

#include <algorithm>

namespace Squarify {

namespace {

// Lays out the strictly positive values `areas` (already scaled to the rectangle) in order.
void place(const std::vector<double>& areas, const std::vector<size_t>& positions, QRectF remaining,
           std::vector<QRectF>& out) {
    size_t k = 0;
    while (k < areas.size()) {
        // Each row lies along the shorter side of the space left.
        const double side = remaining.height() < remaining.width() ? remaining.height() : remaining.width();
        const double side2 = side * side;
        double rowSum = areas[k];
        double worst = std::max(side2 / areas[k], areas[k] / side2);
        size_t end = k + 1;
        while (end < areas.size()) {
            const double s = rowSum + areas[end];
            // Takes the row's first area as its largest and the newest as its smallest, so the
            // worst ratio is exact for values in descending order.
            const double candidate = std::max(side2 * areas[k] / (s * s), (s * s) / (side2 * areas[end]));
            // In a 6 by 4 space with areas 6, 6, 4 and so on, the ratio goes from 2.67 to 1.5 with
            // the second and to 4 with the third, so the row closes at two: 3 wide, each tile 2
            // high.
            if (candidate > worst) break;
            rowSum = s;
            worst = candidate;
            ++end;
        }
        if (remaining.width() >= remaining.height()) {
            const double t = rowSum / remaining.height();
            double y = remaining.y();
            for (size_t i = k; i < end; ++i) {
                const double h = areas[i] / t;
                out[positions[i]] = QRectF(remaining.x(), y, t, h);
                y += h;
            }
            // Rounding could leave a width just below zero; it is held at 0.
            remaining = QRectF(remaining.x() + t, remaining.y(), std::max(remaining.width() - t, 0.0),
                               remaining.height());
        } else {
            const double t = rowSum / remaining.width();
            double x = remaining.x();
            for (size_t i = k; i < end; ++i) {
                const double w = areas[i] / t;
                out[positions[i]] = QRectF(x, remaining.y(), w, t);
                x += w;
            }
            remaining = QRectF(remaining.x(), remaining.y() + t, remaining.width(),
                               std::max(remaining.height() - t, 0.0));
        }
        k = end;
    }
}

} // namespace

std::vector<QRectF> layout(const std::vector<double>& values, const QRectF& in) {
    std::vector<QRectF> out(values.size(), QRectF(0, 0, 0, 0));
    if (values.empty()) return out;
    double total = 0;
    for (double v : values) total += v;
    // Written as negations so that NaN is turned away too.
    if (!(total > 0) || !(in.width() > 0) || !(in.height() > 0)) return out;

    // A value of 0 or less has no area; left in, it would divide by zero in the ratio test.
    std::vector<double> areas;
    std::vector<size_t> positions;
    double positive = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] > 0) positive += values[i];
    if (!(positive > 0)) return out;
    // Values 3, 0, 1 in an 8 by 4 rectangle give a scale of 32 / 4 = 8, areas 24 and 8, and
    // positions 0 and 2.
    const double scale = in.width() * in.height() / positive;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] > 0) {
            areas.push_back(values[i] * scale);
            positions.push_back(i);
        } else {
            // Keeps its slot as an empty rectangle at the corner.
            out[i] = QRectF(in.x(), in.y(), 0, 0);
        }
    }
    place(areas, positions, in, out);
    return out;
}

} // namespace Squarify
