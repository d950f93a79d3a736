// A warm step reuses its working memory: once a scene has settled into the
// same set of contacts, stepping it (alone or through the scheduler's
// parallel-for) asks the heap for nothing, distance queries with penetration
// and the worker hand-off included.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "core/foundation/jobs.h"
#include "core/physics/collision.h"
#include "core/physics/dynamic_world.h"
#include "step_scenes.h"

namespace {

// Counts operator new on every thread while `counting` is on.
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace jobs = quorin::core::jobs;
namespace physics = quorin::core::physics;

TEST(PhysicsStepAllocations, AWarmStepAllocatesNothingWithOrWithoutWorkers) {
    // Every handed-out block must allocate nothing either.
    const scenes::EveryBlockHandedOut everyBlock;
    scenes::FourWorkers workers;
    const physics::ParallelForHook& hook = workers.hook;
    for (const physics::ParallelForHook* parallelFor :
         {static_cast<const physics::ParallelForHook*>(nullptr), &hook}) {
        SCOPED_TRACE(parallelFor == nullptr ? "one thread" : "four workers");
        physics::CollisionWorld collision{4.0f};
        physics::DynamicWorld world;
        // Nothing sleeps, so every warm step runs the whole pipeline.
        physics::DynamicSettings settings;
        settings.gravity = 20.0f;
        settings.stepsUntilSleep = 100000;
        std::string error;
        ASSERT_TRUE(world.Configure(settings, error)) << error;
        scenes::Floor(collision);
        scenes::Pyramid(world, 6);
        // Hulls and capsules resting on the floor and on each other go
        // through the penetration search; the hinges keep a motor turning.
        scenes::Crowd(world, 60, {3.0f, 0.5f, -3.0f});
        scenes::Joints(world, {-6.0f, 4.0f, 0.0f}, 6);

        for (int i = 0; i < 600; ++i) world.Step(collision, scenes::Tick, parallelFor);
        allocations = 0;
        counting = true;
        for (int i = 0; i < 60; ++i) world.Step(collision, scenes::Tick, parallelFor);
        counting = false;
        EXPECT_EQ(allocations.load(), 0u);
        EXPECT_GT(world.awakeBodies, 60u);
        EXPECT_GT(world.contactPoints, 60u);
    }
}

}  // namespace
