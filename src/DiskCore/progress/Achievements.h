#pragma once
#include "progress/Badge.h"
#include "progress/BadgeID.h"
#include "progress/ProgressStats.h"

#include <set>

// The badges: their texts and which ones a set of progress figures earns.
class Achievements {
public:
    Achievements() = delete;

    static Badge info(BadgeID id);
    // Ordered by declaration order of BadgeID.
    static std::set<BadgeID> earned(const ProgressStats& stats);
};
