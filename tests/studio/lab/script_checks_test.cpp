// The editor's script checks on real ".qsl" files, the game's console file,
// and a replay verification by a stand-in game runtime that writes its report.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/runtime/replay_report.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Runs the editor's script checks, console reads and replay verification against real files in a
// temporary project, and judges them by the status line and message list they leave. Tests put
// files in place with Write, call the editor or its script tools, then compare editor.status,
// editor.messages or the returned issues. The editor, world and folder are rebuilt for each test,
// so nothing logged or remembered passes between tests. Inside a test the order matters: a quiet
// check or console read is judged against what the calls before it left behind.
class ScriptChecksTest : public ::testing::Test {
protected:
    // Paths() runs while the members are still being built. It reads only dir, which is declared
    // before world and so already exists.
    ScriptChecksTest() : world(Paths()) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        editor.workingFolder = dir.Path();
        editor.programFolder = dir.Path() / "programa";
        ctx = &editor.Context(world);
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    // The assertion ends only this helper, so the calling test goes on after a failed write. Tests
    // do not create scripts/ or replays/ first: they count on WriteFileBytes making the parent
    // folders.
    void Write(const std::string& relative, const std::string& text) {
        ASSERT_TRUE(test::WriteFileBytes(dir.Path() / relative, text));
    }
    // Keeps the order of editor.messages, where the newest entry is at index 0.
    std::vector<std::string> Log() const {
        std::vector<std::string> texts;
        for (const auto& m : editor.messages) texts.push_back(m.text);
        return texts;
    }

    // Must stay first: world's initializer needs its path, and members are destroyed in reverse,
    // so the folder outlives the world and the editor.
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    // Borrowed from the editor through Context(world), never deleted here.
    EditorContext* ctx = nullptr;
};

TEST_F(ScriptChecksTest, ProjectWithoutScripts) {
    editor.CheckScripts(*ctx, false);
    EXPECT_EQ(editor.status, "Selecione um objeto ou escolha um asset no catálogo.");
    // The second argument asks for an announcement. With no scripts, that sets the status but
    // still logs no message.
    editor.CheckScripts(*ctx, true);
    EXPECT_EQ(editor.status,
              "Este projeto não tem scripts. Um projeto novo nasce com scripts/principal.qsl.");
    EXPECT_TRUE(editor.messages.empty());
    EXPECT_FALSE(editor.hasScripts);
}

TEST_F(ScriptChecksTest, QuietChecksReportOnlyChangesAndAnnouncedAlways) {
    Write("scripts/principal.qsl", "modulo Principal\n");
    // Has no .qsl ending, so it must not raise the count: the summary below says 1 script.
    Write("scripts/notas.txt", "lixo\n");
    editor.CheckScripts(*ctx, false);
    EXPECT_TRUE(editor.messages.empty());
    EXPECT_TRUE(editor.hasScripts);
    editor.CheckScripts(*ctx, true);
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_EQ(editor.status, "1 script sem erro.");

    Write("scripts/quebrado.qsl", "modulo Quebrado\nfuncao (\n");
    editor.CheckScripts(*ctx, false);
    const std::vector<std::string> log = Log();
    // At least three entries: the new summary, one or more errors, and the "1 script sem erro."
    // left by the announced check.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(editor.status, log[0]);
    EXPECT_NE(log[0].find(" em 1 script, de 2 scripts."), std::string::npos) << log[0];
    EXPECT_EQ(log[1].rfind("quebrado.qsl:2:", 0), 0u) << log[1];
    EXPECT_NE(log[1].find(": erro: "), std::string::npos) << log[1];
    const std::size_t logged = editor.messages.size();
    // The same issues found again by a quiet check add nothing to the log.
    editor.CheckScripts(*ctx, false);
    EXPECT_EQ(editor.messages.size(), logged);

    // Fixed in the background: the summary shows without being logged.
    Write("scripts/quebrado.qsl", "modulo Quebrado\n");
    editor.CheckScripts(*ctx, false);
    EXPECT_EQ(editor.status, "2 scripts sem erro.");
    EXPECT_EQ(editor.messages.size(), logged);
}

TEST_F(ScriptChecksTest, ScriptTextsOfTheSummary) {
    // Each issue holds path, line, error flag, message and column. Describe prints the column
    // right after the line, so the second one reads a.qsl:2:4.
    const std::vector<ScriptIssue> issues = {{"/p/scripts/a.qsl", 1, true, "x", 1},
                                             {"/p/scripts/a.qsl", 2, true, "y", 4},
                                             {"/p/scripts/b.qsl", 3, false, "z", 1}};
    // Files are counted once however many issues they have: three issues in a.qsl and b.qsl make
    // "2 scripts", and the 3 is the total passed in.
    EXPECT_EQ(ScriptTools::Summary(3, issues), "2 erros e 1 aviso em 2 scripts, de 3 scripts.");
    EXPECT_EQ(ScriptTools::Summary(1, {issues[2]}), "1 aviso em 1 script, de 1 script.");
    EXPECT_EQ(issues[2].Describe(), "b.qsl:3:1: aviso: z");
    EXPECT_EQ(issues[1].Describe(), "a.qsl:2:4: erro: y");
    EXPECT_EQ(ScriptTools::Summary(0, {}), "Este projeto não tem scripts.");
    EXPECT_EQ(ScriptTools::Summary(1, {}), "1 script sem erro.");
}

TEST_F(ScriptChecksTest, ListingTakesOnlyTheFolderOwnScripts) {
    for (const char* name : {"scripts/b.qsl", "scripts/a.qsl", "scripts/Z.qsl", "scripts/c.QSL",
                             "scripts/sub/d.qsl", "scripts/nota.txt"}) {
        Write(name, "modulo M\n");
    }
    // The tools have a workingFolder of their own beside the editor's, so tests that call them
    // directly set it first.
    editor.scripts.tools.workingFolder = dir.Path();
    std::vector<std::string> names;
    for (const auto& path : editor.scripts.tools.Scripts())
        names.push_back(path.filename().string());
    // The order is by byte value, so "Z" comes before "a". The ending is matched by case, which
    // drops c.QSL, and sub/ is not entered.
    EXPECT_EQ(names, (std::vector<std::string>{"Z.qsl", "a.qsl", "b.qsl"}));
}

TEST_F(ScriptChecksTest, ImportsAreFollowedInsideTheScriptsFolderOnly) {
    editor.scripts.tools.workingFolder = dir.Path();
    // This file really exists one level above scripts/, so "../segredo" would find it if the name
    // were simply joined to the folder.
    Write("segredo.qsl", "modulo Segredo\n");
    // An error in an imported file is listed once, under that file.
    Write("scripts/a.qsl", "modulo A\nimportar \"b\"\n");
    Write("scripts/b.qsl", "modulo B\nfuncao (\n");
    std::vector<ScriptIssue> issues = editor.scripts.tools.Check();
    ASSERT_FALSE(issues.empty());
    // a.qsl only imports the broken file, so no issue may be listed under its own name.
    for (const ScriptIssue& issue : issues) {
        EXPECT_EQ(issue.Describe().rfind("b.qsl:", 0), 0u) << issue.Describe();
    }
    // Names that would leave the folder never read a file.
    for (const char* bad : {"../segredo", "sub/x", "c:x", "..", "a\\b"}) {
        // b.qsl is rewritten for each name and is valid apart from the import. The literal "a\\b"
        // puts a single backslash in the script.
        Write("scripts/b.qsl", std::string("modulo B\nimportar \"") + bad + "\"\n");
        issues = editor.scripts.tools.Check();
        bool refused = false;
        for (const ScriptIssue& issue : issues) {
            if (issue.message.find("nao achei") != std::string::npos) refused = true;
        }
        EXPECT_TRUE(refused) << bad;
    }
}

#ifndef _WIN32
// An import named by a FIFO in the scripts folder is not found, at once: the
// check never waits on it for a writer.
TEST_F(ScriptChecksTest, AnImportThatIsAFifoIsNotWaitedOn) {
    editor.scripts.tools.workingFolder = dir.Path();
    Write("scripts/a.qsl", "modulo A\nimportar \"canal\"\n");
    // The name matches what the import "canal" looks for. Opening a FIFO to read normally blocks
    // until something opens it to write.
    const std::filesystem::path fifo = dir.Path() / "scripts" / "canal.qsl";
    ASSERT_TRUE(test::MakeFifo(fifo));
    std::vector<ScriptIssue> issues;
    EXPECT_TRUE(test::ReturnsBesideFifo(
        fifo, [&] { return editor.scripts.tools.Check(); }, issues))
        << "the check waited on the FIFO";
    bool missing = false;
    for (const ScriptIssue& issue : issues) {
        if (issue.message.find("nao achei") != std::string::npos) missing = true;
    }
    EXPECT_TRUE(missing);
}
#endif

TEST_F(ScriptChecksTest, CyclesAreReportedAndTheMarkIsIgnored) {
    editor.scripts.tools.workingFolder = dir.Path();
    Write("scripts/a.qsl", "modulo A\nimportar \"b\"\n");
    Write("scripts/b.qsl", "modulo B\nimportar \"a\"\n");
    const std::vector<ScriptIssue> issues = editor.scripts.tools.Check();
    std::size_t cycles = 0;
    for (const ScriptIssue& issue : issues) {
        if (issue.message.find("ciclo") != std::string::npos) ++cycles;
    }
    // Only a lower bound, since the cycle may be reported from a.qsl, from b.qsl or from both.
    EXPECT_GE(cycles, 1u) << "an import cycle must not vanish from the check";
    // A byte-order mark changes nothing; exactly the mark is an empty file.
    Write("scripts/a.qsl", "\xEF\xBB\xBFmodulo A\n");
    // Breaks the cycle too, so that the two checks below differ only by the mark in a.qsl.
    Write("scripts/b.qsl", "modulo B\n");
    const std::vector<ScriptIssue> marked = editor.scripts.tools.Check();
    Write("scripts/a.qsl", "modulo A\n");
    const std::vector<ScriptIssue> plain = editor.scripts.tools.Check();
    ASSERT_EQ(marked.size(), plain.size());
    for (std::size_t i = 0; i < marked.size(); ++i) {
        // Describe includes line and column, so a mark read as text would show as an extra issue
        // or a shifted position.
        EXPECT_EQ(marked[i].Describe(), plain[i].Describe());
    }
}

TEST_F(ScriptChecksTest, ConsoleReadsReportNewLinesAfterStartUp) {
    Write("replays/console.txt", "velho\n");
    // The first read takes what is already in the file as old and reports nothing. The second
    // finds no change and is silent as well.
    editor.ReadScriptConsole(*ctx, false);
    EXPECT_TRUE(editor.messages.empty());
    editor.ReadScriptConsole(*ctx, false);
    EXPECT_TRUE(editor.messages.empty());

    Write("replays/console.txt", "um\r\ndois\ntres\n");
    editor.ReadScriptConsole(*ctx, false);
    // Lines are logged in file order and the heading last, so from the newest entry down the
    // heading comes first and the lines run backwards.
    EXPECT_EQ(Log(), (std::vector<std::string>{"A partida escreveu 3 linhas (replays/console.txt):",
                                               "tres", "dois", "um"}));

    std::string twenty;
    for (int i = 1; i <= 20; ++i) twenty += "linha " + std::to_string(i) + "\n";
    Write("replays/console.txt", twenty);
    editor.messages.clear();
    editor.ReadScriptConsole(*ctx, false);
    // One heading plus the last 8 lines. Of 20 lines those are 13 to 20, so index 1 holds 20 and
    // index 8 holds 13.
    ASSERT_EQ(editor.messages.size(), 9u);
    EXPECT_EQ(editor.status,
              "A partida escreveu 20 linhas (replays/console.txt), as 8 ultimas abaixo:");
    EXPECT_EQ(editor.messages[1].text, "linha 20");
    EXPECT_EQ(editor.messages[8].text, "linha 13");

    // Text without a final line feed still counts as one line.
    Write("replays/console.txt", "so uma");
    editor.ReadScriptConsole(*ctx, true);
    EXPECT_EQ(editor.status, "A partida escreveu 1 linha (replays/console.txt):");

    std::filesystem::remove(dir.Path() / "replays" / "console.txt");
    editor.ReadScriptConsole(*ctx, true);
    EXPECT_EQ(editor.status,
              "A ultima partida nao escreveu nada. `escreva` vai para replays/console.txt.");
}

#ifndef _WIN32
TEST_F(ScriptChecksTest, ReplayPollingReportsTheFinishedVerification) {
    qc::ReplayReport report;
    // The status below shows 1200 ticks as 20,0 s, which is 60 ticks a second.
    report.ticks = 1200;
    report.checkpoints = 12;
    const std::filesystem::path prepared = dir.Path() / "pronto.txt";
    ASSERT_TRUE(qc::WriteReplayReport(prepared, report));
    const std::filesystem::path play = dir.Path() / "quorin_play";
    Write("quorin_play", "#!/bin/sh\n[ \"$1\" = --reproduzir ] || exit 9\nsleep 0.2\ncp '" +
                             prepared.string() + "' \"$4\"\n");
    std::filesystem::create_directories(dir.Path() / "run");
    std::filesystem::permissions(dir.Path() / "run", std::filesystem::perms::owner_all);
    // Moves the verification's working files under the test folder, where the test can later see
    // that run/quorin was left empty.
    test::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", (dir.Path() / "run").string());
    // The script was written as plain bytes and needs the execute permission before Verify can
    // start it.
    std::filesystem::permissions(play, std::filesystem::perms::owner_all);
    // Only the last extension is dropped for display, so the status names "partida.v2".
    const std::filesystem::path replay = dir.Path() / "partida.v2.replay";
    Write("partida.v2.replay", "x");

    std::string error;
    ASSERT_TRUE(editor.replays.Verify(play, replay, error)) << error;
    EXPECT_FALSE(editor.replays.pending.empty());
    const std::string before = editor.status;
    editor.PollReplays();
    EXPECT_EQ(editor.status, before);  // still running
    // Waits at most 200 times 20 ms, about 4 seconds, and ends as soon as pending is empty.
    for (int i = 0; i < 200 && !editor.replays.pending.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        editor.PollReplays();
    }
    EXPECT_TRUE(editor.replays.pending.empty());
    EXPECT_EQ(editor.status,
              "Replay partida.v2 confere: 1200 ticks (20,0 s) e 12 checkpoints reproduzidos "
              "igual à gravação.");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "run" / "quorin"));

    // A runtime that ends without a report still gives a sentence.
    Write("quorin_play", "#!/bin/sh\nexit 3\n");
    // The same replays object takes a second verification once the first has been collected by
    // polling.
    ASSERT_TRUE(editor.replays.Verify(play, replay, error)) << error;
    for (int i = 0; i < 200 && !editor.replays.pending.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        editor.PollReplays();
    }
    EXPECT_EQ(editor.status,
              "A verificação do replay partida.v2 não terminou: o jogo terminou (código 3) sem "
              "relatório: o relatorio da verificacao nao foi escrito.");
    qc::ReplayReport none;
    std::filesystem::path path;
    // With nothing pending, Poll returns false.
    EXPECT_FALSE(editor.replays.Poll(none, path));
}
#endif

}  // namespace
}  // namespace quorin::editor
