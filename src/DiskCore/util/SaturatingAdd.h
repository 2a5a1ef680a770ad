#pragma once
#include <cstdint>
#include <limits>

// a + b, or the largest value when the sum does not fit: byte totals stop at the top instead of wrapping.
constexpr uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}
