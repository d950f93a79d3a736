/*
 * Runs the script runner on small projects written to a scripts folder, with a test host and world
 * standing around it. A script that is absent or does not build still gives a runner whose calls
 * can be made, and they answer with neutral results. Once built, hooks run on the main machine and
 * terrain functions on a second one. A function that faults is switched off on the machine where
 * it faulted until the faults are forgiven. Console lines, notices and faults gather on the
 * runner, where the tests read them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/script_host/runner_support.h"

namespace quorin::test::script_host {
namespace {

const qs::HookKind Tick = qs::HookKind::CadaTick;

// Goes through the whole life of a runner that has no program: each call must return false or
// zero, or do nothing, and none may add a fault.
TEST(ScriptRunner, MissingMainScriptLeavesAnInertRunner) {
    Project project;  // no scripts folder at all
    TestHost host;
    TestWorld world;
    auto runner = project.Runner(host);
    EXPECT_FALSE(runner->Built());
    EXPECT_TRUE(runner->mainMissing);
    EXPECT_EQ(runner->notices,
              std::vector<std::string>{
                  "nao achei o script principal \"principal.qsl\" na pasta de scripts"});
    EXPECT_EQ(runner->name, "Script");
    EXPECT_FALSE(runner->Hook(qs::HookKind::Iniciar, nullptr, 0));
    EXPECT_FALSE(runner->UpgradeMap());
    EXPECT_FALSE(runner->HasTerrainRules());
    EXPECT_EQ(runner->BaselineHeight(1.0f, 2.0f), 0.0f);
    runner->Start(1);
    runner->WorldLoaded(world);
    runner->Tick(world, 1.0f / 60.0f);
    runner->Shutdown();
    EXPECT_TRUE(runner->Faults().empty());

    qs::Program rebuilt;
    std::string error;
    // A rebuild reports the absent script through its error argument, with wording of its own, not
    // through the notices of the first load.
    EXPECT_FALSE(runner->Rebuild(rebuilt, error));
    EXPECT_EQ(error, "nao achei mais o script principal \"principal.qsl\"");
}

// The script compiles, but the initial value of x divides by a global that is 0, so the fault
// comes when the machine starts. The runner then drops the machine and keeps the default name
// "Script", not the module's.
TEST(ScriptRunner, FaultingInitialisationIsOneFaultAndNoProgram) {
    Project project;
    project.Write("principal", "modulo Farol\nzero: inteiro = 0\nx: inteiro = 1 / zero\n");
    TestHost host;
    auto runner = project.Runner(host);
    EXPECT_FALSE(runner->Built());
    EXPECT_EQ(runner->machine, nullptr);
    EXPECT_EQ(runner->name, "Script");
    ASSERT_EQ(runner->Faults().size(), 1u);
    EXPECT_NE(runner->Faults()[0].find("principal.qsl"), std::string::npos) << runner->Faults()[0];
}

// The reader takes a bare script name and looks only in the scripts folder; separators, drive
// prefixes and names starting with two dots are refused.
TEST(ScriptRunner, ProjectScriptsReadsOnlyNamesOfItsOwnFolder) {
    Project project;
    project.Write("a", "modulo A\n");
    project.Write("principal", "modulo P\r\nao iniciar\r\nfim\r\n");
    qc::ScriptReader reader = project.Reader();
    qs::SourceFile file;
    ASSERT_TRUE(reader("a", file));
    EXPECT_EQ(file.text, "modulo A\n");
    EXPECT_EQ(file.name, (project.dir.Path() / "scripts" / "a.qsl").generic_string());
    ASSERT_TRUE(reader("principal", file));
    EXPECT_EQ(file.text, "modulo P\r\nao iniciar\r\nfim\r\n");  // bytes untranslated
    // "a\0b" would open a.qsl once the path is cut at the NUL byte.
    for (const std::string& name :
         {std::string(""), std::string("sub/a"), std::string("sub\\a"), std::string("c:a"),
          std::string(".."), std::string("..a"), std::string("a\0b", 3), std::string("nada")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reader(name, file));
    }
}

// The same util script is imported with a path and then by its plain name. The second part shows
// that the script itself is sound, so the earlier failures come from the import text.
TEST(ScriptRunner, ImportsWithPathsAreNotFound) {
    Project project;
    project.Write("util", "modulo Util\nfuncao um(): inteiro\nretorne 1\nfim\n");
    for (const char* import : {"../util", "sub/util", "c:util"}) {
        SCOPED_TRACE(import);
        project.Write("principal", std::string("modulo P\nimportar \"") + import + "\"\n");
        TestHost host;
        auto runner = project.Runner(host);
        EXPECT_FALSE(runner->Built());
        EXPECT_FALSE(runner->diagnostics.items.empty());
    }
    project.Write("principal",
                  "modulo P\nimportar \"util\"\nao iniciar\nescreva(texto(um()))\nfim\n");
    TestHost host;
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    // The main script and the one it imports.
    EXPECT_EQ(runner->Sources().size(), 2u);
}

// The hook adds 1 to vezes before it divides by zero, so vezes counts how many times the hook
// began, even though each run ends in a fault.
TEST(ScriptRunner, FaultingHookIsReportedOnceUntilForgiven) {
    Project project;
    project.Write("principal",
                  "modulo P\nestado\nvezes: inteiro = 0\nfim\n"
                  "a cada tick (passo: real)\nvezes = vezes + 1\nzero: inteiro = 0\n"
                  "x: inteiro = 1 / zero\nfim\n");
    TestHost host;
    TestWorld world;
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    EXPECT_EQ(runner->name, "P");
    int vezes = GlobalNamed(*runner->program, "vezes");
    runner->Start(7);
    runner->WorldLoaded(world);
    // Three ticks give one fault and vezes at 1: the first run switches the hook off and the other
    // two skip it.
    for (int i = 0; i < 3; ++i) runner->Tick(world, 0.5f);
    EXPECT_EQ(runner->Faults().size(), 1u);
    EXPECT_EQ(runner->machine->globals[static_cast<std::size_t>(vezes)].integer, 1);
    EXPECT_FALSE(runner->Hook(Tick, nullptr, 0));  // switched off: runs nothing
    EXPECT_EQ(runner->machine->globals[static_cast<std::size_t>(vezes)].integer, 1);
    // The reset forgives the fault but keeps the script's state. Of the next two ticks one runs
    // and faults, so vezes goes from 1 to 2 and the faults to 2.
    runner->WorldReset(7);
    runner->Tick(world, 0.5f);
    runner->Tick(world, 0.5f);
    EXPECT_EQ(runner->Faults().size(), 2u);
    EXPECT_EQ(runner->machine->globals[static_cast<std::size_t>(vezes)].integer, 2);
}

// Calls a second hook while the first is waiting for the host's answer to mapa.altura. The inner
// call must be turned down without running anything and without counting as a fault.
TEST(ScriptRunner, CallWhileAnotherRunsReturnsFalse) {
    Project project;
    project.Write("principal",
                  "modulo P\n"
                  "ao interromper\nescreva(\"interrompido\")\nfim\n"
                  "a cada tick (passo: real)\nh: real = mapa.altura(1.0, 2.0)\nfim\n");
    TestHost host;
    TestWorld world;
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    // Starts as true, so false can come only from the inner call.
    bool inner = true;
    host.during = [&] { inner = runner->Hook(qs::HookKind::Interromper, nullptr, 0); };
    EXPECT_TRUE(runner->Hook(Tick, nullptr, 0));
    EXPECT_EQ(host.calls, 1);
    EXPECT_FALSE(inner);
    EXPECT_TRUE(runner->consoleLines.empty());
    EXPECT_TRUE(runner->Faults().empty());
    // Removed before the next call, so the host no longer calls back into the runner.
    host.during = nullptr;
    // The same hook now prints its line, which shows that it was refused before only because the
    // machine was busy.
    runner->Interrupt();
    EXPECT_EQ(runner->consoleLines, std::vector<std::string>{"interrompido"});
}

// The script writes 1 to 250; the oldest 50 lines are dropped, leaving 51 to 250.
TEST(ScriptRunner, ConsoleKeepsTheLast200Lines) {
    Project project;
    project.Write("principal",
                  "modulo P\nao iniciar\npara i de 1 ate 250\nescreva(texto(i))\nfim\nfim\n");
    TestHost host;
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    runner->Start(1);
    ASSERT_EQ(runner->consoleLines.size(), 200u);
    EXPECT_EQ(runner->consoleLines.front(), "51");
    EXPECT_EQ(runner->consoleLines.back(), "250");
}

// One function is reached both by terrain calls and by the tick hook, to show that a fault on one
// machine does not switch it off on the other. The script removes item 3 before item 2, as the
// opposite order would leave no item 3 to remove.
TEST(ScriptRunner, TerrainRulesRunOnTheirOwnMachine) {
    Project project;
    project.Write("principal",
                  "modulo P\n"
                  "funcao relevo_base(x: real, z: real): real\nse x > 10.0\nzero: inteiro = 0\n"
                  "n: inteiro = 1 / zero\nfim\nretorne x * 2.0 + z\nfim\n"
                  "procedimento ajustar_material(x: real, z: real, camadas: lista de real)\n"
                  "camadas[0] = x\ncamadas[1] = z\ncamadas.remover(3)\ncamadas.remover(2)\nfim\n"
                  "estado\nh: real = 0.0\nfim\n"
                  "a cada tick (passo: real)\nh = relevo_base(20.0, 1.0)\nfim\n");
    TestHost host;
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    EXPECT_TRUE(runner->HasTerrainRules());
    ASSERT_NE(runner->terrainMachine, nullptr);
    // 1.5 * 2 + 0.25 = 3.25.
    EXPECT_EQ(runner->BaselineHeight(1.5f, 0.25f), 3.25f);
    float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The four weights go in as a list and come back by position; positions the returned list no
    // longer has keep their old weight.
    runner->AdjustMaterial(5.0f, 6.0f, weights);
    EXPECT_EQ(weights[0], 5.0f);
    EXPECT_EQ(weights[1], 6.0f);
    EXPECT_EQ(weights[2], 0.3f);  // the list came back with two items
    EXPECT_EQ(weights[3], 0.4f);

    // An x above 10 takes the branch that divides by zero, and the caller gets 0.
    EXPECT_EQ(runner->BaselineHeight(11.0f, 0.0f), 0.0f);
    EXPECT_EQ(runner->Faults().size(), 1u);
    // This x would give 2 if the function ran, so 0 shows that it was skipped.
    EXPECT_EQ(runner->BaselineHeight(1.0f, 0.0f), 0.0f);  // switched off on the terrain machine
    EXPECT_EQ(runner->Faults().size(), 1u);
    // The main machine still runs it (and faults there on its own).
    EXPECT_FALSE(runner->Hook(Tick, nullptr, 0));
    EXPECT_EQ(runner->Faults().size(), 2u);
    // Forgiving reaches the terrain machine too: 1 * 2 + 1 = 3.
    runner->ForgiveFaults();
    EXPECT_EQ(runner->BaselineHeight(1.0f, 1.0f), 3.0f);
}

// Both functions here are reserved ones that the runner calls by name, but neither is a terrain
// rule, so no second machine is made.
TEST(ScriptRunner, ProgramWithoutTerrainRulesHasNoTerrainMachine) {
    Project project;
    project.Write("principal",
                  "modulo P\nfuncao atualizar_mapa(): logico\nretorne verdadeiro\nfim\n"
                  "funcao altura_do_corpo(): real\nretorne 1.75\nfim\n");
    TestHost host;
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    EXPECT_FALSE(runner->HasTerrainRules());
    EXPECT_EQ(runner->terrainMachine, nullptr);
    float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Without a terrain machine the weights are left as they were passed.
    runner->AdjustMaterial(5.0f, 6.0f, weights);
    EXPECT_EQ(weights[0], 0.1f);
    EXPECT_TRUE(runner->UpgradeMap());
    qs::Value height;
    ASSERT_TRUE(runner->Reserved(qs::ReservedFunction::AlturaDoCorpo, nullptr, 0, height));
    EXPECT_EQ(height.real, 1.75f);
    // The script does not define this function, so the call returns false; that is how a caller
    // tells an absent function from a result.
    EXPECT_FALSE(runner->Reserved(qs::ReservedFunction::PodeFicar, nullptr, 0, height));
}

}  // namespace
}  // namespace quorin::test::script_host

namespace quorin::test::script_host {
namespace {

// With no session set up, the player has number 1 but occupies slot 0. Slots far beyond that must
// answer false, even one too large for a signed 32-bit integer.
TEST(ScriptWorld, WithoutSessionPlaysAloneInSlotZero) {
    TestWorld world;
    qc::ScriptSession session = world.Session();
    EXPECT_EQ(session.role, qc::ScriptSession::Local);
    EXPECT_EQ(session.player, 1);
    EXPECT_TRUE(session.Present(0));
    EXPECT_FALSE(session.Present(1));
    EXPECT_FALSE(session.Present(64));
    EXPECT_FALSE(session.Present(4000000000u));
}

}  // namespace
}  // namespace quorin::test::script_host
