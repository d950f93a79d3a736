// Conversion between the uncompressed pixel formats. Every pixel passes
// through one normalised RGBA float form; smaller levels are resampled again
// from the converted base level rather than converted one by one, so the chain
// always matches what the base level now holds.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/platform/log.h"
#include "core/rhi/image.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {
namespace {

using platform::LogLevel;
using platform::LogMessage;

// Reciprocals of the largest 5-, 6- and 4-bit values, so a full field reads as about 1.0: 31 *
// kOver31 is 1.0 to within float precision. Quantise rounds to nearest, which absorbs that small
// error on the way back.
constexpr float kOver31 = 0.032258064f;
constexpr float kOver63 = 0.015873017f;
constexpr float kOver15 = 0.06666667f;

// Builds the word from single bytes, low byte first, so the result depends neither on the host's
// byte order nor on the alignment of p. Bytes 0x34, 0x12 give 0x1234. PutWord writes the same
// order, and the two must change together.
std::uint16_t WordAt(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Copies the bytes because pixel data is addressed as unsigned char and p need not be aligned for
// a float. Unlike the 16-bit words, the four bytes are taken in the host's own order, as PutFloat
// writes them.
float ReadFloatAt(const unsigned char* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Keeps the low 16 bits of value only, so callers must have packed their fields without overlap.
void PutWord(unsigned char* p, unsigned value) {
    p[0] = static_cast<unsigned char>(value & 0xFFu);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFFu);
}

void PutFloat(unsigned char* p, float value) { std::memcpy(p, &value, 4); }

// Integer targets only hold 0..1; values outside (float and half sources can
// carry them) saturate so one channel never spills into its neighbour's bits.
float Unit(float v) {
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // becomes 0. A plain v <= 0 test would let NaN through to the integer casts in ToByte and
    // Quantise, where the conversion is undefined.
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// Truncates instead of rounding: 0.5 scales to 127.5 and is stored as 127. Only an input of 1.0 or
// more is certain to reach 255. The packed 16-bit formats go through Quantise, which does round.
unsigned char ToByte(float v) { return static_cast<unsigned char>(Unit(v) * 255.0f); }

// Round half away from zero of v scaled to 0..limit.
unsigned Quantise(float v, float limit) {
    // With v = 0.5 and limit = 31, x is 15.5, whole starts at 15, and the remainder of 0.5 lifts
    // it to 16. Since Unit caps v at 1, the result cannot exceed limit and always fits the field
    // it is shifted into.
    const float x = Unit(v) * limit;
    float whole = std::trunc(x);
    if (x - whole >= 0.5f) whole += 1.0f;
    return static_cast<unsigned>(whole);
}

// Weighted sum of red, green and blue that ignores alpha and does not clamp. Pure green gives
// 0.587, which ToByte stores as 149 (149.685 truncated).
float Luminance(const float* p) { return p[0] * 0.299f + p[1] * 0.587f + p[2] * 0.114f; }

void Set(float* p, float r, float g, float b, float a) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

}  // namespace

namespace detail {

// Expands the base level into four floats per pixel, so out must have room for 4 * width * height
// of them. Smaller levels lying behind the base are not read. Integer formats land in 0..1, while
// float and half values pass through unscaled and may lie outside it. Formats without alpha read
// as opaque.
void NormalisedPixels(const Image& image, float* out) {
    const auto* src = static_cast<const unsigned char*>(image.data);
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    switch (image.format) {
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
            for (std::size_t i = 0; i < n; ++i) {
                const float g = static_cast<float>(src[i]) / 255.0f;
                Set(out + 4 * i, g, g, g, 1.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
            for (std::size_t i = 0; i < n; ++i) {
                const float g = static_cast<float>(src[2 * i]) / 255.0f;
                Set(out + 4 * i, g, g, g, static_cast<float>(src[2 * i + 1]) / 255.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R5G6B5:
            for (std::size_t i = 0; i < n; ++i) {
                // Red sits in bits 15..11, green in 10..5 and blue in 4..0. The word 0xF800
                // therefore yields red 31, which scales to about 1.0, with green and blue 0.
                const unsigned w = WordAt(src + 2 * i);
                Set(out + 4 * i, static_cast<float>((w >> 11) & 31u) * kOver31,
                    static_cast<float>((w >> 5) & 63u) * kOver63,
                    static_cast<float>(w & 31u) * kOver31, 1.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = src + 3 * i;
                Set(out + 4 * i, static_cast<float>(p[0]) / 255.0f,
                    static_cast<float>(p[1]) / 255.0f, static_cast<float>(p[2]) / 255.0f, 1.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1:
            for (std::size_t i = 0; i < n; ++i) {
                // Five bits for each colour from the top down, with alpha in bit 0, so alpha can
                // only come out as exactly 0 or 1.
                const unsigned w = WordAt(src + 2 * i);
                Set(out + 4 * i, static_cast<float>((w >> 11) & 31u) * kOver31,
                    static_cast<float>((w >> 6) & 31u) * kOver31,
                    static_cast<float>((w >> 1) & 31u) * kOver31, (w & 1u) ? 1.0f : 0.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned w = WordAt(src + 2 * i);
                Set(out + 4 * i, static_cast<float>((w >> 12) & 15u) * kOver15,
                    static_cast<float>((w >> 8) & 15u) * kOver15,
                    static_cast<float>((w >> 4) & 15u) * kOver15,
                    static_cast<float>(w & 15u) * kOver15);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = src + 4 * i;
                Set(out + 4 * i, static_cast<float>(p[0]) / 255.0f,
                    static_cast<float>(p[1]) / 255.0f, static_cast<float>(p[2]) / 255.0f,
                    static_cast<float>(p[3]) / 255.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R32:
            // The single channel becomes red with green and blue at zero, unlike the grayscale
            // formats, which copy their value to all three.
            for (std::size_t i = 0; i < n; ++i)
                Set(out + 4 * i, ReadFloatAt(src + 4 * i), 0.0f, 0.0f, 1.0f);
            break;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = src + 12 * i;
                Set(out + 4 * i, ReadFloatAt(p), ReadFloatAt(p + 4), ReadFloatAt(p + 8), 1.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32A32:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = src + 16 * i;
                Set(out + 4 * i, ReadFloatAt(p), ReadFloatAt(p + 4), ReadFloatAt(p + 8),
                    ReadFloatAt(p + 12));
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16:
            for (std::size_t i = 0; i < n; ++i) {
                // Halves are stored as 16-bit words, low byte first, and widened without any
                // scaling to 0..1.
                Set(out + 4 * i, HalfToFloat(WordAt(src + 2 * i)), 0.0f, 0.0f, 1.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = src + 6 * i;
                Set(out + 4 * i, HalfToFloat(WordAt(p)), HalfToFloat(WordAt(p + 2)),
                    HalfToFloat(WordAt(p + 4)), 1.0f);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16A16:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = src + 8 * i;
                Set(out + 4 * i, HalfToFloat(WordAt(p)), HalfToFloat(WordAt(p + 2)),
                    HalfToFloat(WordAt(p + 4)), HalfToFloat(WordAt(p + 6)));
            }
            break;
        // Any other format leaves out unwritten, so callers have to filter formats first, as
        // ConvertImage does with its range checks.
        default:
            break;
    }
}

// Counterpart of NormalisedPixels: packs n RGBA float pixels tightly into dst, which must hold n
// pixels of the target format. ConvertImage passes a whole base level, while SetImagePixel passes
// n = 1 and a dst that points into an existing image. Channels the target lacks are dropped, and
// single-channel targets receive the luminance.
void StoreNormalised(const float* rgba, std::size_t n, int format, unsigned char* dst) {
    switch (format) {
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
            for (std::size_t i = 0; i < n; ++i) dst[i] = ToByte(Luminance(rgba + 4 * i));
            break;
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
            for (std::size_t i = 0; i < n; ++i) {
                dst[2 * i] = ToByte(Luminance(rgba + 4 * i));
                dst[2 * i + 1] = ToByte(rgba[4 * i + 3]);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R5G6B5:
            for (std::size_t i = 0; i < n; ++i) {
                // Each field is rounded to its own range before shifting. Mid grey 0.5 gives 16,
                // 32 and 16, which pack to 0x8410. The shifts must match those in
                // NormalisedPixels.
                PutWord(dst + 2 * i, Quantise(rgba[4 * i + 0], 31.0f) << 11 |
                                         Quantise(rgba[4 * i + 1], 63.0f) << 5 |
                                         Quantise(rgba[4 * i + 2], 31.0f));
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
            for (std::size_t i = 0; i < n; ++i) {
                dst[3 * i] = ToByte(rgba[4 * i + 0]);
                dst[3 * i + 1] = ToByte(rgba[4 * i + 1]);
                dst[3 * i + 2] = ToByte(rgba[4 * i + 2]);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: {
            // Alpha survives as one bit: set above an alpha byte of 50.
            const float threshold = 50.0f / 255.0f;
            for (std::size_t i = 0; i < n; ++i) {
                // Opaque red packs to 31 << 11 | 1, which is 0xF801. The alpha comparison is
                // strict, so a value equal to the threshold stores 0.
                PutWord(dst + 2 * i, Quantise(rgba[4 * i + 0], 31.0f) << 11 |
                                         Quantise(rgba[4 * i + 1], 31.0f) << 6 |
                                         Quantise(rgba[4 * i + 2], 31.0f) << 1 |
                                         (rgba[4 * i + 3] > threshold ? 1u : 0u));
            }
            break;
        }
        case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4:
            for (std::size_t i = 0; i < n; ++i) {
                // One hex digit per channel with red highest: 0.5 in all four channels scales to
                // 7.5, rounds to 8 and gives 0x8888.
                PutWord(dst + 2 * i, Quantise(rgba[4 * i + 0], 15.0f) << 12 |
                                         Quantise(rgba[4 * i + 1], 15.0f) << 8 |
                                         Quantise(rgba[4 * i + 2], 15.0f) << 4 |
                                         Quantise(rgba[4 * i + 3], 15.0f));
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
            for (std::size_t i = 0; i < n; ++i) {
                dst[4 * i] = ToByte(rgba[4 * i + 0]);
                dst[4 * i + 1] = ToByte(rgba[4 * i + 1]);
                dst[4 * i + 2] = ToByte(rgba[4 * i + 2]);
                dst[4 * i + 3] = ToByte(rgba[4 * i + 3]);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R32:
            // Float and half targets skip Unit, so values below 0 or above 1 are not clamped to
            // the unit range as they are for the integer formats.
            for (std::size_t i = 0; i < n; ++i) PutFloat(dst + 4 * i, Luminance(rgba + 4 * i));
            break;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32:
            for (std::size_t i = 0; i < n; ++i) {
                unsigned char* p = dst + 12 * i;
                PutFloat(p, rgba[4 * i + 0]);
                PutFloat(p + 4, rgba[4 * i + 1]);
                PutFloat(p + 8, rgba[4 * i + 2]);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32A32:
            for (std::size_t i = 0; i < n; ++i) {
                unsigned char* p = dst + 16 * i;
                PutFloat(p, rgba[4 * i + 0]);
                PutFloat(p + 4, rgba[4 * i + 1]);
                PutFloat(p + 8, rgba[4 * i + 2]);
                PutFloat(p + 12, rgba[4 * i + 3]);
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16:
            for (std::size_t i = 0; i < n; ++i) {
                PutWord(dst + 2 * i, FloatToHalf(Luminance(rgba + 4 * i)));
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16:
            for (std::size_t i = 0; i < n; ++i) {
                unsigned char* p = dst + 6 * i;
                PutWord(p, FloatToHalf(rgba[4 * i + 0]));
                PutWord(p + 2, FloatToHalf(rgba[4 * i + 1]));
                PutWord(p + 4, FloatToHalf(rgba[4 * i + 2]));
            }
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16A16:
            for (std::size_t i = 0; i < n; ++i) {
                unsigned char* p = dst + 8 * i;
                PutWord(p, FloatToHalf(rgba[4 * i + 0]));
                PutWord(p + 2, FloatToHalf(rgba[4 * i + 1]));
                PutWord(p + 4, FloatToHalf(rgba[4 * i + 2]));
                PutWord(p + 6, FloatToHalf(rgba[4 * i + 3]));
            }
            break;
        // Unlisted formats leave dst untouched; ConvertImage and SetImagePixel both check the
        // range before calling.
        default:
            break;
    }
}

}  // namespace detail

namespace {

// Puts the smaller levels back behind the base level, each resampled from the
// one before it. The image holds its single converted level on entry.
void RebuildLevels(Image* image) {
    // A 1x1 base has no smaller level to build. The caller has already set mipmaps to 1, so the
    // image is consistent when this returns.
    if (image->width == 1 && image->height == 1) {
        LogMessage(LogLevel::Warning, "IMAGE: Mipmaps already available");
        return;
    }
    int count = 1;
    // Sums the bytes of the full chain down to 1x1 before anything is resampled, so a single
    // reallocation is enough. A 5x3 RGBA8 image has levels 5x3, 2x1 and 1x1, which makes 60 + 8 +
    // 4 = 72 bytes and count = 3.
    std::size_t total =
        static_cast<std::size_t>(PixelDataSize(image->width, image->height, image->format));
    int width = image->width;
    int height = image->height;
    // Continues until both sides are 1. Each side is halved rounding down but held at 1, so a
    // narrow image still gets its full chain: 8x1, 4x1, 2x1, 1x1.
    while (width != 1 || height != 1) {
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
        total += static_cast<std::size_t>(PixelDataSize(width, height, image->format));
        ++count;
    }
    // On failure realloc leaves the old block valid, so the result goes into a separate pointer
    // and the image keeps its base level with mipmaps still 1.
    void* grown = std::realloc(image->data, total);
    if (grown == nullptr) {
        LogMessage(LogLevel::Warning, "IMAGE: Mipmaps required memory could not be allocated");
        return;
    }
    // realloc may have moved the block, so the image must take the new pointer before CopyImage
    // reads through it.
    image->data = grown;

    // Working copy that ResizeImage shrinks step by step, leaving the base level in the image
    // untouched. If the copy has no data the loop below never runs and only the base level is
    // counted.
    Image level = CopyImage(*image);
    auto* block = static_cast<unsigned char*>(image->data);
    // The first smaller level starts right after the base; offset then advances by each level's
    // size, so levels lie back to back without padding.
    std::size_t offset =
        static_cast<std::size_t>(PixelDataSize(image->width, image->height, image->format));
    int filled = 1;
    width = image->width;
    height = image->height;
    for (int i = 1; i < count && level.data != nullptr; ++i) {
        // Must repeat the halving used for total exactly, otherwise the copies would no longer fit
        // the block that was reserved.
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
        ResizeImage(&level, width, height);
        // A resample that could not allocate leaves the previous size behind;
        // copying it would read past its block, so the chain ends here.
        if (level.data == nullptr || level.width != width || level.height != height ||
            level.format != image->format) {
            break;
        }
        const std::size_t bytes =
            static_cast<std::size_t>(PixelDataSize(width, height, image->format));
        std::memcpy(block + offset, level.data, bytes);
        offset += bytes;
        ++filled;
    }
    FreeImage(level);
    // Counts only levels actually written. If the loop stopped early, the rest of the block stays
    // allocated but is not claimed as pixel data.
    image->mipmaps = filled;
}

}  // namespace

// Converts in place and reports nothing to the caller, so success shows only in image->format
// having changed. Both new buffers are allocated before the image is modified, so every early
// return leaves it as it was. image->data must come from the malloc family, because it is released
// here with std::free.
void ConvertImage(Image* image, int format) {
    // A target of 0 or the format the image already has counts as nothing to do and returns
    // without a warning.
    if (image == nullptr || image->data == nullptr || image->width <= 0 || image->height <= 0 ||
        format == 0 || format == image->format) {
        return;
    }
    // Both source and target are tested, since there is neither a decoder nor an encoder here for
    // formats above the uncompressed range.
    if (image->format > PIXELFORMAT_UNCOMPRESSED_R16G16B16A16 ||
        format > PIXELFORMAT_UNCOMPRESSED_R16G16B16A16) {
        LogMessage(LogLevel::Warning, "IMAGE: Data format is compressed, can not be converted");
        return;
    }
    // Together with the check above, this leaves only formats inside the uncompressed range, which
    // both switches and the PixelDataSize division below rely on.
    if (image->format < PIXELFORMAT_UNCOMPRESSED_GRAYSCALE || format < 0) {
        LogMessage(LogLevel::Warning, "IMAGE: Unknown pixel format, can not be converted");
        return;
    }
    const std::size_t n = static_cast<std::size_t>(image->width) * image->height;
    // The new base level must still be countable in the int byte sizes that
    // every image function uses.
    if (n > static_cast<std::size_t>(INT_MAX / PixelDataSize(1, 1, format))) {
        LogMessage(LogLevel::Warning, "IMAGE: Image too large to convert (%i x %i)", image->width,
                   image->height);
        return;
    }
    auto* pixels = static_cast<float*>(std::malloc(n * 4 * sizeof(float)));
    if (pixels == nullptr) return;
    auto* converted = static_cast<unsigned char*>(
        std::malloc(static_cast<std::size_t>(PixelDataSize(image->width, image->height, format))));
    // The float buffer is already held at this point and has to be released before leaving.
    if (converted == nullptr) {
        std::free(pixels);
        return;
    }
    detail::NormalisedPixels(*image, pixels);
    detail::StoreNormalised(pixels, n, format, converted);
    std::free(pixels);

    // The old block goes only now, after its pixels have been read. It takes any smaller levels
    // with it, since converted holds just the base.
    std::free(image->data);
    image->data = converted;
    image->format = format;
    // The count drops to 1 before rebuilding because the new block holds one level. If
    // RebuildLevels gives up early, the image still describes its data correctly. The rebuilt
    // chain aims for 1x1 however many levels there were before.
    if (image->mipmaps > 1) {
        image->mipmaps = 1;
        RebuildLevels(image);
    }
}

}  // namespace quorin::core
