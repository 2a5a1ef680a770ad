/*
 * Paints a fixed-height progress bar from its current width, as three layers: the grey track, the
 * lilac fill, then the outline on top.
 */
#include "Home/LevelBar.h"

#include "Home/HomePlan.h"

#include "core/Ink.h"
#include "core/Style.h"

#include "widgets/Painting.h"

#include <QPainter>

LevelBar::LevelBar(double progress, QWidget* parent) : QWidget(parent), progress_(progress) {
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double LevelBar::fillWidth() const { return HomePlan::levelFillWidth(width(), progress_); }

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Painting::color(Ink::grey()));
    p.fillRect(QRectF(0, 0, fillWidth(), height()), Painting::color(Ink::lilac()));
    const double line = Style::borderWidth(2.5);
    if (line > 0) {
        p.setPen(QPen(Painting::color(Ink::black()), line));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half a line's inset keeps the stroke inside: a line of
        // 2 moves each edge by 1.
        p.drawRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2));
    }
}
