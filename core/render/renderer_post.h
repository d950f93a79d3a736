#pragma once
// The arithmetic behind the renderer's full-screen and mirrored steps: the
// bloom chain's level sizes, the final image's exposure, bloom strength and
// underwater tint, the sky's camera rays and the mirrored camera of a water
// reflection. Pure functions without graphics calls, so they can be checked
// without a window.

#include <array>

#include "core/foundation/math_types.h"
#include "core/gpu_assets/geometry_stream.h"

namespace quorin::core {

inline constexpr int kBloomLevels = 5;

struct LevelSize {
    int width = 0;
    int height = 0;
};

// Each level half the one before (the first half the scene), never below 1.
std::array<LevelSize, kBloomLevels> BloomChainSizes(int width, int height);

// How much of the bloom chain the final image adds: nothing when the chain
// was not drawn, else by the `bloom` option (0 off to 3 strong).
float BloomStrength(int bloomOption, bool drawn);

// The final image's exposure factor: 2 to the option's EV, plus the
// environment's EV when physical lighting is in effect.
float FinalExposure(float optionEv, bool physical, float environmentEv);

// The colour the water fades into below the surface for a body of that
// style, darkened at night.
Vector3 UnderwaterTint(int style, float night);

// A camera's view rays as the sky program rebuilds them per pixel.
struct SkyRays {
    Vector3 forward;
    Vector3 right;
    Vector3 up;
    Vector2 viewScale;  // half extents of the view at distance 1 (x scaled by the aspect)
};
SkyRays SkyRaysOf(const Camera3D& camera, int width, int height);

// The camera seen in the mirror of the water plane y = level.
Camera3D MirroredCamera(const Camera3D& camera, float level);

// How many water reflection levels to draw (0, 1 or 2).
struct ReflectionChoice {
    bool lit = true;          // the shading view is a lit one
    int divisor = 2;          // the `reflectionDivisor` option
    bool visible = false;     // some water is in view
    bool firstValid = false;  // the water's first reflection height
    float firstLevel = 0.0f;
    bool secondValid = false;
    float secondLevel = 0.0f;
    float cameraY = 0.0f;
};
int ReflectionLevels(const ReflectionChoice& choice);

// Size of a reflection target for a scene of that size.
LevelSize ReflectionSize(int width, int height, int divisor);

// The view an asset preview culls and picks levels of detail against: the
// planes of the current view and projection, the camera's eye, no draw
// distance, and the pixels per metre of an area `height` pixels tall.
Visibility PreviewVisibility(const Matrix& view, const Matrix& projection, const Camera3D& camera,
                             int height);

}  // namespace quorin::core
