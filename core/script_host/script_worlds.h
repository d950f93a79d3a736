#pragma once
// Script worlds over the deterministic simulation: the ground queries of the
// simulation worlds and the stepped world that shows the scripts the
// simulation host's tick and players while they act on another world.

#include <array>
#include <functional>

#include "core/runtime/simulation_host.h"
#include "core/scene/scene.h"
#include "core/script_host/script_runner.h"
#include "core/script_host/script_world.h"
#include "core/script_host/world_functions.h"

namespace quorin::core {

// What the simulation world's ground queries sample: its height function
// (always set), its terrain lookup and material adjustment (either may be
// empty) and the terrain of the document's current scene.
struct GroundSampling {
    std::function<float(float x, float z)> height;
    std::function<const Terrain*(float x, float z)> terrainLookup;
    std::function<void(float x, float z, std::array<float, 4>& weights)> materialAdjustment;
    const Terrain* sceneTerrain = nullptr;
};

// The ground under (x, z) of `terrain`: height, central-difference normal
// and heaviest surface layer.
SpatialHit GroundHit(const Terrain& terrain, float x, float z, const GroundSampling& sampling);

// The four surface weights at (x, z): painted weights topped up with the
// automatic ones, then the adjustment; outside the rectangle, automatic only.
std::array<float, 4> GroundMaterial(const Terrain& terrain, float x, float z,
                                    const GroundSampling& sampling);

// The simulation world's ground query: through the terrain lookup when there
// is one (a point no terrain covers is status 1), else the scene's terrain.
SpatialHit SimulationGround(const GroundSampling& sampling, float x, float z);

// Everything from `inner` except the tick, the tick's inputs and the present
// players, which come from the simulation host's context.
class SteppedScriptWorld : public ScriptWorld {
public:
    SceneDocument& Document() override { return inner->Document(); }
    float Height(float x, float z) const override { return inner->Height(x, z); }
    SpatialHit Ground(float x, float z) const override { return inner->Ground(x, z); }
    const physics::CollisionWorld& Collision() override { return inner->Collision(); }
    ObjectDynamics& Dynamics() override { return inner->Dynamics(); }
    DoorSystem& Doors() override { return inner->Doors(); }
    std::uint64_t Tick() const override { return context->tick; }
    const ScriptActionStates& TickInput(int slot) const override;
    bool HasAsset(const std::string& id) override { return inner->HasAsset(id); }
    const AssetDescriptor* Asset(const std::string& id) override { return inner->Asset(id); }
    std::filesystem::path ProjectRoot() const override { return inner->ProjectRoot(); }
    ScriptSession Session() const override;

    ScriptWorld* inner = nullptr;
    SimulationContext* context = nullptr;
};

// The action map of the player holding `slot` in the context's tick; the
// empty map for a negative slot or a slot nobody holds.
const ScriptActionStates& SimulationTickInput(const SimulationContext& context, int slot);

// The world scripts inside the simulation host's deterministic tick, sharing
// the runner, host and world of the game's script module: during each tick
// the host sees the module's world through a stepped world.
class ScriptSimulation : public SimulationModule {
public:
    ScriptSimulation(ScriptRunner& runner, ScriptWorldHost& host, ScriptWorld& world)
        : runner_(&runner), host_(&host), world_(&world) {}

    const char* Name() const override { return runner_->name.c_str(); }
    void Initialize(SimulationContext& context) override;
    void OnWorldLoaded(SimulationContext& context) override;
    void OnWorldReset(SimulationContext& context) override;
    void FixedUpdate(SimulationContext& context, float step) override;
    void Shutdown(SimulationContext& context) override;
    void WriteDeterministicState(CanonicalWriter& writer) const override;
    std::pair<std::optional<std::vector<std::uint8_t>>, Error> CaptureState() const override;
    Error ValidateState(const std::vector<std::uint8_t>& bytes) const override;
    Error RestoreState(const std::vector<std::uint8_t>& bytes) override;
    void Publish(SimulationContext& context, std::vector<PublishedField>& fields) const override;
    void Foci(SimulationContext& context, std::vector<SimulationFocus>& foci) const override;

    // The player id of player number `number` (1 and up), the null id otherwise.
    static PlayerId PlayerOfNumber(const SimulationContext& context, std::int64_t number);

    SteppedScriptWorld steppedWorld;

private:
    bool Running() const;
    static std::uint64_t MapSeed(const SimulationContext& context);

    ScriptRunner* runner_;
    ScriptWorldHost* host_;
    ScriptWorld* world_;
};

}  // namespace quorin::core
