#pragma once
// The few numbers the engine's shaders light a scene with, taken from the sky:
// the procedural clear-day sky, its projection into nine spherical-harmonic
// irradiance coefficients plus a table of the air near the horizon, and the
// octahedral layout of the prefiltered reflection map. Pure functions over
// plain values; the arithmetic goes through the quorin_libm_ functions so that
// every build lights a scene with the same bits. Any thread.

#include <array>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::core {

// Inputs of the sky model.
struct ProceduralSky {
    Vector3 sunDirection{0.0f, 1.0f, 0.0f};  // unit, toward the sun; y is the sine of its elevation
    float night = 0.0f;                      // 0 by day, 1 at full night
    float dusk = 0.0f;                       // 0 .. 1
    float atmosphere = 0.0f;                 // 0 clear .. 1 hazy
    float sunStrength = 1.0f;                // 0 and up
};

struct SkyLightingInput {
    float rotation = 0.0f;  // degrees about the vertical axis (panoramas only)
    float exposure = 1.0f;  // multiplier on panorama values (panoramas only)
    Vector3 groundAlbedo{0.2f, 0.2f, 0.2f};
    Vector3 sunIrradiance;   // facing the sun, linear
    float sunHeight = 0.0f;  // y of the direction toward the sun; below 0 counts as 0
};

// Number of entries of the horizon table: four elevations by sixteen azimuths.
inline constexpr int kHorizonRows = 4;
inline constexpr int kHorizonColumns = 16;

struct SkyLighting {
    // Basis order 1, y, z, x, xy, yz, 3z^2 - 1, xz, x^2 - y^2; scaled so that
    // the sum over the basis gives the irradiance divided by pi.
    std::array<Vector3, 9> coefficients{};
    // Rows at -2, 2, 8 and 20 degrees of elevation, row after row; column j is
    // the azimuth j * 2pi / 16 from +X toward +Z.
    std::array<Vector3, kHorizonRows * kHorizonColumns> horizon{};
    Vector3 groundAlbedo;
    Vector3 groundRadiance;  // the ground seen from above
    // Cosine-weighted luminance clipped from the brightest panorama texels;
    // 0 for the procedural sky.
    float sunEnergyRemoved = 0.0f;

    // The irradiance on a surface of unit normal (x, y, z), divided by pi.
    Vector3 Irradiance(float x, float y, float z) const;
};

// Six square octahedral levels of four floats per texel (128, 64, 32, 16, 8
// and 4 a side), level after level, rows with x fastest; level k is the sky
// reflection for roughness k / 5. Empty when there is no map.
struct EnvironmentMap {
    static constexpr int kLevels = 6;
    static constexpr int kBaseSize = 128;
    static constexpr int kTexelCount = 21840;

    std::vector<float> texels;

    // Side of a level: 128 halved per level.
    static int LevelSize(int level);
    // The four floats of a texel; null outside the levels or when the map is empty.
    const float* Texel(int level, int x, int y) const;
    float* Texel(int level, int x, int y);
};

// Linear radiance of the procedural sky in a unit direction (no sun disc: the
// sun reaches the shaders as its own irradiance).
Vector3 ProceduralSkyRadiance(const ProceduralSky& sky, float x, float y, float z);
// The lighting of the procedural sky above a uniformly lit ground.
SkyLighting ProjectProcedural(const ProceduralSky& sky, const SkyLightingInput& input);

// Octahedral map coordinates of a direction (any length but zero), in [0, 1].
Vector2 OctahedralUv(float x, float y, float z);
// The unit direction of map coordinates in [0, 1].
Vector3 OctahedralDirection(float u, float v);

}  // namespace quorin::core
