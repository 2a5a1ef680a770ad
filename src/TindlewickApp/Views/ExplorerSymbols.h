#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The explorer's symbols, drawn from our own paths in a unit square: "folder.fill", "doc.fill", "link",
// "shippingbox.fill", "lock.fill", "eye.slash.fill", "arrow.up", "arrow.down", "magnifyingglass",
// "trash.fill", "exclamationmark.triangle.fill", "terminal.fill" and "power". Any other name is handed to
// the kit's Symbols.
namespace ExplorerSymbols {

bool has(const QString& name);
void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight = QFont::Bold);

} // namespace ExplorerSymbols
