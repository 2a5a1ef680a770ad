#pragma once
#include "widgets/AnimatedValue.h"

// A number that springs to each new target (core's spring()) for a response (seconds) and a damping
// fraction, and rests where the spring has settled.
class SpringValue : public AnimatedValue {
    Q_OBJECT
public:
    SpringValue(double value, double response, double damping, QObject* parent = nullptr);

protected:
    double progress(double t) const override;

private:
    double response_;
    double damping_;
};
