/*
 * Turns one history batch into the strings its card shows, and words the note on unreadable log
 * lines. Nothing is cached: every result follows from the arguments, plus the user's home folder
 * in the shorter pathLines. Both pathLines overloads go through the same template and differ just
 * in how the home folder is abbreviated, so the cut-off and the closing line stay the same for
 * both.
 */
#include "Lists/HistoryTexts.h"

#include "Common/FormatMediumDate.h"
#include "Model/AbbreviateHome.h"
#include "Common/RowLook.h"

#include <algorithm>

namespace {

// HistoryRowsSource::itemHeight counts lines with its own 3. Change both together, or cards are
// measured for a different number of lines than they paint.
constexpr size_t kShownPaths = 3;

template <typename Abbreviate>
QStringList lines(const HistoryBatch& batch, Abbreviate abbreviate) {
    QStringList out;
    for (size_t i = 0; i < std::min(kShownPaths, batch.paths.size()); ++i)
        out << RowLook::decoded(abbreviate(batch.paths[i]));
    // The sizes are unsigned, so the subtraction relies on this test. Five paths give three lines
    // and "and 2 more"; exactly three give no extra line.
    if (batch.paths.size() > kShownPaths)
        out << QStringLiteral("and ") + QString::number(batch.paths.size() - kShownPaths) + QStringLiteral(" more");
    return out;
}

} // namespace

namespace HistoryTexts {

QString what(const HistoryBatch& batch) {
    QStringList parts;
    if (batch.trashed > 0) parts << QString::number(batch.trashed) + QStringLiteral(" moved to the Trash");
    if (batch.deleted > 0) parts << QString::number(batch.deleted) + QStringLiteral(" deleted for good");
    if (batch.partly > 0) parts << QString::number(batch.partly) + QStringLiteral(" deleted for good in part");
    if (batch.commands > 0)
        parts << QString::number(batch.commands) +
                     (batch.commands == 1 ? QStringLiteral(" command run") : QStringLiteral(" commands run"));
    return parts.join(QStringLiteral(", "));
}

// The undoable count is tested first: with 3 trashed and 1 undoable the card says "1 item can
// still come back." Only when none is left does the trashed count pick the reason, since a batch
// that trashed nothing had nothing to restore.
QString status(const HistoryBatch& batch) {
    if (batch.undoable >= 1)
        return QString::number(batch.undoable) + (batch.undoable == 1 ? QStringLiteral(" item can still come back.")
                                                                      : QStringLiteral(" items can still come back."));
    if (batch.trashed >= 1) return QStringLiteral("Can't be undone: restored already, or the Trash was emptied.");
    return QStringLiteral("Can't be undone.");
}

QString undoingStatus(const HistoryBatch& batch) {
    if (batch.undoable == 1) return QStringLiteral("Putting 1 item back…");
    return QStringLiteral("Putting ") + QString::number(batch.undoable) + QStringLiteral(" items back…");
}

QStringList pathLines(const HistoryBatch& batch, const std::string& home) {
    return lines(batch, [&](const std::string& path) { return abbreviateHome(path, home); });
}

QStringList pathLines(const HistoryBatch& batch) {
    return lines(batch, [](const std::string& path) { return abbreviateUserHome(path); });
}

QString damagedLines(uint64_t count, const QLocale& locale) {
    return locale.toString(qulonglong(count)) +
           (count == 1 ? QStringLiteral(" line of the history log could not be read.")
                       : QStringLiteral(" lines of the history log could not be read."));
}

QString date(const HistoryBatch& batch, const QLocale& locale) { return formatMediumDateTime(batch.date, locale); }

} // namespace HistoryTexts
