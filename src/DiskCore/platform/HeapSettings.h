#pragma once

// How the C library's allocator is set up for the whole process; called first thing in main, before any
// thread starts, by each program that scans a disk (and by the benchmarks that stand for them).
class HeapSettings {
public:
    // Heaps the allocator keeps for all threads together, at most.
    static constexpr int heaps = 4;

    static void applyAtStart();
};
