#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

// Milliseconds from a timer's nanoseconds, and the median and worst of a series of timings.
inline double ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};
