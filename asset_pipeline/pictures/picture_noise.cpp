/*
 * Makes repeatable noise from an integer hash: the same coordinates and seed give the same value,
 * with no stored state except a cell field's points. The hash picks a direction at each lattice
 * point for the gradient noise, which is summed in octaves, and places one point per cell for the
 * distance field. Lattice coordinates are wrapped to the period before they are hashed or looked
 * up, so the patterns repeat without a seam.
 */
#include "asset_pipeline/pictures/picture_noise.h"

#include "core/foundation/libm.h"

namespace quorin::core::picture_noise {
namespace {

constexpr float kTurn = 6.28318530717958647692f;

// The remainder takes the sign of the value, so -1 with period 4 gives -1 and is lifted to 3. The
// period must be positive.
int Wrap(std::int32_t value, int period) {
    const std::int32_t r = value % period;
    return r < 0 ? r + period : r;
}

// Quintic fade: zero first and second derivatives at the lattice points, so
// normals taken from the noise show no grid.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The coordinates stay far below 2^31, where truncation is exact.
std::int32_t Floor(float x) {
    const std::int32_t t = static_cast<std::int32_t>(x);
    // Truncation rounds negatives up, so it is corrected: -1.25 gives -1, which is greater, and so
    // -2.
    return static_cast<float>(t) > x ? t - 1 : t;
}

// One of eight unit directions, by hash, dotted with the offset.
float Corner(std::int32_t x, std::int32_t y, std::uint32_t seed, float dx, float dy) {
    constexpr float d = 0.70710678118654752f;
    static const float kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                            {d, d}, {-d, d}, {d, -d}, {-d, -d}};
    // The top three bits of the hash give an index from 0 to 7.
    const float* g = kDirections[Hash(x, y, seed) >> 29];
    return g[0] * dx + g[1] * dy;
}

}  // namespace

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the result does not depend on the platform.
    // Changing any constant or step changes all noise built on it.
    std::uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float Unit(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is never
    // reached.
    return static_cast<float>(Hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float Gradient(float x, float y, int periodX, int periodY, std::uint32_t seed) {
    const std::int32_t ix = Floor(x);
    const std::int32_t iy = Floor(y);
    const float tx = x - static_cast<float>(ix);
    const float ty = y - static_cast<float>(iy);
    const int x0 = Wrap(ix, periodX);
    const int y0 = Wrap(iy, periodY);
    // The neighbour wraps too: with period 4, cell 3 blends into cell 0. The offsets tx and ty
    // come from the unwrapped cell and stay within it.
    const int x1 = Wrap(x0 + 1, periodX);
    const int y1 = Wrap(y0 + 1, periodY);
    const float a = Corner(x0, y0, seed, tx, ty);
    const float b = Corner(x1, y0, seed, tx - 1.0f, ty);
    const float c = Corner(x0, y1, seed, tx, ty - 1.0f);
    const float e = Corner(x1, y1, seed, tx - 1.0f, ty - 1.0f);
    const float sx = Fade(tx);
    // Eight-direction gradients reach about 0.7; scaled to fill [-1, 1].
    return 1.4142135f * Lerp(Lerp(a, b, sx), Lerp(c, e, sx), Fade(ty));
}

float Fractal(float u, float v, int periodX, int periodY, int octaves, float gain,
              std::uint32_t seed) {
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int k = 0; k < octaves; ++k) {
        sum +=
            amplitude * Gradient(u * static_cast<float>(periodX), v * static_cast<float>(periodY),
                                 periodX, periodY, seed + static_cast<std::uint32_t>(k) * 101u);
        weight += amplitude;
        amplitude *= gain;
        // The period doubles along with the frequency, so each octave still repeats over a unit of
        // u and v.
        periodX *= 2;
        periodY *= 2;
    }
    // Dividing by the summed amplitudes keeps the range independent of the octave count; three
    // octaves at gain 0.5 divide by 1.75. No octaves give 0.
    return weight > 0.0f ? sum / weight : 0.0f;
}

CellField::CellField(int cells, std::uint32_t seed, float phase, float wander)
    : cells_(cells < 1 ? 1 : cells),
      points_(2 * static_cast<std::size_t>(cells_) * static_cast<std::size_t>(cells_)) {
    for (int y = 0; y < cells_; ++y) {
        for (int x = 0; x < cells_; ++x) {
            // Keeps the resting point between 0.15 and 0.85 of its cell, away from the borders.
            float px = 0.15f + 0.7f * Unit(x, y, seed);
            float py = 0.15f + 0.7f * Unit(x, y, seed + 1u);
            if (wander > 0.0f) {
                // Each point turns once or twice, either way, per whole phase.
                const std::uint32_t h = Hash(x, y, seed + 2u);
                // The speed is 1 or 2 in either direction. Being whole, it brings each point at
                // phase 1 back to where it was at phase 0, so an animation can loop.
                const float speed = static_cast<float>(1 + (h & 1u)) * ((h & 2u) ? 1.0f : -1.0f);
                const float angle = kTurn * (speed * phase + Unit(x, y, seed + 3u));
                px += wander * quorin_libm_cosf(angle);
                py += wander * quorin_libm_sinf(angle);
            }
            const std::size_t at = 2 * (static_cast<std::size_t>(y) * cells_ + x);
            points_[at] = px;
            points_[at + 1] = py;
        }
    }
}

CellDistances CellField::Distances(float u, float v) const {
    const float x = u * static_cast<float>(cells_);
    const float y = v * static_cast<float>(cells_);
    const std::int32_t cx = Floor(x);
    const std::int32_t cy = Floor(y);
    float first = 1e9f, second = 1e9f;
    for (std::int32_t j = -1; j <= 1; ++j) {
        for (std::int32_t i = -1; i <= 1; ++i) {
            const std::size_t at = 2 * (static_cast<std::size_t>(Wrap(cy + j, cells_)) * cells_ +
                                        static_cast<std::size_t>(Wrap(cx + i, cells_)));
            // The lookup uses the wrapped cell but the position the unwrapped one. With 4 cells,
            // the neighbour right of cell 3 reads point 0 and places it at 4 plus its offset, next
            // to the sample and not across the field.
            const float dx = static_cast<float>(cx + i) + points_[at] - x;
            const float dy = static_cast<float>(cy + j) + points_[at + 1] - y;
            const float d = dx * dx + dy * dy;
            // Compares squared distances, which keep the same order, and takes the roots only for
            // the two results. A new nearest point pushes the old one to second place.
            if (d < first) {
                second = first;
                first = d;
            } else if (d < second) {
                second = d;
            }
        }
    }
    return CellDistances{quorin_libm_sqrtf(first), quorin_libm_sqrtf(second)};
}

}  // namespace quorin::core::picture_noise
