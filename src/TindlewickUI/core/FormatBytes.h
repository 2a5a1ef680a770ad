#pragma once
#include <QLocale>
#include <QString>

#include <cstdint>

// The one text of a byte count shown to the user, in decimal units: "0 bytes", "1 byte", "N bytes" below
// 1,000; then KB with no decimals, MB with one, GB, TB, PB and EB with two. Rounded half up in integers,
// trailing zeros dropped, the unit chosen after rounding (999,500 bytes is "1 MB"), the locale's decimal
// sign. Counts above INT64_MAX read as INT64_MAX. Toasts embed these texts, so they are pinned.
QString formatBytes(uint64_t bytes, const QLocale& locale = QLocale());
