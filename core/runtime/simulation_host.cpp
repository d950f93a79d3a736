/*
 * Advances a world and its modules together, one tick per call. StepFrames and Step each check the
 * tick, describe the players in the shared context and end in RunTick, which moves the dynamics
 * and then calls the modules in the order they were added. Modules read input through the context,
 * whose pointers to the caller's data last only for that tick. Modules must be added before
 * initialisation, which the first step performs if nobody has, and Shutdown ends the host for
 * good. The serialising methods write the world and then the modules in that same order.
 */
#include "core/runtime/simulation_host.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/foundation/canonical_writer.h"

namespace quorin::core {

namespace {

// Code 5 marks a tick or player list that was turned down; Admit uses 8 once the host is shut
// down.
Error Refusal(std::string subject, std::string message) {
    return Error{5, std::move(subject), std::move(message)};
}

std::string PlayerSubject(PlayerId session) { return "jogador " + std::to_string(session.value); }

}  // namespace

// The result refers to the caller's tick data or to the static empty map, so a module should not
// keep it past the tick. The binary search depends on the ascending order that Step enforces.
const ActionStates& SimulationContext::Input(PlayerId session) const {
    static const ActionStates none;
    if (inputs != nullptr) {
        const auto& players = inputs->players;
        const auto found =
            std::lower_bound(players.begin(), players.end(), session,
                             [](const TickInputs::Player& p, PlayerId s) { return p.session < s; });
        if (found != players.end() && found->session == session) return found->actions;
        return none;
    }
    // Local session n reads frame n - 1. Testing for at least 1 first keeps session 0 from
    // wrapping to a huge index.
    if (frames != nullptr && session.value >= 1 && session.value <= frames->size()) {
        return (*frames)[static_cast<std::size_t>(session.value - 1)];
    }
    return none;
}

// At tick 120 a claimed view of 130 gives 120 and one of 115 stays 115. Local players and unknown
// sessions get the current tick.
Tick SimulationContext::ViewTick(PlayerId session) const {
    if (inputs != nullptr) {
        for (const TickInputs::Player& p : inputs->players) {
            if (p.session == session && p.viewTick) return std::min(*p.viewTick, tick);
        }
    }
    return tick;
}

PlayerId SimulationContext::InSlot(std::uint32_t slot) const {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] == slot) return sessions[i];
    }
    return PlayerId{};
}

// NoSlot comes back both for an absent session and for a present one that holds no slot, so it
// does not prove absence.
std::uint32_t SimulationContext::SlotOf(PlayerId session) const {
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (sessions[i] == session) return slots[i];
    }
    return NoSlot;
}

// Slot 70 sets bit 6 of word 1. The list grows only as far as the highest occupied slot needs, and
// the limit also keeps NoSlot from asking for a huge one.
std::vector<std::uint64_t> SimulationContext::PresentSlots() const {
    std::vector<std::uint64_t> words;
    for (std::uint32_t s : slots) {
        if (s > 65535u) continue;
        const std::size_t word = s / 64u;
        if (words.size() <= word) words.resize(word + 1, 0);
        words[word] |= std::uint64_t{1} << (s % 64u);
    }
    return words;
}

// The context points at this host's own options and journal. The world is only referenced and must
// outlive the host.
SimulationHost::SimulationHost(SimulationWorld& world, SimulationOptions options)
    : world_(world), options_(options), context_(world_) {
    context_.options = &options_;
    context_.journal = &journal_;
}

SimulationHost::~SimulationHost() {
    // Runs first, while every module still exists, so no module's Shutdown can meet one already
    // destroyed.
    Shutdown();
    // Modules go in the order they were added.
    for (auto& module : modules_) module.reset();
}

SimulationModule& SimulationHost::AddModule(std::unique_ptr<SimulationModule> module) {
    if (!module) throw std::invalid_argument("SimulationHost::AddModule: modulo nulo");
    if (initialized_) {
        throw std::logic_error("SimulationHost::AddModule: os modulos entram antes de Initialize");
    }
    // The position here becomes the module's moduleIndex and its place in every later call. The
    // returned reference survives growth of the vector, since the module itself lives on the heap.
    modules_.push_back(std::move(module));
    return *modules_.back();
}

void SimulationHost::InitializeOnce(const ProjectPaths* paths) {
    if (initialized_) return;
    // Set before the modules run, so a nested call does nothing. The first call also fixes the
    // paths: after a step has initialised with null, a later Initialize changes nothing.
    initialized_ = true;
    context_.projectPaths = paths;
    for (auto& module : modules_) module->Initialize(context_);
}

void SimulationHost::Initialize(const ProjectPaths* paths) { InitializeOnce(paths); }

void SimulationHost::WorldLoaded() {
    // A notice that arrives too early or too late is dropped, not kept for later.
    if (!initialized_ || shutDown_) return;
    for (auto& module : modules_) module->OnWorldLoaded(context_);
}

void SimulationHost::WorldReset() {
    if (!initialized_ || shutDown_) return;
    for (auto& module : modules_) module->OnWorldReset(context_);
}

// Only checks and never advances. With nextTick_ at 10, both 9 and 11 are refused.
Error SimulationHost::Admit(Tick tick) const {
    if (shutDown_) return Error{8, "simulacao", "a simulacao ja foi encerrada"};
    if (tick != nextTick_) {
        return Refusal(
            "tick " + std::to_string(tick),
            "a simulacao esta no tick " + std::to_string(nextTick_) + "; so ele pode rodar agora");
    }
    return Error{};
}

Error SimulationHost::StepFrames(Tick tick, const std::vector<ActionStates>& frames) {
    InitializeOnce(nullptr);
    Error admitted = Admit(tick);
    if (!admitted.Ok()) return admitted;
    // The layout is kept while the player count stays the same and rebuilt after a network tick.
    // Three frames give sessions 1, 2, 3 in slots 0, 1, 2.
    if (!context_.localLayout || context_.sessions.size() != frames.size()) {
        context_.sessions.clear();
        context_.slots.clear();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            context_.sessions.push_back(PlayerId{i + 1});
            context_.slots.push_back(static_cast<std::uint32_t>(i));
        }
        context_.localLayout = true;
    }
    context_.frames = &frames;
    // Input looks at inputs first, so it must be null for the frames to be read.
    context_.inputs = nullptr;
    RunTick(tick);
    return Error{};
}

Error SimulationHost::Step(const TickInputs& inputs) {
    InitializeOnce(nullptr);
    Error admitted = Admit(inputs.tick);
    if (!admitted.Ok()) return admitted;
    // Collected locally, so a refusal partway through leaves the context's players as they were.
    std::vector<std::uint32_t> slots;
    slots.reserve(inputs.players.size());
    for (std::size_t i = 0; i < inputs.players.size(); ++i) {
        const TickInputs::Player& player = inputs.players[i];
        if (!player.session.Valid()) {
            return Refusal("jogador", "um PlayerId zero nao identifica ninguem");
        }
        // Sessions 3, 5, 5 fail at the second 5.
        if (i > 0 && !(inputs.players[i - 1].session < player.session)) {
            return Refusal(PlayerSubject(player.session),
                           "os jogadores de um tick vem em ordem de PlayerId, sem repetir");
        }
        std::uint32_t slot = player.slot;
        if (slot == NoSlot) {
            // Ids past the slot range keep no slot and so never collide.
            if (player.session.value >= 0xFFFFFFFFull) {
                slots.push_back(NoSlot);
                continue;
            }
            // Session 7 gets slot 6, the same rule as the local layout.
            slot = static_cast<std::uint32_t>(player.session.value - 1);
        }
        // Chosen and automatic slots share one space: if session 1 asks for slot 1, session 2 with
        // the automatic slot 1 is refused.
        if (std::find(slots.begin(), slots.end(), slot) != slots.end()) {
            return Refusal(PlayerSubject(player.session),
                           "o lugar " + std::to_string(slot) + " ja e de outro jogador neste tick");
        }
        slots.push_back(slot);
    }
    context_.sessions.clear();
    for (const TickInputs::Player& player : inputs.players) {
        context_.sessions.push_back(player.session);
    }
    context_.slots = std::move(slots);
    // Makes the next StepFrames rebuild its layout even if the player count happens to match.
    context_.localLayout = false;
    context_.frames = nullptr;
    context_.inputs = &inputs;
    RunTick(inputs.tick);
    return Error{};
}

void SimulationHost::RunTick(Tick tick) {
    context_.tick = tick;
    // The dynamics move before any module runs, so FixedUpdate sees the world as already stepped
    // for this tick.
    if (dynamicsStepper) {
        dynamicsStepper(options_.step);
    } else {
        world_.StepDynamics(options_.step, parallelFor);
    }
    // The journal's tick spans the module updates only, not the dynamics step before them.
    journal_.BeginTick(tick);
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        context_.moduleIndex = static_cast<std::uint32_t>(i);
        modules_[i]->FixedUpdate(context_, options_.step);
    }
    journal_.EndTick(tick);
    nextTick_ = tick + 1;
    // The caller's data may be gone after the return, so neither pointer is kept.
    context_.inputs = nullptr;
    context_.frames = nullptr;
}

void SimulationHost::WriteDeterministicState(CanonicalWriter& writer) {
    // Comes before the first section is written. Section order and module names are part of the
    // output, so adding the same modules in another order changes it.
    world_.SyncDynamics();
    writer.Section("fisica");
    world_.WriteDynamicsState(writer);
    world_.WriteDoorState(writer);
    for (const auto& module : modules_) {
        writer.Section(std::string("simulacao:") + module->Name());
        module->WriteDeterministicState(writer);
    }
}

DeterministicState SimulationHost::SerializeDeterministicState(bool keepFields) {
    CanonicalWriter writer;
    writer.recordFields = keepFields;
    // The header carries the next tick to run: 0 before any step, 10 after tick 9.
    WriteDeterministicHeader(writer, nextTick_);
    WriteDeterministicScene(writer, world_.CurrentScene());
    WriteDeterministicState(writer);
    return Finish(std::move(writer));
}

std::vector<PublishedField> SimulationHost::Published() {
    std::vector<PublishedField> out;
    for (const auto& module : modules_) module->Publish(context_, out);
    return out;
}

std::vector<SimulationFocus> SimulationHost::Foci() {
    std::vector<SimulationFocus> out;
    for (const auto& module : modules_) module->Foci(context_, out);
    return out;
}

std::vector<ActionDeclaration> SimulationHost::Actions() const {
    std::vector<ActionDeclaration> out;
    std::vector<ActionDeclaration> scratch;
    for (const auto& module : modules_) {
        scratch.clear();
        module->Actions(scratch);
        for (ActionDeclaration& d : scratch) {
            // Compares names alone, so a repeat with a different value is dropped too, even within
            // one module.
            const bool known = std::any_of(out.begin(), out.end(), [&](const ActionDeclaration& o) {
                return o.name == d.name;
            });
            if (!known) out.push_back(std::move(d));
        }
    }
    return out;
}

std::vector<std::string> SimulationHost::ModuleNames() const {
    std::vector<std::string> names;
    for (const auto& module : modules_) names.emplace_back(module->Name());
    return names;
}

void SimulationHost::Shutdown() {
    if (shutDown_) return;
    // Set even when the modules were never initialised; they then get no Shutdown call, but ticks
    // are refused from here on.
    shutDown_ = true;
    if (!initialized_) return;
    // The reverse of the Initialize order, so a module closes before those added ahead of it.
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) (*it)->Shutdown(context_);
}

}  // namespace quorin::core
