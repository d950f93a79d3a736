/*
 * Turns stored pixels into 8-bit colours and answers size and name questions per format code, with
 * two tables indexed by that code. Single-pixel reads and whole-image expansion both go through
 * PixelColor, so they agree on every uncompressed format. The vector and array variants share
 * ColorsOf and differ in who owns the result. PixelColor checks nothing itself, so its callers
 * must first establish a format of 1..13, a non-null block and an index inside the base level.
 */
#include "core/rhi/image.h"

#include <cstdlib>
#include <cstring>

#include "core/platform/log.h"

namespace quorin::core {
namespace {

using platform::LogLevel;
using platform::LogMessage;

// Bits per pixel by format code, with index 0 unused. Block formats can fall below a byte, down to
// 2 bits for code 24, so sizes are worked out in bits first.
constexpr int kBits[25] = {0,  8, 16, 16, 24, 16, 16, 32, 32, 96, 128, 16, 48,
                           64, 4, 4,  8,  8,  4,  4,  8,  4,  4,  8,   2};

constexpr const char* kNames[25] = {
    "UNKNOWN",      "GRAYSCALE", "GRAY_ALPHA", "R5G6B5",        "R8G8B8",
    "R5G5B5A1",     "R4G4B4A4",  "R8G8B8A8",   "R32",           "R32G32B32",
    "R32G32B32A32", "R16",       "R16G16B16",  "R16G16B16A16",  "DXT1_RGB",
    "DXT1_RGBA",    "DXT3_RGBA", "DXT5_RGBA",  "ETC1_RGB",      "ETC2_RGB",
    "ETC2_RGBA",    "PVRT_RGB",  "PVRT_RGBA",  "ASTC_4x4_RGBA", "ASTC_8x8_RGBA"};

// Copying through memcpy gives the bit pattern without breaking the aliasing rules a pointer cast
// would.
std::uint32_t BitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float FloatOf(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Low byte first whatever the host order: bytes 00 F8 give 0xF800, which is full red in format 3.
std::uint16_t Word(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// A pixel address need not be aligned for a float, so the bytes are copied rather than
// dereferenced.
float FloatAt(const unsigned char* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Out-of-range floats saturate instead of wrapping through an undefined cast.
unsigned char Byte(float f) {
    float v = f * 255.0f;
    // Written as a negated test so that NaN also ends here, not just zero and negatives.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    // Truncates rather than rounds: 0.5 gives 127.5 and so 127.
    return static_cast<unsigned char>(v);
}

unsigned char Scaled(int value, float factor) {
    return static_cast<unsigned char>(static_cast<float>(value) * factor);
}

// Pixel i of the base level by the shared per-format rule; formats 1..13 only.
Color PixelColor(const unsigned char* base, int format, std::size_t i) {
    Color c{0, 0, 0, 255};
    // Formats 1..13 all take whole bytes per pixel, so the division is exact; the fractional block
    // formats would give a wrong stride.
    const unsigned char* p = base + i * static_cast<std::size_t>(kBits[format] / 8);
    switch (format) {
        case 1:
            c.r = c.g = c.b = p[0];
            break;
        case 2:
            c.r = c.g = c.b = p[0];
            c.a = p[1];
            break;
        case 3: {
            std::uint16_t w = Word(p);
            // Multiplying only shifts the bits up, so full intensity stays below 255: 31 gives 248
            // here, and green's 63 gives 252.
            c.r = Scaled((w >> 11) & 31, 8.0f);
            c.g = Scaled((w >> 5) & 63, 4.0f);
            c.b = Scaled(w & 31, 8.0f);
            break;
        }
        case 4:
            c.r = p[0];
            c.g = p[1];
            c.b = p[2];
            break;
        case 5: {
            std::uint16_t w = Word(p);
            c.r = Scaled((w >> 11) & 31, 8.0f);
            c.g = Scaled((w >> 6) & 31, 8.0f);
            c.b = Scaled((w >> 1) & 31, 8.0f);
            c.a = (w & 1) ? 255 : 0;
            break;
        }
        case 6: {
            std::uint16_t w = Word(p);
            // 17 is 255 / 15, so four bits span the full range: 15 gives 255 and 8 gives 136.
            c.r = static_cast<unsigned char>(((w >> 12) & 15) * 17);
            c.g = static_cast<unsigned char>(((w >> 8) & 15) * 17);
            c.b = static_cast<unsigned char>(((w >> 4) & 15) * 17);
            c.a = static_cast<unsigned char>((w & 15) * 17);
            break;
        }
        case 7:
            c.r = p[0];
            c.g = p[1];
            c.b = p[2];
            c.a = p[3];
            break;
        case 8:
            // A single float channel fills red alone, unlike format 1, which repeats its value as
            // grey.
            c.r = Byte(FloatAt(p));
            c.g = 0;
            c.b = 0;
            break;
        case 9:
            c.r = Byte(FloatAt(p));
            c.g = Byte(FloatAt(p + 4));
            c.b = Byte(FloatAt(p + 8));
            break;
        case 10:
            c.r = Byte(FloatAt(p));
            c.g = Byte(FloatAt(p + 4));
            c.b = Byte(FloatAt(p + 8));
            c.a = Byte(FloatAt(p + 12));
            break;
        case 11:
            c.r = Byte(HalfToFloat(Word(p)));
            c.g = 0;
            c.b = 0;
            break;
        case 12:
            c.r = Byte(HalfToFloat(Word(p)));
            c.g = Byte(HalfToFloat(Word(p + 2)));
            c.b = Byte(HalfToFloat(Word(p + 4)));
            break;
        case 13:
            c.r = Byte(HalfToFloat(Word(p)));
            c.g = Byte(HalfToFloat(Word(p + 2)));
            c.b = Byte(HalfToFloat(Word(p + 4)));
            c.a = Byte(HalfToFloat(Word(p + 6)));
            break;
        default:
            break;
    }
    return c;
}

bool Empty(const Image& image) {
    return image.data == nullptr || image.width <= 0 || image.height <= 0;
}

}  // namespace

int PixelDataSize(int width, int height, int format) {
    if (format < 1 || format > 24) return 0;
    if (format <= 13) {
        // The factor 0.125 makes the whole product a double, so intermediate steps do not overflow
        // an int.
        return static_cast<int>(kBits[format] * 0.125 * width * height);
    }
    // A compressed level is stored as whole blocks, so partial blocks at the
    // right and bottom edges still take a full block each.
    if (width <= 0 || height <= 0) return 0;
    const int side = (format == 24) ? 8 : 4;
    // Sides round up to whole blocks: 9 x 8 in format 24 is 2 x 1 blocks of 16 bytes, so 32 bytes.
    const long long blocks = static_cast<long long>((width + side - 1) / side) *
                             static_cast<long long>((height + side - 1) / side);
    const int blockBytes = kBits[format] * side * side / 8;
    return static_cast<int>(blocks * blockBytes);
}

const char* PixelFormatName(int format) {
    if (format < 1 || format > 24) return kNames[0];
    return kNames[format];
}

void FreeImage(Image image) { std::free(image.data); }

float HalfToFloat(std::uint16_t half) {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t e = (half >> 10) & 0x1Fu;
    const std::uint32_t m = half & 0x3FFu;
    // Rebias the exponent from 15 to 127: 0x3C00 has e = 15, becomes 127 and reads as 1.0.
    // Exponent 31 gets no special treatment, so 0x7C00 reads as 65536 rather than infinity.
    if (e != 0) return FloatOf(sign | ((e + 112u) << 23) | (m << 13));
    if (m == 0) return FloatOf(sign);
    const std::uint32_t big = m << 13;
    // Subnormal halves have no leading one. Converting the shifted mantissa to float lets the
    // hardware find its top bit: m = 1 gives 8192, v = 140 and exponent 103, which is 2^-24.
    const std::uint32_t v = BitsOf(static_cast<float>(big)) >> 23;
    return FloatOf(sign | ((v - 37u) << 23) | ((big << (150u - v)) & 0x7FE000u));
}

std::uint16_t FloatToHalf(float value) {
    // Adds half of the last kept mantissa unit, since 13 bits are dropped later. A carry may run
    // into the exponent, which is why e and m are taken only after the addition.
    const std::uint32_t b = BitsOf(value) + 0x1000u;
    const std::uint32_t e = (b >> 23) & 0xFFu;
    const std::uint32_t m = b & 0x7FFFFFu;
    const std::uint32_t sign = (b >> 16) & 0x8000u;
    // Too large for a half, infinity included: saturates to 0x7FFF, which HalfToFloat reads back
    // as 131008.
    if (e >= 144) return static_cast<std::uint16_t>(sign | 0x7FFFu);
    if (e >= 102 && e <= 112) {
        // Results below the normal range. 0x7FF000 is the implicit leading one, 0x800000, less the
        // rounding bias added above; the final + 1 and shift then round at the subnormal's own
        // precision. For 2^-15, e is 112 and the result is 0x200.
        return static_cast<std::uint16_t>(sign | ((((0x7FF000u + m) >> (125u - e)) + 1u) >> 1));
    }
    if (e > 112)
        return static_cast<std::uint16_t>(sign | (((e - 112u) << 10) & 0x7C00u) | (m >> 13));
    // Too small even for a subnormal, so only the sign survives.
    return static_cast<std::uint16_t>(sign);
}

namespace detail {

Color* ColorsOf(const Image& image) {
    if (image.width <= 0 || image.height <= 0) return nullptr;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    // Zeroed memory matters: the early returns below hand back this array unfilled, as transparent
    // black.
    auto* colors = static_cast<Color*>(std::calloc(count, sizeof(Color)));
    if (colors == nullptr) return nullptr;
    if (image.format > 13) {
        LogMessage(LogLevel::Warning,
                   "IMAGE: Pixel data retrieval not supported for compressed image formats");
        return colors;
    }
    if (image.format < 1 || image.data == nullptr) return colors;
    if (image.format >= 8 && image.format <= 10) {
        // Warned here once per image, because PixelColor runs for each pixel.
        LogMessage(LogLevel::Warning,
                   "IMAGE: Pixel format converted from 32bit to 8bit per channel");
    } else if (image.format >= 11) {
        LogMessage(LogLevel::Warning,
                   "IMAGE: Pixel format converted from 16bit to 8bit per channel");
    }
    const auto* base = static_cast<const unsigned char*>(image.data);
    for (std::size_t i = 0; i < count; ++i) colors[i] = PixelColor(base, image.format, i);
    return colors;
}

}  // namespace detail

Color ImagePixel(const Image& image, int x, int y) {
    // Null data is reported as out of bounds too, and this must precede any read.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || image.data == nullptr) {
        LogMessage(LogLevel::Warning, "Requested image pixel (%i, %i) out of bounds", x, y);
        return Color{0, 0, 0, 0};
    }
    if (image.format < 1 || image.format > 13) {
        LogMessage(LogLevel::Warning, "Compressed image format does not support color reading");
        return Color{0, 0, 0, 0};
    }
    const std::size_t index = static_cast<std::size_t>(y) * image.width + x;
    return PixelColor(static_cast<const unsigned char*>(image.data), image.format, index);
}

std::vector<Color> ImageColors(const Image& image) {
    std::vector<Color> out;
    // ColorsOf would return a zeroed array for null data; this check makes such an image yield an
    // empty result instead.
    if (Empty(image)) return out;
    Color* colors = detail::ColorsOf(image);
    if (colors == nullptr) return out;
    out.assign(colors, colors + static_cast<std::size_t>(image.width) * image.height);
    std::free(colors);
    return out;
}

Color* ImageColorArray(const Image& image) {
    if (Empty(image)) return nullptr;
    return detail::ColorsOf(image);
}

}  // namespace quorin::core
