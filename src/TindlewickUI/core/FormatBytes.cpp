/*
 * Finds the largest unit the count reaches, rounds to that unit's decimals in integers, and goes
 * one unit up when the rounded number reaches 1000. Floating point is never used, so the borders
 * between units are exact.
 */
#include "core/FormatBytes.h"

#include <array>
#include <limits>

namespace {

struct Unit {
    const char* name;
    uint64_t size;
    int decimals;
};

// Sizes must ascend, since the search stops at the first unit that is too large, and each must
// divide evenly by its power of ten.
constexpr std::array<Unit, 6> kUnits = {{
    {"KB", 1'000ULL, 0},
    {"MB", 1'000'000ULL, 1},
    {"GB", 1'000'000'000ULL, 2},
    {"TB", 1'000'000'000'000ULL, 2},
    {"PB", 1'000'000'000'000'000ULL, 2},
    {"EB", 1'000'000'000'000'000'000ULL, 2},
}};

uint64_t pow10(int n) {
    uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

} // namespace

QString formatBytes(uint64_t bytes, const QLocale& locale) {
    const uint64_t v = std::min<uint64_t>(bytes, uint64_t(std::numeric_limits<int64_t>::max()));
    if (v == 1) return QStringLiteral("1 byte");
    if (v < 1000) return QStringLiteral("%1 bytes").arg(v);

    size_t u = 0;
    while (u + 1 < kUnits.size() && v >= kUnits[u + 1].size) ++u;
    for (;; ++u) {
        const Unit& unit = kUnits[u];
        const uint64_t scale = pow10(unit.decimals);
        // For 1,250,000 bytes in MB the step is 100,000 and rounded is 1,300,000 / 100,000 = 13,
        // shown as 1.3.
        const uint64_t step = unit.size / scale;            // value of the last shown digit, in bytes
        const uint64_t rounded = (v + step / 2) / step;     // v <= INT64_MAX, so this cannot overflow
        if (rounded >= 1000 * scale && u + 1 < kUnits.size()) continue;  // 999.95 MB rounds to 1 GB
        uint64_t whole = rounded / scale;
        uint64_t fraction = rounded % scale;
        int digits = unit.decimals;
        while (digits > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        QString text = QString::number(whole);
        // Padding to the digits left keeps inner zeros: 1,050,000,000 bytes leaves fraction 5 with
        // two digits, so it reads 1.05 GB and not 1.5 GB.
        if (digits > 0)
            text += locale.decimalPoint() + QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
        return text + QLatin1Char(' ') + QLatin1String(unit.name);
    }
}
