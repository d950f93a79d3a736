#pragma once
// The deterministic part of a game: simulation modules advanced one fixed tick
// at a time over a simulation world. Ticks are admitted strictly in order from
// 0, from local players (one action map each) or from the network (players by
// ascending session id, checked before anything runs). Belongs to the thread
// of the loop that owns it; takes no locks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/error.h"
#include "core/platform/input_service.h"
#include "core/runtime/effect_journal.h"
#include "core/runtime/session_id.h"
#include "core/runtime/simulation_world.h"
#include "core/runtime/state_text.h"

namespace quorin::core {

struct ProjectPaths;

// In query results: no slot; in TickInputs: the automatic slot, session - 1.
inline constexpr std::uint32_t NoSlot = 0xFFFFFFFFu;

using ActionStates = std::map<std::string, ActionState>;

struct TickInputs {
    struct Player {
        PlayerId session;
        ActionStates actions;
        std::uint32_t slot = NoSlot;
        std::optional<Tick> viewTick;  // latest tick the player had seen
    };
    Tick tick = 0;
    std::vector<Player> players;  // strictly ascending session ids
};

struct SimulationOptions {
    float step = 1.0f / 60.0f;  // seconds
};

struct ActionDeclaration {
    std::string name;
    float value = 0.0f;
};

// The ground-plane point a player's view follows.
struct SimulationFocus {
    PlayerId player;
    float x = 0.0f;
    float z = 0.0f;
};

struct PublishedField {
    std::int32_t object = 0;  // 0 for a module variable
    std::string name;
    bool isPrivate = false;
    PlayerId owner;         // set only for a private field
    std::uint8_t kind = 0;  // 0 logico, 1 inteiro, 2 real, 4 vetor3
    std::uint8_t boolean = 0;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;
    float vector[3] = {0.0f, 0.0f, 0.0f};
};

struct SimulationContext {
    explicit SimulationContext(SimulationWorld& w) : world(w) {}

    SimulationWorld& world;
    const SimulationOptions* options = nullptr;
    const ProjectPaths* projectPaths = nullptr;
    EffectJournal* journal = nullptr;
    std::uint32_t moduleIndex = 0;  // the module whose FixedUpdate runs
    Tick tick = 0;                  // the tick being run, afterwards the last one run
    std::vector<PlayerId> sessions;
    std::vector<std::uint32_t> slots;  // one per session
    bool localLayout = false;
    const TickInputs* inputs = nullptr;
    const std::vector<ActionStates>* frames = nullptr;

    // The session's action map in the current tick, or a lasting empty map.
    const ActionStates& Input(PlayerId session) const;
    // Never later than the current tick.
    Tick ViewTick(PlayerId session) const;
    // 0 when no player holds the slot.
    PlayerId InSlot(std::uint32_t slot) const;
    std::uint32_t SlotOf(PlayerId session) const;
    // Bit set of the occupied slots 0 to 65535, 64 per word.
    std::vector<std::uint64_t> PresentSlots() const;
};

class SimulationModule {
public:
    virtual ~SimulationModule() = default;
    virtual const char* Name() const = 0;
    virtual void Initialize(SimulationContext&) {}
    virtual void OnWorldLoaded(SimulationContext&) {}
    virtual void OnWorldReset(SimulationContext&) {}
    virtual void FixedUpdate(SimulationContext&, float) {}
    virtual void Shutdown(SimulationContext&) {}
    virtual void WriteDeterministicState(CanonicalWriter&) const {}
    // The module's binary state, absent after a failure that the error names.
    virtual std::pair<std::optional<std::vector<std::uint8_t>>, Error> CaptureState() const = 0;
    virtual Error ValidateState(const std::vector<std::uint8_t>& bytes) const = 0;
    virtual Error RestoreState(const std::vector<std::uint8_t>& bytes) = 0;
    virtual std::uint32_t StateRevision() const { return 1; }
    virtual void Publish(SimulationContext&, std::vector<PublishedField>&) const {}
    virtual void Foci(SimulationContext&, std::vector<SimulationFocus>&) const {}
    virtual void Actions(std::vector<ActionDeclaration>&) const {}
};

class SimulationHost {
public:
    SimulationHost(SimulationWorld& world, SimulationOptions options);
    ~SimulationHost();
    SimulationHost(const SimulationHost&) = delete;
    SimulationHost& operator=(const SimulationHost&) = delete;

    // Replaces the world's own dynamics step when set.
    std::function<void(float)> dynamicsStepper;
    // Handed to the world's dynamics step when no stepper is set; may be null.
    const ParallelForHook* parallelFor = nullptr;

    // Throws on a null module or once the host is initialised.
    SimulationModule& AddModule(std::unique_ptr<SimulationModule> module);
    void Initialize(const ProjectPaths* paths);
    void WorldLoaded();
    void WorldReset();

    Error Admit(Tick tick) const;
    // One action map per local player: sessions 1, 2, 3... in slots 0, 1, 2...
    Error StepFrames(Tick tick, const std::vector<ActionStates>& frames);
    Error Step(const TickInputs& inputs);

    void WriteDeterministicState(CanonicalWriter& writer);
    DeterministicState SerializeDeterministicState(bool keepFields);

    std::vector<PublishedField> Published();
    std::vector<SimulationFocus> Foci();
    // The first declaration of each name wins, in module order.
    std::vector<ActionDeclaration> Actions() const;
    std::vector<std::string> ModuleNames() const;

    void Shutdown();

    Tick NextTick() const { return nextTick_; }
    bool Initialized() const { return initialized_; }
    bool IsShutDown() const { return shutDown_; }
    EffectJournal& Journal() { return journal_; }
    SimulationContext& Context() { return context_; }

private:
    void InitializeOnce(const ProjectPaths* paths);
    void RunTick(Tick tick);

    SimulationWorld& world_;
    SimulationOptions options_;
    EffectJournal journal_;
    SimulationContext context_;
    std::vector<std::unique_ptr<SimulationModule>> modules_;
    Tick nextTick_ = 0;
    bool initialized_ = false;
    bool shutDown_ = false;
};

}  // namespace quorin::core
