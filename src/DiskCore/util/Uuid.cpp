#include "util/Uuid.h"

#include "util/AsciiText.h"

#include <random>
#include <sys/random.h>

Uuid Uuid::random() {
    Uuid u;
    size_t got = 0;
    while (got < u.bytes.size()) {
        ssize_t n = ::getrandom(u.bytes.data() + got, u.bytes.size() - got, 0);
        if (n <= 0) {
            std::random_device rd;
            for (auto& b : u.bytes) b = static_cast<uint8_t>(rd());
            break;
        }
        got += static_cast<size_t>(n);
    }
    u.bytes[6] = static_cast<uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

std::optional<Uuid> Uuid::parse(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto value = AsciiText::hexNumber(std::string_view(text).substr(i, 2));
        if (!value) return std::nullopt;
        u.bytes[byte++] = static_cast<uint8_t>(*value);
        i += 2;
    }
    return u;
}

std::string Uuid::toString() const {
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 0xF];
    }
    return s;
}

bool Uuid::isNil() const {
    for (auto b : bytes) if (b) return false;
    return true;
}
