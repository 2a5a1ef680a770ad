#include "widgets/StripedBar.h"

#include "core/Ink.h"
#include "core/StripeGeometry.h"
#include "core/Style.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"

#include <QDateTime>
#include <QPainter>

StripedBar::StripedBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(33);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(Motion::instance(), &Motion::changed, this, [this] {
        updateTimer();
        update();
    });
}

void StripedBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void StripedBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void StripedBar::updateTimer() {
    const bool run = isVisible() && !Motion::reduced();
    if (run && !timer_.isActive()) timer_.start();
    if (!run) timer_.stop();
}

void StripedBar::paintFrame(QPainter& p, double offset) const {
    const double w = width(), h = height();
    p.fillRect(rect(), Painting::color(Ink::pink()));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(Ink::canvas()));
    for (const auto& quad : StripeGeometry::stripeQuads(w, h, offset)) p.drawConvexPolygon(quad.data(), 4);
    Painting::strokeInside(p, QRectF(rect()), 0, Style::b(2.5), Painting::color(Ink::black()));
}

void StripedBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    paintFrame(p, StripeGeometry::stripePhase(now, Motion::reduced()));
}
