/*
 * Drives a SimulationHost with a fake world and recording modules, and judges it by the order of
 * entries in a shared text log. The host takes ticks strictly in sequence, through StepFrames for
 * local players or Step for an explicit player list, steps the world and then runs the modules
 * with the journal open. Modules must be added before initialisation, which the first step
 * triggers if nobody asked for it, and after Shutdown further steps are refused. Refused input
 * must leave the tick, players, journal and log as they were. The remaining tests cover what the
 * host gathers from modules and the sections of its deterministic state.
 */
#include "core/runtime/simulation_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene.h"

namespace quorin::core {
namespace {

using Log = std::vector<std::string>;

// Stands in for the physics side: it computes nothing, and logs its step and sync calls so their
// place among the module calls can be checked.
class FakeWorld final : public SimulationWorld {
public:
    explicit FakeWorld(Log& log) : log_(log) {}
    void StepDynamics(float step, const ParallelForHook* parallelFor) override {
        // std::to_string prints a float with six decimals, which is why the expected logs say
        // "passo 0.250000" for a step of 0.25.
        log_.push_back("passo " + std::to_string(step) + (parallelFor ? " paralelo" : ""));
    }
    void SyncDynamics() override { log_.push_back("sincronia"); }
    void WriteDynamicsState(CanonicalWriter& w) const override { w.U32("corpos", bodies); }
    void WriteDoorState(CanonicalWriter& w) const override { w.U32("portas", 0); }
    const Scene& CurrentScene() const override { return scene; }

    Scene scene;
    // Written into the state under "corpos", so changing it must change a digest.
    std::uint32_t bodies = 3;

private:
    // Only a reference: the log has to outlive the world and the modules that write to it.
    Log& log_;
};

// A module that logs its lifecycle calls under its own name, which shows both which module was
// called and when.
class Recorder final : public SimulationModule {
public:
    Recorder(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    // Logging destruction reveals when the host lets go of a module, including one it refused to
    // take.
    ~Recorder() override { log_.push_back(name_ + ".destruido"); }
    const char* Name() const override { return name_.c_str(); }
    void Initialize(SimulationContext& c) override {
        log_.push_back(name_ + ".inicio" + (c.projectPaths ? " com projeto" : ""));
    }
    void OnWorldLoaded(SimulationContext&) override { log_.push_back(name_ + ".carregado"); }
    void OnWorldReset(SimulationContext&) override { log_.push_back(name_ + ".reinicio"); }
    void FixedUpdate(SimulationContext& c, float) override {
        // Tick, module index and journal state are read from the context during the call, so the
        // log proves the host had set them before calling the module.
        log_.push_back(name_ + ".tick " + std::to_string(c.tick) + " modulo " +
                       std::to_string(c.moduleIndex) + " aberto " +
                       (c.journal->TickOpen() ? "sim" : "nao"));
        // Optional per-test behaviour, run after the log entry; an empty std::function would throw
        // if called.
        if (onTick) onTick(c);
    }
    void Shutdown(SimulationContext&) override { log_.push_back(name_ + ".fim"); }
    void WriteDeterministicState(CanonicalWriter& w) const override { w.Text("nome", name_); }
    std::pair<std::optional<std::vector<std::uint8_t>>, Error> CaptureState() const override {
        // An engaged optional holding no bytes: a state that exists but is empty, as opposed to no
        // state at all.
        return {std::vector<std::uint8_t>{}, Error{}};
    }
    Error ValidateState(const std::vector<std::uint8_t>&) const override { return {}; }
    Error RestoreState(const std::vector<std::uint8_t>&) override { return {}; }
    void Publish(SimulationContext&, std::vector<PublishedField>& out) const override {
        PublishedField f;
        f.name = name_;
        out.push_back(f);
    }
    void Foci(SimulationContext&, std::vector<SimulationFocus>& out) const override {
        // The name length serves as x, so a focus can be traced to its module: "bb" gives 2.
        out.push_back({PlayerId{1}, static_cast<float>(name_.size()), 0.0f});
    }
    void Actions(std::vector<ActionDeclaration>& out) const override {
        for (const ActionDeclaration& d : declared) out.push_back(d);
    }

    std::function<void(SimulationContext&)> onTick;
    std::vector<ActionDeclaration> declared;

private:
    std::string name_;
    Log& log_;
};

// Left at NoSlot, the player has no slot of its own and the host derives one from the id: id 2
// gets slot 1.
TickInputs::Player Player(std::uint64_t id, std::uint32_t slot = NoSlot) {
    TickInputs::Player p;
    p.session = PlayerId{id};
    p.slot = slot;
    return p;
}

// Declaration order matters: the host is destroyed first and its modules still write to the log,
// so the log comes first and the world it uses second.
struct Fixture {
    Log log;
    FakeWorld world{log};
    SimulationHost host{world, SimulationOptions{0.5f}};
    Recorder& Add(const std::string& name) {
        // The cast relies on AddModule returning the very module it was given. The host owns it,
        // so the reference is good for as long as the fixture lives.
        return static_cast<Recorder&>(host.AddModule(std::make_unique<Recorder>(name, log)));
    }
};

TEST(SimulationHost, AdmitsTicksStrictlyInOrder) {
    Fixture f;
    EXPECT_TRUE(f.host.Admit(0).Ok());
    const Error refused = f.host.Admit(1);
    EXPECT_EQ(refused.code, 5);
    EXPECT_EQ(refused.subject, "tick 1");
    EXPECT_EQ(refused.message, "a simulacao esta no tick 0; so ele pode rodar agora");
    // StepFrames applies the same check as Admit, and the refused call does not move the counter.
    EXPECT_EQ(f.host.StepFrames(1, {}).code, 5);
    EXPECT_EQ(f.host.NextTick(), 0u);
    ASSERT_TRUE(f.host.StepFrames(0, {}).Ok());
    EXPECT_EQ(f.host.NextTick(), 1u);
    EXPECT_TRUE(f.host.Admit(1).Ok());
    // A tick that has already run is refused just like one that lies ahead.
    EXPECT_EQ(f.host.Admit(0).message, "a simulacao esta no tick 1; so ele pode rodar agora");
}

TEST(SimulationHost, RefusedPlayerListsChangeNothing) {
    // Player 2 brings no slot and gets 1, which collides with player 5 asking for 1; likewise
    // player 1 gets 0, which player 9 wants. The error names the later player of the clash. Ids
    // must rise strictly, so a repeat and a step back give the same message, and id 0 is refused
    // with no number in the subject.
    const struct {
        std::vector<TickInputs::Player> players;
        const char* subject;
        const char* message;
    } table[] = {
        {{Player(2), Player(5, 1)}, "jogador 5", "o lugar 1 ja e de outro jogador neste tick"},
        {{Player(3), Player(3)},
         "jogador 3",
         "os jogadores de um tick vem em ordem de PlayerId, sem repetir"},
        {{Player(7), Player(4)},
         "jogador 4",
         "os jogadores de um tick vem em ordem de PlayerId, sem repetir"},
        {{Player(0), Player(1)}, "jogador", "um PlayerId zero nao identifica ninguem"},
        {{Player(1), Player(9, 0)}, "jogador 9", "o lugar 0 ja e de outro jogador neste tick"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.subject);
        Fixture f;
        f.Add("a");
        // One good local tick with two players gives the refusal something to damage: next tick 1,
        // two sessions, local layout.
        ASSERT_TRUE(f.host.StepFrames(0, {{}, {}}).Ok());
        // Cleared so that an empty log afterwards proves neither the world nor the module was
        // called.
        f.log.clear();
        TickInputs inputs{1, row.players};
        const Error refused = f.host.Step(inputs);
        EXPECT_EQ(refused.code, 5);
        EXPECT_EQ(refused.subject, row.subject);
        EXPECT_EQ(refused.message, row.message);
        EXPECT_EQ(f.host.NextTick(), 1u);
        EXPECT_TRUE(f.log.empty());
        EXPECT_TRUE(f.host.Context().localLayout);
        EXPECT_EQ(f.host.Context().sessions.size(), 2u);
        // Still the tick that ran before: the refused one was not opened in the journal.
        EXPECT_EQ(f.host.Journal().CurrentTick(), 0u);
        // The corrected tick runs.
        TickInputs fixed{1, {Player(1), Player(2)}};
        EXPECT_TRUE(f.host.Step(fixed).Ok());
        EXPECT_EQ(f.host.NextTick(), 2u);
    }
}

TEST(SimulationHost, SlotsOfNetworkPlayers) {
    Fixture f;
    // Player 2 gets its slot from its id, while 4 and 5 bring their own. The last two ids, 2^32 -
    // 1 and 2^32, are too large to yield a slot, so they take part without one.
    TickInputs inputs{
        0,
        {Player(2), Player(4, 64), Player(5, 70000), Player(4294967295ull), Player(4294967296ull)}};
    inputs.players[0].actions["pular"].down = true;
    ASSERT_TRUE(f.host.Step(inputs).Ok());
    const SimulationContext& c = f.host.Context();
    EXPECT_FALSE(c.localLayout);
    EXPECT_EQ(c.slots, (std::vector<std::uint32_t>{1, 64, 70000, NoSlot, NoSlot}));
    EXPECT_EQ(c.SlotOf(PlayerId{2}), 1u);
    EXPECT_EQ(c.SlotOf(PlayerId{4294967296ull}), NoSlot);
    // A player who is not in the tick also reads as NoSlot, so this value alone does not tell
    // absent from slotless.
    EXPECT_EQ(c.SlotOf(PlayerId{3}), NoSlot);
    EXPECT_EQ(c.InSlot(70000), PlayerId{5});
    EXPECT_EQ(c.InSlot(64), PlayerId{4});
    EXPECT_EQ(c.InSlot(0), PlayerId{});
    // One bit per slot in 64-bit words: slot 1 is bit 1 of the first word, giving 2, and slot 64
    // is bit 0 of the second, giving 1. Slot 70000 is left out of the mask although InSlot still
    // finds its player.
    EXPECT_EQ(c.PresentSlots(), (std::vector<std::uint64_t>{2, 1}));
}

TEST(SimulationHost, InputsAndViewTicksDuringATick) {
    Fixture f;
    Recorder& module = f.Add("a");
    Log seen;
    module.onTick = [&](SimulationContext& c) {
        // Ids 0 and 4 are not among the three local players; they must read as no input at the
        // current tick, not fail.
        for (std::uint64_t s : {0, 1, 2, 3, 4}) {
            const ActionStates& in = c.Input(PlayerId{s});
            seen.push_back(std::to_string(s) + ":" + (in.count("pular") ? "pula" : "-") + ":" +
                           std::to_string(c.ViewTick(PlayerId{s})));
        }
    };
    std::vector<ActionStates> frames(3);
    // Frames are numbered from 0 and local ids from 1, so frame 1 belongs to PlayerId 2.
    frames[1]["pular"].down = true;
    ASSERT_TRUE(f.host.StepFrames(0, frames).Ok());
    EXPECT_EQ(seen, (Log{"0:-:0", "1:-:0", "2:pula:0", "3:-:0", "4:-:0"}));
    EXPECT_EQ(f.host.Context().sessions,
              (std::vector<PlayerId>{PlayerId{1}, PlayerId{2}, PlayerId{3}}));
    EXPECT_EQ(f.host.Context().slots, (std::vector<std::uint32_t>{0, 1, 2}));
    // Between ticks the players stay, their inputs do not.
    EXPECT_TRUE(f.host.Context().Input(PlayerId{2}).empty());
    EXPECT_EQ(f.host.Context().InSlot(1), PlayerId{2});

    seen.clear();
    TickInputs inputs{1, {Player(1), Player(3), Player(4)}};
    // A view tick in the past is kept, so player 1 reads 0 during tick 1. The 99 of player 3 lies
    // in the future and is cut to the current tick. Players without one, present or absent, read
    // 1.
    inputs.players[0].viewTick = 0;
    inputs.players[1].viewTick = 99;
    inputs.players[1].actions["pular"].down = true;
    ASSERT_TRUE(f.host.Step(inputs).Ok());
    EXPECT_EQ(seen, (Log{"0:-:1", "1:-:0", "2:-:1", "3:pula:1", "4:-:1"}));

    // Local players are laid out again after a network tick of the same size.
    ASSERT_TRUE(f.host.StepFrames(2, std::vector<ActionStates>(3)).Ok());
    // Both ticks have three players, so their number alone cannot show that ids 1, 3, 4 must give
    // way to 1, 2, 3.
    EXPECT_TRUE(f.host.Context().localLayout);
    EXPECT_EQ(f.host.Context().sessions,
              (std::vector<PlayerId>{PlayerId{1}, PlayerId{2}, PlayerId{3}}));
    EXPECT_EQ(f.host.Context().slots, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(SimulationHost, LifecycleOrder) {
    Log log;
    {
        FakeWorld world(log);
        SimulationHost host(world, SimulationOptions{0.25f});
        EXPECT_THROW(host.AddModule(nullptr), std::invalid_argument);
        host.AddModule(std::make_unique<Recorder>("a", log));
        host.AddModule(std::make_unique<Recorder>("b", log));
        host.WorldLoaded();                         // not initialised yet: nothing
        EXPECT_EQ(host.StepFrames(3, {}).code, 5);  // initialises all the same
        ProjectPaths paths;
        host.Initialize(&paths);  // too late: paths stay null
        try {
            // The refused module is destroyed while the exception unwinds, which puts
            // "c.destruido" in the log before the first step.
            host.AddModule(std::make_unique<Recorder>("c", log));
            ADD_FAILURE();
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(),
                         "SimulationHost::AddModule: os modulos entram antes de Initialize");
        }
        ASSERT_TRUE(host.StepFrames(0, {}).Ok());
        host.WorldLoaded();
        host.WorldReset();
        EXPECT_EQ(host.NextTick(), 1u);
        host.Shutdown();
        // Tick 1 is the one that would be due, so code 8 comes from the shutdown and not from the
        // tick order.
        const Error closed = host.StepFrames(1, {});
        EXPECT_EQ(closed.code, 8);
        EXPECT_EQ(closed.subject, "simulacao");
        EXPECT_EQ(closed.message, "a simulacao ja foi encerrada");
        EXPECT_EQ(host.Step(TickInputs{1, {}}).code, 8);
        host.WorldLoaded();
        // A second Shutdown, and the destructor after it, must not end the modules again: "a.fim"
        // and "b.fim" appear once each.
        host.Shutdown();
    }
    // The world steps before the modules tick. Modules are called in the order they were added,
    // except for Shutdown, which runs backwards: b ends before a.
    EXPECT_EQ(log, (Log{"a.inicio", "b.inicio", "c.destruido", "passo 0.250000",
                        "a.tick 0 modulo 0 aberto sim", "b.tick 0 modulo 1 aberto sim",
                        "a.carregado", "b.carregado", "a.reinicio", "b.reinicio", "b.fim", "a.fim",
                        "a.destruido", "b.destruido"}));
}

TEST(SimulationHost, ExplicitInitializeKeepsPathsAndShutdownBeforeItSkipsModules) {
    Log log;
    {
        FakeWorld world(log);
        SimulationHost host(world, {});
        host.AddModule(std::make_unique<Recorder>("a", log));
        ProjectPaths paths;
        host.Initialize(&paths);
        EXPECT_EQ(host.Context().projectPaths, &paths);
    }
    // Nobody calls Shutdown in this block, so "a.fim" comes from the host's destructor.
    EXPECT_EQ(log, (Log{"a.inicio com projeto", "a.fim", "a.destruido"}));
    log.clear();
    {
        FakeWorld world(log);
        SimulationHost host(world, {});
        host.AddModule(std::make_unique<Recorder>("a", log));
        // Nothing was initialised, so there is nothing to end. The later Initialize still starts
        // the module, but the host already counts as shut down, so its destructor adds no "a.fim".
        host.Shutdown();
        host.Initialize(nullptr);
    }
    EXPECT_EQ(log, (Log{"a.inicio", "a.destruido"}));
}

TEST(SimulationHost, EmptyHostStillStepsAndJournalsTicks) {
    Fixture f;
    // A plain serial loop is enough: the fake world just notes that a hook was passed and does not
    // run it.
    const ParallelForHook hook = [](std::uint64_t n, const std::function<void(std::uint64_t)>& b) {
        for (std::uint64_t i = 0; i < n; ++i) b(i);
    };
    f.host.parallelFor = &hook;
    ASSERT_TRUE(f.host.StepFrames(0, {}).Ok());
    ASSERT_TRUE(f.host.Step(TickInputs{1, {}}).Ok());
    EXPECT_EQ(f.log, (Log{"passo 0.500000 paralelo", "passo 0.500000 paralelo"}));
    // The journal names the tick that ran last, not the next one, and is closed between ticks.
    EXPECT_EQ(f.host.Journal().CurrentTick(), 1u);
    EXPECT_FALSE(f.host.Journal().TickOpen());

    // An installed stepper replaces the world's own step.
    std::vector<float> steps;
    f.host.dynamicsStepper = [&](float s) { steps.push_back(s); };
    ASSERT_TRUE(f.host.StepFrames(2, {}).Ok());
    EXPECT_EQ(steps, std::vector<float>{0.5f});
    // Still two entries from the earlier ticks: the world's own step was not called as well.
    EXPECT_EQ(f.log.size(), 2u);
}

TEST(SimulationHost, EffectsCarryTheirTick) {
    Fixture f;
    f.Add("a").onTick = [](SimulationContext& c) { c.journal->Emit(3, "som", {}); };
    ASSERT_TRUE(f.host.StepFrames(0, {}).Ok());
    ASSERT_TRUE(f.host.StepFrames(1, {}).Ok());
    const std::vector<Effect> effects = f.host.Journal().DrainSpeculative();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].key.tick, 0u);
    EXPECT_EQ(effects[1].key.tick, 1u);
    // Numbering starts again in each tick, so the effect of tick 1 has sequence 0 and is told
    // apart from the first by its tick.
    EXPECT_EQ(effects[1].key.sequence, 0u);
}

TEST(SimulationHost, GatheringInModuleOrder) {
    Fixture f;
    Recorder& a = f.Add("a");
    Recorder& b = f.Add("bb");
    // Five declarations shrink to three because the first of a name wins: "pular" keeps 1 from a
    // over 9 from b, and "agachar" keeps 3 over the later 4 of the same module.
    a.declared = {{"pular", 1.0f}, {"correr", 2.0f}};
    b.declared = {{"pular", 9.0f}, {"agachar", 3.0f}, {"agachar", 4.0f}};
    const std::vector<ActionDeclaration> actions = f.host.Actions();
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].name, "pular");
    EXPECT_EQ(actions[0].value, 1.0f);
    EXPECT_EQ(actions[1].name, "correr");
    EXPECT_EQ(actions[2].name, "agachar");
    EXPECT_EQ(actions[2].value, 3.0f);
    const std::vector<PublishedField> published = f.host.Published();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1].name, "bb");
    const std::vector<SimulationFocus> foci = f.host.Foci();
    ASSERT_EQ(foci.size(), 2u);
    EXPECT_EQ(foci[1].x, 2.0f);
    EXPECT_EQ(f.host.ModuleNames(), (std::vector<std::string>{"a", "bb"}));
}

TEST(SimulationHost, DeterministicStateSections) {
    Fixture f;
    f.Add("a");
    f.Add("b");
    ASSERT_TRUE(f.host.StepFrames(0, {}).Ok());
    ASSERT_TRUE(f.host.StepFrames(1, {}).Ok());
    f.log.clear();
    const DeterministicState state = f.host.SerializeDeterministicState(true);
    // Serialising syncs the world first, so the state is not taken from stale bodies, and it
    // neither steps nor ticks anything.
    EXPECT_EQ(f.log, Log{"sincronia"});
    std::vector<std::string> names;
    for (const auto& s : state.sections) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"cabecalho", "mapa", "terreno", "vegetacao", "agua",
                                               "objetos", "cachoeiras", "ambiente", "fisica.mapa",
                                               "fisica", "simulacao:a", "simulacao:b"}));
    for (const CanonicalField& field : state.fields) {
        if (field.section == "cabecalho" && field.name == "tick") {
            // The header holds the next tick to run: 2 after ticks 0 and 1.
            EXPECT_EQ(field.value, 2u);
        }
        if (field.section == "fisica") {
            EXPECT_TRUE(field.name == "corpos" || field.name == "portas");
        }
    }
    // The flag must not influence the digest, or states taken with and without it could not be
    // compared.
    EXPECT_EQ(f.host.SerializeDeterministicState(false).digest, state.digest);
    f.world.bodies = 4;
    const DeterministicState changed = f.host.SerializeDeterministicState(false);
    EXPECT_NE(changed.digest, state.digest);
    // Section 9 is "fisica", where the body count is written; section 8, "fisica.mapa", does not
    // contain it and must keep its digest. Separate digests show where two states part.
    EXPECT_EQ(changed.sections[8].digest, state.sections[8].digest);
    EXPECT_NE(changed.sections[9].digest, state.sections[9].digest);
}

}  // namespace
}  // namespace quorin::core
