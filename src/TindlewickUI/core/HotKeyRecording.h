#pragma once
#include "sweep/HotKeyCombo.h"

#include <Qt>

#include <cstdint>
#include <optional>

// Turning a key press into a stored shortcut (a HotKeyCombo in Carbon numbering).
class HotKeyRecording {
public:
    // Modifier flags in the numbering the stored combos were first recorded with.
    enum class EventFlags : uint64_t {
        none = 0,
        capsLock = 0x10000,
        shift = 0x20000,
        control = 0x40000,
        option = 0x80000,
        command = 0x100000,
        numericPad = 0x200000,
        function = 0x800000,
    };

    // The key that ends recording without a change; the recorder checks it before asking for a combo.
    static constexpr uint16_t escapeKeyCode = 53;

    // One Carbon bit per held modifier: control 0x1000, option 0x0800, command 0x0100, shift 0x0200; every
    // other flag is ignored.
    static uint32_t carbonModifiers(EventFlags flags);
    // The same from Qt's modifiers: Ctrl is control, Alt option, Meta command, Shift shift.
    static uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);

    // The combo of a press, or nothing when none of control, option and command is held (a plain key, or one
    // with shift only, is no shortcut). Shift is kept when held.
    static std::optional<HotKeyCombo> recorded(uint16_t keyCode, EventFlags flags);
    static std::optional<HotKeyCombo> recorded(uint16_t keyCode, Qt::KeyboardModifiers modifiers);

    // The Carbon key code of a Qt key press, which stands for the character the key types on a US layout: by
    // the key's character when the table has it (the key printed D records D on any layout), else by its
    // place (X11 keycode = evdev + 8) where the key types the place's US character with Shift (an AZERTY
    // digit key records its digit, Shift+1 on a US layout records 1), else nothing.
    static std::optional<uint32_t> carbonKeyCode(Qt::Key key, uint32_t nativeScanCode);
};

constexpr HotKeyRecording::EventFlags operator|(HotKeyRecording::EventFlags a, HotKeyRecording::EventFlags b) {
    return HotKeyRecording::EventFlags(uint64_t(a) | uint64_t(b));
}
