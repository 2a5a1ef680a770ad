#pragma once
#include <QObject>
#include <QTimer>

// A number that moves to each new target along a curve of time (a spring, or an easing of a set duration),
// on the animation clock. It is worked out from the clock whenever it is read; while it moves a timer
// announces changed() about 60 times a second, and at rest nothing runs. Under reduced motion it jumps at
// once, unless told to ignore that setting (for the few moves that are part of what a control means).
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    double value() const;
    double target() const { return to_; }
    bool moving() const;
    void setTarget(double target);
    // Puts the value at `value` at once, ending any move.
    void jumpTo(double value);
    void setFollowsReducedMotion(bool follows) { followsReducedMotion_ = follows; }

signals:
    void changed();

protected:
    AnimatedValue(double value, double duration, QObject* parent);
    // The share of the way from the start to the target, `t` seconds after the start (0 at 0; may overshoot).
    virtual double progress(double t) const = 0;

private:
    void step();
    bool jumps() const;

    double from_;
    double to_;
    double start_ = 0;
    double duration_;
    bool running_ = false;
    bool followsReducedMotion_ = true;
    QTimer timer_;
};
