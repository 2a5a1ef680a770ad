/*
 * Subtracts a cumulative translation from the first value remembered, then clamps the result.
 */
#include "Shell/DividerDrag.h"

#include <algorithm>

double DividerDrag::change(double current, double translation) {
    if (!start_) start_ = current;
    return std::clamp(*start_ - translation, lower_, upper_);
}
