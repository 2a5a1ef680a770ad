#include "core/HotKeyRecording.h"

#include "core/CarbonKeys.h"

namespace {
constexpr uint32_t kShortcutMask = HotKeyCombo::controlMask | HotKeyCombo::optionMask | HotKeyCombo::commandMask;

std::optional<HotKeyCombo> comboOf(uint16_t keyCode, uint32_t mask) {
    if ((mask & kShortcutMask) == 0) return std::nullopt;
    return HotKeyCombo{uint32_t(keyCode), mask};
}

// The keys of the digit row, by evdev code (1 to 9, then 0).
bool onDigitRow(uint32_t evdev) { return evdev >= 2 && evdev <= 11; }

// What a key types with Shift on a US layout, by evdev code, for the keys whose unshifted character is no
// letter.
Qt::Key usShifted(uint32_t evdev) {
    static constexpr struct {
        uint16_t evdev;
        Qt::Key key;
    } table[] = {
        {2, Qt::Key_Exclam},      {3, Qt::Key_At},          {4, Qt::Key_NumberSign},   {5, Qt::Key_Dollar},
        {6, Qt::Key_Percent},     {7, Qt::Key_AsciiCircum}, {8, Qt::Key_Ampersand},    {9, Qt::Key_Asterisk},
        {10, Qt::Key_ParenLeft},  {11, Qt::Key_ParenRight}, {12, Qt::Key_Underscore},  {13, Qt::Key_Plus},
        {26, Qt::Key_BraceLeft},  {27, Qt::Key_BraceRight}, {43, Qt::Key_Bar},         {39, Qt::Key_Colon},
        {40, Qt::Key_QuoteDbl},   {41, Qt::Key_AsciiTilde}, {51, Qt::Key_Less},        {52, Qt::Key_Greater},
        {53, Qt::Key_Question},
    };
    for (const auto& entry : table)
        if (entry.evdev == evdev) return entry.key;
    return Qt::Key_unknown;
}
} // namespace

uint32_t HotKeyRecording::carbonModifiers(EventFlags flags) {
    const uint64_t f = uint64_t(flags);
    uint32_t m = 0;
    if (f & uint64_t(EventFlags::control)) m |= HotKeyCombo::controlMask;
    if (f & uint64_t(EventFlags::option)) m |= HotKeyCombo::optionMask;
    if (f & uint64_t(EventFlags::command)) m |= HotKeyCombo::commandMask;
    if (f & uint64_t(EventFlags::shift)) m |= HotKeyCombo::shiftMask;
    return m;
}

uint32_t HotKeyRecording::carbonModifiers(Qt::KeyboardModifiers modifiers) {
    uint32_t m = 0;
    if (modifiers & Qt::ControlModifier) m |= HotKeyCombo::controlMask;
    if (modifiers & Qt::AltModifier) m |= HotKeyCombo::optionMask;
    if (modifiers & Qt::MetaModifier) m |= HotKeyCombo::commandMask;
    if (modifiers & Qt::ShiftModifier) m |= HotKeyCombo::shiftMask;
    return m;
}

std::optional<HotKeyCombo> HotKeyRecording::recorded(uint16_t keyCode, EventFlags flags) {
    return comboOf(keyCode, carbonModifiers(flags));
}

std::optional<HotKeyCombo> HotKeyRecording::recorded(uint16_t keyCode, Qt::KeyboardModifiers modifiers) {
    return comboOf(keyCode, carbonModifiers(modifiers));
}

std::optional<uint32_t> HotKeyRecording::carbonKeyCode(Qt::Key key, uint32_t nativeScanCode) {
    if (const CarbonKey* k = CarbonKeys::byQtKey(key)) return k->carbon;
    if (nativeScanCode < 8) return std::nullopt;
    const CarbonKey* k = CarbonKeys::byEvdev(nativeScanCode - 8);
    if (!k) return std::nullopt;
    // By its place only where the key types that place's US character: a digit key (the digit comes with
    // Shift where the unshifted level holds something else, as on AZERTY), or a key that gave the place's
    // US character with Shift. A key that types no character of the table (the German Ö) records nothing:
    // no combination would set it off.
    if (onDigitRow(k->evdev) || usShifted(k->evdev) == key) return k->carbon;
    return std::nullopt;
}
