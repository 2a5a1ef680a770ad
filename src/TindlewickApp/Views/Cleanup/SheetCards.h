#pragma once
#include "core/InkRef.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QLabel;
class QListView;
class QPainter;
class QWidget;

// What the cleanup sheet's two pages share: plain-text labels, the lazily painted card list, fills seen
// through at an opacity, and lines of a symbol followed by plain text. Text here is always plain text.
namespace SheetCards {

constexpr int symbolSize = 12;
constexpr int symbolGap = 5;

// A label in black that never reads its text as markup.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent);
// A frameless, transparent list with per-pixel scrolling whose rows are laid out in batches, so a list of
// many thousands of painted cards is on screen at once.
QListView* cardList(QWidget* parent);

// `ink` at `opacity` over white: the card's face is white beneath its fill.
Rgb overWhite(const Rgb& ink, double opacity);
// Height of `text` wrapped to `width` in `font` (at least one line).
// Wrapped text breaks between words, and inside a word only when the word alone is wider than the line
// (a long path): "Permission" never splits while it fits.
int wrappedHeight(const QFont& font, const QString& text, int width);
void drawWrapped(QPainter& p, const QRectF& rect, const QString& text);
// A symbol in black at the left of `rect`, then `text` wrapped in the rest.
void symbolLine(QPainter& p, const QString& symbol, const QFont& font, const QString& text, const QRectF& rect);
// Height of such a line for a rect `width` wide.
int symbolLineHeight(const QFont& font, const QString& text, int width);

} // namespace SheetCards
