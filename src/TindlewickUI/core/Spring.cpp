#include "core/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double spring(double t, double response, double damping) {
    if (!(t > 0)) return 0;
    if (!(response > 0)) return 1;
    const double w0 = 2 * std::numbers::pi / response;
    const double zeta = std::max(damping, 0.0);
    if (zeta >= 1) {
        // Critically damped (over-damping is treated the same: it only slows the approach).
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    }
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * w0 * t);
    return 1 - decay * (std::cos(wd * t) + (zeta * w0 / wd) * std::sin(wd * t));
}

double springSettleTime(double response, double damping) {
    if (!(response > 0)) return 0;
    const double w0 = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(damping, 0.05, 1.0);
    // The envelope e^(-zeta w0 t) (with a little room for the critically damped polynomial term).
    return std::log(1000.0 * 10) / (zeta * w0);
}
