#pragma once
// What world scripts may reach of the running world. The runner and the world
// functions see only this interface, so one compiled script runs unchanged in
// the game, in the editor and inside the deterministic simulation.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/platform/input_service.h"
#include "core/runtime/spatial_hit.h"

namespace quorin::core {

class SceneDocument;
class ObjectDynamics;
class DoorSystem;
struct AssetDescriptor;
namespace physics {
class CollisionWorld;
}

// The network role of the machine the scripts run on.
struct ScriptSession {
    static constexpr std::uint8_t Local = 0;
    static constexpr std::uint8_t Server = 1;
    static constexpr std::uint8_t Client = 2;  // changes of the world are the server's

    std::uint8_t role = Local;
    std::int32_t player = 1;  // this machine's player number; 0 when it plays nobody
    // Bit set over input slots: bit s (word s / 64) means player s + 1 is present.
    std::vector<std::uint64_t> present;

    bool Present(std::uint32_t slot) const {
        std::size_t word = slot / 64;
        return word < present.size() && ((present[word] >> (slot % 64)) & 1u) != 0;
    }
};

using ScriptActionStates = std::map<std::string, ActionState>;

class ScriptWorld {
public:
    virtual ~ScriptWorld() = default;

    virtual SceneDocument& Document() = 0;
    virtual float Height(float x, float z) const = 0;
    virtual SpatialHit Ground(float x, float z) const = 0;
    virtual const physics::CollisionWorld& Collision() = 0;
    // Both brought up to date with the document before they are handed out.
    virtual ObjectDynamics& Dynamics() = 0;
    virtual DoorSystem& Doors() = 0;
    virtual std::uint64_t Tick() const = 0;
    // The actions of the player in that input slot (player number slot + 1).
    virtual const ScriptActionStates& TickInput(int slot) const = 0;
    virtual bool HasAsset(const std::string& id) = 0;
    virtual const AssetDescriptor* Asset(const std::string& id) = 0;
    virtual std::filesystem::path ProjectRoot() const = 0;
    // A world that knows no network plays alone: local, player 1, slot 0.
    virtual ScriptSession Session() const { return ScriptSession{ScriptSession::Local, 1, {1u}}; }
};

}  // namespace quorin::core
