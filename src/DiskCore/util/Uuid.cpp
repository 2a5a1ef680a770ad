#include "util/Uuid.h"

#include "util/AsciiText.h"

#include <array>
#include <cstring>
#include <pthread.h>
#include <random>
#include <sys/random.h>

namespace {

// The kernel's random bytes, drawn a few hundred at a time: a cleanup makes three identifiers per item,
// and a system call each would cost more than the rest of the identifier's work. A forked child starts
// with an empty pool, so it never repeats its parent's identifiers.
struct RandomPool {
    std::array<uint8_t, 512> bytes{};
    size_t used = 512;
};
thread_local RandomPool pool;

void emptyPoolInChild() { pool.used = pool.bytes.size(); }

bool refill() {
    static const bool registered = pthread_atfork(nullptr, nullptr, &emptyPoolInChild) == 0;
    if (!registered) return false;
    size_t got = 0;
    while (got < pool.bytes.size()) {
        ssize_t n = ::getrandom(pool.bytes.data() + got, pool.bytes.size() - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    pool.used = 0;
    return true;
}

} // namespace

Uuid Uuid::random() {
    Uuid u;
    if (pool.used + u.bytes.size() <= pool.bytes.size() || refill()) {
        std::memcpy(u.bytes.data(), pool.bytes.data() + pool.used, u.bytes.size());
        std::memset(pool.bytes.data() + pool.used, 0, u.bytes.size()); // handed out once
        pool.used += u.bytes.size();
    } else {
        std::random_device rd;
        for (auto& b : u.bytes) b = static_cast<uint8_t>(rd());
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
