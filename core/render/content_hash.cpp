// The streaming content hash: SplitMix64 over little-endian 8-byte words.

#include "core/render/content_hash.h"

#include <cstring>

namespace quorin::core {
namespace {

constexpr std::uint64_t Golden = 0x9e3779b97f4a7c15ULL;

// Each step undoes to exactly one input: a shift-xor can be reversed, and so can multiplying by an
// odd constant modulo 2^64. Two different words therefore never merge here.
std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

}  // namespace

// Whole words are built byte by byte, so the result doesn't depend on the machine's byte order or
// on data's alignment. A size of 0 changes nothing.
ContentHash& ContentHash::Bytes(const void* data, std::uint64_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    const std::uint64_t words = size / 8;
    for (std::uint64_t i = 0; i < words; ++i, p += 8) {
        std::uint64_t w = 0;
        for (int b = 0; b < 8; ++b) w |= static_cast<std::uint64_t>(p[b]) << (8 * b);
        state = Mix(state ^ w) + Golden;
        ++count;
    }
    const std::uint64_t r = size % 8;
    if (r != 0) {
        std::uint64_t t = 0;
        for (std::uint64_t b = 0; b < r; ++b) t |= static_cast<std::uint64_t>(p[b]) << (8 * b);
        // At most 7 bytes remain, so the top byte is free to hold their number. Without it {1} and
        // {1, 0} would both give t = 1; here r is 1 and 2.
        state = Mix(state ^ t ^ (r << 56)) + Golden;
        ++count;
    }
    return *this;
}

std::uint64_t ContentHash::Finish() const { return Mix(state ^ count); }

ContentHash& ContentHash::Value(bool v) {
    const std::uint8_t b = v ? 1 : 0;
    return Bytes(&b, 1);
}
ContentHash& ContentHash::Value(std::uint8_t v) { return Bytes(&v, 1); }
ContentHash& ContentHash::Value(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                static_cast<unsigned char>(u >> 16),
                                static_cast<unsigned char>(u >> 24)};
    return Bytes(b, 4);
}
ContentHash& ContentHash::Value(std::uint32_t v) { return Value(static_cast<std::int32_t>(v)); }
ContentHash& ContentHash::Value(float v) {
    std::uint32_t bits = 0;
    // The bits are hashed, not the number, so 0.0f and -0.0f differ.
    std::memcpy(&bits, &v, 4);
    return Value(bits);
}
ContentHash& ContentHash::Value(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return Bytes(b, 8);
}
ContentHash& ContentHash::Value(const void* pointer) {
    return Value(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}
ContentHash& ContentHash::Text(const std::string& text) {
    // Without the length, "12345678" followed by "x" would feed the same word and tail as the
    // single text "12345678x".
    Value(static_cast<std::uint64_t>(text.size()));
    return Bytes(text.data(), text.size());
}

}  // namespace quorin::core
