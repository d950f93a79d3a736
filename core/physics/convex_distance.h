#pragma once
// The one general distance routine of the rigid-body physics: how far apart two
// convex support shapes are, along which normal, and where on each surface.
// GJK works on the cores of the shapes through their support points; when the
// cores overlap, EPA measures the penetration. The radii are taken off at the
// end, so rounded shapes touch through their radii without EPA. Fixed budgets,
// fixed direction tables and fixed tie rules keep it the same on every machine.

#include <cstdint>

#include "core/physics/physics_math.h"
#include "core/physics/support_shape.h"

namespace quorin::core::physics {

struct ConvexResult {
    bool hit = false;               // within the distance of interest, or overlapping
    Vec3 normal{0.0f, 1.0f, 0.0f};  // unit, from A towards B
    float distance = 0.0f;          // between the surfaces; negative when overlapping
    Vec3 pointA{};                  // on A's surface
    Vec3 pointB{};                  // on B's surface
};

// A point of the Minkowski difference A - B with the support points it came from.
struct Vertex {
    Vec3 w{};
    Vec3 a{};
    Vec3 b{};
};

Vertex SupportOf(const SupportShape& a, const SupportShape& b, Vec3 direction);

// The point of triangle abc nearest the origin; `mask` has bit 0, 1, 2 set for
// each corner taking part and `weights` are the point's barycentric coordinates.
Vec3 ClosestToOrigin(Vec3 a, Vec3 b, Vec3 c, std::int32_t& mask, float weights[3]);

// The same region rules for an arbitrary point p.
Vec3 ClosestOnTriangleRegions(Vec3 a, Vec3 b, Vec3 c, Vec3 p, std::int32_t& mask, float weights[3]);

// `hit` is false when the surfaces are farther apart than `maxDistance`.
ConvexResult ConvexDistance(const SupportShape& a, const SupportShape& b, float maxDistance);

}  // namespace quorin::core::physics
