#pragma once
// What the frame knows about a world's water: condensed once a frame from the
// terrain's water bodies by Renderer::PrepareWater, read by the reflections,
// the water binding of every program that shades water or wet ground, and the
// water pass. Plain values; the first 16 bodies have per-body entries, the
// size of the shaders' arrays.

#include <array>
#include <cstdint>

#include "core/foundation/math_types.h"

namespace quorin::core {

inline constexpr int kWaterBodySlots = 16;

struct WaterFrame {
    bool present = false;         // at least one enabled body
    bool styled = false;          // an enabled body has a style other than 0
    bool surfaceWanted = false;   // waves or a sea ask for the displaced surface
    bool reflected = false;       // the first reflection is drawn this frame
    bool primaryValid = false;    // primaryLevel holds a reflection height
    bool secondaryValid = false;  // secondaryLevel holds a second one
    bool reflected2 = false;      // the second reflection is drawn this frame
    float secondaryLevel = -1000.0f;
    std::int32_t marginStyle = 0;  // style of the body whose surface rises highest
    float marginWaves = 0.0f;      // and its waves
    float seaVertical = 0.0f;      // slack of the sea swell, metres
    float seaHorizontal = 0.0f;
    float primaryLevel = -1000.0f;
    std::array<Vector4, kWaterBodySlots> bodySettings{};  // clarity, waves, speed, foam
    std::array<std::int32_t, kWaterBodySlots> bodyStyle{};
    std::array<std::int32_t, kWaterBodySlots> bodyKind{};  // 1 for a river
    std::array<float, kWaterBodySlots> bodyTextureScale{};
    std::array<float, kWaterBodySlots> bodyReflected{};  // 0 none, 1 first, 2 second reflection
    std::array<float, kWaterBodySlots> bodyFetch{};      // metres over which waves grow
};

}  // namespace quorin::core
