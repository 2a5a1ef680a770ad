/*
 * Turns a snapshot into a ring of equal slices and places the pie and its panel on a screen.
 * Slices are collected first, then coloured as a ring, then given angles, since a colour depends
 * on both neighbours. Placement handles x and y separately with the same per-axis helpers.
 */
#include "core/PieLayout.h"

#include "core/NameHash.h"

#include <algorithm>

std::vector<PieSliceLayout> PieLayout::slices(const SweepSnapshot& snapshot) {
    std::vector<PieSliceKind> kinds;
    const size_t safeCount = std::min(snapshot.slices.size(), SweepSnapshot::maxSlices);
    for (size_t i = 0; i < safeCount; ++i) kinds.push_back(PieSliceKind::safe(snapshot.slices[i]));
    if (snapshot.reviewCount >= 1) kinds.push_back(PieSliceKind::needsCall(snapshot.reviewCount));

    std::vector<PieSliceLayout> out;
    if (kinds.empty()) return out;
    const int n = static_cast<int>(kinds.size());

    // Colours: each name its own slot, but two neighbours on the ring (the last and the first are
    // neighbours too) never share one; the later slice takes the next free slot. The needs-call slice is
    // drawn white and "Other safe junk" keeps its slot.
    std::vector<int> colours(size_t(n), -1);
    // Fixed colours go in before the loop below, so a slice earlier on the ring already sees them.
    for (int i = 0; i < n; ++i)
        if (kinds[size_t(i)].isNeedsCall() || kinds[size_t(i)].slice().name == SweepSnapshot::otherName)
            colours[size_t(i)] = otherColorIndex;
    // Neighbours still at -1 match no colour, so only slices already coloured count.
    auto clashes = [&](int i, int colour) {
        if (n < 2) return false;
        for (int neighbour : {(i + n - 1) % n, (i + 1) % n})
            if (neighbour != i && !kinds[size_t(neighbour)].isNeedsCall() && colours[size_t(neighbour)] == colour)
                return true;
        return false;
    };
    for (int i = 0; i < n; ++i) {
        if (colours[size_t(i)] >= 0) continue;
        const int wanted = colorIndex(kinds[size_t(i)].slice().name);
        int colour = wanted;
        // Two neighbours block at most two of the six colours, so a free one turns up. Wanting 4
        // beside a 4 and a 5 gives 5, then 0.
        for (int step = 1; step < paletteCount && clashes(i, colour); ++step) colour = (wanted + step) % paletteCount;
        colours[size_t(i)] = colour;
    }

    const double step = 360.0 / n;
    out.reserve(kinds.size());
    for (int i = 0; i < n; ++i) {
        PieSliceLayout s;
        s.id = i;
        s.key = static_cast<char>('1' + i);
        s.startAngle = i * step;
        // Set outright, so rounding in the product can't leave a gap before the full circle.
        s.endAngle = i == n - 1 ? 360.0 : (i + 1) * step;
        s.colorIndex = colours[size_t(i)];
        s.kind = std::move(kinds[size_t(i)]);
        out.push_back(std::move(s));
    }
    return out;
}

int PieLayout::colorIndex(std::string_view name) {
    if (name == SweepSnapshot::otherName) return otherColorIndex;
    // Modulo 5 yields 0 to 4, which keeps 5 out of the names' own colours.
    return nameSlot(name, otherColorIndex);
}

namespace {

double centreOnAxis(double pointer, double min, double max) {
    const double margin = PieLayout::diameter / 2;
    const double low = min + margin;
    const double high = max - margin;
    // std::clamp needs low <= high. An axis from 0 to 300 gives 190 and 110, so the centre is 150.
    if (low > high) return (low + high) / 2;
    return std::clamp(pointer, low, high);
}

double panelOnAxis(double wanted, double min, double max, double extent) {
    if (min > max - extent) return min;
    return std::clamp(wanted, min, max - extent);
}

} // namespace

QPointF PieLayout::origin(QPointF pointer, const QRectF& f) {
    return {centreOnAxis(pointer.x(), f.left(), f.right()), centreOnAxis(pointer.y(), f.top(), f.bottom())};
}

PieLayout::PanelPlacement PieLayout::panelFrame(QPointF pieCenter, QPointF pieInPanel, QSizeF panelSize,
                                                const QRectF& f) {
    const QPointF wanted = pieCenter - pieInPanel;
    const QPointF at(panelOnAxis(wanted.x(), f.left(), f.right(), panelSize.width()),
                     panelOnAxis(wanted.y(), f.top(), f.bottom(), panelSize.height()));
    // If the wanted x is -50 and the panel is held at 0, the shift is -50, which keeps the pie on
    // pieCenter.
    return {QRectF(at, panelSize), QSizeF(wanted.x() - at.x(), wanted.y() - at.y())};
}
