#pragma once
// BC4 blocks (one channel) and BC5 blocks (two BC4 blocks: red, then green),
// the form normal maps are cooked to.

#include <cstdint>

namespace quorin::core {

// Encodes 16 values read `stride` bytes apart into one 8-byte BC4 block.
// Both endpoint orders (eight levels, or six plus 0 and 255) are tried and the
// endpoints refined by least squares; the smaller error wins.
void Bc4EncodeBlock(const std::uint8_t* values, int stride, std::uint8_t* block);
// Decodes one BC4 block into 16 values written `stride` bytes apart.
void Bc4DecodeBlock(const std::uint8_t* block, std::uint8_t* values, int stride);

// 16 RGBA pixels (64 bytes) to one 16-byte BC5 block of red and green.
void Bc5EncodeBlock(const std::uint8_t* pixels, std::uint8_t* block);
// One BC5 block to 16 RGBA pixels: red and green decoded, blue 0, alpha 255.
void Bc5DecodeBlock(const std::uint8_t* block, std::uint8_t* pixels);

}  // namespace quorin::core
