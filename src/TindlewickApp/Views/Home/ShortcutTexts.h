#pragma once
#include "sweep/HotKeyCombo.h"

#include <QString>

// What home and the settings say while the helper runs but cannot hold the shortcut: another program has
// it, or the session is Wayland's, where no program may hold one and the desktop's own shortcut calls the
// helper instead.
class ShortcutTexts {
public:
    ShortcutTexts() = delete;

    // The helper's own test of the session: XDG_SESSION_TYPE says "wayland".
    static bool waylandSession();
    // The settings' line.
    static QString settingsLine(bool wayland);
    // Home: the offer card's line, or the detail of the card of its own.
    static QString homeLine(const HotKeyCombo& combo, bool wayland, bool inOffer);
};
