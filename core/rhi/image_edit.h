#pragma once
// Operations that make a new image from another or change one in place: the
// deep copy and resampling to a new size. No state; any thread.

#include <cstddef>

#include "core/rhi/image.h"

namespace quorin::core {

// A deep copy of every stored level; all fields zero when the copy cannot be
// allocated.
Image CopyImage(const Image& image);

// Resamples the base level to width x height in place (Mitchell when shrinking,
// Catmull-Rom when growing, edges clamped, colour weighted by alpha where the
// format has alpha). The 8-bit formats are resampled as stored, the others in
// floating point, so values keep their precision and range; the format stays.
// The result holds the base level only, so `mipmaps` becomes 1. Empty images,
// compressed formats and sizes below 1 are left untouched (the last two with a
// warning).
void ResizeImage(Image* image, int width, int height);

namespace detail {
// The base level of an uncompressed image as normalised pixels, four floats
// (red, green, blue, alpha) each, into `out` (width x height x 4 floats).
void NormalisedPixels(const Image& image, float* out);
// Writes `count` normalised pixels in the stored layout of an uncompressed
// format: grey formats take the luminance, integer channels saturate to 0..1.
void StoreNormalised(const float* rgba, std::size_t count, int format, unsigned char* out);
}  // namespace detail

}  // namespace quorin::core
