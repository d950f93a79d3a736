#include "core/world/world.h"

#include <stdexcept>
#include <string>

#include "core/platform/active_project.h"
#include "core/runtime/game_audio.h"
#include "core/runtime/game_module.h"
#include "core/runtime/simulation_host.h"
#include "core/world/game_context.h"
#include "core/world/world_runtime.h"

namespace quorin::core {
namespace {

// Holds the registry's dispatch depth at 1 while modules run and gives it back
// also when a module throws.
class DispatchScope {
public:
    explicit DispatchScope(GameRegistry& registry) : registry_(registry) { registry_.depth = 1; }
    ~DispatchScope() { registry_.depth = 0; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    GameRegistry& registry_;
};

[[noreturn]] void NoRuntime(const char* call) {
    throw std::logic_error(std::string("World::") + call +
                           " sem WorldRuntime: crie um core::WorldRuntime para este mundo");
}

GameRegistry* RegistryOf(WorldRuntime* runtime) {
    return runtime != nullptr ? &runtime->registry : nullptr;
}

}  // namespace

World::World() : World(ActiveProject().paths) {}

World::World(ProjectPaths project) { UseProject(project); }

World::~World() {
    if (runtime != nullptr) {
        runtime->attached = false;
        runtime = nullptr;
    }
}

void World::UseProject(const ProjectPaths& project) { paths = project; }

float World::Height(float x, float z) const { return document.scene.terrain.Height(x, z); }

physics::CollisionWorld& World::Collision() {
    if (runtime == nullptr) NoRuntime("Collision");
    return runtime->Collision();
}

void World::Start() {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || !g->Idle() || g->started) return;
    g->started = true;
    DispatchScope scope(*g);
    for (GameModule* module : g->modules) module->Initialize(*g->context);
}

void World::Synchronize() {
    if (runtime == nullptr) return;
    runtime->FollowDocument();
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || !g->Idle()) return;
    DispatchScope scope(*g);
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
        for (auto it = g->modules.rbegin(); it != g->modules.rend(); ++it) {
            (*it)->Shutdown(*g->context);
        }
        if (g->simulation != nullptr) g->simulation->Shutdown();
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
    if (g == nullptr || g->playerRules == nullptr) return 1.85f;
    return g->playerRules->BodyHeight();
}

void World::AnimatePreview(float a, float b) {
    GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr) return;
    for (RenderContributor* contributor : g->renderContributors) contributor->Animate(a, b);
}

std::filesystem::path World::PlayExecutable() const {
    const GameRegistry* g = RegistryOf(runtime);
    if (g == nullptr || g->editorBridge == nullptr) return {};
    return g->editorBridge->RuntimeExecutable();
}

bool World::SaveProgress(const std::filesystem::path& file) const {
    const GameRegistry* g = RegistryOf(runtime);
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
    if (g == nullptr || g->editorBridge == nullptr) return false;
    return g->editorBridge->Probe();
}

std::filesystem::path World::ProgressPath(const std::filesystem::path& map) const {
    const GameRegistry* g = RegistryOf(runtime);
    if (g != nullptr && g->saveService != nullptr) return g->saveService->StatePath(map);
    std::filesystem::path result = map;
    result.replace_extension(".progress");
    return result;
}

}  // namespace quorin::core
