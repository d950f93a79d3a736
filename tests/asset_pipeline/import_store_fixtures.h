#pragma once
// Reading back what the editor's terrain-folder imports stored, and encoding
// pictures for their inputs, shared by those imports' tests.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "tests/support/test_support.h"

namespace quorin::test {

// The stored file decoded as RGBA8 (null data when missing or unreadable).
inline Image ReadStoredPng(const std::filesystem::path& file) {
    const std::string bytes = ReadFileBytes(file);
    if (bytes.empty()) return Image{};
    Image image = core::DecodeImage(".png", reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
    core::ConvertImage(&image, core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    return image;
}

inline const unsigned char* PixelAt(const Image& image, int x, int y) {
    return static_cast<const unsigned char*>(image.data) +
           (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
            static_cast<std::size_t>(x)) *
               4;
}

// Encodes and frees the image as a file of the extension's format.
inline std::string Encode(Image image, const char* extension = ".png") {
    int size = 0;
    unsigned char* data = core::EncodeImage(image, extension, &size);
    std::string out(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    std::free(data);
    core::FreeImage(image);
    return out;
}

}  // namespace quorin::test
