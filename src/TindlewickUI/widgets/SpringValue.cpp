#include "widgets/SpringValue.h"

#include "core/Spring.h"
#include "widgets/Motion.h"

SpringValue::SpringValue(double value, double response, double damping, QObject* parent)
    : QObject(parent), value_(value), from_(value), to_(value), response_(response), damping_(damping),
      settle_(springSettleTime(response, damping)) {
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SpringValue::step);
}

void SpringValue::setTarget(double target) {
    if (target == to_ && (moving() || value_ == target)) return;
    to_ = target;
    if (followsReducedMotion_ && Motion::reduced()) {
        timer_.stop();
        value_ = from_ = target;
        emit changed();
        return;
    }
    from_ = value_;
    clock_.start();
    timer_.start();
    step();
}

void SpringValue::step() {
    const double t = clock_.elapsed() / 1000.0;
    if (t >= settle_ || (followsReducedMotion_ && Motion::reduced())) {
        timer_.stop();
        value_ = from_ = to_;
    } else {
        value_ = from_ + (to_ - from_) * spring(t, response_, damping_);
    }
    emit changed();
}
