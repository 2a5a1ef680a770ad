#pragma once
#include <QRectF>
#include <QString>

class QPainter;

// A section header of the lists: the title in white on the look's black across the whole width, a trailing
// text (a byte count) in mint at the right.
class GroupHeader {
public:
    static constexpr int height = 30;
    static void paint(QPainter& p, const QRectF& rect, const QString& title, const QString& trailing);
};
