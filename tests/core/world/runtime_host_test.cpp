/*
 * Tests how a runtime host turns a hand-set clock, device input and injected actions into whole
 * ticks for its modules. A fixture puts a host with one recording module on a fresh world, moves
 * the clock by a number of steps and runs a frame; the module and a counting simulation then show
 * which ticks ran, and with what input. RunTick and StepTick run ticks without the clock, while
 * timed frames need one earlier Frame call to start it. Later tests cover refused ticks, module
 * lifetime, the context, saved controls and the serialized state.
 */
#include "core/world/runtime_host.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/jobs.h"
#include "core/platform/input_preferences.h"
#include "core/platform/virtual_input_device.h"
#include "core/runtime/simulation_host.h"
#include "core/world/world.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

using Log = std::vector<std::string>;

// Records what the host hands to a module, so that a test can read it afterwards. The counters
// keep totals, while lastStep, seen and seenTick hold just the latest tick, so a frame with
// several ticks leaves the values of its last one.
class Probe final : public GameModule {
public:
    // The name pointer and the log reference are kept without a copy and the destructor still uses
    // them, so both have to outlive the probe. With state false the module has no section in the
    // serialized state.
    Probe(const char* name, Log& log, bool state = true) : name_(name), log_(log), state_(state) {}
    ~Probe() override { log_.push_back(std::string("destroy ") + name_); }
    const char* Name() const override { return name_; }
    void FixedUpdate(GameContext& context, float step) override {
        ++fixed;
        lastStep = step;
        seen = context.TickInput(0);
        seenTick = context.Tick();
    }
    void Update(GameContext&, float dt) override { updates.push_back(dt); }
    void Shutdown(GameContext&) override { log_.push_back(std::string("shutdown ") + name_); }
    bool HasDeterministicState() const override { return state_; }
    void WriteDeterministicState(CanonicalWriter& writer) const override {
        writer.U32("passos", static_cast<std::uint32_t>(fixed));
    }

    int fixed = 0;
    float lastStep = 0.0f;
    ActionMap seen;
    std::uint64_t seenTick = 0;
    std::vector<float> updates;

private:
    const char* name_;
    Log& log_;
    bool state_;
};

// Tick indexes start at 0, so after n ticks in a row count is n and lastTick is n - 1: seven ticks
// leave 7 and 6.
class CountingSimulation final : public SimulationModule {
public:
    const char* Name() const override { return "contador"; }
    void FixedUpdate(SimulationContext& context, float) override {
        ++count;
        lastTick = context.tick;
    }
    void WriteDeterministicState(CanonicalWriter& writer) const override {
        writer.U64("contagem", count);
    }
    std::pair<std::optional<std::vector<std::uint8_t>>, Error> CaptureState() const override {
        return {std::vector<std::uint8_t>{}, Error{}};
    }
    Error ValidateState(const std::vector<std::uint8_t>&) const override { return {}; }
    Error RestoreState(const std::vector<std::uint8_t>&) override { return {}; }

    std::uint64_t count = 0;
    Tick lastTick = 0;
};

// A host over a fresh world, driven by a hand-set clock.
struct Fixture {
    // The order of these members matters. They are destroyed from last to first, so the host goes
    // while the world, the clock and the log still exist, and the probe's destructor writes to the
    // log at that moment.
    Log log;
    ManualClock clock;
    World world{ProjectPaths{}};
    std::unique_ptr<RuntimeHost> host;
    Probe* probe = nullptr;

    explicit Fixture(RuntimeHostOptions options = {}) {
        options.clock = &clock;
        host = std::make_unique<RuntimeHost>(world, options);
        probe = static_cast<Probe*>(&host->AddModule(std::make_unique<Probe>("b", log)));
    }
    // Advances the clock by a number of steps and runs one frame.
    int FrameAfter(double steps) {
        clock.now += steps * static_cast<double>(host->Step());
        return host->Frame();
    }
};

// Time short of a whole step carries over to the next frame, and what lies beyond the cap is
// discarded. 2.5 steps run 2 and keep 0.5; 6.5 more make 7 owed, of which 5 run and 2 go to
// DroppedTime. The ticks add up to 1 + 1 + 2 + 5 = 9.
TEST(RuntimeHost, FramesRunWholeStepsUpToTheCapAndDropTheRest) {
    Fixture f;
    EXPECT_EQ(f.host->Frame(), 0);  // the first frame only starts the clock
    EXPECT_EQ(f.FrameAfter(1.0), 1);
    EXPECT_EQ(f.FrameAfter(1.0), 1);
    EXPECT_EQ(f.FrameAfter(2.5), 2);
    EXPECT_NEAR(f.host->Accumulator(), 0.5 * f.host->Step(), 1e-9);
    EXPECT_EQ(f.FrameAfter(6.5), 5);  // 7 steps owed, 5 allowed
    EXPECT_EQ(f.host->Accumulator(), 0.0);
    EXPECT_NEAR(f.host->DroppedTime(), 2.0 * f.host->Step(), 1e-9);
    EXPECT_EQ(f.host->Ticks(), 9u);
    EXPECT_EQ(f.probe->fixed, 9);
    EXPECT_EQ(f.probe->lastStep, 1.0f / 60.0f);
    EXPECT_EQ(f.host->stats.ticks, 5);
    // A clock going backwards runs nothing, and Update sees the negative time.
    EXPECT_EQ(f.FrameAfter(-3.0), 0);
    EXPECT_FLOAT_EQ(f.probe->updates.back(), -3.0f / 60.0f);
    // Update runs once per frame however many ticks ran: the starting frame, four forward ones and
    // the backward one make six.
    EXPECT_EQ(f.probe->updates.size(), 6u);
}

TEST(RuntimeHost, OptionsOutOfRangeFallBack) {
    RuntimeHostOptions options;
    // Neither value is usable as given: no time can be measured in NaN steps, and a cap of 0 would
    // run no tick. The step falls back to 1/60 and the cap to 1, which is why three owed steps run
    // one tick below.
    options.step = std::numeric_limits<float>::quiet_NaN();
    options.maxTicksPerFrame = 0;
    Fixture f(options);
    EXPECT_EQ(f.host->Step(), 1.0f / 60.0f);
    f.host->Frame();
    EXPECT_EQ(f.FrameAfter(3.0), 1);
    EXPECT_EQ(f.host->Audio().VoiceCap(), 24);
    EXPECT_EQ(f.host->Audio().Backend(), nullptr);
}

// A key pressed and released between two ticks must not be lost. The frames advance 0.25, 0.25 and
// 0.5 of a step, so the first two run no tick and the third completes one. That tick sees both
// edges with the key already up, and the next tick sees neither.
TEST(RuntimeHost, DeviceEdgesBetweenTicksReachTheNextTickOnce) {
    platform::VirtualInputDevice device;
    RuntimeHostOptions options;
    options.input = &device;
    Fixture f(options);
    f.host->Input().Bind("pular", InputBinding{InputBinding::Source::Key, 32, 0, 1.0f});
    f.host->Frame();
    device.NextFrame();
    device.PressKey(32);
    EXPECT_EQ(f.FrameAfter(0.25), 0);
    device.NextFrame();
    device.ReleaseKey(32);
    EXPECT_EQ(f.FrameAfter(0.25), 0);
    device.NextFrame();
    EXPECT_EQ(f.FrameAfter(0.5), 1);
    const ActionState got = f.probe->seen.at("pular");
    EXPECT_TRUE(got.pressed);
    EXPECT_TRUE(got.released);
    EXPECT_FALSE(got.down);
    EXPECT_EQ(f.FrameAfter(1.0), 1);
    EXPECT_FALSE(f.probe->seen.at("pular").pressed);
    EXPECT_FALSE(f.probe->seen.at("pular").released);
}

// Two injections before a tick make one entry: the later value, 0.75, wins and the action looks
// freshly pressed. It goes to player 0 alone. On the next tick the entry is gone, so no release
// edge follows an injection.
TEST(RuntimeHost, InjectedActionArrivesOnceWithTheLastValueForPlayerZero) {
    Fixture f;
    f.host->SetPlayerCount(2);
    f.host->Context().injectAction("usar", 0.25f);
    f.host->Context().injectAction("usar", 0.75f);
    f.host->RunTick(f.host->Step());
    const ActionState got = f.host->Inputs()[0].at("usar");
    EXPECT_TRUE(got.down);
    EXPECT_TRUE(got.pressed);
    EXPECT_FALSE(got.released);
    EXPECT_EQ(got.value, 0.75f);
    EXPECT_TRUE(f.host->Inputs()[1].empty());
    f.host->RunTick(f.host->Step());
    EXPECT_EQ(f.host->Inputs()[0].count("usar"), 0u);
}

// Staging merges calls made before a tick. Player 2 gets a press and then a release: both edges
// stay set, while down and value come from the latest call. Player 0 cannot be staged this way,
// and 3 and -1 lie outside a count of 3. The tick takes the edges but leaves the entry, since at()
// would throw if it were gone.
TEST(RuntimeHost, PlayerInputIsStagedOnlyForOtherKnownPlayers) {
    Fixture f;
    ActionState press;
    press.down = press.pressed = true;
    press.value = 1.0f;
    f.host->SetPlayerCount(0);
    EXPECT_EQ(f.host->Staged().size(), 1u);
    f.host->SetPlayerCount(3);
    f.host->SetPlayerInput(0, {{"a", press}});
    f.host->SetPlayerInput(3, {{"a", press}});
    f.host->SetPlayerInput(-1, {{"a", press}});
    f.host->SetPlayerInput(2, {{"a", press}});
    ActionState up;
    up.released = true;
    f.host->SetPlayerInput(2, {{"a", up}});
    EXPECT_TRUE(f.host->Staged()[0].empty());
    EXPECT_TRUE(f.host->Staged()[1].empty());
    const ActionState staged = f.host->Staged()[2].at("a");
    EXPECT_TRUE(staged.pressed && staged.released);
    EXPECT_FALSE(staged.down);
    EXPECT_EQ(staged.value, 0.0f);
    f.host->RunTick(f.host->Step());
    EXPECT_TRUE(f.host->Inputs()[2].at("a").pressed);
    EXPECT_FALSE(f.host->Staged()[2].at("a").pressed);
}

// StepTick and frames share one tick counter: 4 ticks with an action map, 1 with an empty list and
// 2 from the clock make 7. The last index run is therefore 6, and the simulation waits for 7.
TEST(RuntimeHost, StepTickKeepsTicksAndTheSimulationInStep) {
    Fixture f;
    auto& sim = static_cast<CountingSimulation&>(
        f.host->AddSimulationModule(std::make_unique<CountingSimulation>()));
    ActionState jump;
    jump.down = jump.pressed = true;
    for (int i = 0; i < 4; ++i) f.host->StepTick(ActionMap{{"pular", jump}});
    f.host->StepTick(std::vector<ActionMap>{});
    f.host->Frame();
    // The extra microsecond keeps rounding from leaving the second step just short.
    f.clock.now += 2.0 * static_cast<double>(f.host->Step()) + 1e-6;
    EXPECT_EQ(f.host->Frame(), 2);
    EXPECT_EQ(f.host->Ticks(), 7u);
    EXPECT_EQ(sim.count, 7u);
    EXPECT_EQ(sim.lastTick, 6u);
    EXPECT_EQ(f.host->Simulation().NextTick(), 7u);
    EXPECT_EQ(f.probe->seenTick, 6u);  // modules run before the count moves on
    EXPECT_EQ(f.host->Inputs().size(), 1u);
}

// StepTick passes this refusal on as a logic_error. The counter moves only for a tick that ran, so
// it stays at 1. The wording after the prefix is left open, but it may not be empty.
TEST(RuntimeHost, SimulationRefusalThrowsAndKeepsTheCount) {
    Fixture f;
    f.host->StepTick(ActionMap{});
    f.host->Simulation().Shutdown();
    try {
        f.host->StepTick(ActionMap{});
        FAIL() << "a refused tick passed";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("RuntimeHost: ", 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), std::string("RuntimeHost: ").size());
    }
    EXPECT_EQ(f.host->Ticks(), 1u);
}

// A tick driver takes over the whole tick, so neither the probe nor the simulation runs. It gets
// the index of the tick about to run, starting at 0, while the observer gets the count after it,
// starting at 1.
TEST(RuntimeHost, TickDriverReplacesSimulationAndObserverCountsFromOne) {
    struct Observer final : TickObserver {
        std::vector<std::uint64_t> ticks;
        void OnTick(std::uint64_t tick, const std::vector<ActionMap>&) override {
            ticks.push_back(tick);
        }
    } observer;
    Fixture f;
    f.host->observer = &observer;
    std::vector<std::uint64_t> driven;
    f.host->tickDriver = [&](const ActionMap&, std::uint64_t tick, double) {
        driven.push_back(tick);
    };
    f.host->RunTick(f.host->Step());
    f.host->RunTick(f.host->Step());
    EXPECT_EQ(driven, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(observer.ticks, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(f.probe->fixed, 0);
    EXPECT_EQ(f.host->Simulation().NextTick(), 0u);
}

// A driver that does not step the simulation leaves it behind the tick
// counter; the ticks that would step it from there are refused as values, and
// a frame goes on with its updates and its pump.
TEST(RuntimeHost, TicksAfterADriverLeftTheSimulationBehindAreRefusedWithoutThrowing) {
    Fixture f;
    auto& sim = static_cast<CountingSimulation&>(
        f.host->AddSimulationModule(std::make_unique<CountingSimulation>()));
    f.host->tickDriver = [](const ActionMap&, std::uint64_t, double) {};
    f.host->Frame();
    EXPECT_EQ(f.FrameAfter(2.0), 2);
    ASSERT_EQ(f.host->Ticks(), 2u);
    ASSERT_EQ(f.host->Simulation().NextTick(), 0u);
    const std::string refusal =
        "RuntimeHost: a simulacao esta no tick 0 e o jogo no tick 2 (os ticks de um tickDriver "
        "nao passam por ela); o tick nao rodou";

    // The driver that does nothing is still installed, yet StepTick is refused, so it does not go
    // through the driver. A simulation that lags behind is reported in tickError, where one that
    // was shut down makes StepTick throw.
    EXPECT_NO_THROW(f.host->StepTick(ActionMap{}));
    EXPECT_EQ(f.host->tickError, refusal);

    f.host->tickDriver = nullptr;
    ActionState press;
    press.down = press.pressed = true;
    f.host->SetPlayerCount(2);
    f.host->SetPlayerInput(1, ActionMap{{"pular", press}});
    const std::size_t updates = f.probe->updates.size();
    int ticks = -1;
    EXPECT_NO_THROW(ticks = f.FrameAfter(3.0));
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(f.host->tickError, refusal);
    EXPECT_EQ(f.probe->updates.size(), updates + 1);
    EXPECT_EQ(f.host->Accumulator(), 0.0);                 // the refused backlog is not owed later
    EXPECT_TRUE(f.host->Staged()[1].at("pular").pressed);  // no edge was taken

    // The refused ticks leave no trace: the count stays where the driver left it, and neither the
    // simulation nor the probe ran.
    EXPECT_EQ(f.host->Ticks(), 2u);
    EXPECT_EQ(sim.count, 0u);
    EXPECT_EQ(f.probe->fixed, 0);
}

// This driver passes each tick on to the simulation, so both counters stay level and StepTick has
// nothing to refuse. Two driven ticks and one from StepTick make 3, with index 2 as the last.
TEST(RuntimeHost, ADriverThatStepsTheSimulationKeepsStepTickWorking) {
    Fixture f;
    auto& sim = static_cast<CountingSimulation&>(
        f.host->AddSimulationModule(std::make_unique<CountingSimulation>()));
    f.host->tickDriver = [&f](const ActionMap& actions, std::uint64_t tick, double) {
        EXPECT_EQ(f.host->Simulation().StepFrames(tick, {actions}).code, 0);
    };
    f.host->Frame();
    EXPECT_EQ(f.FrameAfter(2.0), 2);
    f.host->StepTick(ActionMap{});
    EXPECT_TRUE(f.host->tickError.empty()) << f.host->tickError;
    EXPECT_EQ(f.host->Ticks(), 3u);
    EXPECT_EQ(sim.count, 3u);
    EXPECT_EQ(sim.lastTick, 2u);
}

// The shut down simulation that makes StepTick throw is reported through tickError inside a frame.
// The probe stays at 1, so a refused tick does not reach the modules either.
TEST(RuntimeHost, SimulationRefusalInAFrameIsReportedNotThrown) {
    Fixture f;
    f.host->Frame();
    EXPECT_EQ(f.FrameAfter(1.0), 1);
    f.host->Simulation().Shutdown();
    int ticks = -1;
    EXPECT_NO_THROW(ticks = f.FrameAfter(1.0));
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(f.host->tickError, "RuntimeHost: a simulacao ja foi encerrada");
    EXPECT_EQ(f.host->Ticks(), 1u);
    EXPECT_EQ(f.probe->fixed, 1);
}

// The second Shutdown does nothing, so the log holds one entry. The module is shut down but not
// yet destroyed, which is why the probe can still be read. Its single Update comes from the frame
// before the shutdown.
TEST(RuntimeHost, AfterShutdownFramesOnlyPumpAndStepTickDoesNothing) {
    Fixture f;
    f.host->Frame();
    f.host->Shutdown();
    f.host->Shutdown();
    EXPECT_EQ(f.log, (Log{"shutdown b"}));
    EXPECT_EQ(f.FrameAfter(3.0), 0);
    EXPECT_TRUE(f.probe->updates.size() == 1u);
    f.host->StepTick(ActionMap{});
    EXPECT_EQ(f.host->Ticks(), 0u);
}

// Simulation modules are listed ahead of the ordinary ones whatever the order of adding: b came
// first, with the fixture. Both kinds are refused once Initialize has run.
TEST(RuntimeHost, ModuleRulesAndTheirMessages) {
    Fixture f;
    f.host->AddSimulationModule(std::make_unique<CountingSimulation>());
    try {
        f.host->AddModule(nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "RuntimeHost::AddModule: modulo nulo");
    }
    EXPECT_EQ(f.host->ModuleNames(), (std::vector<std::string>{"simulacao:contador", "b"}));
    f.host->Initialize();
    try {
        f.host->AddModule(std::make_unique<Probe>("c", f.log));
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "RuntimeHost::AddModule: os modulos entram antes de Initialize");
    }
    EXPECT_EQ(f.log, (Log{"destroy c"}));  // the refused module went with the argument
    try {
        f.host->AddSimulationModule(std::make_unique<CountingSimulation>());
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
                     "RuntimeHost::AddSimulationModule: os modulos entram antes de Initialize");
    }
}

// A world takes one host at a time. The refused constructor must leave the registry's context
// pointing at the first host, which goes on ticking.
TEST(RuntimeHost, SecondHostIsRefusedAndTheFirstKeepsWorking) {
    Fixture f;
    try {
        RuntimeHost second(f.world, RuntimeHostOptions{});
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "este World ja tem um RuntimeHost ligado");
    }
    EXPECT_EQ(f.world.runtime->registry.context, &f.host->Context());
    f.host->StepTick(ActionMap{});
    EXPECT_EQ(f.probe->fixed, 1);
}

struct Contributor final : RenderContributor, ViewProvider, ConsoleSource, TerrainRules {
    float fov = 0.0f;
    std::vector<std::string> lines;
    bool Camera(Camera3D& out) const override {
        out.fovy = fov;
        return true;
    }
    const std::vector<std::string>& ConsoleLines() const override { return lines; }
};

// Shutdown runs from the last module to the first, so a module can still count on those added
// before it; destruction then follows the order of adding. The log, the world and the contributor
// stand outside the block so that they outlive the host.
TEST(RuntimeHost, DestructionEmptiesTheRegistryAndDestroysModulesInOrder) {
    Log log;
    World world(ProjectPaths{});
    Contributor c;
    {
        RuntimeHost host(world);
        host.AddModule(std::make_unique<Probe>("a", log));
        host.AddModule(std::make_unique<Probe>("b", log));
        host.Context().SetTerrainRules(c);
        host.Context().AddRenderContributor(c);
        host.Initialize();
        EXPECT_EQ(world.GetTerrainRules(), &c);
        EXPECT_NE(world.runtime, nullptr);
    }
    EXPECT_EQ(log, (Log{"shutdown b", "shutdown a", "destroy a", "destroy b"}));
    EXPECT_EQ(world.GetTerrainRules(), nullptr);
    EXPECT_EQ(world.runtime, nullptr);  // the host's own runtime went with it
}

TEST(RuntimeHost, ContextQueriesAndRegistrations) {
    Fixture f;
    GameContext& context = f.host->Context();
    EXPECT_TRUE(context.TickInput(-1).empty());
    EXPECT_TRUE(context.TickInput(1).empty());
    EXPECT_EQ(&context.TickInput(-1), &context.TickInput(7));  // one lasting map
    std::string stage;
    float fraction = 0.0f;
    context.Loading("sem ouvinte", 0.1f);
    f.world.loading = [&](const std::string& s, float x) {
        stage = s;
        fraction = x;
    };
    context.Loading("terreno", 0.5f);
    EXPECT_EQ(stage, "terreno");
    EXPECT_EQ(fraction, 0.5f);
    EXPECT_EQ(&context.Document(), &f.world.document);
    EXPECT_EQ(&context.Project(), &f.world.paths);

    Scene stormy;
    stormy.environment.rain = 0.75f;
    stormy.environment.thunder = true;
    f.world.document.Reset(stormy);
    const RainAudioView weather = context.Audio();
    EXPECT_EQ(weather.rainAmount, 0.75f);
    EXPECT_TRUE(weather.thunder);
    EXPECT_EQ(weather.resetGeneration, f.world.document.resetGeneration);
    EXPECT_NE(weather.worldIdentity, 0u);

    // Each kind of registration treats a second entry in its own way: a view provider replaces the
    // one before, console sources add up in order, and a render contributor added twice counts
    // twice. Without a provider, Camera returns false and leaves its argument alone, so the 5
    // survives.
    Contributor first, second;
    first.fov = 40.0f;
    second.fov = 70.0f;
    first.lines = {"um"};
    second.lines = {"dois", "tres"};
    Camera3D camera;
    camera.fovy = 5.0f;
    EXPECT_FALSE(f.host->Camera(camera));
    EXPECT_EQ(camera.fovy, 5.0f);
    context.SetViewProvider(first);
    context.SetViewProvider(second);
    ASSERT_TRUE(f.host->Camera(camera));
    EXPECT_EQ(camera.fovy, 70.0f);
    context.AddConsoleSource(first);
    context.AddConsoleSource(second);
    EXPECT_EQ(f.host->ConsoleLines(), (std::vector<std::string>{"um", "dois", "tres"}));
    context.AddRenderContributor(first);
    context.AddRenderContributor(first);
    EXPECT_EQ(f.world.runtime->registry.renderContributors.size(), 2u);

    // A context made without a host has no tick and no inputs.
    GameContext bare(*f.world.runtime, f.host->Input(), f.clock, jobs::SharedScheduler());
    EXPECT_EQ(bare.Tick(), 0u);
    EXPECT_TRUE(bare.TickInput(0).empty());
    EXPECT_EQ(bare.audio, nullptr);
}

// The header comes first, and physics, simulation modules and modules with state come last.
// sem_estado gets no section, so modulo:b closes the list although it was added earlier.
TEST(RuntimeHost, CanonicalStateHasHeaderMapSimulationAndModuleSections) {
    Fixture f;
    f.host->AddModule(std::make_unique<Probe>("sem_estado", f.log, false));
    f.host->AddSimulationModule(std::make_unique<CountingSimulation>());
    f.host->StepTick(ActionMap{});
    const DeterministicState a = f.host->SerializeDeterministicState(false);
    // Asking for the fields adds a listing but must not change a byte, or digests taken in the two
    // modes could not be compared.
    const DeterministicState b = f.host->SerializeDeterministicState(true);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_FALSE(b.fields.empty());
    ASSERT_GE(a.sections.size(), 4u);
    EXPECT_EQ(a.sections.front().name, "cabecalho");
    const auto n = a.sections.size();
    EXPECT_EQ(a.sections[n - 3].name, "fisica");
    EXPECT_EQ(a.sections[n - 2].name, "simulacao:contador");
    EXPECT_EQ(a.sections[n - 1].name, "modulo:b");
    f.host->StepTick(ActionMap{});
    EXPECT_NE(f.host->SerializeDeterministicState(false).digest, a.digest);
}

// Initialize reads the controls file of the project. A valid file replaces what the game had
// bound, so key 7 gives way to key 32; one that does not parse sets inputPreferencesError and
// leaves the game's own binding in force.
TEST(RuntimeHost, InitializeUsesTheProjectsSoundsAndControls) {
    test::TempDir project;
    ProjectPaths paths;
    paths.root = project.Path();
    const InputBinding jumpKey{InputBinding::Source::Key, 32, 0, 1.0f};
    {
        // Good controls replace the game's bindings.
        World world(paths);
        RuntimeHost host(world);
        host.Input().Bind("pular", InputBinding{InputBinding::Source::Key, 7, 0, 1.0f});
        EXPECT_EQ(host.InputPreferencesPath(), project.Path() / "maps" / "controles.settings");
        InputService saved;
        saved.Bind("pular", jumpKey);
        std::string error;
        ASSERT_TRUE(SaveInputPreferences(host.InputPreferencesPath(), saved, error)) << error;
        host.Initialize();
        EXPECT_EQ(host.Audio().Folder(), paths.Audio());
        EXPECT_TRUE(host.inputPreferencesError.empty());
        EXPECT_EQ(host.Input().Bindings("pular"), std::vector<InputBinding>{jumpKey});
        // The host saves them back where it read them.
        host.Input().Bind("usar", jumpKey);
        ASSERT_TRUE(host.SaveInputPreferences(error)) << error;
        EXPECT_NE(test::ReadFileBytes(project / "maps/controles.settings").find("usar tecla 32"),
                  std::string::npos);
    }
    ASSERT_TRUE(test::WriteFileBytes(project / "maps/controles.settings", "lixo\n"));
    World world(paths);
    RuntimeHost host(world);
    const InputBinding ownKey{InputBinding::Source::Key, 7, 0, 1.0f};
    host.Input().Bind("pular", ownKey);
    host.Initialize();
    EXPECT_FALSE(host.inputPreferencesError.empty());
    EXPECT_EQ(host.Input().Bindings("pular"), std::vector<InputBinding>{ownKey});
}

}  // namespace
}  // namespace quorin::core
