// Group transforms: how a transform changes objects, how a refused one is
// shortened as a whole, snapping, and world proxies of children.

#include "studio/viewport/object_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/scene/scene_validation.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// y is a height above the ground for a top-level object, and x and z are relative to the parent
// when there is one.
qc::SceneObject Object(int id, float x, float y, float z, int parent = 0) {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.x = x;
    o.y = y;
    o.z = z;
    o.parent = parent;
    return o;
}

TEST(GroupTransform, Snapped) {
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. With step 0.5, 1.26 is 2.52
    // steps and becomes 3 of them, 1.5. A zero or negative step means no snapping and returns the
    // value as it came.
    struct Case {
        float v, step, expected;
    } cases[] = {{2.5f, 1.0f, 3.0f},     {-2.5f, 1.0f, -3.0f}, {1.26f, 0.5f, 1.5f},
                 {1.24f, 0.5f, 1.0f},    {0.37f, 0.0f, 0.37f}, {0.37f, -1.0f, 0.37f},
                 {-0.74f, 0.25f, -0.75f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Snapped(c.v, c.step), c.expected) << c.v;
    // NaN compares false with everything, so the test on the step must put it on the side that
    // leaves the value alone instead of spreading NaN.
    EXPECT_FLOAT_EQ(Snapped(0.37f, std::nanf("")), 0.37f);
}

TEST(GroupTransform, TurnScaleAndTiltApplyAboutThePivot) {
    const std::vector<qc::SceneObject> objects = {Object(1, 3, 2, 1), Object(2, 1, 0.5f, -1)};
    GroupTransform turn;
    // More than a full turn. The stored yaw is wrapped, leaving about 0.717.
    turn.yaw = 7.0f;
    const auto turned = Transformed({Object(9, 0, 0, 0)}, 0, 0, turn);
    EXPECT_NEAR(turned[0].yaw, 7.0f - 6.2831855f, 1e-5);

    // A quarter turn about +Y takes +X to -Z.
    GroupTransform quarter;
    quarter.yaw = 1.5707964f;
    // Relative to the pivot (1, 1) the object is at (2, 0). The quarter turn takes that to (0,
    // -2), which is (1, -1) on the map.
    const auto q = Transformed({Object(1, 3, 0, 1)}, 1, 1, quarter);
    EXPECT_NEAR(q[0].x, 1.0f, 1e-5);
    EXPECT_NEAR(q[0].z, -1.0f, 1e-5);

    GroupTransform doubled;
    doubled.scale = 2.0f;
    // About the pivot (2, 0), the first object's offset (1, 1) becomes (2, 2) and lands on (4, 2).
    // The second goes from 1 to 0 in x.
    const auto d = Transformed(objects, 2, 0, doubled);
    EXPECT_FLOAT_EQ(d[0].x, 4.0f);
    EXPECT_FLOAT_EQ(d[0].z, 2.0f);
    EXPECT_FLOAT_EQ(d[1].x, 0.0f);
    EXPECT_FLOAT_EQ(d[0].y, 2.0f);  // heights are not scaled
    EXPECT_FLOAT_EQ(d[1].y, 0.5f);
    EXPECT_FLOAT_EQ(d[0].scaleY, 2.0f);

    GroupTransform tilt;
    tilt.tiltX = 0.4f;
    // A tilt turns the objects in place and does not swing them about the pivot, so positions and
    // sizes are compared exactly.
    const auto t = Transformed(objects, 2, 0, tilt);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(t[i].x, objects[i].x);
        EXPECT_EQ(t[i].y, objects[i].y);
        EXPECT_EQ(t[i].z, objects[i].z);
        EXPECT_EQ(t[i].scaleX, objects[i].scaleX);
        EXPECT_NEAR(t[i].pitch, 0.4f, 1e-5);
    }
}

TEST(GroupTransform, LimitedByKeepsAcceptedTransformsBitForBit) {
    GroupTransform t;
    t.x = 0.1f;
    t.yaw = 0.3f;
    t.stretchY = 1.7f;
    int calls = 0;
    // The full transform is tried first and, once accepted, returned as it is. Rebuilding it from
    // a fraction could change the last bits, which the exact comparison and the single call rule
    // out.
    const GroupTransform r = LimitedBy(t, [&](const GroupTransform&) {
        ++calls;
        return true;
    });
    EXPECT_TRUE(r == t);
    EXPECT_EQ(calls, 1);
    // Identity comes back as is when nothing is accepted.
    EXPECT_TRUE(
        LimitedBy(GroupTransform{}, [](const GroupTransform&) { return false; }).IsIdentity());
    // When no fraction passes, the answer is identity, even though this rule would refuse that
    // too.
    EXPECT_TRUE(LimitedBy(t, [](const GroupTransform&) { return false; }).IsIdentity());
    // An empty rule is a caller's mistake and is reported, not taken as "accept everything".
    EXPECT_THROW(LimitedBy(t, TransformRule{}), std::logic_error);
}

TEST(GroupTransform, LimitedByFindsTheEdgeOfAMonotoneRule) {
    // Rules that accept fractions up to an edge; the result is accepted and
    // within 2^-20 of that edge, all members at the same fraction.
    for (float edge : {0.0001f, 0.25f, 0.5f, 0.61803f, 0.999f}) {
        GroupTransform t;
        t.x = 8.0f;
        t.y = -2.0f;
        t.scale = 3.0f;
        t.tiltZ = 1.0f;
        // x is 0 in the identity transform, so its share of the requested 8 tells directly how far
        // the transform was shortened.
        auto fraction = [&](const GroupTransform& c) { return c.x / t.x; };
        const GroupTransform r =
            LimitedBy(t, [&](const GroupTransform& c) { return fraction(c) <= edge; });
        const float f = fraction(r);
        EXPECT_LE(f, edge) << edge;
        // 2^-20 is about 0.00000095; the further 1e-7 leaves room for float rounding.
        EXPECT_GT(f, edge - std::ldexp(1.0f, -20) - 1e-7f) << edge;
        EXPECT_NEAR(r.y / t.y, f, 1e-6);
        // Scale rests at 1, not 0, so its fraction is measured from 1. At an edge of 0.25, scale 3
        // becomes about 1.5 while x becomes 2 and y becomes -0.5.
        EXPECT_NEAR((r.scale - 1.0f) / (t.scale - 1.0f), f, 1e-6);
        EXPECT_NEAR(r.tiltZ / t.tiltZ, f, 1e-6);
    }
}

TEST(GroupTransform, LimitedStopsAtTheFirstLimitReached) {
    qc::Terrain terrain;  // the round field of 38 m
    const std::vector<qc::SceneObject> objects = {Object(1, 0, 0, 0), Object(2, 2, 0, 0)};
    GroupTransform grow;
    grow.scale = 5.0f;
    grow.x = 10.0f;
    const GroupTransform r = Limited(objects, 0, 0, grow, terrain);
    const float f = r.x / 10.0f;
    // The size limit of 4 is reached at three quarters of the way from 1 to 5. The offset is then
    // 7.5 and the second object is at 2 * 4 + 7.5 = 15.5, still on the field, so size is the limit
    // that counts.
    EXPECT_NEAR(r.scale, 4.0f, 1e-4);
    EXPECT_NEAR(r.scale, 1.0f + 4.0f * f, 1e-5);  // the offset stops at the same fraction
    for (const qc::SceneObject& o : Transformed(objects, 0, 0, r)) {
        EXPECT_TRUE(qc::ValidObject(o, terrain));
    }
    // An object already outside the map cannot move at all.
    GroupTransform small;
    // This step leads towards the map but ends at 39, still outside, so no fraction of it is
    // acceptable.
    small.x = -1.0f;
    EXPECT_TRUE(Limited({Object(3, 40, 0, 0)}, 0, 0, small, terrain).IsIdentity());
    // The shape rule ignores the map's bounds.
    EXPECT_TRUE(LimitedShape({Object(3, 40, 0, 0)}, 0, 0, small) == small);
}

// Random hierarchies: a proxy handed back untouched gives the object again.
TEST(WorldProxies, RoundTripThroughRandomTrees) {
    // A fixed seed, so a failing tree comes up again on the next run of the same build.
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> position(-6.0f, 6.0f), angle(-1.0f, 1.0f),
        size(0.5f, 2.0f);
    // The ground is uneven on purpose: parent and child stand on different heights, and a
    // conversion that took the height at the wrong point would show.
    const qc::GroundHeight height = [](float x, float z) {
        return 0.1f * x + 0.5f * std::sin(0.3f * z);
    };
    for (int trial = 0; trial < 40; ++trial) {
        qc::Scene scene;
        const int count = 12;
        for (int id = 1; id <= count; ++id) {
            std::uniform_int_distribution<int> pick(0, id - 1);
            // The parent is 0 or an id created earlier, so the trees cannot contain loops.
            const int parent = id == 1 ? 0 : pick(random);
            qc::SceneObject o =
                Object(id, position(random), position(random) * 0.3f, position(random), parent);
            // Pitch stays within 1 radian, clear of the quarter turn where yaw and roll can no
            // longer be told apart.
            o.pitch = angle(random);
            o.yaw = angle(random) * 2.5f;
            o.roll = angle(random);
            o.scaleX = o.scaleY = o.scaleZ = size(random);  // uniform: no shear through chains
            scene.objects.push_back(o);
        }
        for (const qc::SceneObject& o : scene.objects) {
            if (qc::ObjectDepth(scene, o) == 0) continue;
            const qc::SceneObject proxy = WorldProxy(scene, o, height);
            // The proxy is expressed in world terms and therefore has no parent.
            ASSERT_EQ(proxy.parent, 0);
            qc::ObjectPose parentPose;
            if (o.parent != 0) {
                const qc::SceneObject* parent = nullptr;
                for (const qc::SceneObject& p : scene.objects) {
                    if (p.id == o.parent) parent = &p;
                }
                ASSERT_TRUE(qc::WorldPose(scene, *parent, height, parentPose));
            }
            // The inverse of the parent's pose takes the proxy back into the parent's space. The
            // id and the parent link come from o, since the proxy has given up its parent.
            const qc::SceneObject back = FromProxy(proxy, o, qc::Inverse(parentPose), height);
            EXPECT_EQ(back.id, o.id);
            EXPECT_EQ(back.parent, o.parent);
            // Float error grows with distance, so the tolerance does too: 1e-5 at the origin and
            // 1.3e-4 at (6, 6).
            const float tolerance = 1e-5f * (1.0f + std::fabs(o.x) + std::fabs(o.z));
            EXPECT_NEAR(back.x, o.x, tolerance);
            EXPECT_NEAR(back.y, o.y, tolerance);
            EXPECT_NEAR(back.z, o.z, tolerance);
            EXPECT_NEAR(back.scaleX, o.scaleX, 1e-5);
            EXPECT_NEAR(back.pitch, o.pitch, 1e-4);
            // Angles a full turn apart are the same direction; remainder folds the difference to
            // around zero before comparing.
            EXPECT_NEAR(std::remainder(back.yaw - o.yaw, 6.2831855f), 0.0f, 1e-4);
        }
    }
}

TEST(WorldProxies, RootsAndBrokenChainsArePlainCopies) {
    qc::Scene scene;
    // Object 1 is a root, 2 names a parent that does not exist, and 3 and 4 are each other's
    // parent. None has a chain that leads up to a root above it, so each must come back unchanged,
    // parent id included.
    scene.objects = {Object(1, 1, 2, 3), Object(2, 0, 1, 0, 99), Object(3, 0, 0, 0, 4),
                     Object(4, 0, 0, 0, 3)};
    // The ground is far from zero, so a copy that wrongly added it would show: object 1 must keep
    // y = 2, not 7.
    const qc::GroundHeight height = [](float, float) { return 5.0f; };
    for (const qc::SceneObject& o : scene.objects) {
        const qc::SceneObject p = WorldProxy(scene, o, height);
        EXPECT_EQ(p.x, o.x);
        EXPECT_EQ(p.y, o.y);
        EXPECT_EQ(p.parent, o.parent);
    }
    // A child of a root 2 m above ground 5 m high, itself 1 m up: 3 m above the ground.
    scene.objects = {Object(1, 4, 2, 0), Object(2, 1, 1, 0, 1)};
    const qc::SceneObject child = WorldProxy(scene, scene.objects[1], height);
    EXPECT_EQ(child.parent, 0);
    // The parent is neither turned nor scaled, so the offsets simply add: 4 + 1.
    EXPECT_NEAR(child.x, 5.0f, 1e-6);
    EXPECT_NEAR(child.y, 3.0f, 1e-6);
}

}  // namespace
}  // namespace quorin::editor
