/*
 * Routes calls on an open map to the attached runtime, or to free terrain and pose functions that
 * work on the world itself. A missing runtime is handled in three ways: calls that need its state
 * throw through NoRuntime, dispatchers return quietly, and queries give a default. A dispatcher
 * takes the registry from RegistryOf, gives up unless it is idle, and opens a DispatchScope while
 * modules run. Modules and loaders can detach the runtime, so Synchronize and Close read the
 * pointer again after running them.
 */
#include "core/world/world.h"

#include <stdexcept>
#include <string>

#include "core/platform/active_project.h"
#include "core/runtime/collision_catalog.h"
#include "core/runtime/game_audio.h"
#include "core/runtime/game_module.h"
#include "core/runtime/simulation_host.h"
#include "core/world/game_context.h"
#include "core/world/world_runtime.h"

namespace quorin::core {
namespace {

// Holds the registry's dispatch depth at 1 while modules run and gives the
// previous depth back also when a module throws.
class DispatchScope {
public:
    explicit DispatchScope(GameRegistry& registry)
        : registry_(registry), previous_(registry.depth) {
        // A module that calls back into a dispatcher such as ResetGame now finds the registry
        // busy, so the inner call returns without walking the modules a second time.
        registry_.depth = 1;
    }
    ~DispatchScope() { registry_.depth = previous_; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    GameRegistry& registry_;
    int previous_;
};

// Being noreturn, it lets callers dereference the runtime right after the null test. The argument
// completes the message: "Render" gives "World::Render sem WorldRuntime...".
[[noreturn]] void NoRuntime(const char* call) {
    throw std::logic_error(std::string("World::") + call +
                           " sem WorldRuntime: crie um core::WorldRuntime para este mundo");
}

// NaN-tolerant widening: a NaN corner never spoils the box.
float Lower(float a, float b) { return a != a ? b : (b != b ? a : (b < a ? b : a)); }
float Higher(float a, float b) { return a != a ? b : (b != b ? a : (b > a ? b : a)); }

// The result points into the runtime, so it must not be used once that runtime is gone.
GameRegistry* RegistryOf(WorldRuntime* runtime) {
    return runtime != nullptr ? &runtime->registry : nullptr;
}

}  // namespace

World::World() : World(ActiveProject().paths) {}

// No runtime is attached yet at this point, so UseProject only stores the paths.
World::World(ProjectPaths project) { UseProject(project); }

World::~World() {
    if (runtime != nullptr) {
        // Bake and patch jobs read this world on workers.
        runtime->DrainTerrainJobs();
        runtime->attached = false;
        runtime = nullptr;
    }
}

void World::SetTerrainRules(const TerrainRules* rules) {
    // A bake or patch job may be calling the old rules on a worker right now.
    if (runtime != nullptr) runtime->DrainTerrainJobs();
    // Kept as a plain pointer: the rules must stay alive until another call replaces them. Nothing
    // is rebuilt here, so terrain already built keeps its shape until the caller asks for a
    // rebuild.
    terrainRules_ = rules;
}

WorldRenderState& World::Render() {
    if (runtime == nullptr) NoRuntime("Render");
    return runtime->render;
}

void World::RebuildTerrain() {
    if (runtime == nullptr) NoRuntime("RebuildTerrain");
    runtime->RebuildTerrain();
}

void World::UpdateTerrain() {
    if (runtime == nullptr) NoRuntime("UpdateTerrain");
    runtime->UpdateTerrain();
}

void World::SyncTerrain() {
    if (runtime == nullptr) NoRuntime("SyncTerrain");
    runtime->SyncTerrain();
}

void World::SyncSky() {
    if (runtime == nullptr) NoRuntime("SyncSky");
    runtime->SyncSky();
}

void World::UseProject(const ProjectPaths& project) {
    paths = project;
    if (runtime != nullptr) {
        // The folders derive from the paths assigned above, so that assignment has to come first.
        runtime->library.SetFolders(paths.Assets() / "biblioteca", paths.Trees(), paths.root);
    }
}

float World::Height(float x, float z) const { return TerrainHeight(*this, x, z); }

SpatialHit World::Ground(float x, float z) const { return TerrainGround(*this, x, z); }

std::pair<std::uint64_t, std::uint64_t> World::QueryRevision() const {
    const Terrain& terrain = document.scene.terrain;
    // The revision alone is not enough: two terrains may both stand at revision 12, and only the
    // differing owner tells a cache that its ground belongs to the other one.
    return {terrain.clock.Owner(), terrain.revision};
}

bool World::StandableGround(float x, float z, float bodyHeight) const {
    // The qualified name is needed: a plain StandableGround would find this member, which hides
    // the free function taking a world.
    return quorin::core::StandableGround(*this, x, z, bodyHeight);
}

Matrix World::PlacementAt(const SceneObject& object, const Matrix& pose) const {
    const SceneAsset* asset = FindAsset(object.asset);
    if (asset == nullptr) return pose;
    const float* a = &pose.m0;
    const float* b = &asset->transform.m0;
    Matrix result;
    float* r = &result.m0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            // Reads both matrices as 16 consecutive floats starting at m0, in rows of four. For i
            // = 0, j = 1 the sum is a[0]*b[1] + a[1]*b[5] + a[2]*b[9] + a[3]*b[13]. The pose stays
            // on the left; swapping the factors would apply the asset's transform in world space.
            for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    }
    return result;
}

// Carries the eight corners of the local box through the pose and encloses them again, so a turned
// object gets a larger box: the default 1 m box turned 45 degrees about y grows to about 1.41 m in
// x and z. The asset's own transform takes no part, so its bounds count as given in the object's
// space.
BoundingBox World::BoundsAt(const SceneObject& object, const Matrix& pose) const {
    const SceneAsset* asset = FindAsset(object.asset);
    const BoundingBox local =
        asset != nullptr ? asset->bounds : BoundingBox{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
    // Starts inverted so that the first usable corner sets both ends. An axis whose corners are
    // all NaN stays inverted, with min 1e8 above max -1e8.
    BoundingBox box{{1e8f, 1e8f, 1e8f}, {-1e8f, -1e8f, -1e8f}};
    const Matrix& m = pose;
    for (float x : {local.min.x, local.max.x}) {
        for (float y : {local.min.y, local.max.y}) {
            for (float z : {local.min.z, local.max.z}) {
                // Takes m3, m7 and m11 as the translation and ignores the last row, so the pose
                // must be affine.
                const float X = m.m0 * x + m.m1 * y + m.m2 * z + m.m3;
                const float Y = m.m4 * x + m.m5 * y + m.m6 * z + m.m7;
                const float Z = m.m8 * x + m.m9 * y + m.m10 * z + m.m11;
                box.min = {Lower(box.min.x, X), Lower(box.min.y, Y), Lower(box.min.z, Z)};
                box.max = {Higher(box.max.x, X), Higher(box.max.y, Y), Higher(box.max.z, Z)};
            }
        }
    }
    return box;
}

Matrix World::PoseMatrix(const std::array<Vector3, 3>& basis, Vector3 position) {
    return quorin::core::PoseMatrix(basis, position);
}

Matrix World::ObjectPose(const SceneObject& object, const ObjectIndex* index) const {
    return ObjectPoseMatrix(
        document.scene, object, [this](float x, float z) { return Height(x, z); }, index);
}

Matrix World::ObjectPlacement(const SceneObject& object, const ObjectIndex* index) const {
    return PlacementAt(object, ObjectPose(object, index));
}

BoundingBox World::ObjectBounds(const SceneObject& object, const ObjectIndex* index) const {
    return BoundsAt(object, ObjectPose(object, index));
}

physics::CollisionWorld& World::Collision() {
    if (runtime == nullptr) NoRuntime("Collision");
    return runtime->Collision();
}

AssetLibrary& World::Assets() {
    if (runtime == nullptr) NoRuntime("Assets");
    return runtime->library;
}

const AssetLibrary& World::Assets() const {
    if (runtime == nullptr) NoRuntime("Assets");
    return runtime->library;
}

std::shared_ptr<const std::vector<physics::Triangle>> World::ColliderOf(const SceneAsset& asset) {
    if (runtime == nullptr) NoRuntime("ColliderOf");
    return runtime->ColliderOf(asset);
}

const SceneAsset* World::FindAsset(const std::string& id) const {
    // Null here makes PlacementAt return the bare pose and BoundsAt use its default box, which
    // keeps both usable without a runtime.
    return runtime != nullptr ? runtime->FindAsset(id) : nullptr;
}

void World::Start() {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || !g->Idle() || g->started) return;
    // Set before the first Initialize, so a later Start does not initialize modules again even if
    // one of them threw.
    g->started = true;
    DispatchScope scope(*g);
    for (GameModule* module : g->modules) module->Initialize(*g->context);
}

void World::Synchronize() {
    if (runtime == nullptr) return;
    // The packages the map uses, before anything reads their shapes.
    if (runtime->library.onDemand) runtime->library.LoadScenePackages(document.scene);
    // Loading may have run code that closed the world's runtime.
    if (runtime == nullptr) return;
    runtime->SyncTerrain();
    GameRegistry* g = RegistryOf(runtime);
    // Inside a dispatch the packages and terrain have still been brought up to date; only the
    // announcement below is left out.
    if (g == nullptr || !g->Idle()) return;
    DispatchScope scope(*g);
    // The simulation hears of the map before the modules do, while ResetGame tells it last, after
    // the modules have reset.
    if (g->simulation != nullptr) g->simulation->WorldLoaded();
    for (GameModule* module : g->modules) module->OnWorldLoaded(*g->context);
}

void World::ResetGame() {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || !g->Idle()) return;
    DispatchScope scope(*g);
    if (g->context->audio != nullptr) g->context->audio->Reset();
    for (GameModule* module : g->modules) module->OnWorldReset(*g->context);
    if (g->simulation != nullptr) g->simulation->WorldReset();
}

void World::InterruptGame() {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || !g->Idle()) return;
    DispatchScope scope(*g);
    for (GameModule* module : g->modules) module->OnInterrupt(*g->context);
}

void World::Close() {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr) return;
    if (g->Idle()) {
        DispatchScope scope(*g);
        // Reverse order of Start, so a module goes down before those initialized ahead of it,
        // which it may rely on.
        for (auto it = g->modules.rbegin(); it != g->modules.rend(); ++it) {
            (*it)->Shutdown(*g->context);
        }
        if (g->simulation != nullptr) g->simulation->Shutdown();
        // The registry is no longer idle from here on, so a second Close skips this block and goes
        // straight to Release. The scope ends with the block, restoring the depth before Release
        // can touch the registry.
        g->closed = true;
    }
    // A module may have closed the world from inside a dispatch: read the
    // pointer again.
    if (runtime != nullptr) runtime->Release();
}

bool World::UpgradeMap() {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || g->documentRules == nullptr) return false;
    return g->documentRules->UpgradeDocument(document);
}

bool World::CanStartGame() {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || g->playerRules == nullptr) return true;
    return g->playerRules->SafeStart();
}

float World::WalkerHeight() const {
    const GameRegistry* g = RegistryOf(runtime);
    // Must match the height in Standable's fallback, which applies under the same condition.
    if (g == nullptr || g->playerRules == nullptr) return 1.85f;
    return g->playerRules->BodyHeight();
}

bool World::Standable(float x, float z) const {
    const GameRegistry* g = RegistryOf(runtime);
    if (g != nullptr && g->playerRules != nullptr) return g->playerRules->CanStand(x, z);
    return StandableGround(x, z, 1.85f);
}

// Tests no idle state and opens no DispatchScope, so contributors are animated during a dispatch
// too.
void World::AnimatePreview(float a, float b) {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr) return;
    for (RenderContributor* contributor : g->renderContributors) contributor->Animate(a, b);
}

std::filesystem::path World::PlayExecutable() const {
    const GameRegistry* g = RegistryOf(runtime);
    // An empty path means that no editor bridge is registered; callers have to test for it before
    // launching anything.
    if (g == nullptr || g->editorBridge == nullptr) return {};
    return g->editorBridge->RuntimeExecutable();
}

bool World::SaveProgress(const std::filesystem::path& file) const {
    const GameRegistry* g = RegistryOf(runtime);
    // Having nothing to save counts as success, so true does not prove that a file was written.
    // LoadProgress and SaveSeedProgress answer the same way.
    if (g == nullptr || g->saveService == nullptr) return true;
    return g->saveService->Save(file);
}

bool World::LoadProgress(const std::filesystem::path& file) {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || g->saveService == nullptr) return true;
    return g->saveService->Load(file);
}

bool World::SaveSeedProgress(const std::filesystem::path& file) const {
    const GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || g->editorBridge == nullptr) return true;
    return g->editorBridge->SaveSeedState(file);
}

bool World::Probe() {
    GameRegistry* g = RegistryOf(runtime);
    // Unlike the save calls, a missing bridge counts as failure here.
    if (g == nullptr || g->editorBridge == nullptr) return false;
    return g->editorBridge->Probe();
}

std::filesystem::path World::ProgressPath(const std::filesystem::path& map) const {
    const GameRegistry* g = RegistryOf(runtime);
    if (g != nullptr && g->saveService != nullptr) return g->saveService->StatePath(map);
    std::filesystem::path result = map;
    // Swaps only the last extension, or adds one where there is none: town.v2.json becomes
    // town.v2.progress, and town becomes town.progress.
    result.replace_extension(".progress");
    return result;
}

}  // namespace quorin::core
