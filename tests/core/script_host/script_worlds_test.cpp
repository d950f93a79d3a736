#include "core/script_host/script_worlds.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/physics/collision.h"
#include "core/runtime/door_system.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/scene.h"
#include "core/scene/scene_document.h"
#include "core/script_host/script_runner.h"
#include "core/script_host/world_functions.h"

namespace {

namespace qc = quorin::core;
namespace qs = quorin::core::script;

// A terrain of 5 x 5 samples over 88 x 88 m whose painted layers are `weights` everywhere.
qc::Terrain Painted(std::array<float, 4> weights) {
    qc::Terrain terrain;
    EXPECT_TRUE(terrain.SetResolution(5));
    terrain.Fill([](float, float) { return 0.0f; });
    terrain.weights = qc::SharedGrid<std::array<float, 4>>(25, weights);
    return terrain;
}

qc::GroundSampling Sampling(const qc::Terrain& terrain, float (*height)(float, float)) {
    qc::GroundSampling sampling;
    sampling.height = height;
    sampling.sceneTerrain = &terrain;
    return sampling;
}

TEST(ScriptGround, MissesKeepTheTerrainIdentityAndAnUpNormal) {
    qc::Terrain flat;  // no height samples
    flat.revision = 17;
    qc::GroundSampling sampling = Sampling(flat, [](float x, float) { return x; });
    qc::SpatialHit none = qc::GroundHit(flat, 1.0f, 2.0f, sampling);
    EXPECT_EQ(none.status, qc::SpatialHit::NoSamples);
    EXPECT_EQ(none.terrain, flat.clock.Owner());
    EXPECT_NE(none.terrain, 0u);
    EXPECT_EQ(none.revision, 17u);

    qc::Terrain terrain = Painted({1, 0, 0, 0});
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        qc::GroundSampling broken;
        broken.height = [bad](float, float) { return bad; };
        broken.sceneTerrain = &terrain;
        qc::SpatialHit hit = qc::GroundHit(terrain, 1.0f, 2.0f, broken);
        EXPECT_EQ(hit.status, qc::SpatialHit::NotFinite);
        EXPECT_EQ(hit.terrain, terrain.clock.Owner());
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
    qc::Terrain terrain = Painted({0, 0.25f, 0.75f, 0});
    qc::GroundSampling sampling = Sampling(terrain, [](float x, float) { return 0.5f * x; });
    qc::SpatialHit hit = qc::SimulationGround(sampling, 2.0f, 3.0f);
    ASSERT_EQ(hit.status, qc::SpatialHit::Hit);
    EXPECT_EQ(hit.position[0], 2.0f);
    EXPECT_EQ(hit.position[1], 1.0f);
    EXPECT_EQ(hit.position[2], 3.0f);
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
    sampling.materialAdjustment = [&adjusted](float, float, std::array<float, 4>& w) {
        ++adjusted;
        w[3] += 10.0f;
    };
    const std::array<float, 4> inside = terrain.AutoMaterial(1.0f, 1.0f);
    std::array<float, 4> w = qc::GroundMaterial(terrain, 1.0f, 1.0f, sampling);
    EXPECT_FLOAT_EQ(w[0], 0.5f + 0.5f * inside[0]);
    EXPECT_FLOAT_EQ(w[1], 0.5f * inside[1]);
    EXPECT_FLOAT_EQ(w[2], 0.5f * inside[2]);
    EXPECT_FLOAT_EQ(w[3], 0.5f * inside[3] + 10.0f);
    EXPECT_EQ(adjusted, 1);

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
    std::uint64_t Tick() const override { return 99; }
    const qc::ScriptActionStates& TickInput(int) const override { return own; }
    bool HasAsset(const std::string&) override { return false; }
    const qc::AssetDescriptor* Asset(const std::string&) override { return nullptr; }
    std::filesystem::path ProjectRoot() const override { return "/jogo"; }
    qc::ScriptSession Session() const override { return {qc::ScriptSession::Server, 0, {0xFFu}}; }

    qc::SceneDocument document;
    qc::physics::CollisionWorld collision;
    qc::ObjectDynamics dynamics;
    qc::DoorSystem doors;
    qc::ScriptActionStates own{{"pular", {true, true, false, 1.0f}}};
};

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
    EXPECT_EQ(session.present, (std::vector<std::uint64_t>{2u}));
    EXPECT_EQ(&stepped.Document(), &inner.document);
    EXPECT_EQ(stepped.Height(3.0f, 0.0f), 3.0f);
    EXPECT_EQ(stepped.ProjectRoot(), std::filesystem::path("/jogo"));
}

TEST(ScriptSimulation, SharedTickSeesTheSimulationPlayersAndLeavesTheHostAsFound) {
    const std::string text =
        "modulo Jogo\n"
        "a cada tick (passo: real)\n"
        "escreva(texto(sessao.presente(1)) + \" \" + texto(sessao.presente(2)) + \" \" + "
        "texto(mapa.altura(4.0, 0.0)))\n"
        "fim\n"
        "funcao foco_do_jogador(jogador: inteiro): vetor3\n"
        "retorne vetor3(1.0, 5.0, 7.0)\n"
        "fim\n";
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
    context.slots = {1, qc::NoSlot};
    simulation.Initialize(context);
    simulation.OnWorldLoaded(context);
    simulation.FixedUpdate(context, 0.05f);
    EXPECT_TRUE(runner.Faults().empty()) << runner.Faults().front();
    ASSERT_FALSE(runner.consoleLines.empty());
    EXPECT_EQ(runner.consoleLines.back(), "falso verdadeiro 4");
    EXPECT_EQ(host.world, &game);
    EXPECT_FALSE(host.ticking);
    EXPECT_EQ(host.tickLength, 1.0f / 60.0f);

    std::vector<qc::SimulationFocus> foci;
    simulation.Foci(context, foci);
    ASSERT_EQ(foci.size(), 1u);  // player 9 holds no slot
    EXPECT_EQ(foci[0].player, qc::PlayerId(7));
    EXPECT_EQ(foci[0].x, 1.0f);
    EXPECT_EQ(foci[0].z, 7.0f);

    for (std::int64_t number : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967296}}) {
        EXPECT_EQ(qc::ScriptSimulation::PlayerOfNumber(context, number), qc::PlayerId{}) << number;
    }
    EXPECT_EQ(qc::ScriptSimulation::PlayerOfNumber(context, 2), qc::PlayerId(7));
    simulation.Shutdown(context);
}

}  // namespace
