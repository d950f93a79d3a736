// The rigid-body step against Bullet on scenes whose bodies stay in contact:
// a 20-level pyramid of 210 one-metre boxes, 1,000 boxes, spheres and capsules
// poured into a static bowl-shaped mesh until they settle in a heap, and 200
// hinges in 20 chains, and 64 piles of 16 boxes, spheres and capsules, each
// dropped on the ground far from the others so that every pile is an island of
// its own. Each scene runs kept awake and with sleep, the sleep
// thresholds the same on both sides (0.08 m/s, 0.3 rad/s, 0.5 s); 600 steps of
// 1/60 s, 8 solver iterations, gravity 20 m/s^2, friction 0.5 and no bounce
// in both engines; Bullet also at 16 iterations, like for like with our 8
// velocity iterations and 8 shock passes. Bullet runs on one thread; ours on
// one thread (no parallel-for) and on the calling thread with 1, 2 and 4
// workers, after a check that every thread count ends in the same bytes. Runs are interleaved
// at random; each prints wall time and the whole process's CPU time, and the
// machine's load is printed before and after. Last, what one velocity
// iteration and one shock pass cost per contact point, and one point solve
// of a shock pass, which solves a point up to four times (`--custo_por_ponto`
// prints only that).
//
// `--carga=N` (N from 1 to 64) measures the same on a loaded machine: before
// anything else the program starts N busy loops, each a process of its own
// (so the process CPU time printed is still the bench's alone) pinned to one
// of the cores the program may run on, in turn; run under `taskset -c 10-14`
// with `--carga=5`, one busy loop on each of those five cores shares it with
// the calling thread and the workers. The loops end with the program. The
// cores and the loops are printed with the load.

#include <btBulletDynamicsCommon.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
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
// Out of line, so the compiler does not pair the replaced operator new with
// free() and warn about a mismatch that is not there.
namespace {
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }

namespace {

namespace physics = quorin::core::physics;
using physics::Vec3;

constexpr float kTick = 1.0f / 60.0f;
constexpr int kSteps = 600;
constexpr float kGravity = 20.0f;
constexpr int kIterations = 8;
// Sleep thresholds both engines get in the sleeping variants.
constexpr float kRestSpeed = 0.08f;   // m/s
constexpr float kRestTurn = 0.3f;     // rad/s
constexpr float kRestSeconds = 0.5f;  // 30 steps of 1/60 s
constexpr float kFriction = 0.5f;     // of every contact, in both engines

enum Scene { Pyramid = 0, Bowl = 1, Hinges = 2, Piles = 3 };
const char* const kSceneNames[] = {"piramide_210", "tigela_1000", "dobradicas_200", "pilhas_64"};
const char* const kVariantNames[] = {"acordados", "dormindo"};
constexpr int kSceneCount = 4;

// Workers of the scheduler behind our parallel-for, besides the calling
// thread, which claims indices too; 0 steps with no parallel-for at all.
const std::uint32_t kWorkers[] = {0u, 1u, 2u, 4u};

std::string Threads(std::uint32_t workers) { return std::to_string(workers + 1); }

// The static bowl: a paraboloid of 1 m cells 32 m across, 0.08 m rise per
// square metre from its centre (about 10 m high at the rim's middle).
std::vector<physics::Triangle> BowlMesh() {
    std::vector<physics::Triangle> out;
    const int n = 32;
    auto at = [](int i, int k) {
        const float x = static_cast<float>(i - 16);
        const float z = static_cast<float>(k - 16);
        return Vec3{x, 0.08f * (x * x + z * z), z};
    };
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            const Vec3 a = at(i, k);
            const Vec3 b = at(i + 1, k);
            const Vec3 c = at(i + 1, k + 1);
            const Vec3 d = at(i, k + 1);
            out.push_back({a, c, b});
            out.push_back({a, d, c});
        }
    }
    return out;
}

// What both engines build: positions and kinds, so the scenes match.
struct BodyPlan {
    int kind;  // 0 sphere, 1 box, 2 capsule
    Vec3 position;
    Vec3 half;
};

std::vector<BodyPlan> Plans(Scene scene) {
    std::vector<BodyPlan> out;
    if (scene == Pyramid) {
        // 1 m boxes, each row resting on the one below, 2 cm apart sideways.
        const int levels = 20;
        for (int row = 0; row < levels; ++row) {
            for (int i = 0; i < levels - row; ++i) {
                const float x =
                    (static_cast<float>(i) - 0.5f * static_cast<float>(levels - row - 1)) * 1.02f;
                out.push_back(
                    {1, {x, 0.5f + 1.0f * static_cast<float>(row), 0.0f}, {0.5f, 0.5f, 0.5f}});
            }
        }
    } else if (scene == Bowl) {
        // A 10 x 10 x 10 block of boxes, spheres and capsules 0.55 m apart,
        // poured from just above the bowl's floor; it settles in a heap there.
        for (int i = 0; i < 1000; ++i) {
            const int layer = i / 100;
            const int cell = i % 100;
            const Vec3 p{-2.475f + 0.55f * static_cast<float>(cell % 10),
                         1.0f + 0.55f * static_cast<float>(layer),
                         -2.475f + 0.55f * static_cast<float>(cell / 10)};
            const int kind = i % 3;
            const Vec3 half = kind == 0   ? Vec3{0.2f, 0.2f, 0.2f}
                              : kind == 1 ? Vec3{0.2f, 0.15f, 0.25f}
                                          : Vec3{0.12f, 0.12f, 0.12f};
            out.push_back({kind == 0 ? 0 : kind == 1 ? 1 : 2, p, half});
        }
    } else if (scene == Piles) {
        // An 8 x 8 grid of piles 5 m apart; each is 4 layers of 2 x 2 bodies
        // 0.45 m apart, the kinds mixed as in the bowl, so it tumbles into a
        // small heap that touches no other pile.
        for (int pile = 0; pile < 64; ++pile) {
            const float px = 5.0f * static_cast<float>(pile % 8) - 17.5f;
            const float pz = 5.0f * static_cast<float>(pile / 8) - 17.5f;
            for (int i = 0; i < 16; ++i) {
                const int layer = i / 4;
                const int cell = i % 4;
                const Vec3 p{px - 0.225f + 0.45f * static_cast<float>(cell % 2),
                             0.3f + 0.5f * static_cast<float>(layer),
                             pz - 0.225f + 0.45f * static_cast<float>(cell / 2)};
                const int kind = (pile + i) % 3;
                const Vec3 half = kind == 0   ? Vec3{0.2f, 0.2f, 0.2f}
                                  : kind == 1 ? Vec3{0.2f, 0.15f, 0.2f}
                                              : Vec3{0.12f, 0.12f, 0.12f};
                out.push_back({kind == 0 ? 0 : kind == 1 ? 1 : 2, p, half});
            }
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

std::unique_ptr<Ours> BuildOurs(Scene scene, bool sleeping) {
    auto ours = std::make_unique<Ours>();
    std::string error;
    physics::DynamicSettings settings;
    settings.gravity = kGravity;
    settings.velocityIterations = kIterations;
    if (sleeping) {
        settings.restVelocity = kRestSpeed;
        settings.angularRestVelocity = kRestTurn;
        settings.stepsUntilSleep = static_cast<std::uint32_t>(kRestSeconds / kTick + 0.5f);
    } else {
        // No speed is below zero, so nobody ever counts as still.
        settings.restVelocity = 0.0f;
        settings.angularRestVelocity = 0.0f;
    }
    if (!ours->world.Configure(settings, error)) {
        std::printf("fisica: configuracao recusada: %s\n", error.c_str());
        std::exit(1);
    }
    if (scene == Bowl) {
        for (const physics::Triangle& t : BowlMesh()) ours->collision.Add(t);
    } else {
        physics::Frame frame;
        frame.origin = {0.0f, -0.5f, 0.0f};
        physics::AddBox(ours->collision, frame, {50.0f, 0.5f, 50.0f});
    }
    std::vector<physics::DynamicBodyId> ids;
    for (const BodyPlan& s : Plans(scene)) {
        physics::DynamicBody body;
        body.shape = s.kind == 0   ? physics::DynamicShape::Sphere
                     : s.kind == 1 ? physics::DynamicShape::Box
                                   : physics::DynamicShape::Capsule;
        body.half = s.half;
        body.position = s.position;
        body.bounce = 0.0f;
        body.friction = kFriction;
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
    bool sleeping = false;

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
        // Bullet multiplies the two bodies' frictions; ours takes their
        // geometric mean. Both give kFriction this way. No bounce on either side.
        info.m_friction = std::sqrt(kFriction);
        info.m_restitution = 0.0f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* body = bodies.back().get();
        if (sleeping) {
            body->setSleepingThresholds(kRestSpeed, kRestTurn);
        } else if (mass > 0.0f) {
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        world.addRigidBody(body);
        return body;
    }
};

std::unique_ptr<Peer> BuildPeer(Scene scene, bool sleeping, int iterations = kIterations) {
    auto peer = std::make_unique<Peer>();
    peer->sleeping = sleeping;
    gDeactivationTime = kRestSeconds;
    peer->world.setGravity(btVector3(0, -kGravity, 0));
    peer->world.getSolverInfo().m_numIterations = iterations;
    if (scene == Bowl) {
        peer->mesh = std::make_unique<btTriangleMesh>();
        for (const physics::Triangle& t : BowlMesh()) {
            peer->mesh->addTriangle(btVector3(t.a.x, t.a.y, t.a.z), btVector3(t.b.x, t.b.y, t.b.z),
                                    btVector3(t.c.x, t.c.y, t.c.z));
        }
        peer->shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(peer->mesh.get(), true));
        peer->AddBody(peer->shapes.back().get(), 0.0f, btVector3(0, 0, 0));
    } else {
        peer->shapes.push_back(std::make_unique<btBoxShape>(btVector3(50, 0.5f, 50)));
        peer->AddBody(peer->shapes.back().get(), 0.0f, btVector3(0, -0.5f, 0));
    }
    std::vector<btRigidBody*> made;
    for (const BodyPlan& s : Plans(scene)) {
        if (s.kind == 0) {
            peer->shapes.push_back(std::make_unique<btSphereShape>(s.half.x));
        } else if (s.kind == 1) {
            peer->shapes.push_back(
                std::make_unique<btBoxShape>(btVector3(s.half.x, s.half.y, s.half.z)));
        } else {
            peer->shapes.push_back(std::make_unique<btCapsuleShape>(s.half.x, 2.0f * s.half.y));
        }
        made.push_back(peer->AddBody(peer->shapes.back().get(), 1.0f,
                                     btVector3(s.position.x, s.position.y, s.position.z)));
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

quorin::core::jobs::Scheduler& Workers(std::uint32_t workers) {
    static std::unique_ptr<quorin::core::jobs::Scheduler> made[5];
    if (!made[workers]) {
        quorin::core::jobs::SchedulerLimits limits;
        limits.computeThreads = workers;
        made[workers] = std::make_unique<quorin::core::jobs::Scheduler>(limits);
    }
    return *made[workers];
}

physics::ParallelForHook HookFor(std::uint32_t workers) {
    if (workers == 0) return nullptr;
    quorin::core::jobs::Scheduler* scheduler = &Workers(workers);
    return [scheduler](std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
        scheduler->ParallelFor(count, body);
    };
}

std::string SceneName(int scene, int variant) {
    return std::string(kSceneNames[scene]) + "_" + kVariantNames[variant];
}

void BM_Quorin(benchmark::State& state) {
    const Scene scene = static_cast<Scene>(state.range(0));
    const bool sleeping = state.range(1) != 0;
    const std::uint32_t workers = static_cast<std::uint32_t>(state.range(2));
    const physics::ParallelForHook hook = HookFor(workers);
    for (auto _ : state) {
        state.PauseTiming();
        auto ours = BuildOurs(scene, sleeping);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) {
            ours->world.Step(ours->collision, kTick, workers == 0 ? nullptr : &hook);
        }
        benchmark::DoNotOptimize(ours->world.contactPoints);
        state.PauseTiming();
        ours.reset();
        state.ResumeTiming();
    }
}

// Bullet with the given solver iterations (range 2).
void BM_Bullet(benchmark::State& state) {
    const Scene scene = static_cast<Scene>(state.range(0));
    const bool sleeping = state.range(1) != 0;
    const int iterations = static_cast<int>(state.range(2));
    for (auto _ : state) {
        state.PauseTiming();
        auto peer = BuildPeer(scene, sleeping, iterations);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) peer->world.stepSimulation(kTick, 0, kTick);
        benchmark::DoNotOptimize(peer->world.getNumCollisionObjects());
        state.PauseTiming();
        peer.reset();
        state.ResumeTiming();
    }
}

// Wall time and the whole process's CPU time (workers included) of every run.
void Register() {
    for (int scene = 0; scene < kSceneCount; ++scene) {
        for (int variant = 0; variant < 2; ++variant) {
            const std::string name = SceneName(scene, variant);
            // Bullet at our iteration count, and like for like: our step runs
            // 8 velocity iterations and 8 shock passes, about the work of
            // Bullet's 16.
            for (const int iterations : {kIterations, 2 * kIterations}) {
                const std::string peer = iterations == kIterations ? "BM_Bullet/" : "BM_Bullet16/";
                benchmark::RegisterBenchmark((peer + name).c_str(), BM_Bullet)
                    ->Args({scene, variant, iterations})
                    ->Iterations(1)
                    ->UseRealTime()
                    ->MeasureProcessCPUTime()
                    ->Unit(benchmark::kMillisecond);
            }
            for (const std::uint32_t workers : kWorkers) {
                benchmark::RegisterBenchmark(
                    ("BM_Quorin/" + name + "/threads:" + Threads(workers)).c_str(), BM_Quorin)
                    ->Args({scene, variant, static_cast<std::int64_t>(workers)})
                    ->Iterations(1)
                    ->UseRealTime()
                    ->MeasureProcessCPUTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

// A short fingerprint of a world's final bytes (FNV-1a), so runs before and
// after a change to the step can be compared by eye.
std::uint64_t Fingerprint(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t fingerprint = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) fingerprint = (fingerprint ^ byte) * 0x100000001b3ull;
    return fingerprint;
}

// Every worker count must end each scene in the same bytes, and a warm step
// should allocate nothing; both are printed before any timing.
bool CheckScenes() {
    bool same = true;
    for (int scene = 0; scene < kSceneCount; ++scene) {
        for (int variant = 0; variant < 2; ++variant) {
            const std::string name = SceneName(scene, variant);
            std::vector<std::uint8_t> reference;
            for (const std::uint32_t workers : kWorkers) {
                const physics::ParallelForHook hook = HookFor(workers);
                auto ours = BuildOurs(static_cast<Scene>(scene), variant != 0);
                for (int i = 0; i < kSteps; ++i) {
                    if (i == kSteps - 100) {
                        g_allocations = 0;
                        g_counting = true;
                    }
                    ours->world.Step(ours->collision, kTick, workers == 0 ? nullptr : &hook);
                }
                g_counting = false;
                const std::uint64_t allocations = g_allocations.load();
                std::vector<std::uint8_t> bytes;
                ours->world.Save(bytes);
                const std::uint64_t fingerprint = Fingerprint(bytes);
                if (workers == 0) {
                    reference = bytes;
                } else if (bytes != reference) {
                    same = false;
                    std::printf(
                        "%s: com %s threads o mundo termina com bytes diferentes dos de "
                        "uma thread\n",
                        name.c_str(), Threads(workers).c_str());
                }
                std::printf(
                    "alocacoes por passo %s threads:%s: %.2f (ultimos 100 passos; "
                    "acordados %llu, contatos %llu; bytes finais %016llx)\n",
                    name.c_str(), Threads(workers).c_str(),
                    static_cast<double>(allocations) / 100.0,
                    static_cast<unsigned long long>(ours->world.awakeBodies),
                    static_cast<unsigned long long>(ours->world.contactConstraints),
                    static_cast<unsigned long long>(fingerprint));
            }
        }
    }
    return same;
}

// The busy loops of `--carga`, ended at exit.
std::vector<pid_t> g_busyLoops;

void EndBusyLoops() {
    for (const pid_t pid : g_busyLoops) kill(pid, SIGKILL);
    for (const pid_t pid : g_busyLoops) waitpid(pid, nullptr, 0);
    g_busyLoops.clear();
}

// Starts `count` processes that spin until they are killed, or until this
// one ends (they are told to die with it). Forked before this process has
// any thread, so each child is a plain copy that only spins. Each is pinned
// to one of the cores this process may use, in turn: left to wander, two
// loops would share a core now and then while another core had none, and a
// thread of ours would run at full speed or at half by chance.
bool StartBusyLoops(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
        }
    }
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::printf("fisica: nao foi possivel iniciar o laco ocupado %d de %d.\n", i + 1,
                        count);
            EndBusyLoops();
            return false;
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (!cores.empty()) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cores[static_cast<std::size_t>(i) % cores.size()], &one);
                sched_setaffinity(0, sizeof(one), &one);
            }
            // The parent may have ended before the line above took effect.
            if (getppid() == 1) _exit(0);
            for (std::uint64_t spin = 0;; ++spin) benchmark::DoNotOptimize(spin);
        }
        g_busyLoops.push_back(pid);
    }
    std::atexit(EndBusyLoops);
    return true;
}

// The cores this process may run on, as taskset lists them ("10-14").
std::string AllowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return "?";
    std::string out;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
        if (!out.empty()) out += ",";
        out += std::to_string(cpu);
        if (last > cpu) out += "-" + std::to_string(last);
        cpu = last;
    }
    return out;
}

// The machine's load averages and core count, as uptime gives them, with the cores
// this process runs on and the busy loops beside it.
void PrintLoad(const char* when) {
    double load[3] = {0.0, 0.0, 0.0};
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f != nullptr) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1.0;
        std::fclose(f);
    }
    std::printf(
        "carga da maquina %s: %.2f %.2f %.2f (1, 5 e 15 min), %u nucleos; este processo nos "
        "nucleos %s, com %zu lacos ocupados neles\n",
        when, load[0], load[1], load[2], std::thread::hardware_concurrency(),
        AllowedCores().c_str(), g_busyLoops.size());
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A scheduler with its workers started and nothing to do should cost next
// to nothing: its share of one core over 10 s of sleep.
void PrintIdleScheduler() {
    quorin::core::jobs::SchedulerLimits limits;
    limits.computeThreads = 4;
    auto scheduler = std::make_unique<quorin::core::jobs::Scheduler>(limits);
    // One parallel-for first, so the workers have been through their polling.
    std::atomic<std::uint64_t> sum{0};
    scheduler->ParallelFor(64, [&](std::uint64_t i) { sum.fetch_add(i); });
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = ProcessCpuSeconds() - before;
    std::printf("escalonador ocioso (4 trabalhadores, 10 s dormindo): %.3f %% de um nucleo\n",
                100.0 * used / 10.0);
}

// "<what>: mediana M, faixa L a H (N repeticoes)".
void PrintRange(const std::string& what, std::vector<double> values, int decimals) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    std::printf("%s: mediana %.*f, faixa %.*f a %.*f (%zu repeticoes)\n", what.c_str(), decimals,
                quorin::bench::Median(values), decimals, values.front(), decimals, values.back(),
                values.size());
}

// Ratio of two functions' times, repetition by repetition (the i-th of each,
// which random interleaving runs at about the same time), with the ratio of
// their medians.
void PrintPairedRatio(const quorin::bench::TimingReporter& reporter, const std::string& label,
                      const std::string& top, const std::string& bottom, bool cpu) {
    const auto a = reporter.functions.find(top);
    const auto b = reporter.functions.find(bottom);
    if (a == reporter.functions.end() || b == reporter.functions.end()) return;
    const std::vector<double>& x = cpu ? a->second.cpu : a->second.real;
    const std::vector<double>& y = cpu ? b->second.cpu : b->second.real;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        if (y[i] > 0.0) ratios.push_back(x[i] / y[i]);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "razao %s (%s): mediana %.2f, faixa %.2f a %.2f; razao das medianas %.2f (%zu "
        "repeticoes)\n",
        label.c_str(), cpu ? "CPU do processo" : "parede", quorin::bench::Median(ratios),
        ratios.front(), ratios.back(), quorin::bench::Median(x) / quorin::bench::Median(y),
        ratios.size());
}

void PrintPerStep(const quorin::bench::TimingReporter& reporter, const std::string& function,
                  const std::string& what) {
    const auto found = reporter.functions.find(function);
    if (found == reporter.functions.end()) return;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (double t : found->second.real) wall.push_back(t / kSteps);
    for (double t : found->second.cpu) cpu.push_back(t / kSteps);
    PrintRange("ms por passo " + what + " (parede)", wall, 3);
    PrintRange("ms por passo " + what + " (CPU do processo)", cpu, 3);
}

// What one velocity iteration and one shock pass cost per contact point, on
// one thread. Each scene is stepped until its heap has formed and saved; the
// saved world is then loaded again before each timed step, so every step
// starts from the same bodies and the same contact memory, and steps with 8,
// 24 and 8 velocity iterations against 8, 8 and 16 shock passes are
// interleaved. The difference of the medians over the extra iterations (or
// passes) and the step's contact points is the cost of one.
//
// A shock pass solves each of its points up to four times in a row, fewer
// once a solve changes nothing, so a pass's cost per point says little about
// a solve's. The step counts the point solves its passes do, and the extra
// passes' time over their extra solves is the cost of one solve. Solves with
// a frozen body and without one are counted apart but timed together: the
// cost of a frozen one is what is left once the others are charged at the
// velocity iteration's cost per point, whose arithmetic theirs is. The rounds
// run in five series, each giving its own costs, whose median and range are
// printed beside the figures of all the rounds together.
void PrintPointCosts() {
    constexpr int series = 5;
    constexpr int roundsPerSeries = 31;
    constexpr int rounds = series * roundsPerSeries;
    for (const Scene scene : {Pyramid, Bowl, Piles}) {
        auto ours = BuildOurs(scene, false);
        for (int i = 0; i < kSteps / 2; ++i) ours->world.Step(ours->collision, kTick);
        std::vector<std::uint8_t> saved;
        ours->world.Save(saved);
        struct Setting {
            std::uint32_t iterations;
            std::uint32_t passes;
        };
        const Setting settings[] = {{8, 8}, {24, 8}, {8, 16}};
        std::vector<double> times[3];
        // The same saved world gives the same solves in every round.
        std::uint64_t solves[3] = {0, 0, 0};
        std::uint64_t frozen[3] = {0, 0, 0};
        std::uint64_t points = 0;
        std::uint64_t shockPoints = 0;
        std::string error;
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 3; ++k) {
                if (!ours->world.Load(saved, error)) {
                    std::printf("fisica: mundo salvo recusado: %s\n", error.c_str());
                    return;
                }
                ours->world.settings.velocityIterations = settings[k].iterations;
                ours->world.settings.shockPropagationPasses = settings[k].passes;
                const auto start = std::chrono::steady_clock::now();
                ours->world.Step(ours->collision, kTick);
                times[k].push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count());
                if (k == 0) points = ours->world.contactPoints;
                if (k == 0) shockPoints = ours->world.shockPoints;
                solves[k] = ours->world.shockSolves;
                frozen[k] = ours->world.shockFrozenSolves;
            }
        }
        if (points == 0) continue;
        struct Costs {
            double perIteration;  // ns per point and velocity iteration
            double perPass;       // ns per point and shock pass
            double perSolve;      // ns per point solve of a shock pass
            double perFrozen;     // ns per frozen point solve, the others at perIteration
            double frozenAtMost;  // ns per frozen point solve, the passes' whole time on them
        };
        const double extraSolves = static_cast<double>(solves[2]) - static_cast<double>(solves[0]);
        const double extraFrozen = static_cast<double>(frozen[2]) - static_cast<double>(frozen[0]);
        const double extraFree = extraSolves - extraFrozen;
        auto costsOf = [&](int first, int end) {
            std::vector<double> part[3];
            for (int k = 0; k < 3; ++k) {
                part[k].assign(times[k].begin() + first, times[k].begin() + end);
            }
            const double base = quorin::bench::Median(part[0]);
            const double iterationTime = quorin::bench::Median(part[1]) - base;
            const double passTime = quorin::bench::Median(part[2]) - base;
            Costs c{};
            c.perIteration = 1e9 * iterationTime / (16.0 * static_cast<double>(points));
            c.perPass = 1e9 * passTime / (8.0 * static_cast<double>(points));
            c.perSolve = extraSolves > 0.0 ? 1e9 * passTime / extraSolves : 0.0;
            c.perFrozen = extraFrozen > 0.0
                              ? (1e9 * passTime - extraFree * c.perIteration) / extraFrozen
                              : 0.0;
            c.frozenAtMost = extraFrozen > 0.0 ? 1e9 * passTime / extraFrozen : 0.0;
            return c;
        };
        const Costs all = costsOf(0, rounds);
        std::printf(
            "custo por ponto de contato %s (%llu pontos, %d rodadas, uma thread): iteracao de "
            "velocidade %.1f ns, passe de choque %.1f ns, razao passe/iteracao %.2f\n",
            kSceneNames[scene], static_cast<unsigned long long>(points), rounds, all.perIteration,
            all.perPass, all.perIteration > 0.0 ? all.perPass / all.perIteration : 0.0);
        // Solves per point and pass, over the first 8 passes and over the 8
        // more of the 16.
        const double given = static_cast<double>(shockPoints);
        const double firstPasses =
            given > 0.0 ? static_cast<double>(solves[0]) / (8.0 * given) : 0.0;
        const double laterPasses = given > 0.0 ? extraSolves / (8.0 * given) : 0.0;
        const double frozenShare =
            solves[0] > 0 ? static_cast<double>(frozen[0]) / static_cast<double>(solves[0]) : 0.0;
        std::printf(
            "resolucoes de ponto dos passes de choque %s: %llu pontos por passe; por ponto e "
            "passe %.2f nos passes 1 a 8 e %.2f nos passes 9 a 16 (de ate 4); %.0f %% com um "
            "lado congelado\n",
            kSceneNames[scene], static_cast<unsigned long long>(shockPoints), firstPasses,
            laterPasses, 100.0 * frozenShare);
        // With few frozen solves, what is left for them once the others are
        // charged is mostly the error of that charge: then only the bound.
        const bool estimate = frozenShare >= 0.25;
        auto ratio = [&](double ns) {
            return all.perIteration > 0.0 ? ns / all.perIteration : 0.0;
        };
        std::printf(
            "custo por resolucao de ponto %s (todas as rodadas): passe de choque %.1f ns, razao "
            "resolucao/iteracao %.2f; com um lado congelado no maximo %.1f ns (todo o tempo dos "
            "passes a elas), razao %.2f",
            kSceneNames[scene], all.perSolve, ratio(all.perSolve), all.frozenAtMost,
            ratio(all.frozenAtMost));
        if (estimate) {
            std::printf(", e %.1f ns, razao %.2f, com as sem lado congelado ao custo da iteracao",
                        all.perFrozen, ratio(all.perFrozen));
        }
        std::printf("\n");
        std::vector<double> iteration, pass, solve, frozenSolve, solveRatio, frozenRatio,
            boundRatio;
        for (int i = 0; i < series; ++i) {
            const Costs c = costsOf(i * roundsPerSeries, (i + 1) * roundsPerSeries);
            iteration.push_back(c.perIteration);
            pass.push_back(c.perPass / c.perIteration);
            solve.push_back(c.perSolve);
            frozenSolve.push_back(c.perFrozen);
            solveRatio.push_back(c.perSolve / c.perIteration);
            frozenRatio.push_back(c.perFrozen / c.perIteration);
            boundRatio.push_back(c.frozenAtMost / c.perIteration);
        }
        const std::string over = " " + std::string(kSceneNames[scene]) + " (" +
                                 std::to_string(series) + " series de " +
                                 std::to_string(roundsPerSeries) + " rodadas)";
        PrintRange("ns por ponto da iteracao de velocidade" + over, iteration, 1);
        PrintRange("razao passe/iteracao por ponto" + over, pass, 2);
        PrintRange("ns por resolucao de ponto do passe de choque" + over, solve, 1);
        PrintRange("razao resolucao do passe/iteracao" + over, solveRatio, 2);
        if (extraFrozen > 0.0) {
            PrintRange("razao resolucao com um lado congelado/iteracao, no maximo" + over,
                       boundRatio, 2);
        }
        if (estimate) {
            PrintRange("ns por resolucao com um lado congelado" + over, frozenSolve, 1);
            PrintRange("razao resolucao com um lado congelado/iteracao" + over, frozenRatio, 2);
        }
        // The point solves a step does, against Bullet's on the same scene
        // at the same step: each of its iterations solves every contact
        // point once (a normal row and two friction rows).
        auto peer = BuildPeer(scene, false, 2 * kIterations);
        for (int i = 0; i < kSteps / 2; ++i) peer->world.stepSimulation(kTick, 0, kTick);
        std::uint64_t peerPoints = 0;
        for (int m = 0; m < peer->dispatcher.getNumManifolds(); ++m) {
            peerPoints += static_cast<std::uint64_t>(
                peer->dispatcher.getManifoldByIndexInternal(m)->getNumContacts());
        }
        const std::uint64_t velocitySolves = static_cast<std::uint64_t>(kIterations) * points;
        std::printf(
            "resolucoes de ponto por passo %s: nossas %llu (%d iteracoes de velocidade x %llu "
            "pontos = %llu, 8 passes de choque %llu), bullet 16 iteracoes %llu (16 x %llu "
            "pontos); razao %.2f\n",
            kSceneNames[scene], static_cast<unsigned long long>(velocitySolves + solves[0]),
            kIterations, static_cast<unsigned long long>(points),
            static_cast<unsigned long long>(velocitySolves),
            static_cast<unsigned long long>(solves[0]),
            static_cast<unsigned long long>(16 * peerPoints),
            static_cast<unsigned long long>(peerPoints),
            peerPoints > 0 ? static_cast<double>(velocitySolves + solves[0]) /
                                 (16.0 * static_cast<double>(peerPoints))
                           : 0.0);
    }
}

// `--uma_cena=<scene>_<variant>[:<steps>[:<workers>]]` steps that one scene
// (600 steps and no workers unless given, at most 4 workers) and prints the
// fingerprint of its final bytes, with nothing else around it: a run short and
// plain enough for a profiler or an instruction counter.
int RunOneScene(std::string wanted) {
    int steps = kSteps;
    std::uint32_t workers = 0;
    if (const std::size_t colon = wanted.find(':'); colon != std::string::npos) {
        steps = std::atoi(wanted.c_str() + colon + 1);
        if (const std::size_t second = wanted.find(':', colon + 1); second != std::string::npos) {
            workers = static_cast<std::uint32_t>(std::atoi(wanted.c_str() + second + 1));
        }
        wanted.resize(colon);
    }
    if (workers > 4) workers = 4;
    const physics::ParallelForHook hook = HookFor(workers);
    for (int scene = 0; scene < kSceneCount; ++scene) {
        for (int variant = 0; variant < 2; ++variant) {
            if (SceneName(scene, variant) != wanted) continue;
            auto ours = BuildOurs(static_cast<Scene>(scene), variant != 0);
            const double before = ProcessCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < steps; ++i) {
                ours->world.Step(ours->collision, kTick, workers == 0 ? nullptr : &hook);
            }
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double used = ProcessCpuSeconds() - before;
            std::vector<std::uint8_t> bytes;
            ours->world.Save(bytes);
            std::printf(
                "%s threads:%s, %d passos: %.3f ms por passo (CPU), %.3f ms (parede); bytes "
                "finais %016llx\n",
                wanted.c_str(), Threads(workers).c_str(), steps, 1e3 * used / std::max(steps, 1),
                1e3 * wall / std::max(steps, 1),
                static_cast<unsigned long long>(Fingerprint(bytes)));
            return 0;
        }
    }
    std::printf("fisica: cena desconhecida: %s\n", wanted.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The load comes first, before any thread exists, and leaves the
    // arguments for the others.
    const std::string load = "--carga=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(load, 0) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const int count = std::atoi(arg.c_str() + load.size());
        if (count < 1 || count > 64) {
            std::printf("fisica: --carga pede um numero de lacos ocupados de 1 a 64: %s\n",
                        arg.c_str());
            return 1;
        }
        if (!StartBusyLoops(count)) return 1;
    }
    argc = kept;
    argv[argc] = nullptr;
    const std::string only = "--uma_cena=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(only, 0) == 0) {
            if (!g_busyLoops.empty()) PrintLoad("no inicio");
            return RunOneScene(arg.substr(only.size()));
        }
        // The per-point costs alone, without the timed runs around them.
        if (arg == "--custo_por_ponto") {
            PrintLoad("no inicio");
            PrintPointCosts();
            PrintLoad("no fim");
            return 0;
        }
    }
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    PrintLoad("no inicio");
    if (!CheckScenes()) {
        std::printf("fisica: resultados diferem entre numeros de threads; nada foi medido.\n");
        return 1;
    }
    Register();
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintLoad("depois das medidas");
    for (int scene = 0; scene < kSceneCount; ++scene) {
        for (int variant = 0; variant < 2; ++variant) {
            const std::string name = SceneName(scene, variant);
            const std::string one = "BM_Quorin/" + name + "/threads:1";
            const std::string peer = "BM_Bullet/" + name;
            PrintPerStep(reporter, peer, name + " bullet threads:1");
            PrintPerStep(reporter, one, name + " quorin threads:1");
            PrintPairedRatio(reporter, name + " quorin/bullet threads:1", one, peer, false);
            PrintPairedRatio(reporter, name + " quorin/bullet threads:1", one, peer, true);
            const std::string peer16 = "BM_Bullet16/" + name;
            PrintPerStep(reporter, peer16, name + " bullet 16 iteracoes threads:1");
            PrintPairedRatio(reporter, name + " quorin/bullet 16 iteracoes threads:1", one, peer16,
                             false);
            PrintPairedRatio(reporter, name + " quorin/bullet 16 iteracoes threads:1", one, peer16,
                             true);
            for (const std::uint32_t workers : kWorkers) {
                if (workers == 0) continue;
                const std::string many = "BM_Quorin/" + name + "/threads:" + Threads(workers);
                PrintPerStep(reporter, many, name + " quorin threads:" + Threads(workers));
                PrintPairedRatio(reporter, name + " quorin threads:1/threads:" + Threads(workers),
                                 one, many, false);
                // The CPU the workers add: what the whole process spends per
                // step against what one thread spends.
                PrintPairedRatio(reporter,
                                 name + " quorin threads:" + Threads(workers) + "/threads:1", many,
                                 one, true);
            }
        }
    }
    PrintPointCosts();
    PrintIdleScheduler();
    PrintLoad("no fim");
    return 0;
}
