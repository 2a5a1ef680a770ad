#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Byte-level text helpers that look at ASCII only: every other byte (UTF-8 included) passes unchanged, so
// they are safe on file names, which are bytes.
class AsciiText {
public:
    static constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    // The text with its ASCII letters lower-cased.
    static std::string lowered(std::string_view text);
    static void lowerInPlace(std::string& text);

    // The value of a run of hexadecimal digits (either case), e.g. the two of a "%2F" escape or the four of
    // a "\u00e9" escape. Nothing when the run is empty, holds anything but digits (no sign, no "0x", no
    // spaces) or does not fit 32 bits.
    static std::optional<uint32_t> hexNumber(std::string_view digits);
};
