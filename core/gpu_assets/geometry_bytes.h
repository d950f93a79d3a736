#pragma once
// The little-endian fields of the cooked geometry files (".qrnlod" and the
// stream's pages), read and written byte by byte so the files are the same on
// every machine. Private to the geometry cook and pages.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorin::core::geometry_bytes {

// True when an optional vertex stream has exactly one entry per vertex.
inline bool OnePerVertex(std::size_t count, std::size_t vertices) {
    return count != 0 && count == vertices;
}

inline void PutU32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutU64(unsigned char* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutF32(unsigned char* at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(at, v);
}
inline std::uint32_t GetU32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}
inline std::uint64_t GetU64(const unsigned char* at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}
inline float GetF32(const unsigned char* at) {
    const std::uint32_t v = GetU32(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace quorin::core::geometry_bytes
