/*
 * Checks the operations that change a DynamicWorld between steps: waking, impulses and forces,
 * teleporting, removal and shifting the origin. No test runs a simulation step. Each one adds
 * bodies, writes sleep flags, contacts or touches straight into the world's public arrays, calls
 * the operation and reads the state back. Order of adding matters: the first body gets slot 0, the
 * next slot 1, and contacts, bounds and slots are indexed by that number, while touches, joints
 * and most calls take body ids.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/physics/dynamic_world.h"

namespace physics = quorin::core::physics;
using physics::DynamicBody;
using physics::DynamicBodyId;
using physics::DynamicWorld;
using physics::Quat;
using physics::Vec3;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// Adds a unit cube of mass 2, so its bounds are the position plus and minus 0.5 and an impulse of
// 4 changes its speed by 2. Motion 0 is dynamic, 1 kinematic and 2 static.
DynamicBodyId AddBody(DynamicWorld& world, std::uint8_t motion, Vec3 position,
                      bool asleep = false) {
    DynamicBody body;
    body.shape = physics::DynamicShape::Box;
    body.half = {0.5f, 0.5f, 0.5f};
    body.motion = motion;
    body.position = position;
    body.mass = 2.0f;
    std::string error;
    const DynamicBodyId id = world.Add(body, error);
    EXPECT_NE(id, 0u) << error;
    // The low 16 bits of an id hold the slot number plus one, which leaves 0 free to mean failure.
    // The sleep flag is written after Add, directly into the slot.
    world.slots[(id & 0xFFFFu) - 1].body.asleep = asleep;
    return id;
}

// Records a contact as if a step had found it. Both arguments are slot indices, not ids, and b may
// be StaticWorldSlot for contact with the static world.
void Remember(DynamicWorld& world, std::uint32_t a, std::uint32_t b) {
    DynamicWorld::Cached entry;
    entry.a = a;
    entry.b = b;
    entry.count = 1;
    world.contacts.push_back(entry);
}

bool Asleep(const DynamicWorld& world, DynamicBodyId id) { return world.Get(id).asleep; }

}  // namespace

TEST(BodyControl, WakingFollowsRememberedContactsAndJointsButNotTheGround) {
    DynamicWorld world;
    // A stack of three on the ground, a fourth body joined to the top one, a
    // fifth resting on the ground alone.
    const auto bottom = AddBody(world, 0, {0, 0.5f, 0}, true);
    const auto middle = AddBody(world, 0, {0, 1.5f, 0}, true);
    const auto top = AddBody(world, 0, {0, 2.5f, 0}, true);
    const auto hanging = AddBody(world, 0, {2, 2.5f, 0}, true);
    const auto alone = AddBody(world, 0, {9, 0.5f, 0}, true);
    // Slots 0 to 2 are the stack, 3 hangs on the joint and 4 lies apart. Slots 0 and 4 both touch
    // the static world, so a search that walked through it would wake slot 4 as well.
    Remember(world, 0, physics::StaticWorldSlot);
    Remember(world, 0, 1);
    Remember(world, 1, 2);
    Remember(world, 4, physics::StaticWorldSlot);
    physics::Joint joint;
    joint.kind = 1;
    joint.a = hanging;
    joint.b = top;
    std::string error;
    ASSERT_NE(world.AddJoint(joint, error), 0u) << error;
    // Puts the four bodies to sleep again after AddJoint, so the counts below don't depend on
    // whether adding a joint wakes what it connects.
    for (auto id : {bottom, middle, top, hanging})
        world.slots[(id & 0xFFFFu) - 1].body.asleep = true;
    // A non-zero marker: it shows that WakeTouching leaves the still counter of the starting body
    // alone, while Wake resets it.
    world.slots[0].body.stillSteps = 12;

    // Takes a slot index, unlike Wake, which takes an id. The search goes on from body to body: 0
    // to 1 and 1 to 2 by contact, then 2 to 3 by the joint, which makes three awake.
    world.WakeTouching(0);
    EXPECT_TRUE(Asleep(world, bottom)) << "the start itself is not woken";
    EXPECT_EQ(world.Get(bottom).stillSteps, 12);
    EXPECT_FALSE(Asleep(world, middle));
    EXPECT_FALSE(Asleep(world, top));
    EXPECT_FALSE(Asleep(world, hanging)) << "through the joint";
    EXPECT_TRUE(Asleep(world, alone)) << "not through the static world";
    EXPECT_EQ(world.Awake(), 3u);

    world.Wake(bottom);
    EXPECT_FALSE(Asleep(world, bottom));
    EXPECT_EQ(world.Get(bottom).stillSteps, 0);
    EXPECT_EQ(world.Awake(), 4u);
    // Reaches the lone body too, which no contact or joint links to the others.
    world.WakeAll();
    EXPECT_EQ(world.Awake(), 5u);
}

TEST(BodyControl, WakeNearUsesTheStoredBoundsAsAClosedBox) {
    DynamicWorld world;
    const auto inside = AddBody(world, 0, {0, 0, 0}, true);
    const auto touching = AddBody(world, 0, {3, 0, 0}, true);  // bounds from 2.5
    const auto outside = AddBody(world, 0, {3.01f, 0, 0}, true);
    const auto kinematic = AddBody(world, 1, {0, 0, 0}, true);
    // The box ends at x = 2.5. The second body's bounds start exactly there and count as
    // overlapping; the third's start at 2.51 and don't. The kinematic body lies fully inside and
    // still sleeps on.
    world.WakeNear({-1, -1, -1}, {2.5f, 1, 1});
    EXPECT_FALSE(Asleep(world, inside));
    EXPECT_FALSE(Asleep(world, touching));
    EXPECT_TRUE(Asleep(world, outside));
    EXPECT_TRUE(Asleep(world, kinematic)) << "only dynamic bodies wake";
    EXPECT_EQ(world.Awake(), 2u);
}

TEST(BodyControl, OperationsRefuseByMotionKindAndBadNumbers) {
    DynamicWorld world;
    const auto dynamic = AddBody(world, 0, {0, 0, 0});
    const auto kinematic = AddBody(world, 1, {5, 0, 0});
    const auto still = AddBody(world, 2, {10, 0, 0});
    const Vec3 one{1, 0, 0};
    const Vec3 bad{0, NaN, 0};
    struct Case {
        const char* what;
        bool got;
        bool want;
    };
    // The calls run in order while the table is being filled, so the checks after the loop see
    // their combined effect. In the last case the low half of the id names slot 0, which is in
    // use, but the high half is not that slot's generation, so the id is refused.
    const Case cases[] = {
        {"impulse kinematic", world.ApplyImpulse(kinematic, one), false},
        {"impulse static", world.ApplyImpulse(still, one), false},
        {"impulse NaN", world.ApplyImpulse(dynamic, bad), false},
        {"impulse at infinite point", world.ApplyImpulseAt(dynamic, one, {Inf, 0, 0}), false},
        {"force kinematic", world.ApplyForce(kinematic, one), false},
        {"force at static", world.ApplyForceAt(still, one, one), false},
        {"torque kinematic", world.ApplyTorque(kinematic, one), false},
        {"torque NaN", world.ApplyTorque(dynamic, bad), false},
        {"velocity static", world.SetVelocity(still, one), false},
        {"velocity NaN", world.SetVelocity(dynamic, bad), false},
        {"angular static", world.SetAngularVelocity(still, one), false},
        {"velocity kinematic", world.SetVelocity(kinematic, {0, 0, 3}), true},
        {"angular kinematic", world.SetAngularVelocity(kinematic, {0, 2, 0}), true},
        {"invalid id", world.ApplyImpulse(0x00050001u, one), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // A refused call must leave no trace: velocity, force and torque are still zero. Only the two
    // kinematic velocities that were accepted show up.
    EXPECT_EQ(world.Get(dynamic).velocity.x, 0.0f);
    EXPECT_EQ(world.Get(dynamic).force.x, 0.0f);
    EXPECT_EQ(world.Get(dynamic).torque.x, 0.0f);
    EXPECT_EQ(world.Get(kinematic).velocity.z, 3.0f);
    EXPECT_EQ(world.Get(kinematic).angularVelocity.y, 2.0f);
    EXPECT_EQ(world.Get(still).velocity.x, 0.0f);
}

TEST(BodyControl, ImpulsesForcesAndTorques) {
    DynamicWorld world;
    const auto id = AddBody(world, 0, {1, 2, 3}, true);
    // Velocity changes by impulse over mass, 4 / 2 = 2, and the sleeping body wakes.
    ASSERT_TRUE(world.ApplyImpulse(id, {4, 0, 0}));
    EXPECT_FALSE(Asleep(world, id));
    EXPECT_EQ(world.Get(id).velocity.x, 2.0f);

    // The point equals the body's position, so the lever is zero and only the linear part acts: 2
    // / 2 = 1.
    ASSERT_TRUE(world.ApplyImpulseAt(id, {0, 2, 0}, {1, 2, 3}));
    EXPECT_EQ(world.Get(id).velocity.y, 1.0f);
    EXPECT_EQ(world.Get(id).angularVelocity.x, 0.0f) << "at the centre of mass: no spin";
    EXPECT_EQ(world.Get(id).angularVelocity.z, 0.0f);

    // Box of mass 2, half 0.5: I = 2·(0.25 + 0.25)/3 = 1/3 about each axis.
    ASSERT_TRUE(world.ApplyImpulseAt(id, {0, 1, 0}, {2, 2, 3}));
    EXPECT_NEAR(world.Get(id).angularVelocity.z, 3.0f, 1e-5f) << "lever (1,0,0) × (0,1,0) = z";

    // Forces and torques add up on the body instead of replacing each other: 5 + 5 = 10 along z.
    // The off-centre force also adds a torque of 5 about x, which the plain torque of 1 raises to
    // 6.
    ASSERT_TRUE(world.ApplyForce(id, {0, 0, 5}));
    ASSERT_TRUE(world.ApplyForceAt(id, {0, 0, 5}, {1, 3, 3}));
    EXPECT_EQ(world.Get(id).force.z, 10.0f);
    EXPECT_EQ(world.Get(id).torque.x, 5.0f) << "(0,1,0) × (0,0,5)";
    ASSERT_TRUE(world.ApplyTorque(id, {1, 0, 0}));
    EXPECT_EQ(world.Get(id).torque.x, 6.0f);

    // With noRotation set, angular changes are accepted but have no effect. An impulse three units
    // off centre still moves the body: 1 along y gives speed 1, so the default mass is 1.
    DynamicBody upright;
    upright.noRotation = true;
    std::string error;
    const auto stiff = world.Add(upright, error);
    ASSERT_TRUE(world.SetAngularVelocity(stiff, {0, 9, 0}));
    EXPECT_EQ(world.Get(stiff).angularVelocity.y, 0.0f);
    ASSERT_TRUE(world.ApplyImpulseAt(stiff, {0, 1, 0}, {3, 0, 0}));
    EXPECT_EQ(world.Get(stiff).angularVelocity.z, 0.0f);
    EXPECT_EQ(world.Get(stiff).velocity.y, 1.0f);
}

TEST(BodyControl, TeleportWakesTheOldNeighboursAndKeepsVelocity) {
    DynamicWorld world;
    const auto floor = AddBody(world, 0, {0, 0.5f, 0}, true);
    const auto resting = AddBody(world, 0, {0, 1.5f, 0}, true);
    Remember(world, 0, 1);
    world.slots[0].body.velocity = {0, 0, 1};

    // A quaternion of length 0.0005 is too short to normalise, and non-finite numbers are refused
    // in rotation and position alike. A refusal must come before any waking, so the neighbour is
    // still asleep afterwards.
    EXPECT_FALSE(world.Teleport(floor, {0, 0, 0}, {0, 0, 0, 0.0005f}));
    EXPECT_FALSE(world.Teleport(floor, {0, 0, 0}, {0, 0, NaN, 1}));
    EXPECT_FALSE(world.Teleport(floor, {0, 0, 0}, {Inf, 0, 0, 1}));
    EXPECT_FALSE(world.Teleport(floor, {NaN, 0, 0}));
    EXPECT_TRUE(Asleep(world, resting));

    // The body resting on this one loses its support, so it has to wake through the remembered
    // contact. The rotation of length 2 is normalised to w = 1, velocity is kept, and the bounds
    // follow at once: 10 - 0.5 = 9.5.
    ASSERT_TRUE(world.Teleport(floor, {10, 0.5f, 0}, {0, 0, 0, 2}));
    EXPECT_FALSE(Asleep(world, floor));
    EXPECT_FALSE(Asleep(world, resting));
    EXPECT_EQ(world.Get(floor).rotation.w, 1.0f);
    EXPECT_EQ(world.Get(floor).velocity.z, 1.0f);
    EXPECT_EQ(world.bounds[0].min.x, 9.5f);
    EXPECT_EQ(world.bounds[0].max.x, 10.5f);

    ASSERT_TRUE(world.Teleport(floor, {20, 0.5f, 0}));
    EXPECT_EQ(world.Get(floor).rotation.w, 1.0f);
    EXPECT_EQ(world.bounds[0].min.x, 19.5f);
    EXPECT_FALSE(world.Teleport(0x00090001u, {0, 0, 0}));
}

TEST(BodyControl, RemoveTakesJointsTouchesContactsAndTheSlot) {
    DynamicWorld world;
    const auto a = AddBody(world, 0, {0, 0, 0});
    const auto b = AddBody(world, 0, {1, 0, 0});
    const auto c = AddBody(world, 0, {2, 0, 0});
    // Contacts name slots: a is 0, b is 1, c is 2. Of these four, only the last doesn't involve b
    // and may survive.
    Remember(world, 0, 1);
    Remember(world, 1, 2);
    Remember(world, 1, physics::StaticWorldSlot);
    Remember(world, 0, 2);
    // Touches name ids instead, with 0 for the static world. Three of the four involve b.
    world.touches = {{a, b, {}, {}}, {a, c, {}, {}}, {b, 0, {}, {}}, {b, c, {}, {}}};
    physics::Joint joint;
    joint.a = a;
    joint.b = b;
    std::string error;
    const auto joined = world.AddJoint(joint, error);
    // The second joint ties c to the world, so removing b must leave it valid.
    joint.a = c;
    joint.b = 0;
    const auto other = world.AddJoint(joint, error);
    ASSERT_NE(other, 0u) << error;
    // Both are put to sleep after the joints are added, so that being awake later can only come
    // from Remove.
    world.slots[0].body.asleep = true;
    world.slots[2].body.asleep = true;

    ASSERT_TRUE(world.Remove(b));
    EXPECT_FALSE(world.Remove(b)) << "twice";
    EXPECT_FALSE(world.ValidJoint(joined));
    EXPECT_TRUE(world.ValidJoint(other));
    EXPECT_FALSE(Asleep(world, a)) << "joined and touching bodies wake";
    EXPECT_FALSE(Asleep(world, c));
    ASSERT_EQ(world.touches.size(), 1u);
    EXPECT_EQ(world.touches[0].second, c);
    // The touches of b are moved to endedTouches in their old order, so that their end can still
    // be reported.
    ASSERT_EQ(world.endedTouches.size(), 3u);
    EXPECT_EQ(world.endedTouches[0].second, b);
    EXPECT_EQ(world.endedTouches[1].first, b);
    EXPECT_EQ(world.endedTouches[2].second, c);
    ASSERT_EQ(world.contacts.size(), 1u);
    EXPECT_EQ(world.contacts[0].b, 2u);
    // The slot array doesn't shrink, so the indices of a and c stay valid. Slot 1 leaves the broad
    // phase and joins the free list, and its raised generation makes the old id stale even once
    // the slot is reused.
    EXPECT_EQ(world.broadPhase, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(world.freeSlots, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(world.liveBodies, 2u);
    EXPECT_EQ(world.slots[1].generation, 2u);
    EXPECT_EQ(world.slots[1].body.position.x, 0.0f) << "the slot holds the default body";
}

TEST(BodyControl, ShiftOriginMovesEverythingTiedToTheWorld) {
    DynamicWorld world;
    const auto a = AddBody(world, 0, {1, 0, 0});
    const auto b = AddBody(world, 2, {5, 0, 0});
    DynamicWorld::Cached ground;
    ground.a = 0;
    ground.b = physics::StaticWorldSlot;
    ground.count = 1;
    ground.points[0].localB = {1, -0.5f, 0};
    ground.points[1].localB = {7, 7, 7};  // unused
    world.contacts.push_back(ground);
    // Same stored point as the ground contact, but the second side is now a body, so localB is
    // relative to that body and must not move with the world.
    DynamicWorld::Cached pair = ground;
    pair.b = 1;
    world.contacts.push_back(pair);
    // Left without a second body, this joint has anchorB in world coordinates. The second joint
    // added below reuses the anchor with b set, which makes it body-local.
    physics::Joint toWorld;
    toWorld.a = a;
    toWorld.anchorB = {1, 1, 1};
    std::string error;
    ASSERT_NE(world.AddJoint(toWorld, error), 0u) << error;
    toWorld.b = b;
    ASSERT_NE(world.AddJoint(toWorld, error), 0u) << error;

    // A shift that isn't finite is ignored as a whole.
    world.ShiftOrigin({NaN, 0, 0});
    EXPECT_EQ(world.Get(a).position.x, 1.0f);

    // The offset is added to positions and stored bounds, static bodies included: 1 becomes 101
    // and the lower bound 0.5 becomes 100.5. World-space contact points and anchors move by the
    // same amount, or contacts and joints would pull bodies back to the old place.
    world.ShiftOrigin({100, 0, 0});
    EXPECT_EQ(world.Get(a).position.x, 101.0f);
    EXPECT_EQ(world.Get(b).position.x, 105.0f);
    EXPECT_EQ(world.bounds[0].min.x, 100.5f);
    EXPECT_EQ(world.bounds[1].max.x, 105.5f);
    EXPECT_EQ(world.contacts[0].points[0].localB.x, 101.0f);
    EXPECT_EQ(world.contacts[0].points[1].localB.x, 7.0f) << "unused points stay";
    EXPECT_EQ(world.contacts[1].points[0].localB.x, 1.0f) << "body contacts stay";
    EXPECT_EQ(world.joints[0].joint.anchorB.x, 101.0f);
    EXPECT_EQ(world.joints[1].joint.anchorB.x, 1.0f);
}
