#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The Quick Sweep shortcut, kept in the Carbon numbering the shared settings store: a virtual key code
// and a modifier mask. The key code stands for the character that key types on a US layout; the key grab
// takes whichever X key types that character in the current layout.
struct HotKeyCombo {
    uint32_t keyCode = 0;
    uint32_t modifiers = 0;

    // Carbon modifier bits.
    static constexpr uint32_t commandMask = 0x0100;
    static constexpr uint32_t shiftMask = 0x0200;
    static constexpr uint32_t optionMask = 0x0800;
    static constexpr uint32_t controlMask = 0x1000;

    // Control-Option-D.
    static const HotKeyCombo defaultCombo;

    // The one form a combination is shown in, with the Linux names: "Ctrl+", "Alt+", "Shift+", "Super+"
    // for the modifiers present (in that order), then the key's name, or "Key <code>" for a key without a
    // name ("Ctrl+Alt+D").
    std::string display() const;

    // The 37 named keys (A to Z, 0 to 9, Space), in the order letters, digits, Space.
    static const std::vector<std::pair<uint32_t, std::string>>& keyNames();
    // The name of a key code, or nothing when it has none.
    static std::optional<std::string> keyName(uint32_t keyCode);

    // JSON form: {"keyCode":2,"modifiers":6144}.
    std::string toJson() const;
    // Both keys required, each an unsigned 32-bit integer; other keys are ignored. Nothing for anything else.
    static std::optional<HotKeyCombo> fromJson(const std::string& json);

    bool operator==(const HotKeyCombo&) const = default;
};

inline constexpr HotKeyCombo HotKeyCombo::defaultCombo{2, 0x1800};
