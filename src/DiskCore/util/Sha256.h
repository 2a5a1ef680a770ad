#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// An incremental SHA-256 (OpenSSL's, with the processor's SHA instructions where it has them): feed bytes
// with update(), then finish().
// Not copyable; one object per running digest.
class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, size_t length);
    // The digest of everything fed so far. Call once; the object cannot be fed afterwards.
    Digest finish();

    // Every byte as two lowercase hexadecimal digits, no separators (64 characters for a digest).
    static std::string hex(const Digest& digest);
    // The digest of one buffer.
    static Digest of(const void* data, size_t length);

private:
    alignas(8) std::byte state_[112];  // OpenSSL's SHA256_CTX, held in place
};
