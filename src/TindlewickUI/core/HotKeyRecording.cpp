#include "core/HotKeyRecording.h"

#include "core/CarbonKeys.h"

namespace {
constexpr uint32_t kShortcutMask = HotKeyCombo::controlMask | HotKeyCombo::optionMask | HotKeyCombo::commandMask;

std::optional<HotKeyCombo> comboOf(uint16_t keyCode, uint32_t mask) {
    if ((mask & kShortcutMask) == 0) return std::nullopt;
    return HotKeyCombo{uint32_t(keyCode), mask};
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
    if (nativeScanCode >= 8)
        if (const CarbonKey* k = CarbonKeys::byEvdev(nativeScanCode - 8)) return k->carbon;
    return std::nullopt;
}
