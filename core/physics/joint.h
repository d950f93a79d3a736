#pragma once
// Joints hold two bodies together, or one body to the still world.

#include <cstdint>

#include "core/physics/dynamic_body.h"
#include "core/physics/physics_math.h"

namespace quorin::core::physics {

enum class JointType : std::uint8_t {
    Fixed = 0,
    Hinge = 1,
    Slider = 2,
};

struct Joint {
    std::uint8_t kind = 0;           // a JointType value; snapshots may hold others and are refused
    DynamicBodyId a = 0;             // owns the joint; must be dynamic
    DynamicBodyId b = 0;             // the other body, or 0 for the still world
    Vec3 anchorA{0.0f, 0.0f, 0.0f};  // in a's coordinates
    Vec3 anchorB{0.0f, 0.0f, 0.0f};  // in b's coordinates, or world when b is 0
    Vec3 axisA{0.0f, 1.0f, 0.0f};    // unit, in a's coordinates
    Vec3 axisB{0.0f, 1.0f, 0.0f};    // unit, in b's coordinates, or world when b is 0
    Quat relative{0.0f, 0.0f, 0.0f, 1.0f};  // b relative to a when made
    bool limited = false;
    float lower = 0.0f;  // hinge: radians; slider: metres
    float upper = 0.0f;
    bool motor = false;
    float motorSpeed = 0.0f;     // rad/s for a hinge, m/s for a slider
    float motorMaxForce = 0.0f;  // 0 to 1000000
    bool bodiesCollide = false;
    // Accumulated by the solver for warm starting.
    Vec3 linearImpulse{0.0f, 0.0f, 0.0f};
    Vec3 angularImpulse{0.0f, 0.0f, 0.0f};
    float limitImpulse = 0.0f;
    float motorImpulse = 0.0f;
};

// Built like a body id: (slot + 1) | (generation << 16); 0 names no joint.
using JointId = std::uint32_t;

}  // namespace quorin::core::physics
