#pragma once
#include "core/InkRef.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing shared by the cleanup sheet's painted cards: fills seen through at an opacity, and lines of a
// symbol followed by plain text (wrapped or on one line). Text here is always drawn as plain text.
namespace SheetCards {

constexpr int symbolSize = 12;
constexpr int symbolGap = 5;

// `ink` at `opacity` over white: the card's face is white beneath its fill.
Rgb overWhite(const Rgb& ink, double opacity);
// Height of `text` wrapped to `width` in `font` (at least one line).
int wrappedHeight(const QFont& font, const QString& text, int width);
// A symbol in black at the left of `rect`, then `text` wrapped in the rest.
void symbolLine(QPainter& p, const QString& symbol, const QFont& font, const QString& text, const QRectF& rect);
// Height of such a line for a rect `width` wide.
int symbolLineHeight(const QFont& font, const QString& text, int width);

} // namespace SheetCards
