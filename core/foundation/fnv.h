#pragma once
// Seedable 64-bit FNV-1a. Bundle checksums, source hashes, the canonical
// record's text values and every per-user cache name hash from FnvSeed, so
// stored files depend on this exact computation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::core {

// The system's seed; deliberately not the published offset basis 0xcbf29ce484222325.
inline constexpr std::uint64_t FnvSeed = 0x14650fb0739d0383ull;
inline constexpr std::uint64_t FnvPrime = 0x100000001b3ull;

// FNV-1a 64 over `size` bytes starting from `seed`; zero bytes give the seed back.
constexpr std::uint64_t Fnv1a64(const void* data, std::uint64_t size, std::uint64_t seed) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t hash = seed;
    for (std::uint64_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= FnvPrime;
    }
    return hash;
}

inline std::uint64_t Fnv1a64(std::string_view text, std::uint64_t seed) {
    return Fnv1a64(text.data(), text.size(), seed);
}

// A hash as the 16 lowercase hexadecimal digits that records and file names store.
inline std::string HashDigits(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xFu];
        value >>= 4;
    }
    return out;
}

}  // namespace quorin::core
