#pragma once
// SHA-256 (FIPS 180-4). State digests, package checksum lists, shader cache
// keys and administration proofs are all compared across machines, so the
// portable compressor and the one built on the processor's SHA instructions
// must give the same bits; the choice only changes the speed.

#include <array>
#include <cstdint>
#include <string>

namespace quorin::core {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256. A plain value with no heap storage: copying it copies the
// running computation. One thread at a time.
class Sha256 {
public:
    // `portableOnly` true forces the portable compressor; false (what callers pass)
    // uses the SHA instructions exactly when Sha256Accelerated() says so.
    explicit Sha256(bool portableOnly = false);

    // Feeds `length` bytes; any split of a message gives the same digest.
    void Update(const void* data, std::uint64_t length);
    // Compresses `blockCount` whole 64-byte blocks straight into the state, leaving
    // the buffered bytes and the message length alone.
    void Compress(const void* blocks, std::uint64_t blockCount);
    // Pads and returns the digest. Ends the computation: use a new object afterwards.
    Sha256Digest Finish();

    // Whether this object compresses with the portable function.
    bool Portable() const { return portable; }

private:
    std::uint32_t state[8];
    std::uint8_t block[64];
    std::uint64_t buffered;
    std::uint64_t total;
    bool portable;
};

// Digest of one byte range, with the compressor chosen for this processor.
Sha256Digest HashSha256(const void* data, std::uint64_t length);

// 64 lower-case hexadecimal characters, high nibble first.
std::string ToHex(const Sha256Digest& digest);

// Whether the processor has the SHA instructions with SSSE3 and SSE4.1; decided
// once per process.
bool Sha256Accelerated();

}  // namespace quorin::core
