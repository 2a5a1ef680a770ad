#pragma once
#include "core/Ink.h"
#include "core/Rgb.h"

#include <QColor>
#include <QFont>
#include <QString>

class BrutalCard;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QWidget;

// Small building blocks shared by the home screen, its sheets and the settings view.
namespace HomeParts {

// A plain-text label in a font and colour (the look's black unless given), wrapping when asked.
QLabel* label(const QString& text, const QFont& font, bool wrap = false, QColor color = QColor());
// The look's black at an opacity, for secondary lines.
QColor black(double opacity = 1);
// An Ink colour at an opacity laid over the canvas, as one opaque colour.
Rgb over(Ink::Name name, double opacity);
// A card of the screens: fill, radius, border and shadow, its layout padded by `padding`.
BrutalCard* card(Rgb fill, double radius, double border, double shadow, int padding);
BrutalCard* card(Ink::Name fill, double radius, double border, double shadow, int padding);
// A single line shortened in the middle to the width it gets.
QLabel* elidedLine(const QString& text, const QFont& font, QColor color = QColor());
// The row pattern: [icon] title over detail, a spacer of at least 6, then whatever the caller adds. Plain
// labels among the texts wrap, so the row fits a narrow pane.
QHBoxLayout* row(QWidget* icon, QWidget* title, QWidget* detail);

} // namespace HomeParts
