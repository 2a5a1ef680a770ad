#pragma once
#include "ScreenSource.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

// Where an opening's panel goes, in screen coordinates with y growing downward. Pure.
struct SweepPlacement {
    static constexpr double panelWidth = 560;
    static constexpr double panelHeight = 530;
    static constexpr double pieRadius = 210;    // half the pie's square
    static constexpr double toastHeight = 110;  // the toast strip under (or over) the pie
    static constexpr double fallbackSide = 600; // the visible area when no screen is reported

    QPointF centre;     // the pie's centre on screen
    bool toastOnTop = false;
    QPointF pieInPanel; // the pie's centre from the panel's top-left corner
    QRectF frame;       // the panel, kept inside the visible area
    QSizeF pieShift;    // how far the pie still moves inside the panel to sit at centre

    // The visible area the pointer belongs to: the available area of the first screen whose geometry holds
    // the pointer, else of the primary screen (else the first); with no screen, a 600 x 600 square centred
    // on the pointer.
    static QRectF visibleArea(QPointF pointer, const std::vector<ScreenInfo>& screens);
    // The placement for a pointer inside a visible area.
    static SweepPlacement place(QPointF pointer, const QRectF& visible);
    // The dial's progress: free over a fifth of the disk, at most 1; 0 for an empty disk.
    static double progress(uint64_t freeBytes, uint64_t totalBytes);

    bool operator==(const SweepPlacement&) const = default;
};
