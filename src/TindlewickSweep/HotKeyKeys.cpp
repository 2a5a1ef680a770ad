/*
 * Answers each key lookup with no key, whatever the code.
 */
#include "HotKeyKeys.h"

std::optional<X11HotKey::Key> HotKeyKeys::lookup(uint32_t) {
    return std::nullopt;
}
