#pragma once
#include <Qt>

#include <cstdint>
#include <vector>

// One key of an ANSI keyboard in the numberings the programs meet: the Carbon virtual key code the shared
// settings store, the Linux evdev code of its place (an X11 keycode is evdev + 8), the Qt key its label gives
// on a US layout, and the X11 keysym of the character it types there. A stored key code means that
// character: the global grab looks for the key that types it in the current layout, and takes the key at
// the US place only when no key does.
struct CarbonKey {
    uint32_t carbon = 0;
    uint16_t evdev = 0;
    Qt::Key qtKey = Qt::Key_unknown;
    uint32_t keysym = 0;
};

// The one key table, shared by the shortcut recorder and the X11 grab: the 37 named keys of HotKeyCombo
// (A-Z, 0-9, Space), Escape and the other ANSI keys (Return, Tab, Backspace, Forward Delete, F1-F12, the
// arrows, Home, End, Page Up, Page Down and the punctuation keys), which HotKeyCombo shows as "Key n".
class CarbonKeys {
public:
    static const std::vector<CarbonKey>& all();
    static const CarbonKey* byCarbon(uint32_t carbon);
    static const CarbonKey* byQtKey(Qt::Key key);
    static const CarbonKey* byEvdev(uint32_t evdev);
};
