#pragma once
// Linear-wave formulas of the sea swell and the shore field the renderer draws
// breaking waves and foam from.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::core {

struct SeaWave {
    // Wave number (radians per metre) of angular frequency omega at a depth;
    // depths below 0.02 m count as 0.02 m.
    static float Number(float omega, float depth);
    // Shoaling coefficient, 1 in deep water.
    static float Shoaling(float omega, float depth);
    // 2 % wave run-up in metres; the slope is held to 0 .. 0.2.
    static float RunUp(float height, float period, float slope);
};

// Per cell four values (signed shore distance, depth, phase, wave factor) and
// four slopes (phase x, phase z, depth x, depth z), rows along z. Size 0 means
// the build was cancelled.
struct ShoreField {
    std::int32_t size = 0;
    float originX = 0.0f;
    float originZ = 0.0f;
    float width = 0.0f;
    float depth = 0.0f;
    std::vector<float> values;
    std::vector<float> slopes;
};

// About one cell per metre, 64 to 512 per side.
std::int32_t ShoreFieldSize(const Terrain& terrain);
// n is held to 2 .. 4096; `cancel` (may be null) is read between the passes.
ShoreField BuildShoreField(const Terrain& terrain, const WaterBody& sea, std::int32_t n,
                           const std::atomic<bool>* cancel);

}  // namespace quorin::core
