#pragma once
// Small images built from literal bytes, shared by the image tests.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/rhi/image.h"

namespace quorin::test {

using Bytes = std::vector<unsigned char>;

// An image owning a malloc'd copy of `bytes`, as the image functions expect.
inline ::Image MakeImage(int width, int height, int format, const Bytes& bytes, int mipmaps = 1) {
    ::Image image;
    image.data = std::malloc(bytes.size());
    std::memcpy(image.data, bytes.data(), bytes.size());
    image.width = width;
    image.height = height;
    image.mipmaps = mipmaps;
    image.format = format;
    return image;
}

// Little-endian 16-bit words as bytes.
inline Bytes Words(std::initializer_list<std::uint16_t> values) {
    Bytes out;
    for (std::uint16_t v : values) {
        out.push_back(static_cast<unsigned char>(v & 0xFF));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
    return out;
}

}  // namespace quorin::test
