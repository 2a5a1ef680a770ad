#pragma once
#include <optional>

// One drag of a pane divider: the controlled pane lies after the divider, so moving it back (left or up)
// makes the pane larger. Every step is measured from where the drag began and clamped to the range; the
// value the drag started from is kept until it ends, so dragging back follows the pointer again.
class PaneDividerDrag {
public:
    PaneDividerDrag(double lower, double upper) : lower_(lower), upper_(upper) {}

    // The new size for a pointer `translation` away from the press along the axis; `current` is the size
    // now, taken as the start on the drag's first step.
    double change(double current, double translation);
    void end() { start_.reset(); }
    bool active() const { return start_.has_value(); }

private:
    double lower_;
    double upper_;
    std::optional<double> start_;
};
