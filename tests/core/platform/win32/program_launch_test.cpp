// Starting programs on Windows: words reach the child exactly through the
// quoted UTF-16 command line, helper runs hand back their output and exit
// code, and the runtime child is watched, waited for and asked to close.

#include "core/platform/program_launch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "core/platform/play_process.h"
#include "tests/core/platform/stand_in_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::AwaitRecord;
using quorin::test::CopyStandIn;
using quorin::test::TempDir;

namespace {

// On Windows a path built from plain char text is read in the system's narrow encoding. The
// char8_t overload makes it UTF-8, so the accents survive on any machine.
fs::path U8(const char8_t* text) { return fs::path(text); }

// The way back: the UTF-8 bytes of the path copied into a plain string, the form in which words
// are handed to the launcher and read from the record.
std::string Text(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

TEST(LaunchProgram, WordsReachTheProgramExactlyInItsOwnFolder) {
    TempDir dir;
    const fs::path folder = dir.Path() / U8(u8"pasta com espaço");
    const fs::path program = CopyStandIn(folder, "jogo.exe");
    const fs::path record = dir.Path() / U8(u8"registro ção.txt");
    // Each odd word strains a different quoting rule: inner quotes with spaces, a final backslash
    // that could escape the closing quote, backslashes right before a quote, an empty word that
    // vanishes unless quoted, characters a command shell would act on, and text outside Latin
    // letters.
    const std::vector<std::string> words = {"--registro", Text(record), "a \"b\" c", "dir\\ com\\",
                                            "\\\\\"",     "",           "x&y|z",     "日本"};
    // The system's error code goes with a refusal: the one seen in a whole
    // run has not been reproduced since.
    ASSERT_TRUE(LaunchProgram(program, words, {})) << "GetLastError " << ::GetLastError();
    // The record holds the working folder, the program's own name, the words and a last line about
    // the window. Eight words therefore give 11 lines, and word i sits on line i + 2.
    const std::vector<std::string> lines = AwaitRecord(record);
    ASSERT_EQ(lines.size(), words.size() + 3);
    // The empty working folder passed above makes the child run in the folder of its program. The
    // comparison asks whether both paths name the same folder, so a different spelling does not
    // matter.
    EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(lines[0].begin(), lines[0].end())), folder));
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(lines[i + 2], words[i]) << i;

    // The quoted-text form with a working folder of the caller's choice.
    const fs::path second = dir.Path() / "segundo.txt";
    ASSERT_TRUE(
        LaunchProgram(program, "--registro \"" + Text(second) + "\" \"um dois\"", dir.Path()))
        << "GetLastError " << ::GetLastError();
    const std::vector<std::string> again = AwaitRecord(second);
    ASSERT_GE(again.size(), 4u);
    EXPECT_TRUE(
        fs::equivalent(fs::path(std::u8string(again[0].begin(), again[0].end())), dir.Path()));
    EXPECT_EQ(again[4], "um dois");
}

TEST(LaunchProgram, RefusesWhatCannotTravelAndMissingPrograms) {
    TempDir dir;
    const fs::path program = CopyStandIn(dir.Path(), "jogo.exe");
    // The explicit length 3 keeps the null inside the string. A Windows command line ends at its
    // first null, so such a word would arrive cut and is refused instead.
    EXPECT_FALSE(LaunchProgram(program, std::vector<std::string>{std::string("a\0b", 3)}, {}));
    // These bytes are not valid UTF-8 and have no exact UTF-16 form, so the launch is refused
    // rather than sent with replaced characters.
    EXPECT_FALSE(LaunchProgram(program, std::vector<std::string>{"\xff\xfe"}, {}));
    EXPECT_FALSE(LaunchProgram(dir.Path() / "nao_existe.exe", std::vector<std::string>{}, {}));
    // The helper run has the same limit on words but reports it through `started`, since it
    // returns a record and not a bool.
    const ProgramRun run = RunProgram(Text(program), {std::string("a\0b", 3)}, 16);
    EXPECT_FALSE(run.started);
}

TEST(RunProgram, CapturesOutputAndExitCodeWithinTheLimit) {
    TempDir dir;
    const fs::path program = CopyStandIn(dir.Path(), "jogo.exe");
    const fs::path record = dir.Path() / "r.txt";
    const ProgramRun run =
        RunProgram(Text(program), {"--registro", Text(record), "--sair", "7"}, 16);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_FALSE(run.outputCut);

    // cmd.exe is found on the search path; its output is cut at the limit.
    const ProgramRun echo = RunProgram("cmd", {"/c", "echo", "0123456789abcdef"}, 8);
    ASSERT_TRUE(echo.started);
    EXPECT_EQ(echo.exitCode, 0);
    // The 16 digits and the line end exceed the limit of 8, so the first 8 bytes are kept. The
    // exit code is still 0: cutting the output does not make the run a failure.
    EXPECT_TRUE(echo.outputCut);
    EXPECT_EQ(echo.output, "01234567");

    const ProgramRun missing = RunProgram("nao_existe_programa_quorin", {}, 16);
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error, 0);
}

TEST(PlayProcess, HiddenMapRunPassesTheArgumentsAndExitCode) {
    TempDir dir;
    const fs::path program = CopyStandIn(dir.Path() / "bin", "quorin_play.exe");
    const fs::path record = dir.Path() / "mapa registro.txt";
    PlayProcess play;
    std::string message = "antes";
    ASSERT_TRUE(play.Start(program, dir.Path() / "mapa 1.scene", message, true,
                           {"--registro", Text(record), "--sair", "3"}))
        << message;
    // A start that succeeds leaves the caller's message as it was, unlike one that is refused,
    // which writes its reason there.
    EXPECT_EQ(message, "antes");
    // While the child has not been seen to end, the exit code reads -1. Wait stores the real code
    // and sets the process id back to 0.
    EXPECT_EQ(play.exitCode, -1);
    EXPECT_NE(play.processId, 0u);
    EXPECT_TRUE(play.Wait(-1));
    EXPECT_EQ(play.exitCode, 3);
    EXPECT_EQ(play.processId, 0u);
    const std::vector<std::string> lines = AwaitRecord(record);
    // Start puts the map first, as an absolute path, then the options of the hidden run, and the
    // caller's extra words last. These 9 words give 12 lines in the record.
    const std::vector<std::string> expected = {
        "--mapa",     Text(fs::absolute(dir.Path() / "mapa 1.scene")),
        "--oculta",   "--quadros",
        "90",         "--registro",
        Text(record), "--sair",
        "3"};
    ASSERT_EQ(lines.size(), expected.size() + 3);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i + 2], expected[i]) << i;
}

TEST(PlayProcess, SecondStartStopWaitAndStubbornChild) {
    TempDir dir;
    const fs::path program = CopyStandIn(dir.Path(), "quorin_play.exe");
    const fs::path record = dir.Path() / "r.txt";
    PlayProcess play;
    std::string message;
    // With no child there is nothing to wait for and the answer is true, so false means that a
    // child is still running.
    EXPECT_TRUE(play.Wait(0));
    play.Stop();  // idle: nothing happens
    ASSERT_TRUE(play.Start(program, {"--registro", Text(record), "--esperar"}, message, false));
    const std::vector<std::string> lines = AwaitRecord(record);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back(), "janela:sim");
    const std::uint32_t first = play.processId;
    // A second start while the child runs is refused with a message and leaves the first child
    // watched, as its unchanged id shows.
    EXPECT_FALSE(play.Start(program, {}, message, false));
    EXPECT_EQ(message, "Um teste já está aberto. Feche-o ou use Parar teste.");
    EXPECT_EQ(play.processId, first);
    // A wait of 0 just asks whether the child has ended, without blocking.
    EXPECT_FALSE(play.Wait(0));
    play.Stop();
    EXPECT_TRUE(play.Wait(20000));
    EXPECT_EQ(play.exitCode, 0);

    // A child that ignores the request keeps running and is reported so.
    const fs::path stubborn = dir.Path() / "s.txt";
    // Once the earlier child was seen to end, the same object can start another. This one swallows
    // the close message, so Stop has no effect on it.
    ASSERT_TRUE(play.Start(program, {"--registro", Text(stubborn), "--esperar", "--teimoso"},
                           message, true));
    ASSERT_EQ(AwaitRecord(stubborn).back(), "janela:sim");
    play.Stop();
    EXPECT_FALSE(play.Wait(300));
    EXPECT_TRUE(play.Running());
    // Ended here so it does not outlive the test.
    HANDLE child = ::OpenProcess(PROCESS_TERMINATE, FALSE, play.processId);
    // The id is still valid here because the wait that ran out of time did not clear it.
    ASSERT_NE(child, nullptr);
    ::TerminateProcess(child, 9);
    ::CloseHandle(child);
    EXPECT_TRUE(play.Wait(20000));
    // The 9 is the code given to TerminateProcess, so Wait reports a forced end like any other
    // exit.
    EXPECT_EQ(play.exitCode, 9);
}

TEST(PlayProcess, MissingExecutableAndExeFallback) {
    TempDir dir;
    PlayProcess play;
    std::string message;
    // A folder exists on disk but is not a program, and gets the same answer as a file that is
    // missing.
    EXPECT_FALSE(play.Start(dir.Path(), {}, message, false));
    EXPECT_EQ(message, "Executável do jogo ausente. Execute Compilar.cmd.");
    EXPECT_FALSE(play.Start(dir.Path() / "nada.exe", {}, message, false));
    EXPECT_EQ(message, "Executável do jogo ausente. Execute Compilar.cmd.");
    EXPECT_EQ(play.processId, 0u);
}
