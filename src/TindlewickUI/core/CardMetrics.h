#pragma once

// The effective corner radius, border width and shadow offset of a card in the current look.
struct CardMetrics {
    double radius = 0;
    double border = 0;
    double shadow = 0;

    bool operator==(const CardMetrics&) const = default;
};
