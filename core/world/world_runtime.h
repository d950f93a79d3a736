#pragma once
// What a World needs besides its document, as far as the game side uses it:
// the asset library, the simulation world that follows the document (static
// collision, rigid bodies, doors) and reads asset collision from the library,
// the job scheduler it steps and publishes on, and the registry of game
// modules and the rules they offer. One runtime serves one world and attaches
// itself to it. Main thread only.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/render/world_render_state.h"
#include "core/render/world_view.h"
#include "core/runtime/rain_audio.h"
#include "core/runtime/simulation_world.h"
#include "core/scene/object_pose.h"
#include "core/world/character_models.h"
#include "core/world/content_key.h"
#include "core/world/library_shapes.h"
#include "core/world/terrain_bake.h"
#include "core/world/terrain_patch.h"

namespace quorin::core {

class ConsoleSource;
class DocumentRules;
class EditorProjectBridge;
class GameContext;
class GameModule;
class GameSaveService;
class PlayerRules;
class RenderContributor;
class SimulationHost;
class ViewProvider;
class World;

// Plain pointers: every registrant outlives its registration. The runtime host
// fills and empties it; the world's dispatchers walk it.
struct GameRegistry {
    GameContext* context = nullptr;
    std::vector<GameModule*> modules;  // registration order
    SimulationHost* simulation = nullptr;
    std::vector<RenderContributor*> renderContributors;
    PlayerRules* playerRules = nullptr;
    DocumentRules* documentRules = nullptr;
    GameSaveService* saveService = nullptr;
    EditorProjectBridge* editorBridge = nullptr;
    const ViewProvider* viewProvider = nullptr;
    std::vector<const ConsoleSource*> consoleSources;
    int depth = 0;  // 1 while a dispatcher walks the modules
    bool closed = false;
    bool started = false;

    // Idle: a context, no dispatch under way, not closed.
    bool Idle() const { return context != nullptr && depth == 0 && !closed; }
};

class WorldRuntime {
public:
    using Baked = BakedTerrain;
    using Built = BuiltTerrain;
    // Shared between the runtime and one background terrain job; the only
    // value such a job writes that the main thread reads.
    struct Request {
        std::atomic<bool> finished{false};
    };
    // Only ever increased.
    struct Statistics {
        std::uint64_t rebuilds = 0;  // synchronous full bakes
        std::uint64_t patchesWithoutSectors = 0;
        std::uint64_t patchesApplied = 0;
        std::uint64_t sectorsPatched = 0;
        std::uint64_t plantCellsPatched = 0;
        std::uint64_t backgroundPatches = 0;
    };

    // Attaches to the world; throws a logic error when the world already has a runtime.
    WorldRuntime(World& world, jobs::Scheduler& scheduler);
    ~WorldRuntime();
    WorldRuntime(const WorldRuntime&) = delete;
    WorldRuntime& operator=(const WorldRuntime&) = delete;

    // Acts only when the document was reset to another map since the last call.
    void FollowDocument();
    // Each follows the document first, then forwards to the simulation world.
    physics::CollisionWorld& Collision();
    void SyncDynamics();
    void SyncDoors();
    // One step of doors and bodies, spread over the scheduler's workers.
    void StepDynamics(float seconds);
    physics::SnapshotStamp PhysicsSource();
    // The current map's rain and thunder for the rain sound, with the shelter
    // test over this runtime's world.
    RainAudioView AudioView();
    // Follows the document, drops character instances whose object went away,
    // and hands the renderer this frame's view.
    RenderWorldView RenderView();
    // The current scene's object index, rebuilt only when the document or its
    // object array changed; never null.
    const ObjectIndex* Objects() const;
    // The model to draw for the object at `time` seconds: the character's own
    // instance posed on its current clip, or `model` when the object is no
    // character or no instance model can be had.
    Model* CharacterModel(const SceneObject& object, Model* model, float time);
    // The library's first entry with that id, through an index rebuilt only
    // when the catalogue's size changes; null when there is none.
    const SceneAsset* FindAsset(const std::string& id) const;
    // The catalogue index of that entry, or the number of entries when there is none.
    std::uint64_t FindAssetIndex(const std::string& id) const;
    // The entry's collider in its own space, shared and built once per (id,
    // collision kind) until the library's revision changes.
    SimulationWorld::Triangles ColliderOf(const SceneAsset& asset);
    // Runs at most `limit` queued job publications within the publish budget.
    std::uint64_t Pump(std::uint64_t limit);
    // Drops what the runtime built; it stays usable and rebuilds on demand.
    void Release();

    // Content keys of the document now; callers follow the document first.
    DerivedSource RenderSource() const;
    std::uint64_t PlantsKey() const;
    // Hashes of the sample arrays, recomputed only for arrays that changed.
    const TerrainSampleHashes& Samples() const;

    // Plant bookkeeping: the focus follows the camera; the areas follow it.
    void FocusPlants(float x, float z);
    std::optional<PlantRect> PlantArea() const;
    std::optional<TerrainDetail> TerrainDetailArea() const;
    // Ground boxes of the solid objects, in the scene's object order.
    std::vector<BoundingBox> PlantExclusions() const;

    // Terrain upkeep, main thread. KeepTerrainCurrent runs once per frame and
    // starts at most one background bake or patch at a time.
    bool RequestTerrainRebuild();
    Baked BakeTerrain(const Terrain& terrain, const std::vector<BoundingBox>& exclusions,
                      const std::vector<std::vector<PlantCard>>& plantCards,
                      const std::vector<PlantModel>& plantModels,
                      const std::optional<PlantRect>& plantArea,
                      const std::optional<TerrainDetail>& detailArea) const;
    void RebuildTerrain();
    void UpdateTerrain();
    // Fills missing heights, then brings the terrain and the sky up to date.
    void SyncTerrain();
    void KeepTerrainCurrent();
    void SyncSky();
    bool RequestTerrainPatch(const DerivedSource& source);
    bool PatchTerrain(const DerivedSource& source);
    void CancelTerrainPatch();
    bool ComputePatch(const Built& built, const PatchInput& input, PatchResult& result) const;
    bool ApplyPatch(PatchResult&& result, const DerivedSource& source, const Terrain* terrain);
    // Waits until no bake or patch job runs or waits; their requests are dropped.
    void DrainTerrainJobs();
    // Whether a background bake or patch was started and has not finished.
    bool TerrainJobPending() const;
    const Built& Remembered() const { return built_; }

    World& GetWorld() { return world_; }
    jobs::Scheduler& Scheduler() { return *scheduler_; }
    SimulationWorld& Simulation() { return *simulation_; }

    // Folders set from the world's project. Packages are read for their
    // collision; an asset it does not hold collides as a 1 m box.
    AssetLibrary library;
    // The asset collision the simulation reads, over `library`.
    LibraryShapes shapes{this};
    GameRegistry registry;
    // Fixed for the runtime's life.
    ObjectDynamics* dynamics = nullptr;
    DoorSystem* doors = nullptr;
    float publishBudget = 4.0f;  // milliseconds a Pump may take
    // The terrain's GPU side and what it shows.
    WorldRenderState render;
    Statistics statistics;
    // Blend handed to the bodies' placement when a view asks where one is.
    float interpolation = 1.0f;
    float plantFactor = 1.0f;     // share of decorative plants drawn
    float plantDistance = 80.0f;  // metres
    using CharacterInstance = quorin::core::CharacterInstance;
    // By object id; made by CharacterModel, dropped by RenderView and Release.
    std::map<int, CharacterInstance> characters;
    // Characters walk their figure-eight path while set; the editor clears it.
    bool walking = true;
    // The character whose clip the editor previews, and that clip.
    int previewObject = 0;
    std::string previewClip;
    // Cleared by the world's destructor: a runtime outliving its world leaves it alone.
    bool attached = true;

private:
    World& world_;
    jobs::Scheduler* scheduler_ = nullptr;
    ParallelForHook parallelFor_;
    std::unique_ptr<SimulationWorld> simulation_;
    std::uint64_t followedGeneration_ = ~std::uint64_t{0};
    mutable std::map<std::string, std::uint64_t> assetIndex_;
    mutable std::uint64_t assetIndexSize_ = ~std::uint64_t{0};
    // The object index and the document state it was built for.
    struct ObjectsKey {
        std::uint64_t resetGeneration = 0;
        std::uint64_t revision = 0;
        const SceneObject* objects = nullptr;
        std::uint64_t count = 0;
        bool operator==(const ObjectsKey&) const = default;
    };
    mutable std::optional<ObjectIndex> objectIndex_;
    mutable ObjectsKey objectsKey_;

    // Terrain upkeep: the bake and patch roads, the remembered bake.
    void Remember(std::shared_ptr<Terrain> terrain, SampleShape shape,
                  std::vector<BoundingBox> exclusions, SectorPrints extraPrints,
                  std::map<SectorKey, Geometry>& waterPieces, SectorPrints waterPrints,
                  const std::optional<PlantRect>& plantArea,
                  const std::optional<TerrainDetail>& detailArea);
    std::filesystem::path TerrainFolder() const;
    void PublishRebuild(std::shared_ptr<Baked> baked, std::shared_ptr<void> input,
                        const DerivedSource& source, Request& request);
    jobs::JobOwner rebuildOwner_;
    jobs::JobOwner patchOwner_;
    jobs::JobOwner releaseOwner_;
    std::shared_ptr<Request> rebuildRequest_;
    std::shared_ptr<Request> patchRequest_;
    mutable PlantFootprints footprints_;
    // The plant exclusions of the last content key, kept while nothing they
    // are made of changes: the ground, the library and each object's asset,
    // place, turn, size and parent. The objects are compared field by field
    // (bit for bit) rather than by document revision, because a gesture moves
    // objects in place and only its end makes a new revision.
    struct ExclusionInput {
        std::string asset;
        int id = 0;
        int parent = 0;
        std::array<std::uint32_t, 9> pose{};  // x y z, pitch yaw roll, scales
        bool operator==(const ExclusionInput&) const = default;
    };
    struct ExclusionCache {
        bool valid = false;
        std::uint64_t groundKey = 0;
        std::uint64_t libraryRevision = 0;
        std::uint64_t libraryEntries = 0;
        std::vector<ExclusionInput> inputs;
        std::vector<BoundingBox> boxes;
    };
    mutable ExclusionCache exclusions_;
    const std::vector<BoundingBox>& KeptPlantExclusions(std::uint64_t groundKey) const;
    std::uint64_t PlantsKeyOn(std::uint64_t groundKey) const;
    mutable TerrainSampleHashes samples_;
    Built built_;
    std::map<SectorKey, Geometry> waterPieces_;  // the remembered bake's water per sector
    PlantFocus focus_;
};

// How much of the rain above the point is blocked: 1 at or near the ground,
// else a third for each of three upward rays that a loaded solid model stops
// between 0.03 m and 80 m above it.
float RainShelter(const World& world, Vector3 point);

}  // namespace quorin::core
