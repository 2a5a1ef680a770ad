#pragma once
#include "Model/HistoryBatch.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

// What a History card says about one cleanup batch.
namespace HistoryTexts {

// "3 moved to the Trash, 2 deleted for good, 1 deleted for good in part, 1 command run": the non-zero
// counts, joined; empty for none.
QString what(const HistoryBatch& batch);
// Whether it can still be undone: "<n> item(s) can still come back.", else why not.
QString status(const HistoryBatch& batch);
// While the batch's items are being put back: "Putting <n> items back…".
QString undoingStatus(const HistoryBatch& batch);
// The first three paths with `home` shown as "~", then "and <n> more" when there are more.
QStringList pathLines(const HistoryBatch& batch, const std::string& home);
QStringList pathLines(const HistoryBatch& batch);
// Under the title while the audit log holds lines that are not records: "1 line of the history log could
// not be read.", "3 lines of the history log could not be read." (the count with the locale's grouping).
QString damagedLines(uint64_t count, const QLocale& locale = QLocale());
// The card's date: the medium date and the locale's short time, in local time.
QString date(const HistoryBatch& batch, const QLocale& locale = QLocale());

} // namespace HistoryTexts
