/*
 * Turns pointer travel into a clamped size: 300, moved 40, gives 260.
 */
#include "Shell/PaneDividerDrag.h"

#include <algorithm>

double PaneDividerDrag::change(double current, double translation) {
    if (!start_) start_ = current;
    return std::clamp(*start_ - translation, lower_, upper_);
}
