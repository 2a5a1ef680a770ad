/*
 * Turns a reconciliation's byte counts into bar widths and sentences, without widgets or state.
 * The bar and the cards call the same functions on the same numbers, which keeps their figures in
 * step.
 */
#include "Home/ReconciliationTexts.h"

#include "Common/Words.h"
#include "core/FormatBytes.h"

#include <algorithm>
#include <system_error>

namespace ReconciliationTexts {

namespace {

// The scale must not be zero; bar() sees to that. An amount of 250 on a scale of 1000 in a bar 600
// wide gives 150.
Segment segment(Ink::Name color, double amount, double barWidth, double scale) {
    const double width = barWidth * amount / scale;
    return Segment{color, std::max(width, 0.0), width > 3};
}

} // namespace

// With 700 in the file volumes, 650 scanned, a capacity of 1000 and a width of 600, seen is 390
// wide and not seen 30. If 720 were scanned, seen would stop at 700, or 420 wide, and not seen
// would be 0.
std::array<Segment, 4> bar(const Reconciliation& r, double barWidth) {
    const uint64_t files = r.fileVolumesBytes();
    const double seen = double(std::min(r.scanned, files));
    // Signed, so an overcount goes below zero and is clamped on the next line instead of wrapping
    // to a huge value.
    const int64_t missing = int64_t(files) - int64_t(r.scanned);
    const double notSeen = double(std::max<int64_t>(missing, 0));
    const double scale = r.containerTotal == 0 ? 1.0 : double(r.containerTotal);
    return {segment(Ink::Name::mint, seen, barWidth, scale), segment(Ink::Name::orange, notSeen, barWidth, scale),
            segment(Ink::Name::lilac, double(r.otherVolumesBytes()), barWidth, scale),
            segment(Ink::Name::paper, double(r.containerFree), barWidth, scale)};
}

bool countedTooMuch(const Reconciliation& r) { return r.scanned > r.fileVolumesBytes(); }

// Subtracts the smaller from the larger, since the operands are unsigned and would wrap the other
// way round.
uint64_t unseenBytes(const Reconciliation& r) {
    const uint64_t files = r.fileVolumesBytes();
    return r.scanned > files ? r.scanned - files : files - r.scanned;
}

QString describe(const std::string& role) {
    if (role == "Preboot") return words("startup files for macOS and updates");
    if (role == "Recovery") return words("the system you boot into to reinstall macOS");
    if (role == "VM") return words("swap and sleep image, macOS's extra memory");
    if (role == "Update") return words("staging area for macOS updates");
    if (role == "Reserved") return QStringLiteral("kept back by the file system for the administrator");
    if (role == "Unallocated") return QStringLiteral("space no partition uses");
    return QStringLiteral("another volume on this disk");
}

QString unreadableCause(uint64_t unreadableDirs) {
    return QString::number(unreadableDirs) + QStringLiteral(" folders Tindlewick couldn't read");
}

// Here listed is the length of the whole list, not the number of rows drawn. With 9 in the list
// and a scan count of 2, the result is "and 3 more".
std::optional<QString> moreLine(uint64_t unreadableDirs, size_t listed) {
    if (listed <= listedFolders) return std::nullopt;
    const uint64_t counted = std::max<uint64_t>(unreadableDirs, listed);
    return QStringLiteral("and ") + QString::number(counted - listedFolders) + QStringLiteral(" more");
}

QString snapshotCause(size_t snapshots) {
    return QString::number(snapshots) + (snapshots == 1 ? QStringLiteral(" snapshot") : QStringLiteral(" snapshots")) +
           QStringLiteral(" holding older copies of changed data");
}

QString freeNote(uint64_t purgeable) {
    if (purgeable > 1'000'000)
        return QStringLiteral("Another ") + formatBytes(purgeable) +
               words(" is counted as used but macOS clears it automatically when it needs room. Finder includes it "
                     "as available.");
    return QStringLiteral("Nothing is waiting to be cleared automatically right now.");
}

// The generic category reads the code as an errno value, so EACCES gives the text for a denied
// permission.
QString errorText(int code) { return QString::fromStdString(std::generic_category().message(code)); }

} // namespace ReconciliationTexts
