/*
 * Turns clock time into a stripe offset, and an offset into the stripes covering a bar.
 */
#include "core/StripeGeometry.h"

#include <cmath>

namespace StripeGeometry {

double stripePhase(double secondsSince1970, bool reducedMotion) {
    if (reducedMotion) return 0;
    const double r = std::fmod((secondsSince1970 - referenceEpoch) * speed, period);
    if (std::isnan(r)) return 0;
    // fmod keeps the dividend's sign, so a time before the reference epoch may give -5, which
    // becomes 17.
    return r < 0 ? r + period : r;
}

std::vector<std::array<QPointF, 4>> stripeQuads(double w, double h, double offset) {
    std::vector<std::array<QPointF, 4>> quads;
    if (!(w > 0) || !(h > 0)) return quads;
    quads.reserve(size_t((w + h) / period) + 2);
    // A stripe's top lies h to the right of its bottom, hence the start at -h.
    for (double x = -h - offset; x < w; x += period)
        quads.push_back({QPointF(x, h), QPointF(x + width, h), QPointF(x + width + h, 0), QPointF(x + h, 0)});
    return quads;
}

} // namespace StripeGeometry
