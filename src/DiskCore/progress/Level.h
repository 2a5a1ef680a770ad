#pragma once
#include <cstdint>
#include <optional>
#include <string>

// One step of the progression ladder: it begins at `floorBytes` net cleaned bytes and ends where the
// next level begins (`nextBytes`, none for the top level).
struct Level {
    int number = 1;  // 1 to 8
    std::string name;
    uint64_t floorBytes = 0;
    std::optional<uint64_t> nextBytes;

    // How far `bytes` has come from this level's floor to the next floor, 0 to 1. Bytes below the
    // floor count as the floor; the top level (or a next floor not above this one) is always 1.
    double progress(uint64_t bytes) const;

    bool operator==(const Level&) const = default;
};
