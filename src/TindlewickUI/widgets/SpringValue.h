#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A number that springs to each new target (core's spring()), stepping about 60 times a second while it
// moves and not at all when it rests. Under reduced motion it jumps at once, unless told to ignore that
// setting (for the few moves that are part of what a control means).
class SpringValue : public QObject {
    Q_OBJECT
public:
    SpringValue(double value, double response, double damping, QObject* parent = nullptr);

    double value() const { return value_; }
    double target() const { return to_; }
    bool moving() const { return timer_.isActive(); }
    void setTarget(double target);
    void setFollowsReducedMotion(bool follows) { followsReducedMotion_ = follows; }

signals:
    void changed();

private:
    void step();

    double value_;
    double from_;
    double to_;
    double response_;
    double damping_;
    double settle_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool followsReducedMotion_ = true;
};
