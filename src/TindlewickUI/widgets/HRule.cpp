/*
 * Paints its whole rectangle in one flat colour, with a fixed height and a width that stretches.
 */
#include "widgets/HRule.h"

#include "core/Ink.h"
#include "widgets/Painting.h"

#include <QPainter>

HRule::HRule(QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HRule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Painting::color(Ink::black()));
}
