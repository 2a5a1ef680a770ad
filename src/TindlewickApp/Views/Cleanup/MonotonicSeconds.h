#pragma once
#include "core/AnimationClock.h"

// Seconds on the interface's animation clock (a monotonic one, unless a test moves a clock of its own by
// hand): the default clock of the celebrations.
inline double monotonicSeconds() { return AnimationClock::now(); }
