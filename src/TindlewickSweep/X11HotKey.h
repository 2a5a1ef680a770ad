#pragma once
#include "HotKey.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

// The shortcut as a passive key grab on the X root window, over Qt's own X connection. The combination is
// grabbed four times, with and without Caps Lock and Num Lock, so neither lock stops it. The stored key code
// stands for the character its key types on a US layout; the grab takes the key that types that character
// in the current keymap (with or without Shift), so the key printed D works on any layout, and finds it
// again whenever the keymap changes: a new layout (an XKB new-keyboard notice, the only word of it that a
// client speaking XKB, as Qt's connection does, gets) or a change of single keys (an XKB map notice or a core
// mapping notice). Only when the keymap has no key for the character is the key taken by its place on a US
// keyboard. Option and Command are the modifiers that hold Alt_L and Super_L.
//
// A press counts only after the key's release. Releases are followed as XInput 2 raw events on the root
// as well, which reach this client whoever holds the keyboard then: while the panel holds it, the
// release of the press that closes the panel goes to the panel's grab, which is gone by the time the key
// comes up.
//
// Without an X connection, or in a Wayland session (where X grabs fire only while an X window has the
// focus), registering fails.
class X11HotKey : public HotKey, public QAbstractNativeEventFilter {
public:
    // An X key: its keysym and its evdev code (X keycode = evdev + 8).
    struct Key {
        uint32_t keysym = 0;
        uint32_t evdev = 0;
    };
    // The X key of a Carbon key code, or nothing for a key outside the table.
    using KeyLookup = std::function<std::optional<Key>(uint32_t carbonKeyCode)>;
    // The kit's key table (CarbonKeys).
    static std::optional<Key> tableKey(uint32_t carbonKeyCode);

    explicit X11HotKey(std::function<void()> onPress, KeyLookup lookup = tableKey);
    ~X11HotKey() override;

    bool registerCombo(const HotKeyCombo& combo) override;
    void unregister() override;
    bool canRetry() const override { return connected(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Whether there is an X connection to grab on (none in a Wayland session or off X).
    bool connected() const { return connection_ != nullptr; }

private:
    struct Grab {
        uint8_t keycode = 0;
        uint16_t modifiers = 0;   // the X modifier mask of the combination
        uint16_t relevant = 0;    // the modifier bits a press is compared on
        uint16_t numLock = 0;     // the modifier that holds Num Lock (0 when none does)
    };

    std::optional<Grab> resolve(const HotKeyCombo& combo);
    // The keymap changed: the symbols are read afresh and the combination asked for is grabbed again
    // where its key moved (or where a refused combination may be free now).
    void keymapChanged();
    std::vector<uint16_t> lockVariants(const Grab& grab) const;
    void ungrab(const Grab& grab, const std::vector<uint16_t>& variants);
    void followReleases(bool on);

    KeyLookup lookup_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    _XCBKeySymbols* symbols_ = nullptr;
    bool filterInstalled_ = false;
    uint8_t xinputOpcode_ = 0;          // the XInput extension's major opcode; 0 when the server lacks it
    uint8_t xkbEvent_ = 0;              // the XKB extension's first event code; 0 when the server lacks it
    std::vector<uint16_t> keyboards_;   // the master keyboards whose raw releases are followed
    std::optional<HotKeyCombo> combo_;  // the combination asked for, kept for a keymap change
    bool wanted_ = false;               // registered and not unregistered since (held or not)
    std::optional<Grab> held_;
    bool down_ = false;                 // the key is held (a press without its release yet)
    uint32_t lastRelease_ = 0;          // the time of the key's last release
};
