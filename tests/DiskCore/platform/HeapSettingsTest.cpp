#include "platform/HeapSettings.h"
#include "TimeLimit.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace HeapSettingsTest {

// The allocator's heaps, as it reports them.
int heapCount() {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = ::open_memstream(&text, &size);
    if (!out) return -1;
    ::malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
    std::free(text);
    return count;
}

// Many threads allocating at once, as the scan's walkers do, share a few heaps instead of taking one each
// (where each would keep the room of its largest moment).
TEST(HeapSettings, ThreadsAllocatingAtOnceShareAFewHeaps) {
    // The allocator fixes its limit when a thread first takes a heap of its own, which is why the programs
    // apply the settings first thing in main: once an earlier test of this process made threads' heaps
    // (the whole suite in one process), a limit set now is too late to show.
    if (heapCount() > 1) GTEST_SKIP() << "threads of earlier tests already took heaps of their own";
    const ChildOutcome outcome = runWithin(std::chrono::seconds(30), [] {
        HeapSettings::applyAtStart();
        const int before = heapCount();
        constexpr int threads = 12;
        std::barrier allHolding(threads + 1);
        std::barrier done(threads + 1);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                // Each holds blocks while the others allocate, so no heap is free for another to take over.
                std::vector<std::string> held;
                for (int i = 0; i < 1'000; ++i) held.emplace_back(200, 'x');
                allHolding.arrive_and_wait();
                done.arrive_and_wait();
            });
        allHolding.arrive_and_wait();
        const int heaps = heapCount();
        done.arrive_and_wait();
        for (auto& thread : pool) thread.join();
        if (heaps < 1) return 1;
        if (heaps <= std::max(before, HeapSettings::heaps)) return 0;
        std::printf("%d heaps, %d before\n", heaps, before);
        return 2;
    });
    EXPECT_TRUE(outcome.finished && outcome.status == 0)
        << outcome.describe() << " (1: no heap reported, 2: more heaps than the settings allow)";
}

}  // namespace HeapSettingsTest
