#pragma once
#include "core/InkRef.h"

#include <QRectF>
#include <QString>

class QPainter;

// The kind tile of a row: a 22-pixel rounded square of `color`, outlined in black, with the symbol `name`
// in black in its middle.
class CategoryIcon {
public:
    static constexpr double size = 22;
    static void paint(QPainter& p, const QRectF& rect, const QString& name, const InkRef& color);
};
