/*
 * Turns suggestions, the report and the set of ticked ids into texts and flags, without touching
 * widgets or the model. Both bars take their sizes from picks, which matches ticked ids against
 * the report's groups. Clean bar values start out hidden and are filled in only when there is
 * something to offer.
 */
#include "Lists/CleanTexts.h"

#include "Lists/PathParts.h"
#include "Common/RowLook.h"
#include "analysis/Suggester.h"
#include "core/FormatBytes.h"
#include "util/SaturatingAdd.h"

#include <unordered_set>

namespace CleanTexts {

QString ageLine(const Suggestion& s) {
    const QString n = QString::number(s.ageDays);
    // The large-old group is tested first, so an age of 0 there reads "opened 0 days ago" or
    // "dated 0 days ago", not "today".
    if (s.group == Suggester::largeOldGroupName)
        return (s.ageIsLastOpened ? QStringLiteral("opened ") : QStringLiteral("dated ")) + n + QStringLiteral(" days ago");
    if (s.ageDays == 0) return QStringLiteral("today");
    return n + (s.ageDays == 1 ? QStringLiteral(" day old") : QStringLiteral(" days old"));
}

QString title(const Suggestion& s) {
    if (s.classification.rule) return QString::fromStdString(s.classification.rule->name);
    return RowLook::decoded(PathParts::lastComponent(s.path));
}

Picks picks(const SuggestionReport& report, const std::set<int64_t>& checked) {
    Picks p;
    if (checked.empty()) return p;
    const std::unordered_set<int64_t> ticked(checked.begin(), checked.end());
    for (const auto& group : report.groups)
        for (const auto& s : group.items)
            if (ticked.contains(s.entry.id)) {
                ++p.count;
                // A sum too large for 64 bits stays at the maximum instead of wrapping round to a
                // small size.
                p.bytes = saturatingAdd(p.bytes, s.bytes);
            }
    return p;
}

ActionBar actionBar(const SuggestionReport& report, const std::set<int64_t>& checked) {
    ActionBar bar;
    bar.clearEnabled = bar.cleanEnabled = !checked.empty();
    // The number is the size of `checked`, the bytes come from the report. With ids 1, 2 and 9
    // ticked and only 1 and 2 in the report, this says "3 picked" with the bytes of two, while the
    // clean bar says "2 picked".
    if (!checked.empty())
        bar.pickedText = QString::number(checked.size()) + QStringLiteral(" picked, ") +
                         formatBytes(picks(report, checked).bytes);
    return bar;
}

CleanBar cleanBar(const std::optional<SuggestionReport>& report, const std::set<int64_t>& checked) {
    CleanBar bar;
    if (!report) return bar;
    const Picks p = picks(*report, checked);
    // Tests the count, not the bytes, so picked items of 0 bytes still show the bar.
    if (p.count == 0 && report->safeBytes == 0) return bar;
    bar.visible = true;
    // Caption, amount, button text and the action behind the button all follow this one flag, so
    // they cannot disagree.
    bar.cleansPicks = p.count > 0;
    bar.showClearPicks = bar.cleansPicks;
    bar.amount = formatBytes(bar.cleansPicks ? p.bytes : report->safeBytes);
    bar.caption = bar.cleansPicks ? QString::number(p.count) + QStringLiteral(" picked") : QStringLiteral("safe to clear");
    bar.button = bar.cleansPicks ? QStringLiteral("Clean picked") : QStringLiteral("Clean safe items");
    return bar;
}

} // namespace CleanTexts
