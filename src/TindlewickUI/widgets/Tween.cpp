/*
 * Turns elapsed time into a share of the way: progress divides the time by the duration, and eased
 * clamps that ratio and reads it off the chosen curve.
 */
#include "widgets/Tween.h"

#include <QPointF>

#include <algorithm>

namespace {

// The cubic Bézier timing curve from (0, 0) to (1, 1) through the control points (x1, y1) and (x2, y2).
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

} // namespace

Tween::Tween(double value, double duration, Curve curve, QObject* parent)
    : AnimatedValue(value, duration, parent), duration_(duration), curve_(curve) {}

double Tween::eased(Curve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Built on first use, then shared by later calls.
    static const QEasingCurve out = bezier(0, 0, 0.58, 1);
    static const QEasingCurve inOut = bezier(0.42, 0, 0.58, 1);
    switch (curve) {
    case Curve::easeOut: return out.valueForProgress(t);
    case Curve::easeInOut: return inOut.valueForProgress(t);
    case Curve::linear: return t;
    }
    return t;
}

// A zero or negative duration counts as finished at once, which also avoids dividing by zero.
// Linear at 0.5 of 2 gives 0.25.
double Tween::progress(double t) const { return duration_ > 0 ? eased(curve_, t / duration_) : 1; }
