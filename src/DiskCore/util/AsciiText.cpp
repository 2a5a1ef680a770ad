/*
 * Lower-cases ASCII letters byte by byte and reads runs of hexadecimal digits strictly.
 */
#include "util/AsciiText.h"

#include <charconv>

std::string AsciiText::lowered(std::string_view text) {
    std::string out(text);
    lowerInPlace(out);
    return out;
}

void AsciiText::lowerInPlace(std::string& text) {
    for (char& c : text) c = lower(c);
}

std::optional<uint32_t> AsciiText::hexNumber(std::string_view digits) {
    uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    // from_chars stops quietly at the first non-digit: "2G" yields 2 with `stop` before `end`,
    // hence refused.
    if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}
