// Decoding and encoding image files through stb_image and stb_image_write,
// whose implementations live in stb_image_impl.cpp.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/platform/log.h"
#include "core/rhi/image.h"
#include "core/rhi/jpeg_tables.h"
#include "core/rhi/stb_image_config.h"

namespace quorin::core {
namespace {

using platform::LogLevel;
using platform::LogMessage;

// Largest decoded pixel block accepted: a 16384 x 16384 RGBA8 picture.
constexpr unsigned long long kMaxDecodedBytes = 1ull << 30;

bool IsOneOf(const char* ext, std::initializer_list<const char*> list) {
    for (const char* e : list) {
        if (std::strcmp(ext, e) == 0) return true;
    }
    return false;
}

// The text from the path's last dot, or null when there is no dot or the only
// dot starts the name.
const char* ExtensionOf(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || dot == path) return nullptr;
    return dot;
}

bool SameExtension(const char* path, const char* extension) {
    const char* dot = ExtensionOf(path);
    if (dot == nullptr) return false;
    std::size_t n = std::strlen(dot);
    if (n != std::strlen(extension)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(dot[i]);
        unsigned char b = static_cast<unsigned char>(extension[i]);
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

void AppendBytes(void* context, void* bytes, int length) {
    if (length > 0)
        static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), length);
}

// Pixels and channel count handed to the encoders: 8-bit grey, grey-alpha, RGB
// and RGBA as stored; everything else expanded to RGBA8 (owned in `expanded`).
const unsigned char* EncoderPixels(const Image& image, int& channels, Color*& expanded) {
    expanded = nullptr;
    switch (image.format) {
        case 1:
            channels = 1;
            return static_cast<const unsigned char*>(image.data);
        case 2:
            channels = 2;
            return static_cast<const unsigned char*>(image.data);
        case 4:
            channels = 3;
            return static_cast<const unsigned char*>(image.data);
        case 7:
            channels = 4;
            return static_cast<const unsigned char*>(image.data);
        default:
            channels = 4;
            expanded = detail::ColorsOf(image);
            return reinterpret_cast<const unsigned char*>(expanded);
    }
}

}  // namespace

namespace detail {

// The BMP, TGA, JPEG and Radiance decoders read bytes past the end as zeros,
// so a header of a few dozen bytes claiming a huge picture would "decode" into
// a black one of that size, hundreds of megabytes built from nothing. The
// bound for each is the fewest bytes a whole picture of that size can take;
// where the pixels' start is not known, the header counts as pixel bytes,
// which only makes the bound more lenient. The PNG decoder stops at missing
// data, but only after growing its buffer to the length a data chunk claims:
// a chunk that runs past the end of the bytes is refused first.
bool ShorterThanItsPixels(const unsigned char* bytes, int size) {
    if (bytes == nullptr || size <= 0) return false;
    // Missing bytes read as zeros here too, as the decoders read them.
    auto u8 = [&](int at) -> std::uint64_t { return at < size ? bytes[at] : 0u; };
    auto u16 = [&](int at) { return u8(at) | u8(at + 1) << 8; };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    auto starts = [&](const char* magic, int length) {
        return size >= length && std::memcmp(bytes, magic, static_cast<std::size_t>(length)) == 0;
    };
    const auto have = static_cast<std::uint64_t>(size);
    if (starts("BM", 2)) {
        // Uncompressed rows must all be present. The compression field is not
        // consulted: the decoder reads it as signed and takes values it does
        // not know as plain rows, and the kinds it refuses lose nothing here.
        const std::uint64_t headerSize = u32(14);
        std::uint64_t width = 0, height = 0, bits = 0;
        if (headerSize == 12) {
            width = u16(18);
            height = u16(20);
            bits = u16(24);
        } else {
            width = u32(18);
            height = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(u32(22))));
            bits = u16(28);
        }
        if (width == 0 || height == 0) return false;
        bits = std::max<std::uint64_t>(bits, 1);
        const std::uint64_t start = std::max<std::uint64_t>(u32(10), 14 + headerSize);
        const std::uint64_t row = (width * bits + 31) / 32 * 4;
        const std::uint64_t last = (width * bits + 7) / 8;  // the last row may lack its padding
        return start + row * (height - 1) + last > have;
    }
    const bool jpeg = starts("\xFF\xD8", 2);
    const bool radiance = starts("#?RADIANCE\n", 11) || starts("#?RGBE\n", 7);
    if (jpeg || radiance) {
        int w = 0, h = 0, channels = 0;
        if (stbi_info_from_memory(bytes, size, &w, &h, &channels) == 0 || w <= 0 || h <= 0)
            return false;
        const auto width = static_cast<std::uint64_t>(w);
        const auto height = static_cast<std::uint64_t>(h);
        if (jpeg) {
            // Every 8 x 8 block of the fullest component costs at least one bit.
            return (width + 7) / 8 * ((height + 7) / 8) > have * 8;
        }
        // Run-length scanlines take a 4-byte mark and, for each of the four
        // components, two bytes per run of at most 127 pixels; the decoder
        // takes other widths, and scanlines without the mark, as 4 bytes a pixel.
        const bool runs = width >= 8 && width < 32768;
        const std::uint64_t line = runs ? 4 + 8 * ((width + 126) / 127) : 4 * width;
        return line * height > have;
    }
    if (starts("\x89PNG\r\n\x1A\n", 8)) {
        auto be32 = [&](std::uint64_t at) {
            return u8(static_cast<int>(at)) << 24 | u8(static_cast<int>(at + 1)) << 16 |
                   u8(static_cast<int>(at + 2)) << 8 | u8(static_cast<int>(at + 3));
        };
        // Chunks are length, type, data and a CRC; the decoder stops at IEND.
        for (std::uint64_t at = 8; at + 8 <= have;) {
            const std::uint64_t length = be32(at);
            const unsigned char* type = bytes + at + 4;
            if (std::memcmp(type, "IEND", 4) == 0) return false;
            if (std::memcmp(type, "IDAT", 4) == 0 && at + 8 + length > have) return true;
            at += 12 + length;
        }
        return false;
    }
    if (starts("\x89PNG", 4) || starts("GIF8", 4) || size < 18) return false;
    // What remains can only be a TGA, which has no magic bytes.
    const std::uint64_t type = u8(2);
    const bool runs = type == 9 || type == 10 || type == 11;
    if (!runs && type != 1 && type != 2 && type != 3) return false;
    const std::uint64_t width = u16(12), height = u16(14);
    const std::uint64_t pixelBytes = (u8(16) + 7) / 8;
    if (width == 0 || height == 0 || pixelBytes == 0) return false;
    std::uint64_t start = 18 + u8(0);
    if (u8(1) == 1) start += u16(5) * ((u8(7) + 7) / 8);
    const std::uint64_t pixels = width * height;
    // A run packet covers at most 128 pixels.
    const std::uint64_t needed =
        runs ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return start + needed > have;
}

}  // namespace detail

Image DecodeImage(const char* extension, const unsigned char* bytes, int size) {
    Image image;
    if (bytes == nullptr || size <= 0) {
        LogMessage(LogLevel::Warning, "IMAGE: Invalid file data");
        return image;
    }
    if (extension == nullptr) {
        LogMessage(LogLevel::Warning, "IMAGE: Missing file extension");
        return image;
    }
    const bool eightBit = IsOneOf(extension, {".png", ".PNG", ".bmp", ".BMP", ".tga", ".TGA",
                                              ".jpg", ".JPG", ".jpeg", ".JPEG", ".gif", ".GIF"});
    const bool floats = IsOneOf(extension, {".hdr", ".HDR"});
    if (!eightBit && !floats) {
        LogMessage(LogLevel::Warning, "IMAGE: Data format not supported");
        LogMessage(LogLevel::Warning, "IMAGE: Failed to load image data");
        return image;
    }
    if (!JpegTablesFit(bytes, size)) {
        LogMessage(LogLevel::Warning, "IMAGE: Failed to load image data");
        return image;
    }
    // A few header bytes can claim a picture of gigabytes; refuse what no
    // texture could hold before the decoder allocates it.
    int claimedWidth = 0, claimedHeight = 0, claimedChannels = 0;
    if (stbi_info_from_memory(bytes, size, &claimedWidth, &claimedHeight, &claimedChannels) != 0) {
        const unsigned long long claimed = static_cast<unsigned long long>(claimedWidth) *
                                           static_cast<unsigned long long>(claimedHeight) *
                                           static_cast<unsigned long long>(claimedChannels) *
                                           (floats ? 4u : 1u);
        if (claimed > kMaxDecodedBytes) {
            LogMessage(LogLevel::Warning, "IMAGE: Image too large (%ix%i)", claimedWidth,
                       claimedHeight);
            LogMessage(LogLevel::Warning, "IMAGE: Failed to load image data");
            return image;
        }
    }
    if (detail::ShorterThanItsPixels(bytes, size)) {
        LogMessage(LogLevel::Warning, "IMAGE: Failed to load image data");
        return image;
    }
    int channels = 0;
    if (eightBit) {
        image.data = stbi_load_from_memory(bytes, size, &image.width, &image.height, &channels, 0);
        if (image.data == nullptr) {
            LogMessage(LogLevel::Warning, "IMAGE: Failed to load image data");
            return image;
        }
        image.mipmaps = 1;
        static constexpr int kFormats[5] = {0, 1, 2, 4, 7};
        image.format = (channels >= 1 && channels <= 4) ? kFormats[channels] : 0;
    } else {
        image.data = stbi_loadf_from_memory(bytes, size, &image.width, &image.height, &channels, 0);
        image.mipmaps = 1;
        if (channels == 1) {
            image.format = 8;
        } else if (channels == 3) {
            image.format = 9;
        } else if (channels == 4) {
            image.format = 10;
        } else {
            LogMessage(LogLevel::Warning, "IMAGE: HDR file format not supported");
            std::free(image.data);
            image = Image{};
            LogMessage(LogLevel::Warning, "IMAGE: Failed to load image data");
            return image;
        }
        if (image.data == nullptr) {
            LogMessage(LogLevel::Warning, "IMAGE: Failed to load image data");
            return image;
        }
    }
    LogMessage(LogLevel::Info, "IMAGE: Data loaded successfully (%ix%i | %s | %i mipmaps)",
               image.width, image.height, PixelFormatName(image.format), image.mipmaps);
    return image;
}

Image LoadImageFile(const char* path) {
    Image image;
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        LogMessage(LogLevel::Warning, "FILEIO: [%s] Failed to open file",
                   path != nullptr ? path : "");
        return image;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // A folder or a stream opens but has no size; larger than an int cannot be decoded.
    if (size <= 0 || size > 0x7FFFFFFF || std::fseek(file, 0, SEEK_SET) != 0) {
        LogMessage(LogLevel::Warning, "FILEIO: [%s] Failed to read file", path);
        std::fclose(file);
        return image;
    }
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
    if (buffer == nullptr) {
        std::fclose(file);
        return image;
    }
    const std::size_t read = std::fread(buffer, 1, static_cast<std::size_t>(size), file);
    std::fclose(file);
    if (read > 0) image = DecodeImage(ExtensionOf(path), buffer, static_cast<int>(read));
    std::free(buffer);
    return image;
}

bool SaveImageFile(const Image& image, const char* path) {
    if (image.width <= 0 || image.height <= 0 || image.data == nullptr) return false;
    if (path == nullptr) return false;
    int channels = 0;
    Color* expanded = nullptr;
    const unsigned char* pixels = EncoderPixels(image, channels, expanded);
    std::string bytes;
    bool encoded = false;
    if (pixels != nullptr) {
        if (SameExtension(path, ".png")) {
            int length = 0;
            unsigned char* png = stbi_write_png_to_mem(pixels, channels * image.width, image.width,
                                                       image.height, channels, &length);
            if (png != nullptr) {
                bytes.assign(reinterpret_cast<const char*>(png), static_cast<std::size_t>(length));
                std::free(png);
                encoded = true;
            }
        } else if (SameExtension(path, ".bmp")) {
            encoded = stbi_write_bmp_to_func(AppendBytes, &bytes, image.width, image.height,
                                             channels, pixels) != 0;
        } else if (SameExtension(path, ".tga")) {
            encoded = stbi_write_tga_to_func(AppendBytes, &bytes, image.width, image.height,
                                             channels, pixels) != 0;
        } else if (SameExtension(path, ".jpg") || SameExtension(path, ".jpeg")) {
            encoded = stbi_write_jpg_to_func(AppendBytes, &bytes, image.width, image.height,
                                             channels, pixels, 90) != 0;
        } else if (SameExtension(path, ".raw")) {
            const int size = PixelDataSize(image.width, image.height, image.format);
            bytes.assign(static_cast<const char*>(image.data),
                         static_cast<std::size_t>(size > 0 ? size : 0));
            encoded = true;
        }
    }
    std::free(expanded);
    if (encoded) {
        const WriteResult result = WriteFileDurably(std::filesystem::path(path),
                                                    std::string_view(bytes), FileEncoding::Binary);
        if (result.code == 0) {
            LogMessage(LogLevel::Info, "FILEIO: [%s] Image exported successfully", path);
            return true;
        }
    }
    LogMessage(LogLevel::Warning, "FILEIO: [%s] Failed to export image", path);
    return false;
}

unsigned char* EncodeImage(const Image& image, const char* extension, int* size) {
    if (size != nullptr) *size = 0;
    if (image.width <= 0 || image.height <= 0 || extension == nullptr || image.data == nullptr) {
        return nullptr;
    }
    if (std::strcmp(extension, ".png") != 0 && std::strcmp(extension, ".PNG") != 0) return nullptr;
    int channels = 0;
    Color* expanded = nullptr;
    const unsigned char* pixels = EncoderPixels(image, channels, expanded);
    int length = 0;
    unsigned char* png = pixels != nullptr
                             ? stbi_write_png_to_mem(pixels, channels * image.width, image.width,
                                                     image.height, channels, &length)
                             : nullptr;
    std::free(expanded);
    if (png != nullptr && size != nullptr) *size = length;
    return png;
}

unsigned char* DeflateBytes(const unsigned char* bytes, int size, int* outLength) {
    if (outLength != nullptr) *outLength = 0;
    if (bytes == nullptr || size < 0) return nullptr;
    int length = 0;
    unsigned char* zlib = stbi_zlib_compress(const_cast<unsigned char*>(bytes), size, &length, 8);
    if (zlib == nullptr || length <= 5) {
        std::free(zlib);
        return nullptr;
    }
    auto* raw = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(length - 6)));
    if (raw != nullptr) {
        std::memcpy(raw, zlib + 2, static_cast<std::size_t>(length - 6));
        if (outLength != nullptr) *outLength = length - 6;
    }
    std::free(zlib);
    return raw;
}

}  // namespace quorin::core
