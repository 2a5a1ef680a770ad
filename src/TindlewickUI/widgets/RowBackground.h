#pragma once
#include <QMarginsF>
#include <QRectF>

class QPainter;

// The look of every list row (folder listing, search results, suggestion and duplicate rows), for the
// delegates that paint them: white, the hover colour under the pointer, pink with a black outline when
// selected (hovered or not), always a black rule along the bottom. The whole rectangle is the row's hit area.
class RowBackground {
public:
    // The content sits inside these paddings.
    static constexpr QMarginsF padding{10, 6, 10, 6};
    static constexpr double bottomRule = 1.5;

    static void paint(QPainter& p, const QRectF& row, bool selected, bool hover);
    // The row's content rectangle.
    static QRectF content(const QRectF& row) { return row.marginsRemoved(padding); }
};
