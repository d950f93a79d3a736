#pragma once
// The record of one placed model plant, shared by the scatter, the sector
// meshes and the bake output.

#include <cstdint>

#include "core/foundation/math_types.h"

namespace quorin::core {

// One placed model plant; 24 bytes, fingerprinted field by field.
struct PlantInstance {
    Vector3 position;    // y is the ground height at the plant
    float angle = 0.0f;  // radians about the vertical axis
    float scale = 1.0f;
    Color tint{255, 255, 255, 255};
};
static_assert(sizeof(PlantInstance) == 24, "PlantInstance is fingerprinted as 24 bytes");

}  // namespace quorin::core
