#pragma once
#include "core/PieCenter.h"
#include "core/PieSliceKind.h"
#include "core/PieSliceLayout.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// The pie's words, worked out from the model's state: pure, so every rule is checked as a table.
namespace PieTexts {

// The two lines of the dial: an optional big top line and the line under it.
struct CentreLines {
    std::optional<QString> top;
    QString bottom;
    bool operator==(const CentreLines&) const = default;
};

// The bytes of the safe slices not yet swept.
uint64_t safeLeft(const std::vector<PieSliceLayout>& slices, const std::set<int>& swept);

// The dial's lines: the bytes still to sweep while the dial is hovered and some are left; otherwise what
// the model's centre says. `hovered` and `swept` tell whether a hovered safe slice is already swept.
// `gone`: the swept slices whose items had all gone before the sweep ("Already gone", not "Swept").
CentreLines centreLines(bool centreHovered, uint64_t safeLeft, const PieCenter& center, std::optional<int> hovered,
                        const std::set<int>& swept, const std::set<int>& gone = {});
// A slice's reason as shown: through displayName, with the rules' code marks (`npm install`) left out and
// their words kept.
QString reasonText(const std::string& reason);

// "Checked 9 days ago", "Checked 1 day ago".
QString staleNote(int64_t days);
// "1 item", "3 items".
QString itemCount(int64_t count);

// The symbol of a slice by its name.
QString icon(const PieSliceKind& kind);
// The chip's label: one or two lines, joined by "\n"; a name from the file goes through displayName first,
// so its own line breaks show as "␊" and never add a line.
QString shortName(const PieSliceKind& kind);
// The chip's size line: the needs-call count, "Swept" once done ("Already gone" when nothing was left to
// move), else the slice's bytes.
QString sizeText(const PieSliceKind& kind, bool done, bool gone = false);

} // namespace PieTexts
