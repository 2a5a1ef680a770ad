#pragma once
#include "Badge.h"
#include "BadgeID.h"
#include "ProgressStats.h"

#include <set>

// The badges: their texts and which ones a set of progress figures earns.
class Achievements {
public:
    Achievements() = delete;

    static Badge info(BadgeID id);
    // Ordered by declaration order of BadgeID.
    static std::set<BadgeID> earned(const ProgressStats& stats);
};
