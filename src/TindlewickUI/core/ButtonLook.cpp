/*
 * Turns the compact flag and the current look into a push button's measures, and picks the colour
 * of its label from the fill.
 */
#include "core/ButtonLook.h"

#include "core/Style.h"

ButtonMetrics buttonMetrics(bool compact) {
    ButtonMetrics m;
    m.shadow = Style::shadowOffset(compact ? 3 : 4);
    m.fontSize = compact ? 11 : 13;
    m.padH = compact ? 14 : 18;
    m.padV = compact ? 5 : 8;
    m.radius = 8;
    m.border = compact ? 2.5 : 3;
    return m;
}

Rgb labelColor(const InkRef& fill, const std::optional<InkRef>& textColor) {
    if (textColor) return textColor->resolve();
    // Both sides are read in the current look, so a fixed fill of (43, 47, 58) equals black, and
    // gets a white label, only in the calm look.
    return fill.resolve() == Ink::black() ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}
