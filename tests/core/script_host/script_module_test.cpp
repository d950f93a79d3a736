// The script module in a runtime host over a temporary project: the mix-ins
// it registers, its fallbacks, progress files, sharing, the network switch,
// and hot reload on real edits of the script files.

#include "core/script_host/script_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/runtime/clocks.h"
#include "core/runtime/sound/file_bytes.h"
#include "core/world/game_context.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "tests/core/script_host/runner_support.h"

namespace quorin::test::script_host {
namespace {

using Module = qc::ScriptModule;

qc::ProjectPaths PathsOf(const Project& project) {
    qc::ProjectPaths paths;
    // The same root that Project::Reader uses, so the world and the script module look at one
    // folder.
    paths.root = project.dir.Path();
    return paths;
}

// A runtime host over an empty map of the project, with one script module.
struct Game {
    // Adds the module but does not initialize the host. The tests call Initialize themselves,
    // which lets some of them look at the script before its start hooks have run.
    explicit Game(const Project& project) : world(PathsOf(project)) {
        qc::RuntimeHostOptions options;
        // The host works with this clock through a pointer, so the clock has to outlive it.
        options.clock = &clock;
        host = std::make_unique<qc::RuntimeHost>(world, options);
        // The host owns the module. The cast fits because the object added is a Module, made in
        // this same statement.
        module = &static_cast<Module&>(
            host->AddModule(std::make_unique<Module>(project.Reader(), "principal", "bin/jogo")));
    }
    qc::GameContext& Context() { return host->Context(); }
    qc::GameRegistry& Registry() { return host->Runtime().registry; }
    // Returns a copy, so lines already taken do not change while later frames print more.
    std::vector<std::string> Lines() const { return module->Runner().consoleLines; }
    std::string Last() const {
        const std::vector<std::string>& lines = module->Runner().consoleLines;
        return lines.empty() ? std::string() : lines.back();
    }
    // Each a fixed tick of 1/60 s, then the frame.
    void Frames(int n, float seconds) {
        // Calls the module directly and not through the host. The tick comes first, so a frame
        // hook that prints a tick counter shows n after n frames. `seconds` goes to the frame
        // alone, and the once-a-second reload check counts it.
        for (int i = 0; i < n; ++i) {
            module->FixedUpdate(Context(), 1.0f / 60.0f);
            module->Update(Context(), seconds);
        }
    }

    // The clock and the world are declared before the host and so are destroyed after it.
    qc::ManualClock clock;
    qc::World world;
    std::unique_ptr<qc::RuntimeHost> host;
    // Not owned: valid as long as `host` exists.
    Module* module = nullptr;
};

std::array<bool, Module::MixinCount> Only(std::initializer_list<Module::Mixin> mixins) {
    // Starts with every flag false, so comparing with the result also proves that no other mix-in
    // was registered.
    std::array<bool, Module::MixinCount> flags{};
    for (Module::Mixin m : mixins) flags[m] = true;
    return flags;
}

// No script is written, so this covers what the module answers when there is no program behind it.
TEST(ScriptModule, WithoutTheMainScriptOnlyTheBridgeIsRegistered) {
    Project project;
    Game game(project);
    game.host->Initialize();
    Module& module = *game.module;
    EXPECT_STREQ(module.Name(), "Script");
    EXPECT_EQ(module.Registered(), Only({Module::BridgeMixin}));
    EXPECT_EQ(game.Registry().editorBridge, &module);
    EXPECT_EQ(module.StatePath("maps/mundo.scene"), std::filesystem::path("maps/mundo.progress"));
    const std::filesystem::path progress = project.dir.Path() / "mundo.progress";
    // Without a progress block there is nothing to keep: Save succeeds and writes no file, and
    // Load succeeds for a file that is not there.
    EXPECT_TRUE(module.Save(progress));
    EXPECT_FALSE(std::filesystem::exists(progress));
    EXPECT_TRUE(module.Load(project.dir.Path() / "nada.progress"));
    Camera3D camera;
    EXPECT_FALSE(module.Camera(camera));
    // 1.85 is the height used when the script has no rule of its own.
    EXPECT_EQ(module.BodyHeight(), 1.85f);
    EXPECT_EQ(module.RuntimeExecutable(), std::filesystem::path("bin/jogo"));
    // The step length is recorded even though no tick hook can run.
    module.FixedUpdate(game.Context(), 0.25f);
    EXPECT_EQ(module.LastStep(), 0.25f);
}

TEST(ScriptModule, RegistersEachMixinTheProgramServesOnce) {
    struct Case {
        const char* text;
        std::array<bool, Module::MixinCount> registered;
    };
    // Each program after the first declares one thing, which must add one mix-in to the bridge. In
    // the second row `nunca` is not called anywhere: that the text contains `escreva` is enough
    // for the console.
    const Case cases[] = {
        {"modulo M\n", Only({Module::BridgeMixin})},
        {"modulo M\nfuncao nunca(): inteiro\nescreva(\"oi\")\nretorne 0\nfim\n",
         Only({Module::BridgeMixin, Module::ConsoleMixin})},
        {"modulo M\nprogresso \"farol\"\npontos: inteiro = 3\nfim\n",
         Only({Module::BridgeMixin, Module::SaveMixin})},
        {"modulo M\nfuncao altura_do_corpo(): real\nretorne 1.5\nfim\n",
         Only({Module::BridgeMixin, Module::PlayerMixin})},
        {"modulo M\nfuncao relevo_base(x: real, z: real): real\nretorne x\nfim\n",
         Only({Module::BridgeMixin, Module::TerrainMixin})},
        {"modulo M\nfuncao atualizar_mapa(): logico\nretorne verdadeiro\nfim\n",
         Only({Module::BridgeMixin, Module::DocumentMixin})},
        {"modulo M\ncamera\nc: camera\nretorne c\nfim\n",
         Only({Module::BridgeMixin, Module::ViewMixin})},
        {"modulo M\nao desenhar (t: real)\nfim\n",
         Only({Module::BridgeMixin, Module::RenderMixin})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Project project;
        project.Write("principal", c.text);
        Game game(project);
        ASSERT_TRUE(game.module->Runner().Built()) << Diagnostics(game.module->Runner());
        // Registers the contributors for the first time, which makes the direct call below the
        // second one.
        game.host->Initialize();
        Module& module = *game.module;
        EXPECT_EQ(module.Registered(), c.registered);
        game.module->RegisterContributors(game.Context());  // again: nothing added twice
        qc::GameRegistry& registry = game.Registry();
        // Console sources and render contributors are lists, so a double registration would show
        // as 2. The other services are single pointers, and for them only presence is checked.
        EXPECT_EQ(registry.consoleSources.size(), c.registered[Module::ConsoleMixin] ? 1u : 0u);
        EXPECT_EQ(registry.renderContributors.size(), c.registered[Module::RenderMixin] ? 1u : 0u);
        EXPECT_EQ(registry.saveService != nullptr, c.registered[Module::SaveMixin]);
        EXPECT_EQ(registry.playerRules != nullptr, c.registered[Module::PlayerMixin]);
        EXPECT_EQ(registry.documentRules != nullptr, c.registered[Module::DocumentMixin]);
        EXPECT_EQ(registry.viewProvider != nullptr, c.registered[Module::ViewMixin]);
        // The name of the progress block becomes the file's extension; without a block it is
        // "progress".
        EXPECT_EQ(module.StatePath("maps/mundo.scene"),
                  std::filesystem::path(c.registered[Module::SaveMixin] ? "maps/mundo.farol"
                                                                        : "maps/mundo.progress"));
    }
}

// An unknown key name does not stop the script from building. The action is left without a binding
// and a notice tells why.
TEST(ScriptModule, DeclaredActionsAreBoundAndBadBindingsNoted) {
    Project project;
    project.Write("principal",
                  "modulo M\nacao pular = tecla ESPACO\nacao mirar = tecla NADA_DISSO\n");
    Game game(project);
    ASSERT_TRUE(game.module->Runner().Built()) << Diagnostics(game.module->Runner());
    game.host->Initialize();
    // Read after Initialize, when the declared actions have been handed to the input.
    const std::vector<qc::InputBinding>& bound = game.Context().input.Bindings("pular");
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].source, qc::InputBinding::Source::Key);
    EXPECT_TRUE(game.Context().input.Bindings("mirar").empty());
    // The whole list is compared, so the valid action must leave no notice of its own.
    EXPECT_EQ(game.module->Runner().notices,
              std::vector<std::string>{"\"NADA_DISSO\" nao e um codigo de \"tecla\""});
}

// The camera function divides by zero once `quebrar` is true, so one program shows both the
// working and the failing path.
TEST(ScriptModule, PlayerRulesAndCameraFallBackWhenTheirFunctionsFault) {
    Project project;
    project.Write("principal",
                  "modulo M\n"
                  "estado\nquebrar: logico = falso\nfim\n"
                  "funcao altura_do_corpo(): real\nretorne 1.5\nfim\n"
                  "camera\nse quebrar entao\nz: inteiro = 0\nescreva(texto(1 / z))\nfim\n"
                  "c: camera\nc.posicao = vetor3(1.0, 2.0, 3.0)\nc.alvo = vetor3(0.0, 1.0, 0.0)\n"
                  "c.abertura = 45.0\nretorne c\nfim\n");
    Game game(project);
    game.host->Initialize();
    Module& module = *game.module;
    ASSERT_TRUE(module.Runner().Built()) << Diagnostics(module.Runner());
    EXPECT_EQ(module.BodyHeight(), 1.5f);

    Camera3D camera;
    // Set to a value other than the expected one, which shows that the call overwrites the
    // projection.
    camera.projection = 1;
    ASSERT_TRUE(module.Camera(camera));
    EXPECT_EQ(camera.position.x, 1.0f);
    EXPECT_EQ(camera.position.z, 3.0f);
    EXPECT_EQ(camera.target.y, 1.0f);
    EXPECT_EQ(camera.up.y, 1.0f);  // the record's default
    EXPECT_EQ(camera.fovy, 45.0f);
    EXPECT_EQ(camera.projection, 0);

    qs::Vm& vm = *module.Runner().machine;
    // Written straight into the machine, so the next camera call takes the branch that computes 1
    // / 0.
    vm.globals[static_cast<std::size_t>(GlobalNamed(*module.Runner().program, "quebrar"))] =
        qs::Value::Logical(true);
    Camera3D untouched;
    // A marker: a camera that fails must leave the caller's values as they were.
    untouched.fovy = 7.0f;
    EXPECT_FALSE(module.Camera(untouched));
    EXPECT_EQ(untouched.fovy, 7.0f);
    EXPECT_FALSE(module.Camera(untouched));  // switched off: not run again
    // Two calls returned false but one fault was recorded, which shows that the second did not run
    // the function.
    EXPECT_EQ(module.Runner().Faults().size(), 1u);
    // The call state is back at rest after the fault.
    EXPECT_FALSE(module.Host().worldHost.ticking);
    EXPECT_EQ(module.Host().worldHost.tickLength, 1.0f / 60.0f);
    EXPECT_EQ(module.Host().drawingTarget, nullptr);
    // The world loads again: the hook is forgiven and faults once more.
    game.world.Synchronize();
    EXPECT_FALSE(module.Camera(untouched));
    EXPECT_EQ(module.Runner().Faults().size(), 2u);
}

// The division is between integers and comes before the conversion to real, so it faults and the
// height falls back to 1.85.
TEST(ScriptModule, BodyHeightRuleThatFaultsFallsBackUntilTheNextLoad) {
    Project project;
    project.Write("principal",
                  "modulo M\nfuncao altura_do_corpo(): real\nz: inteiro = 0\n"
                  "retorne real(1 / z)\nfim\n");
    Game game(project);
    game.host->Initialize();
    Module& module = *game.module;
    ASSERT_TRUE(module.Runner().Built()) << Diagnostics(module.Runner());
    EXPECT_EQ(module.BodyHeight(), 1.85f);
    EXPECT_EQ(module.BodyHeight(), 1.85f);
    // The second call also gave the fallback, without running the rule again.
    EXPECT_EQ(module.Runner().Faults().size(), 1u);
    // Loading the world again lifts the block: the rule runs once more and adds a second fault.
    game.world.Synchronize();
    EXPECT_EQ(module.BodyHeight(), 1.85f);
    EXPECT_EQ(module.Runner().Faults().size(), 2u);
}

TEST(ScriptModule, ProgressSavesAndLoadsBesideTheMap) {
    Project project;
    project.Write("principal",
                  "modulo M\nprogresso \"farol\"\npontos: inteiro = 3\nfim\n"
                  "ao iniciar\npontos = 41\nfim\n");
    // The test itself does not create the maps folder; it writes nothing but the script.
    const std::filesystem::path file = project.dir.Path() / "maps" / "mundo.farol";
    {
        // This game sets `pontos` to 41 in its start hook, saves, and is gone before the second
        // one is made, so the file is the only link between them.
        Game game(project);
        game.host->Initialize();
        ASSERT_TRUE(game.module->Save(file));
    }
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(qc::ReadFileBytes(file, bytes));
    const std::string disk(bytes.begin(), bytes.end());
    // The progress file is written with CR LF line ends.
    EXPECT_NE(disk.find("\r\n"), std::string::npos);

    // Not initialized on purpose: `ao iniciar` would set 41 by itself. `pontos` is therefore still
    // 3, and the 41 seen after Load can come only from the file.
    Game game(project);
    Module& module = *game.module;
    const int points = GlobalNamed(*module.Runner().program, "pontos");
    qs::Vm& vm = *module.Runner().machine;
    EXPECT_EQ(vm.globals[static_cast<std::size_t>(points)].integer, 3);
    ASSERT_TRUE(module.Load(file));
    EXPECT_EQ(vm.globals[static_cast<std::size_t>(points)].integer, 41);
    EXPECT_TRUE(module.Runner().notices.empty());

    // A file that does not exist fails without a notice, while one with foreign content fails with
    // one. Neither may touch the loaded state.
    EXPECT_FALSE(module.Load(project.dir.Path() / "nao_existe.farol"));
    EXPECT_TRUE(module.Runner().notices.empty());
    const std::filesystem::path other = project.dir.Path() / "outro.farol";
    ASSERT_TRUE(WriteFileBytes(other, std::string("isto nao e progresso\n")));
    EXPECT_FALSE(module.Load(other));
    ASSERT_FALSE(module.Runner().notices.empty());
    EXPECT_EQ(module.Runner().notices.back(),
              "o arquivo de progresso nao e de um script desta engine");
    EXPECT_EQ(vm.globals[static_cast<std::size_t>(points)].integer, 41);
}

// Once shared, the script's ticks run in the host's simulation, while its frame hooks stay with
// the module.
TEST(ScriptModule, SharedModuleLeavesTicksAndStateToTheScriptSimulation) {
    Project project;
    project.Write(
        "principal",
        "modulo M\nestado\nticks: inteiro = 0\nfim\n"
        "a cada tick (passo: real)\nticks = ticks + 1\nescreva(\"tick \" + texto(ticks))\n"
        "fim\na cada quadro (s: real)\nescreva(\"quadro\")\nfim\n");
    Game game(project);
    Module& module = *game.module;
    module.ShareSimulation(*game.host);
    // The second call must not add the script again; the name list below still has one entry.
    module.ShareSimulation(*game.host);
    EXPECT_EQ(game.host->Simulation().ModuleNames(), std::vector<std::string>{"M"});
    EXPECT_TRUE(module.Shared());
    // The simulation now holds the script's state, so the module no longer reports any of its own.
    EXPECT_FALSE(module.HasDeterministicState());
    game.host->Initialize();
    game.world.Synchronize();

    // Records the step length and does nothing more, so that a tick is not counted twice.
    module.FixedUpdate(game.Context(), 0.125f);
    EXPECT_EQ(module.LastStep(), 0.125f);
    EXPECT_TRUE(game.Lines().empty());  // no tick of its own
    // The simulation runs the tick hook, yet its line appears in the console of the module's own
    // runner.
    game.host->StepTick(qc::ActionMap{});
    EXPECT_EQ(game.Lines(), std::vector<std::string>{"tick 1"});
    game.Frames(1, 0.02f);  // frame hooks stay with the module
    EXPECT_EQ(game.Last(), "quadro");

    // Hot reload is refused on a shared module, and on one that also went online.
    module.SetHotReload([](const std::vector<std::string>&) { return std::uint64_t{1}; });
    EXPECT_FALSE(module.HotReloadOn());
    // Adds no notice itself, since hot reload was not on. The next SetHotReload is refused for the
    // network reason instead of the shared one, which gives the two notices below.
    module.GoOnline();
    module.SetHotReload([](const std::vector<std::string>&) { return std::uint64_t{1}; });
    EXPECT_EQ(module.Runner().notices,
              (std::vector<std::string>{
                  "a recarga a quente fica desligada na partida compartilhada: o programa e o "
                  "mesmo do servidor ate a proxima abertura",
                  "a recarga a quente fica desligada na partida em rede: o programa e o mesmo "
                  "do servidor ate a proxima abertura"}));
    game.host->Shutdown();
}

// Both starting states are tried: a notice appears only if there was a reload to switch off, and a
// second GoOnline adds nothing.
TEST(ScriptModule, GoingOnlineStopsHotReloadWithOneNotice) {
    Project project;
    project.Write("principal", "modulo M\n");
    for (bool hotReload : {false, true}) {
        Game game(project);
        if (hotReload) game.module->SetHotReload(qc::ProjectScriptsStamp);
        EXPECT_EQ(game.module->HotReloadOn(), hotReload);
        game.module->GoOnline();
        EXPECT_FALSE(game.module->HotReloadOn());
        EXPECT_EQ(game.module->Runner().notices.size(), hotReload ? 1u : 0u);
        game.module->GoOnline();
        EXPECT_EQ(game.module->Runner().notices.size(), hotReload ? 1u : 0u);
    }
}

TEST(ScriptModule, AfterShutdownNothingReachesTheWorld) {
    Project project;
    project.Write("principal",
                  "modulo M\nfuncao pode_ficar(x: real, z: real): logico\nretorne x < 5.0\nfim\n");
    Game game(project);
    game.host->Initialize();
    Module& module = *game.module;
    // The map's ground allows both points; the script narrows it to x < 5.
    ASSERT_TRUE(game.Context().StandableGround(10.0f, 0.0f, 1.85f));
    ASSERT_TRUE(game.Context().StandableGround(1.0f, 0.0f, 1.85f));
    EXPECT_FALSE(module.CanStand(10.0f, 0.0f));
    EXPECT_TRUE(module.CanStand(1.0f, 0.0f));
    // The script's rule x < 5 holds here, but the ground does not accept the point. Both have to
    // agree.
    EXPECT_FALSE(module.CanStand(-1.0e6f, 0.0f));  // and cannot widen it
    game.host->Shutdown();
    EXPECT_EQ(module.Context(), nullptr);
    EXPECT_EQ(module.Host().worldHost.world, nullptr);
    // Without a world Seed must leave the random state alone, so the value is compared before and
    // after.
    const std::uint64_t random = module.Runner().machine->randomState;
    module.Seed();
    EXPECT_EQ(module.Runner().machine->randomState, random);
    // The same point was accepted before Shutdown; without a context the answer is no.
    EXPECT_FALSE(module.CanStand(1.0f, 0.0f));
}

// Texts in the script count as names of packages, and `{}` in a text stands for a part that is
// filled in later.
TEST(ScriptModule, NamedPackagesLoadWhenTheLibraryLoadsOnDemand) {
    Project project;
    project.Write("principal",
                  "modulo M\nao iniciar\nescreva(\"arvore_{}\")\nescreva(\"{}\")\n"
                  "escreva(\"pedra\")\nescreva(\"x{}_b\")\nfim\n");
    Game game(project);
    qc::AssetLibrary& library = game.Context().assets;
    // Set before LoadLibrary, so the library is already in on-demand mode when it loads.
    library.onDemand = true;
    library.LoadLibrary();
    const std::filesystem::path nowhere = project.dir.Path() / "nenhum";
    // "x{}_b" is a listed id itself, so it stands for no other; "{}" alone
    // stands for nothing.
    for (const char* id : {"arvore_1", "arvore_", "arbusto", "pedra", "xa_b", "x_b", "x{}_b"}) {
        // Entered by hand with folders that do not exist: the test is about which ids are chosen,
        // not about reading packages.
        library.deferred[id] = nowhere / id;
    }
    game.host->Initialize();
    // "arvore_{}" selects arvore_1 but not "arvore_", since the placeholder needs at least one
    // character. No text in the script names "arbusto".
    EXPECT_EQ(library.keepResident, (std::set<std::string>{"arvore_1", "pedra", "x{}_b"}));
}

// --- Hot reload ---

TEST(ScriptHotReload, ChecksOncePerSecondOfFrameTime) {
    Project project;
    project.Write("principal", "modulo M\n");
    struct Case {
        float seconds;
        int frames;
        std::vector<int> checks;  // frame numbers (from 1) at which the stamp is read
    };
    // Sixty float steps of 1/60 s fall just short of a second, so the first check comes on frame
    // 61. At 0.4 s, frame 3 reaches 1.2 s and the count restarts from zero, so the next check is
    // on frame 6 and the extra 0.2 s is not carried over.
    const Case cases[] = {
        {1.0f / 60.0f, 130, {61, 122}},
        {0.4f, 7, {3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Game game(project);
        game.host->Initialize();
        // Declared outside the loop and captured by reference, so the callback can note the frame
        // in which it was called.
        int frame = 0;
        std::vector<int> checks;
        game.module->SetHotReload([&](const std::vector<std::string>& paths) {
            EXPECT_EQ(paths.size(), 1u);
            checks.push_back(frame);
            // The same stamp each time means no change, so the report must stay unseen.
            return std::uint64_t{5};
        });
        // This reading is the base that later stamps are compared with.
        EXPECT_EQ(checks, std::vector<int>{0});  // read once when installed
        checks.clear();
        for (frame = 1; frame <= c.frames; ++frame) game.Frames(1, c.seconds);
        EXPECT_EQ(checks, c.checks);
        EXPECT_FALSE(game.module->Reload().seen);
    }

    // A module whose program never built never checks.
    Project broken;
    // The assignment has no right-hand side, so the program does not build.
    broken.Write("principal", "modulo M\nao iniciar\nx = \nfim\n");
    Game game(broken);
    int reads = 0;
    game.module->SetHotReload([&](const std::vector<std::string>&) {
        ++reads;
        return std::uint64_t{1};
    });
    game.Frames(130, 1.0f / 60.0f);
    // The single read is the one made on installation; 130 frames, more than two seconds, add
    // none.
    EXPECT_EQ(reads, 1);
}

// Edits the main script and moves its time on, so that the stamp changes
// whatever the file system's time resolution.
void Edit(Project& project, const std::string& text, const std::string& name = "principal") {
    const std::filesystem::path file = project.dir.Path() / "scripts" / (name + ".qsl");
    // Read before writing, because the write sets a new time. Adding 2 s to the old time moves
    // repeated edits forward step by step. The file must already exist, or this call throws.
    const auto before = std::filesystem::last_write_time(file);
    project.Write(name, text);
    std::filesystem::last_write_time(file, before + std::chrono::seconds(2));
}

// The frame prints the version and the state, which the ticks count.
std::string Counter(const std::string& version, const std::string& type = "inteiro") {
    // The literals follow the type, 1 and 0 or 1.0 and 0.0. The frame hook prints through
    // `inteiro`, so both variants give lines of the same form.
    const std::string one = type == "inteiro" ? "1" : "1.0";
    return "modulo M\n"
           "estado\nticks: " +
           type + " = 0" + (type == "inteiro" ? "" : ".0") +
           "\nfim\n"
           "ao reiniciar mapa\nescreva(\"reinicio\")\nfim\n"
           "a cada tick (passo: real)\nticks = ticks + " +
           one +
           "\nfim\n"
           "a cada quadro (s: real)\nescreva(\"" +
           version + " \" + texto(inteiro(ticks)))\nfim\n";
}

TEST(ScriptHotReload, EditedScriptSwapsInKeepingItsState) {
    Project project;
    project.Write("principal", Counter("v1"));
    Game game(project);
    game.host->Initialize();
    game.world.Synchronize();
    Module& module = *game.module;
    ASSERT_TRUE(module.Runner().Built()) << Diagnostics(module.Runner());
    module.SetHotReload(qc::ProjectScriptsStamp);
    // The check falls on the second frame and finds no change, which leaves half a second counted
    // when the script is edited.
    game.Frames(3, 0.5f);
    EXPECT_EQ(game.Last(), "v1 3");

    Edit(project, Counter("v2"));
    game.Frames(1, 0.5f);  // the second half second: checked and swapped before the hooks
    // The tick of this frame still ran in v1 and raised the counter to 4. The swap came
    // afterwards, in the frame update, so v2 prints the state it took over.
    EXPECT_EQ(game.Last(), "v2 4");
    // A reference to the module's live report, so later reloads show through it.
    const Module::ReloadReport& report = module.Reload();
    EXPECT_TRUE(report.seen);
    EXPECT_TRUE(report.built);
    EXPECT_TRUE(report.kept);
    EXPECT_FALSE(report.restarted);
    EXPECT_EQ(report.message, "script recarregado: o estado continua.");
    EXPECT_EQ(report.count, 1);
    EXPECT_TRUE(module.Runner().Faults().empty());
    game.host->Shutdown();
}

TEST(ScriptHotReload, StateThatNoLongerFitsRestartsTheScript) {
    Project project;
    project.Write("principal", Counter("v1"));
    Game game(project);
    game.host->Initialize();
    game.world.Synchronize();
    Module& module = *game.module;
    ASSERT_TRUE(module.Runner().Built()) << Diagnostics(module.Runner());
    module.SetHotReload(qc::ProjectScriptsStamp);
    game.Frames(2, 0.5f);
    EXPECT_EQ(game.Last(), "v1 2");

    // `ticks` changes from an integer to a real, so the old value cannot be carried over.
    Edit(project, Counter("v2", "real"));
    // The edit is found on the second of these frames, after its tick. The script restarts, runs
    // its map reset hook and then its frame hook, hence "reinicio" followed by a counter of 0.
    game.Frames(2, 0.5f);
    const std::vector<std::string> lines = game.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "reinicio");
    EXPECT_EQ(lines.back(), "v2 0");
    const Module::ReloadReport& report = module.Reload();
    EXPECT_TRUE(report.restarted);
    EXPECT_FALSE(report.kept);
    EXPECT_EQ(report.message,
              "script recarregado; o estado nao cabia e o script recomecou: \"ticks\" era "
              "inteiro e agora e real");
    EXPECT_EQ(report.count, 1);
    game.host->Shutdown();
}

// A broken edit must not stop the game: the old program goes on running and counting until a
// version that builds arrives.
TEST(ScriptHotReload, FailedRebuildKeepsTheOldProgramUntilFixed) {
    Project project;
    project.Write("principal", Counter("v1"));
    Game game(project);
    game.host->Initialize();
    Module& module = *game.module;
    ASSERT_TRUE(module.Runner().Built()) << Diagnostics(module.Runner());
    module.SetHotReload(qc::ProjectScriptsStamp);
    game.Frames(1, 0.5f);

    // The call to `escreva` is left open, so this version cannot build.
    Edit(project, "modulo M\na cada quadro (s: real)\nescreva(\nfim\n");
    game.Frames(1, 0.5f);
    EXPECT_EQ(game.Last(), "v1 2");  // the old program ran this frame
    ASSERT_EQ(module.Runner().Faults().size(), 1u);
    const Module::ReloadReport& report = module.Reload();
    EXPECT_TRUE(report.seen);
    EXPECT_FALSE(report.built);
    // The report repeats the recorded fault, which names the script file.
    EXPECT_EQ(report.message, module.Runner().Faults()[0]);
    EXPECT_NE(report.message.find("principal.qsl"), std::string::npos) << report.message;
    // Two more checks happen in these 2 s. The fault count stays at 1, so the broken text was not
    // built again.
    game.Frames(4, 0.5f);  // not retried while the file stays as it is
    EXPECT_EQ(module.Runner().Faults().size(), 1u);
    // Failed builds are not counted as reloads.
    EXPECT_EQ(report.count, 0);

    Edit(project, Counter("v3"));
    game.Frames(2, 0.5f);
    // Eight frames have run in all. The old program went on counting while the file was broken,
    // and v3 takes over that state.
    EXPECT_EQ(game.Last(), "v3 8");
    EXPECT_EQ(module.Reload().count, 1);
    EXPECT_TRUE(module.Reload().kept);
    game.host->Shutdown();
}

TEST(ScriptHotReload, AnImportAddedByAReloadIsWatchedFromThen) {
    Project project;
    project.Write("principal", Counter("v1"));
    project.Write("util", "modulo Util\nfuncao versao(): texto\nretorne \"u1\"\nfim\n");
    Game game(project);
    game.host->Initialize();
    Module& module = *game.module;
    ASSERT_TRUE(module.Runner().Built()) << Diagnostics(module.Runner());
    module.SetHotReload(qc::ProjectScriptsStamp);
    // `util` is already on disk, but the main script does not import it yet, so it is not among
    // the sources.
    EXPECT_EQ(module.Runner().Sources().size(), 1u);

    Edit(project,
         "modulo M\nimportar \"util\"\nestado\nticks: inteiro = 0\nfim\n"
         "a cada tick (passo: real)\nticks = ticks + 1\nfim\n"
         "a cada quadro (s: real)\nescreva(versao() + \" \" + texto(ticks))\nfim\n");
    // The second frame completes the first full second; the new main script and its import are
    // loaded there with the counter at 2.
    game.Frames(2, 0.5f);
    EXPECT_EQ(game.Last(), "u1 2");
    EXPECT_EQ(module.Runner().Sources().size(), 2u);
    EXPECT_EQ(module.Reload().count, 1);

    // Edits the imported file alone, so a change is noticed only if the reload extended the
    // watched files.
    Edit(project, "modulo Util\nfuncao versao(): texto\nretorne \"u2\"\nfim\n", "util");
    game.Frames(2, 0.5f);
    EXPECT_EQ(game.Last(), "u2 4");
    EXPECT_EQ(module.Reload().count, 2);
    EXPECT_TRUE(module.Reload().kept);
    game.Frames(2, 0.5f);  // the stamp now covers both files: nothing changed
    EXPECT_EQ(module.Reload().count, 2);
    Edit(project, "modulo Util\nfuncao versao(): texto\nretorne \"u3\"\nfim\n", "util");
    game.Frames(2, 0.5f);
    // The two idle frames above ticked as well, so the counter reaches 8 and the state has
    // survived a third reload.
    EXPECT_EQ(game.Last(), "u3 8");
    EXPECT_EQ(module.Reload().count, 3);
    game.host->Shutdown();
}

}  // namespace
}  // namespace quorin::test::script_host
