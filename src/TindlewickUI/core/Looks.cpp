/*
 * Maps safety tiers, classifications, file categories and treemap entries to colours, texts and
 * symbol names. The versions for a Classification ask isLeftAlone() first and otherwise hand over
 * to those for its tier, so colour, text and symbol of a badge change together.
 */
#include "core/Looks.h"

#include "core/NameHash.h"

namespace Looks {

// Protected leaves the switch and shares the last return, here and in symbol() and shortText(), so
// a value without a case looks protected and never safe.
InkRef tint(SafetyTier tier) {
    switch (tier) {
    case SafetyTier::safe: return Ink::Name::mint;
    case SafetyTier::review: return Ink::Name::orange;
    case SafetyTier::protected_: break;
    }
    return Ink::Name::red;
}

QString symbol(SafetyTier tier) {
    switch (tier) {
    case SafetyTier::safe: return QStringLiteral("checkmark.circle.fill");
    case SafetyTier::review: return QStringLiteral("questionmark.circle.fill");
    case SafetyTier::protected_: break;
    }
    return QStringLiteral("lock.circle.fill");
}

QString shortText(SafetyTier tier) {
    switch (tier) {
    case SafetyTier::safe: return QStringLiteral("Safe");
    case SafetyTier::review: return QStringLiteral("Review");
    case SafetyTier::protected_: break;
    }
    return QStringLiteral("Protected");
}

bool isLeftAlone(const Classification& c) { return c.tier == SafetyTier::protected_ && !c.rule; }

InkRef tint(const Classification& c) { return isLeftAlone(c) ? InkRef(Ink::Name::lilac) : tint(c.tier); }

QString badgeText(const Classification& c) {
    return isLeftAlone(c) ? QStringLiteral("Left alone") : shortText(c.tier);
}

QString badgeSymbol(const Classification& c) {
    return isLeftAlone(c) ? QStringLiteral("minus.circle.fill") : symbol(c.tier);
}

// A category without a case gets the same light grey as other.
InkRef color(FileCategory category) {
    switch (category.value()) {
    case FileCategory::folder: return Ink::Name::lilac;
    case FileCategory::media: return Ink::Name::pink;
    case FileCategory::code: return Ink::Name::mint;
    case FileCategory::archive: return Rgb{255, 122, 89};
    case FileCategory::app: return Ink::Name::blue;
    case FileCategory::cacheBuild: return Rgb{255, 176, 32};
    case FileCategory::system: return Rgb{201, 201, 201};
    case FileCategory::document: return Ink::Name::cyan;
    case FileCategory::other: break;
    }
    return Rgb{240, 240, 240};
}

// A folder's slot is an index into this list: a new order recolours the folders, and a new length
// must also go into the 6 that treemapColor() passes.
const std::array<Rgb, 6>& treemapPastels() {
    static const std::array<Rgb, 6> pastels = {{
        {183, 156, 255},
        {123, 231, 224},
        {200, 245, 96},
        {255, 184, 163},
        {142, 197, 255},
        {255, 158, 201},
    }};
    return pastels;
}

// Only the name picks a folder's pastel, so folders of the same name share one wherever they lie.
// The lilac that color() gives folders is not used here.
InkRef treemapColor(const EntryInfo& entry) {
    const FileCategory category = FileCategory::of(entry.name, entry.kind, entry.isPackage);
    if (category != FileCategory::folder) return color(category);
    // The slot indexes the array without a check, so it has to lie between 0 and 5.
    return treemapPastels()[static_cast<size_t>(nameSlot(entry.name, 6))];
}

} // namespace Looks
