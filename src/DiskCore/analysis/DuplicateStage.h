#pragma once

// Where a duplicate search is: collecting candidates, then hashing the ends of files (partial), then
// hashing whole files; the two hashing stages carry how many files are done of how many.
struct DuplicateStage {
    enum class Kind { collecting, partialHash, fullHash };

    Kind kind = Kind::collecting;
    int done = 0;   // hashing stages only
    int total = 0;  // hashing stages only

    static DuplicateStage collecting() { return {Kind::collecting, 0, 0}; }
    static DuplicateStage partialHash(int done, int total) { return {Kind::partialHash, done, total}; }
    static DuplicateStage fullHash(int done, int total) { return {Kind::fullHash, done, total}; }

    bool operator==(const DuplicateStage&) const = default;
};
