#pragma once
// What a game module sees of the running world: queries that forward to the
// world and its runtime at the moment of the call, the tick and the per-player
// action maps of the tick being run, the game audio, and the setters through
// which a module offers its mix-ins to the world and the editor. It owns
// nothing it refers to.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/game_module.h"
#include "core/runtime/rain_audio.h"

namespace quorin::core {

class AssetLibrary;
class Clock;
class DoorSystem;
class ObjectDynamics;
class GameAudio;
class IWorldQuery;
class InputService;
class World;
class WorldRuntime;
struct ProjectPaths;
struct SceneObject;

namespace jobs {
class Scheduler;
}
namespace physics {
class CollisionWorld;
}

class GameContext {
public:
    // Takes the asset library from the runtime; leaves tick, inputs,
    // injectAction and audio empty; the runtime host fills them.
    GameContext(WorldRuntime& runtime, InputService& input, const Clock& clock,
                jobs::Scheduler& scheduler);

    WorldRuntime& runtime;
    InputService& input;
    const Clock& clock;
    jobs::Scheduler& scheduler;
    AssetLibrary& assets;
    const std::uint64_t* tick = nullptr;
    const std::vector<ActionMap>* inputs = nullptr;
    // Presses the named action with the value for the local player on the next tick.
    std::function<void(const std::string&, float)> injectAction;
    GameAudio* audio = nullptr;

    World& GetWorld() const;
    SceneDocument& Document() const;
    // The world as ground users query it.
    const IWorldQuery& Query() const;
    float Height(float x, float z) const;
    // Whether a body of that height may stand at (x, z) on the map's terrain and water.
    bool StandableGround(float x, float z, float bodyHeight) const;
    // The object's world bounding box in the current map.
    BoundingBox ObjectBounds(const SceneObject& object) const;
    // The static collision of the current map, rebuilt first when stale.
    physics::CollisionWorld& Collision() const;
    // The rigid bodies, respectively the doors, brought up to date with the map first.
    ObjectDynamics& Dynamics() const;
    DoorSystem& Doors() const;
    const ProjectPaths& Project() const;
    // The world's rain as the rain sound reads it.
    RainAudioView Audio() const;
    // Calls the world's loading callback when it has one.
    void Loading(const std::string& stage, float fraction) const;
    // The player's actions in the current tick; a lasting empty map without a
    // runtime host or for a player it does not have.
    const ActionMap& TickInput(int player) const;
    // 0 without a runtime host.
    std::uint64_t Tick() const;

    // Registration, normally from a module's Initialize. Adders do not check
    // for duplicates; setters replace.
    void AddRenderContributor(RenderContributor& contributor);
    void SetTerrainRules(const TerrainRules& rules);
    void SetPlayerRules(PlayerRules& rules);
    void SetDocumentRules(DocumentRules& rules);
    void SetSaveService(GameSaveService& service);
    void SetEditorBridge(EditorProjectBridge& bridge);
    void SetViewProvider(const ViewProvider& provider);
    void AddConsoleSource(const ConsoleSource& source);
};

}  // namespace quorin::core
