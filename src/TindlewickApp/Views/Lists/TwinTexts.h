#pragma once
#include "analysis/DuplicateGroup.h"

#include <QString>

#include <cstdint>
#include <vector>

// What the Twins tab writes about a duplicate search's result.
namespace TwinTexts {

// The sum of the groups' wasted bytes, saturating.
uint64_t wastedTotal(const std::vector<DuplicateGroup>& groups);
// "wasted by <n> duplicate groups" (always "groups").
QString stickerLabel(const std::vector<DuplicateGroup>& groups);
// A section's title "<size> x <count>" and its trailing "wastes <wasted>".
QString sectionTitle(const DuplicateGroup& group);
QString sectionTrailing(const DuplicateGroup& group);
// The Twins introduction, in this platform's words.
QString introduction();

} // namespace TwinTexts
