#pragma once
// The game module through which a project's world scripts take part in a
// game: it owns the game's script runner and script host, drives the runner
// from the module slots (load, reset, interrupt, ticks, frames, shutdown),
// offers what the program defines to the world and the editor through the
// mix-ins (drawn actors, terrain, player and map rules, saved progress,
// camera, console lines, the runtime program), and can hand its runner to a
// script simulation or reload changed scripts while the game runs.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/game_module.h"
#include "core/script_host/script_runner.h"
#include "core/script_host/world_script_host.h"

namespace quorin::core {

class RuntimeHost;
struct ProjectContext;

// The stamp function of hot reload: given the program's source files, a number
// that changes when one of them changes.
using ScriptStamp = std::function<std::uint64_t(const std::vector<std::string>& paths)>;

// The sum of the files' last-write times in file-clock ticks (wrapping); a
// file whose time cannot be read adds nothing.
std::uint64_t ProjectScriptsStamp(const std::vector<std::string>& paths);

class ScriptModule final : public GameModule,
                           public RenderContributor,
                           public TerrainRules,
                           public PlayerRules,
                           public DocumentRules,
                           public GameSaveService,
                           public ViewProvider,
                           public ConsoleSource,
                           public EditorProjectBridge {
public:
    // The mix-ins, in the order of `registered`.
    enum Mixin : std::size_t {
        RenderMixin = 0,
        TerrainMixin,
        PlayerMixin,
        DocumentMixin,
        SaveMixin,
        ViewMixin,
        BridgeMixin,
        ConsoleMixin,
        MixinCount,
    };

    // The runner builds the program at once.
    ScriptModule(ScriptReader reader, std::string mainScript, std::string runtimeExecutable);
    ~ScriptModule() override;
    ScriptModule(const ScriptModule&) = delete;
    ScriptModule& operator=(const ScriptModule&) = delete;

    // --- Game module ---
    const char* Name() const override { return runner_.name.c_str(); }
    void Initialize(GameContext& context) override;
    void OnWorldLoaded(GameContext& context) override;
    void OnWorldReset(GameContext& context) override;
    void OnInterrupt(GameContext& context) override;
    void FixedUpdate(GameContext& context, float step) override;
    void Update(GameContext& context, float seconds) override;
    void Shutdown(GameContext& context) override;
    void WriteDeterministicState(CanonicalWriter& writer) const override;
    // A shared runner's state is written by the script simulation.
    bool HasDeterministicState() const override { return !shared_; }

    // --- Mix-ins ---
    void DrawActors(RenderSubmission& submission, float value, bool) override;
    float BaselineHeight(float x, float z) const override;
    void AdjustMaterial(float x, float z, float (&weights)[4]) const override;
    float BodyHeight() const override;
    bool CanStand(float x, float z) const override;
    bool UpgradeDocument(SceneDocument& document) override;
    std::filesystem::path StatePath(const std::filesystem::path& map) const override;
    bool Save(const std::filesystem::path& path) const override;
    bool Load(const std::filesystem::path& path) override;
    const std::vector<std::string>& ConsoleLines() const override { return runner_.consoleLines; }
    bool Camera(Camera3D& camera) const override;
    std::filesystem::path RuntimeExecutable() const override;

    // --- Module operations ---
    // Reseeds the scripts' generator with the map seed; nothing without a context.
    void Seed();
    // Registers each mix-in the program serves, at most once per module.
    void RegisterContributors(GameContext& context);
    void RegisterBehaviours(GameContext& context);
    // Hands the runner to a script simulation of the host; before the host
    // initialises. Hot reload stops without a notice.
    void ShareSimulation(RuntimeHost& host);
    // A network match: hot reload stops, with a notice when it was on.
    void GoOnline();

    // --- Hot reload ---
    // An empty function turns it off; refused with a notice when shared or online.
    void SetHotReload(ScriptStamp stampOf);
    // At most one check per second of frame time; rebuilds and swaps on a change.
    void PollReload(GameContext& context, float seconds);
    bool SwapProgram(GameContext& context, script::Program program);

    // --- State, read by the hosting program and tests ---
    const ScriptRunner& Runner() const { return runner_; }
    ScriptRunner& Runner() { return runner_; }
    WorldScriptHost& Host() { return scriptHost_; }
    GameContext* Context() const { return context_; }
    const std::array<bool, MixinCount>& Registered() const { return registered_; }
    float LastStep() const { return lastStep_; }
    bool Shared() const { return shared_; }
    bool Online() const { return online_; }
    bool HotReloadOn() const { return static_cast<bool>(stampOf_); }

    // The report of the latest reload, cleared when the next one starts.
    struct ReloadReport {
        bool seen = false;       // the last check found changed sources
        bool built = false;      // its rebuild succeeded
        bool kept = false;       // the script state was carried into the new program
        bool restarted = false;  // the state did not fit and the script started over
        std::string message;     // the outcome for the person
        std::int32_t count = 0;  // reloads swapped in since construction
    };
    const ReloadReport& Reload() const { return reload_; }

private:
    void Bind(GameContext& context);
    std::uint64_t MapSeed() const;
    bool Built() const { return runner_.Built(); }
    // The world-function host's tick state and the drawing target around a call.
    void CallState(float step, bool ticking, RenderSubmission* target) const;
    void RestState() const;
    void LoadNamedPackages(GameContext& context);

    // Declared in this order: the runner goes before the host it calls.
    mutable WorldScriptHost scriptHost_;
    ScriptRunner runner_;
    std::string runtimeExecutable_;
    GameContext* context_ = nullptr;
    std::array<bool, MixinCount> registered_{};
    float lastStep_ = 1.0f / 60.0f;
    bool shared_ = false;
    bool online_ = false;
    ScriptStamp stampOf_;
    std::uint64_t stamp_ = 0;
    float sinceCheck_ = 0.0f;
    ReloadReport reload_;
};

// The installer of a script module over the project's scripts folder with the
// main script "principal"; each call installs one more module.
std::function<void(RuntimeHost&)> ScriptGame(const ProjectContext& project, bool hotReload);

}  // namespace quorin::core
