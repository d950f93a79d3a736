/*
 * Pins down the maths that places an object in the world, from single rotations to whole parent
 * chains. Rotation and EulerAngles fix the sign and order of the angles, Compose, Inverse and
 * Decompose work on poses, and WorldPose, ObjectDepth and ShownInWorld follow parent ids up to a
 * root. The walks take an optional ObjectIndex and must give the same answer with or without it.
 */
#include "core/scene/object_pose.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorin::core {
namespace {

constexpr float kPi = 3.1415927f;

void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A parent of 0 makes the object a root.
SceneObject Node(int id, int parent, float y = 0) {
    SceneObject o;
    o.id = id;
    o.asset = "no";
    o.parent = parent;
    o.y = y;
    return o;
}

TEST(ObjectPose, RotationConvention) {
    const auto yaw = Rotation(0, kPi / 2, 0);
    // Element i of the result is where the unit vector of axis i ends up, so each check reads one
    // rotated axis directly.
    ExpectNear(yaw[2], {1, 0, 0});  // +z turns toward +x
    const auto pitch = Rotation(kPi / 2, 0, 0);
    ExpectNear(pitch[2], {0, -1, 0});  // +z turns toward -y
    const auto roll = Rotation(0, 0, kPi / 2);
    ExpectNear(roll[0], {0, 1, 0});  // +x turns toward +y
}

TEST(ObjectPose, EulerAnglesRoundTripAndGimbal) {
    // Pitch stays within a quarter turn and yaw and roll within half a turn, the range in which
    // the three angles are unique and can be compared one by one.
    const float cases[][3] = {{0.3f, -1.2f, 2.0f}, {-1.5f, 3.0f, -0.4f}, {0.0f, 0.1f, 0.0f}};
    for (const auto& c : cases) {
        float p = 0, y = 0, r = 0;
        EulerAngles(Rotation(c[0], c[1], c[2]), p, y, r);
        EXPECT_NEAR(p, c[0], 1e-4f);
        EXPECT_NEAR(y, c[1], 1e-4f);
        EXPECT_NEAR(r, c[2], 1e-4f);
    }
    // Roll starts at 1 so that the 0 expected below must come from the call. At a pitch of 90
    // degrees yaw and roll turn about the same axis, and the split is settled by giving roll 0.
    float p = 0, y = 0, r = 1;
    EulerAngles(Rotation(kPi / 2, 0.2f, 0.5f), p, y, r);
    EXPECT_EQ(r, 0.0f);
    EXPECT_NEAR(p, kPi / 2, 1e-3f);
}

TEST(ObjectPose, DecomposeAndInverse) {
    SceneObject o = Node(1, 0);
    o.scaleX = 2.0f;
    o.scaleY = 0.5f;
    o.yaw = 0.7f;
    o.pitch = -0.2f;
    const ObjectPose pose = LocalPose(o, 0.0f);
    float p, y, r, sx, sy, sz;
    Decompose(pose, p, y, r, sx, sy, sz);
    EXPECT_NEAR(sx, 2.0f, 1e-5f);
    EXPECT_NEAR(sy, 0.5f, 1e-5f);
    EXPECT_NEAR(sz, 1.0f, 1e-5f);
    EXPECT_NEAR(y, 0.7f, 1e-5f);
    EXPECT_NEAR(p, -0.2f, 1e-5f);

    ObjectPose moved = pose;
    moved.position = {3, 4, 5};
    // The inverse has to undo the uneven scale and the offset as well as the rotation.
    const ObjectPose identity = Compose(Inverse(moved), moved);
    ExpectNear(identity.axes[0], {1, 0, 0});
    ExpectNear(identity.axes[1], {0, 1, 0});
    ExpectNear(identity.axes[2], {0, 0, 1});
    ExpectNear(identity.position, {0, 0, 0});

    // Axes of zero length cannot be inverted. The result is the plain identity, without even the
    // negated position, and the tolerance of 0 demands it exactly.
    ObjectPose zero;
    zero.axes = {Vector3{}, Vector3{}, Vector3{}};
    zero.position = {1, 2, 3};
    const ObjectPose back = Inverse(zero);
    ExpectNear(back.axes[0], {1, 0, 0}, 0);
    ExpectNear(back.position, {0, 0, 0}, 0);
}

TEST(ObjectPose, WorldPoseAppliesGroundOnceAtTheRoot) {
    Scene s;
    SceneObject root = Node(1, 0, 2.0f);
    root.scaleY = 3.0f;
    SceneObject child = Node(2, 1, 1.0f);
    s.objects = {root, child};
    const GroundHeight ground = [](float, float) { return 10.0f; };
    ObjectPose pose;
    ASSERT_TRUE(WorldPose(s, s.objects[0], ground, pose));
    EXPECT_EQ(pose.position.y, 12.0f);
    ASSERT_TRUE(WorldPose(s, s.objects[1], ground, pose));
    // The root stands at 10 + 2 = 12 and the child adds its 1 m times the root's scale of 3,
    // giving 15. The ground must not be added again for the child.
    EXPECT_EQ(pose.position.y, 15.0f);
    ObjectIndex index(s);
    // An empty ground function counts as height 0: 2 + 1 * 3 = 5.
    ASSERT_TRUE(WorldPose(s, s.objects[1], GroundHeight(), pose, &index));
    EXPECT_EQ(pose.position.y, 5.0f);
}

TEST(ObjectPose, DepthOfChainsAndCycles) {
    Scene s;
    // Object 1 gets parent 0 and each later one hangs from the one before, so an object's depth
    // equals its id until the limit.
    for (int id = 1; id <= 9; ++id) s.objects.push_back(Node(id, id - 1));
    ObjectIndex index(s);
    EXPECT_EQ(ObjectDepth(s, s.objects[0]), 1);
    EXPECT_EQ(ObjectDepth(s, s.objects[7], &index), 8);
    // Eight levels are the deepest chain allowed. Depth 0 stands for no valid chain, the same
    // answer as for a cycle or a missing parent, and WorldPose then returns false.
    EXPECT_EQ(ObjectDepth(s, s.objects[8], &index), 0);
    EXPECT_EQ(ObjectDepth(s, s.objects[8]), 0);
    ObjectPose pose;
    EXPECT_FALSE(WorldPose(s, s.objects[8], GroundHeight(), pose));

    Scene cycle;
    cycle.objects = {Node(1, 2), Node(2, 1)};
    EXPECT_EQ(ObjectDepth(cycle, cycle.objects[0]), 0);
    EXPECT_EQ(ObjectDepth(cycle, cycle.objects[1]), 0);

    Scene broken;
    broken.objects = {Node(1, 5)};
    EXPECT_EQ(ObjectDepth(broken, broken.objects[0]), 0);
}

TEST(ObjectPose, HiddenAncestorHidesChild) {
    Scene s;
    SceneObject root = Node(1, 0);
    root.visible = false;
    s.objects = {root, Node(2, 1), Node(3, 0)};
    EXPECT_FALSE(ShownInWorld(s, s.objects[1]));
    EXPECT_TRUE(ShownInWorld(s, s.objects[2]));
}

TEST(ObjectPose, IndexFindsTheFirstOfEqualIdsAndSurvivesStaleness) {
    Scene s;
    SceneObject a = Node(4, 0);
    a.name = "primeiro";
    SceneObject b = Node(4, 0);
    b.name = "segundo";
    s.objects = {Node(9, 0), a, b};
    ObjectIndex index(s);
    ASSERT_NE(index.Find(4), nullptr);
    EXPECT_EQ(index.Find(4)->name, "primeiro");
    EXPECT_EQ(index.Find(5), nullptr);
    s.objects.erase(s.objects.begin());  // stale: positions moved
    EXPECT_EQ(index.Find(9), nullptr);
    // The index remembers the second place, where "segundo" now stands, so only the id can be
    // relied on here, not which of the twins is found.
    ASSERT_NE(index.Find(4), nullptr);
    EXPECT_EQ(index.Find(4)->id, 4);
}

}  // namespace
}  // namespace quorin::core
