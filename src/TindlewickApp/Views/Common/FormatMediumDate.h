#pragma once
#include <QLocale>
#include <QString>

// A date with year, abbreviated month name and day, in the order and punctuation of the locale ("Dec 16,
// 2026"); shared by the folder listing and the inspector. `seconds` counts from 1970 in local time.
QString formatMediumDate(double seconds, const QLocale& locale = QLocale());
// The same date followed by the locale's short time ("Dec 16, 2026, 3:08 PM").
QString formatMediumDateTime(double seconds, const QLocale& locale = QLocale());
