#pragma once
#include "core/InkRef.h"
#include "core/Rgb.h"

#include <optional>

// The push button's measures in the current look.
struct ButtonMetrics {
    double shadow = 4;      // 4 (compact 3), halved in the calm look
    double fontSize = 13;   // pixels; 11 compact
    double padH = 18;       // 14 compact
    double padV = 8;        // 5 compact
    double radius = 8;
    double border = 3;      // 2.5 compact, in both looks

    bool operator==(const ButtonMetrics&) const = default;
};

ButtonMetrics buttonMetrics(bool compact);

// The label's colour: the given text colour, else white on a fill that is the current look's black (compared
// by value, so a fill of Ink black is white in both looks) and black on any other fill.
Rgb labelColor(const InkRef& fill, const std::optional<InkRef>& textColor);

// The label's opacity: 1 enabled, 0.4 disabled.
constexpr double labelOpacity(bool enabled) { return enabled ? 1.0 : 0.4; }
