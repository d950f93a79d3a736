// The water's textures. The normal maps are slopes of tiling noise scaled to
// one RMS slope (the water shader's detail layers are tuned to 0.20); the
// noise, the foam mask and the caustics tile too, and the caustics loop over
// their sixteen frames.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "asset_pipeline/pictures/picture_noise.h"
#include "asset_pipeline/pictures/pictures.h"
#include "core/foundation/libm.h"

namespace quorin::core::picture_detail {
namespace {

namespace noise = picture_noise;

// Target for the root mean square of the whole slope, x and y together, over a normal map.
constexpr double kRmsSlope = 0.20;

// `channels` indexes the format table and must be 1 to 4. The factors are widened before
// multiplying so that the product is not computed in int. The pixels start at zero, and a failed
// allocation gives an image with null data, which callers test for.
Image Blank(int width, int height, int channels) {
    static const int kFormats[5] = {
        0, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA,
        PIXELFORMAT_UNCOMPRESSED_R8G8B8, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    void* data = std::calloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                 static_cast<std::size_t>(channels),
                             1);
    if (data == nullptr) return Image{};
    return Image{data, width, height, 1, kFormats[channels]};
}

unsigned char Byte(float unit) {
    const float v = std::clamp(unit, 0.0f, 1.0f) * 255.0f + 0.5f;
    return static_cast<unsigned char>(v);
}

// Gives 0 up to `edge0`, 1 from `edge1`, and an eased curve between: edges 0 and 0.12 with x =
// 0.06 give t = 0.5 and a result of 0.5. The edges must differ, or the division is by zero.
float SmoothStep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Samples at pixel centres: for size 4 they are 0.125, 0.375, 0.625 and 0.875. They stay inside
// [0, 1), and the step from the last pixel to the first of the next tile equals every other step.
float Centre(int i, int size) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(size); }

// The height field of each normal map: long wind-driven swells (stretched
// across the wind), sharp-crested chop, and fine ripples.
float Height(int kind, float u, float v) {
    switch (kind) {
        case 0:
            // Two cells across u against six across v make features about three times longer in u.
            return noise::Fractal(u, v, 2, 6, 6, 0.5f, 11u) +
                   0.25f * noise::Fractal(u, v, 8, 8, 3, 0.5f, 12u);
        case 1: {
            const float n = noise::Fractal(u, v, 6, 6, 5, 0.55f, 21u);
            // Folding the noise at zero makes the crests: n = 0 gives the peak of 1, and n = 0.5
            // or -0.5 gives 0, so the height has a sharp ridge wherever the noise changes sign.
            return 1.0f - 2.0f * quorin_libm_fabsf(n);
        }
        default:
            return noise::Fractal(u, v, 16, 16, 4, 0.45f, 31u);
    }
}

}  // namespace

// Works in three passes, heights, slopes and then normals, because a slope needs its neighbours'
// heights and the scale needs every slope.
Image WaterNormalMap(int size, int kind) {
    const std::size_t n = static_cast<std::size_t>(size);
    std::vector<float> h(n * n);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            h[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] =
                Height(kind, Centre(x, size), Centre(y, size));
    // Slopes by central differences across the wrap, then one scale for all.
    std::vector<float> gx(n * n), gy(n * n);
    // Summed in double: a 1024 map adds over a million tiny squares, and a float total would lose
    // the late ones.
    double sum = 0.0;
    for (int y = 0; y < size; ++y) {
        // Adding `size - 1` instead of subtracting 1 keeps the remainder non-negative: for size
        // 1024, row 0 has row 1023 above it, and row 1023 has row 0 below it.
        const std::size_t up = static_cast<std::size_t>((y + size - 1) % size) * n;
        const std::size_t row = static_cast<std::size_t>(y) * n;
        const std::size_t down = static_cast<std::size_t>((y + 1) % size) * n;
        for (int x = 0; x < size; ++x) {
            const std::size_t left = static_cast<std::size_t>((x + size - 1) % size);
            const std::size_t right = static_cast<std::size_t>((x + 1) % size);
            const std::size_t at = row + static_cast<std::size_t>(x);
            gx[at] = 0.5f * (h[row + right] - h[row + left]);
            gy[at] = 0.5f *
                     (h[down + static_cast<std::size_t>(x)] - h[up + static_cast<std::size_t>(x)]);
            sum += static_cast<double>(gx[at]) * gx[at] + static_cast<double>(gy[at]) * gy[at];
        }
    }
    // For example, a measured value of 0.05 gives a scale of 4, which brings the map to 0.20. A
    // flat field would divide by zero, so its scale is 0 and every pixel becomes the straight-up
    // normal (128, 128, 255).
    const double rms = quorin_libm_sqrt(sum / static_cast<double>(n * n));
    const float scale = rms > 0.0 ? static_cast<float>(kRmsSlope / rms) : 0.0f;
    Image image = Blank(size, size, 3);
    if (image.data == nullptr) return image;
    auto* out = static_cast<unsigned char*>(image.data);
    for (std::size_t i = 0; i < n * n; ++i) {
        // Green points up the picture (the OpenGL convention the shader reads).
        const float sx = -gx[i] * scale, sy = gy[i] * scale;
        // The normal is (sx, sy, 1) divided by its length. It leans against the slope, hence the
        // minus on x; y carries no minus because rows run downwards while green points up.
        const float length = quorin_libm_sqrtf(sx * sx + sy * sy + 1.0f);
        out[3 * i] = Byte(0.5f + 0.5f * sx / length);
        out[3 * i + 1] = Byte(0.5f + 0.5f * sy / length);
        out[3 * i + 2] = Byte(0.5f + 0.5f / length);
    }
    return image;
}

Image WaterNoise(int size) {
    // Channels 0 and 3 share a period and differ only by seed; the seeds are 41, 48, 55 and 62.
    static const int kPeriods[4] = {4, 8, 16, 4};
    const std::size_t n = static_cast<std::size_t>(size);
    Image image = Blank(size, size, 4);
    if (image.data == nullptr) return image;
    auto* out = static_cast<unsigned char*>(image.data);
    std::vector<float> channel(n * n);
    for (int c = 0; c < 4; ++c) {
        // The range is known only after the whole channel is computed, so values wait in `channel`
        // and bytes are written in a second loop.
        float low = 1e9f, high = -1e9f;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const float value =
                    noise::Fractal(Centre(x, size), Centre(y, size), kPeriods[c], kPeriods[c], 5,
                                   0.5f, 41u + 7u * static_cast<std::uint32_t>(c));
                channel[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] = value;
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
        // Stretched to the full range; each channel stays centred on grey.
        const float span = high > low ? high - low : 1.0f;
        for (std::size_t i = 0; i < n * n; ++i)
            out[4 * i + static_cast<std::size_t>(c)] = Byte((channel[i] - low) / span);
    }
    return image;
}

Image FoamMask(int size) {
    Image image = Blank(size, size, 1);
    if (image.data == nullptr) return image;
    auto* out = static_cast<unsigned char*>(image.data);
    // Bubble walls of two sizes, thickest where the patches gather.
    const noise::CellField bigCells(12, 51u), smallCells(40, 52u);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = Centre(x, size), v = Centre(y, size);
            const noise::CellDistances big = bigCells.Distances(u, v);
            const noise::CellDistances small = smallCells.Distances(u, v);
            // The patch strength is 0 where the noise is at or below -0.25, 0.5 at 0.1 and 1 from
            // 0.45 up.
            const float patch = SmoothStep(-0.25f, 0.45f, noise::Fractal(u, v, 4, 4, 4, 0.5f, 53u));
            // Second minus nearest distance is 0 midway between two feature points and grows away
            // from that border, so the wall is 1 on the border and gone once the difference
            // reaches 0.12 cell units.
            const float wallBig = 1.0f - SmoothStep(0.0f, 0.12f, big.second - big.nearest);
            const float wallSmall = 1.0f - SmoothStep(0.0f, 0.18f, small.second - small.nearest);
            const float foam = std::max(0.9f * wallBig, 0.75f * wallSmall * patch);
            // Outside the patches small walls vanish and big ones fade to 0.9 * 0.3 = 0.27;
            // inside, the brightest value is 0.9.
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                static_cast<std::size_t>(x)] = Byte(foam * (0.3f + 0.7f * patch));
        }
    }
    return image;
}

Image CausticsAtlas(int size) {
    const int cell = size / 4;
    Image image = Blank(size, size, 3);
    // Below size 4 a frame would have no pixels, so the image is returned as it is, all black.
    if (image.data == nullptr || cell <= 0) return image;
    auto* out = static_cast<unsigned char*>(image.data);
    for (int frame = 0; frame < 16; ++frame) {
        // Frame 15 stands at 0.9375 of a turn, one step short of the whole turn that equals frame
        // 0, so the loop closes without showing a frame twice.
        const float phase = static_cast<float>(frame) / 16.0f;
        // Frames fill the atlas row by row: at size 1024, frame 6 goes to column 2, row 1, which
        // starts at (512, 256).
        const int ox = (frame % 4) * cell, oy = (frame / 4) * cell;
        // Light gathers along the borders between neighbouring cells.
        const noise::CellField wide(5, 61u, phase, 0.16f), fine(9, 62u, phase, 0.12f);
        for (int y = 0; y < cell; ++y) {
            for (int x = 0; x < cell; ++x) {
                // Dividing by `cell`, not `size`, gives each frame the full unit square, so every
                // frame tiles by itself.
                const float u = Centre(x, cell), v = Centre(y, cell);
                const noise::CellDistances a = wide.Distances(u, v);
                const noise::CellDistances b = fine.Distances(u, v);
                const float la = 1.0f - SmoothStep(0.0f, 0.22f, a.second - a.nearest);
                const float lb = 1.0f - SmoothStep(0.0f, 0.26f, b.second - b.nearest);
                // Squaring thins the lines and keeps their centres bright. Where both layers peak
                // the sum is 1.3, so it is capped at 1.
                const float light = std::min(1.0f, 0.85f * la * la + 0.45f * lb * lb);
                const std::size_t at =
                    3 * (static_cast<std::size_t>(oy + y) * static_cast<std::size_t>(size) +
                         static_cast<std::size_t>(ox + x));
                out[at] = out[at + 1] = out[at + 2] = Byte(light);
            }
        }
    }
    return image;
}

}  // namespace quorin::core::picture_detail
