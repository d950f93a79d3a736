/*
 * Tests a walker moving among the bodies of a dynamic world on top of a static collision world.
 * The policy's three flags, in order, let the walker push dynamic bodies, be blocked by bodies
 * that do not move, and ride on what it stands on. MoveWalkerAmong returns the new walker state
 * but changes the pushed bodies in place, so a test that makes several calls shares one set of
 * bodies between them. The dynamic world is not stepped here, so a change in a body comes from the
 * walker.
 */
#include "core/physics/walker_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/physics/walker.h"

using namespace quorin::core::physics;

namespace {

// Radius, height, step height and jump speed. The walker's box therefore spans 0.3 to each side of
// its feet and 1.8 upwards.
Body const kBody{0.3f, 1.8f, 0.35f, 6.0f};
float const kDt = 0.1f;

CollisionWorld FlatFloor() {
    CollisionWorld world(2.0f);
    // Centred 0.5 below zero with a half height of 0.5, so the floor's top is at y = 0.
    AddBox(world, Frame{{0, -0.5f, 0}}, {50, 0.5f, 50});
    return world;
}

Walker StandingAt(float x, float y, float z) {
    Walker w;
    w.position = {x, y, z};
    w.grounded = true;
    return w;
}

// The motion values used here are 0 for dynamic, 1 for kinematic and 2 for static.
DynamicBody BoxBody(Vec3 position, Vec3 half, std::uint8_t motion) {
    DynamicBody b;
    b.shape = DynamicShape::Box;
    b.half = half;
    b.position = position;
    b.motion = motion;
    return b;
}

// An id of 0 means the world refused the body; the failure then prints the reason it gave.
DynamicBodyId AddBody(DynamicWorld& world, const DynamicBody& body) {
    std::string error;
    DynamicBodyId const id = world.Add(body, error);
    EXPECT_NE(id, 0u) << error;
    return id;
}

WalkerPolicy const kAll{true, true, true};

}  // namespace

TEST(WalkerBodies, NoTimeChangesNothing) {
    CollisionWorld const world = FlatFloor();
    DynamicWorld bodies;
    // Spans x from -0.2 to 0.8 and so overlaps the walker from the start. Any push at all would
    // show, even without a step forward.
    DynamicBodyId const box = AddBody(bodies, BoxBody({0.3f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 0));
    Walker const start = StandingAt(0, 0, 0);
    for (float const dt : {0.0f, -1.0f}) {
        // Walking, jumping, pushing and riding are all requested, yet a zero or negative time step
        // has to return the state as it was, still grounded.
        Walker const w = MoveWalkerAmong(world, bodies, kAll, kBody, start, {1, 0}, 4.0f, dt, true);
        EXPECT_EQ(w.position.x, start.position.x);
        EXPECT_EQ(w.position.y, start.position.y);
        EXPECT_EQ(w.fallSpeed, start.fallSpeed);
        EXPECT_TRUE(w.grounded);
    }
    EXPECT_EQ(bodies.Get(box).position.x, 0.3f);  // not pushed either
}

TEST(WalkerBodies, RidesAKinematicPlatformOrAnAwakeBodyButNotASleepingOne) {
    CollisionWorld const world = FlatFloor();
    DynamicWorld bodies;
    // A thin platform whose top is the floor's height, under the walker.
    DynamicBody platform = BoxBody({0, -0.1f, 0}, {1, 0.1f, 1}, 1);
    platform.velocity = {1, 0, 0};
    DynamicBodyId const id = AddBody(bodies, platform);
    WalkerPolicy ride{false, false, true};
    Walker const start = StandingAt(0, 0, 0);
    // The baseline with every flag off. Subtracting it isolates the ride: 1 m/s for 0.1 s is 0.1
    // m.
    Walker const still = MoveWalkerAmong(world, bodies, {}, kBody, start, {0, 0}, 0, kDt, false);
    Walker const carried =
        MoveWalkerAmong(world, bodies, ride, kBody, start, {0, 0}, 0, kDt, false);
    EXPECT_NEAR(carried.position.x - still.position.x, 0.1f, 1e-6f);
    // Its own walk comes on top.
    Walker const walked =
        MoveWalkerAmong(world, bodies, ride, kBody, start, {0, 1}, 2.0f, kDt, false);
    EXPECT_NEAR(walked.position.x, 0.1f, 1e-5f);
    EXPECT_NEAR(walked.position.z, 0.2f, 1e-4f);
    // Not grounded: no ride.
    Walker air = start;
    air.grounded = false;
    EXPECT_EQ(MoveWalkerAmong(world, bodies, ride, kBody, air, {0, 0}, 0, kDt, false).position.x,
              0.0f);
    // Removed before the next body takes its place, or two bodies would lie underfoot and it would
    // be unclear which one carries the walker.
    bodies.Remove(id);

    DynamicBody crate = BoxBody({0, -0.1f, 0}, {1, 0.1f, 1}, 0);
    crate.velocity = {0, 0, 2};
    DynamicBodyId const awake = AddBody(bodies, crate);
    Walker const moved = MoveWalkerAmong(world, bodies, ride, kBody, start, {0, 0}, 0, kDt, false);
    EXPECT_NEAR(moved.position.z, 0.2f, 1e-6f);
    bodies.Remove(awake);
    DynamicBodyId const sleeping = AddBody(bodies, crate);
    // The low 16 bits of an id are the slot number plus one, so an id ending in 1 lives in slot 0.
    // The body keeps its velocity of 2, which shows that it is the sleep flag that stops the ride.
    bodies.slots[(sleeping & 0xFFFFu) - 1].body.asleep = true;
    Walker const left = MoveWalkerAmong(world, bodies, ride, kBody, start, {0, 0}, 0, kDt, false);
    EXPECT_EQ(left.position.z, 0.0f);
}

TEST(WalkerBodies, BodiesThatDoNotMoveBlockOnlyWhenAsked) {
    CollisionWorld const world = FlatFloor();
    DynamicWorld bodies;
    AddBody(bodies, BoxBody({1.0f, 1, 0}, {0.3f, 1, 2}, 2));  // a wall from x = 0.7 to 1.3
    Walker w = StandingAt(0, 0, 0);
    Walker free = w;
    WalkerPolicy block{false, true, false};
    for (int i = 0; i < 20; ++i) {
        w = MoveWalkerAmong(world, bodies, block, kBody, w, {1, 0}, 4.0f, kDt, false);
        // A second walker with no policy follows the same path as a control: 20 ticks of 0.4 m
        // carry it 8 m, straight through the wall.
        free = MoveWalkerAmong(world, bodies, {}, kBody, free, {1, 0}, 4.0f, kDt, false);
    }
    // The walker's front face stops at the wall's face, so its centre stays at or below 0.7 - 0.3
    // = 0.4.
    EXPECT_LE(w.position.x, 0.7f - kBody.radius + 1e-3f);
    EXPECT_GT(free.position.x, 5.0f);

    // Sensors and dynamic bodies never block.
    DynamicWorld others;
    DynamicBody sensor = BoxBody({1.0f, 1, 0}, {0.3f, 1, 2}, 2);
    // The same wall as before apart from this flag, so the flag alone decides that it lets the
    // walker through.
    sensor.sensor = true;
    AddBody(others, sensor);
    AddBody(others, BoxBody({3.0f, 1, 0}, {0.3f, 1, 2}, 0));
    Walker through = StandingAt(0, 0, 0);
    for (int i = 0; i < 20; ++i)
        through = MoveWalkerAmong(world, others, block, kBody, through, {1, 0}, 4.0f, kDt, false);
    EXPECT_GT(through.position.x, 5.0f);
}

TEST(WalkerBodies, PushesDynamicBodiesOutOfItsBox) {
    DynamicWorld bodies;
    // Overlapped by 0.1 m from the side (the walker box reaches x = 0.3).
    DynamicBodyId const side = AddBody(bodies, BoxBody({0.7f, 0.9f, 0}, {0.5f, 0.5f, 0.5f}, 0));
    // The push goes along the axis with the least overlap: 0.1 in x here, while clearing the box
    // upwards would take 1.4. The body also gains the speed that covers that distance in one tick,
    // 0.1 / 0.1 = 1.
    PushedByWalker(bodies, {0, 0, 0}, kBody, kDt);
    DynamicBody const& pushed = bodies.Get(side);
    EXPECT_NEAR(pushed.position.x, 0.8f, 1e-5f);
    EXPECT_NEAR(pushed.position.y, 0.9f, 1e-6f);
    EXPECT_NEAR(pushed.velocity.x, 0.1f / kDt, 1e-4f);
    EXPECT_EQ(pushed.velocity.y, 0.0f);
    bodies.Remove(side);

    // Resting on the walker's head: moved up, no velocity.
    DynamicBody above = BoxBody({0, 2.2f, 0}, {0.5f, 0.5f, 0.5f}, 0);
    // A push has to wake a sleeping body and restart its count of still steps, or it could stay
    // asleep in its new place.
    above.asleep = true;
    above.stillSteps = 12;
    // The body's underside is at 1.7 and the walker's head at 1.8, so it rises by 0.1 to 2.3.
    DynamicBodyId const top = AddBody(bodies, above);
    PushedByWalker(bodies, {0, 0, 0}, kBody, kDt);
    EXPECT_NEAR(bodies.Get(top).position.y, 2.3f, 1e-5f);
    EXPECT_EQ(bodies.Get(top).velocity.x, 0.0f);
    EXPECT_EQ(bodies.Get(top).velocity.y, 0.0f);
    EXPECT_FALSE(bodies.Get(top).asleep);
    EXPECT_EQ(bodies.Get(top).stillSteps, 0);
    bodies.Remove(top);

    // Kinematic and static bodies stay put.
    DynamicBodyId const fixed = AddBody(bodies, BoxBody({0.7f, 0.9f, 0}, {0.5f, 0.5f, 0.5f}, 1));
    PushedByWalker(bodies, {0, 0, 0}, kBody, kDt);
    EXPECT_EQ(bodies.Get(fixed).position.x, 0.7f);
    bodies.Remove(fixed);

    // A compound with two overlapped parts moves by the deeper one only.
    DynamicBody pair;
    pair.shape = DynamicShape::Compound;
    pair.position = {0, 0.9f, 0};
    pair.parts.push_back({DynamicShape::Box, {0.25f, 0.25f, 0.25f}, 0, {0.5f, 0, 0}, {}});  // 0.05
    pair.parts.push_back({DynamicShape::Box, {0.25f, 0.25f, 0.25f}, 0, {0, 0, -0.45f}, {}});  // 0.1
    DynamicBodyId const compound = AddBody(bodies, pair);
    // The first part overlaps by 0.3 - 0.25 = 0.05 in x, the second by 0.3 - 0.2 = 0.1 in z. One
    // call moves the whole body by the larger one, and x stays as it was.
    PushedByWalker(bodies, {0, 0, 0}, kBody, kDt);
    EXPECT_NEAR(bodies.Get(compound).position.z, -0.1f, 1e-5f);
    EXPECT_NEAR(bodies.Get(compound).position.x, 0.0f, 1e-6f);
}

TEST(WalkerBodies, WalkingIntoADynamicBoxPushesIt) {
    CollisionWorld const world = FlatFloor();
    DynamicWorld bodies;
    DynamicBodyId const crate = AddBody(bodies, BoxBody({1.0f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 0));
    Walker w = StandingAt(0, 0, 0);
    WalkerPolicy push{true, false, false};
    for (int i = 0; i < 5; ++i)
        w = MoveWalkerAmong(world, bodies, push, kBody, w, {1, 0}, 2.0f, kDt, false);
    // Five ticks of 0.2 m make 1 m, so the crate does not hold the walker up although its near
    // face starts at 0.5.
    EXPECT_GT(w.position.x, 0.9f);
    // The crate stays just clear of the walker's box.
    EXPECT_NEAR(bodies.Get(crate).position.x, w.position.x + kBody.radius + 0.5f, 1e-4f);
    EXPECT_GT(bodies.Get(crate).velocity.x, 0.0f);
}
