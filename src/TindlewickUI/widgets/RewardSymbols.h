#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>

class QPainter;

// The symbols of the cleanup sheet and the badges, drawn from our own paths in a unit square:
// "info.circle.fill", "hand.raised.fill", "arrow.up.circle.fill", "10.circle.fill", "50.circle.fill",
// "arrow.uturn.backward.circle.fill", "doc.on.doc.fill", "eye.fill" and "hammer.fill". Drawn through
// Symbols::paint, which sets up the painter.
namespace RewardSymbols {

using Painter = std::function<void(QPainter&, const QRectF&, const QColor&, QFont::Weight)>;
const std::map<QString, Painter>& painters();

} // namespace RewardSymbols
