#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>

class QPainter;

// The solid symbols of the screens, drawn from our own paths in a unit square: the explorer's "folder.fill",
// "doc.fill", "link", "shippingbox.fill", "lock.fill", "eye.slash.fill", "arrow.up", "arrow.down",
// "magnifyingglass", "trash.fill", "exclamationmark.triangle.fill", "terminal.fill" and "power"; the home
// screen's and its sheets' "keyboard.fill", "camera.fill", "gearshape.fill", "shield.fill", "bolt.fill",
// "leaf.fill" and "xmark"; the window's "chevron.right" and "checkmark.square.fill". Drawn through
// Symbols::paint, which sets up the painter.
namespace SolidSymbols {

using Painter = std::function<void(QPainter&, const QRectF&, const QColor&, QFont::Weight)>;
const std::map<QString, Painter>& painters();

} // namespace SolidSymbols
