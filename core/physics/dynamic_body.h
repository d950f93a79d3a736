#pragma once
// The record of one rigid body and the ids that name bodies from outside the
// world. Slots are reused under a new generation, so a stale id never reaches
// the body that took its place.

#include <cstdint>
#include <vector>

#include "core/physics/physics_math.h"

namespace quorin::core::physics {

// Shape kind of a body or of a compound's part.
enum class DynamicShape : std::uint8_t {
    Sphere = 0,   // radius = half extent x
    Box = 1,      // half extents x, y, z
    Capsule = 2,  // radius = half extent x; half length of the inner segment along local y = half
                  // extent y
    ConvexHull = 3,  // hull number (1-based) into the world's hull list
    Compound = 4,    // 1 to 16 parts, none of them a compound
};

enum class MotionKind : std::uint8_t {
    Dynamic = 0,    // moved by the solver
    Kinematic = 1,  // moves only by its own velocity
    Static = 2,     // never moves
};

// One part of a compound body, placed in the body's coordinates.
struct ShapePart {
    DynamicShape shape = DynamicShape::Sphere;
    Vec3 half{0.0f, 0.0f, 0.0f};
    std::uint32_t hull = 0;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quat rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

struct DynamicBody {
    DynamicShape shape = DynamicShape::Sphere;
    Vec3 half{0.25f, 0.25f, 0.25f};
    std::uint32_t hull = 0;        // 0 = none
    std::vector<ShapePart> parts;  // compound only
    std::uint8_t motion = 0;       // a MotionKind value, stored as given
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quat rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    Vec3 angularVelocity{0.0f, 0.0f, 0.0f};  // world frame
    float mass = 1.0f;
    float bounce = 0.2f;
    float friction = 0.5f;
    bool noRotation = false;
    std::uint32_t layer = 1;
    std::uint32_t collidesWith = 0xFFFFFFFFu;
    bool collidesWithWorld = true;
    bool sensor = false;            // touches without contact response
    Vec3 force{0.0f, 0.0f, 0.0f};   // accumulated until the next step
    Vec3 torque{0.0f, 0.0f, 0.0f};  // accumulated until the next step
    bool onGround = false;
    bool asleep = false;
    std::int32_t stillSteps = 0;
    Vec3 centreOfMass{0.0f, 0.0f, 0.0f};  // body coordinates; computed on Add
    Mat3 inverseInertia{{{1.0f, 0.0f, 0.0f},
                         {0.0f, 1.0f, 0.0f},
                         {0.0f, 0.0f, 1.0f}}};  // body coordinates; computed on Add
};

inline bool IsDynamic(const DynamicBody& body) {
    return body.motion == static_cast<std::uint8_t>(MotionKind::Dynamic);
}

inline bool IsStatic(const DynamicBody& body) {
    return body.motion == static_cast<std::uint8_t>(MotionKind::Static);
}

// (slot + 1) in the low 16 bits, the slot's generation (1..65535) in the high 16; 0 names nothing.
using DynamicBodyId = std::uint32_t;

}  // namespace quorin::core::physics
