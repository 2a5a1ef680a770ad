/*
 * Builds a medium date format from the locale's long one, which keeps that locale's order and
 * punctuation, and formats local time with it.
 */
#include "Common/FormatMediumDate.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

QDateTime at(double seconds) { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000)); }

// The locale's long date format with the weekday dropped and full month names abbreviated.
QString mediumFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,،]?\\s*"));
    // "dddd, MMMM d, yyyy" loses "dddd, " here and becomes "MMM d, yyyy" on the next line.
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

QString formatMediumDate(double seconds, const QLocale& locale) {
    return locale.toString(at(seconds).date(), mediumFormat(locale));
}

QString formatMediumDateTime(double seconds, const QLocale& locale) {
    const QDateTime t = at(seconds);
    return formatMediumDate(seconds, locale) + QStringLiteral(", ") + locale.toString(t.time(), QLocale::ShortFormat);
}
