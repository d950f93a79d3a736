#pragma once
// The one convex record every collision routine works on: a core in world space
// (a point, a segment, a box, a hull or a triangle) plus a radius around it.
// Bodies are turned into these part by part; mass properties come from the
// same shapes.

#include <cstdint>
#include <vector>

#include "core/physics/dynamic_body.h"
#include "core/physics/physics_math.h"

namespace quorin::core::physics {

using HullList = std::vector<std::vector<Vec3>>;

struct SupportShape {
    enum Kind : std::uint8_t {
        KindSphere = 0,
        KindCapsule = 1,
        KindBox = 2,
        KindHull = 3,
        KindTriangle = 4,
    };

    std::uint8_t kind = KindSphere;
    Vec3 centre{};  // sphere centre, capsule midpoint, box centre, hull origin, triangle centroid
    Quat rotation{};
    Vec3 half{};         // box only
    Vec3 a{}, b{}, c{};  // capsule ends (a at local -y, b at +y) or triangle corners
    const std::vector<Vec3>* hull = nullptr;  // hull coordinates; owned by the world's hull list
    float radius = 0.0f;                      // sphere and capsule

    // The core's point farthest along `direction` (not normalised); the radius is not added.
    Vec3 Support(Vec3 direction) const;
    // World bounds of the core grown by the radius.
    void Bounds(Vec3& min, Vec3& max) const;
};

// Hamilton product, p applied after q when rotating: (p * q).Rotate(v) = p.Rotate(q.Rotate(v)).
inline Quat QuatMultiply(Quat p, Quat q) {
    return {((p.w * q.x + p.x * q.w) + p.y * q.z) - p.z * q.y,
            ((p.w * q.y - p.x * q.z) + p.y * q.w) + p.z * q.x,
            ((p.w * q.z + p.x * q.y) - p.y * q.x) + p.z * q.w,
            ((p.w * q.w - p.x * q.x) - p.y * q.y) - p.z * q.z};
}

inline Quat QuatConjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// The three matrix helpers below are defined here: they run for every moving
// body and joint of every step, and a call across files cost more than their
// arithmetic.

// Rows (1 - 2(y² + z²), 2(xy - wz), 2(xz + wy)), (2(xy + wz), 1 - 2(x² + z²),
// 2(yz - wx)), (2(xz - wy), 2(yz + wx), 1 - 2(x² + y²)).
inline Mat3 RotationMatrix(Quat q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return Mat3{{{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)},
                 {2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x)},
                 {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)}}};
}

inline Mat3 MatMultiply(const Mat3& l, const Mat3& r) {
    Mat3 out{};
    const Vec3 c0{r.rows[0].x, r.rows[1].x, r.rows[2].x};
    const Vec3 c1{r.rows[0].y, r.rows[1].y, r.rows[2].y};
    const Vec3 c2{r.rows[0].z, r.rows[1].z, r.rows[2].z};
    for (int i = 0; i < 3; ++i)
        out.rows[i] = {Dot(l.rows[i], c0), Dot(l.rows[i], c1), Dot(l.rows[i], c2)};
    return out;
}

inline Mat3 MatTransposed(const Mat3& m) {
    return Mat3{{{m.rows[0].x, m.rows[1].x, m.rows[2].x},
                 {m.rows[0].y, m.rows[1].y, m.rows[2].y},
                 {m.rows[0].z, m.rows[1].z, m.rows[2].z}}};
}

// A body part placed in the world.
SupportShape PartShape(const DynamicBody& body, DynamicShape shape, Vec3 half, std::uint32_t hull,
                       Vec3 localPosition, Quat localRotation, const HullList& hulls);

// Calls visitor(part index, shape) for each part of a compound in order, or
// once with index 0 for any other body.
template <typename Visitor>
void ForEachPart(const DynamicBody& body, const HullList& hulls, Visitor&& visitor) {
    if (body.shape == DynamicShape::Compound) {
        for (std::uint32_t i = 0; i < body.parts.size(); ++i) {
            const ShapePart& part = body.parts[i];
            visitor(i, PartShape(body, part.shape, part.half, part.hull, part.position,
                                 part.rotation, hulls));
        }
        return;
    }
    visitor(std::uint32_t{0},
            PartShape(body, body.shape, body.half, body.hull, Vec3{}, Quat{}, hulls));
}

// Grows [min, max] over the bounds of every part; callers start them at
// (3.4e38, ...) and (-3.4e38, ...).
void BodyBounds(const DynamicBody& body, const HullList& hulls, Vec3& min, Vec3& max);

struct MassPart {
    float volume = 0.0f;
    Vec3 centre{};   // centre of volume in body coordinates
    Mat3 inertia{};  // per unit mass about its own centre, body axes
};

// Volume, centre and unit-mass inertia of one part; a hull counts as its bounding box.
MassPart PartMass(DynamicShape shape, Vec3 half, std::uint32_t hull, Vec3 localPosition,
                  Quat localRotation, const HullList& hulls);

}  // namespace quorin::core::physics
