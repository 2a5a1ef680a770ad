#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The one painter of the symbols of both programs, drawn from our own paths, one drawing per name:
// "checkmark", "chevron.down" and the circles "checkmark.circle.fill", "questionmark.circle.fill",
// "lock.circle.fill" and "minus.circle.fill" (a disc of the ink with the mark cut out); the pie's outline
// symbols "questionmark.circle", "arrow.down.circle", "hammer", "square.stack.3d.up", "shippingbox",
// "trash", "folder" and the solid "sparkles"; the cleanup sheet's and the badges' (RewardSymbols) and the
// screens' solid ones (SolidSymbols). The weight thickens the strokes. Unknown names draw nothing.
namespace Symbols {

bool has(const QString& name);
void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight = QFont::Bold);
// Every name that paint() draws, for the gallery, each once.
QStringList names();

} // namespace Symbols
