#pragma once
#include "X11HotKey.h"

#include <cstdint>
#include <optional>

// The shortcut's keys as X sees them, from the kit's one key table.
namespace HotKeyKeys {
// The keysym and evdev code of a Carbon key code; nothing for a key outside the table.
std::optional<X11HotKey::Key> lookup(uint32_t carbonKeyCode);
} // namespace HotKeyKeys
