#pragma once
#include "sweep/SweepResult.h"
#include "sweep/SweepSnapshot.h"
#include "util/Uuid.h"

#include <cstdint>
#include <vector>

// What the pie sweeps and undoes through. `SweepRunner` is the real one; tests of the pie use fakes.
class SweepRunnerProtocol {
public:
    virtual ~SweepRunnerProtocol() = default;

    // Moves the safe items of the given slices of `snapshot` to the Trash. Blocks until done (possibly for
    // long: every item is checked twice, open files included), so call it off the main thread. Throws
    // `SweepError` when the sweep cannot start.
    virtual SweepResult sweep(const std::vector<SweepSlice>& slices, const SweepSnapshot& snapshot) = 0;

    // Puts a sweep's batch back from the Trash; the number of items put back. Synchronous.
    virtual int64_t undo(const Uuid& batch) = 0;
    // Whether items the last undo put back are missing from the index, which then needs a rescan to show
    // them. A runner that gives the index nothing back says so.
    virtual bool lastUndoLeftIndexBehind() const { return true; }
};
