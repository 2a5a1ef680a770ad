#pragma once
#include "sweep/SweepSlice.h"

#include <cstdint>
#include <variant>

// What a pie slice stands for: a safe slice of the snapshot, or the one slice of the items that need the
// user's decision (with their number). Equal when the cases and their payloads are equal.
class PieSliceKind {
public:
    static PieSliceKind safe(SweepSlice slice) { return PieSliceKind(std::move(slice)); }
    static PieSliceKind needsCall(int64_t count) { return PieSliceKind(NeedsCall{count}); }

    bool isSafe() const { return std::holds_alternative<SweepSlice>(value_); }
    bool isNeedsCall() const { return !isSafe(); }
    // The snapshot slice; only for a safe kind.
    const SweepSlice& slice() const { return std::get<SweepSlice>(value_); }
    // The number of items needing a decision; only for a needs-call kind.
    int64_t count() const { return std::get<NeedsCall>(value_).count; }

    bool operator==(const PieSliceKind&) const = default;

private:
    struct NeedsCall {
        int64_t count = 0;
        bool operator==(const NeedsCall&) const = default;
    };
    explicit PieSliceKind(std::variant<SweepSlice, NeedsCall> value) : value_(std::move(value)) {}

    std::variant<SweepSlice, NeedsCall> value_;
};
