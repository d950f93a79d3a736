#pragma once
// The frame's light: the direction that lights and casts shadows, the night
// and dusk amounts, and the digests that decide when the sky lighting and the
// environment reflection map are made again. Pure functions; the renderer's
// UpdateSkyLighting and UpdateEnvSpecular apply them.

#include <cstdint>
#include <span>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/render/panorama.h"
#include "core/render/sky_lighting.h"
#include "core/scene/scene.h"

namespace quorin::core {

struct FrameLight {
    Vector3 light;  // towards the light that shades and casts shadows
    float night = 0.0f;
    float dusk = 0.0f;
};

// The sun held at about 15 degrees above the horizon at least, so that
// shadows stay finite at dusk; a sun straight below lights from above.
FrameLight LightFromSun(Vector3 sun);

// Everything the frame's passes need of the light, worked out once a frame.
struct FrameLighting {
    Vector3 sun;  // the environment's sun direction
    Vector3 moon;
    Vector3 light;  // the direction that lights and casts shadows
    float night = 0.0f;
    float dusk = 0.0f;
    float sunStrength = 0.0f;
    float fogDensity = 0.0f;
    float viewDistance = 0.0f;
    bool physical = false;
    Vector3 sunIrradiance;  // zero without sky lighting
    Vector4 hazeSettings;
    Vector4 hazeFixed;
    Vector2 hazeHeight;  // sea level, fog height
};

struct FrameFog {
    float density = 0.0f;       // the environment's factor times the base
    float viewDistance = 0.0f;  // the frame's view distance
};

// The fog density and the view distance of a frame. `terrainSpan` is the
// larger of the terrain's width and depth; `cameraDistance` the distance
// from the camera to its target (used while editing, so that a close-up
// view is not fogged out and a far view still reaches its target).
FrameFog FogAndViewDistance(bool fog, float viewDistance, float terrainSpan, bool legacyCircle,
                            bool editing, bool wholeTerrainView, float cameraDistance,
                            float fogFactor);

// The mean linear colour of the ground, for the light it bounces up: the
// first four material layers weighted by how much of the terrain they cover.
// `measured` holds the albedo measured from each layer's colour map, a
// negative red where none was measured (then the layer's own colour counts).
Vector3 GroundAlbedo(const Terrain& terrain, std::span<const Vector3> measured);

// The level of the open sea or lake that covers the whole map (the first
// enabled body that is no river and has no outline), else 0.
float SeaLevel(const Terrain& terrain);

// Whether the panorama is there to be used in place of the procedural sky.
bool PanoramaUsed(const SkyPanorama* panorama);

// Digest of every input of the sky lighting; never 0.
std::uint64_t SkyLightingDigest(std::uint64_t panoramaIdentity, bool panoramaUsed,
                                const ProceduralSky& sky, const SkyLightingInput& input);

// Digest of the reflection map's inputs: the source, the panorama rotation
// and exposure and the ground shown below the horizon, in steps of 1/40.
// Never 0.
std::uint64_t EnvSpecularDigest(std::uint64_t sourceIdentity, const SkyLightingInput& input,
                                Vector3 groundRadiance);

// Number of levels of the reflection texture: the map's six, then 2 x 2 and
// 1 x 1 so that the mip chain is complete for trilinear filtering (the
// shaders only read levels 0 to 5).
inline constexpr int kEnvSpecularLevels = 8;

// The map's texels followed by the two further levels, each texel the mean
// of a 2 x 2 block of the level before. Empty when the map is.
std::vector<float> EnvSpecularLevels(const EnvironmentMap& map);

}  // namespace quorin::core
