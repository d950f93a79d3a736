/*
 * Tests the walker's movement step: horizontal motion cut into sub-steps and resolved axis by
 * axis, then jumping, gravity and landing. Each call takes a walker state and returns the next
 * one, so the tests chain calls and compare positions with values worked out by hand. Most worlds
 * are flat ground plus a few boxes or triangles, while one test swaps in a recording field to
 * watch the queries themselves. The last part runs a long mixed course and demands identical
 * bytes, within one process and from a child process.
 */
#include "core/physics/walker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/foundation/libm.h"
#include "core/platform/paths.h"
#include "core/platform/program_launch.h"

using namespace quorin::core::physics;

namespace {

// What GroundBelow returns where there is no ground, so that any real height compares as higher.
float const kMinusInfinity = -std::numeric_limits<float>::infinity();
// Radius, height, step height and jump speed. Tests that need another step or no jump change a
// copy.
Body const kBody{0.3f, 1.8f, 0.35f, 6.0f};
// With a gravity of 20 this step adds exactly 1 to the fall speed per tick, and a speed of 4
// covers 0.2 m, which keeps the expected numbers short.
float const kDt = 0.05f;

// Sets the grounded flag without looking at any world. A test that starts in the air has to clear
// it.
Walker StandingAt(float x, float y, float z) {
    Walker w;
    w.position = {x, y, z};
    w.grounded = true;
    return w;
}

CollisionWorld FlatWorld() {
    CollisionWorld world(1.0f);
    // The ground comes from a height function, so it has no edge to walk off and no triangles.
    world.height = [](float, float) { return 0.0f; };
    return world;
}

// A box standing on the ground with its top at `top`, from x0 to x1 and
// across z -5..5.
void AddBlock(CollisionWorld& world, float x0, float x1, float top) {
    AddBox(world, Frame{{(x0 + x1) * 0.5f, top * 0.5f, 0.0f}},
           {(x1 - x0) * 0.5f, top * 0.5f, 5.0f});
}

// Repeats the same order for a number of ticks without jumping; at the default speed the walker
// covers 0.2 m per tick on open ground.
Walker Walk(CollisionWorld const& world, Body body, Walker w, Point direction, int ticks,
            float speed = 4.0f) {
    for (int i = 0; i < ticks; ++i) {
        w = MoveWalker(world, body, w, direction, speed, kDt, false);
    }
    return w;
}

// An open field that records where the body was tested.
struct RecordingField {
    // Mutable because Blocked is const, as a query on a field should be, yet has to write down its
    // calls.
    mutable std::vector<Vec3> tested;
    float GroundBelow(float, float, float) const { return 0.0f; }
    // Answering false means nothing gets in the way, so no bisection adds further tests and the
    // number of records equals the number of axis moves.
    bool Blocked(Vec3 feet, Body) const {
        tested.push_back(feet);
        return false;
    }
};

}  // namespace

TEST(Walker, DistanceIsCutIntoSubStepsOfAtMostATenth) {
    struct Case {
        float speed;
        std::size_t subSteps;
    };
    // The count is the distance divided by 0.1, rounded up: 5 × 0.05 = 0.25 gives 3, exactly 0.1
    // gives 1, and 0.4 gives 4.
    for (Case c : {Case{5.0f, 3}, Case{2.0f, 1}, Case{0.2f, 1}, Case{8.0f, 4}}) {
        RecordingField field;
        // The direction has length 3 but the distance still comes from the speed alone, so
        // directions are normalised.
        Walker const w =
            MoveWalkerOn(field, kBody, StandingAt(0, 0, 0), {3, 0}, c.speed, kDt, false);
        // One body test per axis move: x then z in every sub-step.
        ASSERT_EQ(field.tested.size(), 2 * c.subSteps) << c.speed;
        float const d = c.speed * kDt;
        EXPECT_FLOAT_EQ(field.tested[0].x, d / static_cast<float>(c.subSteps));
        EXPECT_NEAR(w.position.x, d, 1e-6f);
        EXPECT_EQ(w.position.z, 0.0f);
    }
    RecordingField field;
    Walker const w = MoveWalkerOn(field, kBody, StandingAt(0, 0, 0), {0, -2}, 5.0f, kDt, false);
    EXPECT_NEAR(w.position.z, -0.25f, 1e-6f);
    // Index 1 is the z move of the first sub-step, a third of the whole distance. The second
    // component of a direction is world z.
    EXPECT_NEAR(field.tested[1].z, -0.25f / 3.0f, 1e-6f);
}

TEST(Walker, NoDirectionOrNoSpeedMovesNothingButGravityStillActs) {
    struct Case {
        Point direction;
        float speed;
        float dt;
    };
    CollisionWorld const world = FlatWorld();
    // Each case removes the horizontal motion in its own way: no direction, no speed, a negative
    // speed, or a negative time step. None of them may walk the body backwards.
    for (Case c : {Case{{0, 0}, 4.0f, kDt}, Case{{1, 0}, 0.0f, kDt}, Case{{1, 0}, -4.0f, kDt},
                   Case{{1, 1}, 4.0f, -kDt}}) {
        Walker start = StandingAt(1, 3, 2);
        start.grounded = false;
        Walker const w = MoveWalker(world, kBody, start, c.direction, c.speed, c.dt, false);
        EXPECT_EQ(w.position.x, 1.0f);
        EXPECT_EQ(w.position.z, 2.0f);
        EXPECT_LT(w.position.y, 3.0f);
        EXPECT_FALSE(w.grounded);
        // The second walker starts 0.01 above the ground and has to settle on it exactly, still
        // grounded, since skipping the walk must not skip the landing.
        Walker const still =
            MoveWalker(world, kBody, StandingAt(1, 0.01f, 2), c.direction, c.speed, c.dt, false);
        EXPECT_EQ(still.position.y, 0.0f);
        EXPECT_TRUE(still.grounded);
    }
}

TEST(Walker, StopsAtAWallAndSlidesAlongIt) {
    CollisionWorld world = FlatWorld();
    // The face is at x = 1, so a body of radius 0.3 may bring its centre to 0.7 at most. Without
    // the wall, 20 ticks would carry it 4 m.
    AddBlock(world, 1.0f, 2.0f, 3.0f);
    Walker const straight = Walk(world, kBody, StandingAt(0, 0, 0), {1, 0}, 20);
    // Sub-steps of 0.1 m, bisected four times: within 1/16 of a sub-step.
    EXPECT_LE(straight.position.x, 0.7f);
    EXPECT_GE(straight.position.x, 0.7f - 0.1f / 16.0f);
    EXPECT_TRUE(straight.grounded);

    // Because x and z are moved separately, a blocked x leaves z untouched: it covers the full 10
    // × 0.2 × 0.7071, about 1.41 m.
    Walker const diagonal = Walk(world, kBody, StandingAt(0, 0, 0), {1, 1}, 10);
    EXPECT_LE(diagonal.position.x, 0.7f);
    EXPECT_NEAR(diagonal.position.z, 10 * 0.2f * std::sqrt(0.5f), 1e-4f);
}

TEST(Walker, ClimbsLedgesUpToItsStep) {
    struct Case {
        float step;
        bool climbs;
    };
    // The ledge is 0.3 high, between the two step heights, so the step alone decides the outcome.
    for (Case c : {Case{0.35f, true}, Case{0.25f, false}}) {
        CollisionWorld world = FlatWorld();
        AddBlock(world, 1.5f, 4.0f, 0.3f);
        Body body = kBody;
        body.step = c.step;
        Walker const w = Walk(world, body, StandingAt(0, 0, 0), {1, 0}, 15);
        EXPECT_TRUE(w.grounded);
        if (c.climbs) {
            // The feet are set to the ledge's height itself, hence the exact comparison. The climb
            // costs no distance: 15 × 0.2 = 3 m.
            EXPECT_EQ(w.position.y, 0.3f);
            EXPECT_NEAR(w.position.x, 3.0f, 1e-4f);
        } else {
            EXPECT_EQ(w.position.y, 0.0f);
            EXPECT_LE(w.position.x, 1.2f);
            // Blocked at 1.5 - 0.3 = 1.2, short by no more than the bisection leaves over.
            EXPECT_GE(w.position.x, 1.2f - 0.1f / 16.0f);
        }
    }
}

TEST(Walker, ClimbsStairsAndFollowsSlopes) {
    CollisionWorld stairs = FlatWorld();
    for (int k = 1; k <= 5; ++k) {
        // The blocks overlap and share their far end at x = 10, so each one shows as a step 0.5
        // deep and 0.2 high, up to a top of 1.0.
        AddBlock(stairs, static_cast<float>(k) * 0.5f, 10.0f, static_cast<float>(k) * 0.2f);
    }
    Walker w = StandingAt(0, 0, 0);
    float lastY = 0.0f;
    for (int i = 0; i < 30; ++i) {
        w = MoveWalker(stairs, kBody, w, {1, 0}, 4.0f, kDt, false);
        // Checked every tick, so a dip between two steps fails even if the walker ends at the
        // right height.
        EXPECT_GE(w.position.y, lastY);
        lastY = w.position.y;
    }
    EXPECT_NEAR(w.position.y, 1.0f, 1e-6f);
    EXPECT_GT(w.position.x, 5.0f);
    EXPECT_TRUE(w.grounded);

    // A ramp rising 1 in 2 from x = 0 (beside flat ground at 0).
    CollisionWorld ramp = FlatWorld();
    // Two triangles make one rectangular slope. The walk starts 1 m before it and ends at x = 4,
    // where the height is 4 × 0.5 = 2.
    ramp.Add({{0, 0, -5}, {10, 5, -5}, {10, 5, 5}});
    ramp.Add({{0, 0, -5}, {10, 5, 5}, {0, 0, 5}});
    w = Walk(ramp, kBody, StandingAt(-1, 0, 0), {1, 0}, 25);  // 5 m
    EXPECT_NEAR(w.position.x, 4.0f, 1e-4f);
    EXPECT_NEAR(w.position.y, 2.0f, 1e-4f);
    EXPECT_TRUE(w.grounded);
    // Down again: the walker follows the ground and never leaves it.
    for (int i = 0; i < 10; ++i) {
        // Each tick goes 0.2 m along x and so 0.1 m down, more than the 0.05 m that one tick of
        // free fall from rest covers. The walker has to be held to the ground, or it would leave
        // the slope.
        w = MoveWalker(ramp, kBody, w, {-1, 0}, 4.0f, kDt, false);
        EXPECT_TRUE(w.grounded);
        EXPECT_NEAR(w.position.y, w.position.x * 0.5f, 1e-4f);
    }

    // Too steep a ramp (2 in 1) is a wall.
    CollisionWorld steep = FlatWorld();
    // With its centre at x = 1 the body's front edge would be at 1.3, where this ramp is already
    // 0.6 high, above the step of 0.35. On the gentler ramp the same edge is just 0.15 higher than
    // the centre.
    steep.Add({{1, 0, -5}, {3, 4, -5}, {3, 4, 5}});
    steep.Add({{1, 0, -5}, {3, 4, 5}, {1, 0, 5}});
    w = Walk(steep, kBody, StandingAt(0, 0, 0), {1, 0}, 20);
    EXPECT_LT(w.position.x, 1.0f);
    EXPECT_EQ(w.position.y, 0.0f);
}

TEST(Walker, WalkingOffALedgeStartsAFallInTheSameTick) {
    CollisionWorld world = FlatWorld();
    AddBlock(world, -2.0f, 2.0f, 1.0f);
    Walker const w =
        MoveWalker(world, kBody, StandingAt(1.95f, 1.0f, 0.0f), {1, 0}, 4.0f, kDt, false);
    // The centre is past the edge at 2.0 while the body's back, at 1.85, still overlaps the block.
    // The walker falls regardless, so its footing is judged at the centre.
    EXPECT_NEAR(w.position.x, 2.15f, 1e-5f);
    EXPECT_FALSE(w.grounded);
    EXPECT_EQ(w.fallSpeed, 20.0f * kDt);
    // The speed is raised first and the new speed moves the body: 20 × 0.05 = 1, then 1 - 0.05 =
    // 0.95. The other order would leave it at 1.0 for this tick.
    EXPECT_EQ(w.position.y, 1.0f - kDt * (20.0f * kDt));

    // It keeps falling and lands on the ground.
    Walker fall = w;
    // From 0.95 the drops are 0.1, 0.15, 0.2, 0.25 and 0.3, so it lands on the fifth tick. The
    // rest show that it stays down with its fall speed cleared.
    for (int i = 0; i < 20; ++i) {
        fall = MoveWalker(world, kBody, fall, {0, 0}, 0.0f, kDt, false);
    }
    EXPECT_TRUE(fall.grounded);
    EXPECT_EQ(fall.position.y, 0.0f);
    EXPECT_EQ(fall.fallSpeed, 0.0f);
}

TEST(Walker, SnapsOntoNearGroundAndLandsWithoutPassingIt) {
    CollisionWorld floor(1.0f);
    // The floor is made of triangles this time, with no height function behind it to catch a body
    // that gets through.
    floor.Add({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}});
    floor.Add({{-5, 0, -5}, {5, 0, 5}, {-5, 0, 5}});
    struct Case {
        float height;
        float dt;
        float fallSpeed;
    };
    // The second case would move 4 × 0.05 = 0.2 m from a height of 0.01 and must stop at the
    // floor. The last one starts 0.03 below the floor and must be lifted onto it.
    for (Case c : {Case{0.02f, kDt, 0.0f}, Case{0.01f, kDt, 3.0f}, Case{0.03f, kDt, 0.0f},
                   Case{-0.03f, kDt, 0.0f}}) {
        Walker start = StandingAt(0, c.height, 0);
        start.grounded = false;
        start.fallSpeed = c.fallSpeed;
        Walker const w = MoveWalker(floor, kBody, start, {0, 0}, 0.0f, c.dt, false);
        EXPECT_EQ(w.position.y, 0.0f) << c.height;
        EXPECT_TRUE(w.grounded) << c.height;
        EXPECT_EQ(w.fallSpeed, 0.0f) << c.height;
    }
    // Further up it falls freely.
    Walker high = StandingAt(0, 1.0f, 0);
    high.grounded = false;
    Walker const w = MoveWalker(floor, kBody, high, {0, 0}, 0.0f, kDt, false);
    EXPECT_FALSE(w.grounded);
    EXPECT_EQ(w.fallSpeed, 1.0f);
    EXPECT_EQ(w.position.y, 0.95f);
    // With no ground at all it falls as well.
    CollisionWorld const nothing(1.0f);
    EXPECT_EQ(nothing.GroundBelow(0, 0, 10), kMinusInfinity);
    Walker const void_ = MoveWalker(nothing, kBody, StandingAt(0, 0, 0), {0, 0}, 0.0f, kDt, false);
    // The walker came in grounded. With no ground under it the flag has to go, and the fall begins
    // in the same tick.
    EXPECT_FALSE(void_.grounded);
    EXPECT_EQ(void_.position.y, -kDt * (kDt * 20.0f));
}

TEST(Walker, JumpsRiseAndHitCeilings) {
    CollisionWorld const world = FlatWorld();
    Walker const w = MoveWalker(world, kBody, StandingAt(0, 0, 0), {0, 0}, 0.0f, kDt, true);
    EXPECT_FLOAT_EQ(w.position.y, 0.25f);
    // Gravity already acts in the tick of the jump: -6 + 20 × 0.05 = -5, and 5 × 0.05 = 0.25 m of
    // rise. A negative fall speed means upwards.
    EXPECT_EQ(w.fallSpeed, -5.0f);
    EXPECT_FALSE(w.grounded);

    // No jump in the air, nor with jumping disabled.
    Walker air = StandingAt(0, 1, 0);
    air.grounded = false;
    // A jump that wrongly took effect would make the fall speed negative.
    EXPECT_GE(MoveWalker(world, kBody, air, {0, 0}, 0.0f, kDt, true).fallSpeed, 0.0f);
    Body noJump = kBody;
    noJump.jumpSpeed = 0.0f;
    EXPECT_EQ(MoveWalker(world, noJump, StandingAt(0, 0, 0), {0, 0}, 0.0f, kDt, true).position.y,
              0.0f);

    // A whole jump comes back down to the ground.
    Walker arc = w;
    // The arc continues from the first jump tick, so the 0.25 m already gained is part of the
    // peak.
    float peak = 0.0f;
    for (int i = 0; i < 40; ++i) {
        arc = MoveWalker(world, kBody, arc, {0, 0}, 0.0f, kDt, false);
        peak = std::max(peak, arc.position.y);
    }
    // Speed after each tick -5, -4, ... -1: the rise is 0.05 * (5 + 4 + 3 + 2 + 1).
    EXPECT_NEAR(peak, 0.75f, 1e-5f);
    EXPECT_TRUE(arc.grounded);
    EXPECT_EQ(arc.position.y, 0.0f);

    // A low ceiling stops the rise at once.
    CollisionWorld low = FlatWorld();
    low.Add({{-5, 2, -5}, {5, 2, -5}, {5, 2, 5}});
    low.Add({{-5, 2, -5}, {5, 2, 5}, {-5, 2, 5}});
    // The head is at 1.8 under a ceiling at 2, and the rise would be 0.25. The whole rise is
    // refused, not cut to the 0.2 m gap, and the upward speed is lost. The walker still counts as
    // airborne until it lands.
    Walker const bumped = MoveWalker(low, kBody, StandingAt(0, 0, 0), {0, 0}, 0.0f, kDt, true);
    EXPECT_EQ(bumped.position.y, 0.0f);
    EXPECT_EQ(bumped.fallSpeed, 0.0f);
    EXPECT_FALSE(bumped.grounded);
}

TEST(Walker, LayeredWorldAddsTheLayerToTheScene) {
    CollisionWorld const scene = FlatWorld();
    // A second world with no ground of its own. It adds obstacles to the scene without changing
    // the scene, which stays const.
    CollisionWorld leaves(1.0f);
    // A closed door at x = 1 and a leaf lying flat, 0.2 m thick, further on z.
    AddBox(leaves, Frame{{1.05f, 1.0f, 0.0f}}, {0.05f, 1.0f, 0.5f});
    AddBox(leaves, Frame{{0.0f, 0.1f, 3.0f}}, {1.0f, 0.1f, 0.5f});

    Walker w = StandingAt(0, 0, 0);
    for (int i = 0; i < 20; ++i) {
        w = MoveWalkerLayered(scene, leaves, kBody, w, {1, 0}, 4.0f, kDt, false);
    }
    EXPECT_LE(w.position.x, 0.7f);
    EXPECT_GE(w.position.x, 0.7f - 0.1f / 16.0f);
    // The control: the same walk in the scene alone passes the door, so it was the layer that
    // stopped it.
    EXPECT_GT(Walk(scene, kBody, StandingAt(0, 0, 0), {1, 0}, 20).position.x, 3.0f);

    w = StandingAt(0, 0, 1.5f);
    for (int i = 0; i < 10; ++i) {
        w = MoveWalkerLayered(scene, leaves, kBody, w, {0, 1}, 4.0f, kDt, false);
    }
    // The leaf spans z from 2.5 to 3.5 and is 0.2 high, below the step, so the walker climbs it
    // and loses no distance: 1.5 + 10 × 0.2.
    EXPECT_NEAR(w.position.z, 3.5f, 1e-4f);
    EXPECT_EQ(w.position.y, 0.2f);
    EXPECT_TRUE(w.grounded);

    // The scene's ground wins where it is higher.
    Layered const both{scene, leaves};
    // Each query takes the higher of the two worlds: the leaf's top at (0, 3), and the scene's
    // ground at (5, 5), where the layer has nothing.
    EXPECT_EQ(both.GroundBelow(0.0f, 3.0f, 1.0f), 0.2f);
    EXPECT_EQ(both.GroundBelow(5.0f, 5.0f, 1.0f), 0.0f);
}

namespace {

// Three walkers roam a course of stairs, a ramp, walls and rolling terrain
// for 300 ticks; the bytes of every state are the result.
std::string RunCourse() {
    CollisionWorld world(2.0f);
    world.height = [](float x, float z) {
        // Keeps the terrain between -0.75 and -0.25, below the bases of the boxes.
        return 0.25f * quorin_libm_sinf(x * 0.3f) * quorin_libm_cosf(z * 0.2f) - 0.5f;
    };
    for (int k = 1; k <= 6; ++k) {
        // Block k has its centre at half its height, so its top is at 0.18k. Six of them climb in
        // steps 0.4 deep to a height of 1.08.
        AddBox(world,
               Frame{{3.0f + static_cast<float>(k) * 0.4f, 0.09f * static_cast<float>(k), -4.0f}},
               {0.2f, 0.09f * static_cast<float>(k), 2.0f});
    }
    world.Add({{-8, -0.5f, 0}, {-2, 2.5f, 0}, {-2, 2.5f, 6}});
    world.Add({{-8, -0.5f, 0}, {-2, 2.5f, 6}, {-8, -0.5f, 6}});
    AddCylinder(world, Frame{{0.0f, 1.0f, 8.0f}}, 1.5f, 1.5f, 20);
    // The three vectors are the box's axes. They have length 1 (0.36 + 0.64) and are
    // perpendicular, which turns the wall about the vertical so that it does not line up with the
    // movement axes.
    AddBox(world, Frame{{10.0f, 1.0f, 0.0f}, {0.6f, 0, 0.8f}, {0, 1, 0}, {-0.8f, 0, 0.6f}},
           {0.3f, 1.5f, 6.0f});
    CollisionWorld doors(1.0f);
    AddBox(doors, Frame{{5.0f, 1.0f, 4.0f}}, {0.05f, 1.0f, 0.6f});

    std::string bytes;
    Walker walkers[3] = {StandingAt(0, 0, 0), StandingAt(-3, 1, 2), StandingAt(6, 0, -4)};
    for (int tick = 0; tick < 300; ++tick) {
        for (int i = 0; i < 3; ++i) {
            // The walkers turn at one, two and three times the base rate. Over 300 ticks the first
            // turns 6.3 radians, about a full circle.
            float const heading = static_cast<float>(tick) * 0.021f * static_cast<float>(i + 1);
            Point const direction{quorin_libm_cosf(heading), quorin_libm_sinf(heading)};
            // One jump request per 45 ticks, shifted by 7 ticks per walker, so the three do not
            // jump together: the first asks at tick 0, the second at 38, the third at 31.
            bool const jump = (tick + 7 * i) % 45 == 0;
            // The middle walker takes the layered path with the doors, so both entry points are
            // part of the compared bytes.
            walkers[i] = i == 1 ? MoveWalkerLayered(world, doors, kBody, walkers[i], direction,
                                                    6.0f, 1.0f / 60.0f, jump)
                                : MoveWalker(world, kBody, walkers[i], direction, 4.0f + i,
                                             1.0f / 60.0f, jump);
            Walker const& w = walkers[i];
            // The fields are copied one by one: 12 bytes of position, 4 of fall speed and 1 for
            // the flag. Copying the whole struct could bring in padding bytes, whose values are
            // not defined.
            char record[17];
            std::memcpy(record, &w.position, 12);
            std::memcpy(record + 12, &w.fallSpeed, 4);
            record[16] = w.grounded ? 1 : 0;
            bytes.append(record, sizeof record);
        }
    }
    return bytes;
}

std::string Hex(std::string const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned so that values from 128 up do not become negative indexes.
    // The high half comes first, so 0x3f is written as 3f.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

// Run by WalkerDeterminism.SameBytesInTwoRunsAndTwoProcesses in a child process.
TEST(WalkerDeterminism, DISABLED_PrintCourse) {
    // The parent looks for this prefix and reads up to the line break, so both ends have to change
    // together. Hex keeps the raw bytes from containing a line break themselves.
    std::printf("course=%s\n", Hex(RunCourse()).c_str());
}

TEST(WalkerDeterminism, SameBytesInTwoRunsAndTwoProcesses) {
    std::string const first = RunCourse();
    std::string const second = RunCourse();
    // Stops here if the course recorded too little, since two empty results would also compare
    // equal.
    ASSERT_EQ(first.size(), 300u * 3u * 17u);
    EXPECT_EQ(first, second);

    // The child is this same test program, told to run one test. A fresh process exposes results
    // that depend on things such as memory addresses, which two runs in one process could share.
    std::filesystem::path const self = quorin::core::platform::ExecutablePath();
    ASSERT_FALSE(self.empty());
    // The filter alone would not run a test whose name starts with DISABLED_, so the first flag is
    // needed too.
    quorin::core::ProgramRun const run =
        quorin::core::RunProgram(self.string(),
                                 {"--gtest_also_run_disabled_tests",
                                  "--gtest_filter=WalkerDeterminism.DISABLED_PrintCourse"},
                                 1 << 20);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
    // The test framework prints lines of its own around the result, so the value is cut out
    // between the prefix, 7 characters long, and the next line break.
    std::size_t const at = run.output.find("course=");
    ASSERT_NE(at, std::string::npos);
    std::size_t const end = run.output.find('\n', at);
    EXPECT_EQ(run.output.substr(at + 7, end - at - 7), Hex(first));
}
