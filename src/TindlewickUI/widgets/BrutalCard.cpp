#include "widgets/BrutalCard.h"

#include "widgets/Painting.h"

#include <QPainter>
#include <cmath>

BrutalCard::BrutalCard(InkRef fill, double radius, double border, double shadow, int padding, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius), border_(border), shadow_(shadow) {
    // The lively shadow is the larger one; reserving it in both looks keeps layouts still when the look flips.
    const int reserve = int(std::ceil(shadow));
    setContentsMargins(padding, padding, padding + reserve, padding + reserve);
}

void BrutalCard::setFill(InkRef fill) {
    fill_ = fill;
    update();
}

QRectF BrutalCard::faceRect() const {
    const double reserve = std::ceil(shadow_);
    return QRectF(0, 0, width() - reserve, height() - reserve);
}

void BrutalCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBrutalCard(p, faceRect(), fill_, radius_, border_, shadow_);
}
