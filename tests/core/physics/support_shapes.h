/*
 * Each builder sets the kind and the fields that kind needs and leaves the rest at their defaults,
 * so a test can state a shape in one expression.
 */
#pragma once
// Builders for the convex records the narrow-phase tests feed in directly,
// without going through a body.

#include <vector>

#include "core/physics/support_shape.h"

namespace shapes {

namespace physics = quorin::core::physics;

inline physics::SupportShape Sphere(physics::Vec3 c, float r) {
    physics::SupportShape s;
    s.kind = physics::SupportShape::KindSphere;
    s.centre = c;
    s.radius = r;
    return s;
}

// The half vector holds half extents, so a unit cube takes 0.5 on each axis.
inline physics::SupportShape Box(physics::Vec3 c, physics::Vec3 half, physics::Quat q = {}) {
    physics::SupportShape s;
    s.kind = physics::SupportShape::KindBox;
    s.centre = c;
    s.half = half;
    s.rotation = q;
    return s;
}

// The centre is derived from the ends, so the fields cannot disagree.
inline physics::SupportShape Capsule(physics::Vec3 a, physics::Vec3 b, float r) {
    physics::SupportShape s;
    s.kind = physics::SupportShape::KindCapsule;
    s.a = a;
    s.b = b;
    s.centre = (a + b) * 0.5f;
    s.radius = r;
    return s;
}

// The unit cube as hull coordinates, for hull parts.
inline const std::vector<physics::Vec3>& UnitCubeHull() {
    // A function-local static keeps one list alive until the program ends, which the pointers
    // stored by Hull depend on.
    static const std::vector<physics::Vec3> v = {
        {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
        {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    return v;
}

inline physics::SupportShape Hull(physics::Vec3 c, physics::Quat q = {}) {
    physics::SupportShape s;
    s.kind = physics::SupportShape::KindHull;
    s.centre = c;
    s.rotation = q;
    s.hull = &UnitCubeHull();
    return s;
}

}  // namespace shapes
