#pragma once

// What a point of the pie's square hits: a slice (by id), the dial, the ring between the dial and the
// wedges (or an angle no slice covers), or nothing beyond the wedges and their shadows.
struct PieTarget {
    enum class Kind { slice, centre, deadZone, outside };

    Kind kind = Kind::deadZone;
    int id = 0;  // the slice's id; 0 for the other kinds

    static PieTarget sliceOf(int id) { return {Kind::slice, id}; }
    static PieTarget centre() { return {Kind::centre, 0}; }
    static PieTarget deadZone() { return {Kind::deadZone, 0}; }
    static PieTarget outside() { return {Kind::outside, 0}; }

    bool operator==(const PieTarget&) const = default;
};
