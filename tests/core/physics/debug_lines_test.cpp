/*
 * Checks the line segments that physics debug drawing produces, first from the shape helpers alone
 * and then from a whole DynamicWorld. The world tests set up bodies, contacts and joints by hand
 * and run no simulation step, so expected coordinates follow directly from the inputs. Many checks
 * index into the output, which makes the order of emission part of what is tested: body outlines
 * come first, and contact or joint lines follow them.
 */
#include "core/physics/debug_lines.h"

#include <gtest/gtest.h>

#include <map>

#include "core/physics/dynamic_world.h"

namespace physics = quorin::core::physics;
using physics::DebugLine;
using physics::DynamicBody;
using physics::DynamicShape;
using physics::DynamicWorld;
using physics::Vec3;
using Kind = DebugLine::Kind;

namespace {

// Compares component by component. A tolerance of 0 demands equal values, so those callers pick
// inputs whose results are exact in float.
void ExpectVec(Vec3 got, Vec3 want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A kind that drew nothing has no entry, but indexing the returned map with it still yields 0.
std::map<Kind, int> CountByKind(const std::vector<DebugLine>& lines) {
    std::map<Kind, int> counts;
    for (const DebugLine& line : lines) ++counts[line.kind];
    return counts;
}

}  // namespace

TEST(DebugLines, BoxEdgesAndCircles) {
    std::vector<DebugLine> lines;
    // Centre and half extents are equal, so the box runs from the origin to {2, 4, 6}, and its
    // three different sizes expose swapped axes.
    physics::BoxEdges(lines, {1, 2, 3}, physics::Quat{}, {1, 2, 3}, Kind::BodyStatic);
    ASSERT_EQ(lines.size(), 12u);
    ExpectVec(lines[0].from, {0, 0, 0}, 0.0f, "corner 0");
    ExpectVec(lines[0].to, {2, 0, 0}, 0.0f, "corner 1");
    // The corner numbers in these messages read as bits: bit 0 selects the far x, bit 1 the far y
    // and bit 2 the far z. Corner 3 is therefore {2, 4, 0} and corner 7 is {2, 4, 6}.
    ExpectVec(lines[4].to, {0, 4, 0}, 0.0f, "edge (0, 2)");
    ExpectVec(lines[11].from, {2, 4, 0}, 0.0f, "edge (3, 7)");
    ExpectVec(lines[11].to, {2, 4, 6}, 0.0f, "edge (3, 7)");
    for (const DebugLine& line : lines) {
        const Vec3 d = line.to - line.from;
        // Each comparison adds 0 or 1, so a sum of 1 rules out both diagonals and zero-length
        // edges.
        const int axes = (d.x != 0.0f) + (d.y != 0.0f) + (d.z != 0.0f);
        EXPECT_EQ(axes, 1) << "every edge runs along one axis";
    }

    lines.clear();
    // Twelve segments span 30° each, so the third one ends at 90°, at centre + v·radius = {0, 1,
    // 2}. With zero tolerance, even a tiny cosine residue in x would fail.
    physics::DebugCircle(lines, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 2.0f, Kind::JointLink);
    ASSERT_EQ(lines.size(), 12u);
    ExpectVec(lines[0].from, {2, 1, 0}, 0.0f, "starts at u·radius");
    ExpectVec(lines[2].to, {0, 1, 2}, 0.0f, "a quarter turn reaches v·radius");
    ExpectVec(lines[11].to, lines[0].from, 0.0f, "closed");
    for (std::size_t i = 1; i < lines.size(); ++i)
        ExpectVec(lines[i].from, lines[i - 1].to, 0.0f, "joined");
}

TEST(DebugLines, BodiesAreOutlinedByShapeAndKind) {
    DynamicWorld world;
    std::vector<DebugLine> lines;
    world.DebugLines(lines, 1.0f);
    EXPECT_TRUE(lines.empty());

    struct Case {
        const char* what;
        DynamicShape shape;
        std::uint8_t motion;
        bool sensor;
        bool asleep;
        std::size_t lines;
        Kind kind;
    };
    const Case cases[] = {
        {"awake sphere", DynamicShape::Sphere, 0, false, false, 36, Kind::BodyAwake},
        {"asleep box", DynamicShape::Box, 0, false, true, 12, Kind::BodyAsleep},
        {"kinematic capsule", DynamicShape::Capsule, 1, false, false, 76, Kind::BodyKinematic},
        {"static hull", DynamicShape::ConvexHull, 2, false, false, 12, Kind::BodyStatic},
        {"static sensor", DynamicShape::Sphere, 2, true, false, 36, Kind::BodySensor},
    };
    for (const Case& c : cases) {
        DynamicWorld one;
        std::string error;
        // Registered in each fresh world because a hull body is refused unless its number exists;
        // the first hull gets number 1.
        one.AddConvexHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, error);
        DynamicBody body;
        body.shape = c.shape;
        body.half = {0.5f, 0.5f, 0.5f};
        body.hull = 1;
        body.motion = c.motion;
        body.sensor = c.sensor;
        body.position = {3, 0, 0};
        one.Add(body, error);
        // Set in the slot after Add, because Add clears the asleep flag of the body it is given.
        one.slots[0].body.asleep = c.asleep;
        // The seed line has a kind that no case expects, so it raises the total by one without
        // disturbing the count by kind.
        lines = {DebugLine{{}, {}, Kind::JointLink}};
        one.DebugLines(lines, 1.0f);
        EXPECT_EQ(lines.size(), c.lines + 1) << c.what << ": appended, not replaced";
        EXPECT_EQ(CountByKind(lines)[c.kind], static_cast<int>(c.lines)) << c.what;
    }

    // A hull is drawn as its world bounds.
    std::string error;
    world.AddConvexHull({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, error);
    DynamicBody hull;
    hull.shape = DynamicShape::ConvexHull;
    hull.hull = 1;
    hull.position = {10, 0, 0};
    world.Add(hull, error);
    lines.clear();
    world.DebugLines(lines, 1.0f);
    ASSERT_EQ(lines.size(), 12u);
    ExpectVec(lines[0].from, {10, 0, 0}, 0.0f, "bounds min");
    ExpectVec(lines[11].to, {11, 2, 3}, 0.0f, "bounds max");

    // A compound outlines each part.
    DynamicBody compound;
    compound.shape = DynamicShape::Compound;
    compound.parts.resize(2);
    compound.parts[0].shape = DynamicShape::Box;
    compound.parts[0].half = {0.1f, 0.1f, 0.1f};
    // This part keeps its default shape, a sphere, which accounts for the 36 in the total: 12 for
    // the earlier hull, 12 for the box part and 36 here.
    compound.parts[1].half = {0.1f, 0.1f, 0.1f};
    world.Add(compound, error);
    lines.clear();
    world.DebugLines(lines, 1.0f);
    EXPECT_EQ(lines.size(), 12u + 12u + 36u);
}

TEST(DebugLines, ContactsAndJoints) {
    DynamicWorld world;
    std::string error;
    DynamicBody body;
    body.position = {1, 1, 1};
    body.rotation = {0.0f, 0.70710677f, 0.0f, 0.70710677f};  // 90° about y
    const auto a = world.Add(body, error);
    body.position = {3, 1, 1};
    body.rotation = physics::Quat{};
    const auto b = world.Add(body, error);

    DynamicWorld::Cached contact;
    // Contacts name bodies by slot index, so 0 is the first body added, whereas the joints below
    // take body ids.
    contact.a = 0;
    contact.b = physics::StaticWorldSlot;
    contact.normal = {0, 1, 0};
    contact.count = 2;
    contact.points[0].localA = {1, 0, 0};
    contact.points[0].normalImpulse = 2.0f;
    contact.points[1].localA = {0, -1, 0};
    contact.points[1].normalImpulse = 0.0f;
    contact.points[2].normalImpulse = 5.0f;  // beyond the count
    world.contacts.push_back(contact);
    std::vector<DebugLine> lines;
    world.DebugLines(lines, 0.5f);
    // Skips the outlines of the two default spheres, 36 lines each.
    std::vector<DebugLine> contactLines(lines.begin() + 72, lines.end());
    ASSERT_EQ(contactLines.size(), 4u + 3u);
    // Body a turned 90° about y: its local +x is world -z.
    ExpectVec(contactLines[0].from, {0.98f, 1, 0}, 1e-6f, "marker on the turned point");
    // Local {1, 0, 0} turns into {0, 0, -1}, and adding the position {1, 1, 1} gives {1, 1, 0}.
    // The normal line rises 0.05 from there.
    ExpectVec(contactLines[2].to, {1, 1.05f, 0}, 1e-6f, "normal");
    EXPECT_EQ(contactLines[3].kind, Kind::ContactImpulse);
    // An impulse of 2.0 times the scale 0.5 gives a length of 1, so y goes from 1 to 2.
    ExpectVec(contactLines[3].to, {1, 2, 0}, 1e-6f, "impulse scaled by impulseScale");
    EXPECT_EQ(contactLines[6].kind, Kind::ContactNormal) << "no impulse line for zero";

    // Without this, contact lines would mix with the joint lines behind the first 72.
    world.contacts.clear();
    physics::Joint hinge;
    ASSERT_TRUE(
        world.MakeJoint(physics::JointType::Hinge, a, b, {2, 1, 1}, {0, 1, 0}, hinge, error));
    ASSERT_NE(world.AddJoint(hinge, error), 0u);
    physics::Joint fixed;
    ASSERT_TRUE(
        world.MakeJoint(physics::JointType::Fixed, b, 0, {5, 5, 5}, {0, 1, 0}, fixed, error));
    ASSERT_NE(world.AddJoint(fixed, error), 0u);
    lines.clear();
    world.DebugLines(lines, 1.0f);
    std::vector<DebugLine> jointLines(lines.begin() + 72, lines.end());
    // The hinge has one line more than the fixed joint, its axis at index 7. The fixed joint,
    // whose second body id 0 means the world, fills indexes 8 to 14.
    ASSERT_EQ(jointLines.size(), 8u + 7u);
    for (const DebugLine& line : jointLines) EXPECT_EQ(line.kind, Kind::JointLink);
    ExpectVec(jointLines[6].from, {2, 1, 1}, 1e-6f, "link from anchor A");
    ExpectVec(jointLines[6].to, {2, 1, 1}, 1e-6f, "to anchor B");
    ExpectVec(jointLines[7].to, {2, 1.1f, 1}, 1e-6f, "axis");
    ExpectVec(jointLines[14].to, {5, 5, 5}, 1e-6f, "world anchor as a world point");

    ASSERT_TRUE(world.Remove(a));
    lines.clear();
    world.DebugLines(lines, 1.0f);
    EXPECT_EQ(lines.size(), 36u + 7u) << "the hinge went with its body";
}
