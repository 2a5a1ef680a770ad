/*
 * Turns duplicate groups into the short strings of the Twins tab, joining counts with sizes
 * written by formatBytes. Nothing is kept between calls, so each result reflects just the groups
 * passed in.
 */
#include "Lists/TwinTexts.h"

#include "Model/LinuxWords.h"
#include "core/FormatBytes.h"
#include "util/SaturatingAdd.h"

namespace TwinTexts {

uint64_t wastedTotal(const std::vector<DuplicateGroup>& groups) {
    uint64_t total = 0;
    // No groups give 0, and a sum too large for 64 bits stays at the maximum instead of wrapping
    // round to a small figure.
    for (const auto& g : groups) total = saturatingAdd(total, g.wastedBytes());
    return total;
}

QString stickerLabel(const std::vector<DuplicateGroup>& groups) {
    return QStringLiteral("wasted by ") + QString::number(groups.size()) + QStringLiteral(" duplicate groups");
}

QString sectionTitle(const DuplicateGroup& group) {
    return formatBytes(group.size) + QStringLiteral(" x ") + QString::number(group.files.size());
}

QString sectionTrailing(const DuplicateGroup& group) { return QStringLiteral("wastes ") + formatBytes(group.wastedBytes()); }

QString introduction() {
    const std::string_view text = LinuxWords::forText(
        "Looks for identical files in your own folders, skipping Library, hidden folders and apps. It reads file "
        "contents, so it can take a minute.");
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace TwinTexts
