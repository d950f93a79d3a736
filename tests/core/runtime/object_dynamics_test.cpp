/*
 * Checks the layer that turns a scene's objects into rigid bodies, steps them, and hands their
 * state back as matrices and bytes. Scenes are built in code, with asset shapes from a map and
 * flat ground at height zero. The build tests inspect the bodies, joints and settings that Build
 * leaves in the physics world, while the placement tests fill in an entry or call the math
 * functions directly. The capture tests share a fixture that builds, steps and captures, then
 * decode, damage or carry that state. Entries are kept in ascending object id, and the decoder
 * refuses bytes that break this order.
 */
#include "core/runtime/object_dynamics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/physics/collision.h"
#include "core/runtime/collision_catalog.h"
#include "core/scene/scene_document.h"

namespace quorin::core {
namespace {

using physics::Quat;
using physics::Vec3;

// Asset shapes held in a map, for scenes built in code.
class MapShapes final : public AssetShapes {
public:
    // The pointer leads into the map, whose nodes stay put as other shapes are added. An unknown
    // id such as "none" gives null, which is how the tests ask for a body without an asset shape.
    const AssetShape* Find(const std::string& id) const override {
        const auto it = shapes.find(id);
        return it == shapes.end() ? nullptr : &it->second;
    }
    std::vector<physics::Triangle> BuildCollider(const AssetShape&) const override {
        return UnitBoxCollider();
    }
    std::uint64_t Revision() const override { return revision; }
    const AssetDescriptor* Descriptor(const std::string&) const override { return nullptr; }

    // Adding an id twice replaces the earlier shape. The revision is not advanced here, so a test
    // that needs a change noticed must set it itself.
    void Add(const std::string& id, AssetCollision kind, BoundingBox bounds,
             std::vector<Float3> hull = {}) {
        AssetShape s;
        s.id = id;
        s.collision = kind;
        s.bounds = bounds;
        s.hullPoints = std::move(hull);
        shapes[id] = s;
    }
    std::map<std::string, AssetShape> shapes;
    std::uint64_t revision = 7;
};

const GroundHeight kFlat = [](float, float) { return 0.0f; };

// Objects start 1 m above the flat ground. In the tests below kind 0 leaves an object without a
// body, 1 makes it dynamic and 2 kinematic.
SceneObject Body(int id, const std::string& asset, float x, std::uint8_t kind = 1) {
    SceneObject o;
    o.id = id;
    o.asset = asset;
    o.x = x;
    o.y = 1.0f;
    o.body = kind;
    return o;
}

// Use it for objects known to have a body, since BodyOf on the dynamics gives 0 for the others.
const physics::DynamicBody& BodyOf(const ObjectDynamics& d, int object) {
    return d.world.Get(d.BodyOf(object));
}

TEST(ObjectDynamicsBuild, ShapesKindsClampsAndOrder) {
    MapShapes shapes;
    // Both shapes are round, and their proportions decide the body. "tall" has radius 0.5 and half
    // height 1.5, which leaves a capsule with a half segment of 1.5 - 0.5 = 1. "flat" has radius 1
    // but half height 0.25, so no segment is left and it becomes a sphere.
    shapes.Add("tall", kCollisionCircle, {{-0.5f, 0, -0.5f}, {0.5f, 3, 0.5f}});
    shapes.Add("flat", kCollisionCircle, {{-1, 0, -1}, {1, 0.5f, 1}});
    shapes.Add("hull", kCollisionConvex, {{-1, 0, -1}, {1, 2, 1}},
               {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {0, 2, 0}});
    // Neither this shape nor the next can form a hull: one has no points, and the other has four
    // points all at y = 0, which enclose no volume. Both must fall back to the box of their
    // bounds.
    shapes.Add("bare", kCollisionConvex, {{-1, 0, -1}, {1, 2, 1}});
    shapes.Add("plane", kCollisionConvex, {{-1, 0, -1}, {1, 2, 1}},
               {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {1, 0, 1}});

    SceneDocument doc;
    Scene& s = doc.scene;
    // The ids are deliberately out of order, so that the sorted entries checked below cannot come
    // from the order of the scene.
    s.objects = {Body(9, "tall", 0),     Body(3, "flat", 4),   Body(5, "hull", 8),
                 Body(6, "bare", 12),    Body(7, "plane", 16), Body(2, "none", 20, 0),
                 Body(4, "none", 24, 2), Body(8, "none", 28),  Body(10, "none", 32)};
    // Index 7 is object 8 and index 8 is object 10. With no asset shape their half extent is 0.5,
    // so a scale of 1000 would give 500 and is held to 100, while a scale of 0 is raised to 0.01.
    s.objects[7].scaleX = s.objects[7].scaleY = s.objects[7].scaleZ = 1000.0f;
    s.objects[8].scaleY = 0.0f;
    doc.revision = 3;
    doc.resetGeneration = 2;

    ObjectDynamics d;
    d.Build(doc, shapes, kFlat);
    ASSERT_TRUE(d.built);
    EXPECT_EQ(d.source.resetGeneration, 2u);
    EXPECT_EQ(d.source.revision, 3u);
    EXPECT_EQ(d.source.shapesRevision, 7u);
    std::vector<int> ids;
    for (const auto& e : d.entries) ids.push_back(e.object);
    EXPECT_EQ(ids, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(d.BodyOf(2), 0u);  // no body kind

    // The meaning of half depends on the shape: a box or hull stores its half extents, a capsule
    // its radius, half segment and radius, and a sphere its radius in x with zeros after it.
    const struct {
        int object;
        physics::DynamicShape shape;
        Vec3 half;
    } cases[] = {
        {9, physics::DynamicShape::Capsule, {0.5f, 1.0f, 0.5f}},
        {3, physics::DynamicShape::Sphere, {1.0f, 0.0f, 0.0f}},
        {5, physics::DynamicShape::ConvexHull, {1.0f, 1.0f, 1.0f}},
        {6, physics::DynamicShape::Box, {1.0f, 1.0f, 1.0f}},
        {7, physics::DynamicShape::Box, {1.0f, 1.0f, 1.0f}},
        {8, physics::DynamicShape::Box, {100.0f, 100.0f, 100.0f}},
        {10, physics::DynamicShape::Box, {0.5f, 0.01f, 0.5f}},
    };
    for (const auto& c : cases) {
        const physics::DynamicBody& b = BodyOf(d, c.object);
        EXPECT_EQ(b.shape, c.shape) << c.object;
        EXPECT_FLOAT_EQ(b.half.x, c.half.x) << c.object;
        EXPECT_FLOAT_EQ(b.half.y, c.half.y) << c.object;
        EXPECT_FLOAT_EQ(b.half.z, c.half.z) << c.object;
    }
    EXPECT_EQ(BodyOf(d, 4).motion, std::uint8_t(physics::MotionKind::Kinematic));
    EXPECT_EQ(BodyOf(d, 3).motion, std::uint8_t(physics::MotionKind::Dynamic));
    // The body sits on the centre of its bounds: 1 m up plus half the 3 m height.
    EXPECT_FLOAT_EQ(BodyOf(d, 9).position.y, 2.5f);
    // The entry keeps the centre relative to the object's origin, so the object's own height of 1
    // m is not part of it.
    const ObjectDynamics::Entry* tall = d.Find(9);
    ASSERT_NE(tall, nullptr);
    EXPECT_FLOAT_EQ(tall->centre.y, 1.5f);
    EXPECT_EQ(d.Find(11), nullptr);
}

TEST(ObjectDynamicsBuild, RefusedSettingsFallBackToTheDefaults) {
    MapShapes shapes;
    SceneDocument doc;
    doc.scene.physics.gravity = 5.0f;
    // Settings are accepted or refused as a whole. The gravity of 5 would be valid by itself, but
    // zero iterations discard it too and the default of 20 is used.
    doc.scene.physics.velocityIterations = 0;  // refused
    ObjectDynamics d;
    d.Build(doc, shapes, kFlat);
    EXPECT_EQ(d.world.settings.gravity, 20.0f);
    EXPECT_EQ(d.world.settings.bounceMix, 3);

    doc.scene.physics.velocityIterations = 4;
    // Building again on the same object must replace the fallback settings; only the iteration
    // count has changed, and now the gravity of 5 gets through.
    d.Build(doc, shapes, kFlat);
    EXPECT_EQ(d.world.settings.gravity, 5.0f);
    EXPECT_EQ(d.world.settings.velocityIterations, 4u);
    EXPECT_EQ(d.world.settings.contactBreakDistance, 0.03f);
}

TEST(ObjectDynamicsBuild, JointsInDegreesAndRejections) {
    MapShapes shapes;
    SceneDocument doc;
    doc.scene.objects = {Body(1, "none", 0), Body(2, "none", 3), Body(3, "none", 6, 0)};
    auto joint = [](int id, std::uint8_t type, int a, int b) {
        SceneJoint j;
        j.id = id;
        j.type = type;
        j.a = a;
        j.b = b;
        j.limited = true;
        j.lower = -90.0f;
        j.upper = 90.0f;
        return j;
    };
    // Joint 30 starts at object 3, which has no body, joint 40 ends there, and joint 50 names an
    // object that does not exist: three rejections. Joint 10 has 0 as its second object and is
    // kept.
    doc.scene.joints = {joint(20, 2, 1, 2), joint(10, 1, 1, 0), joint(30, 1, 3, 0),
                        joint(40, 1, 1, 3), joint(50, 1, 1, 99)};
    ObjectDynamics d;
    d.Build(doc, shapes, kFlat);
    EXPECT_EQ(d.rejectedJoints, 3u);
    const std::vector<physics::JointId> ids = d.world.JointIds();
    ASSERT_EQ(ids.size(), 2u);
    // Joints reach the world in order of scene id, not of listing, so the first is joint 10, the
    // hinge, and the second is joint 20, the slider.
    const physics::Joint& hinge = d.world.GetJoint(ids[0]);
    const physics::Joint& slider = d.world.GetJoint(ids[1]);
    EXPECT_EQ(hinge.kind, std::uint8_t(physics::JointType::Hinge));
    // Hinge limits are angles and are converted to radians, 90 becoming about 1.5708. The slider's
    // limits are distances and must come through as the same 90 and -90.
    EXPECT_EQ(hinge.upper, 90.0f * 0.017453292f);
    EXPECT_NEAR(hinge.upper, 1.5707964f, 1e-6f);
    EXPECT_EQ(slider.kind, std::uint8_t(physics::JointType::Slider));
    EXPECT_EQ(slider.upper, 90.0f);
    EXPECT_EQ(slider.lower, -90.0f);
}

TEST(ObjectDynamicsPlacement, InterpolatesAlongTheShorterArc) {
    ObjectDynamics d;
    // The entry is filled in by hand because Placement needs just the two stored poses; nothing is
    // built or stepped.
    ObjectDynamics::Entry e;
    e.object = 4;
    e.body = 1;
    e.scale = {1, 1, 1};
    e.previousPosition = {0, 0, 0};
    e.currentPosition = {2, 0, 0};
    e.previousOrientation = {0, 0, 0, 1};
    // Blending w from 1 to -1 without flipping a sign would pass through a zero quaternion at one
    // half.
    e.currentOrientation = {0, 0, 0, -1};  // the same rotation, other hemisphere
    d.entries.push_back(e);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Alpha is clamped to 0..1, so -1 gives the previous x of 0 and 2 gives the current x of 2.
    // NaN counts as 0, and one half lands on 1.
    const struct {
        float alpha;
        float x;
    } cases[] = {{0, 0}, {1, 2}, {-1, 0}, {nan, 0}, {2, 2}, {0.5f, 1}};
    for (const auto& c : cases) {
        Matrix m;
        ASSERT_TRUE(d.Placement(4, c.alpha, m));
        EXPECT_EQ(m.m3, c.x) << c.alpha;
        // No turn at all: the blend stays on the identity.
        EXPECT_FLOAT_EQ(std::fabs(m.m0), 1.0f) << c.alpha;
        EXPECT_EQ(m.m0, m.m5) << c.alpha;
    }
    // The marker value shows that a lookup that fails leaves the caller's matrix alone.
    Matrix untouched{};
    untouched.m0 = 42;
    EXPECT_FALSE(d.Placement(5, 0.5f, untouched));
    EXPECT_EQ(untouched.m0, 42);
}

TEST(ObjectDynamicsMath, OrientationOfAxesAndBodyPlacement) {
    // Each row holds the images of the x, y and z axes. For a half turn the matrix trace is -1,
    // which makes w zero, so the result must be derived from the largest of x, y and z, a
    // different one in each of those rows. The last row sends x to -z and z to x, a quarter turn
    // about y, with sin 45° = 0.70710677 in both y and w.
    const struct {
        std::array<Vector3, 3> axes;
        Quat q;
    } cases[] = {
        {{Vector3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},
        {{Vector3{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}, {0, 0, 0, 1}},    // scale is dropped
        {{Vector3{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0, 1}},    // degenerate axes
        {{Vector3{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0, 0}},  // half turn about x
        {{Vector3{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 1, 0, 0}},  // half turn about y
        {{Vector3{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 1, 0}},  // half turn about z
        {{Vector3{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {0, 0.70710677f, 0, 0.70710677f}},
    };
    for (const auto& c : cases) {
        const Quat q = OrientationOfAxes(c.axes);
        EXPECT_FLOAT_EQ(q.x, c.q.x);
        EXPECT_FLOAT_EQ(q.y, c.q.y);
        EXPECT_FLOAT_EQ(q.z, c.q.z);
        EXPECT_FLOAT_EQ(q.w, c.q.w);
    }
    // The centre of the bounds lands on the body position, scale about it.
    const Matrix m = BodyPlacement({0, 1, 0}, {2, 2, 2}, {5, 6, 7}, {0, 0, 0, 1});
    EXPECT_EQ(m.m3, 5.0f);
    // The bounds' centre is 1 above the origin and scaled by 2, so the origin must sit 2 below the
    // body: 6 - 2 = 4.
    EXPECT_EQ(m.m7, 6.0f - 2.0f);
    EXPECT_EQ(m.m11, 7.0f);
    EXPECT_EQ(m.m0, 2.0f);
    EXPECT_EQ(m.m15, 1.0f);
}

// Gives each test two bodies that have been stepped, plus their capture in bytes_. Tests that
// damage the bytes work on copies.
class DynamicsCapture : public testing::Test {
protected:
    void SetUp() override {
        doc_.scene.objects = {Body(1, "none", 0), Body(2, "none", 3)};
        dynamics_.Build(doc_, shapes_, kFlat);
        physics::CollisionWorld ground(4.0f);
        ground.height = kFlat;
        // Three steps give the counter a known value other than zero, which the layout test looks
        // for in the bytes.
        for (int i = 0; i < 3; ++i) dynamics_.Step(ground, 1.0f / 60.0f, nullptr);
        dynamics_.Capture(bytes_);
    }
    MapShapes shapes_;
    SceneDocument doc_;
    ObjectDynamics dynamics_;
    std::vector<std::uint8_t> bytes_;
};

TEST_F(DynamicsCapture, EntriesAreEightyEightBytesAndRoundTrip) {
    std::vector<std::uint8_t> world;
    dynamics_.world.Save(world);
    // The layout is a 4-byte count, two entries of 88 bytes, 24 bytes of counters and then the
    // world's own snapshot. A field added to the entry changes the offsets used in these tests.
    ASSERT_EQ(bytes_.size(), 4 + 2 * 88 + 24 + world.size());
    EXPECT_EQ(bytes_[0], 2);
    EXPECT_EQ(bytes_[4], 1);       // first entry's object id
    EXPECT_EQ(bytes_[4 + 88], 2);  // second entry's object id
    const ObjectDynamics::Entry& e = dynamics_.entries[1];
    // The float is compared by its bits, assembled with the low byte first. The top byte is made
    // unsigned before the shift, because a value of 0x80 or more would otherwise reach the sign
    // bit of an int.
    const std::uint32_t w = std::bit_cast<std::uint32_t>(e.currentOrientation.w);
    const std::size_t at = 4 + 88 + 84;  // the last word of the second entry
    EXPECT_EQ(bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 |
                  std::uint32_t(bytes_[at + 3]) << 24,
              w);
    EXPECT_EQ(bytes_[4 + 176], 3);  // step count

    ObjectDynamics::Captured captured;
    std::string error;
    ASSERT_TRUE(ObjectDynamics::Decode(bytes_, captured, error)) << error;
    EXPECT_EQ(captured.steps, 3u);
    ObjectDynamics other;
    // The source comes from the caller, not from the bytes. It differs here from the one Build
    // recorded, yet the second capture is identical, so a capture does not carry it.
    other.Adopt(std::move(captured), {4, 5, 6});
    EXPECT_TRUE(other.built);
    EXPECT_EQ(other.source.revision, 5u);
    std::vector<std::uint8_t> again;
    other.Capture(again);
    EXPECT_EQ(again, bytes_);

    CanonicalWriter a, b;
    dynamics_.WriteDeterministicState(a);
    other.WriteDeterministicState(b);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST_F(DynamicsCapture, DecoderRefusesBadInputBeforeTrustingIt) {
    const std::string truncated = "os corpos do snapshot estao truncados ou trazem bytes a mais";
    const std::string order = "os corpos do snapshot nao estao em ordem de objeto";
    const std::string notFinite = "os corpos do snapshot trazem um numero que nao e finito";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({"extra byte", bytes_, truncated});
    cases.back().bytes.push_back(0);
    cases.push_back({"cut", {bytes_.begin(), bytes_.end() - 1}, truncated});
    cases.push_back({"swapped", bytes_, order});
    // Exchanges bytes 4 to 91 with the 88 that follow, putting object 2 before object 1 while the
    // size stays right, so the order check is what must refuse it.
    std::swap_ranges(cases.back().bytes.begin() + 4, cases.back().bytes.begin() + 92,
                     cases.back().bytes.begin() + 92);
    cases.push_back({"NaN centre", bytes_, notFinite});
    // Byte 12 starts the first float of the centre, after the count and 8 bytes of the entry.
    // Setting its two high bytes to 0x7fc0 makes a NaN whatever the low two hold.
    cases.back().bytes[4 + 8 + 3] = 0x7f;
    cases.back().bytes[4 + 8 + 2] = 0xc0;
    // A count of 4,194,304 entries with none behind it is refused before any
    // room is made for them.
    cases.push_back({"count without entries", {0x00, 0x00, 0x40, 0x00}, truncated});
    // The low byte comes first, so this count is 4,194,305, one more than in the case above.
    cases.push_back({"count above the limit", {0x01, 0x00, 0x40, 0x00}, truncated});
    cases.push_back({"empty", {}, truncated});
    for (const Case& c : cases) {
        ObjectDynamics::Captured out;
        out.entries.resize(3);
        std::string error;
        EXPECT_FALSE(ObjectDynamics::Decode(c.bytes, out, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }

    // An empty dynamics: count, three 8-byte numbers and the world snapshot.
    ObjectDynamics empty;
    std::vector<std::uint8_t> none;
    empty.Capture(none);
    std::vector<std::uint8_t> world;
    empty.world.Save(world);
    EXPECT_EQ(none.size(), 4u + 8 + 8 + 8 + world.size());
}

TEST_F(DynamicsCapture, CarryMovesTheBodyAndKeepsItsMotion) {
    ASSERT_TRUE(dynamics_.Carry(2, {1, 5, 1}, {0, 0, 0, 1}, {3, 0, 0}, {0, 1, 0}));
    const physics::DynamicBody& b = BodyOf(dynamics_, 2);
    EXPECT_EQ(b.position.y, 5.0f);
    EXPECT_EQ(b.velocity.x, 3.0f);
    EXPECT_EQ(b.angularVelocity.y, 1.0f);
    // The previous pose moves as well; if it stayed behind, Placement would blend from the old
    // position and show the body sweeping across to the new one.
    EXPECT_EQ(dynamics_.Find(2)->previousPosition.y, 5.0f);
    EXPECT_FALSE(dynamics_.Carry(9, {}, {0, 0, 0, 1}, {}, {}));
    dynamics_.Clear();
    EXPECT_FALSE(dynamics_.built);
    EXPECT_TRUE(dynamics_.entries.empty());
    EXPECT_EQ(dynamics_.steps, 0u);
}

}  // namespace
}  // namespace quorin::core
