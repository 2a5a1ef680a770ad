#pragma once
#include <cstdint>
#include <functional>
#include <optional>

// What kind of thing an index entry is. The raw values are what the index stores.
enum class EntryKind : int32_t {
    file = 0,
    directory = 1,
    symlink = 2,
    other = 3,
};

// The kind for a raw value, or nothing for a value outside 0...3.
std::optional<EntryKind> entryKindFromRaw(int64_t raw);

// The kind as stored: file 0, directory 1, symlink 2, other 3.
constexpr int32_t rawValue(EntryKind kind) { return static_cast<int32_t>(kind); }
