#pragma once
// The one object through which editors, tools and the game reach an open map:
// it owns the edit document and the project paths, points at the attached
// WorldRuntime (which it does not own), and dispatches the game's life events
// to the modules registered in that runtime. Without a runtime the dispatchers
// do nothing and the rule queries give their fixed defaults. Main thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_document.h"
#include "core/world/terrain_ground.h"

namespace quorin::core {

class AssetLibrary;
class ObjectIndex;
class TerrainRules;
class WorldRenderState;
class WorldRuntime;
struct SceneAsset;
struct SceneObject;

namespace physics {
class CollisionWorld;
struct Triangle;
}  // namespace physics

// What ground users ask of a world.
class IWorldQuery {
public:
    virtual ~IWorldQuery() = default;
    // Height, normal and dominant material of the ground at (x, z).
    virtual SpatialHit Ground(float x, float z) const = 0;
    // Changes whenever the heights Ground reads change: the terrain lineage's
    // identity and its last height revision. Equal answers keep cached ground valid.
    virtual std::pair<std::uint64_t, std::uint64_t> QueryRevision() const = 0;
};

class World : public IWorldQuery {
public:
    // Uses the active project's paths.
    World();
    explicit World(ProjectPaths paths);
    // Detaches a runtime that outlives the world; never destroys it.
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    SceneDocument document;
    ProjectPaths paths;
    // Stage text and fraction 0..1; called by the game context's Loading when set.
    std::function<void(const std::string&, float)> loading;
    // Written only by the runtime: set by its constructor, cleared by its destructor.
    WorldRuntime* runtime = nullptr;
    void UseProject(const ProjectPaths& project);

    // The registered terrain rules (may be null). Terrain jobs call them on
    // workers, so the only way to change them is SetTerrainRules, which first
    // waits for the runtime's bake and patch jobs to end.
    const TerrainRules* GetTerrainRules() const { return terrainRules_; }
    void SetTerrainRules(const TerrainRules* rules);

    // The runtime's terrain render state, and its terrain upkeep; each throws a
    // logic error naming the call when no runtime is attached.
    WorldRenderState& Render();
    void RebuildTerrain();
    void UpdateTerrain();
    void SyncTerrain();
    void SyncSky();

    // Ground height at (x, z) of the terrain being built on this thread, else
    // of the current map; the terrain rules' baseline where samples do not reach.
    float Height(float x, float z) const;
    SpatialHit Ground(float x, float z) const override;
    std::pair<std::uint64_t, std::uint64_t> QueryRevision() const override;
    // Whether a body of that height may stand at (x, z) as far as the current
    // map's terrain and water are concerned.
    bool StandableGround(float x, float z, float bodyHeight) const;

    // Where an object's model sits when the object stands at `pose`: the pose
    // times the asset's own placement (the identity for an unknown asset).
    Matrix PlacementAt(const SceneObject& object, const Matrix& pose) const;
    // The world pose of a basis (the images of the unit axes) at a position.
    static Matrix PoseMatrix(const std::array<Vector3, 3>& basis, Vector3 position);
    // The world box of the object at `pose`; an unknown asset is the 1 m box
    // standing on the origin.
    BoundingBox BoundsAt(const SceneObject& object, const Matrix& pose) const;
    // The object's world pose in the current map; the index (may be null)
    // finds parents quickly.
    Matrix ObjectPose(const SceneObject& object, const ObjectIndex* index) const;
    Matrix ObjectPlacement(const SceneObject& object, const ObjectIndex* index) const;
    BoundingBox ObjectBounds(const SceneObject& object, const ObjectIndex* index) const;

    // The static collision of the map; throws a logic error naming the call
    // when no runtime is attached, as do Assets and ColliderOf.
    physics::CollisionWorld& Collision();
    AssetLibrary& Assets();
    const AssetLibrary& Assets() const;
    // The asset's collider in its own space, shared with the simulation's cache.
    std::shared_ptr<const std::vector<physics::Triangle>> ColliderOf(const SceneAsset& asset);
    // The runtime library's entry with that id; null without a runtime.
    const SceneAsset* FindAsset(const std::string& id) const;

    // Game dispatchers: each walks the runtime's game registry only while it is
    // idle (a context, no dispatch under way, not closed).
    void Start();
    void Synchronize();
    void ResetGame();
    void InterruptGame();
    // Shuts the modules down once; releases the runtime every time.
    void Close();

    // Rule queries: the registered mix-ins, or their defaults when none is registered.
    bool UpgradeMap();
    bool CanStartGame();
    float WalkerHeight() const;
    // The player rules' answer, or whether a body of 1.85 m may stand there.
    bool Standable(float x, float z) const;
    void AnimatePreview(float a, float b);
    std::filesystem::path PlayExecutable() const;
    bool SaveProgress(const std::filesystem::path& file) const;
    bool LoadProgress(const std::filesystem::path& file);
    bool SaveSeedProgress(const std::filesystem::path& file) const;
    bool Probe();
    std::filesystem::path ProgressPath(const std::filesystem::path& map) const;

private:
    const TerrainRules* terrainRules_ = nullptr;
};

}  // namespace quorin::core
