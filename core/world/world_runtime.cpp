/*
 * Joins one world to its asset library, its simulation and the job scheduler. The calls that
 * forward to the simulation first check the document's reset generation; when it has changed,
 * pending terrain work is made stale and the simulation turns to the new map before the call goes
 * on. Asset lookups go through an id index that is rebuilt when the catalogue changes size.
 * Release takes down the built state and follows the document again so that the runtime can go on,
 * and the destructor runs it before detaching from the world.
 */
#include "core/world/world_runtime.h"

#include <chrono>
#include <stdexcept>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/ray_pick.h"
#include "core/runtime/collision_assets.h"
#include "core/world/world.h"

namespace quorin::core {

WorldRuntime::WorldRuntime(World& world, jobs::Scheduler& scheduler)
    : world_(world), scheduler_(&scheduler) {
    // Tested before anything is built, so a refused second runtime leaves the world with the one
    // it had.
    if (world.runtime != nullptr) {
        throw std::logic_error("este World ja tem um WorldRuntime ligado");
    }
    parallelFor_ = [this](std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
        scheduler_->ParallelFor(count, body);
    };
    simulation_ = std::make_unique<SimulationWorld>(
        world.document, shapes, [&world](float x, float z) { return world.Height(x, z); }, &world);
    dynamics = &simulation_->Dynamics();
    doors = &simulation_->Doors();
    // Set only after the simulation exists: if building it throws, the world is not left pointing
    // at a runtime that was never completed.
    world.runtime = this;
    library.reader = [](const std::filesystem::path& manifest,
                        const std::vector<AssetBehaviour>& behaviours, SceneAsset& entry,
                        std::string& error) {
        CollisionAssetResult read = LoadCollisionAsset(manifest, behaviours);
        if (!read.asset) {
            error = read.error.message;
            return false;
        }
        CollisionAsset& asset = *read.asset;
        // Moves only the descriptor part of the entry; the fields after it are filled one by one.
        // A failed read has already returned with the entry untouched.
        static_cast<AssetDescriptor&>(entry) = std::move(asset.descriptor);
        entry.transform = asset.placement;
        entry.bounds = asset.bounds;
        entry.hullPoints = std::move(asset.hullPoints);
        entry.compoundTriangles = std::move(asset.meshPoints);
        entry.meshSource = std::move(asset.source);
        return true;
    };
    library.SetFolders(world.paths.Assets() / "biblioteca", world.paths.Trees(), world.paths.root);
    // Gives milliseconds as a double, so 2,500,000 ns becomes 2.5. The clock is steady, so
    // changing the system time cannot make a span negative.
    simulation_->clock = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<double>(
                   std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) /
               1000000.0;
    };
    FollowDocument();
}

// Release ends by following the document, so the world must still be alive here or attached must
// already be cleared.
WorldRuntime::~WorldRuntime() {
    Release();
    if (attached && world_.runtime == this) world_.runtime = nullptr;
}

void WorldRuntime::FollowDocument() {
    if (!attached) return;
    const std::uint64_t generation = world_.document.resetGeneration;
    if (generation == followedGeneration_) return;
    // Recorded before the work below, so a nested call for the same generation returns at once.
    followedGeneration_ = generation;
    // Terrain work for the previous map turns stale and publishes nothing.
    rebuildOwner_.Advance();
    rebuildRequest_.reset();
    CancelTerrainPatch();
    render.followed = RenderSource();
    simulation_->FollowDocument();
}

physics::CollisionWorld& WorldRuntime::Collision() {
    FollowDocument();
    return simulation_->Collision();
}

void WorldRuntime::SyncDoors() {
    FollowDocument();
    simulation_->SyncDoors();
}

physics::SnapshotStamp WorldRuntime::PhysicsSource() {
    FollowDocument();
    return simulation_->PhysicsSource();
}

void WorldRuntime::SyncDynamics() {
    FollowDocument();
    simulation_->SyncDynamics();
}

void WorldRuntime::StepDynamics(float seconds) {
    FollowDocument();
    simulation_->StepDynamics(seconds, scheduler_ != nullptr ? &parallelFor_ : nullptr);
}

RainAudioView WorldRuntime::AudioView() {
    FollowDocument();
    RainAudioView view;
    view.rainAmount = world_.document.scene.environment.rain;
    view.thunder = world_.document.scene.environment.thunder;
    view.worldIdentity = reinterpret_cast<std::uintptr_t>(&world_);
    view.resetGeneration = world_.document.resetGeneration;
    // The test captures this runtime, so the view must not be used after the runtime is gone.
    view.shelter = [this](const Vector3& point) { return RainShelter(world_, point); };
    return view;
}

const SceneAsset* WorldRuntime::FindAsset(const std::string& id) const {
    const std::uint64_t index = FindAssetIndex(id);
    return index < library.entries.size() ? &library.entries[index] : nullptr;
}

std::uint64_t WorldRuntime::FindAssetIndex(const std::string& id) const {
    const std::uint64_t count = library.entries.size();
    if (count != assetIndexSize_) {
        assetIndex_.clear();
        // emplace keeps the first entry for a repeated id: ids a, b, a map a to 0.
        for (std::uint64_t i = 0; i < count; ++i) assetIndex_.emplace(library.entries[i].id, i);
        assetIndexSize_ = count;
    }
    const auto found = assetIndex_.find(id);
    // The entry's id is checked again because a reordering at the same size leaves the index
    // stale. An unknown id pays for the linear search on each call.
    if (found != assetIndex_.end() && found->second < count &&
        library.entries[found->second].id == id) {
        return found->second;
    }
    // The catalogue was reordered at the same size: the first entry by a linear search.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (library.entries[i].id == id) return i;
    }
    return count;
}

SimulationWorld::Triangles WorldRuntime::ColliderOf(const SceneAsset& asset) {
    FollowDocument();
    return simulation_->Collider(asset.id, asset.collision,
                                 [&asset] { return AssetCollider(asset); });
}

float RainShelter(const World& world, Vector3 point) {
    if (point.y < world.Height(point.x, point.z) + 0.1f) return 1.0f;
    float shelter = 0.0f;
    const std::vector<SceneObject>& objects = world.document.scene.objects;
    // The rays start along a short diagonal through the point. If two of the three are stopped the
    // result is about 0.67, and all three add up to 1.
    for (const float d : {-0.22f, 0.0f, 0.22f}) {
        const Ray ray{{point.x + d, point.y, point.z - d}, {0.0f, 1.0f, 0.0f}};
        bool stopped = false;
        for (const SceneObject& object : objects) {
            const SceneAsset* asset = world.FindAsset(object.asset);
            // Trees (not solid) let the rain through; a model not loaded yet
            // has nothing to test.
            if (asset == nullptr || !asset->loaded || !asset->solid) continue;
            // The box test spares the costlier walk over the triangles for objects the ray misses.
            if (!RayBoxHit(ray, world.ObjectBounds(object, nullptr)).hit) continue;
            const Matrix pose = world.ObjectPlacement(object, nullptr);
            for (int m = 0; m < asset->model.meshCount; ++m) {
                const RayHit hit = RayMeshHit(ray, asset->model.meshes[m], pose);
                // The lower limit keeps a surface right at the point from counting as a roof above
                // it.
                if (hit.hit && hit.distance > 0.03f && hit.distance < 80.0f) {
                    stopped = true;
                    break;
                }
            }
            if (stopped) break;
        }
        if (stopped) shelter += 0.33333334f;
    }
    return shelter;
}

std::uint64_t WorldRuntime::Pump(std::uint64_t limit) {
    // Following first makes rebuilds for a previous map stale before their publications can run.
    FollowDocument();
    if (scheduler_ == nullptr) return 0;
    const auto budget =
        std::chrono::microseconds(static_cast<std::int64_t>(1000.0f * publishBudget));
    return scheduler_->RunPublications(limit, budget);
}

void WorldRuntime::Release() {
    // No bake or patch job may outlive what it reads.
    DrainTerrainJobs();
    for (auto& [id, instance] : characters) instance.Release();
    characters.clear();
    library.Release();
    render.Release();
    simulation_->Release();
    // The generation survives the reset and goes up by one, so whoever remembers the old number
    // can tell that the build was dropped.
    const std::uint64_t generation = built_.generation;
    built_ = Built{};
    built_.generation = generation + 1;
    waterPieces_.clear();
    footprints_ = PlantFootprints{};
    objectIndex_.reset();
    assetIndex_.clear();
    assetIndexSize_ = ~std::uint64_t{0};
    // Without this reset the call below would find the generation unchanged and return without
    // doing anything.
    followedGeneration_ = ~std::uint64_t{0};
    if (attached) FollowDocument();
}

}  // namespace quorin::core
