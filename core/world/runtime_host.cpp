/*
 * Drives one world's game in fixed steps. Device readings and the other players' actions gather in
 * staged_; a tick copies them to inputs_, adds injected presses, steps the simulation, runs the
 * modules' FixedUpdate and then advances tick_. The context reads tick_ and inputs_ through
 * pointers, so modules see the values of the tick being run. Modules have to be added before
 * Initialize, and once Shutdown has closed the registry, Frame and StepTick run no more ticks.
 */
#include "core/world/runtime_host.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/jobs.h"
#include "core/platform/input_preferences.h"
#include "core/runtime/simulation_host.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

// Edges survive until a tick consumes them; down and value show the latest reading.
void Merge(ActionMap& staged, const std::string& name, const ActionState& given) {
    // A name seen for the first time starts from a default state. A key pressed in one frame and
    // let go in the next, with no tick between, ends with down false and both edges set, so the
    // tick still learns of the tap.
    ActionState& s = staged[name];
    s.down = given.down;
    s.value = given.value;
    s.pressed = s.pressed || given.pressed;
    s.released = s.released || given.released;
}

// The bound action names in byte order, read from the bindings text, whose
// lines start with the action name.
std::vector<std::string> BoundActions(const InputService& input) {
    std::vector<std::string> names;
    std::istringstream lines(input.Save());
    std::string line;
    while (std::getline(lines, line)) {
        const std::string name = line.substr(0, line.find(' '));
        // Several bindings of one action stand on neighbouring lines, so comparing with the last
        // name is enough to drop repeats.
        if (!name.empty() && (names.empty() || names.back() != name)) names.push_back(name);
    }
    return names;
}

}  // namespace

RuntimeHost::RuntimeHost(World& world, RuntimeHostOptions options)
    : world_(world), ownAudio_(nullptr, 24), inputs_(1), staged_(1) {
    jobs::Scheduler& scheduler =
        options.scheduler != nullptr ? *options.scheduler : jobs::SharedScheduler();
    // The new WorldRuntime has to enter itself in world.runtime, which is read on the next line.
    if (world.runtime == nullptr) ownedRuntime_.emplace(world, scheduler);
    runtime_ = world.runtime;
    if (runtime_->registry.context != nullptr) {
        throw std::logic_error("este World ja tem um RuntimeHost ligado");
    }
    clock_ = options.clock != nullptr ? options.clock : &ownClock_;
    audio_ = options.audio != nullptr ? options.audio : &ownAudio_;
    device_ = options.input;
    scheduler_ = &scheduler;
    step_ = options.step > 0.0f ? options.step : 1.0f / 60.0f;
    maxTicks_ = options.maxTicksPerFrame < 1 ? 1 : options.maxTicksPerFrame;

    context_ = std::make_unique<GameContext>(*runtime_, input_, *clock_, scheduler);
    context_->tick = &tick_;
    context_->inputs = &inputs_;
    // Injecting the same name twice before a tick keeps the later value.
    context_->injectAction = [this](const std::string& name, float value) {
        injected_[name] = value;
    };
    context_->audio = audio_;

    SimulationOptions simulationOptions;
    simulationOptions.step = step_;
    simulation_ = std::make_unique<SimulationHost>(runtime_->Simulation(), simulationOptions);
    WorldRuntime* runtime = runtime_;
    simulation_->dynamicsStepper = [runtime](float seconds) { runtime->StepDynamics(seconds); };

    // The registry is filled last, once the context and simulation exist, so an exception thrown
    // earlier leaves no pointers to this host in it.
    runtime_->registry.context = context_.get();
    runtime_->registry.closed = false;
    runtime_->registry.simulation = simulation_.get();
}

RuntimeHost::~RuntimeHost() {
    Shutdown();
    // The registry holds plain pointers to the modules, the context and the simulation, so it is
    // emptied before any of them is destroyed. Shutdown comes before that because modules still
    // need their context there.
    runtime_->registry = GameRegistry{};
    world_.SetTerrainRules(nullptr);
    tickDriver = nullptr;
    inputPreferencesError.clear();
    injected_.clear();
    staged_.clear();
    inputs_.clear();
    // Modules go in the order they were registered.
    for (auto& module : modules_) module.reset();
    modules_.clear();
    simulation_.reset();
    context_.reset();
}

GameModule& RuntimeHost::AddModule(std::unique_ptr<GameModule> module) {
    if (!module) throw std::invalid_argument("RuntimeHost::AddModule: modulo nulo");
    if (initialized_) {
        throw std::logic_error("RuntimeHost::AddModule: os modulos entram antes de Initialize");
    }
    modules_.push_back(std::move(module));
    // The registry gets the module's own address, which stays the same when modules_ grows, since
    // the vector moves only the owning pointers.
    runtime_->registry.modules.push_back(modules_.back().get());
    return *modules_.back();
}

SimulationModule& RuntimeHost::AddSimulationModule(std::unique_ptr<SimulationModule> module) {
    if (initialized_) {
        throw std::logic_error(
            "RuntimeHost::AddSimulationModule: os modulos entram antes de Initialize");
    }
    return simulation_->AddModule(std::move(module));
}

void RuntimeHost::Initialize() {
    if (initialized_) return;
    // Set before the work starts, so a call to Initialize made from inside world_.Start returns at
    // once.
    initialized_ = true;
    if (audio_->Folder().empty()) audio_->UseFolder(world_.paths.Audio());
    world_.Start();
    simulation_->Initialize(&world_.paths);
    LoadInputPreferences(InputPreferencesPath(), input_, inputPreferencesError);
    // Read last, so the time spent loading does not count as elapsed time in the first frame.
    lastFrame_ = clock_->Now();
}

int RuntimeHost::Frame() {
    if (!initialized_) Initialize();
    const double now = clock_->Now();
    const double dt = lastFrame_ < 0.0 ? 0.0 : now - lastFrame_;
    stats = FrameStats{};
    lastFrame_ = now;

    if (device_ != nullptr) {
        input_.Update(*device_);
        for (const std::string& name : BoundActions(input_)) {
            Merge(staged_[0], name, input_.State(name));
        }
        stats.input = clock_->Now() - now;
    }

    int ticks = 0;
    if (!runtime_->registry.closed) {
        // A clock that steps backwards adds nothing to the accumulator.
        accumulator_ += dt > 0.0 ? dt : 0.0;
        const double step = static_cast<double>(step_);
        // With a step of 1/60 s, a frame of 0.04 s runs two ticks and keeps about 0.007 s for the
        // next frame. A frame of 0.2 s with a cap of 5 runs five ticks and drops the remaining
        // 0.117 s or so.
        while (accumulator_ >= step) {
            if (ticks < maxTicks_ && RunTick(step_)) {
                ++ticks;
                accumulator_ -= step;
            } else {
                // At the cap, or refused: the backlog is not carried into a burst later.
                dropped_ += accumulator_;
                accumulator_ = 0.0;
                break;
            }
        }
        const double u = clock_->Now();
        // Update runs once a frame with the real elapsed time, even when no tick was due.
        for (const auto& module : modules_) module->Update(*context_, static_cast<float>(dt));
        stats.update = clock_->Now() - u;
    }

    const double p = clock_->Now();
    stats.publications = runtime_->Pump(8);
    stats.pump = clock_->Now() - p;
    stats.ticks = ticks;
    return ticks;
}

bool RuntimeHost::RunTick(float seconds) {
    // Checked before the staged edges are taken, so that none is lost.
    if (!tickDriver && !SimulationInStep()) return false;
    // The staged actions are copied and then lose their edges. When a frame runs several ticks,
    // the first sees pressed and released, while later ones see only down and value.
    inputs_ = staged_;
    for (ActionMap& map : staged_) {
        for (auto& [name, state] : map) {
            state.pressed = false;
            state.released = false;
        }
    }
    // Injected presses go into inputs_ and not staged_, so they hold for this one tick and are
    // gone when the next copy is made.
    for (const auto& [name, value] : injected_) {
        ActionState& s = inputs_[0][name];
        s.down = true;
        s.pressed = true;
        s.value = value;
    }
    injected_.clear();

    const double t0 = clock_->Now();
    if (tickDriver) {
        tickDriver(inputs_[0], tick_, t0);
    } else {
        const Error error = StepSimulation();
        // The return comes before FixedUpdate and FinishTick, so a failed step leaves tick_ where
        // it was.
        if (error.code != 0) {
            tickError = "RuntimeHost: " + error.message;
            return false;
        }
        const double t1 = clock_->Now();
        for (const auto& module : modules_) module->FixedUpdate(*context_, seconds);
        stats.simulation += t1 - t0;
        stats.fixedUpdate += clock_->Now() - t1;
    }
    FinishTick();
    return true;
}

void RuntimeHost::StepTick(const std::vector<ActionMap>& frames) {
    if (!initialized_) Initialize();
    if (runtime_->registry.closed) return;
    if (!SimulationInStep()) return;
    // The given maps replace inputs_ directly. Staged and injected actions are not used here and
    // stay waiting for the next RunTick.
    inputs_ = frames;
    // Player 0 needs a map even when no input was given.
    if (inputs_.empty()) inputs_.emplace_back();
    const Error error = StepSimulation();
    if (error.code != 0) throw std::logic_error("RuntimeHost: " + error.message);
    for (const auto& module : modules_) module->FixedUpdate(*context_, step_);
    FinishTick();
}

void RuntimeHost::StepTick(const ActionMap& frame) { StepTick(std::vector<ActionMap>{frame}); }

Error RuntimeHost::StepSimulation() { return simulation_->StepFrames(tick_, inputs_); }

bool RuntimeHost::SimulationInStep() {
    // A shut-down simulation refuses with its own message.
    if (simulation_->IsShutDown() || simulation_->NextTick() == tick_) return true;
    tickError = "RuntimeHost: a simulacao esta no tick " + std::to_string(simulation_->NextTick()) +
                " e o jogo no tick " + std::to_string(tick_) +
                " (os ticks de um tickDriver nao passam por ela); o tick nao rodou";
    return false;
}

void RuntimeHost::FinishTick() {
    tickError.clear();
    // The counter moves after the simulation and the modules are done, so both work with the same
    // tick number, and the observer then gets the new count.
    ++tick_;
    if (observer != nullptr) observer->OnTick(tick_, inputs_);
}

void RuntimeHost::Shutdown() {
    if (shutDown_) return;
    // Set at once, so a second call does nothing, even if a module throws below.
    shutDown_ = true;
    GameRegistry& g = runtime_->registry;
    // Modules are told only if the game was started and the registry is idle. The depth of 1 marks
    // it busy during their Shutdown calls and is put back to 0 when one throws.
    if (initialized_ && g.Idle()) {
        g.depth = 1;
        try {
            // Modules shut down in reverse, so a later one can still use those registered before
            // it.
            for (auto it = g.modules.rbegin(); it != g.modules.rend(); ++it) {
                (*it)->Shutdown(*g.context);
            }
        } catch (...) {
            g.depth = 0;
            throw;
        }
        g.depth = 0;
    }
    simulation_->Shutdown();
    g.closed = true;
    audio_->Reset();
}

void RuntimeHost::SetPlayerCount(int count) {
    const std::size_t n = count < 1 ? 1u : static_cast<std::size_t>(count);
    // Both lists change together, since a tick copies one onto the other. Lowering the count
    // discards what the removed players had staged.
    inputs_.resize(n);
    staged_.resize(n);
}

void RuntimeHost::SetPlayerInput(int player, const ActionMap& actions) {
    if (player <= 0 || static_cast<std::size_t>(player) >= staged_.size()) return;
    for (const auto& [name, state] : actions)
        Merge(staged_[static_cast<std::size_t>(player)], name, state);
}

std::vector<std::string> RuntimeHost::ModuleNames() const {
    std::vector<std::string> names;
    for (const std::string& name : simulation_->ModuleNames()) names.push_back("simulacao:" + name);
    for (const auto& module : modules_) names.emplace_back(module->Name());
    return names;
}

std::vector<std::string> RuntimeHost::ConsoleLines() const {
    std::vector<std::string> lines;
    for (const ConsoleSource* source : runtime_->registry.consoleSources) {
        const auto& more = source->ConsoleLines();
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

bool RuntimeHost::Camera(Camera3D& camera) const {
    const ViewProvider* provider = runtime_->registry.viewProvider;
    return provider != nullptr && provider->Camera(camera);
}

std::filesystem::path RuntimeHost::InputPreferencesPath() const {
    return world_.paths.root / "maps" / "controles.settings";
}

bool RuntimeHost::SaveInputPreferences(std::string& error) const {
    return core::SaveInputPreferences(InputPreferencesPath(), input_, error);
}

DeterministicState RuntimeHost::SerializeDeterministicState(bool keepFields) const {
    CanonicalWriter writer;
    writer.recordFields = keepFields;
    // An eighth is added for growth: after a state of 8 MB, 9 MB are reserved.
    writer.bytes.reserve(stateBytes_ + stateBytes_ / 8);
    WriteDeterministicHeader(writer, tick_);
    WriteDeterministicScene(writer, world_.document.scene);
    // The rigid bodies are brought in line with the map before the simulation writes its part. The
    // order of header, scene, simulation and modules shapes the bytes, so states are comparable
    // only when it stays the same.
    runtime_->SyncDynamics();
    simulation_->WriteDeterministicState(writer);
    for (const auto& module : modules_) {
        if (!module->HasDeterministicState()) continue;
        writer.Section(std::string("modulo:") + module->Name());
        module->WriteDeterministicState(writer);
    }
    stateBytes_ = writer.bytes.size();
    return Finish(std::move(writer));
}

}  // namespace quorin::core
