#include "util/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace {

// By hand: util links no Qt, and the check must work on raw bytes with nothing decoded or copied.
// Length of the well-formed sequence at `i`, or 0 when the byte there does not start one.
size_t sequenceAt(const unsigned char* s, size_t n, size_t i) {
    unsigned char c = s[i];
    size_t len = 0;
    uint32_t min = 0;
    uint32_t cp = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    if (i + len > n) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

bool Utf8Text::isValid(std::string_view bytes) {
    // Paths are checked several times per item removed and are mostly ASCII: runs of it are passed over
    // eight bytes at a time, and only a byte with its high bit set is decoded.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        for (std::uint64_t word = 0; i + sizeof word <= n; i += sizeof word) {
            std::memcpy(&word, s + i, sizeof word);
            if (word & 0x8080808080808080ULL) break;
        }
        while (i < n && s[i] < 0x80) ++i;
        if (i == n) break;
        const size_t len = sequenceAt(s, n, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string Utf8Text::repaired(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        size_t len = sequenceAt(s, bytes.size(), i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string Utf8Text::lastCharacters(std::string_view text, size_t count) {
    size_t start = text.size();
    size_t seen = 0;
    while (start > 0 && seen < count) {
        --start;
        // A continuation byte belongs to the character that starts further left.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
    }
    return std::string(text.substr(start));
}
