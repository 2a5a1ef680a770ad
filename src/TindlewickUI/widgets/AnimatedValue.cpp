/*
 * Works out the value from from_, to_ and start_ at each read, while the timer only announces
 * changes and tidies up when the move is over.
 */
#include "widgets/AnimatedValue.h"

#include "core/AnimationClock.h"
#include "widgets/Motion.h"

AnimatedValue::AnimatedValue(double value, double duration, QObject* parent)
    : QObject(parent), from_(value), to_(value), duration_(duration) {
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &AnimatedValue::step);
}

bool AnimatedValue::jumps() const { return followsReducedMotion_ && Motion::reduced(); }

bool AnimatedValue::moving() const { return running_ && !jumps() && AnimationClock::now() - start_ < duration_; }

double AnimatedValue::value() const {
    if (!moving()) return to_;
    return from_ + (to_ - from_) * progress(std::max(0.0, AnimationClock::now() - start_));
}

void AnimatedValue::setTarget(double target) {
    // Asking again for the current target does not restart a move under way.
    if (target == to_) return;
    if (jumps()) {
        jumpTo(target);
        return;
    }
    // Read before to_ and start_ change, since value() uses both: a move from 0 to 10 redirected
    // at 4 continues from 4.
    from_ = value();
    to_ = target;
    start_ = AnimationClock::now();
    running_ = true;
    timer_.start();
    emit changed();
}

void AnimatedValue::jumpTo(double value) {
    timer_.stop();
    running_ = false;
    const bool differs = value != to_ || from_ != to_;
    from_ = to_ = value;
    if (differs) emit changed();
}

void AnimatedValue::step() {
    if (!moving()) {
        timer_.stop();
        running_ = false;
        from_ = to_;
    }
    // Also sent after the last step, so listeners read exactly to_.
    emit changed();
}
