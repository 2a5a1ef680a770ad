/*
 * Turns points into pie targets and slice angles into positions, using only the struct's measures
 * and the arguments. direction() turns a slice's middle angle into an offset for its lift and
 * chip; target() goes the other way and recovers the angle from a point.
 */
#include "PieGeometry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double half = PieGeometry::area / 2;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The unit vector of a pie angle in view coordinates (y downward).
QPointF direction(double degrees) { return {std::sin(radians(degrees)), -std::cos(radians(degrees))}; }

double middle(const PieSliceLayout& s) { return (s.startAngle + s.endAngle) / 2; }

} // namespace

PieTarget PieGeometry::target(QPointF p, const std::vector<PieSliceLayout>& slices) const {
    const double dx = p.x() - half;
    const double dy = p.y() - half;
    const double d = std::hypot(dx, dy);
    if (d <= dialRadius) return PieTarget::centre();
    if (d > outer + push + shadow) return PieTarget::outside();
    // With the default measures, distances up to 72 are the centre, those below 76 the dead zone,
    // and 76 to 200 go by angle.
    if (d < inner - 4) return PieTarget::deadZone();
    // These arguments put zero at twelve o'clock, growing clockwise: a point straight right gives
    // 90, one straight left gives -90, which becomes 270.
    double angle = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
    if (angle < 0) angle += 360;
    for (const PieSliceLayout& s : slices)
        if (s.startAngle <= angle && angle < s.endAngle) return PieTarget::sliceOf(s.id);
    return PieTarget::deadZone();
}

QPointF PieGeometry::liftOffset(const PieSliceLayout& slice) const { return direction(middle(slice)) * push; }

QPointF PieGeometry::chipCentre(const PieSliceLayout& slice) const {
    return direction(middle(slice)) * labelRadius;
}

double PieGeometry::chipWidth(size_t sliceCount) { return sliceCount < 6 ? 60 : 52; }

PieGeometry::Arrangement PieGeometry::arrange(bool toastOnTop, QSizeF pieShift) {
    // The stack is exactly as tall as the view: strip and square, one above the other.
    const double pieTop = toastOnTop ? stripHeight : 0;
    const double stripTop = toastOnTop ? 0 : area;
    return {QPointF(viewWidth / 2 + pieShift.width(), pieTop + half + pieShift.height()),
            QRectF(0, stripTop + pieShift.height(), viewWidth, stripHeight)};
}

// From 30 to 90 clockwise becomes a start of 60 and a span of -60.
QtArc qtArc(double from, double to) { return {90 - from, -(to - from)}; }
