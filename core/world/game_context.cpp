/*
 * Gives game code one object through which to reach the runtime and its current world. Queries
 * look the world up again on each call instead of caching it, and the door and dynamics getters
 * synchronise before they answer. The registration methods store bare addresses, so whatever is
 * registered must outlive its use by the runtime.
 */
#include "core/world/game_context.h"

#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::core {

GameContext::GameContext(WorldRuntime& r, InputService& i, const Clock& c, jobs::Scheduler& s)
    : runtime(r), input(i), clock(c), scheduler(s), assets(r.library) {}

World& GameContext::GetWorld() const { return runtime.GetWorld(); }

SceneDocument& GameContext::Document() const { return GetWorld().document; }

const IWorldQuery& GameContext::Query() const { return GetWorld(); }

bool GameContext::StandableGround(float x, float z, float bodyHeight) const {
    return GetWorld().StandableGround(x, z, bodyHeight);
}

float GameContext::Height(float x, float z) const { return GetWorld().Height(x, z); }

BoundingBox GameContext::ObjectBounds(const SceneObject& object) const {
    return GetWorld().ObjectBounds(object, nullptr);
}

physics::CollisionWorld& GameContext::Collision() const { return runtime.Collision(); }

// The sync must come before the dereference. It runs once per call, so a caller that keeps the
// reference gets no further syncs through it.
ObjectDynamics& GameContext::Dynamics() const {
    runtime.SyncDynamics();
    return *runtime.dynamics;
}

DoorSystem& GameContext::Doors() const {
    runtime.SyncDoors();
    return *runtime.doors;
}

const ProjectPaths& GameContext::Project() const { return GetWorld().paths; }

RainAudioView GameContext::Audio() const { return runtime.AudioView(); }

// Progress is dropped when the world has no loading callback.
void GameContext::Loading(const std::string& stage, float fraction) const {
    const World& world = GetWorld();
    if (world.loading) world.loading(stage, fraction);
}

// Without attached inputs the result is a shared empty map; being static, it stays valid after the
// call returns.
const ActionMap& GameContext::TickInput(int player) const {
    static const ActionMap kEmpty;
    if (inputs == nullptr) return kEmpty;
    return PlayerFrame(*inputs, player);
}

// Reads 0 when no tick counter is attached, so 0 alone does not prove that a tick is running.
std::uint64_t GameContext::Tick() const { return tick != nullptr ? *tick : 0; }

// Appends without looking for duplicates: a contributor added twice is listed twice.
void GameContext::AddRenderContributor(RenderContributor& contributor) {
    runtime.registry.renderContributors.push_back(&contributor);
}

void GameContext::SetTerrainRules(const TerrainRules& rules) { GetWorld().SetTerrainRules(&rules); }

// Holds a single entry, so a later call replaces the earlier rules.
void GameContext::SetPlayerRules(PlayerRules& rules) { runtime.registry.playerRules = &rules; }

void GameContext::SetDocumentRules(DocumentRules& rules) {
    runtime.registry.documentRules = &rules;
}

void GameContext::SetSaveService(GameSaveService& service) {
    runtime.registry.saveService = &service;
}

void GameContext::SetEditorBridge(EditorProjectBridge& bridge) {
    runtime.registry.editorBridge = &bridge;
}

void GameContext::SetViewProvider(const ViewProvider& provider) {
    runtime.registry.viewProvider = &provider;
}

void GameContext::AddConsoleSource(const ConsoleSource& source) {
    runtime.registry.consoleSources.push_back(&source);
}

}  // namespace quorin::core
