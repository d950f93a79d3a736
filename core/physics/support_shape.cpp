/*
 * Places body parts in the world as convex cores with a radius, answers support and bounds queries
 * on them, and works out mass properties. PartShape combines the body's pose with the part's own
 * and fills in the fields its kind needs; Support and Bounds then read them by kind. BodyBounds
 * runs PartShape and Bounds over every part of a body. PartMass works apart from these, in body
 * coordinates, from the same sizes and hull numbers. Placed hulls point into the caller's hull
 * list, which must outlive them unchanged.
 */
#include "core/physics/support_shape.h"

#include <cmath>

namespace quorin::core::physics {

namespace {

Vec3 Min3(Vec3 p, Vec3 q) {
    return {p.x < q.x ? p.x : q.x, p.y < q.y ? p.y : q.y, p.z < q.z ? p.z : q.z};
}

Vec3 Max3(Vec3 p, Vec3 q) {
    return {p.x > q.x ? p.x : q.x, p.y > q.y ? p.y : q.y, p.z > q.z ? p.z : q.z};
}

Vec3 Abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Hull numbers start at 1: 1 gives hulls[0], while 0 or a number past the end gives null, which
// the callers here treat as a hull without vertices.
const std::vector<Vec3>* HullAt(const HullList& hulls, std::uint32_t number) {
    if (number == 0 || number > hulls.size()) return nullptr;
    return &hulls[number - 1];
}

Mat3 Diagonal(float x, float y, float z) {
    return Mat3{{{x, 0.0f, 0.0f}, {0.0f, y, 0.0f}, {0.0f, 0.0f, z}}};
}

}  // namespace

Vec3 SupportShape::Support(Vec3 direction) const {
    switch (kind) {
        case KindCapsule:
            return Dot(direction, b - a) >= 0.0f ? b : a;
        case KindBox: {
            // Turning the direction into box axes once lets the signs pick the corner: half (1, 2,
            // 3) and local (0.5, -4, 0) give (1, -2, 3), zero counting as positive.
            const Vec3 local = rotation.Unrotate(direction);
            const Vec3 corner{local.x >= 0.0f ? half.x : -half.x,
                              local.y >= 0.0f ? half.y : -half.y,
                              local.z >= 0.0f ? half.z : -half.z};
            return rotation.Rotate(corner) + centre;
        }
        case KindHull: {
            if (hull == nullptr || hull->empty()) return centre;
            const Vec3 local = rotation.Unrotate(direction);
            float best = -Huge;
            Vec3 chosen = (*hull)[0];
            for (const Vec3& v : *hull) {
                const float d = Dot(v, local);
                if (d > best) {
                    best = d;
                    chosen = v;
                }
            }
            return rotation.Rotate(chosen) + centre;
        }
        case KindTriangle: {
            const float da = Dot(direction, a);
            const float db = Dot(direction, b);
            const float dc = Dot(direction, c);
            if (da >= db && da >= dc) return a;
            if (db >= dc) return b;
            return c;
        }
        default:
            return centre;
    }
}

void SupportShape::Bounds(Vec3& min, Vec3& max) const {
    switch (kind) {
        case KindCapsule:
            min = Min3(a, b);
            max = Max3(a, b);
            break;
        case KindBox: {
            // The reach along each world axis is the sum of what the three turned half axes add to
            // it: half (1, 2, 0.5) turned 90 degrees about z gives (2, 1, 0.5).
            const Vec3 ex = Abs3(rotation.Rotate(Vec3{half.x, 0.0f, 0.0f}));
            const Vec3 ey = Abs3(rotation.Rotate(Vec3{0.0f, half.y, 0.0f}));
            const Vec3 ez = Abs3(rotation.Rotate(Vec3{0.0f, 0.0f, half.z}));
            const Vec3 e = (ex + ey) + ez;
            min = centre - e;
            max = centre + e;
            break;
        }
        case KindHull:
            min = {Huge, Huge, Huge};
            max = {-Huge, -Huge, -Huge};
            // Without vertices the inverted start values would remain, so the bounds shrink to the
            // centre point instead.
            if (hull == nullptr || hull->empty()) {
                min = max = centre;
                break;
            }
            for (const Vec3& v : *hull) {
                const Vec3 p = rotation.Rotate(v) + centre;
                min = Min3(min, p);
                max = Max3(max, p);
            }
            break;
        case KindTriangle:
            min = Min3(Min3(a, b), c);
            max = Max3(Max3(a, b), c);
            break;
        default:
            min = centre;
            max = centre;
            break;
    }
    // PartShape leaves the radius 0 for boxes and hulls, so among its shapes this grows only
    // spheres and capsules.
    const Vec3 r{radius, radius, radius};
    min = min - r;
    max = max + r;
}

SupportShape PartShape(const DynamicBody& body, DynamicShape shape, Vec3 half, std::uint32_t hull,
                       Vec3 localPosition, Quat localRotation, const HullList& hulls) {
    SupportShape s;
    const Vec3 position = body.position + body.rotation.Rotate(localPosition);
    const Quat rotation = QuatMultiply(body.rotation, localRotation);
    switch (shape) {
        case DynamicShape::Box:
            s.kind = SupportShape::KindBox;
            s.centre = position;
            s.rotation = rotation;
            s.half = half;
            break;
        case DynamicShape::Capsule: {
            s.kind = SupportShape::KindCapsule;
            s.centre = position;
            s.rotation = rotation;
            s.radius = half.x;
            // half.y reaches from the middle to a segment end, without the cap: half (0.5, 1)
            // makes a capsule 3 long overall.
            const Vec3 offset = rotation.Rotate(Vec3{0.0f, half.y, 0.0f});
            s.a = position - offset;
            s.b = position + offset;
            break;
        }
        case DynamicShape::ConvexHull:
            s.kind = SupportShape::KindHull;
            s.centre = position;
            s.rotation = rotation;
            s.hull = HullAt(hulls, hull);
            break;
        default:
            s.kind = SupportShape::KindSphere;
            s.centre = position;
            s.radius = half.x;
            break;
    }
    return s;
}

// A compound without parts leaves min and max as the caller set them.
void BodyBounds(const DynamicBody& body, const HullList& hulls, Vec3& min, Vec3& max) {
    ForEachPart(body, hulls, [&](std::uint32_t, const SupportShape& shape) {
        Vec3 lo, hi;
        shape.Bounds(lo, hi);
        min = Min3(min, lo);
        max = Max3(max, hi);
    });
}

MassPart PartMass(DynamicShape shape, Vec3 half, std::uint32_t hull, Vec3 localPosition,
                  Quat localRotation, const HullList& hulls) {
    MassPart part;
    part.centre = localPosition;
    Mat3 diagonal{};
    const float r = half.x;
    const float h = half.y;
    switch (shape) {
        case DynamicShape::Sphere: {
            part.volume = 4.1887903f * (r * r * r);
            const float i = 0.4f * (r * r);
            diagonal = Diagonal(i, i, i);
            break;
        }
        case DynamicShape::Box: {
            const float x = half.x, y = half.y, z = half.z;
            part.volume = 8.0f * x * y * z;
            // With half extents the box formula's 1/12 becomes 1/3: half (1, 2, 3) has volume 48
            // and x entry (4 + 9) / 3 = 4.33.
            diagonal =
                Diagonal((y * y + z * z) / 3.0f, (x * x + z * z) / 3.0f, (x * x + y * y) / 3.0f);
            break;
        }
        case DynamicShape::Capsule: {
            const float vs = 4.1887903f * (r * r * r);
            const float vc = 3.1415927f * (r * r) * (2.0f * h);
            part.volume = vc + vs;
            // Cylinder and caps are weighted by their share of the volume. With r = h = 1, fs is
            // 0.4 and fc 0.6, so iy is 0.46 and ixz 1.21.
            const float fs = vs / part.volume;
            const float fc = vc / part.volume;
            const float iy = 0.5f * fc * (r * r) + fs * 0.4f * (r * r);
            // The terms in h move the two half spheres out to the segment ends; 0.75 is twice 3/8,
            // the distance in radii from a half sphere's flat face to its centroid.
            const float ixz = (0.4f * (r * r) + h * h + 0.75f * h * r) * fs +
                              (0.25f * (r * r) + (h * h) / 3.0f) * fc;
            diagonal = Diagonal(ixz, iy, ixz);
            break;
        }
        case DynamicShape::ConvexHull: {
            Vec3 lo{Huge, Huge, Huge}, hi{-Huge, -Huge, -Huge};
            if (const std::vector<Vec3>* vertices = HullAt(hulls, hull)) {
                for (const Vec3& v : *vertices) {
                    lo = Min3(lo, v);
                    hi = Max3(hi, v);
                }
            }
            if (lo.x > hi.x) lo = hi = Vec3{};  // no vertices: a point
            const Vec3 e = (hi - lo) * 0.5f;
            const Vec3 m = (lo + hi) * 0.5f;
            const float box = 8.0f * e.x * e.y * e.z;
            // A flat or empty hull would have volume 0; the floor keeps it positive.
            part.volume = box > 1e-6f ? box : 1e-6f;
            part.centre = localPosition + localRotation.Rotate(m);
            diagonal = Diagonal((e.y * e.y + e.z * e.z) / 3.0f, (e.x * e.x + e.z * e.z) / 3.0f,
                                (e.x * e.x + e.y * e.y) / 3.0f);
            break;
        }
        default:
            return part;  // a compound has no volume of its own
    }
    const Mat3 rm = RotationMatrix(localRotation);
    // This product expresses the diagonal tensor in body axes; a quarter turn about z, for
    // example, swaps its x and y entries.
    part.inertia = MatMultiply(MatMultiply(rm, diagonal), MatTransposed(rm));
    return part;
}

}  // namespace quorin::core::physics
