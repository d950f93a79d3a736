#pragma once
// The streaming content hash behind every fingerprint and content key, and
// the document identity a published terrain remembers, so the render state
// can refuse results of another map or an older revision.

#include <cstdint>
#include <string>

namespace quorin::core {

class World;

// SplitMix64-based streaming hash over little-endian bytes.
struct ContentHash {
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    std::uint64_t count = 0;

    ContentHash& Bytes(const void* data, std::uint64_t size);
    std::uint64_t Finish() const;

    // A value in its own width: 1, 4 or 8 bytes.
    ContentHash& Value(bool v);
    ContentHash& Value(std::uint8_t v);
    ContentHash& Value(std::int32_t v);
    ContentHash& Value(std::uint32_t v);
    ContentHash& Value(float v);
    ContentHash& Value(std::uint64_t v);
    ContentHash& Value(const void* pointer);
    // Its length as an unsigned 64-bit value, then its bytes.
    ContentHash& Text(const std::string& text);
};

// The document's identity and content keys at one moment.
struct DerivedSource {
    const World* world = nullptr;
    std::uint64_t resetGeneration = 0;
    std::uint64_t revision = 0;
    std::uint64_t sampleIdentity = 0;
    std::uint64_t sampleRevision = 0;
    std::uint64_t groundKey = 0;
    std::uint64_t plantsKey = 0;
};

}  // namespace quorin::core
