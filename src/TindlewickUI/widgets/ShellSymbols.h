#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The window's own symbols, drawn from our own paths in a unit square: "chevron.right", "leaf.fill",
// "bolt.fill" and "checkmark.square.fill". Any other name is handed to the explorer's symbols.
namespace ShellSymbols {

void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight = QFont::Black);

} // namespace ShellSymbols
