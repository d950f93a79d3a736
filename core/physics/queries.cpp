/*
 * Finds what a shape touches where it stands, or first meets along a straight line, among the
 * bodies and then the static triangles. A ray is swept as a sphere of zero size, so it needs no
 * search of its own. Sweeps and overlaps take the same course: empty the output, refuse unusable
 * input, box the shape or its path, skip bodies and triangles outside that box, and run the shape
 * test on the remaining pairs of parts. The best pair becomes the one hit of its body or of the
 * static world, and sorting comes last, when both kinds are in the list.
 */
#include "core/physics/queries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/physics/convex_distance.h"

namespace quorin::core::physics {
namespace {

// A patch of 256 by 256 squares is still triangulated; one of 257 by 256 gives no terrain
// triangles, though stored triangles near the box have been visited by then.
constexpr std::int64_t MaxTerrainSquares = 65536;

// The slot goes in as slot + 1, so slot 0 of generation 0 has id 1 and 0 stays free to mean the
// static world or no body. Slot 4 of generation 2 gives (2 << 16) | 5 = 131077. The two halves
// stay apart only while slot + 1 fits in 16 bits.
DynamicBodyId IdOf(const DynamicWorld& world, std::uint32_t slot) {
    return (static_cast<std::uint32_t>(world.slots[slot].generation) << 16) | (slot + 1u);
}

// A body whose layer is 0 shares no bit with the mask and is never reported, whatever the mask.
bool Considered(const DynamicWorld::Slot& slot, DynamicBodyId id, const QueryFilter& filter) {
    if (!slot.live || id == filter.ignore) return false;
    if (slot.body.sensor && !filter.sensors) return false;
    return (filter.mask & slot.body.layer) != 0;
}

// Boxes that merely share a face count as overlapping, so a touching body still reaches the shape
// test.
bool Overlaps(Vec3 minA, Vec3 maxA, Vec3 minB, Vec3 maxB) {
    return minA.x <= maxB.x && minB.x <= maxA.x && minA.y <= maxB.y && minB.y <= maxA.y &&
           minA.z <= maxB.z && minB.z <= maxA.z;
}

// The box starts inside out, the empty value for growing a minimum and a maximum, before
// BodyBounds is given it.
void Bounds(const DynamicBody& body, const HullList& hulls, Vec3& min, Vec3& max) {
    min = {Huge, Huge, Huge};
    max = {-Huge, -Huge, -Huge};
    BodyBounds(body, hulls, min, max);
}

// floor(q) as a 32-bit integer, saturated; false for NaN.
bool FloorIndex(float q, std::int64_t& out) {
    if (std::isnan(q)) return false;
    float const f = std::floor(q);
    // Converting a float outside the 32-bit range to an integer is undefined, so both ends are
    // clamped before the cast. The upper test is against 2147483648 because a float cannot hold
    // 2147483647 exactly.
    if (f < -2147483648.0f) {
        out = INT32_MIN;
    } else if (f >= 2147483648.0f) {
        out = INT32_MAX;
    } else {
        out = static_cast<std::int32_t>(f);
    }
    return true;
}

// Calls visit(triangle) for every static triangle that may meet the box:
// stored triangles near it, then the terrain's, unless the box covers more
// terrain squares than a query may triangulate.
template <typename Visit>
void ForEachStaticTriangle(const CollisionWorld& world, Vec3 min, Vec3 max, Visit&& visit) {
    // TrianglesNear is asked about x and z only, so height is checked here. The tests are negated
    // so that a comparison with NaN keeps the triangle, and one that just touches the box is kept
    // too.
    auto const heightOk = [&](const Triangle& t) {
        float const low = std::min(std::min(t.a.y, t.b.y), t.c.y);
        float const high = std::max(std::max(t.a.y, t.b.y), t.c.y);
        return !(low > max.y) && !(high < min.y);
    };
    std::vector<Triangle> near;
    world.TrianglesNear(min.x, max.x, min.z, max.z, near);
    for (const Triangle& t : near)
        if (heightOk(t)) visit(t);
    if (!world.height) return;
    float const s = world.terrainStep;
    // Written this way round, the test also turns away a NaN step, before anything is divided by
    // it.
    if (!(s > 0.0f)) return;
    std::int64_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    // With a step of 2, a box from x = -1 to x = 5 covers columns floor(-0.5) = -1 to floor(2.5) =
    // 2, four in all. Flooring, unlike truncation, keeps the column left of zero.
    if (!FloorIndex(min.x / s, x0) || !FloorIndex(max.x / s, x1) || !FloorIndex(min.z / s, z0) ||
        !FloorIndex(max.z / s, z1))
        return;
    if (x1 < x0 || z1 < z0) return;
    if ((x1 - x0 + 1) * (z1 - z0 + 1) > MaxTerrainSquares) return;
    // Triangles come in a fixed order, stored ones first and then terrain by rising x and z. The
    // callers keep the earlier of two equally near hits, so changing this order can change the
    // point and normal they report.
    for (std::int64_t ix = x0; ix <= x1; ++ix) {
        for (std::int64_t iz = z0; iz <= z1; ++iz) {
            float const sx0 = static_cast<float>(ix) * s;
            float const sx1 = s + sx0;
            float const sz0 = static_cast<float>(iz) * s;
            float const sz1 = s + sz0;
            float const h00 = world.height(sx0, sz0);
            float const h10 = world.height(sx1, sz0);
            float const h11 = world.height(sx1, sz1);
            float const h01 = world.height(sx0, sz1);
            // The square is cut along the diagonal from its low corner to its high corner, and
            // both halves wind the same way.
            Triangle const first{{sx0, h00, sz0}, {sx1, h10, sz0}, {sx1, h11, sz1}};
            Triangle const second{{sx0, h00, sz0}, {sx1, h11, sz1}, {sx0, h01, sz1}};
            if (heightOk(first)) visit(first);
            if (heightOk(second)) visit(second);
        }
    }
}

}  // namespace

void SortHits(std::vector<QueryHit>& hits) {
    // The queries add a body at most once, so distance and id settle their order completely;
    // stability matters only for lists that repeat a body at one distance.
    std::stable_sort(hits.begin(), hits.end(), [](const QueryHit& a, const QueryHit& b) {
        if (a.distance < b.distance) return true;
        if (b.distance < a.distance) return false;
        return a.body < b.body;
    });
}

void Raycast(const DynamicWorld& bodies, const CollisionWorld& world, Vec3 origin, Vec3 direction,
             float maxDistance, const QueryFilter& filter, std::vector<QueryHit>& out) {
    // The checks on direction, distance and origin, and the emptying of the output, are left to
    // Sweep.
    DynamicBody point;
    point.shape = DynamicShape::Sphere;
    point.half = {0.0f, 0.0f, 0.0f};
    point.position = origin;
    Sweep(bodies, world, point, direction, maxDistance, filter, out);
}

void Sweep(const DynamicWorld& bodies, const CollisionWorld& world, const DynamicBody& shape,
           Vec3 direction, float maxDistance, const QueryFilter& filter,
           std::vector<QueryHit>& out) {
    // Emptied before the checks, so a refused call does not leave the hits of an earlier one.
    out.clear();
    float const len = std::sqrt((direction.x * direction.x + direction.y * direction.y) +
                                direction.z * direction.z);
    if (!(len > 0.0f) || !(maxDistance >= 0.0f) || !Finite(direction) || !Finite(shape.position))
        return;
    // Only the heading of the direction counts: (0, 0, 5) with a maximum distance of 10 searches
    // 10 units, not 50.
    Vec3 const u = direction * (1.0f / len);
    Vec3 bmin, bmax;
    Bounds(shape, bodies.hulls, bmin, bmax);
    // The box of the whole path is the union of the boxes at its start and end, which suffices
    // because the shape moves straight without turning. A box from x = -1 to 1 moved 10 along x
    // ends at 9 to 11, giving -1 to 11.
    Vec3 const emin = bmin + maxDistance * u;
    Vec3 const emax = bmax + maxDistance * u;
    Vec3 const smin{std::min(bmin.x, emin.x), std::min(bmin.y, emin.y), std::min(bmin.z, emin.z)};
    Vec3 const smax{std::max(bmax.x, emax.x), std::max(bmax.y, emax.y), std::max(bmax.z, emax.z)};

    // The best pair of parts for one thing hit: the first success, then only strictly nearer.
    auto advanceInto = [&](const SupportShape& target, QueryHit& best, bool& found) {
        ForEachPart(shape, bodies.hulls, [&](std::uint32_t, const SupportShape& part) {
            QueryHit h;
            if (!Advance(part, u, maxDistance, target, h)) return;
            if (!found || h.distance < best.distance) {
                best = h;
                found = true;
            }
        });
    };

    for (std::uint32_t i = 0; i < bodies.slots.size(); ++i) {
        const DynamicWorld::Slot& slot = bodies.slots[i];
        DynamicBodyId const id = IdOf(bodies, i);
        // Filtering comes before the bounds, so dead slots and unwanted bodies cost no geometry
        // work.
        if (!Considered(slot, id, filter)) continue;
        Vec3 lo, hi;
        Bounds(slot.body, bodies.hulls, lo, hi);
        if (!Overlaps(lo, hi, smin, smax)) continue;
        QueryHit best;
        bool found = false;
        // Both sides may have several parts, so each part of the moving shape is tried against
        // each part of the body, over the full distance.
        ForEachPart(shape, bodies.hulls, [&](std::uint32_t, const SupportShape& part) {
            ForEachPart(slot.body, bodies.hulls, [&](std::uint32_t, const SupportShape& target) {
                QueryHit h;
                if (!Advance(part, u, maxDistance, target, h)) return;
                if (!found || h.distance < best.distance) {
                    best = h;
                    found = true;
                }
            });
        });
        if (found) {
            // Advance is given shapes only, so the id is filled in once the best pair is known.
            best.body = id;
            out.push_back(best);
        }
    }

    if (filter.staticWorld) {
        QueryHit best;
        bool found = false;
        // One best hit is carried across all the triangles, which is why the static world adds a
        // single entry.
        ForEachStaticTriangle(world, smin, smax, [&](const Triangle& t) {
            advanceInto(TriangleShape(t), best, found);
        });
        if (found) {
            best.body = 0;
            out.push_back(best);
        }
    }
    SortHits(out);
}

void Overlap(const DynamicWorld& bodies, const CollisionWorld& world, const DynamicBody& shape,
             const QueryFilter& filter, std::vector<QueryHit>& out) {
    out.clear();
    if (!Finite(shape.position)) return;
    Vec3 bmin, bmax;
    Bounds(shape, bodies.hulls, bmin, bmax);

    auto measure = [&](const SupportShape& target, QueryHit& best, bool& found) {
        ForEachPart(shape, bodies.hulls, [&](std::uint32_t, const SupportShape& part) {
            ConvexResult const r = ConvexDistance(part, target, 0.0f);
            if (!r.hit) return;
            // Distances are signed, so the smallest is the deepest: -0.3 replaces -0.1, and the
            // deepest overlaps sort to the front.
            if (!found || r.distance < best.distance) {
                best.distance = r.distance;
                best.point = r.pointB;
                best.normal = -r.normal;
                found = true;
            }
        });
    };

    for (std::uint32_t i = 0; i < bodies.slots.size(); ++i) {
        const DynamicWorld::Slot& slot = bodies.slots[i];
        DynamicBodyId const id = IdOf(bodies, i);
        if (!Considered(slot, id, filter)) continue;
        Vec3 lo, hi;
        Bounds(slot.body, bodies.hulls, lo, hi);
        if (!Overlaps(lo, hi, bmin, bmax)) continue;
        QueryHit best;
        bool found = false;
        ForEachPart(shape, bodies.hulls, [&](std::uint32_t, const SupportShape& part) {
            ForEachPart(slot.body, bodies.hulls, [&](std::uint32_t, const SupportShape& target) {
                // The query's part goes first and the target second; the use of pointB and the
                // flipped normal depend on that order.
                ConvexResult const r = ConvexDistance(part, target, 0.0f);
                if (!r.hit) return;
                if (!found || r.distance < best.distance) {
                    best.distance = r.distance;
                    best.point = r.pointB;
                    best.normal = -r.normal;
                    found = true;
                }
            });
        });
        if (found) {
            best.body = id;
            out.push_back(best);
        }
    }

    if (filter.staticWorld) {
        QueryHit best;
        bool found = false;
        ForEachStaticTriangle(world, bmin, bmax,
                              [&](const Triangle& t) { measure(TriangleShape(t), best, found); });
        if (found) {
            best.body = 0;
            out.push_back(best);
        }
    }
    SortHits(out);
}

void DynamicWorld::Raycast(const CollisionWorld& world, Vec3 origin, Vec3 direction,
                           float maxDistance, const QueryFilter& filter,
                           std::vector<QueryHit>& out) const {
    // The namespace must be named: inside the member, a plain Raycast would find the member itself
    // and not the free function.
    physics::Raycast(*this, world, origin, direction, maxDistance, filter, out);
}

void DynamicWorld::Sweep(const CollisionWorld& world, const DynamicBody& shape, Vec3 direction,
                         float maxDistance, const QueryFilter& filter,
                         std::vector<QueryHit>& out) const {
    physics::Sweep(*this, world, shape, direction, maxDistance, filter, out);
}

void DynamicWorld::Overlap(const CollisionWorld& world, const DynamicBody& shape,
                           const QueryFilter& filter, std::vector<QueryHit>& out) const {
    physics::Overlap(*this, world, shape, filter, out);
}

}  // namespace quorin::core::physics
