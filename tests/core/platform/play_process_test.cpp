#include "core/platform/play_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "tests/core/platform/stand_in_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::Lines;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;

namespace {

const fs::path kStandIn = QUORIN_STAND_IN_PLAY;

// Polls for up to 1000 rounds of 10 ms, about ten seconds. The ASSERT leaves just this helper when
// it fails; the calling test carries on.
void AwaitFile(const fs::path& file) {
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) ::usleep(10000);
    ASSERT_TRUE(fs::exists(file));
}

}  // namespace

TEST(PlayProcess, HiddenMapRunPassesTheArgumentsAndExitCode) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::create_directories(dir / "meu jogo" / "maps");
    // The map is given as a relative path, so the folder has to change before Start. It changes
    // back before the child is collected, and the record must still name the map by its full path.
    fs::current_path(dir / "meu jogo");
    const fs::path record = dir / "registro.txt";
    PlayProcess play;
    std::string message = "intocada";
    ASSERT_TRUE(play.Start(kStandIn, fs::path("maps/vale verde.scene"), message, true,
                           {"--registro", record.string(), "--sair", "7"}));
    fs::current_path(before);
    EXPECT_EQ(message, "intocada");
    EXPECT_NE(play.processId, 0u);
    // While the child has not been collected, the exit code reads -1 and the process id is not
    // zero. After Wait the two swap roles: the code is 7 and the id is 0.
    EXPECT_EQ(play.exitCode, -1);
    ASSERT_TRUE(play.Wait(-1));
    EXPECT_EQ(play.exitCode, 7);
    EXPECT_EQ(play.processId, 0u);
    EXPECT_FALSE(play.Running());

    const std::vector<std::string> lines = Lines(ReadFileBytes(record));
    // The record starts with the working folder and the program, then has one line per argument. A
    // hidden run puts --oculta and --quadros 90 between the map and the caller's own arguments.
    const std::vector<std::string> expected = {
        (dir / "meu jogo").string(),  // the caller's working folder at the start
        kStandIn.string(),
        "--mapa",
        (dir / "meu jogo" / "maps" / "vale verde.scene").string(),
        "--oculta",
        "--quadros",
        "90",
        "--registro",
        record.string(),
        "--sair",
        "7",
        "saida:nula",  // a hidden child's console output goes nowhere
    };
    EXPECT_EQ(lines, expected);
}

TEST(PlayProcess, VisibleRunWithArgumentList) {
    TempDir dir;
    const fs::path record = dir / "r.txt";
    PlayProcess play;
    std::string message;
    ASSERT_TRUE(play.Start(kStandIn, {"--registro", record.string(), "com espaço", "a\"b"}, message,
                           false));
    ASSERT_TRUE(play.Wait(10000));
    EXPECT_EQ(play.exitCode, 0);
    const std::vector<std::string> lines = Lines(ReadFileBytes(record));
    // Seven lines are the folder, the program, four arguments and the output mark, so the third
    // argument stands at index 4.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "com espaço");
    EXPECT_EQ(lines[5], "a\"b");
    EXPECT_EQ(lines[6], "saida:herdada");
    EXPECT_EQ(PlayMapArguments("/m.scene", false, {"x"}),
              (std::vector<std::string>{"--mapa", "/m.scene", "x"}));
}

TEST(PlayProcess, SecondStartStopAndWait) {
    TempDir dir;
    const fs::path ready = dir / "pronto.txt";
    PlayProcess play;
    std::string message;
    // The child is told to leave with 3, yet 0 is expected after Stop, so the code shows which way
    // it ended.
    ASSERT_TRUE(play.Start(kStandIn, {"--esperar", "--sair", "3", "--registro", ready.string()},
                           message, true));
    const std::uint32_t first = play.processId;
    // A refused second start must leave the running child alone, hence the comparison of process
    // ids.
    EXPECT_FALSE(play.Start(kStandIn, {}, message, true));
    EXPECT_EQ(message, "Um teste já está aberto. Feche-o ou use Parar teste.");
    EXPECT_EQ(play.processId, first);

    const auto t0 = std::chrono::steady_clock::now();
    // A wait of 0 only asks and one of 50 ms runs out; both report false with the child still
    // alive. The five-second bound leaves room for a slow machine.
    EXPECT_FALSE(play.Wait(0));
    EXPECT_FALSE(play.Wait(50));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(play.Running());

    // Ask only once it listens for the request (it records after that).
    AwaitFile(ready);
    play.Stop();
    ASSERT_TRUE(play.Wait(10000));
    EXPECT_EQ(play.exitCode, 0);  // it honoured the request and closed itself
}

TEST(PlayProcess, AChildEndedBySignalReportsOne) {
    PlayProcess play;
    std::string message;
    // A program without a handler is ended by the request itself.
    ASSERT_TRUE(play.Start("/bin/sleep", {"30"}, message, true));
    // The sleep would last 30 seconds and the wait allows 10, so the wait succeeds only if the
    // request ended the child early.
    play.Stop();
    ASSERT_TRUE(play.Wait(10000));
    EXPECT_EQ(play.exitCode, 1);

    // A child that ignores the request keeps running until it is forced.
    TempDir dir;
    const fs::path ready = dir / "pronto.txt";
    // The same object starts a second child, which works because the first one was collected by
    // Wait.
    ASSERT_TRUE(play.Start(kStandIn, {"--esperar", "--teimoso", "--registro", ready.string()},
                           message, true));
    AwaitFile(ready);
    play.Stop();
    EXPECT_FALSE(play.Wait(200));
    ASSERT_TRUE(play.Running());
    // Must hold before the kill below: a process id of 0 would send SIGKILL to the test's own
    // process group.
    ASSERT_NE(play.processId, 0u);
    ::kill(static_cast<pid_t>(play.processId), SIGKILL);
    ASSERT_TRUE(play.Wait(10000));
    EXPECT_EQ(play.exitCode, 1);
}

TEST(PlayProcess, IdleAndMissingExecutable) {
    PlayProcess idle;
    // With no child there is nothing to wait for, so even -1, which has no time limit, returns
    // true at once.
    EXPECT_TRUE(idle.Wait(0));
    EXPECT_TRUE(idle.Wait(-1));
    EXPECT_FALSE(idle.Running());
    idle.Stop();
    EXPECT_EQ(idle.exitCode, -1);

    TempDir dir;
    std::string message;
    // A folder exists at this path but is no program, so it counts as missing.
    EXPECT_FALSE(idle.Start(dir.Path(), {}, message, false));
    EXPECT_EQ(message, "Executável do jogo ausente. Execute Compilar.cmd.");
    EXPECT_FALSE(idle.Start(dir / "quorin_play.exe", fs::path("m.scene"), message, true, {}));
    EXPECT_EQ(message, "Executável do jogo ausente. Execute Compilar.cmd.");

    quorin::test::WriteFileBytes(dir / "texto", "sem permissão de execução");
    // The file exists and so passes the check for a missing program. The start itself then fails,
    // and the message carries the system's error number, 13 for denied permission on Linux.
    fs::permissions(dir / "texto", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(idle.Start(dir / "texto", {}, message, false));
    EXPECT_EQ(message, "Não foi possível abrir o jogo (erro 13).");
    EXPECT_EQ(idle.processId, 0u);
}

TEST(PlayProcess, ExeNameFallsBackToTheBareProgram) {
    TempDir dir;
    fs::copy_file(kStandIn, dir / "quorin_play");
    PlayProcess play;
    std::string message;
    // Only the bare name exists in the folder; exit code 4 proves that the copy really ran.
    ASSERT_TRUE(play.Start(dir / "quorin_play.exe", {"--sair", "4"}, message, true));
    ASSERT_TRUE(play.Wait(10000));
    EXPECT_EQ(play.exitCode, 4);
}

TEST(PlayProcess, DestructorAsksTheChildToClose) {
    TempDir dir;
    const fs::path record = dir / "r.txt";
    std::uint32_t pid = 0;
    {
        PlayProcess play;
        std::string message;
        ASSERT_TRUE(
            play.Start(kStandIn, {"--esperar", "--registro", record.string()}, message, true));
        pid = play.processId;
        // The child must be listening before the scope ends, since the destructor sends its
        // request right there.
        AwaitFile(record);
    }
    ASSERT_NE(pid, 0u);
    // The child leaves on its own; its status is collected in the background.
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        // Signal 0 only asks whether the process exists. An ended child that nobody has collected
        // still exists, so a failure here shows that its status was collected too.
        gone = ::kill(static_cast<pid_t>(pid), 0) != 0;
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}
