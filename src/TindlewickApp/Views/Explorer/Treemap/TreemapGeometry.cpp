/*
 * Answers the drawing area's questions about cells from their rectangles alone, keeping no state.
 * drawOrder turns the selected and hovered ids into steps, and planCell turns each step into a
 * face, fill, borders and label, using the same raised and selected flags. hitTest and drawOrder
 * both rely on inner cells coming after their folders.
 */
#include "Explorer/Treemap/TreemapGeometry.h"

#include <algorithm>

namespace TreemapGeometry {

std::optional<TreemapCell> hitTest(const std::vector<TreemapCell>& cells, QPointF p) {
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const QRectF& r = it->rect;
        // Half-open edges give a shared border to one cell: with neighbours at 0 to 50 and 50 to
        // 100, x = 50 belongs to the second.
        if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom()) return *it;
    }
    return std::nullopt;
}

std::vector<DrawStep> drawOrder(const std::vector<TreemapCell>& cells, std::optional<int64_t> selectedID,
                                std::optional<int64_t> hoveredID) {
    std::vector<DrawStep> steps;
    steps.reserve(cells.size());
    std::vector<DrawStep> last;
    for (size_t i = 0; i < cells.size(); ++i) {
        const bool isSelected = selectedID && cells[i].id == *selectedID;
        const bool isHovered = hoveredID && cells[i].id == *hoveredID;
        if (isSelected || isHovered) {
            last.push_back(DrawStep{i, true, isSelected});
            // A folder with an inner level keeps its place under its own cells; only its outline goes on top.
            if (cells[i].hasInner) steps.push_back(DrawStep{i, false, false});
        } else {
            steps.push_back(DrawStep{i, false, false});
        }
    }
    steps.insert(steps.end(), last.begin(), last.end());
    return steps;
}

TreemapCellPlan planCell(const TreemapCell& cell, bool raised, bool selected,
                         const std::unordered_map<int64_t, ActionTone>& tones, double (*b)(double)) {
    TreemapCellPlan plan;
    const QRectF& r = cell.rect;
    const double minSide = std::min(r.width(), r.height());

    // A folder with an inner level stays put, since its inner cells have rectangles of their own
    // and would not move with it.
    const bool lifted = raised && !cell.hasInner && minSide > liftMinSide;
    plan.face = lifted ? r.translated(-2, -2) : r;
    if (lifted) plan.shadow = r.translated(4, 4);
    const QRectF& f = plan.face;

    if (cell.isRemainder()) {
        plan.fill = ActionTone::unsorted;
        plan.fillInk = Ink::Name::grey;
        plan.hatchWidth = b(1.5);
        // Each line rises to the right at 45 degrees. Starting one height left of the face covers
        // its top left corner: a face 20 wide and 10 high at x = 0 gets lines from -10, -1, 8 and
        // 17.
        for (double x = f.left() - f.height(); x < f.right(); x += hatchStep)
            plan.hatch.emplace_back(x, f.bottom(), x + f.height(), f.top());
    } else {
        auto it = tones.find(cell.id);
        plan.fill = it != tones.end() ? it->second : ActionTone(ActionTone::unsorted);
        plan.fillInk = plan.fill.ink();
    }
    plan.outlineOnly = raised && cell.hasInner;

    if (cell.hasInner) {
        // The 19 must match TreemapBuilder::headerHeight, where the inner level starts.
        plan.header = QRectF(f.left(), f.top(), f.width(), 19);
        plan.headerLine = QLineF(f.left(), f.top() + 19, f.right(), f.top() + 19);
        plan.headerLineWidth = b(2);
    }

    if (selected) {
        // Order matters: the narrower pink goes over the black and, at full widths, leaves 1.5 of
        // black showing on either side.
        plan.borders = {{b(6), false}, {b(3), true}};
    } else if (raised && !lifted) {
        plan.borders = {{b(4), false}};
    } else {
        const double lo = cell.depth == 0 ? 1 : 0.75;
        const double hi = cell.depth == 0 ? 3 : 2;
        // A sixth of the shorter side, within limits: an outer cell 12 across gets 2, one 30
        // across gets 3, an inner one 30 across gets 2. This width does not pass through `b`.
        plan.borders = {{std::clamp(minSide / 6, lo, hi), false}};
    }

    if (f.width() > labelMinWidth && f.height() > labelMinHeight) {
        plan.showLabel = true;
        plan.labelClip = f.adjusted(2, 1, -2, -1);
        plan.labelOrigin = QPointF(f.left() + 4, f.top() + 2);
        // A folder with an inner level keeps to one line, because its label has to fit in the
        // header band.
        plan.separator = f.height() > twoLineMinHeight && !cell.hasInner ? QStringLiteral("\n") : QStringLiteral("  ");
    }
    return plan;
}

QRectF paintBounds(const TreemapCell& cell) {
    // Lift moves the face 2 up and left, the shadow reaches 4 right and down, a border at most 6 wide
    // reaches 3 outside the outline; one more point for antialiasing.
    return cell.rect.adjusted(-6, -6, 8, 8);
}

} // namespace TreemapGeometry
