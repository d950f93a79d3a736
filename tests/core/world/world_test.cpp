/*
 * Checks what a World answers on its own and once a runtime is attached, mostly by comparing exact
 * values. The usual path is to put a scene into world.document, attach a RuntimeHost or a bare
 * WorldRuntime, then ask through the world or the GameContext. RuntimeHost serves where modules,
 * rules or ticks matter, WorldRuntime where the asset library, quality settings or publications
 * do. The World is declared before its runtime so that the runtime detaches while the world still
 * exists; one test reverses this on purpose.
 */
#include "core/world/world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/partition/streamer.h"
#include "core/render/quality_profile.h"
#include "core/render/world_render_state.h"
#include "core/runtime/simulation_host.h"
#include "core/world/apply_quality.h"
#include "core/world/content_key.h"
#include "core/world/runtime_host.h"
#include "core/world/world_runtime.h"

namespace quorin::core {
namespace {

using Log = std::vector<std::string>;

// Records every slot the dispatchers call; `onLoaded` runs inside OnWorldLoaded.
class Recorder final : public GameModule {
public:
    // Keeps the bare pointer and the reference, so the name must be a literal or outlive the
    // module, and the log must be declared before the host that owns the module.
    Recorder(const char* name, Log& log) : name_(name), log_(log) {}
    const char* Name() const override { return name_; }
    void Initialize(GameContext&) override { log_.push_back(std::string("init ") + name_); }
    void OnWorldLoaded(GameContext&) override {
        log_.push_back(std::string("loaded ") + name_);
        // Runs after the entry is logged, so a callback that throws still leaves "loaded" behind.
        // The test for emptiness matters because calling an empty std::function throws.
        if (onLoaded) onLoaded();
    }
    void OnWorldReset(GameContext&) override { log_.push_back(std::string("reset ") + name_); }
    void OnInterrupt(GameContext&) override { log_.push_back(std::string("interrupt ") + name_); }
    void Shutdown(GameContext&) override { log_.push_back(std::string("shutdown ") + name_); }

    std::function<void()> onLoaded;

private:
    const char* name_;
    Log& log_;
};

// With no runtime the queries fall back to fixed answers: starting, saving and loading report
// success, while Probe and UpgradeMap report false.
TEST(World, WithoutRuntimeGivesDefaultsAndDispatchesNothing) {
    World world(ProjectPaths{});
    EXPECT_EQ(world.runtime, nullptr);
    EXPECT_TRUE(world.CanStartGame());
    EXPECT_FALSE(world.Probe());
    EXPECT_TRUE(world.SaveProgress("x.progress"));
    EXPECT_TRUE(world.LoadProgress("x.progress"));
    EXPECT_TRUE(world.SaveSeedProgress("x"));
    EXPECT_FALSE(world.UpgradeMap());
    EXPECT_EQ(world.WalkerHeight(), 1.85f);
    EXPECT_TRUE(world.PlayExecutable().empty());
    EXPECT_EQ(world.ProgressPath("maps/mundo.scene"), std::filesystem::path("maps/mundo.progress"));
    // Only the last extension is replaced, so the dot inside "b.c" survives.
    EXPECT_EQ(world.ProgressPath("a/b.c.scene"), std::filesystem::path("a/b.c.progress"));
    // These have nothing to dispatch to; getting through them without an exception or a crash is
    // the check.
    world.Start();
    world.Synchronize();
    world.ResetGame();
    world.InterruptGame();
    world.Close();
    world.AnimatePreview(1.0f, 0.0f);
    // Collision has no default to give back, so it throws. A try block is used instead of
    // EXPECT_THROW because the message itself is compared.
    try {
        world.Collision();
        FAIL() << "collision without a runtime";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(
            e.what(),
            "World::Collision sem WorldRuntime: crie um core::WorldRuntime para este mundo");
    }
}

// Three objects share one asset and differ only in role: plain, dynamic body and door. Each must
// end up in its own part of the simulation.
TEST(World, RuntimeFollowsTheDocumentIntoCollisionBodiesAndDoors) {
    World world(ProjectPaths{});
    Scene scene;
    SceneObject crate;
    crate.id = 1;
    crate.asset = "caixa";
    SceneObject body = crate;
    body.id = 2;
    body.x = 5.0f;
    body.y = 3.0f;
    body.body = SceneObject::BodyDynamic;
    SceneObject leaf = crate;
    leaf.id = 3;
    leaf.z = 5.0f;
    leaf.door = SceneDoor{};
    scene.objects = {crate, body, leaf};
    scene.nextId = 4;
    world.document.Reset(scene);
    RuntimeHost host(world);
    GameContext& context = host.Context();
    // The crate stands in the static world as the 1 m box on its origin.
    EXPECT_EQ(context.Collision().Triangles().size(), 12u);
    // The 12 triangles above are the crate's six faces at two each; had the body and the door also
    // joined the static world there would be 36. Context and world must hand out the same object,
    // not a copy.
    EXPECT_EQ(&context.Collision(), &world.Collision());
    // ASSERT rather than EXPECT, because the result is dereferenced just below.
    ASSERT_NE(context.Dynamics().Find(2), nullptr);
    ASSERT_NE(context.Doors().Find(3), nullptr);
    // The body starts at y = 3 with nothing under it. Only the direction of movement is compared,
    // so the check does not depend on the length of a tick.
    const float before = context.Dynamics().Find(2)->currentPosition.y;
    for (int i = 0; i < 10; ++i) host.StepTick(ActionMap{});
    EXPECT_LT(context.Dynamics().Find(2)->currentPosition.y, before);
    // A new map rebuilds everything from its own scene.
    scene.objects = {crate};
    // No tick or Synchronize follows the reset: the lookups below must already see the new scene,
    // where ids 2 and 3 are gone.
    world.document.Reset(scene);
    EXPECT_EQ(context.Dynamics().Find(2), nullptr);
    EXPECT_EQ(context.Doors().Find(3), nullptr);
}

TEST(World, OneRuntimePerWorldAndDetachOnEitherSide) {
    jobs::Scheduler& scheduler = jobs::SharedScheduler();
    World world(ProjectPaths{});
    {
        WorldRuntime first(world, scheduler);
        EXPECT_EQ(world.runtime, &first);
        try {
            // The constructor has to throw before it takes the world over. As construction fails,
            // no destructor of `second` runs, and the world must still point at `first`.
            WorldRuntime second(world, scheduler);
            FAIL() << "a second runtime was accepted";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "este World ja tem um WorldRuntime ligado");
        }
        EXPECT_EQ(world.runtime, &first);
    }
    // Leaving the block destroyed `first`, which must clear the world's pointer so that it does
    // not dangle.
    EXPECT_EQ(world.runtime, nullptr);

    // Held by pointer so that the world can be destroyed while its runtime lives on. The runtime
    // must notice, since its own destructor runs later, when the world is gone.
    auto dying = std::make_unique<World>(ProjectPaths{});
    WorldRuntime outliving(*dying, scheduler);
    dying.reset();
    EXPECT_FALSE(outliving.attached);
}

TEST(World, DispatchersRunEachModuleInOrderOnceAndNotFromInsideADispatch) {
    Log log;
    World world(ProjectPaths{});
    RuntimeHost host(world);
    // The host takes ownership and returns the module as its base type; the cast is valid because
    // a Recorder was just passed in.
    auto& a = static_cast<Recorder&>(host.AddModule(std::make_unique<Recorder>("a", log)));
    host.AddModule(std::make_unique<Recorder>("b", log));
    world.Start();
    world.Start();
    world.Synchronize();
    world.InterruptGame();
    world.ResetGame();
    // Re-entering the world from a module runs no module; Close still releases.
    a.onLoaded = [&] {
        world.ResetGame();
        world.Close();
    };
    world.Synchronize();
    a.onLoaded = nullptr;
    // The Close made inside the dispatch must not have closed the registry, otherwise modules
    // would be shut down while one of them is still running.
    EXPECT_FALSE(world.runtime->registry.closed);
    world.Close();
    world.Close();
    world.Start();
    world.Synchronize();
    // Trace: two Starts give one init each, the first Synchronize gives the first "loaded" pair,
    // then interrupt and reset. The second Synchronize gives the other pair, with nothing from the
    // nested calls between them. The first outer Close shuts down in reverse order, b before a,
    // and the calls after it add nothing.
    EXPECT_EQ(log, (Log{"init a", "init b", "loaded a", "loaded b", "interrupt a", "interrupt b",
                        "reset a", "reset b", "loaded a", "loaded b", "shutdown b", "shutdown a"}));
    EXPECT_TRUE(world.runtime->registry.closed);
    EXPECT_TRUE(host.Simulation().IsShutDown());
}

// No runtime is attached at first, so no library can know the asset and the fallback box is used.
TEST(World, UnknownAssetsPlaceAtThePoseAndBoundAsTheUnitBox) {
    World world(ProjectPaths{});
    Scene scene;
    SceneObject crate;
    crate.id = 1;
    crate.asset = "desconhecido";
    crate.x = 5.0f;
    crate.y = 2.0f;
    crate.z = -1.0f;
    crate.scaleX = 2.0f;
    SceneObject child = crate;
    child.id = 2;
    child.parent = 1;
    child.x = 1.0f;
    child.y = 0.0f;
    child.z = 0.0f;
    child.scaleX = 1.0f;
    scene.objects = {crate, child};
    world.document.Reset(scene);
    const Matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The fallback box is centred in x and z but rests on y = 0, so an object's position is the
    // middle of its base.
    const BoundingBox unit = world.BoundsAt(crate, identity);
    EXPECT_EQ(unit.min.x, -0.5f);
    EXPECT_EQ(unit.min.y, 0.0f);
    EXPECT_EQ(unit.max.y, 1.0f);
    EXPECT_EQ(unit.max.z, 0.5f);
    const Matrix pose = world.ObjectPose(crate, nullptr);
    const Matrix placed = world.PlacementAt(crate, pose);
    // Compared byte by byte: without a fit the pose must come back untouched, not merely close.
    EXPECT_EQ(std::memcmp(&placed, &pose, sizeof pose), 0);
    const BoundingBox box = world.ObjectBounds(crate, nullptr);
    // The x scale of 2 doubles the half width: 5 - 1 = 4 and 5 + 1 = 6. Height and depth keep one
    // metre, giving y from 2 to 3 and z from -1 - 0.5 = -1.5.
    EXPECT_FLOAT_EQ(box.min.x, 4.0f);
    EXPECT_FLOAT_EQ(box.max.x, 6.0f);
    EXPECT_FLOAT_EQ(box.min.y, 2.0f);
    EXPECT_FLOAT_EQ(box.max.y, 3.0f);
    EXPECT_FLOAT_EQ(box.min.z, -1.5f);
    // A child stands in its parent's space: one of its own units is two metres.
    const BoundingBox inParent = world.ObjectBounds(child, nullptr);
    // The child's x of 1 becomes 5 + 2 * 1 = 7 in the world, and its half width 0.5 * 2 = 1, hence
    // 6 to 8.
    EXPECT_FLOAT_EQ(inParent.min.x, 6.0f);
    EXPECT_FLOAT_EQ(inParent.max.x, 8.0f);
    // Attaching a runtime must not change the answer: its library has no such asset either, so the
    // box equals the earlier one byte for byte.
    RuntimeHost host(world);
    const BoundingBox viaContext = host.Context().ObjectBounds(crate);
    EXPECT_EQ(std::memcmp(&viaContext, &box, sizeof box), 0);
}

// One object stands in for all four interfaces. Its answers differ from those a world gives
// without rules (1.5 against 1.85, false against true and so on), so a query that fails to reach
// it shows up.
struct Rules final : PlayerRules, GameSaveService, EditorProjectBridge, DocumentRules {
    bool CanStand(float, float) const override { return false; }
    float BodyHeight() const override { return 1.5f; }
    bool SafeStart() override { return false; }
    std::filesystem::path StatePath(const std::filesystem::path&) const override { return "p"; }
    bool Save(const std::filesystem::path&) const override { return false; }
    bool Load(const std::filesystem::path&) override { return false; }
    std::filesystem::path RuntimeExecutable() const override { return "jogo"; }
    bool SaveSeedState(const std::filesystem::path&) const override { return false; }
    bool Probe() override { return true; }
    bool UpgradeDocument(SceneDocument&) override { return true; }
};

TEST(World, RuleQueriesAskTheRegisteredRules) {
    World world(ProjectPaths{});
    RuntimeHost host(world);
    Rules rules;
    GameContext& context = host.Context();
    context.SetPlayerRules(rules);
    context.SetSaveService(rules);
    context.SetEditorBridge(rules);
    context.SetDocumentRules(rules);
    EXPECT_FALSE(world.CanStartGame());
    EXPECT_EQ(world.WalkerHeight(), 1.5f);
    EXPECT_FALSE(world.SaveProgress("x"));
    EXPECT_FALSE(world.LoadProgress("x"));
    EXPECT_FALSE(world.SaveSeedProgress("x"));
    EXPECT_TRUE(world.Probe());
    EXPECT_TRUE(world.UpgradeMap());
    EXPECT_EQ(world.PlayExecutable(), std::filesystem::path("jogo"));
    EXPECT_EQ(world.ProgressPath("m.scene"), std::filesystem::path("p"));
}

TEST(World, GroundQueriesReadTheCurrentMapAndPlayerRulesDecideStanding) {
    World world(ProjectPaths{});
    Scene scene;
    Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = t.depth = 10.0f;
    t.samples = 11;
    // Height equals x, so the ground climbs one metre per metre. At x = 1 it is 1 m high, and its
    // normal is (-1, 1, 0) divided by the square root of 2.
    t.Fill([](float x, float) { return x; });
    WaterBody lake;
    lake.outline = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    lake.level = 0.9f;
    t.bodies = {lake};
    world.document.Reset(scene);

    RuntimeHost host(world);
    GameContext& context = host.Context();
    const IWorldQuery& query = context.Query();
    // The cast picks the IWorldQuery base inside World, whose address may differ from that of the
    // World itself.
    EXPECT_EQ(&query, static_cast<const IWorldQuery*>(&world));
    const SpatialHit hit = query.Ground(1.0f, 2.0f);
    EXPECT_EQ(hit.status, 0u);
    EXPECT_FLOAT_EQ(hit.position[1], 1.0f);
    EXPECT_FLOAT_EQ(hit.normal[0], -1.0f / std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(context.Height(1.0f, 2.0f), 1.0f);

    const Terrain& current = world.document.scene.terrain;
    // The pair names the terrain's owner and its revision. A hit carries the same pair, so a
    // caller can tell whether a stored answer still belongs to the current ground.
    const auto revision = query.QueryRevision();
    EXPECT_EQ(revision.first, current.clock.Owner());
    EXPECT_EQ(revision.second, current.revision);
    EXPECT_EQ(hit.terrain, revision.first);
    EXPECT_EQ(hit.revision, revision.second);
    world.document.scene.terrain.AdvanceRevision();
    EXPECT_NE(query.QueryRevision(), revision);

    // Wading: water at 0.9 m above ground 0 is fine for 1.85 m, not for 1.7 m;
    // (1, 0) stands 1 m up, out of the water.
    EXPECT_TRUE(world.Standable(0.0f, 0.0f));
    // The 0.9 m of water is about 49% of 1.85 m and 53% of 1.7 m, so the two heights fall on
    // either side of the wading limit.
    EXPECT_TRUE(context.StandableGround(0.0f, 0.0f, 1.85f));
    EXPECT_FALSE(context.StandableGround(0.0f, 0.0f, 1.7f));
    EXPECT_FALSE(world.Standable(6.0f, 0.0f));
    Rules rules;
    context.SetPlayerRules(rules);
    // Registered rules overrule Standable, as CanStand refuses everywhere. StandableGround still
    // judges by ground, water and the given height alone, so its answer stays true.
    EXPECT_FALSE(world.Standable(0.0f, 0.0f));
    EXPECT_TRUE(context.StandableGround(0.0f, 0.0f, 1.85f));
}

TEST(World, AModuleThatThrowsGivesTheBusyDepthBack) {
    Log log;
    World world(ProjectPaths{});
    RuntimeHost host(world);
    auto& a = static_cast<Recorder&>(host.AddModule(std::make_unique<Recorder>("a", log)));
    a.onLoaded = [] { throw std::runtime_error("falhou"); };
    EXPECT_THROW(world.Synchronize(), std::runtime_error);
    // The depth marks a dispatch in progress. Left above zero by the exception, it would make
    // later calls look nested and run no module; the ResetGame below proves that they do run.
    EXPECT_EQ(world.runtime->registry.depth, 0);
    a.onLoaded = nullptr;
    world.ResetGame();
    EXPECT_EQ(log, (Log{"loaded a", "reset a"}));
}

TEST(World, PlacementAndBoundsUseTheAssetsFit) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    // The three corners span x and z from -1 to 1 and y from 0 to 2.
    Geometry beam;
    for (Vector3 p : {Vector3{-1, 0, -1}, Vector3{1, 0, -1}, Vector3{1, 2, 1}}) {
        Vertex v;
        v.position = p;
        beam.vertices.push_back(v);
    }
    runtime.library.AddNative("viga", "Viga", "estrutura", beam);
    runtime.library.AddNative("outra", "Outra", "estrutura", beam);
    runtime.library.AddNative("viga", "Viga repetida", "estrutura", beam);
    // Twin ids: the first entry answers.
    EXPECT_EQ(world.FindAsset("viga"), &runtime.library.entries[0]);
    // Taken after the last AddNative, so no later insertion can invalidate the reference.
    SceneAsset& viga = runtime.library.entries[0];
    viga.transform = {2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 0, 0, 0, 0, 1};
    SceneObject object;
    object.asset = "viga";
    const Matrix pose{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    // pose x fit: the fit's scale, its lift carried to the pose's position.
    const Matrix placed = world.PlacementAt(object, pose);
    // Translation sits in m3, m7 and m11. The fit's lift of 1 adds to the pose's y of 2, giving 3,
    // while x and z keep the pose's 1 and 3.
    EXPECT_EQ(placed.m0, 2.0f);
    EXPECT_EQ(placed.m3, 1.0f);
    EXPECT_EQ(placed.m7, 3.0f);
    EXPECT_EQ(placed.m11, 3.0f);
    const BoundingBox box = world.BoundsAt(object, pose);
    // These values are the beam's own corners moved by the pose alone: -1 + 1 = 0, 2 + 2 = 4 and 1
    // + 3 = 4. The transform set above does not enter; with it the top would be at 7.
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.y, 4.0f);
    EXPECT_EQ(box.max.z, 4.0f);

    // Reordered at the same size: the lookup still finds each entry.
    std::swap(runtime.library.entries[0], runtime.library.entries[1]);
    // A lookup that remembered positions and checked only the number of entries would return the
    // wrong asset here.
    EXPECT_EQ(world.FindAsset("outra"), &runtime.library.entries[0]);
    EXPECT_EQ(world.FindAsset("viga"), &runtime.library.entries[1]);
    EXPECT_EQ(world.FindAsset("nada"), nullptr);
}

TEST(World, ApplyQualityClampsWhatEachTargetNeeds) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    WorldStreamer streamer(jobs::SharedScheduler());
    RendererQuality renderer;
    QualityProfile profile = QualityProfile::For(QualityLevel::desempenho);
    profile.options.plantDistance = 55.0f;
    profile.vegetation = 0.5f;
    // A reference into the profile, so the assignments here and further down change what the next
    // ApplyQuality reads.
    StreamingBudget& s = profile.streaming;
    s.windowCells = 1;
    s.prefetch = 2;
    s.residentCells = 4;
    s.residentMemory = 16;
    s.uploadPerFrame = 0;
    s.publishPerFrame = 0.5f;
    s.concurrentLoads = 3;
    ApplyQuality(profile, &renderer, &runtime, &streamer);
    EXPECT_EQ(renderer.quality.plantDistance, 55.0f);
    EXPECT_EQ(renderer.quality.shadowSize, profile.options.shadowSize);
    // Zero uploads would stall the renderer's queue, so the value rises to 1; the publishing time
    // likewise rises from 0.5 to 1.
    EXPECT_EQ(renderer.uploadsPerFrame, 1);
    EXPECT_EQ(renderer.publishMilliseconds, 1.0f);
    EXPECT_EQ(runtime.publishBudget, 0.5f);  // the runtime takes it unclamped
    EXPECT_EQ(runtime.plantFactor, 0.5f);
    EXPECT_EQ(runtime.plantDistance, 55.0f);
    EXPECT_EQ(streamer.settings.windowCells, 3);
    EXPECT_EQ(streamer.settings.prefetchRing, 2);
    // The window of 1 rises to 3, and the 4 resident cells to 9, as many as a 3 x 3 window holds.
    // Memory rises from 16 to 64 MiB, while prefetch and concurrent loads pass unchanged.
    EXPECT_EQ(streamer.settings.residentCells, 9);
    EXPECT_EQ(streamer.settings.memoryBudget, 64u * 1048576u);
    EXPECT_EQ(streamer.settings.readsInFlight, 3);

    s.windowCells = 5;
    s.residentCells = 40;
    s.residentMemory = 2048;
    s.uploadPerFrame = 16;
    s.publishPerFrame = 6.0f;
    // Second round: every value lies above its floor and must arrive as given. The null runtime is
    // skipped and keeps the 0.5 from the first call.
    ApplyQuality(profile, &renderer, nullptr, &streamer);
    EXPECT_EQ(renderer.uploadsPerFrame, 16);
    EXPECT_EQ(renderer.publishMilliseconds, 6.0f);
    EXPECT_EQ(runtime.publishBudget, 0.5f);  // skipped
    EXPECT_EQ(streamer.settings.windowCells, 5);
    EXPECT_EQ(streamer.settings.residentCells, 40);
    EXPECT_EQ(streamer.settings.memoryBudget, 2048u * 1048576u);
    ApplyQuality(profile, nullptr, nullptr, nullptr);
}

TEST(WorldRuntime, PumpRunsAtLeastOnePublicationAndStopsAtItsBudget) {
    // A scheduler of its own, because the wait below counts pending publications and work from
    // other tests would upset the count.
    jobs::Scheduler scheduler;
    World world(ProjectPaths{});
    WorldRuntime runtime(world, scheduler);
    jobs::JobOwner owner;
    std::vector<int> ran;
    // The job only queues the four closures. They run inside Pump on this thread, so `ran` needs
    // no lock.
    ASSERT_TRUE(scheduler.Submit(jobs::Queue::Compute, owner, 0, [&](const jobs::JobContext& c) {
        scheduler.Publish(c, [&] { ran.push_back(0); });
        scheduler.Publish(c, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ran.push_back(1);
        });
        scheduler.Publish(c, [&] { ran.push_back(2); });
        scheduler.Publish(c, [&] { ran.push_back(3); });
    }));
    while (scheduler.Metrics().publicationsPending < 4) std::this_thread::yield();
    // A budget of zero must still let one publication through, or the queue would never drain.
    runtime.publishBudget = 0.0f;
    EXPECT_EQ(runtime.Pump(8), 1u);
    runtime.publishBudget = 5.0f;
    EXPECT_EQ(runtime.Pump(8), 1u);  // the first one ran past the budget
    // The two left are quick and fit in one budget; 8 is only the upper limit on how many may run.
    EXPECT_EQ(runtime.Pump(8), 2u);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(runtime.Pump(8), 0u);
}

TEST(WorldRuntime, ReleaseDropsWhatItMadeAndFollowsTheDocumentAgain) {
    World world(ProjectPaths{});
    Scene scene;
    SceneObject crate;
    crate.id = 1;
    crate.asset = "caixa";
    scene.objects = {crate};
    scene.nextId = 2;
    world.document.Reset(scene);
    WorldRuntime runtime(world, jobs::SharedScheduler());
    runtime.library.AddNative("caixa", "Caixa", "estrutura", Geometry{});
    runtime.characters[1].lastTime = 2.0f;
    // Valid only up to Release; the index is fetched again afterwards instead of reusing this
    // pointer.
    const ObjectIndex* index = runtime.Objects();
    ASSERT_NE(index->Find(1), nullptr);
    runtime.Release();
    EXPECT_TRUE(runtime.characters.empty());
    EXPECT_TRUE(runtime.library.entries.empty());
    EXPECT_EQ(world.FindAsset("caixa"), nullptr);
    // Release empties the runtime but leaves it attached to its world.
    EXPECT_EQ(world.runtime, &runtime);
    // Usable again at once: the document is followed into the simulation.
    EXPECT_EQ(world.Collision().Triangles().size(), 12u);
    ASSERT_NE(runtime.Objects()->Find(1), nullptr);
}

TEST(WorldRuntime, FollowsOnlyADocumentReset) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    // A copy, not a reference, so it keeps the starting state for the comparisons below.
    const DerivedSource first = runtime.render.followed;
    EXPECT_EQ(first.world, &world);
    EXPECT_EQ(first.resetGeneration, world.document.resetGeneration);
    // An ordinary edit: the followed source stays as it was.
    world.document.scene.objects.push_back(SceneObject{});
    // Raises the revision but not the reset generation, which is what tells an edit from a new
    // map.
    world.document.revision += 1;
    runtime.FollowDocument();
    EXPECT_EQ(runtime.render.followed.revision, first.revision);
    // Another map: followed at once, by the next call that follows.
    world.document.Reset(Scene{});
    // A limit of zero runs no publications, yet Pump must still follow the document.
    runtime.Pump(0);
    EXPECT_EQ(runtime.render.followed.resetGeneration, world.document.resetGeneration);
    EXPECT_EQ(runtime.render.followed.revision, world.document.revision);
    EXPECT_NE(runtime.render.followed.resetGeneration, first.resetGeneration);
}

}  // namespace
}  // namespace quorin::core
