#pragma once
#include "Explorer/ActionTone.h"
#include "Explorer/Treemap/TreemapCell.h"
#include "Explorer/Treemap/TreemapCellPlan.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The treemap pane's pure geometry: which cell is under a point, in which order cells are drawn, and how
// one cell is drawn.
namespace TreemapGeometry {

// A cell is lifted only when its shorter side is above this.
constexpr double liftMinSide = 5;
// A label is drawn only on a face wider and taller than these.
constexpr double labelMinWidth = 54;
constexpr double labelMinHeight = 14;
// A leaf taller than this puts its size on a second line.
constexpr double twoLineMinHeight = 34;
constexpr double hatchStep = 9;

// A copy of the last cell whose rectangle holds the point (half-open on the right and bottom edges); inner
// cells come after their folder, so they win over it. The lifted position of a raised cell plays no part.
std::optional<TreemapCell> hitTest(const std::vector<TreemapCell>& cells, QPointF p);

struct DrawStep {
    size_t cell = 0;
    bool raised = false;
    bool selected = false;
};
// Every cell that is neither hovered nor selected, in order, then the hovered and the selected cell in order.
std::vector<DrawStep> drawOrder(const std::vector<TreemapCell>& cells, std::optional<int64_t> selectedID,
                                std::optional<int64_t> hoveredID);

// `b` softens a line width in the calm look (the kit's Style::borderWidth). A cell with an entry but no tone is unsorted.
TreemapCellPlan planCell(const TreemapCell& cell, bool raised, bool selected,
                         const std::unordered_map<int64_t, ActionTone>& tones, double (*b)(double));

// Everything a cell's drawing may touch when raised or selected (face, shadow and the widest border), for
// repainting just that part.
QRectF paintBounds(const TreemapCell& cell);

} // namespace TreemapGeometry
