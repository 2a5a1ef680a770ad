/*
 * Writes and pre-checks JSON as plain bytes, building no document and keeping nothing between
 * calls.
 */
#include "util/JsonText.h"

#include "util/Utf8Text.h"

bool JsonText::appendString(std::string& out, std::string_view text, bool escapeSlash) {
    if (!Utf8Text::isValid(text)) return false;
    static constexpr char hex[] = "0123456789abcdef";
    // What needs no escape goes in runs (a writer of two records per item removed spends its time here).
    auto plain = [escapeSlash](char c) {
        // The cast matters where char is signed: bytes of multi-byte characters (0x80 and up)
        // would compare as negative and be escaped one by one.
        return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && (c != '/' || !escapeSlash);
    };
    out += '"';
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && plain(text[end])) ++end;
        out.append(text.data() + at, end - at);
        if (end == text.size()) break;
        const char c = text[end];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': out += "\\/"; break;
        default:
            out += "\\u00";
            out += hex[static_cast<unsigned char>(c) >> 4];
            out += hex[static_cast<unsigned char>(c) & 0xF];
        }
        at = end + 1;
    }
    out += '"';
    return true;
}

bool JsonText::nestsAtMost(std::string_view bytes, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : bytes) {
        if (inString) {
            // The byte after a backslash is passed over whatever it is, so an escaped quote does
            // not end the string, and an escaped backslash does not escape the quote behind it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[[" fails at its third bracket, while "[][][]" never gets past
            // depth 1.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}
