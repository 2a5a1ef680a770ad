#pragma once
#include <string>
#include <string_view>

// JSON strings written by hand where a file's exact byte form matters or a writer runs per item, and the
// nesting check every reader of an outside JSON document makes before parsing it.
class JsonText {
public:
    // The deepest nesting any reader of ours accepts: the documents we read nest a few levels; a parser
    // given millions of "[" builds that many values before it finds the end missing.
    static constexpr int deepestNesting = 64;

    // Whether the brackets of `bytes` (outside strings) nest no deeper than `limit`: one pass that stops at
    // the first bracket too deep, with nothing allocated.
    static bool nestsAtMost(std::string_view bytes, int limit = deepestNesting);

    // Appends `text` as a JSON string: the quote, the backslash and every control character escaped (the
    // short escapes for backspace, form feed, newline, return and tab, the others as \u00xx), "/" as "\/"
    // when `escapeSlash`, everything else as it stands. False, with nothing appended, when `text` is not
    // valid UTF-8.
    static bool appendString(std::string& out, std::string_view text, bool escapeSlash = false);
};
