/*
 * Averages a source image down to a small linear grid, then derives lighting from that grid in two
 * independent ways: sums and horizon colours in ProjectPanorama, a chain of blurred reflection
 * levels in PrefilterPanorama. Both refuse an unusable grid first, multiply by the exposure and
 * clip bright texels to the same SunThreshold, so that a tiny sun does not dominate the result.
 * Both also replace what lies below the horizon with a ground colour, though each gets that colour
 * differently. Data passes by value or const reference, and nothing is kept between calls.
 */
#include "core/render/panorama.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "core/foundation/libm.h"
#include "core/foundation/vector_ops.h"
#include "core/render/sky_lighting_detail.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {

namespace {

using sky_detail::kPi;
using sky_detail::Luminance;

constexpr float kDegree = kPi / 180.0f;

// Index of a texel's red float; green and blue follow. The factors are widened before they are
// multiplied, so a large grid does not overflow int. Column and row are not checked here: callers
// wrap or clamp them first.
std::size_t TexelIndex(const SkyPanorama& p, int column, int row) {
    return (static_cast<std::size_t>(row) * static_cast<std::size_t>(p.width) +
            static_cast<std::size_t>(column)) *
           3;
}

Vector3 TexelAt(const SkyPanorama& p, int column, int row) {
    const float* t = p.texels.data() + TexelIndex(p, column, row);
    return Vector3{t[0], t[1], t[2]};
}

using vector_ops::Cross;
using vector_ops::Dot;
using vector_ops::Scale;

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The bilinear value of the panorama in a world direction: the inverse of
// TexelDirection, with the columns wrapping round the seam.
Vector3 Sample(const SkyPanorama& p, const Vector3& d, float rotation) {
    const int w = p.width;
    const int h = p.height;
    // atan2 spans -pi to pi, so u runs from 0 to 1 before the rotation, which may push it outside;
    // the modulo below brings it back.
    const float u = (quorin_libm_atan2f(d.z, d.x) + rotation) / (2.0f * kPi) + 0.5f;
    // Texel centres lie at half positions, hence the 0.5. With 128 columns, u = 0 gives cx = -0.5,
    // so c0 is -1, left becomes 127, right 0, and fx 0.5 blends evenly across the seam.
    const float cx = static_cast<float>(w) * u - 0.5f;
    const float floorX = std::floor(cx);
    const int c0 = static_cast<int>(floorX);
    // The remainder of a negative number is negative in C++, so w is added before the second
    // modulo.
    const int left = ((c0 % w) + w) % w;
    const int right = (left + 1) % w;
    // Rounding can carry a unit vector's y slightly past 1, where the arcsine is not a number.
    const float y = std::min(std::max(d.y, -1.0f), 1.0f);
    float ry = (0.5f - quorin_libm_asinf(y) / kPi) * static_cast<float>(h) - 0.5f;
    // Rows clamp at the poles instead of wrapping. With 64 rows, straight up gives -0.5 and
    // becomes row 0, while the horizon gives 31.5, an even mix of rows 31 and 32.
    ry = std::min(std::max(ry, 0.0f), static_cast<float>(h - 1));
    const int r0 = static_cast<int>(ry);
    const int r1 = std::min(r0 + 1, h - 1);
    const float fx = cx - floorX;
    const float fy = ry - static_cast<float>(r0);
    const Vector3 top = Lerp(TexelAt(p, left, r0), TexelAt(p, right, r0), fx);
    const Vector3 bottom = Lerp(TexelAt(p, left, r1), TexelAt(p, right, r1), fx);
    return Lerp(top, bottom, fy);
}

// The luminance above which the sun's texels are clipped: twenty times the
// median of the upper half after exposure, at least 10.
float SunThreshold(const SkyPanorama& p, float exposure) {
    std::vector<float> luminance;
    // Needs at least two rows and one column, which Usable guarantees; otherwise the list would be
    // empty and have no median to read.
    const int rows = p.height / 2;
    luminance.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(p.width));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < p.width; ++column)
            luminance.push_back(Luminance(TexelAt(p, column, row)) * exposure);
    const auto middle = luminance.begin() + static_cast<std::ptrdiff_t>(luminance.size() / 2);
    // Only the median has to land in its sorted place, which is cheaper than a full sort. A median
    // of 0.2 gives 4 and is raised to 10; a median of 1 gives 20.
    std::nth_element(luminance.begin(), middle, luminance.end());
    return std::max(10.0f, 20.0f * *middle);
}

// Scales all three channels alike, so the hue stays and the luminance lands on the threshold: at
// threshold 10, a texel of luminance 40 is multiplied by 0.25.
Vector3 Clip(const Vector3& value, float threshold) {
    const float lum = Luminance(value);
    return lum > threshold ? Scale(value, threshold / lum) : value;
}

// Mirrors the 32 bits and reads them as a binary fraction, so consecutive indices spread evenly
// over 0 to 1: 1 gives 0.5, 2 gives 0.25 and 3 gives 0.75. Halves are swapped first, then single
// bits, pairs, nibbles and bytes.
float RadicalInverse(std::uint32_t bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return static_cast<float>(static_cast<double>(bits) * 2.3283064365386963e-10);
}

Vector3 Normalize(const Vector3& v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? Scale(v, 1.0f / length) : v;
}

// Halves a level: each texel the mean of a 2 x 2 block, rows clamped so that a
// level of three rows or fewer folds into one.
SkyPanorama HalfLevel(const SkyPanorama& above) {
    SkyPanorama level;
    // An odd last column is left out by the integer halving. The width above must be at least 2,
    // which holds because the caller stops halving at 4 or less.
    level.width = above.width / 2;
    level.height = above.height <= 3 ? 1 : above.height / 2;
    level.texels.resize(static_cast<std::size_t>(level.width) * level.height * 3);
    for (int y = 0; y < level.height; ++y) {
        const int ra = std::min(2 * y, above.height - 1);
        // When the level above has one row, both indices are 0 and that row counts twice, which
        // leaves the mean right.
        const int rb = std::min(2 * y + 1, above.height - 1);
        for (int x = 0; x < level.width; ++x) {
            const Vector3 a = TexelAt(above, 2 * x, ra);
            const Vector3 b = TexelAt(above, 2 * x + 1, ra);
            const Vector3 c = TexelAt(above, 2 * x, rb);
            const Vector3 d = TexelAt(above, 2 * x + 1, rb);
            float* out = level.texels.data() + TexelIndex(level, x, y);
            out[0] = (a.x + b.x + c.x + d.x) * 0.25f;
            out[1] = (a.y + b.y + c.y + d.y) * 0.25f;
            out[2] = (a.z + b.z + c.z + d.z) * 0.25f;
        }
    }
    return level;
}

}  // namespace

bool SkyPanorama::Usable() const {
    if (texels.empty() || width < 1 || height < 2) return false;
    // Dividing the array size avoids multiplying the dimensions: 24576 floats at width 128 are 64
    // rows. A longer array passes too, so readers must go by width and height, not by the array's
    // size.
    return texels.size() / 3 / static_cast<std::size_t>(width) >= static_cast<std::size_t>(height);
}

SkyPanorama ReducePanorama(const Image& image, bool hdr, int width, int height) {
    SkyPanorama out;
    if (image.data == nullptr || image.width < 1 || image.height < 1 || width < 1 || height < 1)
        return out;
    // The conversion rewrites the pixels it is given, so it works on a copy and the caller's image
    // stays as it is. Both ways out from here free the copy.
    Image copy = CopyImage(image);
    const int format = hdr ? PIXELFORMAT_UNCOMPRESSED_R32G32B32 : PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    ConvertImage(&copy, format);
    // A compressed or unknown source stays as it was: its bytes cannot be
    // read as the layout below.
    if (copy.data == nullptr || copy.format != format) {
        FreeImage(copy);
        return out;
    }
    out.width = width;
    out.height = height;
    out.hdr = hdr;
    out.texels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0.0f);

    // A table of the sRGB curve, so the power function runs at most 256 times instead of once for
    // each channel of each pixel. Byte 128 decodes to about 0.216; averaging the encoded bytes
    // instead would darken mixed boxes.
    std::array<float, 256> decode{};
    for (int v = 0; v < 256; ++v) {
        const float c = static_cast<float>(v) / 255.0f;
        decode[static_cast<std::size_t>(v)] =
            c <= 0.04045f ? c / 12.92f : quorin_libm_powf((c + 0.055f) / 1.055f, 2.4f);
    }

    // 64 bits keep the products of index and size below from overflowing.
    const std::int64_t sw = copy.width;
    const std::int64_t sh = copy.height;
    const auto* bytes = static_cast<const unsigned char*>(copy.data);
    const auto* floats = static_cast<const float*>(copy.data);
    for (std::int64_t j = 0; j < height; ++j) {
        const std::int64_t y0 = j * sh / height;
        const std::int64_t y1 = std::max((j + 1) * sh / height, y0 + 1);
        for (std::int64_t i = 0; i < width; ++i) {
            // Each box starts where the one before ends, so shrinking neither skips nor repeats a
            // pixel: 300 columns into 128 gives 0 to 2, 2 to 4, 4 to 7. When enlarging, a box can
            // come out empty, and the + 1 gives it one pixel, still inside the image because x0 is
            // below sw.
            const std::int64_t x0 = i * sw / width;
            const std::int64_t x1 = std::max((i + 1) * sw / width, x0 + 1);
            double sum[3] = {0.0, 0.0, 0.0};
            for (std::int64_t y = y0; y < y1; ++y) {
                for (std::int64_t x = x0; x < x1; ++x) {
                    const std::size_t p = static_cast<std::size_t>(y * sw + x);
                    for (int c = 0; c < 3; ++c) {
                        // The strides differ: three floats a pixel for HDR, four bytes otherwise,
                        // of which alpha is ignored.
                        sum[c] +=
                            hdr ? static_cast<double>(floats[p * 3 + static_cast<std::size_t>(c)])
                                : static_cast<double>(
                                      decode[bytes[p * 4 + static_cast<std::size_t>(c)]]);
                    }
                }
            }
            const double count = static_cast<double>((y1 - y0) * (x1 - x0));
            float* texel = out.texels.data() + static_cast<std::size_t>((j * width + i) * 3);
            for (int c = 0; c < 3; ++c) {
                const double average = sum[c] / count;
                // One infinite or NaN pixel spoils its box's average; the texel then becomes
                // black, so the value cannot spread through the later sums. Negative averages
                // become 0 too.
                texel[c] =
                    std::isfinite(average) ? std::max(static_cast<float>(average), 0.0f) : 0.0f;
            }
        }
    }
    FreeImage(copy);
    return out;
}

SkyLighting ProjectPanorama(const SkyPanorama& panorama, const SkyLightingInput& input) {
    SkyLighting out;
    out.groundAlbedo = input.groundAlbedo;
    if (!panorama.Usable()) return out;
    const int w = panorama.width;
    const int h = panorama.height;
    const float exposure = input.exposure;
    const float rotation = input.rotation * kDegree;
    const float threshold = SunThreshold(panorama, exposure);
    // The azimuth step times the elevation step, about 0.00241 for 128 x 64. The cosine of theta
    // is applied per row, since texels cover less of the sphere towards the poles.
    const float solidAngle = (2.0f * kPi / static_cast<float>(w)) * (kPi / static_cast<float>(h));

    sky_detail::CoefficientSums sums;
    std::array<double, 3> horizontal{};
    double removed = 0.0;
    // The upper half must come first: the light it sends onto a level surface is an input to the
    // ground radiance that fills the lower half.
    for (int row = 0; row < h / 2; ++row) {
        for (int column = 0; column < w; ++column) {
            float theta = 0.0f;
            const Vector3 d = sky_detail::TexelDirection(column, row, w, h, rotation, theta);
            const float weight = quorin_libm_cosf(theta) * solidAngle;
            Vector3 l = Scale(TexelAt(panorama, column, row), exposure);
            const float lum = Luminance(l);
            const float up = std::max(d.y, 0.0f);
            if (lum > threshold) {
                // Records the clipped excess as light on a level surface. It uses the luminance
                // from before the clip, while the sums below take the clipped colour, so the
                // excess is not counted twice.
                removed += static_cast<double>(lum - threshold) * up * weight;
                l = Scale(l, threshold / lum);
            }
            sums.Add(l, d, weight);
            const double upWeight = static_cast<double>(up) * weight;
            horizontal[0] += l.x * upWeight;
            horizontal[1] += l.y * upWeight;
            horizontal[2] += l.z * upWeight;
        }
    }
    out.sunEnergyRemoved = static_cast<float>(removed);
    out.groundRadiance = sky_detail::GroundRadiance(input, horizontal);
    // The image's own lower half is not read here; every direction in it gets the one ground
    // radiance. With an odd height the middle row falls in this half.
    for (int row = h / 2; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            float theta = 0.0f;
            const Vector3 d = sky_detail::TexelDirection(column, row, w, h, rotation, theta);
            sums.Add(out.groundRadiance, d, quorin_libm_cosf(theta) * solidAngle);
        }
    }
    out.coefficients = sums.Scaled();

    const std::array<float, kHorizonRows> elevations = sky_detail::HorizonElevations();
    for (int r = 0; r < kHorizonRows; ++r) {
        const float e = elevations[static_cast<std::size_t>(r)];
        const float ce = quorin_libm_cosf(e);
        for (int j = 0; j < kHorizonColumns; ++j) {
            // Columns are a sixteenth of a turn apart, starting at +x: j = 4 is a quarter turn and
            // faces +z. The rotation is applied inside Sample, so the horizon directions stay in
            // world space.
            const float alpha = static_cast<float>(j) * (2.0f * kPi) * 0.0625f;
            const Vector3 d{ce * quorin_libm_cosf(alpha), quorin_libm_sinf(e),
                            ce * quorin_libm_sinf(alpha)};
            out.horizon[static_cast<std::size_t>(r * kHorizonColumns + j)] =
                Clip(Scale(Sample(panorama, d, rotation), exposure), threshold);
        }
    }
    return out;
}

EnvironmentMap PrefilterPanorama(const SkyPanorama& panorama, const SkyLightingInput& input,
                                 float groundR, float groundG, float groundB) {
    EnvironmentMap map;
    if (!panorama.Usable()) return map;
    const Vector3 ground{groundR, groundG, groundB};
    const float rotation = input.rotation * kDegree;

    std::vector<SkyPanorama> pyramid;
    pyramid.reserve(12);
    {
        SkyPanorama base;
        base.width = panorama.width;
        base.height = panorama.height;
        base.texels.assign(
            panorama.texels.begin(),
            panorama.texels.begin() + static_cast<std::ptrdiff_t>(
                                          static_cast<std::size_t>(base.width) * base.height * 3));
        // Measured before the loop rewrites the texels, because SunThreshold applies the exposure
        // itself; afterwards it would count twice.
        const float threshold = SunThreshold(base, input.exposure);
        // Exposure and clip go into the base level before any halving, so later samples need
        // neither, and a sun texel cannot leave bright specks in the 64-sample averages.
        for (std::size_t t = 0; t < base.texels.size(); t += 3) {
            const Vector3 clipped =
                Clip(Scale(Vector3{base.texels[t], base.texels[t + 1], base.texels[t + 2]},
                           input.exposure),
                     threshold);
            base.texels[t] = clipped.x;
            base.texels[t + 1] = clipped.y;
            base.texels[t + 2] = clipped.z;
        }
        pyramid.push_back(std::move(base));
    }
    while (pyramid.back().width > 4) pyramid.push_back(HalfLevel(pyramid.back()));
    // A 128-wide panorama gives widths 128, 64, 32, 16, 8 and 4, so last is 5. One that is already
    // 4 wide or less has only its base, and last is 0.
    const int last = static_cast<int>(pyramid.size()) - 1;

    map.texels.resize(static_cast<std::size_t>(EnvironmentMap::kTexelCount) * 4);
    const int base = EnvironmentMap::kBaseSize;
    // Level 0 is the mirror reflection: one sharp lookup per texel, taken at the texel's centre.
    for (int y = 0; y < base; ++y) {
        for (int x = 0; x < base; ++x) {
            const Vector3 d =
                OctahedralDirection((static_cast<float>(x) + 0.5f) / static_cast<float>(base),
                                    (static_cast<float>(y) + 0.5f) / static_cast<float>(base));
            const Vector3 value = d.y < 0.0f ? ground : Sample(pyramid[0], d, rotation);
            float* texel = map.Texel(0, x, y);
            texel[0] = value.x;
            texel[1] = value.y;
            texel[2] = value.z;
            texel[3] = 1.0f;
        }
    }

    const float solidAngle = (2.0f * kPi / static_cast<float>(panorama.width)) *
                             (kPi / static_cast<float>(panorama.height));
    constexpr int kSamples = 64;
    // Turns a natural logarithm into base 2.
    const float inverseLn2 = 1.4426950408889634f;
    struct Direction {
        float sinTheta, cosTheta, cosPhi, sinPhi, lod;
    };
    // The sample directions depend only on the roughness, so they are worked out once a level in
    // the normal's own frame and turned to each texel's normal below.
    for (int level = 1; level < EnvironmentMap::kLevels; ++level) {
        const float roughness = static_cast<float>(level) / 5.0f;
        const float alpha = roughness * roughness;
        const float a2 = alpha * alpha;
        std::array<Direction, kSamples> samples{};
        for (int i = 0; i < kSamples; ++i) {
            const float xi = RadicalInverse(static_cast<std::uint32_t>(i));
            // Picks half-vectors in proportion to the GGX distribution: xi = 0 lies on the normal,
            // larger values tilt away. Level 5 has a2 = 1, which leaves sqrt(1 - xi), a wide
            // spread; a small a2 keeps most samples near the normal.
            const float cosTheta = std::sqrt((1.0f - xi) / (xi * (a2 - 1.0f) + 1.0f));
            const float sinTheta = std::sqrt(std::max(1.0f - cosTheta * cosTheta, 0.0f));
            const float phi = (static_cast<float>(i) + 0.5f) * (1.0f / 64.0f) * (2.0f * kPi);
            const float q = (a2 - 1.0f) * cosTheta * cosTheta + 1.0f;
            const float distribution = a2 / (kPi * q * q);
            // The view is taken to lie along the normal, so the two cosines in the usual density
            // cancel and a quarter of the distribution remains.
            const float pdf = distribution / 4.0f;
            // The solid angle one sample stands for, divided by that of a base texel. Each pyramid
            // level has four times the texel area, so half the base-2 logarithm is the matching
            // level. For a2 = 1 and 128 x 64 the ratio is about 81.5 and the level about 3.17. The
            // floor of 1 keeps the level from going negative.
            const float ratio = std::max(1.0f, 1.0f / (64.0f * pdf * solidAngle));
            samples[static_cast<std::size_t>(i)] =
                Direction{sinTheta, cosTheta, quorin_libm_cosf(phi), quorin_libm_sinf(phi),
                          0.5f * quorin_libm_logf(ratio) * inverseLn2};
        }
        const int size = EnvironmentMap::LevelSize(level);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Vector3 n =
                    OctahedralDirection((static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                                        (static_cast<float>(y) + 0.5f) / static_cast<float>(size));
                // A nearly vertical normal is almost parallel to the y axis and their cross
                // product would nearly vanish, so the x axis serves there.
                const Vector3 up = std::fabs(n.y) >= 0.999f ? Vector3{1.0f, 0.0f, 0.0f}
                                                            : Vector3{0.0f, 1.0f, 0.0f};
                const Vector3 t = Normalize(Cross(up, n));
                const Vector3 b = Cross(n, t);
                double sum[3] = {0.0, 0.0, 0.0};
                double weight = 0.0;
                for (const Direction& s : samples) {
                    const float ts = s.sinTheta * s.cosPhi;
                    const float bs = s.sinTheta * s.sinPhi;
                    const Vector3 hv{t.x * ts + b.x * bs + n.x * s.cosTheta,
                                     t.y * ts + b.y * bs + n.y * s.cosTheta,
                                     t.z * ts + b.z * bs + n.z * s.cosTheta};
                    const float nh = 2.0f * Dot(n, hv);
                    // Mirrors the normal, which is also the view direction, about the half-vector
                    // to get the light direction.
                    const Vector3 l{nh * hv.x - n.x, nh * hv.y - n.y, nh * hv.z - n.z};
                    const float nl = Dot(n, l);
                    // Directions behind the surface add no light and no weight, so they do not
                    // darken the average.
                    if (nl <= 0.0f) continue;
                    Vector3 value = ground;
                    if (l.y >= 0.0f) {
                        const float lod = std::min(std::max(s.lod, 0.0f), static_cast<float>(last));
                        const float floorLod = std::floor(lod);
                        const int l0 = static_cast<int>(floorLod);
                        const int l1 = std::min(l0 + 1, last);
                        // Blends neighbouring levels to avoid visible steps: 3.17 takes 17 percent
                        // of level 4 and the rest of level 3. At the last level both indices are
                        // equal.
                        value = Lerp(Sample(pyramid[static_cast<std::size_t>(l0)], l, rotation),
                                     Sample(pyramid[static_cast<std::size_t>(l1)], l, rotation),
                                     lod - floorLod);
                    }
                    sum[0] += static_cast<double>(value.x) * nl;
                    sum[1] += static_cast<double>(value.y) * nl;
                    sum[2] += static_cast<double>(value.z) * nl;
                    weight += nl;
                }
                float* texel = map.Texel(level, x, y);
                // Dividing by the summed cosines keeps an even sky at its own colour. Sample 0
                // points along the normal and weighs about 1, so the zero branch is only a guard.
                for (int c = 0; c < 3; ++c)
                    texel[c] = weight > 0.0 ? static_cast<float>(sum[c] / weight) : 0.0f;
                texel[3] = 1.0f;
            }
        }
    }
    return map;
}

}  // namespace quorin::core
