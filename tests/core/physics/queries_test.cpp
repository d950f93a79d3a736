/*
 * Checks ray casts, shape sweeps and overlap tests against answers worked out by hand or from
 * closed formulas. The small builders fill in bodies, AddBody puts them into a DynamicWorld, and
 * Floor supplies fixed triangles; a query then takes both worlds plus a filter and writes its
 * results into a hits vector. That vector is reused from call to call, so the expected counts hold
 * only if a query drops what the vector held before. Results are expected in order of distance,
 * and body id 0 in a hit stands for the static world, triangles and terrain alike.
 */
#include "core/physics/queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace quorin::core::physics;

namespace {

// A NaN fails every ordered comparison, so an input check written as a plain less-than would let
// it through; hence its own cases below.
float const kNaN = std::numeric_limits<float>::quiet_NaN();
float const kInf = std::numeric_limits<float>::infinity();

// The half extents run from the centre to each face: a box at x = 3 with half.x = 0.5 has its near
// face at x = 2.5 for a ray coming from the origin.
DynamicBody BoxBody(Vec3 position, Vec3 half, std::uint8_t motion = 2) {
    DynamicBody b;
    b.shape = DynamicShape::Box;
    b.half = half;
    b.position = position;
    b.motion = motion;
    return b;
}

DynamicBody SphereBody(Vec3 position, float radius, std::uint8_t motion = 2) {
    DynamicBody b;
    b.shape = DynamicShape::Sphere;
    // A sphere keeps its radius in half.x; the other two components are left at zero.
    b.half = {radius, 0, 0};
    b.position = position;
    b.motion = motion;
    return b;
}

DynamicBody CapsuleBody(Vec3 position, float radius, float halfLength, Quat rotation) {
    DynamicBody b;
    b.shape = DynamicShape::Capsule;
    // The radius goes in x and the half length in y. The half length leaves out the round caps, so
    // an upright capsule with 0.25 and 0.25 reaches 0.5 from its centre.
    b.half = {radius, halfLength, 0};
    b.position = position;
    b.rotation = rotation;
    b.motion = 2;
    return b;
}

// Add signals failure by returning 0 and filling the error text, which is printed with the failed
// check. EXPECT is used because ASSERT can't return from a function that has a result.
DynamicBodyId AddBody(DynamicWorld& world, const DynamicBody& body) {
    std::string error;
    DynamicBodyId const id = world.Add(body, error);
    EXPECT_NE(id, 0u) << error;
    return id;
}

// A floor triangle pair covering x, z in [-20, 20] at y = 0.
CollisionWorld Floor() {
    CollisionWorld world(4.0f);
    // Both triangles are wound so that their edge cross product points to +y, and they share the
    // diagonal x = z.
    world.Add({{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}});
    world.Add({{-20, 0, -20}, {20, 0, 20}, {20, 0, -20}});
    return world;
}

// The mask admits every layer and the first flag admits sensors. An ignore id of 0 excludes no
// body, since AddBody expects real ids to be nonzero.
QueryFilter Everything() { return QueryFilter{0xFFFFFFFFu, true, true, 0}; }

}  // namespace

TEST(Queries, BadRaysReturnNoHits) {
    DynamicWorld bodies;
    CollisionWorld const world = Floor();
    struct Case {
        const char* name;
        Vec3 origin, direction;
        float maxDistance;
    };
    const Case cases[] = {
        {"zero direction", {0, 1, 0}, {0, 0, 0}, 2},
        {"negative distance", {0, 1, 0}, {0, -1, 0}, -1},
        {"NaN distance", {0, 1, 0}, {0, -1, 0}, kNaN},
        {"infinite origin", {kInf, 1, 0}, {0, -1, 0}, 2},
        {"NaN direction", {0, 1, 0}, {kNaN, -1, 0}, 2},
    };
    for (const Case& c : cases) {
        // Starts with three stale entries, so the check below fails if a rejected query returns
        // without clearing its output.
        std::vector<QueryHit> hits(3);
        Raycast(bodies, world, c.origin, c.direction, c.maxDistance, Everything(), hits);
        EXPECT_TRUE(hits.empty()) << c.name;
    }
    // The same ray with sound inputs hits the floor.
    std::vector<QueryHit> hits;
    // This ray lands on the diagonal shared by both floor triangles, yet one hit is expected: the
    // static world answers once per query, not once per triangle.
    Raycast(bodies, world, {0, 1, 0}, {0, -1, 0}, 2, Everything(), hits);
    EXPECT_EQ(hits.size(), 1u);
}

TEST(Queries, RayDownOntoAFloorTriangle) {
    DynamicWorld bodies;
    CollisionWorld const world = Floor();
    std::vector<QueryHit> hits;
    // The direction has length 3 on purpose. Distances are in world units, so the hit is expected
    // at 1.0 and not at 1/3, which is what an unnormalised ray parameter would give.
    Raycast(bodies, world, {0.3f, 1, -0.2f}, {0, -3, 0}, 2, Everything(), hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, 0u);
    EXPECT_NEAR(hits[0].distance, 1.0f, 1e-5f);
    EXPECT_NEAR(hits[0].point.x, 0.3f, 1e-5f);
    EXPECT_NEAR(hits[0].point.y, 0.0f, 1e-6f);
    EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-6f);
    // Too short to reach it.
    Raycast(bodies, world, {0.3f, 1, -0.2f}, {0, -1, 0}, 0.9f, Everything(), hits);
    EXPECT_TRUE(hits.empty());
    // With the static world filtered out, nothing.
    QueryFilter noStatic = Everything();
    noStatic.staticWorld = false;
    Raycast(bodies, world, {0.3f, 1, -0.2f}, {0, -1, 0}, 2, noStatic, hits);
    EXPECT_TRUE(hits.empty());
}

TEST(Queries, HitsComeNearestFirstAndFiltersDecideWhatCounts) {
    DynamicWorld bodies;
    CollisionWorld const world = Floor();
    // Bodies are added out of distance order, so insertion order can't pass for sorted order.
    // Along the ray they are met at 2.5 (nearer), 4.25 (sensor), 5.5 (farther) and 7.5 (onLayer4).
    // The ray runs level at y = 1 and so misses the floor.
    DynamicBodyId const farther = AddBody(bodies, SphereBody({6, 1, 0}, 0.5f));
    DynamicBodyId const nearer = AddBody(bodies, BoxBody({3, 1, 0}, {0.5f, 0.5f, 0.5f}));
    DynamicBody sensorBody = SphereBody({4.5f, 1, 0}, 0.25f);
    sensorBody.sensor = true;
    DynamicBodyId const sensor = AddBody(bodies, sensorBody);
    DynamicBody layered = BoxBody({8, 1, 0}, {0.5f, 0.5f, 0.5f});
    // The layer is a bit value matched against the filter's mask, not a bit index: mask 4 below
    // finds this body and mask 1 doesn't.
    layered.layer = 4;
    DynamicBodyId const onLayer4 = AddBody(bodies, layered);

    std::vector<QueryHit> hits;
    // Mask 1 drops the body on layer 4 and the first false drops the sensor, leaving two of the
    // four.
    QueryFilter filter{1u, false, true, 0};
    Raycast(bodies, world, {0, 1, 0}, {1, 0, 0}, 20, filter, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].body, nearer);
    EXPECT_NEAR(hits[0].distance, 2.5f, 1e-5f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-6f);
    EXPECT_EQ(hits[1].body, farther);
    EXPECT_NEAR(hits[1].distance, 5.5f, 1e-4f);
    EXPECT_NEAR(hits[1].point.x, 5.5f, 1e-4f);

    filter.ignore = nearer;
    Raycast(bodies, world, {0, 1, 0}, {1, 0, 0}, 20, filter, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, farther);

    filter = {0xFFFFFFFFu, true, true, 0};
    Raycast(bodies, world, {0, 1, 0}, {1, 0, 0}, 20, filter, hits);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].body, nearer);
    EXPECT_EQ(hits[1].body, sensor);
    EXPECT_EQ(hits[2].body, farther);
    EXPECT_EQ(hits[3].body, onLayer4);
    for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i - 1].distance, hits[i].distance);

    // The same question asked through the world's own spelling.
    DynamicWorld::QueryFilter const layer4{4u, true, true, 0};
    // The member function takes the types nested in DynamicWorld; this checks that it applies the
    // mask as the free function does.
    std::vector<DynamicWorld::QueryHit> memberHits;
    bodies.Raycast(world, {0, 1, 0}, {1, 0, 0}, 20, layer4, memberHits);
    ASSERT_EQ(memberHits.size(), 1u);
    EXPECT_EQ(memberHits[0].body, onLayer4);
}

TEST(Queries, EqualDistancesAreOrderedByBodyWithTheStaticWorldFirst) {
    DynamicWorld bodies;
    CollisionWorld const world = Floor();
    // Two equal boxes in the same place are hit at exactly the same distance.
    DynamicBodyId const first = AddBody(bodies, BoxBody({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}));
    DynamicBodyId const second = AddBody(bodies, BoxBody({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}));
    // The order checks below rest on ids growing as bodies are added.
    ASSERT_LT(first, second);
    std::vector<QueryHit> hits;
    // Both boxes present their face at z = 0.5, so each is hit at 2.5. The ray is level at half
    // height and doesn't reach the floor.
    Raycast(bodies, world, {0.25f, 0.5f, 3}, {0, 0, -1}, 5, Everything(), hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].body, first);
    EXPECT_EQ(hits[1].body, second);
    // Exact equality is intended: the id decides only between identical distances, so a last-bit
    // difference would mean this test no longer reaches the tie-break.
    EXPECT_EQ(hits[0].distance, hits[1].distance);

    // Each entry is body, distance, point, normal. Body 3 leads by distance; the three at 1.0 then
    // go by id, which puts 0, the static world, ahead of 2 and 9.
    std::vector<QueryHit> mixed = {
        {9, 1.0f, {}, {}}, {3, 0.5f, {}, {}}, {0, 1.0f, {}, {}}, {2, 1.0f, {}, {}}};
    SortHits(mixed);
    EXPECT_EQ(mixed[0].body, 3u);
    EXPECT_EQ(mixed[1].body, 0u);
    EXPECT_EQ(mixed[2].body, 2u);
    EXPECT_EQ(mixed[3].body, 9u);
}

// The first hit is found however shallow the approach: the gap along the
// normal shrinks by only sin(angle) per metre travelled.
TEST(Queries, GrazingRaysFindTheirFirstHit) {
    DynamicWorld bodies;
    CollisionWorld const empty(4.0f);
    // The shapes sit 20 apart along z and the rays keep z constant, so one world serves all three
    // without a ray meeting a second shape.
    AddBody(bodies, BoxBody({0, 0, 0}, {5, 0.5f, 5}));
    AddBody(bodies, SphereBody({0, 0, 20}, 1.0f));
    // The quaternion is a quarter turn about z, which lays the capsule's local y axis along x. Its
    // straight part then spans x from -2 to 2, and the rays below land on it at x = 1.
    AddBody(bodies, CapsuleBody({0, 0, 40}, 0.5f, 2.0f, {0, 0, 0.70710677f, 0.70710677f}));
    QueryFilter const filter = Everything();
    std::vector<QueryHit> hits;
    float const degrees[] = {5.0f, 1.0f, 0.1f, 0.01f, 0.001f};
    for (float const deg : degrees) {
        // The drop per metre of x, from about 0.087 at 5 degrees to 1.7e-5 at 0.001 degrees. At
        // the shallowest angle the ray starts only some 52 microns above the box, and the
        // tolerance grows to about 0.0125.
        float const t = std::tan(deg * 3.14159265f / 180.0f);
        // Rounding of the start height (a few 1e-8 m) moves the hit by that over the slope.
        float const tolerance = 1e-3f + 2e-7f / t;
        // Box top y = 0.5: reached at x = 0 after 3 m along x.
        Raycast(bodies, empty, {-3, 0.5f + 3 * t, 0}, {1, -t, 0}, 10, filter, hits);
        ASSERT_EQ(hits.size(), 1u) << "box " << deg;
        // Distance is measured along the slanted ray, not along x: at 5 degrees, 3 m of x makes
        // about 3.011 m of path.
        EXPECT_NEAR(hits[0].distance, 3 * std::sqrt(1 + t * t), tolerance) << "box " << deg;
        EXPECT_NEAR(hits[0].point.x, 0.0f, tolerance) << "box " << deg;
        // Starting microns above the face, the normal is known to the corners' rounding.
        EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-4f) << "box " << deg;
        // Capsule lying along x (turned about z) with its top line at y = 0.5.
        Raycast(bodies, empty, {-1, 0.5f + 2 * t, 40}, {1, -t, 0}, 10, filter, hits);
        ASSERT_EQ(hits.size(), 1u) << "capsule " << deg;
        EXPECT_NEAR(hits[0].distance, 2 * std::sqrt(1 + t * t), tolerance) << "capsule " << deg;
        EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-4f) << "capsule " << deg;
    }
    // A ray passing the unit sphere at height b: it enters at x = -sqrt(1 - b²).
    float const heights[] = {0.9f, 0.99f, 0.999f, 0.99999f};
    for (float const b : heights) {
        Raycast(bodies, empty, {-5, b, 20}, {1, 0, 0}, 10, filter, hits);
        ASSERT_EQ(hits.size(), 1u) << "sphere " << b;
        // At b = 0.9 the ray enters about 0.436 before the centre plane, giving a distance near
        // 4.564; at 0.99999 only about 0.0045 before it.
        float const enter = std::sqrt(1 - b * b);
        EXPECT_NEAR(hits[0].distance, 5 - enter, 1e-3f) << "sphere " << b;
        EXPECT_NEAR(hits[0].point.y, b, 1e-3f) << "sphere " << b;
    }
    // Just above each shape: no hit.
    Raycast(bodies, empty, {-5, 1.001f, 20}, {1, 0, 0}, 10, filter, hits);
    EXPECT_TRUE(hits.empty());
    // Passes 0.1 mm above the box top, so a query that counted near approaches within a wider
    // margin as contact would fail here.
    Raycast(bodies, empty, {-3, 0.5001f, 0}, {1, 0, 0}, 10, filter, hits);
    EXPECT_TRUE(hits.empty());
}

// Rays from every side against a sphere and a box, checked against the
// closed-form answers (a fixed sequence of pseudo-random rays).
TEST(Queries, RaysAgreeWithClosedFormHits) {
    std::uint32_t state = 12345u;
    auto next = [&] {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly. Scaling by 2^-24 gives
        // [0, 1), and the rest maps that to [-1, 1).
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    };
    CollisionWorld const empty(4.0f);
    DynamicWorld sphereWorld, boxWorld;
    AddBody(sphereWorld, SphereBody({0, 0, 0}, 1.0f));
    Vec3 const half{1.0f, 0.5f, 0.75f};
    AddBody(boxWorld, BoxBody({0, 0, 0}, half));
    std::vector<QueryHit> hits;
    int sphereHits = 0, boxHits = 0, checked = 0;
    for (int i = 0; i < 400; ++i) {
        // Braces evaluate the next() calls from left to right; as plain function arguments their
        // order would be unspecified and the rays could differ between compilers. The origin lies
        // 4 from the centre, outside both shapes.
        Vec3 const origin = Normalized({next(), next(), next()}, {1, 0, 0}) * 4.0f;
        // The target cube reaches beyond both shapes, so some rays miss. Its corners are about 2.6
        // from the centre, less than the origin's 4, so the shapes are not behind the ray.
        Vec3 const target{next() * 1.5f, next() * 1.5f, next() * 1.5f};
        Vec3 const d = Normalized(target - origin, {1, 0, 0});

        // Sphere: |o + t d| = 1.
        float const b = Dot(origin, d);
        float const disc = b * b - (Dot(origin, origin) - 1.0f);
        // Near-tangent rays are skipped, since rounding could turn them into a hit or a miss.
        if (std::fabs(disc) > 1e-3f) {
            Raycast(sphereWorld, empty, origin, d, 10, Everything(), hits);
            ++checked;
            if (disc > 0.0f) {
                ASSERT_EQ(hits.size(), 1u) << "sphere ray " << i;
                EXPECT_NEAR(hits[0].distance, -b - std::sqrt(disc), 2e-3f) << "sphere ray " << i;
                Vec3 const p = origin + d * (-b - std::sqrt(disc));
                // On a unit sphere about the origin a surface point is its own outward normal, so
                // the dot product also catches a normal that points inward.
                EXPECT_NEAR(Dot(hits[0].normal, p), 1.0f, 1e-3f) << "sphere ray " << i;
                EXPECT_NEAR(Length(hits[0].point - p), 0.0f, 2e-3f) << "sphere ray " << i;
                ++sphereHits;
            } else {
                EXPECT_TRUE(hits.empty()) << "sphere ray " << i;
            }
        }

        // Box: slabs.
        float enter = -1e30f, leave = 1e30f;
        // Remembers which slab set the entry distance; that is the axis of the face the ray comes
        // in through.
        int axis = -1;
        float const o[3] = {origin.x, origin.y, origin.z};
        float const v[3] = {d.x, d.y, d.z};
        float const h[3] = {half.x, half.y, half.z};
        for (int k = 0; k < 3; ++k) {
            // A ray parallel to this slab would divide by nearly zero. If it runs outside the
            // slab, leave = -1 rules out a hit, because a hit needs enter to be at least 0 and
            // below leave.
            if (std::fabs(v[k]) < 1e-6f) {
                if (std::fabs(o[k]) > h[k]) leave = -1;
                continue;
            }
            float t0 = (-h[k] - o[k]) / v[k], t1 = (h[k] - o[k]) / v[k];
            // A negative direction meets the far plane first in this formula: for half 1, origin 4
            // and direction -1, t0 = 5 and t1 = 3 until they are swapped.
            if (t0 > t1) std::swap(t0, t1);
            // The ray is inside the box only while it is inside all three slabs, hence the latest
            // entry and the earliest exit.
            if (t0 > enter) {
                enter = t0;
                axis = k;
            }
            if (t1 < leave) leave = t1;
        }
        // Rays that only clip an edge or a corner are too close to call.
        if (axis < 0 || std::fabs(leave - enter) < 1e-2f || std::fabs(v[axis]) < 1e-2f) continue;
        Raycast(boxWorld, empty, origin, d, 10, Everything(), hits);
        ++checked;
        if (enter < leave && enter >= 0.0f) {
            ASSERT_EQ(hits.size(), 1u) << "box ray " << i;
            EXPECT_NEAR(hits[0].distance, enter, 1e-3f) << "box ray " << i;
            float const n[3] = {hits[0].normal.x, hits[0].normal.y, hits[0].normal.z};
            // The sign depends on the side the ray came from, so only the axis of the normal is
            // checked.
            EXPECT_NEAR(std::fabs(n[axis]), 1.0f, 1e-3f) << "box ray " << i;
            EXPECT_NEAR(Length(hits[0].point - (origin + d * enter)), 0.0f, 2e-3f)
                << "box ray " << i;
            ++boxHits;
        } else {
            EXPECT_TRUE(hits.empty()) << "box ray " << i;
        }
    }
    // The sequence covers hits and misses of both shapes.
    EXPECT_GT(sphereHits, 50);
    EXPECT_GT(boxHits, 50);
    // Each ray counts up to twice, once per shape, so what remains after both hit counts is the
    // number of misses checked.
    EXPECT_GT(checked - sphereHits - boxHits, 50);
}

TEST(Queries, GrazingRayAlongAFloorTriangle) {
    DynamicWorld bodies;
    CollisionWorld const world = Floor();
    std::vector<QueryHit> hits;
    float const t = std::tan(0.01f * 3.14159265f / 180.0f);
    // Starts about 1.4 mm up and comes down after 8 m, at x = -2. The slant adds only about 1e-7
    // to the path, so plain 8 is close enough to compare with.
    Raycast(bodies, world, {-10, 8 * t, 0}, {1, -t, 0}, 20, Everything(), hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, 0u);
    EXPECT_NEAR(hits[0].distance, 8.0f, 1e-3f);
    EXPECT_NEAR(hits[0].point.x, -2.0f, 2e-3f);
}

TEST(Queries, GrazingSweepsOfShapesFindTheirFirstTouch) {
    DynamicWorld bodies;
    CollisionWorld const world = Floor();
    std::vector<QueryHit> hits;
    DynamicBody const shapes[] = {SphereBody({0, 0, 0}, 0.5f, 0),
                                  BoxBody({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0),
                                  CapsuleBody({0, 0, 0}, 0.25f, 0.25f, {})};
    for (float const deg : {1.0f, 0.1f, 0.01f}) {
        float const t = std::tan(deg * 3.14159265f / 180.0f);
        float const tolerance = 1e-3f + 2e-7f / t;
        // Taken by copy, because the position is rewritten for each angle while the array stays
        // constant.
        for (DynamicBody shape : shapes) {
            // Resting height 0.5 for all three; started 3·t higher, moving down at the
            // angle, over the middle of one floor triangle.
            shape.position = {-3, 0.5f + 3 * t, -6};
            Sweep(bodies, world, shape, {1, -t, 0}, 10, Everything(), hits);
            ASSERT_EQ(hits.size(), 1u) << static_cast<int>(shape.shape) << " " << deg;
            EXPECT_NEAR(hits[0].distance, 3 * std::sqrt(1 + t * t), tolerance)
                << static_cast<int>(shape.shape) << " " << deg;
            // On flat ground all three shapes must report the floor's own upward normal, however
            // sideways the motion is.
            EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-4f) << static_cast<int>(shape.shape);
        }
    }
}

TEST(Queries, SweepsReportFirstTouchAndStartingOverlaps) {
    DynamicWorld bodies;
    CollisionWorld const world = Floor();
    // The wall's near face is at x = 4.5 and its base stands on the floor.
    DynamicBodyId const wall = AddBody(bodies, BoxBody({5, 1, 0}, {0.5f, 1, 2}));
    DynamicBody ball = SphereBody({0, 0.5f, 0}, 0.5f, 0);
    std::vector<QueryHit> hits;
    Sweep(bodies, world, ball, {1, 0, 0}, 10, Everything(), hits);
    ASSERT_EQ(hits.size(), 2u);  // the wall, and the floor the ball already touches
    EXPECT_EQ(hits[0].body, 0u);
    // A touch at the start must give exactly 0, not a small residue.
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[1].body, wall);
    // The ball's front starts at x = 0.5 and the wall's face is at 4.5, so it travels 4.
    EXPECT_NEAR(hits[1].distance, 4.0f, 1e-4f);
    EXPECT_NEAR(hits[1].normal.x, -1.0f, 1e-5f);

    // Overlapping a body at the start: distance 0.
    // Lifted off the floor: moving along it never touches it.
    ball.position = {0, 1, 0};
    Sweep(bodies, world, ball, {1, 0, 0}, 10, Everything(), hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, wall);
    // The ball reaches x = 4.7, which is 0.2 inside the wall, and then moves along the face, not
    // into it.
    ball.position = {4.2f, 1.2f, 0};
    QueryFilter noStatic = Everything();
    noStatic.staticWorld = false;
    Sweep(bodies, world, ball, {0, 0, 1}, 1, noStatic, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, wall);
    EXPECT_EQ(hits[0].distance, 0.0f);

    // A compound: the nearer part decides.
    DynamicBody pair;
    pair.shape = DynamicShape::Compound;
    pair.motion = 0;
    pair.position = {0, 1, 0};
    pair.parts.push_back({DynamicShape::Sphere, {0.25f, 0, 0}, 0, {-1, 0, 0}, {}});
    pair.parts.push_back({DynamicShape::Box, {0.25f, 0.25f, 0.25f}, 0, {1, 0, 0}, {}});
    Sweep(bodies, world, pair, {1, 0, 0}, 10, noStatic, hits);
    ASSERT_EQ(hits.size(), 1u);
    // The box part leads with its front at x = 1.25, so it touches after 4.5 - 1.25 = 3.25. The
    // sphere part would need 5.25, still within range, yet the wall is reported once.
    EXPECT_NEAR(hits[0].distance, 3.25f, 1e-4f);
}

TEST(Queries, TerrainIsTriangulatedUnlessTheQuerySpansTooManySquares) {
    DynamicWorld bodies;
    CollisionWorld world(4.0f);
    // A tilted plane, which triangles reproduce without interpolation error, so the expected
    // values are exact: at x = 2.5 the height is 0.25.
    world.height = [](float x, float) { return 0.1f * x; };
    world.terrainStep = 1.0f;
    std::vector<QueryHit> hits;
    Raycast(bodies, world, {2.5f, 5, 0.5f}, {0, -1, 0}, 10, Everything(), hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, 0u);
    EXPECT_NEAR(hits[0].distance, 5 - 0.25f, 1e-4f);
    // The plane's normal is (-0.1, 1, 0) divided by its length, sqrt(1.01), giving a y of about
    // 0.995.
    EXPECT_NEAR(hits[0].normal.y, 1.0f / std::sqrt(1.01f), 1e-4f);

    // A sphere of radius 150 spans more than 65,536 squares: no terrain, but
    // triangles and bodies still count.
    world.Add({{-1, -1, -1}, {-1, -1, 1}, {1, -1, 0}});
    DynamicBodyId const body = AddBody(bodies, BoxBody({0, -400, 0}, {1, 1, 1}));
    DynamicBody big = SphereBody({0, 200, 0}, 150, 0);
    // The sphere is 300 across, about 90,000 squares of side 1. If terrain were included it would
    // be touched after about 49.25, which the tolerance around 51 tells apart. The box top at y =
    // -399 is reached after 449, within the 600 allowed.
    Sweep(bodies, world, big, {0, -1, 0}, 600, Everything(), hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].body, 0u);
    EXPECT_NEAR(hits[0].distance, 200 - 150 + 1, 1e-2f);  // the triangle at y = -1, not the terrain
    EXPECT_EQ(hits[1].body, body);
    // A small sphere over the same place meets the terrain first.
    DynamicBody small = SphereBody({0, 200, 0}, 1, 0);
    Sweep(bodies, world, small, {0, -1, 0}, 600, Everything(), hits);
    ASSERT_GE(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, 0u);
    // The triangle at y = -1 would stop this sphere after exactly 200, so anything shorter shows
    // that the terrain was met; the slope gives about 199.
    EXPECT_LT(hits[0].distance, 200.0f);
}

TEST(Queries, OverlapReportsTouchingAndPenetratingThings) {
    DynamicWorld bodies;
    CollisionWorld const world = Floor();
    DynamicBodyId const box = AddBody(bodies, BoxBody({1, 0.5f, 0}, {0.5f, 0.5f, 0.5f}));
    DynamicBodyId const ball = AddBody(bodies, SphereBody({-1, 0.5f, 0}, 0.5f));
    AddBody(bodies, SphereBody({10, 0.5f, 0}, 0.5f));  // far away
    // The probe reaches x = 0.8, which is 0.3 into the box, and y = -0.1, which is 0.1 into the
    // floor. The ball at x = -1 stays about 0.3 clear of it.
    DynamicBody probe = SphereBody({0.3f, 0.4f, 0}, 0.5f, 0);
    std::vector<QueryHit> hits;
    Overlap(bodies, world, probe, Everything(), hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].body, box);
    // Penetration is a negative distance, so the same ascending order puts the deepest overlap
    // first.
    EXPECT_NEAR(hits[0].distance, -0.3f, 1e-5f);
    // The normal points from the thing found towards the probe, here to -x.
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(hits[1].body, 0u);
    EXPECT_NEAR(hits[1].distance, -0.1f, 1e-5f);
    EXPECT_NEAR(hits[1].normal.y, 1.0f, 1e-5f);
    (void)ball;
    // Touching counts, with distance 0.
    probe.position = {-2, 0.5f, 0};
    QueryFilter noStatic = Everything();
    noStatic.staticWorld = false;
    // The centres are 1 apart and the radii add up to 1, an exact touch. The floor is filtered out
    // because the probe rests on it too.
    Overlap(bodies, world, probe, noStatic, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, ball);
    EXPECT_NEAR(hits[0].distance, 0.0f, 1e-6f);
    probe.position = {kNaN, 0, 0};
    Overlap(bodies, world, probe, Everything(), hits);
    EXPECT_TRUE(hits.empty());
}

TEST(Queries, SameQueriesGiveTheSameBits) {
    // Builds fresh worlds on each call, so equal results can't come from state kept between runs.
    auto run = [] {
        DynamicWorld bodies;
        CollisionWorld const world = Floor();
        AddBody(bodies, BoxBody({2, 0.7f, 0.3f}, {0.5f, 0.25f, 0.5f}));
        AddBody(bodies, CapsuleBody({4, 1, -0.2f}, 0.3f, 0.5f, {0.1f, 0.2f, 0.3f, 0.927362f}));
        std::vector<QueryHit> all, hits;
        for (int i = 0; i < 16; ++i) {
            float const a = static_cast<float>(i) * 0.1f;
            Raycast(bodies, world, {0, 1.5f, 0}, {1, -0.2f * a, 0.05f * a}, 20, Everything(), hits);
            all.insert(all.end(), hits.begin(), hits.end());
        }
        std::vector<unsigned char> bytes(all.size() * sizeof(QueryHit));
        // Comparing bytes is stricter than comparing floats, where 0 equals -0. It needs QueryHit
        // to be trivially copyable, and any padding in it would be compared as well. The guard
        // avoids passing a null data pointer to memcpy.
        if (!all.empty()) std::memcpy(bytes.data(), all.data(), bytes.size());
        return bytes;
    };
    std::vector<unsigned char> const first = run();
    // Without this, two runs that found nothing would compare equal and pass.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, run());
}
