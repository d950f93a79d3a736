/*
 * Turns a sky described by a few scalars into lighting values: radiance in a direction, nine
 * irradiance coefficients, samples near the horizon and the light bounced by the ground. The
 * projection walks a latitude-longitude grid from the zenith down; its upper half has to be summed
 * first, because the ground radiance that fills the lower half depends on it. Projection and
 * irradiance lookup share one basis function, which keeps their term order equal. The octahedral
 * mapping and the addressing of reflection texels stand apart and work on their arguments and the
 * map alone.
 */
#include "core/render/sky_lighting.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/render/sky_lighting_detail.h"

namespace quorin::core {

namespace sky_detail {

// Angles are taken at texel centres, so no sample falls on a pole: row 0 of 32 gives 0.484375 pi,
// about 87 degrees. Without rotation the middle of the width is azimuth 0 (+X), and azimuth grows
// toward +Z. The rotation is subtracted from radians, so it must be in radians, unlike the degrees
// of SkyLightingInput.
Vector3 TexelDirection(int column, int row, int width, int height, float rotation,
                       float& elevation) {
    const float theta =
        (0.5f - (static_cast<float>(row) + 0.5f) / static_cast<float>(height)) * kPi;
    const float phi =
        ((static_cast<float>(column) + 0.5f) / static_cast<float>(width) - 0.5f) * (2.0f * kPi) -
        rotation;
    const float cosTheta = quorin_libm_cosf(theta);
    elevation = theta;
    return Vector3{quorin_libm_cosf(phi) * cosTheta, quorin_libm_sinf(theta),
                   quorin_libm_sinf(phi) * cosTheta};
}

// The direction must have unit length, or the 3z^2 - 1 term is wrong. The order is tied to kFactor
// in Scaled and to stored coefficients, so it cannot change here alone.
std::array<float, 9> Basis(const Vector3& d) {
    return {1.0f,
            d.y,
            d.z,
            d.x,
            d.x * d.y,
            d.y * d.z,
            3.0f * d.z * d.z - 1.0f,
            d.x * d.z,
            d.x * d.x - d.y * d.y};
}

// The weight is the solid angle the sample covers, which makes the sums approximate integrals over
// the sphere. Doubles keep the rounding error of the many small additions low.
void CoefficientSums::Add(const Vector3& radiance, const Vector3& direction, float weight) {
    const std::array<float, 9> basis = Basis(direction);
    const double l[3] = {radiance.x, radiance.y, radiance.z};
    for (int k = 0; k < 9; ++k) {
        const double bw = static_cast<double>(basis[static_cast<std::size_t>(k)]) * weight;
        for (int c = 0; c < 3; ++c)
            sum[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] += l[c] * bw;
    }
}

std::array<Vector3, 9> CoefficientSums::Scaled() const {
    // Squared normalisation of the real harmonics times the clamped-cosine
    // convolution weights (pi, 2pi/3, pi/4), divided by pi.
    static constexpr float kFactor[9] = {0.0795775801f, 0.1591552645f, 0.1591552645f,
                                         0.1591552645f, 0.2984153032f, 0.2984153032f,
                                         0.0248680264f, 0.2984153032f, 0.0746038258f};
    // For a constant radiance of 1 over the whole sphere the weights add up to about 4 pi, and 4
    // pi * 0.0795775801 gives a first coefficient of 1: the irradiance pi divided by pi.
    std::array<Vector3, 9> out{};
    for (std::size_t k = 0; k < 9; ++k) {
        out[k] = Vector3{static_cast<float>(sum[k][0]) * kFactor[k],
                         static_cast<float>(sum[k][1]) * kFactor[k],
                         static_cast<float>(sum[k][2]) * kFactor[k]};
    }
    return out;
}

// The horizontal argument is the sky's irradiance on level ground, without the sun. With albedo
// 0.2, sky 1, sun 3 and sun height 0.5 a channel becomes 0.2 * (1 + 1.5) / pi, about 0.159.
Vector3 GroundRadiance(const SkyLightingInput& input, const std::array<double, 3>& horizontal) {
    const double sun = std::max(input.sunHeight, 0.0f);
    const double albedo[3] = {input.groundAlbedo.x, input.groundAlbedo.y, input.groundAlbedo.z};
    const double irradiance[3] = {input.sunIrradiance.x, input.sunIrradiance.y,
                                  input.sunIrradiance.z};
    float g[3];
    for (int c = 0; c < 3; ++c)
        g[c] = static_cast<float>(albedo[c] *
                                  (horizontal[static_cast<std::size_t>(c)] + irradiance[c] * sun) /
                                  3.14159265358979323846);
    return Vector3{g[0], g[1], g[2]};
}

std::array<float, kHorizonRows> HorizonElevations() {
    const float degree = kPi / 180.0f;
    // The lowest row looks just above the horizon: below it is ground, which
    // the table does not describe.
    return {std::max(-2.0f * degree, 0.5f * degree), 2.0f * degree, 8.0f * degree, 20.0f * degree};
}

float Luminance(const Vector3& c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

}  // namespace sky_detail

namespace {

using sky_detail::kPi;

float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

Vector3 Mix(const Vector3& p, const Vector3& q, float t) {
    return Vector3{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
}

// The edge divides, so it must be above zero. At half the edge the result is 0.5, and from the
// edge onward it stays 1.
float SmoothStep(float edge, float x) {
    const float t = Clamp01(x / edge);
    return t * t * (3.0f - 2.0f * t);
}

float DecodeSrgb(float c) {
    if (c <= 0.04045f) return c / 12.92f;
    return quorin_libm_powf((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

// The normal must have unit length, as Basis requires. The sum is not clamped, so a channel can
// come out slightly negative facing away from a strong light.
Vector3 SkyLighting::Irradiance(float x, float y, float z) const {
    const std::array<float, 9> basis = sky_detail::Basis(Vector3{x, y, z});
    Vector3 sum;
    for (std::size_t k = 0; k < 9; ++k) {
        sum.x += coefficients[k].x * basis[k];
        sum.y += coefficients[k].y * basis[k];
        sum.z += coefficients[k].z * basis[k];
    }
    return sum;
}

int EnvironmentMap::LevelSize(int level) {
    int size = kBaseSize;
    // Halving stops at 1, so a level past the last one still gives a positive size.
    for (int j = 0; j < level; ++j) size = size >= 4 ? size / 2 : 1;
    return size;
}

const float* EnvironmentMap::Texel(int level, int x, int y) const {
    if (level < 0 || level >= kLevels) return nullptr;
    const int size = LevelSize(level);
    if (x < 0 || y < 0 || x >= size || y >= size) return nullptr;
    // Skips the squares of the larger levels: level 1 starts at texel 128 * 128 = 16384, which is
    // float 65536.
    std::size_t index = 0;
    for (int j = 0; j < level; ++j) {
        const std::size_t s = static_cast<std::size_t>(LevelSize(j));
        index += s * s;
    }
    index += static_cast<std::size_t>(x) + static_cast<std::size_t>(size) * y;
    // Covers an empty or short array: the texel's last float has to lie inside it.
    if ((index + 1) * 4 > texels.size()) return nullptr;
    return texels.data() + index * 4;
}

float* EnvironmentMap::Texel(int level, int x, int y) {
    // Casting const away is allowed here because this overload is called on a non-const map, so
    // both share one set of bounds checks.
    return const_cast<float*>(static_cast<const EnvironmentMap&>(*this).Texel(level, x, y));
}

Vector3 ProceduralSkyRadiance(const ProceduralSky& sky, float x, float y, float z) {
    const float n = sky.night;
    const float k = sky.dusk;
    const float a = sky.atmosphere;
    const float s = sky.sunStrength;
    const Vector3& sun = sky.sunDirection;
    const float sunset = k * (1.0f - n);

    // Stays 0 when the view or the sun is almost vertical, where the azimuth is undefined and the
    // division below would be by nearly zero.
    float sunSide = 0.0f;
    const float across = std::sqrt(x * x + z * z);
    const float sunAcross = std::sqrt(sun.x * sun.x + sun.z * sun.z);
    if (across > 1e-5f && sunAcross > 1e-5f) {
        const float c = std::max((x * sun.x + z * sun.z) / (across * sunAcross), 0.0f);
        sunSide = c * c;
    }

    Vector3 zenith = Mix(Mix(Vector3{0.36f, 0.56f, 0.86f}, Vector3{0.62f, 0.70f, 0.80f}, 0.35f * a),
                         Vector3{0.020f, 0.043f, 0.098f}, n);
    zenith = Mix(zenith, Vector3{0.30f, 0.36f, 0.52f}, 0.5f * sunset);
    Vector3 horizon =
        Mix(Mix(Vector3{0.80f, 0.85f, 0.92f}, Vector3{0.90f, 0.91f, 0.93f}, 0.55f * a),
            Mix(Vector3{0.114f, 0.176f, 0.278f}, Vector3{0.17f, 0.23f, 0.33f}, 0.5f * a), n);
    // The sunset tint is strongest toward the sun: at full sunset its share is 1 at the sun's
    // azimuth, 0.625 at 45 degrees from it and 0.25 from 90 degrees on.
    horizon = Mix(horizon, Vector3{1.0f, 0.62f, 0.35f}, sunset * (0.25f + 0.75f * sunSide));

    const float dayScale = 0.75f + 0.25f * std::min(s, 1.0f);
    // Directions below the horizon count as y = 0 and get the plain horizon colour. Haze moves the
    // height at which the zenith colour is reached from 0.35 up to 0.75.
    Vector3 day = Mix(horizon, zenith, SmoothStep(0.35f + 0.4f * a, std::max(y, 0.0f)));
    day = Vector3{day.x * dayScale, day.y * dayScale, day.z * dayScale};

    const float toSun = std::max(x * sun.x + y * sun.y + z * sun.z, 0.0f);
    // Haze widens the glow by lowering the exponent from 48 to 7 and raises its strength from 0.12
    // to 0.5. Full night removes it.
    const float glow = quorin_libm_powf(toSun, 48.0f - 41.0f * a) * (0.12f + 0.38f * a) *
                       std::min(s, 1.5f) * (1.0f - n);
    const Vector3 glowColour = Mix(Vector3{1.0f, 0.95f, 0.85f}, Vector3{1.0f, 0.55f, 0.25f}, k);

    // The colours are mixed as sRGB values and only decoded here, after clamping, so no channel
    // exceeds a radiance of 0.5.
    return Vector3{0.5f * DecodeSrgb(Clamp01(day.x + glowColour.x * glow)),
                   0.5f * DecodeSrgb(Clamp01(day.y + glowColour.y * glow)),
                   0.5f * DecodeSrgb(Clamp01(day.z + glowColour.z * glow))};
}

// Sums the upper rows, derives the ground from them, then adds the lower rows as uniform ground.
// Scaled must come after both halves, since it reads the finished sums.
SkyLighting ProjectProcedural(const ProceduralSky& sky, const SkyLightingInput& input) {
    SkyLighting out;
    out.groundAlbedo = input.groundAlbedo;
    constexpr int kWidth = 64;
    constexpr int kHeight = 32;
    sky_detail::CoefficientSums sums;
    std::array<double, 3> horizontal{};
    for (int row = 0; row < kHeight / 2; ++row) {
        for (int column = 0; column < kWidth; ++column) {
            float theta = 0.0f;
            const Vector3 d = sky_detail::TexelDirection(column, row, kWidth, kHeight, 0.0f, theta);
            // The constant is the grid step 2 pi / 64 times pi / 32; the cosine shrinks texels
            // toward the poles.
            const float w = quorin_libm_cosf(theta) * 0.009638286f;
            const Vector3 l = ProceduralSkyRadiance(sky, d.x, d.y, d.z);
            sums.Add(l, d, w);
            // The extra factor d.y is the cosine to the vertical, which turns radiance into
            // irradiance on level ground. A constant radiance of 1 would give about pi.
            const double up = static_cast<double>(std::max(d.y, 0.0f)) * w;
            horizontal[0] += l.x * up;
            horizontal[1] += l.y * up;
            horizontal[2] += l.z * up;
        }
    }
    out.groundRadiance = sky_detail::GroundRadiance(input, horizontal);
    for (int row = kHeight / 2; row < kHeight; ++row) {
        for (int column = 0; column < kWidth; ++column) {
            float theta = 0.0f;
            const Vector3 d = sky_detail::TexelDirection(column, row, kWidth, kHeight, 0.0f, theta);
            sums.Add(out.groundRadiance, d, quorin_libm_cosf(theta) * 0.009638286f);
        }
    }
    out.coefficients = sums.Scaled();

    const std::array<float, kHorizonRows> elevations = sky_detail::HorizonElevations();
    for (int r = 0; r < kHorizonRows; ++r) {
        const float e = elevations[static_cast<std::size_t>(r)];
        for (int j = 0; j < kHorizonColumns; ++j) {
            // 0.0625 is 1 / kHorizonColumns, so a change of the column count must change it too.
            // Column 4 is a quarter turn, toward +Z.
            const float alpha = static_cast<float>(j) * (2.0f * kPi) * 0.0625f;
            const float ce = quorin_libm_cosf(e);
            out.horizon[static_cast<std::size_t>(r * kHorizonColumns + j)] =
                ProceduralSkyRadiance(sky, ce * quorin_libm_cosf(alpha), quorin_libm_sinf(e),
                                      ce * quorin_libm_sinf(alpha));
        }
    }
    return out;
}

// Projects onto the octahedron |x| + |y| + |z| = 1 and looks along y. Straight up lands in the
// centre (0.5, 0.5); the lower half is folded out into the corners, so straight down gives (1, 1).
Vector2 OctahedralUv(float x, float y, float z) {
    const float s = std::fabs(x) + std::fabs(y) + std::fabs(z);
    float px = x / s;
    float pz = z / s;
    if (y < 0.0f) {
        // Both folded values need the unfolded other one, hence the temporaries.
        const float fx = (1.0f - std::fabs(pz)) * (x >= 0.0f ? 1.0f : -1.0f);
        const float fz = (1.0f - std::fabs(px)) * (z >= 0.0f ? 1.0f : -1.0f);
        px = fx;
        pz = fz;
    }
    return Vector2{0.5f * px + 0.5f, 0.5f * pz + 0.5f};
}

Vector3 OctahedralDirection(float u, float v) {
    float x = 2.0f * u - 1.0f;
    float z = 2.0f * v - 1.0f;
    const float y = 1.0f - std::fabs(x) - std::fabs(z);
    // Above zero only in the lower half, where it undoes the fold: (1, 1) gives x = z = 1, y = -1
    // and t = 1, which brings back (0, -1, 0).
    const float t = std::max(-y, 0.0f);
    x = x >= 0.0f ? x - t : x + t;
    z = z >= 0.0f ? z - t : z + t;
    const float length = std::sqrt(x * x + y * y + z * z);
    return Vector3{x / length, y / length, z / length};
}

}  // namespace quorin::core
