#pragma once

// A damped spring from 0 to 1: the value `t` seconds after the start, for a response (the undamped period,
// in seconds) and a damping fraction (1 or more: no overshoot). 0 before the start.
double spring(double t, double response, double damping);
// When the spring has settled to within a thousandth of 1, in seconds: animations stop there.
double springSettleTime(double response, double damping);
