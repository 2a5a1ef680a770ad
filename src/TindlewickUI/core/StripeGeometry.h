#pragma once
#include <QPointF>

#include <array>
#include <vector>

// The striped bar's moving stripes: 11 wide along the bar, 22 apart, leaning 45 degrees (bottom left to
// top right), drifting left at 40 per second. Every bar on screen takes its phase from the clock, so all
// move in step.
namespace StripeGeometry {

constexpr double period = 22;
constexpr double width = 11;
constexpr double speed = 40;  // per second
// Seconds from 1970 to 1 January 2001, the clock's zero for the phase.
constexpr double referenceEpoch = 978307200;

// The offset (0 <= offset < 22) at a time in seconds since 1970: (seconds since 2001 × 40) mod 22; 0 under
// reduced motion.
double stripePhase(double secondsSince1970, bool reducedMotion);

// The stripes of a w × h bar at an offset: for x = -h - offset while x < w, step 22, the figure
// (x, h), (x + 11, h), (x + 11 + h, 0), (x + h, 0). At most (w + h) / 22 + 2 of them.
std::vector<std::array<QPointF, 4>> stripeQuads(double w, double h, double offset);

} // namespace StripeGeometry
