#pragma once
// Which routine builds the contact manifold of a pair of body parts, or of a
// part and a static triangle, with the special handling those pairs need; the
// translation sweep of one shape against another; and the whole-body contact
// operations offered to hosts.

#include <cstdint>

#include "core/physics/contact_manifold.h"
#include "core/physics/dynamic_body.h"
#include "core/physics/physics_math.h"
#include "core/physics/support_shape.h"

namespace quorin::core::physics {

// One answer of a ray, sweep or overlap query.
struct QueryHit {
    DynamicBodyId body = 0;  // 0 for the static world (triangles and terrain)
    float distance = 0.0f;   // travelled along the unit direction; for overlaps the signed gap
    Vec3 point{};            // on the surface of the thing hit
    Vec3 normal{};           // unit, from the thing hit towards the query shape
};

// The single deepest contact of a whole body, for the body-level operations below.
struct Contact {
    Vec3 normal{};
    float separation = 0.0f;
    Vec3 point{};
    std::uint32_t feature = 0;
};

// A static triangle as a convex shape: corners, centroid, identity rotation, no radius.
SupportShape TriangleShape(const Triangle& triangle);

bool PartAgainstPart(const SupportShape& a, const SupportShape& b, float maxDistance,
                     ContactManifold& out);
// A is the triangle, B the part; the normal points from the triangle towards the part,
// whichever side of the triangle the part is on.
bool PartAgainstTriangle(const SupportShape& part, const Triangle& triangle, float maxDistance,
                         ContactManifold& out);
Vec3 ClosestOnTriangle(const Triangle& triangle, Vec3 p);

// The deepest contact of any part of the body with the triangle; the point lies
// on the triangle and the feature is a hash of its corners. Parts are resolved
// without a hull table, so convex-hull parts are skipped with a logged notice.
bool AgainstTriangle(const DynamicBody& body, const Triangle& triangle, float maxDistance,
                     Contact& out);
// The deepest contact over every pair of parts; the point lies on the second body.
bool Between(const DynamicBody& first, const DynamicBody& second, float maxDistance, Contact& out);

// Whether `moving`, translated along the unit `direction`, touches `target`
// within maxDistance. Fills the hit's distance, point (on the target) and normal
// (from the target towards the moving shape); the caller fills `body`. The
// first touch is found at any angle of approach, grazing ones included.
bool Advance(const SupportShape& moving, Vec3 direction, float maxDistance,
             const SupportShape& target, QueryHit& hit);

}  // namespace quorin::core::physics
