#include "core/physics/physics_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/physics/step_scratch.h"
#include "tests/core/physics/step_scenes.h"

namespace physics = quorin::core::physics;
using physics::DynamicBody;
using physics::DynamicWorld;
using physics::Vec3;

namespace {

std::vector<std::uint8_t> Bytes(const DynamicWorld& world) {
    std::vector<std::uint8_t> out;
    world.Save(out);
    return out;
}

// Heights of the tops of the first `count` bounces of a ball dropped from `drop`.
std::vector<float> Apexes(float bounce, float drop, int count) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision);
    const float radius = 0.25f;
    const auto id = scenes::Add(world, scenes::Ball({0.0f, drop + radius, 0.0f}, radius, bounce));
    std::vector<float> apexes;
    float top = 0.0f;
    bool rising = false;
    for (int i = 0; i < 3000 && static_cast<int>(apexes.size()) < count; ++i) {
        world.Step(collision, scenes::Tick);
        const DynamicBody& ball = world.Get(id);
        EXPECT_GT(ball.position.y, radius - 0.05f) << "step " << i;
        if (ball.velocity.y > 0.0f) {
            rising = true;
            top = std::max(top, ball.position.y - radius);
        } else if (rising) {
            apexes.push_back(top);
            rising = false;
            top = 0.0f;
        }
    }
    return apexes;
}

// A hook that runs its indices in three runs, each on a thread of its own and
// backwards: nothing a step makes may depend on which thread ran an index or
// in what order.
const physics::ParallelForHook& ReverseRunsOnThreads() {
    static const physics::ParallelForHook hook =
        [](std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
            const std::uint64_t run = count / 3 + 1;
            std::vector<std::thread> threads;
            for (std::uint64_t start = 0; start < count; start += run) {
                threads.emplace_back([&body, start, end = std::min(count, start + run)] {
                    for (std::uint64_t i = end; i > start; --i) body(i - 1);
                });
            }
            for (std::thread& thread : threads) thread.join();
        };
    return hook;
}

}  // namespace

TEST(PhysicsStep, StepsThatAreNotPositiveChangeNothing) {
    for (const float dt : {0.0f, -0.01f, std::numeric_limits<float>::quiet_NaN()}) {
        DynamicWorld world;
        scenes::Configure(world);
        physics::CollisionWorld collision(4.0f);
        scenes::Add(world, scenes::Box({0.0f, 1.0f, 0.0f}, {0.25f, 0.25f, 0.25f}));
        const auto before = Bytes(world);
        world.Step(collision, dt);
        EXPECT_EQ(Bytes(world), before) << dt;
        EXPECT_EQ(world.scratch, nullptr) << dt;
    }
}

TEST(PhysicsStep, FreeFlightIntegratesVelocityThenPositionAndClampsSpeed) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    const auto falling = scenes::Add(world, scenes::Ball({0.0f, 50.0f, 0.0f}, 0.25f, 0.0f));
    DynamicBody fast = scenes::Ball({20.0f, 50.0f, 0.0f}, 0.25f, 0.0f);
    fast.velocity = {300.0f, 0.0f, 0.0f};
    const auto speeding = scenes::Add(world, fast);
    world.Step(collision, scenes::Tick);
    const float v = 0.0f - scenes::Tick * 20.0f;
    EXPECT_EQ(world.Get(falling).velocity.y, v);
    EXPECT_EQ(world.Get(falling).position.y, 50.0f + v * scenes::Tick);
    EXPECT_FALSE(world.Get(falling).onGround);
    EXPECT_NEAR(physics::Length(world.Get(speeding).velocity), 200.0f, 1e-3f);
    EXPECT_GT(world.Get(speeding).velocity.x, 199.0f);
    EXPECT_LT(world.Get(speeding).velocity.y, 0.0f);
    EXPECT_EQ(world.awakeBodies, 2u);
}

TEST(PhysicsStep, ABoxLandsRestsSleepsAndReportsItsContact) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision);
    const auto id = scenes::Add(world, scenes::Box({0.0f, 0.6f, 0.0f}, {0.25f, 0.25f, 0.25f}));
    int begins = 0;
    int stays = 0;
    int asleepAt = -1;
    for (int i = 0; i < 300; ++i) {
        world.Step(collision, scenes::Tick);
        for (const auto& e : world.events) {
            EXPECT_EQ(e.touch.first, id);
            EXPECT_EQ(e.touch.second, 0u);
            EXPECT_NE(e.kind, 2);
            if (e.kind == 0) ++begins;
            if (e.kind == 1) ++stays;
        }
        if (asleepAt < 0 && world.Get(id).asleep) asleepAt = i;
    }
    EXPECT_EQ(begins, 1);
    EXPECT_GT(stays, 200);
    ASSERT_GE(asleepAt, 0);
    const DynamicBody& box = world.Get(id);
    EXPECT_NEAR(box.position.y, 0.25f, 0.01f);
    EXPECT_TRUE(box.onGround);
    EXPECT_EQ(box.velocity.y, 0.0f);
    // The record of the step it fell asleep in and the one before it both stay.
    ASSERT_GE(world.contacts.size(), 1u);
    for (const auto& c : world.contacts) EXPECT_EQ(c.b, physics::StaticWorldSlot);
    EXPECT_EQ(world.contacts[0].count, 4);
    EXPECT_GT(world.contacts[0].points[0].normalImpulse, 0.0f);
    EXPECT_EQ(world.awakeBodies, 0u);
    EXPECT_EQ(world.awakeIslands, 0u);

    // Lifting it off ends the touch exactly once.
    ASSERT_TRUE(world.Teleport(id, {0.0f, 5.0f, 0.0f}));
    int ends = 0;
    for (int i = 0; i < 3; ++i) {
        world.Step(collision, scenes::Tick);
        for (const auto& e : world.events) ends += e.kind == 2 ? 1 : 0;
    }
    EXPECT_EQ(ends, 1);
}

TEST(PhysicsStep, FastBodiesDoNotPassThroughTheGround) {
    for (const float speed : {30.0f, 90.0f, 199.0f}) {
        DynamicWorld world;
        scenes::Configure(world);
        physics::CollisionWorld collision(4.0f);
        scenes::Floor(collision);
        DynamicBody ball = scenes::Ball({0.0f, 3.0f, 0.0f}, 0.1f, 0.0f);
        ball.velocity = {0.0f, -speed, 0.0f};
        const auto a = scenes::Add(world, ball);
        DynamicBody box = scenes::Box({2.0f, 3.0f, 0.0f}, {0.05f, 0.05f, 0.05f});
        box.velocity = {0.0f, -speed, 0.0f};
        const auto b = scenes::Add(world, box);
        for (int i = 0; i < 120; ++i) {
            world.Step(collision, scenes::Tick);
            ASSERT_GT(world.Get(a).position.y, 0.05f) << speed << " step " << i;
            ASSERT_GT(world.Get(b).position.y, 0.0f) << speed << " step " << i;
        }
    }
}

// A ball with gaps to close at speed never rises higher than it fell: full
// restitution keeps the drop height, half restitution returns a quarter.
TEST(PhysicsStep, BouncesNeverGainEnergy) {
    const std::vector<float> full = Apexes(1.0f, 2.0f, 8);
    ASSERT_EQ(full.size(), 8u);
    for (const float h : full) {
        EXPECT_LE(h, 2.02f);
        EXPECT_GE(h, 1.85f);
    }
    const std::vector<float> half = Apexes(0.5f, 2.0f, 2);
    ASSERT_GE(half.size(), 1u);
    EXPECT_NEAR(half[0], 0.5f, 0.05f);
    if (half.size() > 1) {
        EXPECT_LT(half[1], half[0] * 0.35f);
    }
}

TEST(PhysicsStep, AStackSleepsAsOneAndWakesWhenStruck) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision);
    const auto ids = scenes::Stack(world, 3, 0.0f);
    int asleepAt[3] = {-1, -1, -1};
    for (int i = 0; i < 400; ++i) {
        world.Step(collision, scenes::Tick);
        for (int k = 0; k < 3; ++k) {
            if (asleepAt[k] < 0 && world.Get(ids[k]).asleep) asleepAt[k] = i;
        }
        if (asleepAt[0] == i) {
            EXPECT_EQ(world.awakeIslands, 1u);
        }
    }
    ASSERT_GE(asleepAt[0], 0);
    EXPECT_EQ(asleepAt[1], asleepAt[0]);
    EXPECT_EQ(asleepAt[2], asleepAt[0]);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(world.Get(ids[k]).position.y, 0.25f + 0.5f * static_cast<float>(k), 0.02f);
        EXPECT_NEAR(world.Get(ids[k]).position.x, 0.0f, 0.01f);
    }
    EXPECT_EQ(world.awakeBodies, 0u);
    EXPECT_EQ(world.candidatePairs, 2u);
    EXPECT_EQ(world.contactConstraints, 0u);

    // A ball dropped on the top box wakes the whole stack through last step's contacts.
    const auto ball = scenes::Add(world, scenes::Ball({0.0f, 2.0f, 0.0f}, 0.2f, 0.0f));
    bool allAwake = false;
    for (int i = 0; i < 60 && !allAwake; ++i) {
        world.Step(collision, scenes::Tick);
        allAwake =
            !world.Get(ids[0]).asleep && !world.Get(ids[1]).asleep && !world.Get(ids[2]).asleep;
    }
    EXPECT_TRUE(allAwake);
    EXPECT_GT(world.Get(ball).position.y, 1.2f);
}

// Bounce belongs to impacts: a resting pyramid of bouncy boxes stays standing
// and falls asleep.
TEST(PhysicsStep, APyramidStandsAndSleepsWhateverItsBounce) {
    for (const float bounce : {0.2f, 1.0f}) {
        DynamicWorld world;
        scenes::Configure(world);
        physics::CollisionWorld collision(4.0f);
        scenes::Floor(collision);
        const auto ids = scenes::Pyramid(world, 8, bounce);
        std::vector<Vec3> start;
        for (const auto id : ids) start.push_back(world.Get(id).position);
        for (int i = 0; i < 120; ++i) world.Step(collision, scenes::Tick);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const Vec3 p = world.Get(ids[k]).position;
            EXPECT_NEAR(p.y, start[k].y, 0.02f) << bounce << " box " << k;
            EXPECT_NEAR(p.x, start[k].x, 0.02f) << bounce << " box " << k;
        }
        EXPECT_EQ(world.awakeBodies, 0u) << bounce;
    }
}

TEST(PhysicsStep, HingeAndSliderKeepTheirLimitsAndMotorsDrive) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    scenes::Joints(world, {0.0f, 5.0f, 0.0f}, 3);
    const auto joints = world.JointIds();
    ASSERT_EQ(joints.size(), 4u);
    float slideMax = -10.0f;
    for (int i = 0; i < 240; ++i) {
        world.Step(collision, scenes::Tick);
        for (int k = 0; k < 3; ++k) {
            const float angle = world.JointPosition(joints[k]);
            ASSERT_GE(angle, -0.8f - 0.1f) << "step " << i;
            ASSERT_LE(angle, 0.8f + 0.1f) << "step " << i;
        }
        const float offset = world.JointPosition(joints[3]);
        ASSERT_GE(offset, -0.5f - 0.02f) << "step " << i;
        ASSERT_LE(offset, 0.5f + 0.02f) << "step " << i;
        slideMax = std::max(slideMax, offset);
    }
    // The slider's motor pushes it to its upper limit against nothing but its own inertia;
    // the hinge chain hangs, its links held within their limits by the limit rows.
    EXPECT_GT(slideMax, 0.45f);
    const physics::Joint& first = world.GetJoint(joints[0]);
    const Vec3 anchor =
        world.Get(first.a).position + world.Get(first.a).rotation.Rotate(first.anchorA);
    EXPECT_NEAR(anchor.x, first.anchorB.x, 0.02f);
    EXPECT_NEAR(anchor.y, first.anchorB.y, 0.02f);
}

TEST(PhysicsStep, SensorsTouchWithoutResponse) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision);
    DynamicBody sensor = scenes::Box({0.0f, 0.2f, 0.0f}, {0.5f, 0.5f, 0.5f});
    sensor.sensor = true;
    sensor.motion = 1;  // kinematic
    sensor.velocity = {0.0f, 0.0f, 0.001f};
    const auto s = scenes::Add(world, sensor);
    const auto ball = scenes::Add(world, scenes::Ball({0.0f, 0.3f, 0.0f}, 0.2f, 0.0f));
    world.Step(collision, scenes::Tick);
    bool touched = false;
    for (const auto& t : world.touches) touched = touched || (t.first == s && t.second == ball);
    EXPECT_TRUE(touched);
    for (int i = 0; i < 60; ++i) world.Step(collision, scenes::Tick);
    // The ball fell through the sensor onto the floor.
    EXPECT_NEAR(world.Get(ball).position.y, 0.2f, 0.02f);
    for (const auto& c : world.contacts) EXPECT_EQ(c.b, physics::StaticWorldSlot);
}

TEST(PhysicsStep, CapsulesSettleOnTerrainAndACompoundTumbles) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    collision.height = scenes::Hills;
    collision.terrainStep = 1.0f;
    std::vector<physics::DynamicBodyId> capsules;
    // Nothing may move faster than its fall from the start height allows.
    const float startY = 1.5f;
    for (int i = 0; i < 4; ++i) {
        DynamicBody capsule = scenes::Ball({1.3f * static_cast<float>(i), 1.5f, 0.7f}, 0.2f, 0.0f);
        capsule.shape = physics::DynamicShape::Capsule;
        capsule.half = {0.2f, 0.3f, 0.2f};
        capsules.push_back(scenes::Add(world, capsule));
    }
    const auto compound = scenes::Add(world, scenes::Compound({6.0f, 1.5f, 0.0f}));
    for (int i = 0; i < 300; ++i) {
        world.Step(collision, scenes::Tick);
        for (const auto id : capsules) {
            const Vec3 p = world.Get(id).position;
            ASSERT_GT(p.y, scenes::Hills(p.x, p.z) - 0.05f) << "step " << i;
            const float v = physics::Length(world.Get(id).velocity);
            ASSERT_LE(v * v, 2.0f * 20.0f * (startY - p.y) + 0.5f) << "step " << i;
        }
        const Vec3 c = world.Get(compound).position;
        ASSERT_GT(c.y, scenes::Hills(c.x, c.z) - 0.05f) << "step " << i;
    }
}

// Islands of very different sizes stepped through a hook that hands its
// indices out in runs, each run on its own thread and the runs in reverse, as
// a parallel-for with large claims may: every island is solved once per phase
// and the world ends in the same bytes as on one thread.
TEST(PhysicsStep, IslandsHandedOutInRunsOnThreadsGiveTheSameBytes) {
    auto build = [](DynamicWorld& world) {
        scenes::Configure(world);
        for (int s = 0; s < 9; ++s)
            scenes::Stack(world, 1 + (s * 5) % 9, 1.5f * static_cast<float>(s));
    };
    const scenes::EveryBlockHandedOut everyBlock;
    DynamicWorld serial;
    DynamicWorld threaded;
    build(serial);
    build(threaded);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision);
    const physics::ParallelForHook& hook = ReverseRunsOnThreads();
    std::uint64_t most = 0;
    for (int i = 0; i < 90; ++i) {
        serial.Step(collision, scenes::Tick);
        most = std::max(most, serial.contactConstraints);
        threaded.Step(collision, scenes::Tick, &hook);
        ASSERT_EQ(Bytes(serial), Bytes(threaded)) << "step " << i;
    }
    EXPECT_GT(most, 9u);
}

// Islands that go on from their velocity stage to their position stage on
// one thread are handed out one index to an island, in island order, when
// none outweighs an eighth of them all (many even stacks), and otherwise
// heaviest first by claims (one tall stack beside single boxes). Balls
// dropped from different heights join their stacks at different steps, so
// the islands' weights, count and order change from step to step. Whether
// the hook runs its indices in reverse runs on threads of their own or on a
// scheduler's workers, every step ends in the bytes of the step without it.
TEST(PhysicsStep, IslandsHandedOutInTheirOrderGiveTheSameBytes) {
    struct Case {
        const char* name;
        int stacks;
        int tallest;  // boxes in the first stack; the others have two
        int balls;    // dropped on the first stacks, one each
    };
    const Case cases[] = {
        {"pilhas iguais", 16, 2, 16},
        {"uma pilha alta", 9, 14, 3},
    };
    struct KeptSolveLimit {
        std::uint64_t saved;
        ~KeptSolveLimit() { physics::DynamicStepper::shareSolveWork.store(saved); }
    } kept{physics::DynamicStepper::shareSolveWork.exchange(0)};
    ASSERT_GT(physics::DynamicStepper::shareCorrectionWork.load(), 200u);
    const physics::ParallelForHook& runs = ReverseRunsOnThreads();
    scenes::FourWorkers workers;
    const physics::ParallelForHook* hooks[] = {&runs, &workers.hook};
    for (const Case& c : cases) {
        for (const physics::ParallelForHook* hook : hooks) {
            auto build = [&c](DynamicWorld& world) {
                scenes::Configure(world);
                for (int s = 0; s < c.stacks; ++s) {
                    scenes::Stack(world, s == 0 ? c.tallest : 2, 1.5f * static_cast<float>(s));
                }
                for (int b = 0; b < c.balls; ++b) {
                    const float x = 1.5f * static_cast<float>(b);
                    const float y = 2.0f + 0.4f * static_cast<float>((b * 7) % 11);
                    scenes::Add(world, scenes::Ball({x, y, 0.0f}, 0.2f, 0.3f));
                }
            };
            DynamicWorld serial;
            DynamicWorld threaded;
            build(serial);
            build(threaded);
            physics::CollisionWorld collision(4.0f);
            scenes::Floor(collision);
            std::uint64_t fewest = ~std::uint64_t{0};
            std::uint64_t most = 0;
            for (int i = 0; i < 80; ++i) {
                serial.Step(collision, scenes::Tick);
                threaded.Step(collision, scenes::Tick, hook);
                ASSERT_EQ(Bytes(serial), Bytes(threaded)) << c.name << ", passo " << i;
                fewest = std::min(fewest, serial.contactConstraints);
                most = std::max(most, serial.contactConstraints);
            }
            // The balls landed: the islands changed while the step ran.
            EXPECT_LT(fewest, most) << c.name;
        }
    }
}

// An island of many contacts to a level, a pile poured into a bowl, is solved
// in slabs, each on one thread at a time; a pyramid of 210 boxes has as many
// contacts but too few to a level, and is solved on one thread. Whether the
// hook runs its calls one after another on the calling thread, so that one
// thread runs every slab, or each on a thread of its own, started in reverse
// and some of them late, every step ends in the bytes of the step on one
// thread.
TEST(PhysicsStep, ALargeIslandSolvedInSlabsGivesTheSameBytes) {
    const scenes::SharedFrom sharedFrom(512);
    const scenes::EveryBlockHandedOut everyBlock;
    struct Case {
        const char* name;
        void (*ground)(physics::CollisionWorld&);
        void (*bodies)(DynamicWorld&);
        int steps;
    };
    const Case cases[] = {
        {"pilha na tigela", [](physics::CollisionWorld& collision) { scenes::Bowl(collision); },
         [](DynamicWorld& world) {
             scenes::Crowd(world, 300, {-3.15f, 0.8f, -3.15f});
         },
         100},
        {"piramide", [](physics::CollisionWorld& collision) { scenes::Floor(collision); },
         [](DynamicWorld& world) { scenes::Pyramid(world, 20); }, 30},
    };
    const physics::ParallelForHook oneThread = [](std::uint64_t count,
                                                  const std::function<void(std::uint64_t)>& body) {
        for (std::uint64_t i = 0; i < count; ++i) body(i);
    };
    const physics::ParallelForHook threads = [](std::uint64_t count,
                                                const std::function<void(std::uint64_t)>& body) {
        std::vector<std::thread> started;
        for (std::uint64_t i = count; i > 0; --i) {
            started.emplace_back([&body, i] {
                if (i % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
                body(i - 1);
            });
        }
        for (std::thread& thread : started) thread.join();
    };
    for (const Case& c : cases) {
        physics::CollisionWorld collision(4.0f);
        c.ground(collision);
        DynamicWorld serial;
        DynamicWorld inTurn;
        DynamicWorld apart;
        for (DynamicWorld* world : {&serial, &inTurn, &apart}) {
            scenes::Configure(*world);
            c.bodies(*world);
        }
        int spread = 0;
        for (int i = 0; i < c.steps; ++i) {
            serial.Step(collision, scenes::Tick);
            inTurn.Step(collision, scenes::Tick, &oneThread);
            apart.Step(collision, scenes::Tick, &threads);
            const physics::StepScratch& scratch = *apart.scratch;
            if (scratch.narrowIslands.size() < scratch.islandCount) ++spread;
            const std::vector<std::uint8_t> bytes = Bytes(serial);
            ASSERT_EQ(bytes, Bytes(inTurn)) << c.name << ", step " << i;
            ASSERT_EQ(bytes, Bytes(apart)) << c.name << ", step " << i;
        }
        EXPECT_GT(spread, c.steps * 2 / 5) << c.name;
    }
}

// From a few hundred bodies on the broad phase sweeps its pairs in blocks on
// the hook's threads; the pairs, and so the whole step, are those of the
// sweep on one thread, including the pairs it skips between static bodies.
TEST(PhysicsStep, ABroadPhaseSweptInBlocksFindsTheSamePairs) {
    auto build = [](DynamicWorld& world) {
        scenes::Configure(world);
        scenes::Crowd(world, 300, {-3.0f, 0.5f, -3.0f});
        for (int i = 0; i < 20; ++i) {
            DynamicBody wall = scenes::Box({0.4f * static_cast<float>(i) - 4.0f, 0.25f, 5.0f},
                                           {0.25f, 0.25f, 0.25f});
            wall.motion = 2;
            scenes::Add(world, wall);
        }
    };
    const scenes::EveryBlockHandedOut everyBlock;
    DynamicWorld serial;
    DynamicWorld threaded;
    build(serial);
    build(threaded);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision);
    const physics::ParallelForHook hook = [](std::uint64_t count,
                                             const std::function<void(std::uint64_t)>& body) {
        std::vector<std::thread> threads;
        for (std::uint64_t first = 0; first < 3; ++first) {
            threads.emplace_back([&body, first, count] {
                for (std::uint64_t i = first; i < count; i += 3) body(i);
            });
        }
        for (std::thread& thread : threads) thread.join();
    };
    for (int i = 0; i < 20; ++i) {
        serial.Step(collision, scenes::Tick);
        threaded.Step(collision, scenes::Tick, &hook);
        ASSERT_EQ(serial.candidatePairs, threaded.candidatePairs) << "step " << i;
        ASSERT_EQ(Bytes(serial), Bytes(threaded)) << "step " << i;
    }
    EXPECT_GT(serial.candidatePairs, 100u);
}

// The bodies' inertia, integration and swept boxes go through the hook in
// blocks of slots, each block's three phases slot by slot, ahead of the rest
// of the step. With the blocks run in reverse on three threads at once, a
// world of every kind of slot (awake and asleep bodies pushed and turned by
// forces, kinematic bodies under way, static bodies, a removed slot, a body
// that does not turn, hinges that wake a sleeping chain) ends every step in
// the bytes of the serial step.
TEST(PhysicsStep, BodiesPreparedInBlocksGiveTheSameBytes) {
    auto build = [](DynamicWorld& world) {
        scenes::Configure(world);
        scenes::Crowd(world, 150, {-3.0f, 0.5f, -3.0f});
        scenes::Joints(world, {6.0f, 4.0f, 0.0f}, 6);
        for (int i = 0; i < 4; ++i) {
            DynamicBody mover =
                scenes::Box({-6.0f, 0.3f, 1.5f * static_cast<float>(i)}, {0.25f, 0.25f, 0.25f});
            mover.motion = 1;
            mover.velocity = {0.5f, 0.0f, 0.0f};
            mover.angularVelocity = {0.0f, 0.7f, 0.0f};
            scenes::Add(world, mover);
            DynamicBody wall =
                scenes::Box({8.0f, 0.25f, 1.5f * static_cast<float>(i)}, {0.25f, 0.25f, 0.25f});
            wall.motion = 2;
            scenes::Add(world, wall);
        }
        DynamicBody upright = scenes::Box({-8.0f, 2.0f, -4.0f}, {0.2f, 0.4f, 0.2f});
        upright.noRotation = true;
        scenes::Add(world, upright);
        const physics::DynamicBodyId gone =
            scenes::Add(world, scenes::Ball({0.0f, 9.0f, 9.0f}, 0.3f, 0.0f));
        EXPECT_TRUE(world.Remove(gone));
    };
    const scenes::EveryBlockHandedOut everyBlock;
    DynamicWorld serial;
    DynamicWorld threaded;
    build(serial);
    build(threaded);
    const std::uint64_t blocks =
        (serial.slots.size() + physics::DynamicStepper::PrepareBodyBlock - 1) /
        physics::DynamicStepper::PrepareBodyBlock;
    ASSERT_GE(blocks, 3u);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision);
    std::vector<std::uint64_t> firstCounts;
    bool firstOfStep = true;
    const physics::ParallelForHook hook = [&](std::uint64_t count,
                                              const std::function<void(std::uint64_t)>& body) {
        if (firstOfStep) firstCounts.push_back(count);
        firstOfStep = false;
        std::vector<std::thread> threads;
        for (std::uint64_t first = 0; first < 3; ++first) {
            threads.emplace_back([&body, first, count] {
                for (std::uint64_t n = first; n < count; n += 3) body(count - 1 - n);
            });
        }
        for (std::thread& thread : threads) thread.join();
    };
    const std::vector<physics::DynamicBodyId> ids = serial.Ids();
    for (int i = 0; i < 120; ++i) {
        // Pushes and turns, so the integration has forces and torques to take.
        for (std::size_t k = 0; k < ids.size(); k += 7) {
            const Vec3 force{static_cast<float>(k % 5) - 2.0f, 3.0f, 1.0f};
            const Vec3 torque{0.0f, static_cast<float>(k % 3), 0.5f};
            for (DynamicWorld* world : {&serial, &threaded}) {
                world->ApplyForce(ids[k], force);
                world->ApplyTorque(ids[k], torque);
            }
        }
        serial.Step(collision, scenes::Tick);
        firstOfStep = true;
        threaded.Step(collision, scenes::Tick, &hook);
        ASSERT_EQ(Bytes(serial), Bytes(threaded)) << "step " << i;
    }
    // Every step began with the blocks of slots: the kinematic bodies keep moving.
    ASSERT_EQ(firstCounts.size(), 120u);
    for (const std::uint64_t count : firstCounts) EXPECT_EQ(count, blocks);
    // Some of the crowd fell asleep on the way, so asleep slots were prepared too.
    std::uint64_t dynamicBodies = 0;
    for (const physics::DynamicBodyId id : ids) dynamicBodies += serial.Get(id).motion == 0 ? 1 : 0;
    EXPECT_LT(serial.awakeBodies, dynamicBodies);
}

// Static gathering goes through the hook only from two chunks of 64 bodies on,
// and by default only from the moving bodies that pay for handing it out. The
// two island phases always call it with count 0 when nothing moves, and with
// their islands when every block is handed out; by default each only once the
// contacts beside the heaviest island (here one ball on the floor to an
// island) reach its limit.
TEST(PhysicsStep, TheHookIsCalledPerChunkAndPerIslandPhase) {
    struct Case {
        int bodies;
        bool still;                    // static bodies: nothing moves
        bool everyBlock;               // static gathering handed out from two chunks
        std::uint64_t correctionFrom;  // the position stage's limit; 0 keeps the default
        std::vector<std::uint64_t> counts;
    };
    // From the default number of moving bodies on, the broad phase's sweep
    // goes through the hook too, in blocks of positions, ahead of gathering.
    using physics::DynamicStepper;
    const std::uint64_t moving = DynamicStepper::gatherAheadBodies.load();
    ASSERT_GE(moving, DynamicStepper::ParallelSweepBodies);
    const int ahead = static_cast<int>(moving);
    const std::uint64_t sweepBelow =
        (moving - 1 + DynamicStepper::SweepBlock - 1) / DynamicStepper::SweepBlock;
    const std::uint64_t sweep =
        (moving + DynamicStepper::SweepBlock - 1) / DynamicStepper::SweepBlock;
    const std::uint64_t chunks = (moving + 63) / 64;
    // From as many moving bodies on, their inertia, integration and boxes go
    // first, in blocks of slots; every block the step can hands out from two.
    ASSERT_GE(moving, DynamicStepper::prepareAheadBodies.load());
    ASSERT_LT(moving - 1, DynamicStepper::prepareAheadBodies.load());
    const std::uint64_t prepare =
        (moving + DynamicStepper::PrepareBodyBlock - 1) / DynamicStepper::PrepareBodyBlock;
    // The velocity stage's islands go through the hook from this many balls,
    // fewer than gathering needs; the position stage's limit lies beyond both.
    const std::uint64_t solveFrom = DynamicStepper::shareSolveWork.load() + 1;
    ASSERT_LT(solveFrom, moving);
    ASSERT_GE(DynamicStepper::shareCorrectionWork.load(), moving);
    // The calls of a world of that many moving balls, below gathering's limit.
    auto callsOf = [](std::uint64_t bodies, bool islands) {
        std::vector<std::uint64_t> calls;
        if (bodies >= DynamicStepper::ParallelSweepBodies) {
            calls.push_back((bodies + DynamicStepper::SweepBlock - 1) / DynamicStepper::SweepBlock);
        }
        if (islands) calls.push_back(bodies);
        return calls;
    };
    const Case cases[] = {
        {64, false, true, 0, {64, 64}},
        {65, false, true, 0, {2, 2, 65, 65}},
        {65, true, true, 0, {0, 0}},
        {65, true, false, 0, {0, 0}},
        {65, false, false, 0, {}},
        {65, false, false, 64, {65}},
        {64, false, false, 64, {}},
        {static_cast<int>(solveFrom) - 1, false, false, 0, callsOf(solveFrom - 1, false)},
        {static_cast<int>(solveFrom), false, false, 0, callsOf(solveFrom, true)},
        {ahead - 1, false, false, 0, {sweepBelow, moving - 1}},
        {ahead, false, false, 0, {prepare, sweep, chunks, moving}},
    };
    for (const Case& c : cases) {
        std::optional<scenes::EveryBlockHandedOut> everyBlock;
        if (c.everyBlock) everyBlock.emplace();
        const std::uint64_t correction = DynamicStepper::shareCorrectionWork.load();
        if (c.correctionFrom != 0) DynamicStepper::shareCorrectionWork.store(c.correctionFrom);
        DynamicWorld world;
        scenes::Configure(world);
        physics::CollisionWorld collision(4.0f);
        for (int i = 0; i < c.bodies; ++i) {
            DynamicBody ball = scenes::Ball({2.0f * static_cast<float>(i), 0.2f, 0.0f}, 0.2f, 0.0f);
            if (c.still) ball.motion = 2;
            scenes::Add(world, ball);
        }
        scenes::Floor(collision, 2.0f * static_cast<float>(c.bodies) + 10.0f);
        std::vector<std::uint64_t> counts;
        const physics::ParallelForHook hook = [&](std::uint64_t count,
                                                  const std::function<void(std::uint64_t)>& body) {
            counts.push_back(count);
            for (std::uint64_t i = count; i > 0; --i) body(i - 1);
        };
        world.Step(collision, scenes::Tick, &hook);
        DynamicStepper::shareCorrectionWork.store(correction);
        EXPECT_EQ(counts, c.counts) << c.bodies << " corpos, limite " << c.correctionFrom;
        EXPECT_EQ(world.awakeBodies, c.still ? 0u : static_cast<std::uint64_t>(c.bodies));
    }
}

// A pyramid's pairs are the only work of its step worth a hand-out, and a
// few hundred of them alone do not pay for waking the workers: they are
// narrowed on the calling thread, and the step calls the hook not at all.
// From as many pairs as the limit for pairs alone, they go to the hook.
TEST(PhysicsStep, AFewHundredPairsAloneAreNarrowedOnTheCallingThread) {
    using physics::DynamicStepper;
    for (const bool many : {false, true}) {
        DynamicWorld world;
        scenes::Configure(world);
        physics::CollisionWorld collision(4.0f);
        scenes::Floor(collision);
        scenes::Pyramid(world, 20);
        world.Step(collision, scenes::Tick);
        const std::uint64_t pairs = world.candidatePairs;
        ASSERT_GE(pairs, DynamicStepper::narrowAheadPairs.load());
        ASSERT_LT(pairs, DynamicStepper::narrowAlonePairs.load());
        ASSERT_LT(world.slots.size(), DynamicStepper::gatherAheadBodies.load());
        // Lowered below the pyramid's pairs, every hand-out kept whatever it took.
        const std::uint64_t alone = DynamicStepper::narrowAlonePairs.load();
        const bool gauged = DynamicStepper::gaugeHandOuts.load();
        if (many) {
            DynamicStepper::narrowAlonePairs.store(pairs / 2);
            DynamicStepper::gaugeHandOuts.store(false);
        }
        std::vector<std::uint64_t> counts;
        const physics::ParallelForHook hook = [&](std::uint64_t count,
                                                  const std::function<void(std::uint64_t)>& body) {
            if (count != 0) counts.push_back(count);
            for (std::uint64_t i = 0; i < count; ++i) body(i);
        };
        for (int i = 0; i < 10; ++i) world.Step(collision, scenes::Tick, &hook);
        DynamicStepper::narrowAlonePairs.store(alone);
        DynamicStepper::gaugeHandOuts.store(gauged);
        EXPECT_EQ(world.awakeBodies, 210u);
        if (!many) {
            EXPECT_TRUE(counts.empty()) << counts.size() << " chamadas";
        } else {
            EXPECT_EQ(counts, std::vector<std::uint64_t>(10, (world.candidatePairs + 31) / 32));
        }
    }
}

// A phase whose hand-outs lose stays on the calling thread. Here the hook
// runs every index on the calling thread, one after another, and then holds
// that thread twice as long again, as when a woken worker took its core: so
// every hand-out takes three times its indices' times or more, whatever the
// machine's speed. Each of the four phases that a world of that many
// rolling balls hands out (the bodies' blocks, the sweep, static gathering
// and the islands) goes to the hook at the first step, again 8 steps later
// and then 32 steps after that, and the world steps to the serial step's
// bytes all along.
TEST(PhysicsStep, PhasesWhoseHandOutsLoseStayOnTheCallingThread) {
    const int balls = static_cast<int>(physics::DynamicStepper::gatherAheadBodies.load());
    ASSERT_GE(static_cast<std::uint64_t>(balls),
              physics::DynamicStepper::prepareAheadBodies.load());
    ASSERT_GT(static_cast<std::uint64_t>(balls), physics::DynamicStepper::shareSolveWork.load());
    auto build = [&](DynamicWorld& world) {
        physics::DynamicSettings settings;
        settings.gravity = 20.0f;
        // Never still, never asleep: every phase has its work every step.
        settings.restVelocity = 0.0f;
        settings.angularRestVelocity = 0.0f;
        std::string error;
        ASSERT_TRUE(world.Configure(settings, error)) << error;
        for (int i = 0; i < balls; ++i) {
            DynamicBody ball = scenes::Ball({2.0f * static_cast<float>(i), 0.2f, 0.0f}, 0.2f, 0.0f);
            ball.velocity = {1.0f, 0.0f, 0.0f};
            scenes::Add(world, ball);
        }
    };
    DynamicWorld serial;
    DynamicWorld threaded;
    build(serial);
    build(threaded);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision, 2.0f * static_cast<float>(balls) + 20.0f);
    int handOuts = 0;
    const physics::ParallelForHook hook = [&](std::uint64_t count,
                                              const std::function<void(std::uint64_t)>& body) {
        if (count != 0) ++handOuts;
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < count; ++i) body(i);
        std::this_thread::sleep_for(2 * (std::chrono::steady_clock::now() - start));
    };
    std::vector<int> perStep;
    std::vector<int> expected;
    for (int i = 0; i < 45; ++i) {
        handOuts = 0;
        serial.Step(collision, scenes::Tick);
        threaded.Step(collision, scenes::Tick, &hook);
        ASSERT_EQ(Bytes(serial), Bytes(threaded)) << "step " << i;
        perStep.push_back(handOuts);
        expected.push_back(i == 0 || i == 8 || i == 40 ? 4 : 0);
    }
    EXPECT_EQ(perStep, expected);
    EXPECT_EQ(threaded.awakeBodies, static_cast<std::uint64_t>(balls));
}

// A floor of two triangles and flat terrain over several cells both give a
// resting box one static constraint of four points.
TEST(PhysicsStep, CoplanarStaticContactsMergeIntoOneManifold) {
    for (const bool terrain : {false, true}) {
        DynamicWorld world;
        scenes::Configure(world);
        physics::CollisionWorld collision(4.0f);
        if (terrain) {
            collision.height = [](float, float) { return 0.0f; };
            collision.terrainStep = 0.2f;
        } else {
            scenes::Floor(collision);
        }
        const auto id = scenes::Add(world, scenes::Box({0.1f, 0.3f, 0.1f}, {0.25f, 0.25f, 0.25f}));
        for (int i = 0; i < 20; ++i) world.Step(collision, scenes::Tick);
        EXPECT_EQ(world.contactConstraints, 1u) << terrain;
        EXPECT_EQ(world.contactPoints, 4u) << terrain;
        EXPECT_NEAR(world.Get(id).position.y, 0.25f, 0.01f) << terrain;
    }
}

// One box after a step, with a contact point under it against the static
// world and a remembered record of that contact, for the warm start's cases.
struct BoxOnTheWorld {
    DynamicWorld world;
    physics::CollisionWorld collision{4.0f};
    Vec3 position;

    BoxOnTheWorld() {
        scenes::Configure(world);
        const auto id = scenes::Add(world, scenes::Box({0.0f, 5.0f, 0.0f}, {0.25f, 0.25f, 0.25f}));
        world.Step(collision, scenes::Tick);
        position = world.Get(id).position;
    }
    static physics::ContactManifold Under(Vec3 position) {
        physics::ContactManifold manifold;
        manifold.normal = {0.0f, -1.0f, 0.0f};
        manifold.count = 1;
        manifold.points[0].pointA = position + Vec3{0.0f, -0.25f, 0.0f};
        manifold.points[0].pointB = manifold.points[0].pointA;
        return manifold;
    }
    DynamicWorld::Cached Record(std::uint32_t feature, Vec3 localA, float normalImpulse) const {
        DynamicWorld::Cached record;
        record.a = 0;
        record.b = physics::StaticWorldSlot;
        record.feature = feature;
        record.normal = {0.0f, -1.0f, 0.0f};
        record.count = 1;
        record.points[0].localA = localA;
        record.points[0].localB = position + localA;
        record.points[0].normalImpulse = normalImpulse;
        return record;
    }
};

// Remembered impulses pass to a new point within the break distance; a
// remembered point beyond it that still touches comes back as a point of its own.
TEST(PhysicsStep, WarmStartMatchesWithinTheBreakDistanceAndKeepsLostPoints) {
    for (const float offset : {0.029f, 0.03f}) {
        BoxOnTheWorld box;
        DynamicWorld& world = box.world;
        physics::DynamicStepper stepper(world, box.collision, scenes::Tick, *world.scratch,
                                        nullptr);
        world.scratch->constraints.clear();
        stepper.Push(0, physics::StaticWorldSlot, 0, 0, 7, BoxOnTheWorld::Under(box.position));
        ASSERT_EQ(world.scratch->constraints.size(), 1u);

        DynamicWorld::Cached record = box.Record(7, Vec3{offset, -0.25f, 0.0f}, 5.0f);
        record.points[0].tangentImpulse1 = 0.5f;
        world.contacts = {record};
        stepper.WarmStart({0});
        const physics::Constraint& c = world.scratch->constraints[0];
        if (offset < 0.03f) {
            ASSERT_EQ(c.count, 1);
            EXPECT_EQ(c.points[0].normalImpulse, 5.0f);
            EXPECT_EQ(c.points[0].tangentImpulse1, 0.5f);
        } else {
            ASSERT_EQ(c.count, 2);
            EXPECT_EQ(c.points[0].normalImpulse, 0.0f);
            EXPECT_EQ(c.points[1].normalImpulse, 5.0f);
            EXPECT_EQ(c.points[1].localA.x, offset);
            EXPECT_EQ(c.touching, 1);
        }
    }
}

// Each constraint finds its own remembered record, or none, whatever order
// the list gives the constraints in: the step's lists ascend, and a search
// that goes on from the last record found must start again on a key below it.
TEST(PhysicsStep, WarmStartFindsEachRecordWhateverTheListOrder) {
    BoxOnTheWorld box;
    DynamicWorld& world = box.world;
    // Constraints of features 1, 3, ..., 15; records of every feature up to
    // 17 but those of 1, 5, 9 and 13, so half the constraints have a record
    // and records of other keys lie between them.
    auto remembered = [](std::uint32_t feature) { return feature % 4 != 1; };
    std::vector<DynamicWorld::Cached> cache;
    for (std::uint32_t feature = 0; feature <= 17; ++feature) {
        if (!remembered(feature)) continue;
        cache.push_back(box.Record(feature, Vec3{0.0f, -0.25f, 0.0f}, static_cast<float>(feature)));
    }
    const std::vector<std::vector<std::uint64_t>> orders = {{0, 1, 2, 3, 4, 5, 6, 7},
                                                            {7, 6, 5, 4, 3, 2, 1, 0},
                                                            {3, 0, 6, 1, 7, 2, 5, 4},
                                                            {5, 5, 1},
                                                            {7},
                                                            {}};
    for (const std::vector<std::uint64_t>& order : orders) {
        physics::DynamicStepper stepper(world, box.collision, scenes::Tick, *world.scratch,
                                        nullptr);
        world.scratch->constraints.clear();
        for (std::uint32_t i = 0; i < 8; ++i) {
            stepper.Push(0, physics::StaticWorldSlot, 0, 0, 2 * i + 1,
                         BoxOnTheWorld::Under(box.position));
        }
        ASSERT_EQ(world.scratch->constraints.size(), 8u);
        world.contacts = cache;
        stepper.WarmStart(order);
        for (std::uint64_t i = 0; i < 8; ++i) {
            const physics::Constraint& c = world.scratch->constraints[i];
            const bool listed = std::find(order.begin(), order.end(), i) != order.end();
            const float expected =
                listed && remembered(c.feature) ? static_cast<float>(c.feature) : 0.0f;
            ASSERT_EQ(c.count, 1) << i;
            EXPECT_EQ(c.points[0].normalImpulse, expected)
                << "constraint " << i << ", list of " << order.size();
        }
    }
}

// Where terrain grid indices pass 2^24 a float counter could no longer
// advance; that terrain is skipped instead of walked forever.
TEST(PhysicsStep, TerrainBeyondTheGridIndexRangeIsSkipped) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    collision.height = [](float, float) { return 0.0f; };
    collision.terrainStep = 0.0005f;
    const auto far = scenes::Add(world, scenes::Ball({9000.0f, 0.3f, 0.0f}, 0.25f, 0.0f));
    for (int i = 0; i < 30; ++i) world.Step(collision, scenes::Tick);
    EXPECT_LT(world.Get(far).position.y, 0.0f);
}

// Changes to a world at rest must reach the next step: stepped on, the world
// gives the bytes a fresh copy of it gives, which starts from nothing.
TEST(PhysicsStep, AWorldAtRestChangedStepsAsAFreshCopyOfIt) {
    DynamicWorld world;
    scenes::Configure(world);
    physics::CollisionWorld collision(4.0f);
    scenes::Floor(collision);
    const auto ids = scenes::Stack(world, 3, 0.0f);
    const auto side = scenes::Add(world, scenes::Ball({2.0f, 0.25f, 0.0f}, 0.25f, 0.0f));
    scenes::Add(world, scenes::Ball({2.0f, 0.25f, 1.0f}, 0.25f, 0.0f));
    for (int i = 0; i < 400; ++i) world.Step(collision, scenes::Tick);
    ASSERT_EQ(world.awakeBodies, 0u);

    const std::vector<std::function<void()>> changes = {
        [&] {
            EXPECT_TRUE(world.Teleport(ids[2], {0.1f, 1.3f, 0.0f}, {0.0f, 0.383f, 0.0f, 0.924f}));
        },
        // Into the other ball without changing the order along x.
        [&] {
            EXPECT_TRUE(world.Teleport(side, {2.0f, 0.25f, 0.55f}));
        },
        [&] { EXPECT_TRUE(world.Remove(ids[1])); },
        [&] {
            scenes::Add(world, scenes::Ball({-1.0f, 0.25f, 0.0f}, 0.25f, 0.0f));
        },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        // Every change lands on a world asleep long enough to reuse what it found.
        for (int i = 0; i < 300 && world.awakeBodies != 0; ++i) world.Step(collision, scenes::Tick);
        for (int i = 0; i < 3; ++i) world.Step(collision, scenes::Tick);
        ASSERT_EQ(world.awakeBodies, 0u) << "change " << k;
        changes[k]();
        DynamicWorld fresh;
        std::string error;
        ASSERT_TRUE(fresh.Load(Bytes(world), error)) << error;
        for (int i = 0; i < 40; ++i) {
            world.Step(collision, scenes::Tick);
            fresh.Step(collision, scenes::Tick);
            ASSERT_EQ(Bytes(world), Bytes(fresh)) << "change " << k << " step " << i;
        }
    }
}

// The contact memory is rebuilt every step into a list that keeps the last
// steps' records until each is written over. Whether nothing is kept (every
// body awake) or some bodies sleep, and whatever the count of contacts does
// (fewer after removals, other keys after a teleport, more after additions),
// on one thread or with the records written on other threads, the memory and
// every step after it are those of a fresh copy of the world.
TEST(PhysicsStep, TheContactMemoryAfterItsCountChangesIsAFreshCopys) {
    const physics::ParallelForHook& threads = ReverseRunsOnThreads();
    struct Change {
        const char* name;
        std::function<void(DynamicWorld&, const std::vector<physics::DynamicBodyId>&)> apply;
    };
    const std::vector<Change> changes = {
        {"the upper rows removed",
         [](DynamicWorld& w, const std::vector<physics::DynamicBodyId>& ids) {
             for (std::size_t i = 9; i < ids.size(); ++i) EXPECT_TRUE(w.Remove(ids[i]));
         }},
        {"a stack moved into the air",
         [](DynamicWorld& w, const std::vector<physics::DynamicBodyId>& ids) {
             for (std::size_t i = 0; i < 5; ++i) {
                 EXPECT_TRUE(
                     w.Teleport(ids[i], {-3.0f, 2.0f + 0.6f * static_cast<float>(i), 2.0f}));
             }
         }},
        {"boxes added on top",
         [](DynamicWorld& w, const std::vector<physics::DynamicBodyId>&) {
             for (int i = 0; i < 6; ++i) {
                 scenes::Add(w, scenes::Box({0.52f * static_cast<float>(i % 3) - 0.52f,
                                             3.3f + 0.5f * static_cast<float>(i / 3), 0.0f},
                                            {0.25f, 0.25f, 0.25f}));
             }
         }},
    };
    for (const bool sleeps : {false, true}) {
        for (const physics::ParallelForHook* hook :
             {static_cast<const physics::ParallelForHook*>(nullptr), &threads}) {
            for (const Change& change : changes) {
                SCOPED_TRACE(std::string(change.name) + (sleeps ? ", sleeping" : ", awake") +
                             (hook != nullptr ? ", threads" : ", one thread"));
                DynamicWorld world;
                physics::DynamicSettings settings;
                settings.gravity = 20.0f;
                if (!sleeps) settings.stepsUntilSleep = 100000;
                std::string error;
                ASSERT_TRUE(world.Configure(settings, error)) << error;
                physics::CollisionWorld collision(4.0f);
                scenes::Floor(collision);
                std::vector<physics::DynamicBodyId> ids = scenes::Stack(world, 5, 3.0f);
                const std::vector<physics::DynamicBodyId> rows = scenes::Pyramid(world, 6);
                ids.insert(ids.end(), rows.begin(), rows.end());
                for (int i = 0; i < 60; ++i) world.Step(collision, scenes::Tick, hook);
                const std::size_t before = world.contacts.size();
                change.apply(world, ids);
                DynamicWorld fresh;
                ASSERT_TRUE(fresh.Load(Bytes(world), error)) << error;
                std::size_t least = before;
                std::size_t most = before;
                for (int i = 0; i < 30; ++i) {
                    world.Step(collision, scenes::Tick, hook);
                    fresh.Step(collision, scenes::Tick, hook);
                    ASSERT_EQ(Bytes(world), Bytes(fresh)) << "step " << i;
                    least = std::min(least, world.contacts.size());
                    most = std::max(most, world.contacts.size());
                }
                EXPECT_GT(before, 0u);
                EXPECT_NE(least, most);
            }
        }
    }
}

// Each step takes every body's world centre of mass once, with the body's
// other per-step entries, for the manifolds of all its contacts. A body that
// only slides between steps keeps its rotation, and with it its inertia
// entry from the step before; its centre must still follow its position.
// Compounds (their centre off their origin) and boxes resting on them are
// slid or turned between steps, and every step must give a fresh copy's bytes.
TEST(PhysicsStep, ABodySlidOrTurnedBetweenStepsStepsAsAFreshCopy) {
    const physics::ParallelForHook threads = [](std::uint64_t count,
                                                const std::function<void(std::uint64_t)>& body) {
        std::vector<std::thread> started;
        for (std::uint64_t start = 0; start < count; start += 2) {
            started.emplace_back([&body, start, end = std::min(count, start + 2)] {
                for (std::uint64_t i = start; i < end; ++i) body(i);
            });
        }
        for (std::thread& thread : started) thread.join();
    };
    struct Move {
        const char* name;
        bool turn;
        Vec3 by;
    };
    const Move moves[] = {{"slid along x", false, {0.3f, 0.0f, 0.0f}},
                          {"slid along z", false, {0.0f, 0.0f, -0.2f}},
                          {"turned in place", true, {0.0f, 0.0f, 0.0f}},
                          {"slid and turned", true, {-0.25f, 0.0f, 0.1f}}};
    for (const physics::ParallelForHook* hook :
         {static_cast<const physics::ParallelForHook*>(nullptr), &threads}) {
        for (const Move& move : moves) {
            SCOPED_TRACE(std::string(move.name) + (hook != nullptr ? ", threads" : ", one thread"));
            DynamicWorld world;
            scenes::Configure(world);
            physics::CollisionWorld collision(4.0f);
            scenes::Floor(collision);
            std::vector<physics::DynamicBodyId> moved;
            for (int i = 0; i < 3; ++i) {
                const float x = 2.0f * static_cast<float>(i);
                DynamicBody compound = scenes::Compound({x, 0.35f, 0.0f});
                compound.angularVelocity = {};
                moved.push_back(scenes::Add(world, compound));
                scenes::Add(world, scenes::Box({x, 0.75f, 0.0f}, {0.2f, 0.2f, 0.2f}));
            }
            for (int round = 0; round < 4; ++round) {
                // At rest first: a resting body's rotation, and so its inertia
                // entry, holds from step to step.
                for (int i = 0; i < 600 && (i == 0 || world.awakeBodies != 0); ++i) {
                    world.Step(collision, scenes::Tick, hook);
                }
                ASSERT_EQ(world.awakeBodies, 0u) << "round " << round;
                for (const physics::DynamicBodyId id : moved) {
                    const DynamicBody& body = world.Get(id);
                    const Vec3 to = body.position + move.by;
                    if (move.turn) {
                        EXPECT_TRUE(world.Teleport(id, to, {0.0f, 0.259f, 0.0f, 0.966f}));
                    } else {
                        EXPECT_TRUE(world.Teleport(id, to));
                    }
                    world.Wake(id);
                }
                DynamicWorld fresh;
                std::string error;
                ASSERT_TRUE(fresh.Load(Bytes(world), error)) << error;
                for (int i = 0; i < 3; ++i) {
                    world.Step(collision, scenes::Tick, hook);
                    fresh.Step(collision, scenes::Tick, hook);
                    ASSERT_EQ(Bytes(world), Bytes(fresh)) << "round " << round << " step " << i;
                }
                EXPECT_GT(world.contacts.size(), 3u);
            }
        }
    }
}

// Equal keys keep their order, whatever cycles the sorted positions form and
// however many sorted runs the list holds.
TEST(PhysicsStep, SortingKeepsEqualItemsInTheirOrder) {
    std::vector<std::vector<int>> keys = {
        {},
        {1},
        {1, 2, 3},
        {3, 2, 1},
        {2, 1, 2, 1, 2, 1},
        {5, 0, 5, 0, 4, 4, 1, 9, 0},
        // Two and three runs whose keys tie across them, as pairs then statics.
        {0, 1, 1, 3, 5, 0, 1, 3, 3, 6},
        {2, 4, 4, 1, 1, 4, 0, 2, 4, 9}};
    std::uint32_t seed = 12345u;
    for (const std::size_t size : {33u, 1000u}) {
        std::vector<int> list;
        for (std::size_t i = 0; i < size; ++i) {
            seed = seed * 1664525u + 1013904223u;
            list.push_back(static_cast<int>((seed >> 16) % 17u));
        }
        keys.push_back(list);
    }
    // One buffer for every list, as the step reuses it, left longer or shorter.
    std::vector<std::uint32_t> order;
    for (const auto& list : keys) {
        std::vector<std::pair<int, int>> items;
        for (std::size_t i = 0; i < list.size(); ++i) {
            items.emplace_back(list[i], static_cast<int>(i));
        }
        auto expected = items;
        auto less = [](const std::pair<int, int>& l, const std::pair<int, int>& r) {
            return l.first < r.first;
        };
        std::stable_sort(expected.begin(), expected.end(), less);
        physics::SortKeepingOrder(items, order, less);
        EXPECT_EQ(items, expected) << "list of " << list.size();
        // Merging the list's sorted runs gives the plain sort.
        std::vector<int> merged = list, buffer, sorted = list;
        physics::MergeRuns(merged, buffer);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(merged, sorted) << "list of " << list.size();
    }
}

// The step counts the points its shock passes take and the point solves they
// do: a contact on the world takes part only when its body also touches a
// body, every point is solved at least once in the first pass and at most
// four times in each, and the counts come back from islands solved on any
// thread, slabs included.
TEST(PhysicsStep, TheShockCountsFollowThePasses) {
    const scenes::SharedFrom sharedFrom(512);
    const scenes::FourWorkers workers;
    // The points of the contacts the passes take, by the rule above.
    auto takenPoints = [](const DynamicWorld& world) {
        const physics::StepScratch& sc = *world.scratch;
        std::vector<std::uint8_t> touchesBody(world.slots.size(), 0);
        for (const physics::Constraint& c : sc.constraints) {
            if (c.b == physics::StaticWorldSlot) continue;
            touchesBody[c.a] = 1;
            touchesBody[c.b] = 1;
        }
        std::uint64_t points = 0;
        for (const physics::Constraint& c : sc.constraints) {
            if (c.b != physics::StaticWorldSlot || touchesBody[c.a] != 0) {
                points += static_cast<std::uint64_t>(c.count);
            }
        }
        return points;
    };
    struct Case {
        const char* name;
        bool bowl;
        void (*bodies)(DynamicWorld&);
        int steps;
        bool shock;  // whether any contact takes part
    };
    const Case cases[] = {
        {"caixa sozinha", false,
         [](DynamicWorld& world) {
             scenes::Add(world, scenes::Box({0.0f, 0.25f, 0.0f}, {0.25f, 0.25f, 0.25f}));
         },
         20, false},
        {"pilha e caixa sozinha", false,
         [](DynamicWorld& world) {
             scenes::Stack(world, 3, 0.0f);
             scenes::Add(world, scenes::Box({3.0f, 0.25f, 0.0f}, {0.25f, 0.25f, 0.25f}));
         },
         20, true},
        {"pilha na tigela", true,
         [](DynamicWorld& world) {
             scenes::Crowd(world, 300, {-3.15f, 0.8f, -3.15f});
         },
         60, true},
    };
    for (const Case& c : cases) {
        physics::CollisionWorld collision(4.0f);
        if (c.bowl) {
            scenes::Bowl(collision);
        } else {
            scenes::Floor(collision);
        }
        DynamicWorld serial;
        DynamicWorld threaded;
        for (DynamicWorld* world : {&serial, &threaded}) {
            scenes::Configure(*world);
            // Kept awake, so that the last step still solves.
            world->settings.restVelocity = 0.0f;
            world->settings.angularRestVelocity = 0.0f;
            c.bodies(*world);
        }
        for (int i = 0; i < c.steps; ++i) {
            serial.Step(collision, scenes::Tick);
            threaded.Step(collision, scenes::Tick, &workers.hook);
        }
        const std::uint64_t passes = serial.settings.shockPropagationPasses;
        for (const DynamicWorld* world : {&serial, &threaded}) {
            SCOPED_TRACE(std::string(c.name) + (world == &serial ? ", uma thread" : ", threads"));
            ASSERT_GT(world->contactPoints, 0u);
            EXPECT_EQ(world->shockPoints, takenPoints(*world));
            EXPECT_EQ(world->shockPoints > 0, c.shock);
            EXPECT_GE(world->shockSolves, world->shockPoints);
            EXPECT_LE(world->shockSolves, 4 * passes * world->shockPoints);
            EXPECT_LE(world->shockFrozenSolves, world->shockSolves);
            // Resting boxes on boxes of lower levels are solved with those frozen.
            EXPECT_EQ(world->shockFrozenSolves > 0, c.shock);
        }
        EXPECT_EQ(threaded.shockPoints, serial.shockPoints) << c.name;
    }
}

// The position stage's iterations run one after another on the poses the
// last one left: three iterations in one call give the bytes of three calls
// of one. In each case a contact finds nothing to correct in the first
// iteration and only later, once another contact has moved or turned one of
// its bodies, so a contact passed over for having moved nothing must still
// be taken again once either of its bodies has changed in any bit.
TEST(PhysicsStep, ContactsFoundShallowAreCorrectedOnceAnotherMovesTheirBodies) {
    struct Link {
        std::uint32_t a;
        std::uint32_t b;
        Vec3 normal;
        Vec3 localA;
        Vec3 localB;  // a world point for the static world
    };
    struct Case {
        const char* name;
        std::vector<Vec3> positions;
        physics::Quat first;  // the rotation of body 0, the others unturned
        std::vector<Link> (*links)(const DynamicWorld&);
        std::uint32_t watched;    // a body that moves first in iteration `iteration`
        std::uint32_t iteration;  // of three
    };
    constexpr std::uint32_t none = physics::StaticWorldSlot;
    const Case cases[] = {
        // Contact 1 pushes body 1 down onto body 0, contact 0's lower body.
        {"corpo B empurrado",
         {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}},
         {},
         [](const DynamicWorld&) {
             return std::vector<Link>{
                 {0, 1, {0.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, -0.5f, 0.0f}},
                 {1, 2, {0.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, -1.0f, 0.0f}}};
         },
         0,
         1},
        // Contact 1 pushes body 1 up into body 2, contact 0's upper body.
        {"corpo A empurrado",
         {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}},
         {},
         [](const DynamicWorld&) {
             return std::vector<Link>{
                 {1, 2, {0.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, -0.5f, 0.0f}},
                 {0, 1, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, -0.5f, 0.0f}}};
         },
         2,
         1},
        // Contact 2 moves body 2 in the first iteration, contact 1 then body 1
        // in the second, and only in the third does contact 0 find body 1 in
        // body 0; in the second, contact 0's bodies were still as it left them.
        {"cadeia de tres",
         {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 3.0f, 0.0f}},
         {},
         [](const DynamicWorld&) {
             return std::vector<Link>{
                 {0, 1, {0.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, -0.5f, 0.0f}},
                 {1, 2, {0.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, -0.5f, 0.0f}},
                 {2, 3, {0.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, -1.0f, 0.0f}}};
         },
         0,
         2},
        // Body 0's rotation is not of unit norm. Contact 1 corrects it by less
        // than half a unit in the last place of its position, so the position
        // keeps its bits while the rotation is renormalised; the turned arm
        // then takes contact 0 past the slack.
        {"so a rotacao muda",
         {{1024.0f, 0.0f, 0.0f}},
         {0.0f, 0.9f * 0.70710677f, 0.0f, 0.9f * 0.70710677f},
         [](const DynamicWorld& world) {
             const DynamicBody& body = world.slots[0].body;
             const float slack = world.settings.penetrationSlack;
             const Vec3 arm{0.5f, 0.0f, 0.0f};
             const Vec3 before = body.rotation.Rotate(arm);
             const Vec3 after = body.rotation.Normalized().Rotate(arm);
             const Vec3 gap = after - before;
             // Along the axis the arm moves most on: shallow before, deep after.
             Vec3 normal{gap.x > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
             if (std::fabs(gap.z) > std::fabs(gap.x))
                 normal = {0.0f, 0.0f, gap.z > 0.0f ? 1.0f : -1.0f};
             const Vec3 middle = (before + after) * 0.5f;
             const Vec3 shallow = body.position + middle - normal * slack;
             // Contact 1's world point: the nearest to the centre, along x,
             // that is past the slack, so the push is a small fraction of
             // the position's last place.
             float x = body.position.x - slack;
             while (!((body.position.x - x) - slack > 0.0f)) x = std::nextafter(x, -2048.0f);
             return std::vector<Link>{{0, none, normal, arm, shallow},
                                      {0, none, {1.0f, 0.0f, 0.0f}, {}, {x, 0.0f, 0.0f}}};
         },
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&](DynamicWorld& world) {
            scenes::Configure(world);
            for (const Vec3& position : c.positions) {
                scenes::Add(world, scenes::Box(position, {0.25f, 0.25f, 0.25f}));
            }
            world.slots[0].body.rotation = c.first;
            // Made by the first step; these worlds are never stepped.
            world.scratch = std::make_unique<physics::StepScratch>();
            for (const Link& link : c.links(world)) {
                physics::Constraint& k = world.scratch->constraints.emplace_back();
                k.a = link.a;
                k.b = link.b;
                k.normal = link.normal;
                k.count = 1;
                k.points[0].localA = link.localA;
                k.points[0].localB = link.localB;
            }
        };
        DynamicWorld whole;
        DynamicWorld single;
        make(whole);
        make(single);
        ASSERT_EQ(whole.settings.positionIterations, 3u);
        std::vector<std::uint64_t> list(whole.scratch->constraints.size());
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = i;
        const std::vector<std::int32_t> levels(whole.slots.size(), 0);
        const physics::CollisionWorld collision(4.0f);
        physics::DynamicStepper(whole, collision, scenes::Tick, *whole.scratch, nullptr)
            .CorrectPositions(list, {}, levels);
        single.settings.positionIterations = 1;
        for (std::uint32_t it = 0; it < 3; ++it) {
            const Vec3 before = single.slots[c.watched].body.position;
            physics::DynamicStepper(single, collision, scenes::Tick, *single.scratch, nullptr)
                .CorrectPositions(list, {}, levels);
            const Vec3 after = single.slots[c.watched].body.position;
            const bool moved = before.x != after.x || before.y != after.y || before.z != after.z;
            if (it < c.iteration) {
                EXPECT_FALSE(moved) << "iteracao " << it;
            }
            if (it == c.iteration) {
                EXPECT_TRUE(moved) << "iteracao " << it;
            }
        }
        single.settings.positionIterations = 3;
        EXPECT_EQ(Bytes(whole), Bytes(single));
    }
}
