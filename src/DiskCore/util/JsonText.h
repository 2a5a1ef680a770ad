#pragma once
#include <string>
#include <string_view>

// JSON strings written by hand where a file's exact byte form matters or a writer runs per item.
class JsonText {
public:
    // Appends `text` as a JSON string: the quote, the backslash and every control character escaped (the
    // short escapes for backspace, form feed, newline, return and tab, the others as \u00xx), "/" as "\/"
    // when `escapeSlash`, everything else as it stands. False, with nothing appended, when `text` is not
    // valid UTF-8.
    static bool appendString(std::string& out, std::string_view text, bool escapeSlash = false);
};
