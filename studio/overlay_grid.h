#pragma once
// The viewport's ground grid as line segments: a 1-2-5 step that follows the
// zoom, lines within a radius of the orbit target that fade out at its edge,
// sampled along the ground and simplified where the ground is flat. Pure and
// bounded: at most 384 segments a line, and the step never finer than 32
// pixels at the target nor 1/128 of the map.

#include <functional>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/scene/scene.h"

namespace quorin::editor {

struct GridParameters {
    Vector3 target;  // the orbit target
    float orbitDistance = 0.0f;
    Camera3D camera;
    int viewHeight = 1;    // framebuffer height, pixels
    bool simplify = true;  // off with "--grade-completa"
};

struct GridSegment {
    Vector3 a, b;
    float width = 1.0f;
    Color colorA, colorB;
};

// The grid step for a raw length w (32 pixels at the target) and m (1/128 of
// the map's larger side): rounded up to 1, 2 or 5 times a power of ten.
float GridStep(float w, float m);

std::vector<GridSegment> BuildGrid(const GridParameters& grid, const core::Terrain& terrain,
                                   const std::function<float(float, float)>& height);

}  // namespace quorin::editor
