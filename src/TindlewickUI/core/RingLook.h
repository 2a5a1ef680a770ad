#pragma once
#include "core/Ink.h"

#include <QString>

// The free-space ring's pure rules, shared with the pie's dial. `progress` is the free space as a share of a
// healthy 20 % of the disk (1 or more is roomy).

// Mint at 1 or more, orange at 0.5 or more, else red (NaN reads as 0).
Ink::Name ringTint(double progress);
// "Roomy", "Okay" or "Tight" on the same steps.
QString ringWord(double progress);
// Where the arc ends, as a share of the circle: `shown` capped at 1 and at least 0.02, so an empty disk still
// shows a sliver; NaN reads as 0.
double ringArcEnd(double shown);
