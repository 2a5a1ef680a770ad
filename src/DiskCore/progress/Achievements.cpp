/*
 * Derives badges from progress figures and supplies the texts shown for each one. The earned set
 * is worked out afresh on every call and nothing is remembered, so a badge tied to net bytes can
 * drop out again once restores lower the total.
 */
#include "progress/Achievements.h"

Badge Achievements::info(BadgeID id) {
    switch (id) {
    case BadgeID::firstClean:
        return {id, "First sweep", "Cleaned something for the first time.", "sparkles"};
    case BadgeID::tenGB:
        return {id, "10 GB club", "Cleaned 10 GB in total.", "10.circle.fill"};
    case BadgeID::fiftyGB:
        return {id, "50 GB club", "Cleaned 50 GB in total.", "50.circle.fill"};
    case BadgeID::undoHero:
        return {id, "Safety net", "Used Undo. That's what it's for.", "arrow.uturn.backward.circle.fill"};
    case BadgeID::twinHunter:
        return {id, "Twin hunter", "Searched for duplicate files.", "doc.on.doc.fill"};
    case BadgeID::fullAccess:
        return {id, "Full picture", "Gave Tindlewick Full Disk Access.", "eye.fill"};
    case BadgeID::devBroom:
        return {id, "Dev broom", "Cleared 5 GB of developer leftovers.", "hammer.fill"};
    }
    // Reached only for a value outside the enum, because every case above returns.
    return {id, "", "", ""};
}

std::set<BadgeID> Achievements::earned(const ProgressStats& s) {
    std::set<BadgeID> out;
    if (s.cleanedBytes > 0) out.insert(BadgeID::firstClean);
    // Limits are decimal gigabytes, inclusive and tested independently: exactly 50'000'000'000
    // bytes gives firstClean, tenGB and fiftyGB together.
    if (s.cleanedBytes >= 10'000'000'000ULL) out.insert(BadgeID::tenGB);
    if (s.cleanedBytes >= 50'000'000'000ULL) out.insert(BadgeID::fiftyGB);
    if (s.hasRestored) out.insert(BadgeID::undoHero);
    if (s.ranDuplicates) out.insert(BadgeID::twinHunter);
    if (s.hasFullDiskAccess) out.insert(BadgeID::fullAccess);
    if (s.devCacheBytes >= 5'000'000'000ULL) out.insert(BadgeID::devBroom);
    return out;
}
