// The script module's slots, mix-ins and installer.

#include "core/script_host/script_module.h"

#include <memory>
#include <set>
#include <utility>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/platform/project.h"
#include "core/platform/window.h"
#include "core/runtime/sound/file_bytes.h"
#include "core/scene/scene_document.h"
#include "core/script/script_input_bindings.h"
#include "core/script_host/presentation.h"
#include "core/script_host/script_progress.h"
#include "core/script_host/script_worlds.h"
#include "core/world/game_context.h"
#include "core/world/runtime_host.h"

namespace quorin::core {

namespace qs = quorin::core::script;

namespace {

// Connects a script runner to the game's module slots, so that ticks, frames, drawing, terrain,
// player, camera and progress files reach the script's functions. Initialize binds the context,
// then registers inputs, behaviours and the mix-ins the program serves. The tick, frame, drawing
// and camera paths set the tick length, ticking flag and drawing target with CallState and put
// them back with RestState. After ShareSimulation the ticks and world events no longer go to the
// runner from here, while frame hooks, drawing and the camera still do.
constexpr float RestStep = 1.0f / 60.0f;
// Used by BodyHeight when the script defines no AlturaDoCorpo, when the call fails and when it
// returns something other than a Real.
constexpr float DefaultBodyHeight = 1.85f;

// A negative index in the program's table means that the script does not define the hook; the
// overload below reads the reserved functions the same way.
bool Defines(const qs::Program& program, qs::HookKind hook) {
    return program.hooks[static_cast<std::size_t>(hook)] >= 0;
}

bool Defines(const qs::Program& program, qs::ReservedFunction function) {
    return program.reserved[static_cast<std::size_t>(function)] >= 0;
}

}  // namespace

ScriptModule::ScriptModule(ScriptReader reader, std::string mainScript,
                           std::string runtimeExecutable)
    : runner_(std::move(reader), std::move(mainScript), scriptHost_),
      runtimeExecutable_(std::move(runtimeExecutable)) {}

ScriptModule::~ScriptModule() = default;

// --- Context and call state ---

void ScriptModule::Bind(GameContext& context) {
    context_ = &context;
    scriptHost_.context = &context;
    scriptHost_.world.context = &context;
    scriptHost_.worldHost.world = &scriptHost_.world;
}

std::uint64_t ScriptModule::MapSeed() const {
    return context_ != nullptr ? context_->Document().scene.terrain.seed : 0;
}

void ScriptModule::CallState(float step, bool ticking, RenderSubmission* target) const {
    scriptHost_.worldHost.tickLength = step;
    scriptHost_.worldHost.ticking = ticking;
    scriptHost_.drawingTarget = target;
}

// Clears the drawing target, so the pointer to a submission does not outlive the DrawActors call
// that set it.
void ScriptModule::RestState() const { CallState(RestStep, false, nullptr); }

void ScriptModule::Seed() {
    if (context_ != nullptr) runner_.Seed(MapSeed());
}

// --- Game module slots ---

void ScriptModule::Initialize(GameContext& context) {
    Bind(context);
    // The editor bridge is set before the Built() test, so it is there even when the script did
    // not build.
    context.SetEditorBridge(*this);
    registered_[BridgeMixin] = true;
    if (!Built()) return;

    for (const qs::ActionInfo& action : runner_.program->actions) {
        for (const qs::Binding& declared : action.bindings) {
            InputBinding binding;
            binding.source = InputBinding::Source::Key;
            binding.code = 0;
            binding.gamepad = 0;
            binding.scale = 1.0f;
            std::string error;
            if (ScriptBinding(declared, binding, error)) {
                context.input.Bind(action.name, binding);
            } else {
                runner_.notices.push_back(error);
            }
        }
    }

    // Behaviours are registered before LoadLibrary, so the library already has their profiles when
    // it loads.
    RegisterBehaviours(context);
    context.assets.LoadLibrary();
    if (context.assets.onDemand) LoadNamedPackages(context);

    // The shapes are added for scripts with a Desenhar hook once a window is ready. The sphere has
    // 6 x 8 x 12 = 576 vertices.
    if (Defines(*runner_.program, qs::HookKind::Desenhar) && platform::WindowReady()) {
        AssetLibrary& library = context.assets;
        library.AddNative("_script_caixa", "Caixa de diagnostico", "script", UnitBoxGeometry());
        library.AddNative("_script_esfera", "Esfera de diagnostico", "script",
                          UnitSphereGeometry(8, 12));
        scriptHost_.boxHandle = library.Handle("_script_caixa");
        scriptHost_.sphereHandle = library.Handle("_script_esfera");
    }

    RegisterContributors(context);
    // Seeding comes first, so Iniciar starts from the map's seed. A shared runner is neither
    // seeded nor started here.
    if (!shared_) {
        runner_.Seed(MapSeed());
        runner_.Hook(qs::HookKind::Iniciar, nullptr, 0);
    }
}

// Picks the deferred packages that the program's texts can name, either in full or as a pattern
// with {} gaps. An id the script puts together in another way is not found here.
void ScriptModule::LoadNamedPackages(GameContext& context) {
    AssetLibrary& library = context.assets;
    std::vector<std::string> names;
    for (const auto& listed : library.deferred) names.push_back(listed.first);
    const std::set<std::string> known(names.begin(), names.end());
    std::set<std::string> wanted;
    for (const std::string& text : runner_.program->texts) {
        if (known.count(text) != 0) {
            wanted.insert(text);
            continue;
        }
        const std::size_t first = text.find("{}");
        // What counts is the text before the first {} and after the last: "casa_{}_v{}_fim" gives
        // the prefix "casa_" and the suffix "_fim", so "casa_3_v2_fim" matches, and so does
        // "casa_x_fim".
        if (first == std::string::npos) continue;
        const std::string prefix = text.substr(0, first);
        const std::string suffix = text.substr(text.rfind("{}") + 2);
        // A bare {} would match every deferred id and load all those packages, so it is ignored.
        if (prefix.empty() && suffix.empty()) continue;
        for (const std::string& id : names) {
            // The strict comparison asks for at least one character in the gap and keeps prefix
            // and suffix from overlapping: "casa_fim" starts with "casa_" and ends with "_fim",
            // but its 8 characters are not more than 5 + 4 = 9.
            if (id.size() > prefix.size() + suffix.size() && id.starts_with(prefix) &&
                id.ends_with(suffix)) {
                wanted.insert(id);
            }
        }
    }
    if (wanted.empty()) return;
    library.keepResident.insert(wanted.begin(), wanted.end());
    library.LoadPackages(std::vector<std::string>(wanted.begin(), wanted.end()));
}

void ScriptModule::RegisterContributors(GameContext& context) {
    const qs::Program& program = *runner_.program;
    // A mix-in the program does not serve stays unmarked, so a later call with another program can
    // still register it; one already registered is not added twice.
    auto once = [this](Mixin mixin, bool serves, const std::function<void()>& registration) {
        if (!serves || registered_[mixin]) return;
        registration();
        registered_[mixin] = true;
    };
    once(RenderMixin, Defines(program, qs::HookKind::Desenhar),
         [&] { context.AddRenderContributor(*this); });
    once(TerrainMixin, runner_.HasTerrainRules(), [&] { context.SetTerrainRules(*this); });
    once(PlayerMixin,
         Defines(program, qs::ReservedFunction::PodeFicar) ||
             Defines(program, qs::ReservedFunction::AlturaDoCorpo),
         [&] { context.SetPlayerRules(*this); });
    once(DocumentMixin, Defines(program, qs::ReservedFunction::AtualizarMapa),
         [&] { context.SetDocumentRules(*this); });
    once(SaveMixin, !program.progressExtension.empty(), [&] { context.SetSaveService(*this); });
    once(ViewMixin, Defines(program, qs::HookKind::Camera),
         [&] { context.SetViewProvider(*this); });
    once(ConsoleMixin, program.Calls(qs::Native::Escreva),
         [&] { context.AddConsoleSource(*this); });
}

void ScriptModule::RegisterBehaviours(GameContext& context) {
    for (const AssetBehaviour& profile : runner_.Behaviours()) {
        context.assets.RegisterBehaviour(profile);
    }
}

void ScriptModule::OnWorldLoaded(GameContext& context) {
    Bind(context);
    if (!shared_) runner_.WorldLoaded(scriptHost_.world);
}

void ScriptModule::OnWorldReset(GameContext& context) {
    Bind(context);
    if (!shared_) runner_.WorldReset(MapSeed());
}

void ScriptModule::OnInterrupt(GameContext& context) {
    context_ = &context;
    if (!shared_) runner_.Interrupt();
}

void ScriptModule::FixedUpdate(GameContext& context, float step) {
    context_ = &context;
    // Stored even when nothing runs here, since Update, DrawActors and Camera use it as their tick
    // length.
    lastStep_ = step;
    if (!Built() || shared_) return;
    CallState(step, true, nullptr);
    runner_.Tick(scriptHost_.world, step);
    RestState();
}

void ScriptModule::Update(GameContext& context, float seconds) {
    context_ = &context;
    if (!Built()) return;
    // Polled before the hooks, so that a reload does not fall between two hooks of the same frame.
    PollReload(context, seconds);
    CallState(lastStep_, false, nullptr);
    qs::Value arg = qs::Value::RealOf(seconds);
    runner_.Hook(qs::HookKind::CadaQuadro, &arg, 1);
    for (std::size_t i = 0; i < runner_.instances.size(); ++i) {
        runner_.BehaviourHook(runner_.instances[i], qs::HookKind::CadaQuadro, &arg, 1);
    }
    runner_.AcknowledgeEvents();
    RestState();
}

void ScriptModule::Shutdown(GameContext& context) {
    context_ = &context;
    // A shared runner is left as it is, because the simulation added by ShareSimulation was given
    // the same runner and world.
    if (shared_) return;
    // The runner shuts down while the context pointers are still set, so whatever it does last can
    // still reach the world.
    runner_.Shutdown();
    scriptHost_.context = nullptr;
    scriptHost_.world.context = nullptr;
    scriptHost_.worldHost.world = nullptr;
    context_ = nullptr;
}

void ScriptModule::WriteDeterministicState(CanonicalWriter& writer) const {
    if (!shared_) runner_.WriteDeterministicState(writer);
}

// --- Mix-ins ---

void ScriptModule::DrawActors(RenderSubmission& submission, float value, bool) {
    if (!Built()) return;
    CallState(lastStep_, false, &submission);
    qs::Value arg = qs::Value::RealOf(value);
    runner_.Hook(qs::HookKind::Desenhar, &arg, 1);
    for (std::size_t i = 0; i < runner_.instances.size(); ++i) {
        runner_.BehaviourHook(runner_.instances[i], qs::HookKind::Desenhar, &arg, 1);
    }
    RestState();
}

float ScriptModule::BaselineHeight(float x, float z) const { return runner_.BaselineHeight(x, z); }

void ScriptModule::AdjustMaterial(float x, float z, float (&weights)[4]) const {
    runner_.AdjustMaterial(x, z, weights);
}

float ScriptModule::BodyHeight() const {
    if (!Built() || !Defines(*runner_.program, qs::ReservedFunction::AlturaDoCorpo)) {
        return DefaultBodyHeight;
    }
    qs::Value result;
    if (!runner_.Reserved(qs::ReservedFunction::AlturaDoCorpo, nullptr, 0, result)) {
        return DefaultBodyHeight;
    }
    const float height = result.kind == qs::Kind::Real ? result.real : DefaultBodyHeight;
    runner_.machine->heap.Drop(result);
    return height;
}

// The script can narrow the engine's answer but not widen it: where StandableGround says no,
// PodeFicar is not asked. A failed call or a result that is not Logico counts as no.
bool ScriptModule::CanStand(float x, float z) const {
    if (context_ == nullptr) return false;
    if (!context_->StandableGround(x, z, BodyHeight())) return false;
    if (!Built() || !Defines(*runner_.program, qs::ReservedFunction::PodeFicar)) return true;
    qs::Value args[2] = {qs::Value::RealOf(x), qs::Value::RealOf(z)};
    qs::Value result;
    if (!runner_.Reserved(qs::ReservedFunction::PodeFicar, args, 2, result)) return false;
    const bool allowed = result.kind == qs::Kind::Logico && result.logical != 0;
    runner_.machine->heap.Drop(result);
    return allowed;
}

bool ScriptModule::UpgradeDocument(SceneDocument&) { return Built() && runner_.UpgradeMap(); }

// With the extension "sav" the map "ilha.json" gives "ilha.sav"; without an extension it gives
// "ilha.progress".
std::filesystem::path ScriptModule::StatePath(const std::filesystem::path& map) const {
    std::filesystem::path path = map;
    const std::string& extension = runner_.program->progressExtension;
    if (extension.empty()) return path.replace_extension(".progress");
    return path.replace_extension(PathFromUtf8("." + extension));
}

// Without a machine there is nothing to save, which counts as success; Load answers the same way.
bool ScriptModule::Save(const std::filesystem::path& path) const {
    if (!runner_.machine) return true;
    const std::string text = WriteScriptProgress(*runner_.machine);
    return WriteFileDurably(path, text, FileEncoding::Text).code == 0;
}

bool ScriptModule::Load(const std::filesystem::path& path) {
    if (!runner_.machine) return true;
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    const std::string text = ProgressTextFromDisk(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> messages;
    const bool ok = ReadScriptProgress(text, *runner_.machine, messages);
    for (std::string& message : messages) runner_.notices.push_back(std::move(message));
    if (!ok) runner_.notices.push_back("o arquivo de progresso nao e de um script desta engine");
    return ok;
}

// Uses Call directly because the returned record is needed. On false, camera is left as it was:
// there is no hook, the call failed, or the result is not a record with at least four fields, read
// as position, target, up and field of view.
bool ScriptModule::Camera(Camera3D& camera) const {
    if (!Built() || !Defines(*runner_.program, qs::HookKind::Camera)) return false;
    CallState(lastStep_, false, nullptr);
    qs::Value result;
    const std::int32_t function =
        runner_.program->hooks[static_cast<std::size_t>(qs::HookKind::Camera)];
    const bool called = runner_.Call(runner_.machine.get(), function, nullptr, 0, result);
    RestState();
    if (!called) return false;
    qs::Heap& heap = runner_.machine->heap;
    bool filled = false;
    if (result.kind == qs::Kind::Record && result.ref >= 0 &&
        static_cast<std::size_t>(result.ref) < heap.objects.size()) {
        const std::vector<qs::Value>& fields =
            heap.objects[static_cast<std::size_t>(result.ref)].items;
        if (fields.size() >= 4) {
            camera.position = {fields[0].vec[0], fields[0].vec[1], fields[0].vec[2]};
            camera.target = {fields[1].vec[0], fields[1].vec[1], fields[1].vec[2]};
            camera.up = {fields[2].vec[0], fields[2].vec[1], fields[2].vec[2]};
            camera.fovy = fields[3].real;
            camera.projection = 0;
            filled = true;
        }
    }
    heap.Drop(result);
    return filled;
}

std::filesystem::path ScriptModule::RuntimeExecutable() const {
    if (runtimeExecutable_.empty()) return {};
    return PathFromUtf8(runtimeExecutable_);
}

// --- Sharing and network ---

void ScriptModule::ShareSimulation(RuntimeHost& host) {
    // A second call does nothing, so the host gets one simulation module from here. Clearing
    // stampOf_ also ends hot reload, so the program is not exchanged under the shared simulation.
    if (shared_) return;
    shared_ = true;
    stampOf_ = nullptr;
    host.AddSimulationModule(
        std::make_unique<ScriptSimulation>(runner_, scriptHost_.worldHost, scriptHost_.world));
}

void ScriptModule::GoOnline() {
    online_ = true;
    // The notice is given when hot reload was on until now; after ShareSimulation, which clears
    // stampOf_, there is none.
    if (!stampOf_) return;
    runner_.notices.push_back(
        "a recarga a quente fica desligada na partida em rede: o programa e o mesmo do servidor "
        "ate a proxima abertura");
    stampOf_ = nullptr;
}

// --- Installer ---

std::function<void(RuntimeHost&)> ScriptGame(const ProjectContext& project, bool hotReload) {
    // Paths and runtime are copied into the closure, so the installer may run after project is
    // gone.
    return [paths = project.paths, runtime = project.descriptor.runtime,
            hotReload](RuntimeHost& host) {
        auto created = std::make_unique<ScriptModule>(ProjectScripts(paths), "principal", runtime);
        // The host takes ownership and created is empty afterwards, so the module is reached
        // through the reference AddModule returns.
        auto& module = static_cast<ScriptModule&>(host.AddModule(std::move(created)));
        if (hotReload) module.SetHotReload(ProjectScriptsStamp);
    };
}

}  // namespace quorin::core
