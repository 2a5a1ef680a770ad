#pragma once
#include <cstdint>

// An opaque sRGB colour with 8-bit channels: the kit's colours as plain values, free of any drawing library.
struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    // Red from bits 16-23, green from bits 8-15, blue from bits 0-7; bits 24-31 are ignored.
    static constexpr Rgb fromHex(uint32_t hex) {
        return Rgb{static_cast<uint8_t>((hex >> 16) & 0xFF), static_cast<uint8_t>((hex >> 8) & 0xFF),
                   static_cast<uint8_t>(hex & 0xFF)};
    }
    constexpr uint32_t hex() const { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

    bool operator==(const Rgb&) const = default;
};
