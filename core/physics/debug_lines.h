#pragma once
// Line segments that show a rigid-body world: body outlines, cached contacts
// and joints. Callers pick a colour per kind.

#include <cstdint>
#include <vector>

#include "core/physics/physics_math.h"

namespace quorin::core::physics {

struct DebugLine {
    enum class Kind : std::uint8_t {
        BodyAwake = 0,
        BodyAsleep = 1,
        BodyKinematic = 2,
        BodyStatic = 3,
        BodySensor = 4,  // whatever its motion kind
        ContactPoint = 5,
        ContactNormal = 6,
        ContactImpulse = 7,
        JointLink = 8,  // anchor markers, the anchor link and the joint axis
    };

    Vec3 from{};
    Vec3 to{};
    Kind kind = Kind::BodyAwake;
};

// The 12 edges of a box.
void BoxEdges(std::vector<DebugLine>& out, Vec3 centre, Quat rotation, Vec3 half,
              DebugLine::Kind kind);
// A circle of 12 segments in the plane of u and v.
void DebugCircle(std::vector<DebugLine>& out, Vec3 centre, Vec3 u, Vec3 v, float radius,
                 DebugLine::Kind kind);

}  // namespace quorin::core::physics
