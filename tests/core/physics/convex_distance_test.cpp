/*
 * Pits the distance query between two convex shapes against pairs whose answer can be worked out
 * by hand. ConvexDistance yields a signed gap, a normal pointing from the first shape to the
 * second and a witness point for each shape; the cases go from separated pairs through rounded
 * shapes that overlap by their radii to overlaps of flat-sided shapes. ClosestToOrigin, which
 * finds the point of a triangle nearest the origin, is checked region by region. Each test builds
 * its own shapes and shares no state, so the order of the tests does not matter.
 */
#include "core/physics/convex_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/physics/support_shapes.h"

using namespace quorin::core::physics;
using shapes::Sphere;
using shapes::Box;
using shapes::Capsule;
using shapes::Hull;

namespace {

// The corners are given in world space and centre is their mean, derived from them. Changing
// centre alone afterwards would leave a, b and c where they were.
SupportShape TriangleOf(Vec3 a, Vec3 b, Vec3 c) {
    SupportShape s;
    s.kind = SupportShape::KindTriangle;
    s.a = a;
    s.b = b;
    s.c = c;
    s.centre = ((a + b) + c) * 0.33333334f;
    return s;
}

// sin and cos of 22.5 degrees: a quarter turn's half angle halved.
constexpr float kS = 0.38268343f;
// Used as the z and w of a quaternion, the pair turns a box by 45 degrees about z.
constexpr float kC = 0.92387953f;

// The tolerance holds for each component, not for the length of the difference. A tolerance of
// zero demands equal values.
void ExpectNear(Vec3 got, Vec3 want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

}  // namespace

TEST(ConvexDistance, SeparatedPairsMatchTheirAnalyticDistanceNormalAndWitnesses) {
    struct Case {
        const char* name;
        SupportShape a, b;
        float distance;
        Vec3 normal, pointA, pointB;
        int freeAxis;  // witnesses may slide along this axis (-1: unique), within +-0.5
    };
    // Half extents of 0.5 give a half diagonal of 0.5 * sqrt(2) = 0.7071, so the box centred at y
    // = 2 has its lowest edge at 1.2929, which is 0.7929 above the other box's top at 0.5.
    float const diamondLow = 2.0f - 0.70710677f;  // a box turned 45° about z stands on an edge
    // Radii count in every expected value. The crossed capsules have axes 1 apart, so the gap is 1
    // - 0.1 - 0.2 = 0.7, with witnesses at y = 0.1 and y = 0.8.
    const Case cases[] = {
        {"sphere-sphere",
         Sphere({0, 0, 0}, 1),
         Sphere({3, 0, 0}, 1),
         1.0f,
         {1, 0, 0},
         {1, 0, 0},
         {2, 0, 0},
         -1},
        {"sphere-box",
         Sphere({0.2f, 2, -0.1f}, 0.5f),
         Box({0, 0, 0}, {1, 1, 1}),
         0.5f,
         {0, -1, 0},
         {0.2f, 1.5f, -0.1f},
         {0.2f, 1, -0.1f},
         -1},
        {"capsule-box",
         Capsule({-1, 1, 0}, {1, 1, 0}, 0.25f),
         Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
         0.25f,
         {0, -1, 0},
         {0, 0.75f, 0},
         {0, 0.5f, 0},
         0},
        {"hull-sphere",
         Hull({3, 0, 0}),
         Sphere({0, 0, 0}, 1),
         1.5f,
         {-1, 0, 0},
         {2.5f, 0, 0},
         {1, 0, 0},
         -1},
        {"box-box edge",
         Box({0, 2, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, kS, kC}),
         Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
         diamondLow - 0.5f,
         {0, -1, 0},
         {0, diamondLow, 0},
         {0, 0.5f, 0},
         2},
        {"capsule-capsule crossed",
         Capsule({0, 0, -1}, {0, 0, 1}, 0.1f),
         Capsule({-1, 1, 0}, {1, 1, 0}, 0.2f),
         0.7f,
         {0, 1, 0},
         {0, 0.1f, 0},
         {0, 0.8f, 0},
         -1},
    };
    for (const Case& c : cases) {
        // The limit of 10 exceeds every distance in the table, so each pair has to hit.
        ConvexResult const r = ConvexDistance(c.a, c.b, 10.0f);
        ASSERT_TRUE(r.hit) << c.name;
        EXPECT_NEAR(r.distance, c.distance, 1e-5f) << c.name;
        ExpectNear(r.normal, c.normal, 1e-5f, c.name);
        Vec3 pointA = c.pointA, pointB = c.pointB;
        // Where an edge or a capsule lies parallel to a face, a whole stretch of points is equally
        // near. A's witness need only fall within that stretch, and its coordinate then becomes
        // the expected one for both points, which still forces B's witness to lie straight across
        // from A's.
        if (c.freeAxis == 0) {
            EXPECT_LE(std::fabs(r.pointA.x), 0.5f + 1e-5f) << c.name;
            pointA.x = pointB.x = r.pointA.x;
        } else if (c.freeAxis == 2) {
            EXPECT_LE(std::fabs(r.pointA.z), 0.5f + 1e-5f) << c.name;
            pointA.z = pointB.z = r.pointA.z;
        }
        ExpectNear(r.pointA, pointA, 1e-5f, c.name);
        ExpectNear(r.pointB, pointB, 1e-5f, c.name);
        // Farther than asked: no hit, distance still reported.
        ConvexResult const far = ConvexDistance(c.a, c.b, c.distance * 0.5f);
        EXPECT_FALSE(far.hit) << c.name;
    }
}

TEST(ConvexDistance, MaxDistanceDecidesTheHitAndFarShapesStopEarly) {
    SupportShape const a = Sphere({0, 0, 0}, 1);
    SupportShape const b = Sphere({3, 0, 0}, 1);
    EXPECT_TRUE(ConvexDistance(a, b, 1.5f).hit);
    EXPECT_FALSE(ConvexDistance(a, b, 0.5f).hit);
    // Far apart: the early out leaves the fresh result.
    ConvexResult const r = ConvexDistance(Box({0, 0, 0}, {1, 1, 1}), Box({50, 0, 0}, {1, 1, 1}), 1);
    // The gap is 48 against a limit of 1. A distance of 0 here does not mean touching: hit has to
    // be read before the other fields.
    EXPECT_FALSE(r.hit);
    EXPECT_EQ(r.distance, 0.0f);
    EXPECT_EQ(r.normal.y, 1.0f);
}

// Radii of 1 and 1 with centres 1.5 apart overlap by 0.5. The witnesses pass each other, A's at y
// = 1 and B's at y = 0.5, so pointB - pointA along the normal gives the negative distance.
TEST(ConvexDistance, RoundedShapesOverlapThroughTheirRadii) {
    ConvexResult const r = ConvexDistance(Sphere({0, 0, 0}, 1), Sphere({0, 1.5f, 0}, 1), 0.0f);
    ASSERT_TRUE(r.hit);
    EXPECT_NEAR(r.distance, -0.5f, 1e-6f);
    ExpectNear(r.normal, {0, 1, 0}, 1e-6f, "normal");
    ExpectNear(r.pointA, {0, 1, 0}, 1e-6f, "pointA");
    ExpectNear(r.pointB, {0, 0.5f, 0}, 1e-6f, "pointB");
}

// Equal centres leave no direction between them, so the normal is (0, 1, 0) and the depth is the
// sum of the radii, 1 + 0.5. Both witnesses are the common centre, so their difference does not
// give the distance here.
TEST(ConvexDistance, CoincidentSpheresGiveTheFallback) {
    ConvexResult const r = ConvexDistance(Sphere({1, 2, 3}, 1), Sphere({1, 2, 3}, 0.5f), 0.0f);
    ASSERT_TRUE(r.hit);
    EXPECT_EQ(r.distance, -1.5f);
    EXPECT_EQ(r.normal.x, 0.0f);
    EXPECT_EQ(r.normal.y, 1.0f);
    EXPECT_EQ(r.normal.z, 0.0f);
    ExpectNear(r.pointA, {1, 2, 3}, 0.0f, "pointA");
    ExpectNear(r.pointB, {1, 2, 3}, 0.0f, "pointB");
}

TEST(ConvexDistance, PenetrationDepthAndNormalOfOverlappingPairs) {
    struct Case {
        const char* name;
        SupportShape a, b;
        float distance;
        Vec3 normal;
    };
    // Depths are the least overlap over the axes: the second box starts at x = 0.7 inside a box
    // ending at 1, hence 0.3, and the coincident boxes need 1 + 1 = 2 along x against 4 along y
    // and 6 along z.
    const Case cases[] = {
        {"box sunk 0.02 into a box",
         Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
         Box({0.1f, 0.98f, 0.05f}, {0.5f, 0.5f, 0.5f}),
         -0.02f,
         {0, 1, 0}},
        {"box beside a box, x",
         Box({0, 0, 0}, {1, 1, 1}),
         Box({1.7f, 0.2f, 0}, {1, 1, 1}),
         -0.3f,
         {1, 0, 0}},
        {"hull in a box",
         Box({0, 0, 0}, {2, 0.5f, 2}),
         Hull({0.3f, 0.9f, -0.2f}),
         -0.1f,
         {0, 1, 0}},
        {"box sunk into a triangle",
         TriangleOf({-5, 0, -5}, {5, 0, -5}, {0, 0, 5}),
         Box({0, 0.45f, 0}, {0.5f, 0.5f, 0.5f}),
         -0.05f,
         {0, 1, 0}},
        {"coincident boxes",
         Box({0, 0, 0}, {1, 2, 3}),
         Box({0, 0, 0}, {1, 2, 3}),
         -2.0f,
         {1, 0, 0}},
    };
    for (const Case& c : cases) {
        ConvexResult const r = ConvexDistance(c.a, c.b, 0.0f);
        ASSERT_TRUE(r.hit) << c.name;
        EXPECT_NEAR(r.distance, c.distance, 1e-4f) << c.name;
        // The depth is along an axis of least overlap; both signs of an axis are as deep
        // for coincident boxes, so only its line is checked there.
        EXPECT_NEAR(std::fabs(Dot(r.normal, c.normal)), 1.0f, 1e-4f) << c.name;
        // The exemption goes by the row's name, so renaming that row means changing this string
        // too.
        if (std::string(c.name) != "coincident boxes") {
            EXPECT_GT(Dot(r.normal, c.normal), 0.0f) << c.name;
        }
        // Moving B by the depth along the normal leaves the two just touching.
        SupportShape b = c.b;
        // A depth of 0.02 gives a push of 0.021 and so a gap of 0.001, which a wrong depth or a
        // reversed normal would miss. Only centre is moved, so B in this table must be a shape
        // placed by its centre; the triangle therefore stands as A.
        Vec3 const push = r.normal * (-r.distance + 1e-3f);
        b.centre = b.centre + push;
        ConvexResult const apart = ConvexDistance(c.a, b, 1.0f);
        ASSERT_TRUE(apart.hit) << c.name;
        EXPECT_NEAR(apart.distance, 1e-3f, 2e-4f) << c.name;
    }
}

TEST(ConvexDistance, TriangleAndParallelCapsuleMeetOnAnEdgeOrInsideTheFace) {
    SupportShape const tri = TriangleOf({-2, 0, -2}, {2, 0, -2}, {0, 0, 2});
    // Inside the face: any point of the segment over the face is as near.
    ConvexResult const inside =
        ConvexDistance(tri, Capsule({-0.5f, 0.3f, 0}, {0.5f, 0.3f, 0}, 0.1f), 1.0f);
    ASSERT_TRUE(inside.hit);
    EXPECT_NEAR(inside.distance, 0.2f, 1e-5f);
    ExpectNear(inside.normal, {0, 1, 0}, 1e-5f, "face normal");
    EXPECT_NEAR(inside.pointA.y, 0.0f, 1e-5f);
    EXPECT_NEAR(inside.pointB.y, 0.2f, 1e-5f);
    EXPECT_NEAR(inside.pointA.x, inside.pointB.x, 1e-5f);
    EXPECT_LE(std::fabs(inside.pointA.x), 0.5f + 1e-5f);
    // Beyond the edge z = -2, above the plane: the witness lies on that edge.
    ConvexResult const edge =
        ConvexDistance(tri, Capsule({-1, 0.3f, -2.4f}, {1, 0.3f, -2.4f}, 0.1f), 1.0f);
    ASSERT_TRUE(edge.hit);
    // The capsule's axis is 0.4 outside the edge and 0.3 above it, a distance of 0.5 before the
    // radius is taken off, and the normal is (0, 0.3, -0.4) / 0.5. The x of the witness is left
    // unchecked because edge and capsule run parallel.
    EXPECT_NEAR(edge.distance, 0.5f - 0.1f, 1e-5f);
    EXPECT_NEAR(edge.pointA.z, -2.0f, 1e-5f);
    EXPECT_NEAR(edge.pointA.y, 0.0f, 1e-5f);
    EXPECT_NEAR(edge.normal.y, 0.6f, 1e-5f);
    EXPECT_NEAR(edge.normal.z, -0.8f, 1e-5f);
}

// The mask has bit 1 for a, 2 for b and 4 for c, set for the corners that carry the nearest point,
// so edge ac is 1 + 4 = 5. The weights rebuild the point from the corners and are zero for those
// outside the mask.
TEST(ConvexDistance, ClosestToOriginRegions) {
    struct Case {
        const char* name;
        Vec3 a, b, c;
        std::int32_t mask;
        Vec3 point;
        float weights[3];
    };
    const Case cases[] = {
        {"corner a", {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, 1, {1, 0, 0}, {1, 0, 0}},
        {"corner b", {2, 0, 0}, {1, 0, 0}, {1, 1, 0}, 2, {1, 0, 0}, {0, 1, 0}},
        {"edge ab", {-1, 1, 0}, {1, 1, 0}, {0, 2, 0}, 3, {0, 1, 0}, {0.5f, 0.5f, 0}},
        {"corner c", {2, 0, 0}, {1, 1, 0}, {0.5f, 0, 0}, 4, {0.5f, 0, 0}, {0, 0, 1}},
        {"edge ac", {-1, 1, 0}, {0, 2, 0}, {1, 1, 0}, 5, {0, 1, 0}, {0.5f, 0, 0.5f}},
        {"edge bc", {0, 2, 0}, {-1, 1, 0}, {1, 1, 0}, 6, {0, 1, 0}, {0, 0.5f, 0.5f}},
        {"face", {-1, 1, -1}, {1, 1, -1}, {0, 1, 2}, 7, {0, 1, 0}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
    };
    for (const Case& c : cases) {
        // No right answer contains -1, so an output left unwritten fails.
        std::int32_t mask = -1;
        float w[3] = {-1, -1, -1};
        Vec3 const p = ClosestToOrigin(c.a, c.b, c.c, mask, w);
        EXPECT_EQ(mask, c.mask) << c.name;
        ExpectNear(p, c.point, 1e-6f, c.name);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], c.weights[i], 1e-6f) << c.name << " " << i;
    }
}

TEST(ConvexDistance, SameInputsGiveTheSameBits) {
    SupportShape const a =
        Box({0.13f, 0.71f, -0.2f}, {0.5f, 0.3f, 0.4f}, {0.1f, 0.3f, 0.2f, 0.927362f});
    SupportShape const b = Hull({0.4f, 0.2f, 0.1f}, {0.0f, 0.2f, 0.1f, 0.974679f});
    ConvexResult const first = ConvexDistance(a, b, 0.0f);
    ConvexResult const second = ConvexDistance(a, b, 0.0f);
    ASSERT_TRUE(first.hit);
    // Keeps the pair an overlapping one, so that the repeated result covers a depth and not just a
    // gap.
    EXPECT_LT(first.distance, 0.0f);
    // Comparing bytes is stricter than ==, as it tells 0 from -0. Going field by field keeps any
    // padding in the struct out of the comparison.
    EXPECT_EQ(std::memcmp(&first.normal, &second.normal, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&first.distance, &second.distance, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&first.pointA, &second.pointA, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&first.pointB, &second.pointB, sizeof(Vec3)), 0);
}
