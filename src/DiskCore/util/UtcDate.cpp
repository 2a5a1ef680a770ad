/*
 * Converts between seconds since 1970 and UTC text using std::chrono's calendar types. Formatting
 * first forces the number into a range it can print, while parsing checks fixed positions, then
 * digits and ranges, then the ending, and gives up at the first mismatch.
 */
#include "util/UtcDate.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using namespace std::chrono;

// A run of exactly `length` decimal digits at `at` (std::from_chars would also take a shorter run).
std::optional<int> digits(std::string_view text, size_t at, size_t length) {
    // Checked first because substr would quietly return a shorter run at the end of the text.
    if (at + length > text.size()) return std::nullopt;
    int value = 0;
    for (char c : text.substr(at, length)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string UtcDate::format(double secondsSince1970) {
    // NaN and infinities become 1970-01-01T00:00:00Z, since casting them to an integer is
    // undefined.
    double clamped = std::isfinite(secondsSince1970) ? secondsSince1970 : 0;
    clamped = std::fmax(std::fmin(clamped, 253402300799.0), -62135596800.0);  // years 1 to 9999
    // Floor, not truncation: -0.5 becomes -1 and prints 1969-12-31T23:59:59Z.
    const sys_seconds at{seconds{static_cast<long long>(std::floor(clamped))}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{at - day};
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return buf;
}

std::optional<double> UtcDate::parse(std::string_view t, Form form) {
    const bool lenient = form == Form::lenient;
    // The shortest accepted text has 20 characters, so fixed indices up to 19 exist from here on.
    if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':') return std::nullopt;
    if (t[10] != 'T' && !(lenient && t[10] == 't')) return std::nullopt;
    const auto y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
    const auto h = digits(t, 11, 2), mi = digits(t, 14, 2), s = digits(t, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    if (*mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > (lenient ? 60 : 59))
        return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // Strict refuses 2023-02-30 here; lenient lets it through and ends up at 2 March.
    if (!lenient && !date.ok()) return std::nullopt;

    size_t at = 19;
    double fraction = 0;
    if (lenient && t[at] == '.') {
        double scale = 0.1;
        const size_t digitsFrom = ++at;
        // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
        for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, scale /= 10) fraction += (t[at] - '0') * scale;
        if (at == digitsFrom) return std::nullopt;
    }
    int offset = 0;
    // The length tests come first, so a text ending right after its fraction is refused without
    // reading past its end.
    if (at + 1 == t.size() && (t[at] == 'Z' || (lenient && t[at] == 'z'))) {
        offset = 0;
    } else if (lenient && at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && t[at + 3] == ':') {
        const auto oh = digits(t, at + 1, 2), om = digits(t, at + 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        // "+02:00" gives 7200, which is subtracted below: 12:00:00+02:00 is 10:00:00Z.
        offset = (*oh * 3600 + *om * 60) * (t[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // A day past the month's end counts on into the next month (sys_days defines that for days 1 to 31).
    const seconds since1970 = sys_days{date}.time_since_epoch() + hours{*h} + minutes{*mi} + seconds{*s - offset};
    return static_cast<double>(since1970.count()) + fraction;
}

double UtcDate::now() { return duration<double>(system_clock::now().time_since_epoch()).count(); }
