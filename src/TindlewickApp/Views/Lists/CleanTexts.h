#pragma once
#include "analysis/Suggestion.h"
#include "analysis/SuggestionReport.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>

// What the Clean tab's action bar and the clean bar show, as plain values. The two count picks differently:
// the action bar counts the ids in `checked`, the clean bar only the report's suggestions among them. Both
// sizes sum the report's picked suggestions alone.
namespace CleanTexts {

// The age line of a suggestion row: "opened <n> days ago" / "dated <n> days ago" in the large-old group,
// else "1 day old", "<n> days old", or "today" for 0.
QString ageLine(const Suggestion& s);
// A row's title: its rule's name, else the last component of its path.
QString title(const Suggestion& s);

struct Picks {
    int count = 0;       // the report's suggestions whose id is in `checked`
    uint64_t bytes = 0;  // their bytes, saturating
};
// One pass over the report's suggestions, testing each id against a hash set of `checked`.
Picks picks(const SuggestionReport& report, const std::set<int64_t>& checked);

struct ActionBar {
    bool clearEnabled = false;
    bool cleanEnabled = false;
    QString pickedText;  // "<n> picked, <size>", empty (hidden) while nothing is ticked
};
ActionBar actionBar(const SuggestionReport& report, const std::set<int64_t>& checked);

struct CleanBar {
    bool visible = false;
    QString amount;          // the picked bytes, else the safe bytes
    QString caption;         // "<n> picked", else "safe to clear"
    bool showClearPicks = false;
    QString button;          // "Clean picked", else "Clean safe items"
    bool cleansPicks = false;  // the button cleans the picks as they are; else it ticks all safe first
};
CleanBar cleanBar(const std::optional<SuggestionReport>& report, const std::set<int64_t>& checked);

} // namespace CleanTexts
