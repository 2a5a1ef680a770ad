#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

// A 128-bit identifier (random, version 4). Its text form is upper case with hyphens,
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    static Uuid random();
    // Accepts the 36-character hyphenated form in either case; nothing for anything else.
    static std::optional<Uuid> parse(const std::string& text);
    std::string toString() const;

    bool isNil() const;
    auto operator<=>(const Uuid&) const = default;
};
