#pragma once
// Terrain relief as 16-bit greyscale samples: reading any PNG, JPEG, BMP or
// TGA heightmap (16-bit greyscale PNGs keep every bit) and writing samples as
// a 16-bit greyscale PNG of our own making. No state; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::core {

// Decodes a heightmap file held in memory into width x height samples, row
// after row from the top, 0 lowest and 65535 highest. Sides must be 2..4096.
// False with a Portuguese sentence in `error` (samples empty) when refused.
bool DecodeHeightSamples(const unsigned char* bytes, int size, std::vector<std::uint16_t>& samples,
                         int& width, int& height, std::string& error);

// The bytes of a 16-bit greyscale PNG holding the samples (stored DEFLATE
// blocks, no compression). Empty when the sides are not positive or the
// samples are fewer than width x height.
std::string EncodeHeightPng16(const std::vector<std::uint16_t>& samples, int width, int height);

}  // namespace quorin::core
