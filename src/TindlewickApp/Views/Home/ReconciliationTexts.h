#pragma once
#include "core/Ink.h"
#include "volume/Reconciliation.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The figures and sentences of the "Where did the space go?" sheet, computed from the reconciliation alone.
namespace ReconciliationTexts {

// One part of the stacked bar: its colour, its width in points for the bar's width, and whether a
// divider marks its trailing edge (only when wider than 3 points).
struct Segment {
    Ink::Name color;
    double width = 0;
    bool divider = false;
};
// Seen (mint), not seen (orange), other parts (lilac) and free (white), each scaled against the disk's
// capacity (1 when unknown); not normalised, so a row that adds up to more runs past the bar's end.
std::array<Segment, 4> bar(const Reconciliation& r, double barWidth);

// The scan counted more than the file volumes hold: the "Counted too much" card replaces "Not seen".
bool countedTooMuch(const Reconciliation& r);
// The amount of that card: the difference either way.
uint64_t unseenBytes(const Reconciliation& r);

// A phrase for a volume's role (exact, case-sensitive match).
QString describe(const std::string& role);

// "<n> folders Tindlewick couldn't read".
QString unreadableCause(uint64_t unreadableDirs);
// "and <n> more" under the six listed folders, shown only when more than six are listed; n counts from the
// larger of the scan's count and the list, so it never wraps below zero.
std::optional<QString> moreLine(uint64_t unreadableDirs, size_t listed);
constexpr size_t listedFolders = 6;
// "<n> snapshot(s) holding older copies of changed data".
QString snapshotCause(size_t snapshots);
// The free card's paragraph: the purgeable sentence above 1,000,000 bytes, else the nothing-waiting one.
QString freeNote(uint64_t purgeable);
// The system's message for an error number.
QString errorText(int code);

} // namespace ReconciliationTexts
