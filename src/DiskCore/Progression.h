#pragma once
#include "Level.h"

#include <cstdint>

// The level ladder and the progress figures computed from the audit log.
class Progression {
public:
    Progression() = delete;

    // The level whose floor is the highest one not above `bytes` (a floor is reached at exactly its value).
    static Level level(uint64_t bytes);
};
