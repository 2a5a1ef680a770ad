#pragma once
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

// What a benchmark prints beside its runs' figures: the time of a run, the median of the runs, and the
// machine's load.

// Seconds from `start` to now, on the steady clock.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle value, or the mean of the two middle ones for an even count; 0 for none.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line.substr(0, line.find(' ', line.find(' ', line.find(' ') + 1) + 1));
}
