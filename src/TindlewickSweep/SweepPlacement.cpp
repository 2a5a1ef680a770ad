/*
 * Picks the visible area the pointer belongs to, then fits the panel into it. The toast's side is
 * settled before the frame, which needs the pie's spot in the panel. Nothing is kept between
 * calls.
 */
#include "SweepPlacement.h"

#include "core/PieLayout.h"

#include <algorithm>

QRectF SweepPlacement::visibleArea(QPointF pointer, const std::vector<ScreenInfo>& screens) {
    if (screens.empty()) {
        const double half = fallbackSide / 2;
        return QRectF(pointer.x() - half, pointer.y() - half, fallbackSide, fallbackSide);
    }
    for (const ScreenInfo& screen : screens) {
        const QRect& g = screen.geometry;
        // Right and bottom edges are exclusive: with two 1920-wide screens side by side from 0, x
        // = 1920 belongs to the second.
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
    p.centre = PieLayout::origin(pointer, visible);
    // No room for the toast strip below the pie: it goes above, and the pie sits lower in the panel.
    p.toastOnTop = p.centre.y() + pieRadius + toastHeight > visible.top() + visible.height();
    // The height 530 is 2 x 210 + 110, so the pie's centre is at y = 320 under the toast, else at
    // 210.
    p.pieInPanel = QPointF(panelWidth / 2, p.toastOnTop ? panelHeight - pieRadius : pieRadius);
    const PieLayout::PanelPlacement panel =
        PieLayout::panelFrame(p.centre, p.pieInPanel, QSizeF(panelWidth, panelHeight), visible);
    p.frame = panel.frame;
    p.pieShift = panel.pieShift;
    return p;
}

double SweepPlacement::progress(uint64_t freeBytes, uint64_t totalBytes) {
    if (totalBytes == 0) return 0;
    // On 1000 GB, 100 free gives 0.5, and 200 or more gives 1.
    return std::min(static_cast<double>(freeBytes) / (static_cast<double>(totalBytes) * 0.2), 1.0);
}
