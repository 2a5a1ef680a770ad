/*
 * Gives AnimatedValue the spring's settling time when it is built, and spring()'s curve whenever
 * it asks for progress.
 */
#include "widgets/SpringValue.h"

#include "core/Spring.h"

// The base is built before response_ and damping_, so the settling time is computed from the
// parameters.
SpringValue::SpringValue(double value, double response, double damping, QObject* parent)
    : AnimatedValue(value, springSettleTime(response, damping), parent), response_(response), damping_(damping) {}

double SpringValue::progress(double t) const { return spring(t, response_, damping_); }
