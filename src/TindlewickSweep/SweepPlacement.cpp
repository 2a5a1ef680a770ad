#include "SweepPlacement.h"

#include <algorithm>

namespace {

// The pie's centre: the pointer pulled at least one pie radius inside the visible area on each axis, or
// the area's middle on an axis too short for that.
double pull(double pointer, double lo, double hi) {
    if (lo > hi) return (lo + hi) / 2;
    return std::clamp(pointer, lo, hi);
}

// The panel's origin on one axis, kept inside [lo, hi - size]; lo wins when the panel is too big.
double keepInside(double origin, double lo, double hi, double size) {
    return std::max(lo, std::min(origin, hi - size));
}

} // namespace

QRectF SweepPlacement::visibleArea(QPointF pointer, const std::vector<ScreenInfo>& screens) {
    if (screens.empty()) {
        const double half = fallbackSide / 2;
        return QRectF(pointer.x() - half, pointer.y() - half, fallbackSide, fallbackSide);
    }
    for (const ScreenInfo& screen : screens) {
        const QRect& g = screen.geometry;
        if (pointer.x() >= g.x() && pointer.x() < g.x() + g.width() && pointer.y() >= g.y() &&
            pointer.y() < g.y() + g.height())
            return QRectF(screen.available);
    }
    for (const ScreenInfo& screen : screens)
        if (screen.primary) return QRectF(screen.available);
    return QRectF(screens.front().available);
}

SweepPlacement SweepPlacement::place(QPointF pointer, const QRectF& visible) {
    SweepPlacement p;
    const double inset = edgeInset;
    p.centre = QPointF(pull(pointer.x(), visible.left() + inset, visible.left() + visible.width() - inset),
                       pull(pointer.y(), visible.top() + inset, visible.top() + visible.height() - inset));
    // No room for the toast strip below the pie: it goes above, and the pie sits lower in the panel.
    p.toastOnTop = p.centre.y() + pieRadius + toastHeight > visible.top() + visible.height();
    p.pieInPanel = QPointF(panelWidth / 2, p.toastOnTop ? panelHeight - pieRadius : pieRadius);
    const double wantX = p.centre.x() - p.pieInPanel.x();
    const double wantY = p.centre.y() - p.pieInPanel.y();
    const double x = keepInside(wantX, visible.left(), visible.left() + visible.width(), panelWidth);
    const double y = keepInside(wantY, visible.top(), visible.top() + visible.height(), panelHeight);
    p.frame = QRectF(x, y, panelWidth, panelHeight);
    p.pieShift = QSizeF(wantX - x, wantY - y);
    return p;
}

double SweepPlacement::progress(uint64_t freeBytes, uint64_t totalBytes) {
    if (totalBytes == 0) return 0;
    return std::min(static_cast<double>(freeBytes) / (static_cast<double>(totalBytes) * 0.2), 1.0);
}
