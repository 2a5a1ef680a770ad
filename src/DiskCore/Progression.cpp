/*
 * Maps a byte count to a numbered, named level by scanning a fixed table of floors.
 */
#include "Progression.h"

#include <array>

namespace {

struct LevelRow {
    const char* name;
    uint64_t floor;
};

constexpr std::array<LevelRow, 8> levels = {{
    {"Fresh Start", 0},
    {"Tidy Rookie", 1'000'000'000ULL},
    {"Cache Whisperer", 10'000'000'000ULL},
    {"Tindle Wick", 30'000'000'000ULL},
    {"Disk Tamer", 75'000'000'000ULL},
    {"Clutter Slayer", 150'000'000'000ULL},
    {"Storage Sage", 300'000'000'000ULL},
    {"Bit Legend", 750'000'000'000ULL},
}};

} // namespace

Level Progression::level(uint64_t bytes) {
    size_t at = 0;
    // The last row that passes wins, so floors must ascend from 0: 10'000'000'000 bytes stops at
    // index 2, level 3.
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].floor <= bytes) at = i;
    Level l;
    l.number = static_cast<int>(at) + 1;
    l.name = levels[at].name;
    l.floorBytes = levels[at].floor;
    // The top row has no successor, so nextBytes keeps its default there.
    if (at + 1 < levels.size()) l.nextBytes = levels[at + 1].floor;
    return l;
}
