#pragma once
// Binds a running game to one World: owns the game modules, their context,
// the deterministic simulation host and the input of each tick, and runs the
// fixed-step frame loop. Each Frame reads input, runs as many fixed ticks as
// the elapsed time allows (at most the tick cap; a longer backlog is dropped
// rather than caught up in a burst), then every module's Update, then one
// bounded pump of the runtime's job publications. A program that replays or
// receives inputs drives StepTick instead. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/error.h"
#include "core/platform/input_service.h"
#include "core/runtime/clocks.h"
#include "core/runtime/game_audio.h"
#include "core/runtime/game_module.h"
#include "core/runtime/state_text.h"
#include "core/world/game_context.h"
#include "core/world/world_runtime.h"

namespace quorin::core {

class SimulationHost;
class SimulationModule;
class World;

namespace platform {
class InputDevice;
}

struct RuntimeHostOptions {
    const Clock* clock = nullptr;                  // null: the host's own SystemClock
    const platform::InputDevice* input = nullptr;  // null: no device is read
    jobs::Scheduler* scheduler = nullptr;          // null: the shared scheduler
    float step = 1.0f / 60.0f;                     // seconds; not above 0 (or NaN): 1/60
    int maxTicksPerFrame = 5;                      // below 1: 1
    GameAudio* audio = nullptr;                    // null: the host's own, silent, 24 voices
};

// Told after every tick, with the tick count so far (from 1) and the tick's actions.
class TickObserver {
public:
    virtual ~TickObserver() = default;
    virtual void OnTick(std::uint64_t tick, const std::vector<ActionMap>& inputs) = 0;
};

// Seconds spent in each phase of the last frame, read with the host's clock.
struct FrameStats {
    double input = 0.0;
    double simulation = 0.0;
    double fixedUpdate = 0.0;
    double update = 0.0;
    double pump = 0.0;
    int ticks = 0;
    std::uint64_t publications = 0;
};

class RuntimeHost {
public:
    // Creates a WorldRuntime when the world has none; throws a logic error when
    // the world already has a host (and leaves nothing behind).
    RuntimeHost(World& world, RuntimeHostOptions options = {});
    ~RuntimeHost();
    RuntimeHost(const RuntimeHost&) = delete;
    RuntimeHost& operator=(const RuntimeHost&) = delete;

    // Takes ownership; only before Initialize.
    GameModule& AddModule(std::unique_ptr<GameModule> module);
    SimulationModule& AddSimulationModule(std::unique_ptr<SimulationModule> module);

    // Once: starts the game. Frame and StepTick call it when needed.
    void Initialize();
    // One rendered frame; returns the number of ticks run.
    int Frame();
    // One fixed tick of the given length with the staged inputs. False, with
    // `tickError` saying why, when the simulation refuses the tick; it never
    // throws into the frame loop.
    bool RunTick(float seconds);
    // One fixed tick with recorded or received inputs, one map per player.
    // A simulation left behind by the ticks of a tickDriver refuses it through
    // `tickError`; any other refusal of the simulation throws a logic error.
    void StepTick(const std::vector<ActionMap>& frames);
    void StepTick(const ActionMap& frame);
    // Once: shuts the game down; afterwards Frame only reads input and pumps.
    void Shutdown();

    // At least 1; new players start with empty maps.
    void SetPlayerCount(int count);
    // Staged for the next tick; ignored for player 0 (the device's) and unknown players.
    void SetPlayerInput(int player, const ActionMap& actions);

    std::vector<std::string> ModuleNames() const;
    std::vector<std::string> ConsoleLines() const;
    // False, camera untouched, without a view provider.
    bool Camera(Camera3D& camera) const;
    std::filesystem::path InputPreferencesPath() const;
    bool SaveInputPreferences(std::string& error) const;
    DeterministicState SerializeDeterministicState(bool keepFields) const;

    GameContext& Context() { return *context_; }
    SimulationHost& Simulation() { return *simulation_; }
    WorldRuntime& Runtime() { return *runtime_; }
    InputService& Input() { return input_; }
    GameAudio& Audio() { return *audio_; }
    std::uint64_t Ticks() const { return tick_; }
    double Accumulator() const { return accumulator_; }
    // Seconds of backlog discarded at the tick cap, in total.
    double DroppedTime() const { return dropped_; }
    float Step() const { return step_; }
    const std::vector<ActionMap>& Inputs() const { return inputs_; }
    const std::vector<ActionMap>& Staged() const { return staged_; }
    bool Initialized() const { return initialized_; }
    bool IsShutDown() const { return shutDown_; }

    std::string inputPreferencesError;
    TickObserver* observer = nullptr;  // not owned
    // Replaces the simulation and the modules' FixedUpdate in Frame's ticks:
    // player 0's actions, the tick number and the clock time. The tick counter
    // moves on while the simulation stays where the driver leaves it, so once
    // a driver has run ticks without stepping the simulation, ticks that would
    // step it (StepTick, or Frame without the driver) are refused.
    std::function<void(const ActionMap&, std::uint64_t, double)> tickDriver;
    // Why the last tick could not run, for the person; empty once one runs.
    std::string tickError;
    FrameStats stats;

private:
    // Private so that the simulation never advances without the tick counter.
    Error StepSimulation();
    // Whether the simulation stands at the tick counter, as a tick that steps
    // it needs; otherwise `tickError` says how far apart they are.
    bool SimulationInStep();
    void FinishTick();

    World& world_;
    std::optional<WorldRuntime> ownedRuntime_;
    GameAudio ownAudio_;
    GameAudio* audio_ = nullptr;
    WorldRuntime* runtime_ = nullptr;
    SystemClock ownClock_;
    const Clock* clock_ = nullptr;
    const platform::InputDevice* device_ = nullptr;
    jobs::Scheduler* scheduler_ = nullptr;
    InputService input_;
    std::unique_ptr<GameContext> context_;
    std::unique_ptr<SimulationHost> simulation_;
    std::vector<std::unique_ptr<GameModule>> modules_;
    float step_ = 1.0f / 60.0f;
    int maxTicks_ = 5;
    double accumulator_ = 0.0;
    double dropped_ = 0.0;
    std::vector<ActionMap> inputs_;
    std::vector<ActionMap> staged_;
    std::map<std::string, float> injected_;
    std::uint64_t tick_ = 0;
    // The last state's size: the next one is reserved at once instead of
    // growing (and copying) its megabytes step by step.
    mutable std::size_t stateBytes_ = 0;
    double lastFrame_ = -1.0;
    bool initialized_ = false;
    bool shutDown_ = false;
};

}  // namespace quorin::core
