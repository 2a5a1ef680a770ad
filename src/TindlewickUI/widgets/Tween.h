#pragma once
#include "widgets/AnimatedValue.h"

#include <QEasingCurve>

// A number that eases to each new target over a set duration: ease-out (fast, then slowing down), ease-in-out,
// or linear, the curves of the design's timed animations.
class Tween : public AnimatedValue {
    Q_OBJECT
public:
    enum class Curve { easeOut, easeInOut, linear };
    Tween(double value, double duration, Curve curve = Curve::easeOut, QObject* parent = nullptr);

    // The share of the way at `t` of 0..1 of the duration.
    static double eased(Curve curve, double t);

protected:
    double progress(double t) const override;

private:
    double duration_;
    Curve curve_;
};
