#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The symbols of the cleanup sheet and the badges, drawn from our own paths in a unit square:
// "info.circle.fill", "hand.raised.fill", "arrow.up.circle.fill", "10.circle.fill", "50.circle.fill",
// "arrow.uturn.backward.circle.fill", "doc.on.doc.fill", "eye.fill" and "hammer.fill". Symbols::paint
// draws them too; unknown names draw nothing.
namespace RewardSymbols {

bool has(const QString& name);
void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight);
QStringList names();

} // namespace RewardSymbols
