#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The small symbols of the screens, drawn from our own paths: "checkmark", "chevron.down" and the circles
// "checkmark.circle.fill", "questionmark.circle.fill", "lock.circle.fill" and "minus.circle.fill" (a disc
// of the ink with the mark cut out); the pie's outline symbols "questionmark.circle", "arrow.down.circle",
// "hammer", "square.stack.3d.up", "shippingbox", "trash", "folder" and the solid "sparkles". The weight
// thickens the strokes. Unknown names draw nothing.
namespace Symbols {

bool has(const QString& name);
void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight = QFont::Bold);
// Every name that paint() draws, for the gallery.
QStringList names();

} // namespace Symbols
