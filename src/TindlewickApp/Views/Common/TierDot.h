#pragma once
#include "rules/SafetyTier.h"

#include <QRectF>

#include <optional>

class QPainter;

// The tier dot of a row: a 14-pixel circle in the tier's tint (grey without a tier), outlined in black.
// Its tooltip is RowLook::tierTooltip.
class TierDot {
public:
    static constexpr double size = 14;
    static void paint(QPainter& p, const QRectF& rect, std::optional<SafetyTier> tier);
};
