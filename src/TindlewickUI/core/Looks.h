#pragma once
#include "core/InkRef.h"
#include "core/Rgb.h"

#include "index/EntryInfo.h"
#include "index/FileCategory.h"
#include "rules/Classification.h"
#include "rules/SafetyTier.h"

#include <QString>

#include <array>

// How the core's types look on screen. Ink names follow the current look when resolved; the fixed colours
// are the same in both looks.
namespace Looks {

// Safety tiers: mint / orange / red; "checkmark.circle.fill" / "questionmark.circle.fill" /
// "lock.circle.fill"; "Safe" / "Review" / "Protected".
InkRef tint(SafetyTier tier);
QString symbol(SafetyTier tier);
QString shortText(SafetyTier tier);

// A classification is left alone when it is protected only by the fallback (protected, no rule): lilac,
// "Left alone", "minus.circle.fill". Otherwise it looks like its tier.
bool isLeftAlone(const Classification& c);
InkRef tint(const Classification& c);
QString badgeText(const Classification& c);
QString badgeSymbol(const Classification& c);

// The colour of a file category.
InkRef color(FileCategory category);

// The six folder pastels of the treemap, the same in both looks.
const std::array<Rgb, 6>& treemapPastels();
// A cell's colour: its category's colour, or for a folder the pastel its name hashes to, so a folder keeps
// its colour from scan to scan.
InkRef treemapColor(const EntryInfo& entry);

} // namespace Looks
