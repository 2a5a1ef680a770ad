#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The explorer's symbols, drawn from our own paths in a unit square: "folder.fill", "doc.fill", "link",
// "shippingbox.fill", "lock.fill", "eye.slash.fill", "arrow.up", "arrow.down", "magnifyingglass",
// "trash.fill", "exclamationmark.triangle.fill", "terminal.fill" and "power"; for the home screen and its
// sheets "sparkles", "keyboard.fill", "camera.fill", "gearshape.fill", "eye.fill", "doc.on.doc.fill",
// "10.circle.fill", "50.circle.fill", "arrow.uturn.backward.circle.fill", "hammer.fill", "shield.fill",
// "bolt.fill", "leaf.fill" and "xmark". Any other name is handed to the kit's Symbols.
namespace ExplorerSymbols {

bool has(const QString& name);
void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight = QFont::Bold);

} // namespace ExplorerSymbols
