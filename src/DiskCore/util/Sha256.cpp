#include "util/Sha256.h"

// OpenSSL's own SHA-256 functions rather than its EVP interface: linked from the static library they bring
// only the digest and the processor check that picks its SHA-extension code, where EVP would bring the
// providers and most of the library. Marked deprecated in OpenSSL 3, they remain part of its interface.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <stdexcept>

namespace {

SHA256_CTX* context(std::byte* state) { return reinterpret_cast<SHA256_CTX*>(state); }

} // namespace

Sha256::Sha256() {
    static_assert(sizeof(SHA256_CTX) <= sizeof(state_) && alignof(SHA256_CTX) <= 8);
    if (SHA256_Init(context(state_)) != 1) throw std::runtime_error("SHA-256 is not available");
}

void Sha256::update(const void* data, size_t length) {
    if (length > 0) SHA256_Update(context(state_), data, length);
}

Sha256::Digest Sha256::finish() {
    Digest d{};
    SHA256_Final(d.data(), context(state_));
    return d;
}

std::string Sha256::hex(const Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (uint8_t b : digest) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xf]);
    }
    return out;
}

Sha256::Digest Sha256::of(const void* data, size_t length) {
    Sha256 h;
    h.update(data, length);
    return h.finish();
}
