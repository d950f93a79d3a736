#include "core/physics/part_contacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/core/physics/support_shapes.h"

using namespace quorin::core::physics;
using shapes::Sphere;
using shapes::Box;
using shapes::Capsule;
using shapes::Hull;

namespace {

// Counter-clockwise seen from above, so its winding normal points up.
Triangle const kFloor{{-10, 0, -10}, {0, 0, 10}, {10, 0, -10}};

}  // namespace

TEST(PartContacts, EveryPartPairKindGetsItsManifold) {
    struct Case {
        const char* name;
        SupportShape a, b;
        int count;
        float separation;
        Vec3 normal;
    };
    const Case cases[] = {
        {"sphere-sphere", Sphere({0, 0, 0}, 0.5f), Sphere({0, 0.9f, 0}, 0.5f), 1, -0.1f, {0, 1, 0}},
        {"sphere-box",
         Sphere({0, 0, 0}, 0.5f),
         Box({0.95f, 0, 0}, {0.5f, 0.5f, 0.5f}),
         1,
         -0.05f,
         {1, 0, 0}},
        {"capsule-box",
         Box({0, 0, 0}, {2, 0.5f, 2}),
         Capsule({-1, 0.7f, 0}, {1, 0.7f, 0}, 0.25f),
         1,
         -0.05f,
         {0, 1, 0}},
        {"hull-sphere", Hull({0, 0, 0}), Sphere({0, 0, 1.4f}, 1), 1, -0.1f, {0, 0, 1}},
        {"hull-capsule",
         Hull({0, 0, 0}),
         Capsule({0, -1, 0.6f}, {0, 1, 0.6f}, 0.1f),
         1,
         0.0f,
         {0, 0, 1}},
        {"sphere-capsule",
         Sphere({0, 0, 0}, 0.5f),
         Capsule({-1, 0, 0.7f}, {1, 0, 0.7f}, 0.25f),
         1,
         -0.05f,
         {0, 0, 1}},
        {"capsule-capsule",
         Capsule({0, 0, -1}, {0, 0, 1}, 0.3f),
         Capsule({-1, 0.5f, 0}, {1, 0.5f, 0}, 0.3f),
         1,
         -0.1f,
         {0, 1, 0}},
        {"box-hull",
         Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
         Hull({0.97f, 0.1f, 0}),
         1,
         -0.03f,
         {1, 0, 0}},
        {"hull-hull", Hull({0, 0, 0}), Hull({0, -0.96f, 0.2f}), 1, -0.04f, {0, -1, 0}},
        {"box-box",
         Box({0, 0, 0}, {2, 0.5f, 2}),
         Box({0, 0.98f, 0}, {0.5f, 0.5f, 0.5f}),
         4,
         -0.02f,
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        ContactManifold m;
        m.count = 3;  // every builder starts from zero
        ASSERT_TRUE(PartAgainstPart(c.a, c.b, 0.01f, m)) << c.name;
        ASSERT_EQ(m.count, c.count) << c.name;
        EXPECT_NEAR(Dot(m.normal, c.normal), 1.0f, 1e-5f) << c.name;
        for (int i = 0; i < m.count; ++i) {
            EXPECT_NEAR(m.points[i].separation, c.separation, 1e-5f) << c.name;
            if (c.count == 1) EXPECT_EQ(m.points[i].feature, 0u) << c.name;
            // The two points are the separation apart along the normal.
            Vec3 const gap = m.points[i].pointB - m.points[i].pointA;
            EXPECT_NEAR(Dot(gap, m.normal), m.points[i].separation, 1e-5f) << c.name;
        }
        // Pulled apart beyond the distance of interest: no contact.
        SupportShape far = c.b;
        Vec3 const move = c.normal * 0.2f;
        far.centre = far.centre + move;
        far.a = far.a + move;
        far.b = far.b + move;
        EXPECT_FALSE(PartAgainstPart(c.a, far, 0.01f, m)) << c.name;
    }
}

TEST(PartContacts, SphereAgainstTriangle) {
    ContactManifold m;
    // Resting 0.4 above an interior point with radius 0.5.
    ASSERT_TRUE(PartAgainstTriangle(Sphere({1, 0.4f, 2}, 0.5f), kFloor, 0.01f, m));
    ASSERT_EQ(m.count, 1);
    EXPECT_EQ(m.normal.y, 1.0f);
    EXPECT_NEAR(m.points[0].separation, -0.1f, 1e-6f);
    EXPECT_NEAR(m.points[0].pointA.x, 1.0f, 1e-6f);
    EXPECT_NEAR(m.points[0].pointA.y, 0.0f, 1e-6f);
    EXPECT_NEAR(m.points[0].pointA.z, 2.0f, 1e-6f);
    EXPECT_NEAR(m.points[0].pointB.y, -0.1f, 1e-6f);
    // From below the triangle: the normal turns towards the sphere.
    ASSERT_TRUE(PartAgainstTriangle(Sphere({1, -0.4f, 2}, 0.5f), kFloor, 0.01f, m));
    EXPECT_EQ(m.normal.y, -1.0f);
    EXPECT_NEAR(m.points[0].separation, -0.1f, 1e-6f);
    // Beside the edge z = -10 in the triangle's plane: the edge's normal, no snapping.
    ASSERT_TRUE(PartAgainstTriangle(Sphere({0, 0, -10.3f}, 0.5f), kFloor, 0.01f, m));
    EXPECT_NEAR(m.normal.z, -1.0f, 1e-6f);
    EXPECT_NEAR(m.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(m.points[0].separation, -0.2f, 1e-5f);
    // 0.3 away with radius 0.1 and maxDistance 0.1: nothing.
    EXPECT_FALSE(PartAgainstTriangle(Sphere({0, 0.3f, 0}, 0.1f), kFloor, 0.1f, m));
    // Centre on the triangle: the face normal.
    ASSERT_TRUE(PartAgainstTriangle(Sphere({0, 0, 0}, 0.1f), kFloor, 0.0f, m));
    EXPECT_EQ(m.normal.y, 1.0f);
    EXPECT_NEAR(m.points[0].separation, -0.1f, 1e-6f);
}

TEST(PartContacts, CapsuleAgainstTriangle) {
    ContactManifold m;
    // Lying flat: two points at least 1 cm apart.
    ASSERT_TRUE(PartAgainstTriangle(Capsule({-1, 0.2f, 0}, {1, 0.2f, 0}, 0.25f), kFloor, 0.01f, m));
    ASSERT_EQ(m.count, 2);
    EXPECT_EQ(m.normal.y, 1.0f);
    EXPECT_EQ(m.points[0].feature, 0u);
    EXPECT_EQ(m.points[1].feature, 1u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(m.points[i].separation, -0.05f, 1e-5f);
        EXPECT_NEAR(m.points[i].pointA.y, 0.0f, 1e-5f);
    }
    Vec3 const apart = m.points[1].pointB - m.points[0].pointB;
    EXPECT_GE(Dot(apart, apart), 1e-4f);
    // Standing upright: the upper end is far beyond the distance of interest.
    ASSERT_TRUE(PartAgainstTriangle(Capsule({0, 0.2f, 0}, {0, 1.2f, 0}, 0.25f), kFloor, 0.01f, m));
    ASSERT_EQ(m.count, 1);
    EXPECT_NEAR(m.points[0].separation, -0.05f, 1e-5f);
    // Leaning past the edge: the edge normal, one point.
    ASSERT_TRUE(PartAgainstTriangle(Capsule({0, 0, -10.2f}, {0, 0, -12}, 0.25f), kFloor, 0.01f, m));
    ASSERT_EQ(m.count, 1);
    EXPECT_NEAR(m.normal.z, -1.0f, 1e-5f);
}

TEST(PartContacts, BoxAndHullAgainstTriangle) {
    ContactManifold m;
    ASSERT_TRUE(PartAgainstTriangle(Box({1, 0.49f, 2}, {0.5f, 0.5f, 0.5f}), kFloor, 0.01f, m));
    ASSERT_EQ(m.count, 4);
    EXPECT_NEAR(m.normal.y, 1.0f, 1e-6f);  // from the triangle towards the box
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(m.points[i].pointA.y, 0.0f, 1e-6f);  // on the triangle
        EXPECT_NEAR(m.points[i].pointB.y, -0.01f, 1e-5f);
        EXPECT_NEAR(m.points[i].separation, -0.01f, 1e-5f);
    }
    ASSERT_TRUE(PartAgainstTriangle(Hull({1, 0.48f, 2}), kFloor, 0.01f, m));
    ASSERT_EQ(m.count, 1);
    EXPECT_EQ(m.normal.y, 1.0f);
    EXPECT_NEAR(m.points[0].separation, -0.02f, 1e-5f);
    EXPECT_NEAR(m.points[0].pointA.y, 0.0f, 1e-5f);
}

TEST(PartContacts, ClosestOnTriangleRegions) {
    struct Case {
        Vec3 p, want;
    };
    const Case cases[] = {
        {{1, 5, 2}, {1, 0, 2}},          // over the face
        {{-20, 1, -20}, {-10, 0, -10}},  // beyond a corner
        {{0, -3, -15}, {0, 0, -10}},     // beyond an edge
    };
    for (const Case& c : cases) {
        Vec3 const q = ClosestOnTriangle(kFloor, c.p);
        EXPECT_NEAR(q.x, c.want.x, 1e-5f);
        EXPECT_NEAR(q.y, c.want.y, 1e-5f);
        EXPECT_NEAR(q.z, c.want.z, 1e-5f);
    }
}

TEST(PartContacts, AdvanceFindsTheTimeOfImpact) {
    QueryHit hit;
    ASSERT_TRUE(Advance(Sphere({0, 0, 0}, 1), {1, 0, 0}, 10.0f, Sphere({5, 0, 0}, 1), hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(hit.point.x, 4.0f, 1e-4f);
    // Not reached within the distance.
    EXPECT_FALSE(Advance(Sphere({0, 0, 0}, 1), {1, 0, 0}, 2.5f, Sphere({5, 0, 0}, 1), hit));
    // Moving away.
    EXPECT_FALSE(Advance(Sphere({0, 0, 0}, 1), {-1, 0, 0}, 10.0f, Sphere({5, 0, 0}, 1), hit));
    // Already overlapping.
    ASSERT_TRUE(Advance(Sphere({0, 0, 0}, 1), {0, 0, 1}, 10.0f, Sphere({1, 0, 0}, 1), hit));
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.normal.z, -1.0f);
    // A box falling onto a box, the hit on the lower box's top face.
    ASSERT_TRUE(Advance(Box({0.3f, 3, 0}, {0.5f, 0.5f, 0.5f}), {0, -1, 0}, 5.0f,
                        Box({0, 0, 0}, {1, 0.5f, 1}), hit));
    EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
}

TEST(PartContacts, BodiesAgainstATriangleAndEachOther) {
    DynamicBody box;
    box.shape = DynamicShape::Box;
    box.half = {0.5f, 0.5f, 0.5f};
    box.position = {1, 0.49f, 2};
    Contact c;
    ASSERT_TRUE(AgainstTriangle(box, kFloor, 0.01f, c));
    EXPECT_NEAR(c.separation, -0.01f, 1e-5f);
    EXPECT_NEAR(c.normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(c.point.y, 0.0f, 1e-6f);
    std::uint32_t const feature = c.feature;
    Contact again;
    Triangle const moved{{-10, 0, -10}, {0, 0, 10}, {10, 0, -9}};
    ASSERT_TRUE(AgainstTriangle(box, moved, 0.01f, again));
    EXPECT_NE(again.feature, feature);  // the feature names the triangle's corners

    // A compound: the deeper part wins.
    DynamicBody pair;
    pair.shape = DynamicShape::Compound;
    pair.position = {0, 0.4f, 0};
    pair.parts.push_back({DynamicShape::Sphere, {0.5f, 0, 0}, 0, {-1, 0, 0}, {}});
    pair.parts.push_back({DynamicShape::Sphere, {0.5f, 0, 0}, 0, {1, -0.1f, 0}, {}});
    ASSERT_TRUE(AgainstTriangle(pair, kFloor, 0.01f, c));
    EXPECT_NEAR(c.separation, -0.2f, 1e-5f);
    EXPECT_NEAR(c.point.x, 1.0f, 1e-5f);

    // Two boxes resting on each other: the deepest of the clipped points.
    DynamicBody lower = box;
    lower.half = {2, 0.5f, 2};
    lower.position = {0, 0, 0};
    DynamicBody upper = box;
    upper.position = {0, 0.98f, 0};
    upper.rotation = {0.0f, 0.0f, 0.0099998f, 0.99995f};  // tilted: one side sinks deeper
    ASSERT_TRUE(Between(lower, upper, 0.02f, c));
    ContactManifold m;
    ASSERT_TRUE(PartAgainstPart(Box(lower.position, lower.half),
                                Box(upper.position, upper.half, upper.rotation), 0.02f, m));
    float deepest = m.points[0].separation;
    for (int i = 1; i < m.count; ++i) deepest = std::fmin(deepest, m.points[i].separation);
    EXPECT_EQ(c.separation, deepest);
    EXPECT_LT(c.separation, -0.02f);
    DynamicBody far;
    far.position = {0, 5, 0};
    EXPECT_FALSE(Between(lower, far, 0.02f, c));
}

TEST(PartContacts, HullPartsWithoutAHullTableAreSkipped) {
    // The body-level operations have no hull table: a hull body has nothing to
    // collide with, and a compound keeps the contacts of its other parts.
    DynamicBody hull;
    hull.shape = DynamicShape::ConvexHull;
    hull.hull = 1;
    hull.position = {0, 0.2f, 0};
    Contact c;
    EXPECT_FALSE(AgainstTriangle(hull, kFloor, 0.01f, c));
    DynamicBody ball;
    ball.position = {0, 0.2f, 0};
    EXPECT_FALSE(Between(hull, ball, 0.01f, c));
    EXPECT_FALSE(Between(ball, hull, 0.01f, c));

    DynamicBody mixed;
    mixed.shape = DynamicShape::Compound;
    mixed.position = {0, 0.2f, 0};
    mixed.parts.push_back({DynamicShape::ConvexHull, {}, 3, {0, -1, 0}, {}});
    mixed.parts.push_back({DynamicShape::Sphere, {0.25f, 0, 0}, 0, {2, 0, 0}, {}});
    ASSERT_TRUE(AgainstTriangle(mixed, kFloor, 0.01f, c));
    EXPECT_NEAR(c.separation, -0.05f, 1e-5f);
    EXPECT_NEAR(c.point.x, 2.0f, 1e-5f);
}
