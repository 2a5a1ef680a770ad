/*
 * Checks the full 64-bit number before narrowing it, so 4294967296 is not taken for 0.
 */
#include "index/EntryKind.h"

std::optional<EntryKind> entryKindFromRaw(int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<EntryKind>(raw);
}
