#pragma once
// The worlds world scripts run against: the game's world behind a game
// context, the simulation world behind a simulation context, and the stepped
// world that shows the scripts the simulation host's tick and players while
// they act on another world; the ground queries of the simulation worlds; and
// the script simulation that runs the scripts inside the deterministic tick.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

class GameContext;

// The game's world as its game context shows it. The context is set by the
// script module; no call but Tick, TickInput and Session may come while it is
// null (the world functions reach this world only while a context is bound).
class GameScriptWorld : public ScriptWorld {
public:
    SceneDocument& Document() override;
    float Height(float x, float z) const override;
    SpatialHit Ground(float x, float z) const override;
    const physics::CollisionWorld& Collision() override;
    ObjectDynamics& Dynamics() override;
    DoorSystem& Doors() override;
    std::uint64_t Tick() const override;
    const ScriptActionStates& TickInput(int slot) const override;
    // A package the library lists but has not loaded is loaded now.
    bool HasAsset(const std::string& id) override;
    const AssetDescriptor* Asset(const std::string& id) override;
    std::filesystem::path ProjectRoot() const override;
    // The pinned session when set; otherwise local, player 1 and one present
    // slot per action map of the tick.
    ScriptSession Session() const override;

    GameContext* context = nullptr;
    // A program that knows its network role pins it here.
    std::optional<ScriptSession> pinnedSession;
};

// The simulation world behind a simulation context, as a standalone script
// simulation binds it. Plays as the server of every present player.
class SimulationScriptWorld : public ScriptWorld {
public:
    SceneDocument& Document() override;
    float Height(float x, float z) const override;
    SpatialHit Ground(float x, float z) const override;
    const physics::CollisionWorld& Collision() override;
    ObjectDynamics& Dynamics() override;
    DoorSystem& Doors() override;
    std::uint64_t Tick() const override { return context->tick; }
    const ScriptActionStates& TickInput(int slot) const override;
    bool HasAsset(const std::string& id) override;
    const AssetDescriptor* Asset(const std::string& id) override;
    std::filesystem::path ProjectRoot() const override;
    ScriptSession Session() const override;

    // What the ground queries sample of the bound simulation world.
    GroundSampling Sampling() const;

    SimulationContext* context = nullptr;
};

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

// The world scripts inside the simulation host's deterministic tick. The
// standalone form owns its runner and world-function host and runs against
// the simulation world; the shared form drives the game script module's
// runner, host and world, showing the runner the simulation's tick and
// players through a stepped world during each tick.
class ScriptSimulation : public SimulationModule {
public:
    // Standalone: builds the program at once.
    ScriptSimulation(ScriptReader reader, std::string mainScript);
    // Shared: owns nothing; the runner, host and world must outlive it.
    ScriptSimulation(ScriptRunner& runner, ScriptWorldHost& host, ScriptWorld& world)
        : runner_(&runner), host_(&host), world_(&world) {}
    ~ScriptSimulation() override;
    ScriptSimulation(const ScriptSimulation&) = delete;
    ScriptSimulation& operator=(const ScriptSimulation&) = delete;

    // Standalone only: the world functions act on this context's world from
    // here on. A program calls it before using the host outside the slots.
    void Bind(SimulationContext& context);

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
    // The terrain seed of the simulation world's current scene.
    static std::uint64_t MapSeed(const SimulationContext& context);

    bool Standalone() const { return ownRunner_ != nullptr; }
    ScriptRunner& Runner() { return *runner_; }
    ScriptWorldHost& Host() { return *host_; }

    SimulationScriptWorld simulationWorld;
    SteppedScriptWorld steppedWorld;

private:
    bool Running() const;

    // Declared in this order so that the runner goes before its host.
    std::unique_ptr<ScriptWorldHost> ownHost_;
    std::unique_ptr<ScriptRunner> ownRunner_;
    ScriptRunner* runner_;
    ScriptWorldHost* host_;
    ScriptWorld* world_;
};

}  // namespace quorin::core
