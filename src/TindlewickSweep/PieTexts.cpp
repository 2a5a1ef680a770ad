/*
 * Turns the state of the pie into words and symbol names. Plain functions take slices, the
 * centre's state and sets of slice ids, and return strings without keeping any state, so the same
 * input gives the same text. PieView feeds them from its model each time it paints a chip or the
 * dial. Where several rules could match, their order decides, and needs-call slices are answered
 * before the slice data is read.
 */
#include "PieTexts.h"

#include "core/DisplayName.h"
#include "core/FormatBytes.h"
#include "sweep/SweepSnapshot.h"

namespace PieTexts {

namespace {

// The file is user-writable: a name shows its line breaks and direction marks instead of obeying them.
QString nameOf(const PieSliceKind& kind) { return displayName(kind.slice().name); }
// Compares the raw name, not the shown one, so the match is exact and case-sensitive.
bool isOther(const PieSliceKind& kind) { return kind.slice().name == SweepSnapshot::otherName; }
QString twoLines(const char* top, const char* bottom) {
    return QString::fromLatin1(top) + u'\n' + QString::fromLatin1(bottom);
}

} // namespace

// Needs-call and already swept slices add nothing: safe slices of 3 and 5 bytes with the second
// swept give 3.
uint64_t safeLeft(const std::vector<PieSliceLayout>& slices, const std::set<int>& swept) {
    uint64_t sum = 0;
    for (const PieSliceLayout& s : slices)
        if (s.kind.isSafe() && !swept.count(s.id)) sum += s.kind.slice().bytes;
    return sum;
}

// Only exactly 1 is singular, so 0 reads "0 days".
QString staleNote(int64_t days) {
    return QStringLiteral("Checked %1 day%2 ago").arg(days).arg(days == 1 ? "" : "s");
}

QString itemCount(int64_t count) { return QStringLiteral("%1 item%2").arg(count).arg(count == 1 ? "" : "s"); }

QString reasonText(const std::string& reason) { return displayName(reason).remove(u'`'); }

// The first rule that applies wins. Once the free and message cases are ruled out, the centre must
// hold a hovered slice, because it is dereferenced unchecked.
CentreLines centreLines(bool centreHovered, uint64_t left, const PieCenter& center, std::optional<int> hovered,
                        const std::set<int>& swept, const std::set<int>& gone) {
    if (centreHovered && left > 0) return {formatBytes(left), QStringLiteral("Sweep every safe slice")};
    // A known age replaces the usual word under the free space.
    if (const auto* free = center.free())
        return {free->text, free->staleDays ? staleNote(*free->staleDays) : free->word};
    if (const auto* message = center.message()) return {std::nullopt, message->text};
    const PieSliceKind& kind = center.hovered()->kind;
    if (kind.isNeedsCall()) return {itemCount(kind.count()), QStringLiteral("Opens Tindlewick")};
    const bool done = hovered && swept.count(*hovered);
    if (done && gone.count(*hovered)) return {formatBytes(kind.slice().bytes), QStringLiteral("Already gone")};
    return {formatBytes(kind.slice().bytes), done ? QStringLiteral("Swept") : reasonText(kind.slice().reason)};
}

// Words match anywhere in the lowercased name and the first hit wins: "Build logs" gets the
// hammer, not the stack.
QString icon(const PieSliceKind& kind) {
    if (kind.isNeedsCall()) return QStringLiteral("questionmark.circle");
    const QString lower = nameOf(kind).toLower();
    if (lower.contains(u"developer") || lower.contains(u"build")) return QStringLiteral("hammer");
    if (lower.contains(u"log") || lower.contains(u"cache")) return QStringLiteral("square.stack.3d.up");
    if (lower.contains(u"depend")) return QStringLiteral("shippingbox");
    if (lower.contains(u"download") || lower.contains(u"install")) return QStringLiteral("arrow.down.circle");
    if (lower.contains(u"trash")) return QStringLiteral("trash");
    if (isOther(kind)) return QStringLiteral("sparkles");
    return QStringLiteral("folder");
}

QString shortName(const PieSliceKind& kind) {
    if (kind.isNeedsCall()) return twoLines("Needs", "call");
    const QString name = nameOf(kind);
    const QString lower = name.toLower();
    if (lower.contains(u"developer") || lower.contains(u"build")) return twoLines("Dev", "build");
    if (lower.contains(u"stale") || lower.contains(u"depend")) return twoLines("Old", "deps");
    // Must come before the single tests for cache and log, which would otherwise catch a name
    // holding both.
    if (lower.contains(u"cache") && lower.contains(u"log")) return twoLines("App", "caches");
    if (lower.contains(u"cache")) return QStringLiteral("Caches");
    if (lower.contains(u"log")) return QStringLiteral("Logs");
    if (lower.contains(u"download")) return QStringLiteral("Downloads");
    if (isOther(kind)) return twoLines("Other", "safe");
    // Without a known word the name breaks after its first word: "Old video files" gives "Old"
    // over "video files".
    QStringList pieces = name.split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return name;
    const QString first = pieces.takeFirst();
    return first + u'\n' + pieces.join(u' ');
}

// `gone` counts only together with `done`; alone it leaves the bytes showing.
QString sizeText(const PieSliceKind& kind, bool done, bool gone) {
    if (kind.isNeedsCall()) return itemCount(kind.count());
    if (done && gone) return QStringLiteral("Already gone");
    if (done) return QStringLiteral("Swept");
    return formatBytes(kind.slice().bytes);
}

} // namespace PieTexts
