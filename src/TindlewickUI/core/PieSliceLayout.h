#pragma once
#include "core/PieSliceKind.h"

// One slice of the pie: its place in the ring (from 0), what it stands for, the key that activates it
// ('1' for the first), its angles in degrees (clockwise from twelve o'clock; the last ends at 360) and its
// slot in the view's six-colour palette.
struct PieSliceLayout {
    int id = 0;
    PieSliceKind kind = PieSliceKind::needsCall(0);
    char key = '1';
    double startAngle = 0;
    double endAngle = 0;
    int colorIndex = 0;

    bool operator==(const PieSliceLayout&) const = default;
};
