#pragma once
// The arithmetic behind the renderer's full-screen and mirrored steps: the
// bloom chain's level sizes, the final image's exposure, bloom strength and
// underwater tint, the sky's camera rays, the mirrored camera of a water
// reflection and the view a camera culls against. Pure functions without graphics calls, so they
// can be checked without a window.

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

// The six clip planes of a view-projection, normals inward, each scaled to a
// unit normal so that plane distances are in metres.
std::array<Vector4, 6> ClipPlanes(const Matrix& viewProjection);

// The view a camera's draws are culled and given levels of detail against:
// the six planes of view then projection, each scaled to a unit normal, the
// camera's eye, a draw distance (0 none) and the pixels per metre at
// distance 1 of an area `height` pixels tall (per metre for an orthographic
// camera).
Visibility ViewVisibility(const Matrix& view, const Matrix& projection, const Camera3D& camera,
                          int height, float range);

// Whether a box lies inside all six planes (with 2 mm of slack) and, when
// the view has a draw distance, within it.
bool BoxInView(const BoundingBox& box, const Visibility& view);

}  // namespace quorin::core
