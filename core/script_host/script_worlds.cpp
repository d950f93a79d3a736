#include "core/script_host/script_worlds.h"

#include <cmath>
#include <utility>

#include "asset_pipeline/asset_library.h"
#include "core/platform/project_paths.h"
#include "core/runtime/collision_catalog.h"
#include "core/scene/scene_document.h"
#include "core/world/game_context.h"
#include "core/world/world.h"

namespace quorin::core {

namespace {

constexpr float LargestFloat = 3.4028235e38f;

bool InsideRectangle(const Terrain& terrain, float x, float z) {
    return !(std::fabs(x - terrain.originX) > terrain.width / 2.0f ||
             std::fabs(z - terrain.originZ) > terrain.depth / 2.0f);
}

}  // namespace

std::array<float, 4> GroundMaterial(const Terrain& terrain, float x, float z,
                                    const GroundSampling& sampling) {
    std::array<float, 4> automatic = terrain.AutoMaterial(x, z);
    if (!InsideRectangle(terrain, x, z)) return automatic;
    std::array<float, 4> weights =
        terrain.weights.empty() ? automatic : terrain.Sample(terrain.weights, x, z, {0, 0, 0, 0});
    float sum = (((0.0f + weights[0]) + weights[1]) + weights[2]) + weights[3];
    if (sum < 0.999f) {
        for (std::size_t i = 0; i < 4; ++i) weights[i] = weights[i] + (1.0f - sum) * automatic[i];
    }
    if (sampling.materialAdjustment) sampling.materialAdjustment(x, z, weights);
    return weights;
}

SpatialHit GroundHit(const Terrain& terrain, float x, float z, const GroundSampling& sampling) {
    SpatialHit hit;
    hit.status = SpatialHit::NoSamples;
    hit.terrain = terrain.clock.Owner();
    hit.revision = terrain.revision;
    if (terrain.heights.empty()) return hit;
    const float h = sampling.height(x, z);
    if (!(std::fabs(h) <= LargestFloat)) {
        hit.status = SpatialHit::NotFinite;
        return hit;
    }
    hit.status = SpatialHit::Hit;
    hit.position[0] = x;
    hit.position[1] = h;
    hit.position[2] = z;
    const float l = sampling.height(x - 0.5f, z);
    const float r = sampling.height(x + 0.5f, z);
    const float b = sampling.height(x, z - 0.5f);
    const float f = sampling.height(x, z + 0.5f);
    const float dx = l - r;
    const float dz = b - f;
    const float len = std::sqrt(dx * dx + 1.0f + dz * dz);
    hit.normal[0] = dx / len;
    hit.normal[1] = 1.0f / len;
    hit.normal[2] = dz / len;
    std::array<float, 4> weights{0.0f, 0.0f, 0.0f, 0.0f};
    const Terrain* sampled = sampling.terrainLookup ? sampling.terrainLookup(x, z) : &terrain;
    if (!sampling.terrainLookup && sampling.sceneTerrain != nullptr)
        sampled = sampling.sceneTerrain;
    if (sampled != nullptr) weights = GroundMaterial(*sampled, x, z, sampling);
    float best = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        if (weights[i] > best) {
            best = weights[i];
            hit.material = static_cast<std::int32_t>(i);
        }
    }
    return hit;
}

SpatialHit SimulationGround(const GroundSampling& sampling, float x, float z) {
    if (sampling.terrainLookup) {
        const Terrain* terrain = sampling.terrainLookup(x, z);
        if (terrain == nullptr) {
            SpatialHit miss;
            miss.status = SpatialHit::NotFinite;
            return miss;
        }
        return GroundHit(*terrain, x, z, sampling);
    }
    return GroundHit(*sampling.sceneTerrain, x, z, sampling);
}

// --- The game's world ---

SceneDocument& GameScriptWorld::Document() { return context->Document(); }

float GameScriptWorld::Height(float x, float z) const { return context->Height(x, z); }

SpatialHit GameScriptWorld::Ground(float x, float z) const { return context->Query().Ground(x, z); }

const physics::CollisionWorld& GameScriptWorld::Collision() { return context->Collision(); }

ObjectDynamics& GameScriptWorld::Dynamics() { return context->Dynamics(); }

DoorSystem& GameScriptWorld::Doors() { return context->Doors(); }

std::uint64_t GameScriptWorld::Tick() const {
    return context != nullptr && context->tick != nullptr ? *context->tick : 0;
}

const ScriptActionStates& GameScriptWorld::TickInput(int slot) const {
    static const ScriptActionStates kEmpty;
    if (context == nullptr || context->inputs == nullptr || slot < 0) return kEmpty;
    const std::vector<ActionMap>& maps = *context->inputs;
    if (static_cast<std::size_t>(slot) >= maps.size()) return kEmpty;
    return maps[static_cast<std::size_t>(slot)];
}

bool GameScriptWorld::HasAsset(const std::string& id) {
    AssetLibrary& library = context->assets;
    const SceneAsset* entry = library.Find(id);
    if (entry != nullptr && !entry->unloaded) return true;
    if (!library.Known(id)) return entry != nullptr;
    library.LoadPackages({id});
    return library.Find(id) != nullptr;
}

const AssetDescriptor* GameScriptWorld::Asset(const std::string& id) {
    return context->assets.Find(id);
}

std::filesystem::path GameScriptWorld::ProjectRoot() const { return context->Project().root; }

ScriptSession GameScriptWorld::Session() const {
    if (pinnedSession) return *pinnedSession;
    std::size_t players = 1;
    if (context != nullptr && context->inputs != nullptr) players = context->inputs->size();
    ScriptSession session{ScriptSession::Local, 1, {}};
    for (std::size_t slot = 0; slot < players; ++slot) {
        if (slot / 64 >= session.present.size()) session.present.push_back(0);
        session.present[slot / 64] |= std::uint64_t{1} << (slot % 64);
    }
    return session;
}

// --- The simulation world ---

SceneDocument& SimulationScriptWorld::Document() { return context->world.Document(); }

float SimulationScriptWorld::Height(float x, float z) const { return context->world.Height(x, z); }

GroundSampling SimulationScriptWorld::Sampling() const {
    SimulationWorld& world = context->world;
    GroundSampling sampling;
    sampling.height = [&world](float x, float z) { return world.Height(x, z); };
    sampling.terrainLookup = world.terrainLookup;
    sampling.materialAdjustment = world.materialAdjustment;
    sampling.sceneTerrain = &world.Document().scene.terrain;
    return sampling;
}

SpatialHit SimulationScriptWorld::Ground(float x, float z) const {
    return SimulationGround(Sampling(), x, z);
}

const physics::CollisionWorld& SimulationScriptWorld::Collision() {
    return context->world.Collision();
}

ObjectDynamics& SimulationScriptWorld::Dynamics() {
    context->world.SyncDynamics();
    return context->world.Dynamics();
}

DoorSystem& SimulationScriptWorld::Doors() {
    context->world.SyncDoors();
    return context->world.Doors();
}

const ScriptActionStates& SimulationScriptWorld::TickInput(int slot) const {
    return SimulationTickInput(*context, slot);
}

bool SimulationScriptWorld::HasAsset(const std::string& id) {
    return context->world.Shapes().Descriptor(id) != nullptr;
}

const AssetDescriptor* SimulationScriptWorld::Asset(const std::string& id) {
    return context->world.Shapes().Descriptor(id);
}

std::filesystem::path SimulationScriptWorld::ProjectRoot() const {
    return context->projectPaths != nullptr ? context->projectPaths->root : std::filesystem::path{};
}

ScriptSession SimulationScriptWorld::Session() const {
    return ScriptSession{ScriptSession::Server, 0, context->PresentSlots()};
}

const ScriptActionStates& SimulationTickInput(const SimulationContext& context, int slot) {
    if (slot < 0) return context.Input(PlayerId{});
    return context.Input(context.InSlot(static_cast<std::uint32_t>(slot)));
}

const ScriptActionStates& SteppedScriptWorld::TickInput(int slot) const {
    return SimulationTickInput(*context, slot);
}

ScriptSession SteppedScriptWorld::Session() const {
    ScriptSession session = inner->Session();
    session.present = context->PresentSlots();
    return session;
}

ScriptSimulation::ScriptSimulation(ScriptReader reader, std::string mainScript)
    : ownHost_(std::make_unique<ScriptWorldHost>()),
      ownRunner_(
          std::make_unique<ScriptRunner>(std::move(reader), std::move(mainScript), *ownHost_)),
      runner_(ownRunner_.get()),
      host_(ownHost_.get()),
      world_(&simulationWorld) {}

ScriptSimulation::~ScriptSimulation() = default;

bool ScriptSimulation::Running() const { return runner_->Built() && runner_->machine != nullptr; }

std::uint64_t ScriptSimulation::MapSeed(const SimulationContext& context) {
    return context.world.Document().scene.terrain.seed;
}

void ScriptSimulation::Bind(SimulationContext& context) {
    if (!Standalone()) return;
    simulationWorld.context = &context;
    host_->world = &simulationWorld;
}

void ScriptSimulation::Initialize(SimulationContext& context) {
    Bind(context);
    runner_->Start(MapSeed(context));
}

void ScriptSimulation::OnWorldLoaded(SimulationContext& context) {
    Bind(context);
    runner_->WorldLoaded(*world_);
}

void ScriptSimulation::OnWorldReset(SimulationContext& context) {
    Bind(context);
    runner_->WorldReset(MapSeed(context));
}

void ScriptSimulation::FixedUpdate(SimulationContext& context, float step) {
    if (!Running()) return;
    host_->ticking = true;
    host_->tickLength = step;
    if (Standalone()) {
        Bind(context);
        runner_->Tick(simulationWorld, step);
    } else {
        ScriptWorld* outside = host_->world;
        steppedWorld.context = &context;
        steppedWorld.inner = world_;
        host_->world = &steppedWorld;
        runner_->Tick(steppedWorld, step);
        host_->world = outside;
    }
    host_->tickLength = 1.0f / 60.0f;
    host_->ticking = false;
}

void ScriptSimulation::Shutdown(SimulationContext& context) {
    Bind(context);
    runner_->Shutdown();
    if (Standalone()) host_->world = nullptr;
}

void ScriptSimulation::WriteDeterministicState(CanonicalWriter& writer) const {
    runner_->WriteDeterministicState(writer);
}

std::pair<std::optional<std::vector<std::uint8_t>>, Error> ScriptSimulation::CaptureState() const {
    CapturedState captured = runner_->CaptureState();
    if (!captured.error.Ok()) return {std::nullopt, captured.error};
    return {std::move(captured.bytes), captured.error};
}

Error ScriptSimulation::ValidateState(const std::vector<std::uint8_t>& bytes) const {
    return runner_->ValidateState(bytes);
}

Error ScriptSimulation::RestoreState(const std::vector<std::uint8_t>& bytes) {
    return runner_->RestoreState(bytes);
}

PlayerId ScriptSimulation::PlayerOfNumber(const SimulationContext& context, std::int64_t number) {
    auto slot = static_cast<std::uint64_t>(number) - 1u;
    if (slot > 4294967294u) return PlayerId{};
    return context.InSlot(static_cast<std::uint32_t>(slot));
}

void ScriptSimulation::Publish(SimulationContext& context,
                               std::vector<PublishedField>& fields) const {
    runner_->Published(fields,
                       [&context](std::int64_t number) { return PlayerOfNumber(context, number); });
}

void ScriptSimulation::Foci(SimulationContext& context, std::vector<SimulationFocus>& foci) const {
    if (!Running()) return;
    if (runner_->program
            ->reserved[static_cast<std::size_t>(script::ReservedFunction::FocoDoJogador)] < 0) {
        return;
    }
    for (PlayerId id : context.sessions) {
        std::uint32_t slot = context.SlotOf(id);
        if (slot == NoSlot) continue;
        script::Value number = script::Value::Integer(static_cast<std::int64_t>(slot) + 1);
        script::Value result;
        bool ok = runner_->Reserved(script::ReservedFunction::FocoDoJogador, &number, 1, result);
        if (ok && result.kind == script::Kind::Vetor3) {
            foci.push_back(SimulationFocus{id, result.vec[0], result.vec[2]});
        }
        if (runner_->machine != nullptr) runner_->machine->heap.Drop(result);
    }
}

}  // namespace quorin::core
