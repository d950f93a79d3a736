#pragma once
// Small worlds that drive every phase of the rigid-body step: a floor, a box
// pyramid, a stack, bouncing balls, hinges and sliders with limits and motors,
// a compound body, capsules on terrain and a crowd of mixed bodies.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/foundation/libm.h"
#include "core/physics/collision.h"
#include "core/physics/dynamic_world.h"
#include "core/physics/physics_step.h"

namespace scenes {

namespace physics = quorin::core::physics;
using physics::DynamicBody;
using physics::DynamicShape;
using physics::DynamicWorld;
using physics::Vec3;

inline constexpr float Tick = 1.0f / 60.0f;

// The island size from which the step shares an island's solve among its
// threads, set for one scope: the suites' worlds are far smaller than the
// islands shared by default.
class SharedFrom {
public:
    explicit SharedFrom(std::size_t contacts)
        : saved_(physics::DynamicStepper::spreadIslandContacts.exchange(contacts)) {}
    ~SharedFrom() { physics::DynamicStepper::spreadIslandContacts.store(saved_); }
    SharedFrom(const SharedFrom&) = delete;
    SharedFrom& operator=(const SharedFrom&) = delete;

private:
    std::size_t saved_;
};

// A scheduler of four compute threads and the step's parallel-for over it,
// as the suites that compare a threaded step with the serial one use.
struct FourWorkers {
    static quorin::core::jobs::SchedulerLimits Limits() {
        quorin::core::jobs::SchedulerLimits limits;
        limits.computeThreads = 4;
        return limits;
    }
    quorin::core::jobs::Scheduler scheduler{Limits()};
    const physics::ParallelForHook hook = [this](std::uint64_t count,
                                                 const std::function<void(std::uint64_t)>& body) {
        scheduler.ParallelFor(count, body);
    };
};

// Hands out to the hook every block the step can, for one scope: by default
// the step keeps small blocks (the bodies' inertia, integration and boxes,
// pairs narrowed ahead, static gathering of a few chunks, constraint records
// copied into sorted order, islands whose work beside the heaviest is small)
// on the calling thread, and the suites' worlds are small; and it keeps there
// a phase whose hand-outs lose, as those of small worlds may on a busy machine.
class EveryBlockHandedOut {
public:
    EveryBlockHandedOut()
        : pairs_(physics::DynamicStepper::narrowAheadPairs.exchange(64)),
          alone_(physics::DynamicStepper::narrowAlonePairs.exchange(64)),
          move_(physics::DynamicStepper::moveAheadRecords.exchange(
              2 * physics::DynamicStepper::MoveBlock)),
          gather_(physics::DynamicStepper::gatherAheadBodies.exchange(1)),
          solve_(physics::DynamicStepper::shareSolveWork.exchange(0)),
          correction_(physics::DynamicStepper::shareCorrectionWork.exchange(0)),
          prepare_(physics::DynamicStepper::prepareAheadBodies.exchange(1)),
          gauged_(physics::DynamicStepper::gaugeHandOuts.exchange(false)) {}
    ~EveryBlockHandedOut() {
        physics::DynamicStepper::gaugeHandOuts.store(gauged_);
        physics::DynamicStepper::prepareAheadBodies.store(prepare_);
        physics::DynamicStepper::gatherAheadBodies.store(gather_);
        physics::DynamicStepper::narrowAheadPairs.store(pairs_);
        physics::DynamicStepper::narrowAlonePairs.store(alone_);
        physics::DynamicStepper::moveAheadRecords.store(move_);
        physics::DynamicStepper::shareSolveWork.store(solve_);
        physics::DynamicStepper::shareCorrectionWork.store(correction_);
    }
    EveryBlockHandedOut(const EveryBlockHandedOut&) = delete;
    EveryBlockHandedOut& operator=(const EveryBlockHandedOut&) = delete;

private:
    std::uint64_t pairs_;
    std::uint64_t alone_;
    std::uint64_t move_;
    std::uint64_t gather_;
    std::uint64_t solve_;
    std::uint64_t correction_;
    std::uint64_t prepare_;
    bool gauged_;
};

inline void Configure(DynamicWorld& world, float gravity = 20.0f) {
    physics::DynamicSettings settings;
    settings.gravity = gravity;
    std::string error;
    ASSERT_TRUE(world.Configure(settings, error)) << error;
}

// A floor whose top face lies at y = 0.
inline void Floor(physics::CollisionWorld& collision, float half = 40.0f) {
    physics::Frame frame;
    frame.origin = {0.0f, -0.5f, 0.0f};
    physics::AddBox(collision, frame, {half, 0.5f, half});
}

inline physics::DynamicBodyId Add(DynamicWorld& world, DynamicBody body) {
    std::string error;
    const physics::DynamicBodyId id = world.Add(body, error);
    EXPECT_NE(id, 0u) << error;
    return id;
}

inline DynamicBody Box(Vec3 position, Vec3 half) {
    DynamicBody body;
    body.shape = DynamicShape::Box;
    body.half = half;
    body.position = position;
    return body;
}

inline DynamicBody Ball(Vec3 position, float radius, float bounce) {
    DynamicBody body;
    body.shape = DynamicShape::Sphere;
    body.half = {radius, radius, radius};
    body.position = position;
    body.bounce = bounce;
    return body;
}

// Rows of boxes, each row one shorter, half size 0.25 m.
inline std::vector<physics::DynamicBodyId> Pyramid(DynamicWorld& world, int levels,
                                                   float bounce = 0.2f) {
    std::vector<physics::DynamicBodyId> ids;
    for (int row = 0; row < levels; ++row) {
        for (int i = 0; i < levels - row; ++i) {
            const float x =
                (static_cast<float>(i) - 0.5f * static_cast<float>(levels - row - 1)) * 0.52f;
            DynamicBody box =
                Box({x, 0.25f + 0.5f * static_cast<float>(row), 0.0f}, {0.25f, 0.25f, 0.25f});
            box.bounce = bounce;
            ids.push_back(Add(world, box));
        }
    }
    return ids;
}

inline std::vector<physics::DynamicBodyId> Stack(DynamicWorld& world, int count, float x) {
    std::vector<physics::DynamicBodyId> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(Add(
            world, Box({x, 0.25f + 0.5f * static_cast<float>(i), 0.0f}, {0.25f, 0.25f, 0.25f})));
    }
    return ids;
}

// A hinge chain hanging from the world and a slider driven by its motor.
inline void Joints(DynamicWorld& world, Vec3 origin, int links) {
    std::string error;
    physics::DynamicBodyId previous = 0;
    for (int i = 0; i < links; ++i) {
        const Vec3 p{origin.x + 0.6f * static_cast<float>(i + 1), origin.y, origin.z};
        const physics::DynamicBodyId id = Add(world, Box(p, {0.25f, 0.1f, 0.1f}));
        physics::Joint joint;
        const Vec3 anchor{p.x - 0.3f, p.y, p.z};
        ASSERT_TRUE(world.MakeJoint(physics::JointType::Hinge, id, previous, anchor,
                                    {0.0f, 0.0f, 1.0f}, joint, error))
            << error;
        joint.limited = true;
        joint.lower = -0.8f;
        joint.upper = 0.8f;
        if (i == 0) {
            joint.motor = true;
            joint.motorSpeed = 1.0f;
            joint.motorMaxForce = 50.0f;
        }
        ASSERT_NE(world.AddJoint(joint, error), 0u) << error;
        previous = id;
    }
    const Vec3 s{origin.x, origin.y - 1.5f, origin.z};
    const physics::DynamicBodyId slide = Add(world, Box(s, {0.2f, 0.2f, 0.2f}));
    physics::Joint joint;
    ASSERT_TRUE(
        world.MakeJoint(physics::JointType::Slider, slide, 0, s, {1.0f, 0.0f, 0.0f}, joint, error))
        << error;
    joint.limited = true;
    joint.lower = -0.5f;
    joint.upper = 0.5f;
    joint.motor = true;
    joint.motorSpeed = 2.0f;
    joint.motorMaxForce = 100.0f;
    ASSERT_NE(world.AddJoint(joint, error), 0u) << error;
}

inline DynamicBody Compound(Vec3 position) {
    DynamicBody body;
    body.shape = DynamicShape::Compound;
    body.position = position;
    physics::ShapePart bar;
    bar.shape = DynamicShape::Box;
    bar.half = {0.6f, 0.1f, 0.1f};
    physics::ShapePart end;
    end.shape = DynamicShape::Sphere;
    end.half = {0.2f, 0.2f, 0.2f};
    end.position = {0.6f, 0.0f, 0.0f};
    body.parts = {bar, end};
    body.angularVelocity = {0.0f, 0.0f, 1.5f};
    return body;
}

// Gentle hills whose height stays within 0.3 m.
inline float Hills(float x, float z) {
    return 0.15f * quorin_libm_sinf(x * 0.7f) + 0.15f * quorin_libm_sinf(z * 0.5f);
}

// A bowl of static triangles, 12 m across, its lowest point at the origin.
inline void Bowl(physics::CollisionWorld& collision) {
    auto at = [](int i, int k) {
        const float x = static_cast<float>(i - 6);
        const float z = static_cast<float>(k - 6);
        return Vec3{x, 0.15f * (x * x + z * z), z};
    };
    for (int i = 0; i < 12; ++i) {
        for (int k = 0; k < 12; ++k) {
            collision.Add({at(i, k), at(i + 1, k + 1), at(i + 1, k)});
            collision.Add({at(i, k), at(i, k + 1), at(i + 1, k + 1)});
        }
    }
}

// Spheres, boxes, capsules and hulls on a grid, falling onto the floor.
inline void Crowd(DynamicWorld& world, int count, Vec3 origin) {
    std::string error;
    const std::uint32_t hull = world.AddConvexHull({{-0.2f, -0.2f, -0.2f},
                                                    {0.2f, -0.2f, -0.2f},
                                                    {0.0f, 0.25f, 0.0f},
                                                    {0.0f, -0.2f, 0.2f},
                                                    {0.05f, 0.0f, 0.05f}},
                                                   error);
    EXPECT_NE(hull, 0u) << error;
    const int side = 10;
    for (int i = 0; i < count; ++i) {
        const int layer = i / (side * side);
        const int cell = i % (side * side);
        const Vec3 p{origin.x + 0.7f * static_cast<float>(cell % side),
                     origin.y + 0.8f * static_cast<float>(layer),
                     origin.z + 0.7f * static_cast<float>(cell / side)};
        DynamicBody body;
        switch (i % 4) {
            case 0:
                body = Ball(p, 0.2f, 0.3f);
                break;
            case 1:
                body = Box(p, {0.2f, 0.15f, 0.25f});
                break;
            case 2:
                body = Ball(p, 0.15f, 0.1f);
                body.shape = DynamicShape::Capsule;
                body.half = {0.15f, 0.15f, 0.15f};
                break;
            default:
                body = Box(p, {0.2f, 0.2f, 0.2f});
                body.shape = DynamicShape::ConvexHull;
                body.hull = hull;
                break;
        }
        body.rotation = physics::Quat{0.0f, 0.0f, 0.0f, 1.0f};
        body.angularVelocity = {0.1f * static_cast<float>(i % 3), 0.0f, 0.0f};
        Add(world, body);
    }
}

}  // namespace scenes
