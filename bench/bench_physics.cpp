// The rigid-body step against Bullet on the same three scenes: a 20-level box
// pyramid, 1,000 mixed bodies falling on a static mesh and 200 hinges in
// chains, 600 steps of 1/60 s each, one thread on both sides. Ours also runs
// with 4 and with all worker threads, after a check that every thread count
// ends in the same bytes; the allocations of a warm step are counted.

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/foundation/libm.h"
#include "core/physics/collision.h"
#include "core/physics/dynamic_world.h"
#include "core/physics/physics_step.h"

namespace {

// Counts the calls of operator new while `g_counting` is on.
std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace physics = quorin::core::physics;
using physics::Vec3;

constexpr float kTick = 1.0f / 60.0f;
constexpr int kSteps = 600;
constexpr float kGravity = 20.0f;

enum Scene { Pyramid = 0, Crowd = 1, Hinges = 2 };
const char* const kSceneNames[] = {"piramide_210", "misto_1000", "dobradicas_200"};

// The static mesh under the crowd: a gently waved grid of 1 m cells, 48 m wide.
std::vector<physics::Triangle> GroundMesh() {
    std::vector<physics::Triangle> out;
    const int n = 48;
    auto h = [](int i, int k) {
        return 0.2f * quorin_libm_sinf(static_cast<float>(i) * 0.4f) *
               quorin_libm_cosf(static_cast<float>(k) * 0.3f);
    };
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            const float x0 = static_cast<float>(i - n / 2);
            const float z0 = static_cast<float>(k - n / 2);
            const Vec3 a{x0, h(i, k), z0};
            const Vec3 b{x0 + 1.0f, h(i + 1, k), z0};
            const Vec3 c{x0 + 1.0f, h(i + 1, k + 1), z0 + 1.0f};
            const Vec3 d{x0, h(i, k + 1), z0 + 1.0f};
            out.push_back({a, c, b});
            out.push_back({a, d, c});
        }
    }
    return out;
}

const std::vector<Vec3>& HullPoints() {
    static const std::vector<Vec3> points{{-0.2f, -0.2f, -0.2f}, {0.2f, -0.2f, -0.2f},
                                          {0.0f, 0.25f, 0.0f},   {0.0f, -0.2f, 0.2f},
                                          {0.15f, 0.1f, 0.1f},   {-0.1f, 0.05f, 0.15f}};
    return points;
}

// What both engines build: positions and kinds, so the scenes match.
struct BodyPlan {
    int kind;  // 0 sphere, 1 box, 2 capsule, 3 hull
    Vec3 position;
    Vec3 half;
};

std::vector<BodyPlan> Plans(Scene scene) {
    std::vector<BodyPlan> out;
    if (scene == Pyramid) {
        const int levels = 20;
        for (int row = 0; row < levels; ++row) {
            for (int i = 0; i < levels - row; ++i) {
                const float x =
                    (static_cast<float>(i) - 0.5f * static_cast<float>(levels - row - 1)) * 0.51f;
                out.push_back(
                    {1, {x, 0.25f + 0.5f * static_cast<float>(row), 0.0f}, {0.25f, 0.25f, 0.25f}});
            }
        }
    } else if (scene == Crowd) {
        const int side = 16;
        for (int i = 0; i < 1000; ++i) {
            const int layer = i / (side * side);
            const int cell = i % (side * side);
            const Vec3 p{-8.0f + 1.0f * static_cast<float>(cell % side),
                         1.0f + 1.0f * static_cast<float>(layer),
                         -8.0f + 1.0f * static_cast<float>(cell / side)};
            const int kind = i % 4;
            const Vec3 half = kind == 0   ? Vec3{0.2f, 0.2f, 0.2f}
                              : kind == 1 ? Vec3{0.2f, 0.15f, 0.25f}
                              : kind == 2 ? Vec3{0.15f, 0.15f, 0.15f}
                                          : Vec3{0.2f, 0.2f, 0.2f};
            out.push_back({kind, p, half});
        }
    } else {
        for (int chain = 0; chain < 20; ++chain) {
            for (int link = 0; link < 10; ++link) {
                out.push_back({1,
                               {0.6f * static_cast<float>(link + 1) - 3.0f, 8.0f,
                                1.0f * static_cast<float>(chain) - 10.0f},
                               {0.25f, 0.1f, 0.1f}});
            }
        }
    }
    return out;
}

struct Ours {
    physics::DynamicWorld world;
    physics::CollisionWorld collision{4.0f};
};

std::unique_ptr<Ours> BuildOurs(Scene scene) {
    auto ours = std::make_unique<Ours>();
    std::string error;
    physics::DynamicSettings settings;
    settings.gravity = kGravity;
    ours->world.Configure(settings, error);
    if (scene == Crowd) {
        for (const physics::Triangle& t : GroundMesh()) ours->collision.Add(t);
    } else {
        physics::Frame frame;
        frame.origin = {0.0f, -0.5f, 0.0f};
        physics::AddBox(ours->collision, frame, {50.0f, 0.5f, 50.0f});
    }
    const std::uint32_t hull = ours->world.AddConvexHull(HullPoints(), error);
    std::vector<physics::DynamicBodyId> ids;
    for (const BodyPlan& s : Plans(scene)) {
        physics::DynamicBody body;
        body.shape = s.kind == 0   ? physics::DynamicShape::Sphere
                     : s.kind == 1 ? physics::DynamicShape::Box
                     : s.kind == 2 ? physics::DynamicShape::Capsule
                                   : physics::DynamicShape::ConvexHull;
        body.hull = s.kind == 3 ? hull : 0;
        body.half = s.half;
        body.position = s.position;
        ids.push_back(ours->world.Add(body, error));
    }
    if (scene == Hinges) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const bool first = i % 10 == 0;
            const Vec3 p = ours->world.Get(ids[i]).position;
            physics::Joint joint;
            ours->world.MakeJoint(physics::JointType::Hinge, ids[i], first ? 0 : ids[i - 1],
                                  {p.x - 0.3f, p.y, p.z}, {0.0f, 0.0f, 1.0f}, joint, error);
            ours->world.AddJoint(joint, error);
        }
    }
    return ours;
}

struct Peer {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    std::unique_ptr<btTriangleMesh> mesh;

    ~Peer() {
        for (auto& c : constraints) world.removeConstraint(c.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }

    btRigidBody* AddBody(btCollisionShape* shape, float mass, const btVector3& at) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = 0.5f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
};

std::unique_ptr<Peer> BuildPeer(Scene scene) {
    auto peer = std::make_unique<Peer>();
    peer->world.setGravity(btVector3(0, -kGravity, 0));
    if (scene == Crowd) {
        peer->mesh = std::make_unique<btTriangleMesh>();
        for (const physics::Triangle& t : GroundMesh()) {
            peer->mesh->addTriangle(btVector3(t.a.x, t.a.y, t.a.z), btVector3(t.b.x, t.b.y, t.b.z),
                                    btVector3(t.c.x, t.c.y, t.c.z));
        }
        peer->shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(peer->mesh.get(), true));
        peer->AddBody(peer->shapes.back().get(), 0.0f, btVector3(0, 0, 0));
    } else {
        peer->shapes.push_back(std::make_unique<btBoxShape>(btVector3(50, 0.5f, 50)));
        peer->AddBody(peer->shapes.back().get(), 0.0f, btVector3(0, -0.5f, 0));
    }
    auto hull = std::make_unique<btConvexHullShape>();
    for (const Vec3& p : HullPoints()) hull->addPoint(btVector3(p.x, p.y, p.z));
    btCollisionShape* hullShape = hull.get();
    peer->shapes.push_back(std::move(hull));
    std::vector<btRigidBody*> made;
    for (const BodyPlan& s : Plans(scene)) {
        btCollisionShape* shape = hullShape;
        if (s.kind != 3) {
            if (s.kind == 0) {
                peer->shapes.push_back(std::make_unique<btSphereShape>(s.half.x));
            } else if (s.kind == 1) {
                peer->shapes.push_back(
                    std::make_unique<btBoxShape>(btVector3(s.half.x, s.half.y, s.half.z)));
            } else {
                peer->shapes.push_back(std::make_unique<btCapsuleShape>(s.half.x, 2.0f * s.half.y));
            }
            shape = peer->shapes.back().get();
        }
        made.push_back(
            peer->AddBody(shape, 1.0f, btVector3(s.position.x, s.position.y, s.position.z)));
    }
    if (scene == Hinges) {
        for (std::size_t i = 0; i < made.size(); ++i) {
            const btVector3 axis(0, 0, 1);
            if (i % 10 == 0) {
                peer->constraints.push_back(
                    std::make_unique<btHingeConstraint>(*made[i], btVector3(-0.3f, 0, 0), axis));
            } else {
                peer->constraints.push_back(std::make_unique<btHingeConstraint>(
                    *made[i - 1], *made[i], btVector3(0.3f, 0, 0), btVector3(-0.3f, 0, 0), axis,
                    axis));
            }
            peer->world.addConstraint(peer->constraints.back().get(), true);
        }
    }
    return peer;
}

quorin::core::jobs::Scheduler& Workers(std::uint32_t threads) {
    static std::unique_ptr<quorin::core::jobs::Scheduler> made[65];
    if (!made[threads]) {
        quorin::core::jobs::SchedulerLimits limits;
        limits.computeThreads = threads;
        made[threads] = std::make_unique<quorin::core::jobs::Scheduler>(limits);
    }
    return *made[threads];
}

std::uint32_t AllThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1u : (n > 64 ? 64u : n);
}

physics::ParallelForHook HookFor(std::uint32_t threads) {
    quorin::core::jobs::Scheduler* scheduler = &Workers(threads);
    return [scheduler](std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
        scheduler->ParallelFor(count, body);
    };
}

// threads 0 steps with no hook, on the calling thread.
void BM_Quorin(benchmark::State& state) {
    const Scene scene = static_cast<Scene>(state.range(0));
    const std::uint32_t threads = static_cast<std::uint32_t>(state.range(1));
    const physics::ParallelForHook hook = threads == 0 ? nullptr : HookFor(threads);
    for (auto _ : state) {
        state.PauseTiming();
        auto ours = BuildOurs(scene);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) {
            ours->world.Step(ours->collision, kTick, threads == 0 ? nullptr : &hook);
        }
        benchmark::DoNotOptimize(ours->world.contactPoints);
        state.PauseTiming();
        ours.reset();
        state.ResumeTiming();
    }
}

void BM_Bullet(benchmark::State& state) {
    const Scene scene = static_cast<Scene>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto peer = BuildPeer(scene);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) peer->world.stepSimulation(kTick, 0, kTick);
        benchmark::DoNotOptimize(peer->world.getNumCollisionObjects());
        state.PauseTiming();
        peer.reset();
        state.ResumeTiming();
    }
}

void Register() {
    for (int scene = 0; scene < 3; ++scene) {
        const std::string name = kSceneNames[scene];
        benchmark::RegisterBenchmark(("BM_Bullet/" + name).c_str(), BM_Bullet)
            ->Args({scene})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        for (const std::uint32_t threads : {0u, 4u, AllThreads()}) {
            benchmark::RegisterBenchmark(
                ("BM_Quorin/" + name + "/threads:" + std::to_string(threads)).c_str(), BM_Quorin)
                ->Args({scene, static_cast<std::int64_t>(threads)})
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// Every thread count must end each scene in the same bytes, and a warm step
// should allocate nothing; both are printed before any timing.
bool CheckScenes() {
    bool same = true;
    for (int scene = 0; scene < 3; ++scene) {
        std::vector<std::uint8_t> reference;
        for (const std::uint32_t threads : {0u, 4u, AllThreads()}) {
            const physics::ParallelForHook hook = threads == 0 ? nullptr : HookFor(threads);
            auto ours = BuildOurs(static_cast<Scene>(scene));
            std::uint64_t allocations = 0;
            for (int i = 0; i < kSteps; ++i) {
                if (i == kSteps - 100) {
                    g_allocations = 0;
                    g_counting = true;
                }
                ours->world.Step(ours->collision, kTick, threads == 0 ? nullptr : &hook);
            }
            g_counting = false;
            allocations = g_allocations.load();
            std::vector<std::uint8_t> bytes;
            ours->world.Save(bytes);
            // A short fingerprint of the final bytes, so runs before and after a
            // change to the step can be compared by eye.
            std::uint64_t fingerprint = 0xcbf29ce484222325ull;
            for (const std::uint8_t byte : bytes) {
                fingerprint = (fingerprint ^ byte) * 0x100000001b3ull;
            }
            if (threads == 0) {
                reference = bytes;
            } else if (bytes != reference) {
                same = false;
                std::printf(
                    "%s: com %u threads o mundo termina com bytes diferentes dos de uma thread\n",
                    kSceneNames[scene], threads);
            }
            std::printf(
                "alocacoes por passo %s threads:%u: %.2f (ultimos 100 passos; acordados %llu, "
                "ilhas acordadas %llu; bytes finais %016llx)\n",
                kSceneNames[scene], threads, static_cast<double>(allocations) / 100.0,
                static_cast<unsigned long long>(ours->world.awakeBodies),
                static_cast<unsigned long long>(ours->world.awakeIslands),
                static_cast<unsigned long long>(fingerprint));
        }
    }
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    if (!CheckScenes()) {
        std::printf("fisica: resultados diferem entre numeros de threads; nada foi medido.\n");
        return 1;
    }
    Register();
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int scene = 0; scene < 3; ++scene) {
        const std::string name = kSceneNames[scene];
        const std::string one = "BM_Quorin/" + name + "/threads:0";
        quorin::bench::PrintRatioOf(reporter, name, "quorin/bullet", one, "BM_Bullet/" + name);
        for (const std::uint32_t threads : {4u, AllThreads()}) {
            const std::string many = "BM_Quorin/" + name + "/threads:" + std::to_string(threads);
            quorin::bench::PrintRatioOf(reporter, name + "_threads" + std::to_string(threads),
                                        "1thread/nthreads", one, many);
            const auto found = reporter.functions.find(many);
            if (found != reporter.functions.end()) {
                std::vector<double> perStep;
                for (double t : found->second.real) perStep.push_back(t / kSteps);
                quorin::bench::PrintSpread(
                    "ms por passo " + name + " threads:" + std::to_string(threads), perStep, 3);
            }
        }
        const auto found = reporter.functions.find(one);
        if (found != reporter.functions.end()) {
            std::vector<double> perStep;
            for (double t : found->second.real) perStep.push_back(t / kSteps);
            quorin::bench::PrintSpread("ms por passo " + name + " threads:1", perStep, 3);
        }
    }
    return 0;
}
