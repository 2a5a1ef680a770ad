/*
 * Folds a name's Unicode scalars into a wrapping 64-bit hash and reduces that to a colour slot.
 */
#include "core/NameHash.h"

#include "util/Utf8Text.h"

int64_t nameHash(std::string_view nameBytes) {
    const std::string text = Utf8Text::repaired(nameBytes);  // well-formed from here on
    uint64_t h = 5381;  // unsigned arithmetic wraps without undefined behaviour
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp = s[i];
        size_t len = 1;
        if (cp >= 0xF0) { cp &= 0x07; len = 4; }
        else if (cp >= 0xE0) { cp &= 0x0F; len = 3; }
        else if (cp >= 0xC0) { cp &= 0x1F; len = 2; }
        // No bounds check on s[i + k]: the repaired text holds every continuation byte its lead
        // byte promises.
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += len;
        h = h * 33 + cp;
    }
    return static_cast<int64_t>(h);
}

int nameSlot(std::string_view nameBytes, int count) {
    const int64_t r = nameHash(nameBytes) % count;
    // With count 5, a hash of -7 leaves -2, so slot 2.
    return static_cast<int>(r < 0 ? -r : r);
}
