/*
 * Tests what scripts see of the world: ground hits, the script worlds that answer for a game or a
 * simulation, and the simulation module that ticks a script program. The earlier tests build
 * contexts by hand, point them at local input tables and check what a world reports. The last part
 * plays a match of falling boxes, takes a state digest after each tick and compares the digests
 * across thread counts, across processes and across two ways of hosting the scripts. Players
 * appear as ids, as slots from 0 and as script numbers from 1, so slot 1 is the script's player 2.
 */
#include "core/script_host/script_worlds.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/physics/collision.h"
#include "core/platform/paths.h"
#include "core/platform/program_launch.h"
#include "core/platform/project_paths.h"
#include "core/runtime/clocks.h"
#include "core/runtime/door_system.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/scene.h"
#include "core/scene/scene_document.h"
#include "core/script_host/presentation.h"
#include "core/script_host/script_module.h"
#include "core/script_host/script_runner.h"
#include "core/script_host/world_functions.h"
#include "core/world/game_context.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "tests/support/test_support.h"

namespace {

namespace qc = quorin::core;
namespace qs = quorin::core::script;

// A terrain of 5 x 5 samples over 88 x 88 m whose painted layers are `weights` everywhere.
qc::Terrain Painted(std::array<float, 4> weights) {
    qc::Terrain terrain;
    EXPECT_TRUE(terrain.SetResolution(5));
    terrain.Fill([](float, float) { return 0.0f; });
    // The weights need one entry per sample, 5 x 5 = 25, so this count has to change together with
    // the resolution above.
    terrain.weights = qc::SharedGrid<std::array<float, 4>>(25, weights);
    return terrain;
}

// Keeps a pointer to `terrain`, which therefore has to outlive the sampling. `height` is a plain
// function pointer, so lambdas without captures fit; a test whose lambda captures something builds
// its GroundSampling itself.
qc::GroundSampling Sampling(const qc::Terrain& terrain, float (*height)(float, float)) {
    qc::GroundSampling sampling;
    sampling.height = height;
    sampling.sceneTerrain = &terrain;
    return sampling;
}

TEST(ScriptGround, MissesKeepTheTerrainIdentityAndAnUpNormal) {
    qc::Terrain flat;  // no height samples
    flat.revision = 17;
    // The height function would give a finite 1 at this point, so the miss comes from the absent
    // samples alone.
    qc::GroundSampling sampling = Sampling(flat, [](float x, float) { return x; });
    qc::SpatialHit none = qc::GroundHit(flat, 1.0f, 2.0f, sampling);
    EXPECT_EQ(none.status, qc::SpatialHit::NoSamples);
    EXPECT_EQ(none.terrain, flat.clock.Owner());
    EXPECT_NE(none.terrain, 0u);
    EXPECT_EQ(none.revision, 17u);

    qc::Terrain terrain = Painted({1, 0, 0, 0});
    // This terrain has samples and it is the height that fails, so the status changes to NotFinite
    // while the owner id is still reported.
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        qc::GroundSampling broken;
        broken.height = [bad](float, float) { return bad; };
        broken.sceneTerrain = &terrain;
        qc::SpatialHit hit = qc::GroundHit(terrain, 1.0f, 2.0f, broken);
        EXPECT_EQ(hit.status, qc::SpatialHit::NotFinite);
        EXPECT_EQ(hit.terrain, terrain.clock.Owner());
        // Both kinds of miss must leave the same neutral values, so a caller that ignores the
        // status still reads an upright normal and no material.
        for (const qc::SpatialHit& miss : {none, hit}) {
            EXPECT_EQ(miss.position[0], 0.0f);
            EXPECT_EQ(miss.position[1], 0.0f);
            EXPECT_EQ(miss.position[2], 0.0f);
            EXPECT_EQ(miss.normal[0], 0.0f);
            EXPECT_EQ(miss.normal[1], 1.0f);
            EXPECT_EQ(miss.normal[2], 0.0f);
            EXPECT_EQ(miss.material, -1);
        }
    }

    // A lookup that finds no terrain at the point is a miss without identity.
    sampling.terrainLookup = [](float, float) -> const qc::Terrain* { return nullptr; };
    qc::SpatialHit uncovered = qc::SimulationGround(sampling, 1.0f, 2.0f);
    EXPECT_EQ(uncovered.status, qc::SpatialHit::NotFinite);
    EXPECT_EQ(uncovered.terrain, 0u);
    EXPECT_EQ(uncovered.revision, 0u);
}

TEST(ScriptGround, SlopeGivesHeightAndCentralDifferenceNormal) {
    // Layer 2 has the greatest weight, 0.75 against 0.25, which gives the material index expected
    // at the end.
    qc::Terrain terrain = Painted({0, 0.25f, 0.75f, 0});
    qc::GroundSampling sampling = Sampling(terrain, [](float x, float) { return 0.5f * x; });
    qc::SpatialHit hit = qc::SimulationGround(sampling, 2.0f, 3.0f);
    ASSERT_EQ(hit.status, qc::SpatialHit::Hit);
    EXPECT_EQ(hit.position[0], 2.0f);
    EXPECT_EQ(hit.position[1], 1.0f);
    EXPECT_EQ(hit.position[2], 3.0f);
    // A rise of 0.5 per metre along x gives the raw normal (-0.5, 1, 0) with length sqrt(1.25),
    // about 1.118, so the unit normal is about (-0.447, 0.894, 0). The slope is constant, so the
    // central difference does not depend on its step length.
    const float len = std::sqrt(0.25f + 1.0f);
    EXPECT_FLOAT_EQ(hit.normal[0], -0.5f / len);
    EXPECT_FLOAT_EQ(hit.normal[1], 1.0f / len);
    EXPECT_EQ(hit.normal[2], 0.0f);
    EXPECT_EQ(hit.material, 2);
}

TEST(ScriptGround, MaterialTopsUpPaintAndAdjustsOnlyInside) {
    qc::Terrain terrain = Painted({0.5f, 0, 0, 0});
    qc::GroundSampling sampling = Sampling(terrain, [](float, float) { return 0.0f; });
    int adjusted = 0;
    // Counting the calls tells an adjustment that was skipped from one that ran without effect.
    sampling.materialAdjustment = [&adjusted](float, float, std::array<float, 4>& w) {
        ++adjusted;
        w[3] += 10.0f;
    };
    const std::array<float, 4> inside = terrain.AutoMaterial(1.0f, 1.0f);
    std::array<float, 4> w = qc::GroundMaterial(terrain, 1.0f, 1.0f, sampling);
    // The paint sums to 0.5, so the missing 0.5 is filled with the automatic weights scaled by one
    // half. The adjustment comes after that: layer 3 gains the full 10, neither halved nor
    // normalised afterwards.
    EXPECT_FLOAT_EQ(w[0], 0.5f + 0.5f * inside[0]);
    EXPECT_FLOAT_EQ(w[1], 0.5f * inside[1]);
    EXPECT_FLOAT_EQ(w[2], 0.5f * inside[2]);
    EXPECT_FLOAT_EQ(w[3], 0.5f * inside[3] + 10.0f);
    EXPECT_EQ(adjusted, 1);

    // The field reaches 44 m from its centre, half of 88. At 44.5 neither paint nor adjustment
    // applies: the automatic weights come back unchanged and the counter stays at 1.
    const std::array<float, 4> outside = terrain.AutoMaterial(44.5f, 0.0f);
    EXPECT_EQ(qc::GroundMaterial(terrain, 44.5f, 0.0f, sampling), outside);
    EXPECT_EQ(adjusted, 1);

    // Equal greatest weights go to the lower layer.
    qc::Terrain tied = Painted({0, 0.5f, 0.5f, 0});
    qc::GroundSampling plain = Sampling(tied, [](float, float) { return 0.0f; });
    EXPECT_EQ(qc::GroundHit(tied, 1.0f, 1.0f, plain).material, 1);
}

// The game's world as the stepped world wraps it: a server's role and player.
class Inner : public qc::ScriptWorld {
public:
    Inner() : collision(4.0f) {}
    qc::SceneDocument& Document() override { return document; }
    float Height(float x, float) const override { return x; }
    qc::SpatialHit Ground(float, float) const override { return {}; }
    const qc::physics::CollisionWorld& Collision() override { return collision; }
    qc::ObjectDynamics& Dynamics() override { return dynamics; }
    qc::DoorSystem& Doors() override { return doors; }
    // Differs from the tick 12 that the test puts in its context, so a stepped world that
    // forwarded this call would be noticed.
    std::uint64_t Tick() const override { return 99; }
    const qc::ScriptActionStates& TickInput(int) const override { return own; }
    bool HasAsset(const std::string&) override { return false; }
    const qc::AssetDescriptor* Asset(const std::string&) override { return nullptr; }
    std::filesystem::path ProjectRoot() const override { return "/jogo"; }
    // Marks eight players as present, while the stepped world's test expects one, so a mask taken
    // from here would be noticed.
    qc::ScriptSession Session() const override { return {qc::ScriptSession::Server, 0, {0xFFu}}; }

    qc::SceneDocument document;
    qc::physics::CollisionWorld collision;
    qc::ObjectDynamics dynamics;
    qc::DoorSystem doors;
    // Not empty on purpose: a lookup for a free slot that fell back to the inner world would fail
    // the checks for empty input.
    qc::ScriptActionStates own{{"pular", {true, true, false, 1.0f}}};
};

// Adds nothing to its base; it exists so that a SimulationContext has a world to refer to.
struct StandInWorld : qc::SimulationWorld {};

TEST(SteppedScriptWorld, TickInputsAndPlayersComeFromTheSimulation) {
    StandInWorld simulation;
    qc::SimulationContext context(simulation);
    context.tick = 12;
    context.sessions = {qc::PlayerId(2)};
    context.slots = {1};
    std::vector<qc::ActionStates> frames(2);
    frames[1]["pular"].down = true;
    context.frames = &frames;
    Inner inner;
    qc::SteppedScriptWorld stepped;
    stepped.inner = &inner;
    stepped.context = &context;

    EXPECT_EQ(stepped.Tick(), 12u);
    EXPECT_TRUE(stepped.TickInput(1).at("pular").down);  // slot 1 is player id 2
    EXPECT_TRUE(stepped.TickInput(0).empty());           // nobody holds slot 0
    EXPECT_TRUE(stepped.TickInput(3).empty());
    EXPECT_TRUE(stepped.TickInput(-1).empty());
    qc::ScriptSession session = stepped.Session();
    EXPECT_EQ(session.role, qc::ScriptSession::Server);
    EXPECT_EQ(session.player, 0);
    // Bit s of the mask stands for slot s, so slot 1 alone gives 1 << 1 = 2, not the 0xFF of the
    // inner world.
    EXPECT_EQ(session.present, (std::vector<std::uint64_t>{2u}));
    // What does not belong to the tick, such as the document, heights and project root, still
    // comes from the inner world.
    EXPECT_EQ(&stepped.Document(), &inner.document);
    EXPECT_EQ(stepped.Height(3.0f, 0.0f), 3.0f);
    EXPECT_EQ(stepped.ProjectRoot(), std::filesystem::path("/jogo"));
}

TEST(ScriptSimulation, SharedTickSeesTheSimulationPlayersAndLeavesTheHostAsFound) {
    // The tick hook prints whether players 1 and 2 are present and the height at (4, 0). The focus
    // function ignores its argument and returns a fixed vector, so the foci can be checked
    // exactly.
    const std::string text =
        "modulo Jogo\n"
        "a cada tick (passo: real)\n"
        "escreva(texto(sessao.presente(1)) + \" \" + texto(sessao.presente(2)) + \" \" + "
        "texto(mapa.altura(4.0, 0.0)))\n"
        "fim\n"
        "funcao foco_do_jogador(jogador: inteiro): vetor3\n"
        "retorne vetor3(1.0, 5.0, 7.0)\n"
        "fim\n";
    // Serves one source from memory and answers false for other names. It holds `text` by
    // reference, so `text` is declared first and outlives the runner.
    qc::ScriptReader reader = [&text](const std::string& name, qs::SourceFile& out) {
        if (name != "principal") return false;
        out.name = "principal.qsl";
        out.text = text;
        return true;
    };
    Inner game;
    qc::ScriptWorldHost host;
    host.world = &game;
    qc::ScriptRunner runner(reader, "principal", host);
    ASSERT_TRUE(runner.Built()) << runner.diagnostics.Describe();
    qc::ScriptSimulation simulation(runner, host, game);
    EXPECT_STREQ(simulation.Name(), "Jogo");

    StandInWorld world;
    qc::SimulationContext context(world);
    context.sessions = {qc::PlayerId(7), qc::PlayerId(9)};
    // Player 7 holds slot 1, which scripts call player 2, and player 9 holds none. The printed
    // line follows: number 1 is slot 0 and free (falso), number 2 is taken (verdadeiro), and
    // Inner::Height gives 4 at x = 4.
    context.slots = {1, qc::NoSlot};
    simulation.Initialize(context);
    simulation.OnWorldLoaded(context);
    simulation.FixedUpdate(context, 0.05f);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(runner.Faults().empty()) << runner.Faults().front();
    ASSERT_FALSE(runner.consoleLines.empty());
    EXPECT_EQ(runner.consoleLines.back(), "falso verdadeiro 4");
    // The game shares this host, so the tick must hand it back as it was: the game's world, no
    // tick in progress and a length of 1/60 instead of the 0.05 just used.
    EXPECT_EQ(host.world, &game);
    EXPECT_FALSE(host.ticking);
    EXPECT_EQ(host.tickLength, 1.0f / 60.0f);

    std::vector<qc::SimulationFocus> foci;
    simulation.Foci(context, foci);
    ASSERT_EQ(foci.size(), 1u);  // player 9 holds no slot
    EXPECT_EQ(foci[0].player, qc::PlayerId(7));
    // The focus takes the first and third components of the vector (1, 5, 7), which lie in the
    // ground plane.
    EXPECT_EQ(foci[0].x, 1.0f);
    EXPECT_EQ(foci[0].z, 7.0f);

    // Numbers below 1 name nobody. 4294967296 is 2^32, which a conversion to 32 bits would turn
    // into 0, so the range has to be checked on the full 64-bit value.
    for (std::int64_t number : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967296}}) {
        EXPECT_EQ(qc::ScriptSimulation::PlayerOfNumber(context, number), qc::PlayerId{}) << number;
    }
    EXPECT_EQ(qc::ScriptSimulation::PlayerOfNumber(context, 2), qc::PlayerId(7));
    simulation.Shutdown(context);
}

// --- The game's and the simulation's script worlds ---

// A runtime host over a fresh world whose library holds the box "caixa".
struct HostedWorld {
    HostedWorld() : world(qc::ProjectPaths{}) {
        qc::RuntimeHostOptions options;
        options.clock = &clock;
        host = std::make_unique<qc::RuntimeHost>(world, options);
        host->Runtime().library.AddNative("caixa", "Caixa", "teste", qc::UnitBoxGeometry());
    }
    // Members are destroyed in reverse order, so the host goes first, while the world and the
    // clock it was given still exist. Keep the three in this order.
    qc::ManualClock clock;
    qc::World world;
    std::unique_ptr<qc::RuntimeHost> host;
};

TEST(GameScriptWorld, SessionAndInputsFollowTheTicksActionMaps) {
    // Without a context the world still answers: tick 0, no input, and player 1 as the one present
    // player (mask 1).
    qc::GameScriptWorld alone;
    EXPECT_EQ(alone.Tick(), 0u);
    EXPECT_TRUE(alone.TickInput(0).empty());
    EXPECT_EQ(alone.Session().present, std::vector<std::uint64_t>{1u});

    HostedWorld hosted;
    qc::GameContext& context = hosted.host->Context();
    qc::GameScriptWorld world;
    world.context = &context;
    const std::uint64_t tick = 41;
    std::vector<qc::ActionMap> maps;
    // `maps` and `tick` are locals that die before `hosted`, so the context's own pointers are
    // saved here and put back at the end; otherwise the host would be torn down with dangling
    // pointers in its context.
    const auto* saved = context.inputs;
    const auto* savedTick = context.tick;
    context.inputs = &maps;
    context.tick = &tick;
    EXPECT_EQ(world.Tick(), 41u);
    qc::ScriptSession session = world.Session();
    EXPECT_EQ(session.role, qc::ScriptSession::Local);
    EXPECT_EQ(session.player, 1);
    EXPECT_TRUE(session.present.empty());  // no player in this tick

    // Presence follows the number of maps, with 64 players to a mask word: 66 maps fill the first
    // word and set bits 0 and 1 of the second, which is 3.
    maps.resize(66);
    maps[1]["pular"].down = true;
    session = world.Session();
    EXPECT_EQ(session.present, (std::vector<std::uint64_t>{~std::uint64_t{0}, 3u}));
    EXPECT_TRUE(world.TickInput(1).at("pular").down);
    // Slots run from 0 to 65 here, so 66 is the first one past the end.
    for (int slot : {-1, 66, 1000}) EXPECT_TRUE(world.TickInput(slot).empty()) << slot;

    // A pinned session replaces role, player and mask together, although the 66 maps are still in
    // place.
    world.pinnedSession = qc::ScriptSession{qc::ScriptSession::Client, 3, {4u}};
    session = world.Session();
    EXPECT_EQ(session.role, qc::ScriptSession::Client);
    EXPECT_EQ(session.player, 3);
    EXPECT_EQ(session.present, std::vector<std::uint64_t>{4u});

    // Assets come from the game's library; an id it does not know is no asset.
    EXPECT_TRUE(world.HasAsset("caixa"));
    ASSERT_NE(world.Asset("caixa"), nullptr);
    EXPECT_EQ(world.Asset("caixa")->name, "Caixa");
    EXPECT_FALSE(world.HasAsset("nada"));
    EXPECT_EQ(world.Asset("nada"), nullptr);
    EXPECT_EQ(&world.Document(), &hosted.world.document);
    context.inputs = saved;
    context.tick = savedTick;
}

TEST(SimulationScriptWorld, ServesEveryPresentPlayerOfTheSimulationWorld) {
    HostedWorld hosted;
    qc::SimulationContext& context = hosted.host->Simulation().Context();
    qc::SimulationScriptWorld world;
    world.context = &context;
    context.sessions = {qc::PlayerId(4), qc::PlayerId(6)};
    // Ids and slots differ on purpose: player 6 holds slot 2 but plays map 5. Using the slot as a
    // map index would read frames[2], which is empty. The mask has bits 0 and 2 set, 1 + 4 = 5.
    context.slots = {0, 2};
    std::vector<qc::ActionStates> frames(6);  // local layout: player id n plays map n - 1
    frames[5]["correr"].down = true;
    context.frames = &frames;
    const qc::ScriptSession session = world.Session();
    EXPECT_EQ(session.role, qc::ScriptSession::Server);
    EXPECT_EQ(session.player, 0);
    EXPECT_EQ(session.present, std::vector<std::uint64_t>{5u});
    EXPECT_TRUE(world.TickInput(2).at("correr").down);
    // Slot 1 lies between the two held slots but belongs to nobody, so it has no input.
    EXPECT_TRUE(world.TickInput(1).empty());
    EXPECT_TRUE(world.TickInput(-1).empty());
    EXPECT_TRUE(world.HasAsset("caixa"));
    ASSERT_NE(world.Asset("caixa"), nullptr);
    EXPECT_FALSE(world.HasAsset("nada"));
    EXPECT_EQ(&world.Document(), &hosted.world.document);
    // A context without project paths gives an empty root. The pointer is put back at once because
    // the host still owns this context.
    const qc::ProjectPaths* paths = context.projectPaths;
    context.projectPaths = nullptr;
    EXPECT_EQ(world.ProjectRoot(), std::filesystem::path{});
    context.projectPaths = paths;
    // `frames` is a local that dies before `hosted`, so the context must let go of it, and of the
    // players added above, before the host is torn down.
    context.frames = nullptr;
    context.sessions.clear();
    context.slots.clear();
}

TEST(ScriptSimulation, StandaloneBindsItsOwnHostOnlyWhileTheGameRuns) {
    const std::string text =
        "modulo Solo\n"
        "estado\npassos: inteiro = 0\nfim\n"
        "a cada tick (passo: real)\npassos = passos + 1\n"
        "escreva(texto(mapa.altura(3.0, 4.0)) + \" \" + texto(passo))\nfim\n";
    qc::ScriptReader reader = [&text](const std::string& name, qs::SourceFile& out) {
        if (name != "principal") return false;
        out.name = "principal.qsl";
        out.text = text;
        return true;
    };
    StandInWorld world;
    qc::SimulationContext context(world);
    qc::ScriptSimulation simulation(reader, "principal");
    ASSERT_TRUE(simulation.Standalone());
    ASSERT_TRUE(simulation.Runner().Built()) << simulation.Runner().diagnostics.Describe();
    EXPECT_STREQ(simulation.Name(), "Solo");
    // The binding lasts from Initialize to Shutdown: the host has no world before the first and
    // none after the second.
    EXPECT_EQ(simulation.Host().world, nullptr);
    simulation.Initialize(context);
    EXPECT_EQ(simulation.Host().world, &simulation.simulationWorld);
    simulation.OnWorldLoaded(context);
    simulation.FixedUpdate(context, 0.5f);
    EXPECT_TRUE(simulation.Runner().Faults().empty()) << simulation.Runner().Faults().front();
    // Comparing the whole list also proves that the hook ran exactly once. The height is 0 because
    // this context was given no terrain, and 0.5 is the step passed to FixedUpdate.
    EXPECT_EQ(simulation.Runner().consoleLines, std::vector<std::string>{"0 0.5"});
    EXPECT_FALSE(simulation.Host().ticking);
    EXPECT_EQ(simulation.Host().tickLength, 1.0f / 60.0f);
    simulation.Shutdown(context);
    EXPECT_EQ(simulation.Host().world, nullptr);

    // Without a program, ticks and foci do nothing.
    qc::ScriptSimulation empty([](const std::string&, qs::SourceFile&) { return false; },
                               "principal");
    // The reader finds no source, so no program is built. The name falls back to "Script", and the
    // calls below must get by without a module to run.
    EXPECT_STREQ(empty.Name(), "Script");
    empty.Initialize(context);
    empty.FixedUpdate(context, 0.5f);
    std::vector<qc::SimulationFocus> foci;
    empty.Foci(context, foci);
    EXPECT_TRUE(foci.empty());
    EXPECT_FALSE(empty.Host().ticking);
}

// --- A scripted match, played again ---

constexpr int kMatchTicks = 90;

// Falling boxes whose behaviour counts its contacts and sometimes kicks its
// body up by a random draw; the module draws a number every tick.
const char* const kMatchScript =
    "modulo Partida\n"
    "estado\nticks: inteiro = 0\nsorteio: inteiro = 0\nsoma: inteiro = 0\ntoques: inteiro = "
    "0\nfim\n"
    "comportamento Caixa\nestado\nbatidas: inteiro = 0\nultimo: inteiro = -1\nfim\n"
    "ao tocar (outro: objeto)\nbatidas = batidas + 1\ntoques = toques + 1\nultimo = ticks\nfim\n"
    "a cada tick (passo: real)\nse aleatorio(1, 5) == 5 e meu_corpo.existe entao\n"
    "fisica.impulso(meu_corpo, vetor3(0.3, 2.0, 0.0))\nfim\nfim\nfim\n"
    "a cada tick (passo: real)\nticks = ticks + 1\nsorteio = aleatorio(1, 1000)\n"
    "soma = soma + sorteio\nfim\n";

// Two layers of four boxes with uneven offsets. For i = 5: x = -2 + 0.6 = -1.4, y = 0.8 + 1.1 +
// 0.4 = 2.3, z = 0.3 and yaw = 50. The layer i / 4 is an integer division, done before the cast.
qc::Scene MatchScene() {
    qc::Scene scene;
    scene.name = "partida";
    for (int i = 0; i < 8; ++i) {
        qc::SceneObject box;
        box.id = i + 1;
        box.asset = "caixa";
        box.x = -2.0f + 0.6f * static_cast<float>(i % 4);
        box.y = 0.8f + 1.1f * static_cast<float>(i / 4) + 0.2f * static_cast<float>(i % 3);
        box.z = 0.3f * static_cast<float>(i % 2);
        box.yaw = 10.0f * static_cast<float>(i);
        // The last box gets no body, which is why the script asks for meu_corpo.existe before its
        // impulse. It still carries a behaviour and counts among the eight instances.
        box.body = i == 7 ? qc::SceneObject::BodyNone : qc::SceneObject::BodyDynamic;
        scene.objects.push_back(box);
    }
    // Lies above the ids 1 to 8 given out in the loop, so a later object would not repeat one of
    // them.
    scene.nextId = 20;
    return scene;
}

// What one match leaves for comparison. The counters are kept beside the digests because two
// matches in which no script ran would have equal digests too.
struct MatchTrace {
    std::vector<std::string> ticks;  // canonical digests, hexadecimal
    std::int64_t contacts = 0;
    std::int64_t drawSum = 0;
    std::size_t instances = 0;
};

// Writes the high half of each byte first, so 0x3f becomes "3f" and the text is twice as long as
// the input.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The program's list of globals holds the names and the machine's list the values, both in the
// same order, so the index found in one serves the other. An unknown name gives -1, which fails
// the checks for positive counters.
std::int64_t GlobalInteger(const qc::ScriptRunner& runner, const std::string& name) {
    for (std::size_t i = 0; i < runner.program->globals.size(); ++i) {
        if (runner.program->globals[i].name == name) return runner.machine->globals[i].integer;
    }
    return -1;
}

// The match with the scripts in a standalone script simulation, or in the
// script module whose runner a shared script simulation ticks.
MatchTrace PlayScriptMatch(bool shared, std::uint32_t threads) {
    quorin::test::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "scripts");
    EXPECT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "scripts" / "principal.qsl",
                                             std::string(kMatchScript)));
    qc::ProjectPaths paths;
    paths.root = dir.Path();
    qc::jobs::SchedulerLimits limits;
    limits.computeThreads = threads;
    // The scheduler, the clock and the world are declared before the host, which is given their
    // addresses, so they are destroyed after it.
    qc::jobs::Scheduler scheduler(limits);
    qc::ManualClock clock;
    qc::World world(paths);
    world.document.Reset(MatchScene());
    qc::RuntimeHostOptions options;
    options.clock = &clock;
    options.scheduler = &scheduler;
    qc::RuntimeHost host(world, options);
    qc::ScriptRunner* runner = nullptr;
    if (shared) {
        auto module =
            std::make_unique<qc::ScriptModule>(qc::ProjectScripts(paths), "principal", "");
        // Taken before std::move empties `module`. The move passes on ownership and leaves the
        // object where it is, so the pointer stays good while the host keeps the module.
        runner = &module->Runner();
        module->ShareSimulation(host);
        host.AddModule(std::move(module));
    } else {
        auto simulation =
            std::make_unique<qc::ScriptSimulation>(qc::ProjectScripts(paths), "principal");
        runner = &simulation->Runner();
        host.AddSimulationModule(std::move(simulation));
    }
    EXPECT_TRUE(runner->Built()) << runner->diagnostics.Describe();
    host.Initialize();
    qc::AssetLibrary& library = host.Runtime().library;
    library.AddNative("caixa", "Caixa", "teste", qc::UnitBoxGeometry());
    // This name ties the asset to "comportamento Caixa" in the script. It is set before
    // Synchronize, so that the instances counted just below include one for each box.
    library.Find("caixa")->behaviour = "Caixa";
    world.Synchronize();

    MatchTrace trace;
    trace.instances = runner->instances.size();
    for (int tick = 0; tick < kMatchTicks; ++tick) {
        // Two default action maps: the match has input for two players and no key is down, so
        // nothing but the scripts and the physics moves the boxes.
        host.StepTick(std::vector<qc::ActionMap>(2));
        // A digest after each tick, not one at the end, lets a mismatch be traced to the tick
        // where two matches first part.
        const qc::DeterministicState state = host.SerializeDeterministicState(false);
        EXPECT_TRUE(state.problem.empty()) << state.problem;
        trace.ticks.push_back(Hex(state.digest.data(), state.digest.size()));
    }
    EXPECT_TRUE(runner->Faults().empty()) << runner->Faults().front();
    // The counters are read from the live machine, so this comes before Shutdown.
    trace.contacts = GlobalInteger(*runner, "toques");
    trace.drawSum = GlobalInteger(*runner, "soma");
    host.Shutdown();
    return trace;
}

// Puts a comma after each digest, the last one included. The child process prints this same form,
// so the parent can compare whole strings.
std::string Joined(const MatchTrace& trace) {
    std::string out;
    for (const std::string& t : trace.ticks) out += t + ",";
    return out;
}

// The result is the index of a tick, or -1 for equal traces. A difference in length alone is also
// reported, so -1 proves equal tick counts as well.
int FirstDifference(const MatchTrace& a, const MatchTrace& b) {
    for (std::size_t i = 0; i < a.ticks.size() && i < b.ticks.size(); ++i) {
        if (a.ticks[i] != b.ticks[i]) return static_cast<int>(i);
    }
    return a.ticks.size() == b.ticks.size() ? -1 : static_cast<int>(a.ticks.size());
}

// Run by ScriptMatch.SameDigestsWithOneAndFourThreadsAndInTwoProcesses in a child.
TEST(ScriptMatch, DISABLED_PrintTraces) {
    // The key with its "=" and the closing newline are what the parent test searches for, so both
    // sides have to change together.
    std::printf("standalone=%s\n", Joined(PlayScriptMatch(false, 4)).c_str());
    std::printf("shared=%s\n", Joined(PlayScriptMatch(true, 4)).c_str());
}

TEST(ScriptMatch, SameDigestsWithOneAndFourThreadsAndInTwoProcesses) {
    const std::filesystem::path self = qc::platform::ExecutablePath();
    ASSERT_FALSE(self.empty());
    // GoogleTest skips tests named DISABLED_ unless the first flag is given. The filter limits the
    // child to that one test, so it does not start a child of its own.
    const qc::ProgramRun run = qc::RunProgram(
        self.string(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=ScriptMatch.DISABLED_PrintTraces"},
        1 << 20);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
    // Returns what stands between "key=" and the end of that line: from "shared=ab,\n" it takes 10
    // - 0 - 6 - 1 = 3 characters, "ab,". A missing key gives an empty string, which cannot equal
    // the trace of 90 ticks.
    auto line = [&run](const std::string& key) {
        const std::size_t at = run.output.find(key + "=");
        if (at == std::string::npos) return std::string();
        const std::size_t end = run.output.find('\n', at);
        return run.output.substr(at + key.size() + 1, end - at - key.size() - 1);
    };
    MatchTrace standalone;
    // The standalone form goes first, because the shared pass is compared with the trace it saves.
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "standalone");
        const MatchTrace one = PlayScriptMatch(shared, 1);
        const MatchTrace four = PlayScriptMatch(shared, 4);
        ASSERT_EQ(one.ticks.size(), static_cast<std::size_t>(kMatchTicks));
        // The scripts did act: eight boxes with behaviours, contacts and draws.
        EXPECT_EQ(one.instances, 8u);
        EXPECT_GT(one.contacts, 0);
        // A draw is at least 1, so 90 ticks add up to 90 or more; a greater sum shows that the
        // draws were not all 1.
        EXPECT_GT(one.drawSum, kMatchTicks);
        EXPECT_NE(one.ticks.front(), one.ticks.back());
        EXPECT_EQ(FirstDifference(one, four), -1);
        EXPECT_EQ(one.contacts, four.contacts);
        // The child played with four threads and this trace used one, so the comparison spans both
        // the process and the thread count.
        EXPECT_EQ(line(shared ? "shared" : "standalone"), Joined(one));
        // Both forms show the scripts the same world, tick and players.
        if (shared) {
            EXPECT_EQ(FirstDifference(standalone, one), -1);
        } else {
            standalone = one;
        }
    }
}

}  // namespace
