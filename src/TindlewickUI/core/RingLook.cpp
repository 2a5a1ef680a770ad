/*
 * Maps a share to a tint, a word and an arc end, each passing its input through clean() so that
 * NaN counts as 0.
 */
#include "core/RingLook.h"

#include <algorithm>
#include <cmath>

namespace {
double clean(double v) { return std::isnan(v) ? 0.0 : v; }
} // namespace

Ink::Name ringTint(double progress) {
    const double p = clean(progress);
    if (p >= 1) return Ink::Name::mint;
    if (p >= 0.5) return Ink::Name::orange;
    return Ink::Name::red;
}

QString ringWord(double progress) {
    const double p = clean(progress);
    if (p >= 1) return QStringLiteral("Roomy");
    if (p >= 0.5) return QStringLiteral("Okay");
    return QStringLiteral("Tight");
}

// A share of 0.005 gives 0.02, and 1.7 gives 1.
double ringArcEnd(double shown) { return std::max(std::min(clean(shown), 1.0), 0.02); }
