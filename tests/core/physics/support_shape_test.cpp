/*
 * Checks the geometry and mass code behind dynamic bodies against values worked out by hand. The
 * first group fills support shapes directly and compares their farthest core points and
 * axis-aligned bounds, then builds them from a body's pose through PartShape and ForEachPart. The
 * second group passes whole bodies to DynamicWorld::MassProperties, which writes a centre of mass
 * and an inverse inertia tensor into its last two arguments. Those out-arguments are reused
 * between calls, so an assertion belongs to the call just before it.
 */
#include "core/physics/support_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/physics/dynamic_world.h"

namespace physics = quorin::core::physics;
using physics::DynamicBody;
using physics::DynamicShape;
using physics::DynamicWorld;
using physics::Mat3;
using physics::Quat;
using physics::ShapePart;
using physics::SupportShape;
using physics::Vec3;

namespace {

// Compares per component, so a failure names the axis that is off. A tolerance of 0 demands equal
// values, used where the expected numbers come out exactly in float; rotated cases need a small
// margin.
void ExpectVec(Vec3 got, Vec3 want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Rotation of `angle` radians about the unit axis.
Quat AxisAngle(Vec3 axis, float angle) {
    // A quaternion holds the sine and cosine of half the angle, stored as x, y, z, w. The axis
    // must have length 1, or the result is not a unit quaternion and would scale what it rotates.
    // A quarter turn about z gives (0, 0, 0.707, 0.707).
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

Mat3 Multiply(const Mat3& a, const Mat3& b) { return physics::MatMultiply(a, b); }

}  // namespace

// Support returns the point of the core farthest along a direction. The core is the box, segment,
// vertex set or centre point without its radius. Ties have a fixed winner, and these cases pin it
// down so that equal inputs keep giving equal contacts.
TEST(SupportShape, SupportPicksTheFarthestCorePoint) {
    SupportShape box;
    box.kind = SupportShape::KindBox;
    box.centre = {1.0f, 2.0f, 3.0f};
    box.half = {0.5f, 1.0f, 2.0f};
    // Only y has a sign to follow: 2 - 1 = 1. The zero x and z components count as positive,
    // giving 1 + 0.5 = 1.5 and 3 + 2 = 5.
    ExpectVec(box.Support({0.0f, -1.0f, 0.0f}), {1.5f, 1.0f, 5.0f}, 0.0f,
              "zero components pick the plus side");
    // After the quarter turn the half extent 1 lies along world x and 0.5 along world y. The
    // direction (0.1, 1, -1) then reaches (1 + 1, 2 + 0.5, 3 - 2) = (2, 2.5, 1).
    box.rotation = AxisAngle({0.0f, 0.0f, 1.0f}, 1.5707964f);
    // Local +x now points along world +y.
    ExpectVec(box.Support({0.1f, 1.0f, -1.0f}), {1.0f + 1.0f, 2.0f + 0.5f, 3.0f - 2.0f}, 1e-5f,
              "rotated box");

    SupportShape capsule;
    capsule.kind = SupportShape::KindCapsule;
    capsule.a = {0.0f, -1.0f, 0.0f};
    capsule.b = {0.0f, 1.0f, 0.0f};
    capsule.radius = 0.5f;
    // Both ends project to 0 on this direction, so the tie goes to b. The result is b itself,
    // without the 0.5 radius.
    ExpectVec(capsule.Support({1.0f, 0.0f, 0.0f}), capsule.b, 0.0f, "perpendicular picks b");
    ExpectVec(capsule.Support({0.0f, -0.1f, 0.0f}), capsule.a, 0.0f, "down picks a");

    // Three vertices share x = 1, so the +x query below is a tie between the first, third and
    // fourth. Reordering this list changes the expected winner.
    const std::vector<Vec3> vertices = {{1, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 0, -1}, {-1, 0, 0}};
    SupportShape hull;
    hull.kind = SupportShape::KindHull;
    hull.centre = {10.0f, 0.0f, 0.0f};
    // The shape keeps a pointer to the vertex list, so the list has to outlive the shape. The
    // coordinates are local: the centre at x = 10 is added to the chosen vertex.
    hull.hull = &vertices;
    ExpectVec(hull.Support({1.0f, 0.0f, 0.0f}), {11.0f, 0.0f, 0.0f}, 0.0f,
              "the first of equal vertices wins");
    // Along -z the vertex (1, 0, -1) scores 1 and the others at most 0, so the answer is (11, 0,
    // -1) once the centre is added.
    ExpectVec(hull.Support({0.0f, 0.0f, -1.0f}), {11.0f, 0.0f, -1.0f}, 0.0f, "hull");

    SupportShape triangle;
    triangle.kind = SupportShape::KindTriangle;
    triangle.a = {0, 0, 0};
    triangle.b = {1, 0, 0};
    triangle.c = {1, 0, 0};
    ExpectVec(triangle.Support({1.0f, 0.0f, 0.0f}), triangle.b, 0.0f, "b before an equal c");
    // Along -x, a scores 0 while b and c score -1.
    ExpectVec(triangle.Support({-1.0f, 0.0f, 0.0f}), triangle.a, 0.0f, "a");

    SupportShape sphere;
    sphere.centre = {4.0f, 5.0f, 6.0f};
    sphere.radius = 3.0f;
    // A sphere's core is its centre, so the direction does not matter, nor does it need unit
    // length. A caller has to account for the radius itself.
    ExpectVec(sphere.Support({1.0f, 1.0f, 1.0f}), sphere.centre, 0.0f, "radius is not added");
}

// Bounds, unlike Support, includes the radius, so the box encloses the full surface.
TEST(SupportShape, BoundsAddTheRadius) {
    SupportShape sphere;
    sphere.centre = {1.0f, 2.0f, 3.0f};
    sphere.radius = 0.5f;
    Vec3 min, max;
    sphere.Bounds(min, max);
    ExpectVec(min, {0.5f, 1.5f, 2.5f}, 0.0f, "sphere min");
    ExpectVec(max, {1.5f, 2.5f, 3.5f}, 0.0f, "sphere max");

    SupportShape box;
    box.kind = SupportShape::KindBox;
    box.half = {1.0f, 1.0f, 1.0f};
    // At 45 degrees about y, the reach along world x is cos 45 + sin 45 = 1.4142 times the half
    // extent, and the same along z. The y extent stays 1 because it lies on the axis.
    box.rotation = AxisAngle({0.0f, 1.0f, 0.0f}, 0.78539819f);
    box.Bounds(min, max);
    ExpectVec(max, {1.4142135f, 1.0f, 1.4142135f}, 1e-5f, "rotated box");
    ExpectVec(min, {-1.4142135f, -1.0f, -1.4142135f}, 1e-5f, "rotated box");

    SupportShape capsule;
    capsule.kind = SupportShape::KindCapsule;
    // The ends are crossed on purpose: a has the larger z and b the larger x and y. The bounds
    // must take the minimum and maximum per axis, for example z from 0 - 0.25 to 2 + 0.25, and not
    // treat a as the low corner.
    capsule.a = {0.0f, -1.0f, 2.0f};
    capsule.b = {1.0f, 1.0f, 0.0f};
    capsule.radius = 0.25f;
    capsule.Bounds(min, max);
    ExpectVec(min, {-0.25f, -1.25f, -0.25f}, 0.0f, "capsule");
    ExpectVec(max, {1.25f, 1.25f, 2.25f}, 0.0f, "capsule");
}

// PartShape composes two poses: the part's offset and rotation inside the body, then the body's
// own position and rotation.
TEST(SupportShape, PartShapesFollowTheBodyPose) {
    DynamicBody body;
    body.position = {1.0f, 0.0f, 0.0f};
    body.rotation = AxisAngle({0.0f, 0.0f, 1.0f}, 1.5707964f);
    const physics::HullList hulls;
    // For a capsule the half vector holds the radius in x and half the segment length in y. The
    // offset (1, 0, 0) turns to (0, 1, 0) before the body position (1, 0, 0) is added, which puts
    // the centre at (1, 1, 0).
    const SupportShape capsule = physics::PartShape(body, DynamicShape::Capsule, {0.2f, 0.5f, 0.0f},
                                                    0, {1.0f, 0.0f, 0.0f}, Quat{}, hulls);
    EXPECT_EQ(capsule.kind, SupportShape::KindCapsule);
    EXPECT_EQ(capsule.radius, 0.2f);
    ExpectVec(capsule.centre, {1.0f, 1.0f, 0.0f}, 1e-6f, "part position turns with the body");
    // The capsule's local y now points along world -x.
    ExpectVec(capsule.a, {1.5f, 1.0f, 0.0f}, 1e-6f, "end at local -y");
    ExpectVec(capsule.b, {0.5f, 1.0f, 0.0f}, 1e-6f, "end at local +y");

    // The 9s are junk in fields a sphere does not use. The results show that they are dropped and
    // that the body's turn is not passed on: the rotation stays the identity, w = 1 and z = 0.
    const SupportShape sphere = physics::PartShape(body, DynamicShape::Sphere, {0.3f, 9.0f, 9.0f},
                                                   0, Vec3{}, Quat{}, hulls);
    EXPECT_EQ(sphere.rotation.w, 1.0f);
    EXPECT_EQ(sphere.rotation.z, 0.0f);
    EXPECT_EQ(sphere.half.y, 0.0f);

    DynamicBody compound;
    compound.shape = DynamicShape::Compound;
    // Three default parts are enough here, since only the indices are recorded. They must arrive
    // in storage order, and a compound without parts must produce no callback.
    compound.parts.resize(3);
    std::vector<std::uint32_t> seen;
    physics::ForEachPart(compound, hulls,
                         [&](std::uint32_t index, const SupportShape&) { seen.push_back(index); });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 2}));
    compound.parts.clear();
    seen.clear();
    physics::ForEachPart(compound, hulls,
                         [&](std::uint32_t index, const SupportShape&) { seen.push_back(index); });
    EXPECT_TRUE(seen.empty());
}

// Covers single shapes centred on the body's origin, where the tensor is diagonal and each inverse
// entry is one over the textbook moment.
TEST(MassProperties, SimpleShapes) {
    struct Case {
        const char* what;
        DynamicShape shape;
        Vec3 half;
        float mass;
        Vec3 diagonal;  // expected inertia, inverted below
    };
    const float r = 0.5f, h = 1.0f;
    // The capsule splits into a ball (both end caps together) and a cylinder, weighted by volume.
    // With r = 0.5 and h = 1 the volumes are about 0.524 and 1.571, so the fractions are 0.25 and
    // 0.75.
    const float vs = 4.1887903f * r * r * r, vc = 3.1415927f * r * r * 2.0f * h;
    const float fs = vs / (vs + vc), fc = vc / (vs + vc);
    const float capsuleY = 0.5f * fc * r * r + fs * 0.4f * r * r;
    // The h² + 0.75hr terms come from moving the half balls out to the cylinder's ends, as a half
    // ball's centroid sits 3r/8 past its flat face. The sum is about 0.6656 across the axis,
    // against 0.11875 along it.
    const float capsuleXZ =
        (0.4f * r * r + h * h + 0.75f * h * r) * fs + (0.25f * r * r + h * h / 3.0f) * fc;
    const Case cases[] = {
        {"sphere", DynamicShape::Sphere, {0.5f, 0, 0}, 2.0f, {0.2f, 0.2f, 0.2f}},
        {"box", DynamicShape::Box, {1.0f, 2.0f, 3.0f}, 3.0f, {13.0f, 10.0f, 5.0f}},
        {"capsule", DynamicShape::Capsule, {r, h, 0}, 1.0f, {capsuleXZ, capsuleY, capsuleXZ}},
    };
    for (const Case& c : cases) {
        DynamicBody body;
        body.shape = c.shape;
        body.half = c.half;
        body.mass = c.mass;
        // Starts away from the expected zero, so the check fails if MassProperties leaves the
        // centre unwritten.
        Vec3 centre{9.0f, 9.0f, 9.0f};
        Mat3 inverse;
        DynamicWorld::MassProperties(body, {}, centre, inverse);
        ExpectVec(centre, {0.0f, 0.0f, 0.0f}, 0.0f, c.what);
        ExpectVec(inverse.rows[0], {1.0f / c.diagonal.x, 0.0f, 0.0f}, 1e-4f, c.what);
        ExpectVec(inverse.rows[1], {0.0f, 1.0f / c.diagonal.y, 0.0f}, 1e-4f, c.what);
        ExpectVec(inverse.rows[2], {0.0f, 0.0f, 1.0f / c.diagonal.z}, 1e-4f, c.what);
    }
}

TEST(MassProperties, HullsCountAsTheirBoundingBox) {
    // The coordinates span 1..3, 0..2 and 0..4, so the bounding box has its middle at (2, 1, 2)
    // and half extents 1, 1 and 2.
    const physics::HullList hulls = {{{1, 0, 0}, {3, 0, 0}, {1, 2, 0}, {1, 0, 4}, {3, 2, 4}}};
    DynamicBody body;
    body.shape = DynamicShape::ConvexHull;
    // Hull numbers count from 1: this names the first and only entry in the list.
    body.hull = 1;
    Vec3 centre;
    Mat3 inverse;
    DynamicWorld::MassProperties(body, hulls, centre, inverse);
    ExpectVec(centre, {2.0f, 1.0f, 2.0f}, 0.0f, "middle of the bounding box, not the origin");
    // With the default mass of 1 the moment about x is (1² + 2²) / 3 = 5/3, inverted to 3/5. About
    // z it is (1 + 1) / 3 = 2/3, inverted to 3/2.
    ExpectVec(inverse.rows[0], {3.0f / 5.0f, 0.0f, 0.0f}, 1e-5f, "box inertia of extents 1, 1, 2");
    ExpectVec(inverse.rows[1], {0.0f, 3.0f / 5.0f, 0.0f}, 1e-5f, "y");
    ExpectVec(inverse.rows[2], {0.0f, 0.0f, 3.0f / 2.0f}, 1e-5f, "z");
}

TEST(MassProperties, CompoundsAddTheParallelAxisTerms) {
    DynamicBody one;
    one.shape = DynamicShape::Box;
    one.half = {0.5f, 0.5f, 0.5f};
    one.mass = 1.0f;
    Vec3 centre;
    Mat3 single;
    DynamicWorld::MassProperties(one, {}, centre, single);

    DynamicBody pair;
    pair.shape = DynamicShape::Compound;
    // The mass belongs to the whole compound. The two boxes have equal volume, so each takes 1,
    // the same as the single box they are compared with.
    pair.mass = 2.0f;
    ShapePart part;
    part.shape = DynamicShape::Box;
    part.half = one.half;
    part.position = {1.0f, 0.0f, 0.0f};
    pair.parts.push_back(part);
    part.position = {3.0f, 0.0f, 0.0f};
    pair.parts.push_back(part);
    Mat3 inverse;
    DynamicWorld::MassProperties(pair, {}, centre, inverse);
    ExpectVec(centre, {2.0f, 0.0f, 0.0f}, 0.0f, "halfway between the boxes");
    // About x both boxes lie on the axis: exactly twice one box. About y and z
    // each box adds m·d² = 1 on top.
    EXPECT_NEAR(inverse.rows[0].x, single.rows[0].x * 0.5f, 1e-5f);
    // One cube has a moment of 1/6. Two of them plus 1·1² each give 2/6 + 2, and the comparison is
    // made on the moments because inverses do not add up.
    EXPECT_NEAR(1.0f / inverse.rows[1].y, 2.0f / single.rows[1].y + 2.0f, 1e-4f);
    EXPECT_NEAR(1.0f / inverse.rows[2].z, 2.0f / single.rows[2].z + 2.0f, 1e-4f);

    // A rotated part gives the rotated tensor: product with the inverse is the identity.
    DynamicBody tilted;
    tilted.shape = DynamicShape::Compound;
    part.position = Vec3{};
    part.half = {0.2f, 1.0f, 0.5f};
    part.rotation = AxisAngle({0.6f, 0.8f, 0.0f}, 0.7f);
    tilted.parts = {part};
    DynamicWorld::MassProperties(tilted, {}, centre, inverse);
    // PartMass yields the tensor for unit mass, hence the scaling by the body's mass below. With
    // one part at the origin there is no parallel-axis term, so only the rotation is being tested.
    const physics::MassPart mp =
        physics::PartMass(part.shape, part.half, 0, part.position, part.rotation, {});
    Mat3 inertia = mp.inertia;
    for (Vec3& row : inertia.rows) row = row * tilted.mass;
    const Mat3 identity = Multiply(inertia, inverse);
    ExpectVec(identity.rows[0], {1.0f, 0.0f, 0.0f}, 1e-4f, "I·I⁻¹");
    ExpectVec(identity.rows[1], {0.0f, 1.0f, 0.0f}, 1e-4f, "I·I⁻¹");
    ExpectVec(identity.rows[2], {0.0f, 0.0f, 1.0f}, 1e-4f, "I·I⁻¹");
    // Guards the identity check above: if the rotation were ignored on both sides, the product
    // would still be the identity but the tensor would be diagonal.
    EXPECT_GT(std::fabs(inverse.rows[0].y), 1e-3f) << "a tilted box has off-diagonal terms";
}

TEST(MassProperties, DegenerateAndUprightBodies) {
    DynamicBody upright;
    upright.shape = DynamicShape::Compound;
    // A body that may not rotate gets a zero inverse inertia, so no torque can turn it. Its centre
    // of mass is still computed from the parts.
    upright.noRotation = true;
    ShapePart part;
    part.shape = DynamicShape::Sphere;
    part.half = {0.5f, 0.0f, 0.0f};
    part.position = {0.0f, 2.0f, 0.0f};
    upright.parts = {part};
    Vec3 centre;
    Mat3 inverse;
    DynamicWorld::MassProperties(upright, {}, centre, inverse);
    ExpectVec(centre, {0.0f, 2.0f, 0.0f}, 0.0f, "the true centre stays");
    for (const Vec3& row : inverse.rows) ExpectVec(row, {}, 0.0f, "no turning");

    // A sphere this small has a determinant far below 1e-20.
    DynamicBody tiny;
    // With mass 0.001 and radius 0.001 each moment is 4e-10 and their product 6.4e-29. The inverse
    // is then set to zero instead of dividing by so small a number, and the body does not turn.
    tiny.half = {0.001f, 0.0f, 0.0f};
    tiny.mass = 0.001f;
    DynamicWorld::MassProperties(tiny, {}, centre, inverse);
    for (const Vec3& row : inverse.rows) ExpectVec(row, {}, 0.0f, "determinant too small");

    DynamicBody empty;
    empty.shape = DynamicShape::Compound;
    // A stale value, so the test sees that a compound without parts resets the centre to the
    // origin.
    centre = {5.0f, 5.0f, 5.0f};
    DynamicWorld::MassProperties(empty, {}, centre, inverse);
    ExpectVec(centre, {}, 0.0f, "no parts");
}
