/*
 * Turns a key combination into display text and into JSON and back. The text goes through the key
 * name table, while the JSON holds the bare numbers, so a key without a name survives storing too.
 */
#include "sweep/HotKeyCombo.h"

#include "util/JsonText.h"

#include <nlohmann/json.hpp>

// Built on the first call and kept, so the returned reference stays valid. The codes follow no
// alphabetical order, hence the linear search in keyName.
const std::vector<std::pair<uint32_t, std::string>>& HotKeyCombo::keyNames() {
    static const std::vector<std::pair<uint32_t, std::string>> table = {
        {0, "A"},   {11, "B"},  {8, "C"},   {2, "D"},   {14, "E"},  {3, "F"},   {5, "G"},   {4, "H"},
        {34, "I"},  {38, "J"},  {40, "K"},  {37, "L"},  {46, "M"},  {45, "N"},  {31, "O"},  {35, "P"},
        {12, "Q"},  {15, "R"},  {1, "S"},   {17, "T"},  {32, "U"},  {9, "V"},   {13, "W"},  {7, "X"},
        {16, "Y"},  {6, "Z"},   {29, "0"},  {18, "1"},  {19, "2"},  {20, "3"},  {21, "4"},  {23, "5"},
        {22, "6"},  {26, "7"},  {28, "8"},  {25, "9"},  {49, "Space"},
    };
    return table;
}

std::optional<std::string> HotKeyCombo::keyName(uint32_t code) {
    for (const auto& [k, name] : keyNames())
        if (k == code) return name;
    return std::nullopt;
}

// Modifiers 6144 (0x1800) are 0x1000 plus 0x0800, giving "Ctrl+Alt+"; bits outside the four masks
// are not shown.
std::string HotKeyCombo::display() const {
    std::string text;
    if (modifiers & controlMask) text += "Ctrl+";
    if (modifiers & optionMask) text += "Alt+";
    if (modifiers & shiftMask) text += "Shift+";
    if (modifiers & commandMask) text += "Super+";
    if (auto name = keyName(keyCode))
        text += *name;
    else
        text += "Key " + std::to_string(keyCode);
    return text;
}

std::string HotKeyCombo::toJson() const {
    return "{\"keyCode\":" + std::to_string(keyCode) + ",\"modifiers\":" + std::to_string(modifiers) + "}";
}

std::optional<HotKeyCombo> HotKeyCombo::fromJson(const std::string& json) {
    if (!JsonText::nestsAtMost(json)) return std::nullopt;
    // With exceptions off, malformed text comes back as a discarded value instead of throwing.
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto field = [&](const char* key) -> std::optional<uint32_t> {
        auto it = doc.find(key);
        // Refuses negative numbers, fractions and strings, and also 2.0, which is stored as a
        // float.
        if (it == doc.end() || !it->is_number_unsigned()) return std::nullopt;
        uint64_t v = it->get<uint64_t>();
        // Tested before narrowing: 4294967296 would otherwise wrap to 0, the code of "A".
        if (v > 0xffffffffULL) return std::nullopt;
        return static_cast<uint32_t>(v);
    };
    auto code = field("keyCode");
    auto mods = field("modifiers");
    if (!code || !mods) return std::nullopt;
    return HotKeyCombo{*code, *mods};
}
