#pragma once
#include <optional>
#include <string>

// Dates as the shared files write them: "yyyy-MM-ddTHH:mm:ssZ" in UTC, whole seconds.
// Times are seconds since 1970 as doubles, like everywhere else in the core.
class UtcDate {
public:
    // Fractions of a second are dropped (rounded toward the past).
    static std::string format(double secondsSince1970);
    // Strict: exactly that form with valid field ranges; nothing for any other text.
    static std::optional<double> parse(const std::string& text);
    // The current time, seconds since 1970.
    static double now();
};
