#pragma once
// A model-space point of three 32-bit floats, shared by the collision and hull
// code.

namespace quorin::core {

// A model-space point.
struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

}  // namespace quorin::core
