// The same worlds stepped with no parallel-for, with four worker threads and
// in a second process must agree in every byte of their snapshots and
// canonical states, tick after tick, and give pinned digests: of the last
// tick, and of the digests of every tick in turn.

#include <gtest/gtest.h>
#if defined(__unix__) || defined(__APPLE__)
#include <sys/wait.h>
#include <unistd.h>
#define QUORIN_TEST_FORK 1
#endif

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/jobs.h"
#include "core/foundation/sha256.h"
#include "core/physics/physics_step.h"
#include "tests/core/physics/step_scenes.h"

namespace physics = quorin::core::physics;
namespace jobs = quorin::core::jobs;
using physics::DynamicWorld;
using physics::Vec3;

namespace {

constexpr int Ticks = 200;
constexpr int DropTick = 150;

struct Scene {
    DynamicWorld world;
    physics::CollisionWorld collision{4.0f};
};

// Every phase at once: a pyramid, a stack that sleeps and is struck, bouncing
// balls, a hinge chain and a slider, a compound body, capsules on terrain.
void BuildEverything(Scene& s) {
    scenes::Configure(s.world);
    scenes::Floor(s.collision, 12.0f);
    s.collision.height = [](float x, float z) { return scenes::Hills(x, z) - 0.2f; };
    scenes::Pyramid(s.world, 6);
    scenes::Stack(s.world, 3, 5.0f);
    scenes::Add(s.world, scenes::Ball({-4.0f, 3.0f, 2.0f}, 0.25f, 1.0f));
    scenes::Add(s.world, scenes::Ball({-3.0f, 2.0f, 2.0f}, 0.25f, 0.5f));
    scenes::Joints(s.world, {-6.0f, 4.0f, -3.0f}, 4);
    scenes::Add(s.world, scenes::Compound({2.0f, 1.5f, 3.0f}));
    for (int i = 0; i < 3; ++i) {
        physics::DynamicBody capsule =
            scenes::Ball({20.0f + 1.3f * static_cast<float>(i), 1.0f, 0.5f}, 0.2f, 0.0f);
        capsule.shape = physics::DynamicShape::Capsule;
        capsule.half = {0.2f, 0.3f, 0.2f};
        scenes::Add(s.world, capsule);
    }
}

void BuildCrowd(Scene& s) {
    scenes::Configure(s.world);
    scenes::Floor(s.collision, 30.0f);
    scenes::Crowd(s.world, 100, {-3.0f, 0.5f, -3.0f});
}

// Mixed bodies poured into a bowl of static triangles, where they pile up and
// stay in contact with each other and with the mesh: one island large enough
// for its contacts to be solved by several threads at once.
void BuildHeap(Scene& s) {
    scenes::Configure(s.world);
    scenes::Bowl(s.collision);
    scenes::Crowd(s.world, 240, {-3.15f, 0.8f, -3.15f});
}

// Bodies the solver reads but does not move: a kinematic platform that
// slides and turns under a stack and a crowd, a kinematic paddle that sweeps
// through them, and a box held still by its own motion kind with boxes on it.
void BuildCarried(Scene& s) {
    scenes::Configure(s.world);
    scenes::Floor(s.collision, 20.0f);
    physics::DynamicBody platform = scenes::Box({0.0f, 0.3f, 0.0f}, {2.5f, 0.3f, 2.5f});
    platform.motion = static_cast<std::uint8_t>(physics::MotionKind::Kinematic);
    platform.velocity = {0.4f, 0.0f, 0.0f};
    platform.angularVelocity = {0.0f, 0.35f, 0.0f};
    scenes::Add(s.world, platform);
    for (int i = 0; i < 4; ++i) {
        scenes::Add(s.world, scenes::Box({-1.0f, 0.85f + 0.5f * static_cast<float>(i), 0.5f},
                                         {0.25f, 0.25f, 0.25f}));
    }
    scenes::Crowd(s.world, 24, {0.2f, 1.0f, -1.6f});
    physics::DynamicBody paddle = scenes::Box({-4.0f, 1.2f, 0.0f}, {0.2f, 0.5f, 1.5f});
    paddle.motion = static_cast<std::uint8_t>(physics::MotionKind::Kinematic);
    paddle.velocity = {1.2f, 0.0f, 0.0f};
    scenes::Add(s.world, paddle);
    physics::DynamicBody anvil = scenes::Box({6.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f});
    anvil.motion = static_cast<std::uint8_t>(physics::MotionKind::Static);
    scenes::Add(s.world, anvil);
    for (int i = 0; i < 3; ++i) {
        scenes::Add(s.world, scenes::Box({6.0f + 0.1f * static_cast<float>(i),
                                          1.25f + 0.5f * static_cast<float>(i), 0.0f},
                                         {0.25f, 0.25f, 0.25f}));
    }
}

using Builder = void (*)(Scene&);

struct Tick {
    std::vector<std::uint8_t> snapshot;
    quorin::core::Sha256Digest canonical{};
};

Tick Record(const DynamicWorld& world) {
    Tick t;
    world.Save(t.snapshot);
    quorin::core::CanonicalWriter writer;
    world.WriteDeterministicState(writer);
    t.canonical = quorin::core::HashSha256(writer.bytes.data(), writer.bytes.size());
    return t;
}

void Advance(Scene& s, int tick, const physics::ParallelForHook* hook) {
    if (tick == DropTick) {
        // Strikes the stack, which is asleep by now, and wakes it.
        scenes::Add(s.world, scenes::Ball({5.0f, 2.5f, 0.0f}, 0.2f, 0.0f));
    }
    s.world.Step(s.collision, scenes::Tick, hook);
}

// Both scenes one tick on, the first with no parallel-for and the second
// through `hook`, and the records of both after it.
std::pair<Tick, Tick> AdvanceBoth(Scene& serial, Scene& threaded, int tick,
                                  const physics::ParallelForHook& hook) {
    Advance(serial, tick, nullptr);
    Advance(threaded, tick, &hook);
    return {Record(serial.world), Record(threaded.world)};
}

// Whether two records hold the same snapshot and the same canonical state.
::testing::AssertionResult SameBytes(const Tick& a, const Tick& b) {
    if (a.snapshot != b.snapshot) return ::testing::AssertionFailure() << "snapshots differ";
    if (a.canonical != b.canonical) {
        return ::testing::AssertionFailure() << "canonical states differ";
    }
    return ::testing::AssertionSuccess();
}

// SHA-256 of every tick's snapshot and canonical bytes, in a fresh process.
std::vector<std::uint8_t> ChildDigests(Builder build) {
#if !defined(QUORIN_TEST_FORK)
    (void)build;
    return {};
#else
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Scene s;
        build(s);
        for (int tick = 0; tick < Ticks; ++tick) {
            Advance(s, tick, nullptr);
            const Tick t = Record(s.world);
            const auto snap = quorin::core::HashSha256(t.snapshot.data(), t.snapshot.size());
            if (write(fds[1], snap.data(), snap.size()) < 0) _exit(1);
            if (write(fds[1], t.canonical.data(), t.canonical.size()) < 0) _exit(1);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
#endif
}

}  // namespace

// The digests of the last tick's snapshot and canonical state, as the step
// gave them before any work on its speed: a faster step must keep every bit.
struct Pinned {
    Builder build;
    const char* snapshot;
    const char* canonical;
    const char* everyTick;  // SHA-256 of each tick's snapshot and canonical digests in turn
};
const Pinned kPinned[] = {
    {&BuildEverything, "ddddadd7d6d1226f243cc97d7b692a0673c2059e0a69349af1af5932c3a9d886",
     "6b9afcead48e66f8636287c21f1885b4ec27bdeaf49b497d8dffd90d4efee43d",
     "fd230f080841f51746bf90e3372e3e6be3e8f841e1d941e1abfdb056d5a88922"},
    {&BuildCrowd, "535f66e6e71f9b3827399cd8763265363563910fc8c05bc26e259fcb8c734257",
     "13a856fe0ba0f7932d2fe2f0e97b6fda0beab56d43ad3c813d9dbcbf99a5d7f1",
     "be14d737873e6ce6560394122e7c241c230f1790876d282a04c5941a5d5e4bf8"},
    {&BuildHeap, "9a30599ccd4728e69fea2b525a59781c4a2fdff0a546403a3b5f67dc97e408b4",
     "8a2043172aaa3756c40b4dc234c9353c86c01c7d409832ebd0c6196faa6b8c3e",
     "078c308154832e282dab81e052bf86d4b02cae4e60cbd6f9ee7d9feee86a592b"},
    {&BuildCarried, "01879fac9692ffad056dbe6945a2cecfa359511e5be30acd5c1c62221d5de355",
     "939c02863970a3728d271fe626317ca170e3d5658fd2855e5bc3990b8a7fde25",
     "5107818a6d9135e36bd705b71c7013cd73ef2a504f03f1e016fb6ef00a584e6c"},
};

TEST(PhysicsDeterminism, ThreadsAndProcessesAgreeEveryTick) {
    // The heap's island is far smaller than those the step shares among its
    // threads by default; shared, it must give the same bits all the same.
    const scenes::SharedFrom sharedFrom(512);
    const scenes::EveryBlockHandedOut everyBlock;
    for (const Pinned& pinned : kPinned) {
        const Builder build = pinned.build;
        // Where no second process can be started only the thread counts are compared.
        const std::vector<std::uint8_t> child = ChildDigests(build);
        const bool twoProcesses = !child.empty();
#if defined(QUORIN_TEST_FORK)
        ASSERT_EQ(child.size(), static_cast<std::size_t>(Ticks) * 64u);
#endif

        scenes::FourWorkers workers;
        const physics::ParallelForHook& hook = workers.hook;
        Scene serial;
        Scene threaded;
        build(serial);
        build(threaded);
        std::uint64_t constraints = 0;
        quorin::core::Sha256 everyTick;
        for (int tick = 0; tick < Ticks; ++tick) {
            const auto [a, b] = AdvanceBoth(serial, threaded, tick, hook);
            ASSERT_TRUE(SameBytes(a, b)) << "tick " << tick;
            if (twoProcesses) {
                const auto snap = quorin::core::HashSha256(a.snapshot.data(), a.snapshot.size());
                ASSERT_EQ(std::memcmp(snap.data(), child.data() + tick * 64, 32), 0)
                    << "tick " << tick;
                ASSERT_EQ(std::memcmp(a.canonical.data(), child.data() + tick * 64 + 32, 32), 0)
                    << "tick " << tick;
            }
            constraints += serial.world.contactConstraints;
            const auto snap = quorin::core::HashSha256(a.snapshot.data(), a.snapshot.size());
            everyTick.Update(snap.data(), snap.size());
            everyTick.Update(a.canonical.data(), a.canonical.size());
            if (tick == Ticks - 1) {
                EXPECT_EQ(quorin::core::ToHex(snap), pinned.snapshot);
                EXPECT_EQ(quorin::core::ToHex(a.canonical), pinned.canonical);
            }
        }
        EXPECT_EQ(quorin::core::ToHex(everyTick.Finish()), pinned.everyTick);
        EXPECT_GT(constraints, 0u);
    }
}

// With every block handed out but the position stage, whose limit the
// suite's worlds stay below, each island goes on from its velocity stage to
// moving its bodies, its position stage and its contact memory on the thread
// that solved it (but where a kinematic body under way touches islands, as
// in the carried scene, which keeps the phases apart). Every tick must still
// be the bytes of the step with no parallel-for, and the last the pinned ones.
TEST(PhysicsDeterminism, IslandsCorrectedWhereTheyAreSolvedAgreeEveryTick) {
    const std::uint64_t correction = physics::DynamicStepper::shareCorrectionWork.load();
    const scenes::EveryBlockHandedOut everyBlock;
    struct KeptCorrectionLimit {
        std::uint64_t saved;
        ~KeptCorrectionLimit() { physics::DynamicStepper::shareCorrectionWork.store(saved); }
    } kept{physics::DynamicStepper::shareCorrectionWork.exchange(correction)};
    scenes::FourWorkers workers;
    const physics::ParallelForHook& hook = workers.hook;
    for (const Pinned& pinned : kPinned) {
        Scene serial;
        Scene threaded;
        pinned.build(serial);
        pinned.build(threaded);
        for (int tick = 0; tick < Ticks; ++tick) {
            const auto [a, b] = AdvanceBoth(serial, threaded, tick, hook);
            ASSERT_TRUE(SameBytes(a, b)) << "tick " << tick;
            if (tick == Ticks - 1) {
                const auto snap = quorin::core::HashSha256(b.snapshot.data(), b.snapshot.size());
                EXPECT_EQ(quorin::core::ToHex(snap), pinned.snapshot);
                EXPECT_EQ(quorin::core::ToHex(b.canonical), pinned.canonical);
            }
        }
    }
}

// A heap poured into the bowl while a stack on a pad of its own sleeps, and a
// ball that strikes the stack: with pairs to narrow ahead, the static
// gathering of the moving bodies goes out in the same hand-out, and the step
// whose pairs wake the stack gathers again with the stack among them. Every
// tick must be the bytes of the step with no parallel-for.
TEST(PhysicsDeterminism, GatheringAheadOfAWakingPassAgreesEveryTick) {
    const scenes::EveryBlockHandedOut everyBlock;
    scenes::FourWorkers workers;
    const physics::ParallelForHook& hook = workers.hook;
    Scene serial;
    Scene threaded;
    for (Scene* s : {&serial, &threaded}) {
        scenes::Configure(s->world);
        scenes::Bowl(s->collision);
        physics::Frame pad;
        pad.origin = {20.0f, -0.5f, 0.0f};
        physics::AddBox(s->collision, pad, {2.0f, 0.5f, 2.0f});
        scenes::Stack(s->world, 3, 20.0f);
    }
    std::uint64_t woken = 0;
    for (int tick = 0; tick < 240; ++tick) {
        if (tick == 150) {
            ASSERT_EQ(serial.world.awakeBodies, 0u);
            for (Scene* s : {&serial, &threaded}) {
                scenes::Crowd(s->world, 240, {-3.15f, 0.8f, -3.15f});
                scenes::Add(s->world, scenes::Ball({20.0f, 4.0f, 0.0f}, 0.2f, 0.0f));
            }
        }
        const std::uint64_t awake = serial.world.awakeBodies;
        serial.world.Step(serial.collision, scenes::Tick, nullptr);
        threaded.world.Step(threaded.collision, scenes::Tick, &hook);
        if (tick > 150 && serial.world.awakeBodies > awake) ++woken;
        ASSERT_TRUE(SameBytes(Record(serial.world), Record(threaded.world))) << "tick " << tick;
    }
    EXPECT_GT(woken, 0u);
}

// The crowd falls onto the floor: nobody passes through it, the energy of
// motion and height never exceeds what the crowd started with, and bodies
// come to rest.
TEST(PhysicsDeterminism, TheCrowdSettlesWithoutTunnellingOrGainingEnergy) {
    Scene s;
    BuildCrowd(s);
    auto energy = [&]() {
        float total = 0.0f;
        for (const auto id : s.world.Ids()) {
            const auto& body = s.world.Get(id);
            total += body.mass *
                     (0.5f * physics::Dot(body.velocity, body.velocity) + 20.0f * body.position.y);
        }
        return total;
    };
    const float start = energy();
    for (int tick = 0; tick < 400; ++tick) {
        s.world.Step(s.collision, scenes::Tick);
        for (const auto id : s.world.Ids()) {
            ASSERT_GT(s.world.Get(id).position.y, 0.0f) << "tick " << tick;
        }
        ASSERT_LE(energy(), start * 1.01f) << "tick " << tick;
    }
    EXPECT_LT(s.world.awakeBodies, 100u);
}
