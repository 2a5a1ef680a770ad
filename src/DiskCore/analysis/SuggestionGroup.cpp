/*
 * Adds up sizes afresh on each call, so changes to `items` count at once.
 */
#include "analysis/SuggestionGroup.h"

uint64_t SuggestionGroup::totalBytes() const {
    uint64_t sum = 0;
    for (const auto& s : items) sum += s.bytes;
    return sum;
}

uint64_t SuggestionGroup::safeBytes() const {
    uint64_t sum = 0;
    // Safe items of 5 and 3 bytes, the second cleaned by command, give 5.
    for (const auto& s : items)
        if (s.classification.tier == SafetyTier::safe && !s.cleanedByCommand()) sum += s.bytes;
    return sum;
}
