#pragma once
#include <optional>
#include <string>
#include <string_view>

// Dates as the shared files write them: "yyyy-MM-ddTHH:mm:ssZ" in UTC, whole seconds.
// Times are seconds since 1970 as doubles, like everywhere else in the core.
class UtcDate {
public:
    enum class Form {
        // Exactly "yyyy-MM-ddTHH:mm:ssZ" with valid field ranges (the day within its month).
        strict,
        // The desktop's bookmark files: also a fraction of a second, an offset "+hh:mm"/"-hh:mm" instead of
        // "Z", lower-case "t" and "z", a leap second, and any day 1 to 31 (counted on past the month's end).
        lenient,
    };

    // Fractions of a second are dropped (rounded toward the past).
    static std::string format(double secondsSince1970);
    // Nothing for a text not in the form.
    static std::optional<double> parse(std::string_view text, Form form = Form::strict);
    // The current time, seconds since 1970: the one clock the core reads for dates.
    static double now();
};
