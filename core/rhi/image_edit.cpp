// Copying and resampling images; this unit holds the program's one copy of
// stb_image_resize.
#include "core/rhi/image_edit.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/platform/log.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-qual"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace quorin::core {
namespace {

using platform::LogLevel;
using platform::LogMessage;

// Bytes per pixel of the formats the resampler takes as they are stored; 0 for
// the formats that go through RGBA8.
int ByteFormatChannels(int format) {
    switch (format) {
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
            return 1;
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
            return 2;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
            return 3;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
            return 4;
        default:
            return 0;
    }
}

// Tightly packed 8-bit pixels of 1 to 4 channels. Shrinking uses the Mitchell
// filter and growing Catmull-Rom, with clamped edges; four channels are RGBA
// with straight alpha, weighted by alpha so transparent pixels do not bleed
// their colour. Same bytes on every run: the resampler has no state and the
// tree is built without contracted or fast floating point.
bool Resample(const unsigned char* in, int inWidth, int inHeight, unsigned char* out, int outWidth,
              int outHeight, int channels) {
    const int alpha = channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE;
    return stbir_resize_uint8_generic(in, inWidth, inHeight, 0, out, outWidth, outHeight, 0,
                                      channels, alpha, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                      STBIR_COLORSPACE_LINEAR, nullptr) == 1;
}

// The same filters over float channels: one value, or RGBA weighted by alpha.
// Float results are not clamped, so data outside 0..1 survives.
bool ResampleFloat(const float* in, int inWidth, int inHeight, float* out, int outWidth,
                   int outHeight, int channels) {
    const int alpha = channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE;
    return stbir_resize_float_generic(in, inWidth, inHeight, 0, out, outWidth, outHeight, 0,
                                      channels, alpha, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                      STBIR_COLORSPACE_LINEAR, nullptr) == 1;
}

}  // namespace

Image CopyImage(const Image& image) {
    Image copy;
    if (image.data == nullptr) return copy;
    std::size_t total = 0;
    int width = image.width;
    int height = image.height;
    for (int level = 0; level < image.mipmaps; ++level) {
        const int bytes = PixelDataSize(width, height, image.format);
        if (bytes > 0) total += static_cast<std::size_t>(bytes);
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
    }
    if (total == 0) return copy;
    void* block = std::calloc(total, 1);
    if (block == nullptr) return copy;
    std::memcpy(block, image.data, total);
    copy.data = block;
    copy.width = image.width;
    copy.height = image.height;
    copy.mipmaps = image.mipmaps;
    copy.format = image.format;
    return copy;
}

void ResizeImage(Image* image, int width, int height) {
    if (image == nullptr || image->data == nullptr || image->width <= 0 || image->height <= 0) {
        return;
    }
    if (image->format > PIXELFORMAT_UNCOMPRESSED_R16G16B16A16) {
        LogMessage(LogLevel::Warning, "Image manipulation not supported for compressed formats");
        return;
    }
    if (image->format < PIXELFORMAT_UNCOMPRESSED_GRAYSCALE) return;
    // A zero-sized result would throw the pixels away; a size whose block no
    // longer fits the int byte counts of every image function would corrupt it.
    const long long pixels = static_cast<long long>(width) * height;
    const int previous = image->format;
    const long long widest = PixelDataSize(1, 1, previous) > 4 ? PixelDataSize(1, 1, previous) : 4;
    if (width <= 0 || height <= 0 || pixels > INT_MAX / widest) {
        LogMessage(LogLevel::Warning, "IMAGE: Failed to resize, invalid size (%i x %i)", width,
                   height);
        return;
    }

    const int channels = ByteFormatChannels(previous);
    if (channels != 0) {
        auto* out =
            static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(pixels) * channels));
        if (out == nullptr) return;
        if (!Resample(static_cast<const unsigned char*>(image->data), image->width, image->height,
                      out, width, height, channels)) {
            std::free(out);
            return;
        }
        std::free(image->data);
        image->data = out;
        image->width = width;
        image->height = height;
        image->mipmaps = 1;
        return;
    }

    // Other formats are resampled in floating point: going through 8-bit
    // colours would cut float and half values to 0..1 in steps of 1/255 and
    // drift the 4- to 6-bit channels down by one step on every resize.
    const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
    const bool single =
        previous == PIXELFORMAT_UNCOMPRESSED_R32 || previous == PIXELFORMAT_UNCOMPRESSED_R16;
    const int floats = single ? 1 : 4;
    auto* source = static_cast<float*>(std::malloc(count * 4 * sizeof(float)));
    if (source == nullptr) return;
    auto* target =
        static_cast<float*>(std::malloc(static_cast<std::size_t>(pixels) * 4 * sizeof(float)));
    auto* out = static_cast<unsigned char*>(
        std::malloc(static_cast<std::size_t>(PixelDataSize(width, height, previous))));
    bool resampled = false;
    if (target != nullptr && out != nullptr) {
        detail::NormalisedPixels(*image, source);
        // A one-channel format keeps its value in red; storing it back through
        // the luminance rule would scale it.
        if (single) {
            for (std::size_t i = 0; i < count; ++i) source[i] = source[4 * i];
        }
        resampled =
            ResampleFloat(source, image->width, image->height, target, width, height, floats);
    }
    if (resampled) {
        if (previous == PIXELFORMAT_UNCOMPRESSED_R32) {
            std::memcpy(out, target, static_cast<std::size_t>(pixels) * sizeof(float));
        } else if (single) {
            for (long long i = 0; i < pixels; ++i) {
                const std::uint16_t half = FloatToHalf(target[i]);
                out[2 * i] = static_cast<unsigned char>(half & 0xFFu);
                out[2 * i + 1] = static_cast<unsigned char>(half >> 8);
            }
        } else {
            detail::StoreNormalised(target, static_cast<std::size_t>(pixels), previous, out);
        }
    }
    std::free(source);
    std::free(target);
    if (!resampled) {
        std::free(out);
        return;
    }
    std::free(image->data);
    image->data = out;
    image->width = width;
    image->height = height;
    image->mipmaps = 1;
}

}  // namespace quorin::core
