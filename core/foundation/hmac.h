#pragma once
// Keyed digest and digest comparison for the administration handshake: both
// sides hash a challenge under the shared credential, so the credential itself
// never crosses the wire, and the server compares without leaking timing.

#include <cstdint>

#include "core/foundation/sha256.h"

namespace quorin::core {

// HMAC-SHA256 (RFC 2104, 64-byte block): a key longer than 64 bytes is hashed
// first. No heap use; either pointer may be null when its length is 0.
Sha256Digest HmacSha256(const void* key, std::uint64_t keyLength, const void* message,
                        std::uint64_t messageLength);

// True when all 32 bytes are equal. Always reads every byte of both and branches
// only on the final result, so the time does not tell where they differ.
bool SameDigest(const Sha256Digest& a, const Sha256Digest& b);

}  // namespace quorin::core
