#pragma once
#include "rules/Classification.h"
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
    // A verdict's dot: its colour in the looks (lilac when left alone); grey without one.
    static void paint(QPainter& p, const QRectF& rect, const std::optional<Classification>& verdict);
};
