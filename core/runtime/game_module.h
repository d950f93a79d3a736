#pragma once
// A game is assembled from game modules that the runtime host owns and calls
// at fixed points of the game's life. A module offers further services to the
// world and the editor by also implementing any of the mix-ins below and
// registering itself through its game context.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/platform/input_service.h"

namespace quorin::core {

struct CanonicalWriter;
struct Geometry;
struct RenderSubmission;
struct TerrainBuilder;
class GameContext;
class SceneDocument;

// The action states of one player in one tick, by action name.
using ActionMap = std::map<std::string, ActionState>;

// The player's map, or a lasting empty map for a negative index or one past the end.
const ActionMap& PlayerFrame(const std::vector<ActionMap>& frames, int player);

class GameModule {
public:
    virtual ~GameModule() = default;
    // Stays valid while the module lives; names its "modulo:" state section.
    virtual const char* Name() const = 0;
    virtual void Initialize(GameContext&) {}
    virtual void OnWorldLoaded(GameContext&) {}
    virtual void OnWorldReset(GameContext&) {}
    virtual void OnInterrupt(GameContext&) {}
    // The fixed step in seconds.
    virtual void FixedUpdate(GameContext&, float) {}
    // The measured frame time in seconds.
    virtual void Update(GameContext&, float) {}
    virtual void Shutdown(GameContext&) {}
    virtual void WriteDeterministicState(CanonicalWriter&) const {}
    // True by default: a module with nothing to write still gets its section.
    virtual bool HasDeterministicState() const { return true; }
};

// Draws the game's actors and effects into the world's render view.
class RenderContributor {
public:
    virtual ~RenderContributor() = default;
    virtual void DrawActors(RenderSubmission&, float, bool) {}
    virtual void DrawEffects(RenderSubmission&, float) {}
    // True when it filled the wading position and water level.
    virtual bool WaterWader(Vector2&, float&) const { return false; }
    // Preview time and step of the editor's animated preview.
    virtual void Animate(float, float) {}
};

// Shapes the terrain while it is baked.
class TerrainRules {
public:
    virtual ~TerrainRules() = default;
    virtual float BaselineHeight(float, float) const { return 0.0f; }
    // May change the four surface-material weights of the ground point (x, z).
    virtual void AdjustMaterial(float, float, float (&)[4]) const {}
    virtual void BuildExtras(const TerrainBuilder&, Geometry&, Geometry&, Geometry&) const {}
};

class PlayerRules {
public:
    virtual ~PlayerRules() = default;
    // Metres.
    virtual float BodyHeight() const { return 1.85f; }
    virtual bool CanStand(float x, float z) const = 0;
    virtual bool SafeStart() { return true; }
};

class DocumentRules {
public:
    virtual ~DocumentRules() = default;
    // True when it upgraded the map.
    virtual bool UpgradeDocument(SceneDocument&) { return false; }
};

class GameSaveService {
public:
    virtual ~GameSaveService() = default;
    // The map path with its last extension replaced by ".progress".
    virtual std::filesystem::path StatePath(const std::filesystem::path& map) const;
    virtual bool Save(const std::filesystem::path&) const { return true; }
    virtual bool Load(const std::filesystem::path&) { return true; }
};

class ViewProvider {
public:
    virtual ~ViewProvider() = default;
    // True when it filled the camera.
    virtual bool Camera(Camera3D& out) const = 0;
};

class ConsoleSource {
public:
    virtual ~ConsoleSource() = default;
    virtual const std::vector<std::string>& ConsoleLines() const = 0;
};

class EditorProjectBridge {
public:
    virtual ~EditorProjectBridge() = default;
    virtual std::filesystem::path RuntimeExecutable() const { return {}; }
    virtual bool SaveSeedState(const std::filesystem::path&) const { return true; }
    virtual bool Probe() { return false; }
};

}  // namespace quorin::core
