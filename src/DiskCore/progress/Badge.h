#pragma once
#include "progress/BadgeID.h"

#include <string>

// The texts of one badge; `symbol` names the symbol image drawn beside it.
struct Badge {
    BadgeID id = BadgeID::firstClean;
    std::string title;
    std::string detail;
    std::string symbol;

    bool operator==(const Badge&) const = default;
};
