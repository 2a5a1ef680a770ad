#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Small helpers for byte strings that should be UTF-8 text (file names are bytes on Linux).
class Utf8Text {
public:
    // True when every byte belongs to a well-formed UTF-8 sequence (no overlong forms, no surrogates).
    static bool isValid(std::string_view bytes);
    // The bytes with every invalid sequence replaced by U+FFFD.
    static std::string repaired(std::string_view bytes);
    // The last `count` characters (code points) of a text, or all of it when it is shorter.
    static std::string lastCharacters(std::string_view text, size_t count);
};
