#pragma once
#include "core/AnimationClock.h"

// Puts a hand-moved clock under the interface's animations for as long as it lives.
class ManualAnimationClock {
public:
    ManualAnimationClock() {
        AnimationClock::setSource([this] { return now_; });
    }
    ~ManualAnimationClock() { AnimationClock::setSource({}); }
    ManualAnimationClock(const ManualAnimationClock&) = delete;
    ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

    void advance(double seconds) { now_ += seconds; }
    double now() const { return now_; }

private:
    double now_ = 1000;
};
