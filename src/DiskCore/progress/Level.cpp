/*
 * Works out how much of a level is covered, keeping the unsigned subtraction from wrapping.
 */
#include "progress/Level.h"

#include <algorithm>
#include <cmath>

double Level::progress(uint64_t bytes) const {
    if (!nextBytes || *nextBytes <= floorBytes) return 1.0;
    // Floor 10, next 30 and bytes 15 give done 5 and share 0.25; bytes 4 give 0.
    const uint64_t done = bytes - std::min(floorBytes, bytes);
    const double share = static_cast<double>(done) / static_cast<double>(*nextBytes - floorBytes);
    if (std::isnan(share)) return 0.0;
    return std::clamp(share, 0.0, 1.0);
}
