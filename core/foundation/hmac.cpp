/*
 * Computes a keyed SHA-256 digest in two passes, the outer one hashing the digest of the inner,
 * and compares two digests by gathering the differences of all bytes before testing the result.
 */
#include "core/foundation/hmac.h"

#include <cstring>

namespace quorin::core {

Sha256Digest HmacSha256(const void* key, std::uint64_t keyLength, const void* message,
                        std::uint64_t messageLength) {
    // The zeros matter: a shorter key, or the 32 bytes of a hashed one, is padded with them to 64.
    std::uint8_t block[64] = {};
    if (keyLength > sizeof block) {
        const Sha256Digest hashed = HashSha256(key, keyLength);
        std::memcpy(block, hashed.data(), hashed.size());
    } else if (keyLength > 0) {
        std::memcpy(block, key, static_cast<std::size_t>(keyLength));
    }
    std::uint8_t innerPad[64];
    std::uint8_t outerPad[64];
    for (int i = 0; i < 64; ++i) {
        innerPad[i] = static_cast<std::uint8_t>(block[i] ^ 0x36);
        outerPad[i] = static_cast<std::uint8_t>(block[i] ^ 0x5c);
    }
    Sha256 inner;
    inner.Update(innerPad, sizeof innerPad);
    if (messageLength > 0) inner.Update(message, messageLength);
    const Sha256Digest innerDigest = inner.Finish();
    Sha256 outer;
    outer.Update(outerPad, sizeof outerPad);
    outer.Update(innerDigest.data(), innerDigest.size());
    return outer.Finish();
}

bool SameDigest(const Sha256Digest& a, const Sha256Digest& b) {
    // volatile keeps the compiler from turning the loop into an early-exit compare.
    volatile std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A differing bit, once set, stays set: 0x41 against 0x43 leaves 0x02 whatever follows.
        difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
    }
    return difference == 0;
}

}  // namespace quorin::core
