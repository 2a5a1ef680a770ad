#pragma once
#include "core/PieSliceLayout.h"

#include "sweep/SweepSnapshot.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <string_view>
#include <vector>

// The pie's geometry, free of drawing: the ring of slices of a snapshot, the pie's centre on a screen and
// the helper panel's place. The geometry works per axis on minimum and maximum edges only, so it serves
// flipped and unflipped coordinates alike.
class PieLayout {
public:
    static constexpr double diameter = 380;  // the room a pie needs; half of it keeps a whole pie on screen
    static constexpr int paletteCount = 6;
    static constexpr int otherColorIndex = 5;  // the merged "Other safe junk" slice (and the needs-call one)

    // The slices in ring order: the first SweepSnapshot::maxSlices safe slices of the file (the file is
    // user-writable and a reader keeps every slice, but only nine keys exist), then one needs-call slice
    // when reviewCount is 1 or more. Equal angles; the last ends at exactly 360. Each slice has its name's
    // colour unless a neighbour has it already: then the next free one.
    static std::vector<PieSliceLayout> slices(const SweepSnapshot& snapshot);

    // "Other safe junk" gets 5; any other name |h % 5| of its name hash, so a name keeps its colour.
    static int colorIndex(std::string_view name);

    // The pie's centre: per axis the pointer clamped to [min + 190, max - 190], or the middle of the frame
    // when the frame is less than a diameter across.
    static QPointF origin(QPointF pointer, const QRectF& visibleFrame);

    struct PanelPlacement {
        QRectF frame;     // the panel on screen
        QSizeF pieShift;  // how far the pie must move inside the panel to sit on the wanted centre
        bool operator==(const PanelPlacement&) const = default;
    };
    // The panel's origin puts pieInPanel on pieCenter, clamped into the frame per axis (the minimum edge
    // wins when the panel is larger than the frame).
    static PanelPlacement panelFrame(QPointF pieCenter, QPointF pieInPanel, QSizeF panelSize,
                                     const QRectF& visibleFrame);
};
