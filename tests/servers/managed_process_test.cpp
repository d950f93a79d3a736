/*
 * Runs real shell commands through ManagedProcess and checks the lines, exit codes and process
 * states that come back. A typical test calls Start, waits with a time limit so that a hang
 * becomes a failure, then reads the exit code and takes the output. Effects that the kernel
 * finishes in its own time are polled with Eventually. One test changes the SIGCHLD action of the
 * whole test process and another forks it, so the order of steps inside those two matters.
 */
#include "servers/managed_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using quorin::core::platform::ManagedProcess;

const std::filesystem::path Shell = "/bin/sh";

// Polls for about 5 seconds (250 tries, 20 ms apart) and asks once more after the last sleep, so a
// change during that sleep still counts.
bool Eventually(const std::function<bool()>& test) {
    for (int i = 0; i < 250; ++i) {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return test();
}

TEST(ManagedProcessTest, SplitsLinesAtLineFeedsAndDropsOneCarriageReturn) {
    ManagedProcess::State state;
    state.Take("abc\r", 4);  // the line end arrives in two reads
    EXPECT_TRUE(state.lines.empty());
    // The first line feed ends the "abc\r" kept from the earlier read, and its carriage return
    // goes. The one inside "x\ry" stays, and the two bare line feeds give two empty lines.
    state.Take("\nx\ry\n\n\nre", 9);
    EXPECT_EQ(state.lines, (std::vector<std::string>{"abc", "x\ry", "", ""}));
    EXPECT_EQ(state.partial, "re");
    // The kept "re" becomes "re\r\r" before the line feed; one carriage return is dropped and the
    // other remains.
    state.Take("\r\r\n", 3);
    EXPECT_EQ(state.lines.back(), "re\r");
}

TEST(ManagedProcessTest, DeliversTheUnterminatedLastLineOnceTheEndIsSeen) {
    ManagedProcess child;
    std::string error;
    // The doubled backslashes leave the escapes to the shell's printf. "rest" gets no line feed,
    // so it can come out as a line only through the end of the stream.
    ASSERT_TRUE(child.Start(Shell, {"-c", "printf 'abc\\r\\nrest'; exit 3"}, {}, error)) << error;
    EXPECT_TRUE(child.Wait(10));
    EXPECT_EQ(child.ExitCode(), 3);
    EXPECT_EQ(child.TakeOutput(), (std::vector<std::string>{"abc", "rest"}));
    EXPECT_TRUE(child.TakeOutput().empty());
}

TEST(ManagedProcessTest, ExitCodeIsMinusOneWhileRunningAndWaitZeroDoesNotPause) {
    ManagedProcess child;
    std::string error;
    // `read` blocks on standard input, which keeps the child alive until SendLine below releases
    // it.
    ASSERT_TRUE(child.Start(Shell, {"-c", "read x; exit 4"}, {}, error)) << error;
    EXPECT_EQ(child.ExitCode(), -1);
    for (double seconds : {0.0, -1.0}) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(child.Wait(seconds));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(child.Running());
    EXPECT_TRUE(child.SendLine("fim"));
    EXPECT_TRUE(child.Wait(10));
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.ExitCode(), 4);
    EXPECT_FALSE(child.SendLine("tarde"));
}

TEST(ManagedProcessTest, StartRefusesWhileTheChildRunsAndForgetsTheOldRunAfterIt) {
    ManagedProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(Shell, {"-c", "echo um; read x"}, {}, error)) << error;
    const std::uint64_t first = child.Pid();
    EXPECT_FALSE(child.Start(Shell, {"-c", "true"}, {}, error));
    EXPECT_EQ(error, "o processo anterior ainda esta rodando");
    EXPECT_EQ(child.Pid(), first);
    EXPECT_TRUE(child.RequestStop(10));  // "parar" is a line for `read`
    error.clear();
    ASSERT_TRUE(child.Start(Shell, {"-c", "echo dois"}, {}, error)) << error;
    EXPECT_NE(child.Pid(), first);
    EXPECT_TRUE(child.Wait(10));
    // "um" was not taken after the first run, so its absence here shows that Start discards old
    // output.
    EXPECT_EQ(child.TakeOutput(), std::vector<std::string>{"dois"});
}

TEST(ManagedProcessTest, StartFailuresAndCallsWithoutAChild) {
    ManagedProcess child;
    std::string error;
    EXPECT_FALSE(child.Start("/nao/existe/servidor", {}, {}, error));
    EXPECT_EQ(error, "o executavel nao existe: /nao/existe/servidor");
    // /tmp exists but is a folder, and it gets the same answer as a missing path.
    EXPECT_FALSE(child.Start("/tmp", {}, {}, error));
    EXPECT_EQ(error, "o executavel nao existe: /tmp");
    // With no child there is nothing to wait for, so both calls report success, while the exit
    // code stays at -1 as for a running child.
    EXPECT_TRUE(child.RequestStop(1));
    EXPECT_TRUE(child.Wait(1));
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.ExitCode(), -1);
    EXPECT_EQ(child.Pid(), 0u);
}

TEST(ManagedProcessTest, RunsInTheWorkingFolderOrOurs) {
    quorin::test::TempDir dir;
    ManagedProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(Shell, {"-c", "pwd"}, dir.Path(), error)) << error;
    ASSERT_TRUE(child.Wait(10));
    // The path is made canonical because the temporary folder may be reached through a link that
    // `pwd` resolves.
    EXPECT_EQ(child.TakeOutput(),
              std::vector<std::string>{std::filesystem::canonical(dir.Path()).string()});
    ASSERT_TRUE(child.Start(Shell, {"-c", "pwd"}, {}, error)) << error;
    ASSERT_TRUE(child.Wait(10));
    EXPECT_EQ(child.TakeOutput(),
              std::vector<std::string>{std::filesystem::current_path().string()});
}

TEST(ManagedProcessTest, AnExitStatusTheSystemCannotTellIsUnknownNotClean) {
    // With SIGCHLD ignored the kernel drops the child's status at its end.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
    ManagedProcess child;
    std::string error;
    // The results are kept and judged after the old action is back: an ASSERT that returned
    // earlier would leave SIGCHLD ignored for later tests.
    const bool started = child.Start(Shell, {"-c", "exit 0"}, {}, error);
    const bool ended = started && child.Wait(10);
    const std::int32_t code = child.ExitCode();
    ::sigaction(SIGCHLD, &before, nullptr);
    ASSERT_TRUE(started) << error;
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, ManagedProcess::UnknownExitCode);
}

TEST(ManagedProcessTest, NoDescriptorOfOursReachesTheChild) {
    // Inheritable on purpose, and above what the shell opens while it lists.
    const int open = ::dup2(::open("/dev/null", O_RDONLY | O_CLOEXEC), 57);
    ASSERT_EQ(open, 57);
    ManagedProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(Shell, {"-c", "cd /proc/$$/fd && echo *"}, {}, error)) << error;
    ASSERT_TRUE(child.Wait(10));
    ::close(open);
    const std::vector<std::string> lines = child.TakeOutput();
    ASSERT_EQ(lines.size(), 1u);
    // 0, 1 and 2, and at most the shell's own handle on the folder it lists.
    EXPECT_TRUE(lines[0] == "0 1 2" || lines[0] == "0 1 2 3") << lines[0];
}

TEST(ManagedProcessTest, KillEndsTheWholeGroupAndTheDestructorLeavesNoZombie) {
    std::uint64_t pid = 0;
    std::uint64_t grandchild = 0;
    {
        ManagedProcess child;
        std::string error;
        // The shell prints the id of its background sleep and waits, so the group holds two
        // processes.
        ASSERT_TRUE(child.Start(Shell, {"-c", "sleep 30 & echo $!; wait"}, {}, error)) << error;
        pid = child.Pid();
        ASSERT_TRUE(Eventually([&] {
            const std::vector<std::string> lines = child.TakeOutput();
            if (!lines.empty()) grandchild = std::stoull(lines[0]);
            return grandchild != 0;
        }));
        child.Kill();
        EXPECT_FALSE(child.Running());
        EXPECT_EQ(child.ExitCode(), 1);
        // The sleep is the shell's child, not ours, so its end is not collected by us and may show
        // a little later.
        EXPECT_TRUE(Eventually([&] { return !quorin::core::platform::ProcessAlive(grandchild); }));

        ASSERT_TRUE(child.Start(Shell, {"-c", "sleep 30"}, {}, error)) << error;
        pid = child.Pid();
    }
    int status = 0;
    // -1 with ECHILD means no such child is left. A zombie would give its id, and a running child
    // 0.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(quorin::core::platform::ProcessAlive(pid));
}

TEST(ManagedProcessTest, AChildThatEndsWithTheToolDiesWithIt) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The fork plays the tool, so that this process outlives it and can watch what happens to the
    // sleep.
    const pid_t tool = ::fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
        ManagedProcess child;
        child.endWithParent = true;
        std::string error;
        std::uint64_t pid = 0;
        if (child.Start("/bin/sleep", {"30"}, {}, error)) pid = child.Pid();
        // The id is written even when Start failed; the 0 then reaches the check in the parent.
        ssize_t ignored = ::write(report[1], &pid, sizeof pid);
        (void)ignored;
        ::_exit(0);  // no destructor: the kernel must end the child
    }
    ::close(report[1]);
    std::uint64_t pid = 0;
    // Our write end is closed by now, so a tool that dies without writing gives a short read
    // instead of a hang.
    ASSERT_EQ(::read(report[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    ::close(report[0]);
    int status = 0;
    ::waitpid(tool, &status, 0);
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(Eventually([&] { return !quorin::core::platform::ProcessAlive(pid); }));
    quorin::core::platform::KillProcess(pid);
}

TEST(ManagedProcessTest, ProcessAliveAndKillProcessById) {
    ManagedProcess child;
    std::string error;
    ASSERT_TRUE(child.Start("/bin/sleep", {"30"}, {}, error)) << error;
    const std::uint64_t pid = child.Pid();
    EXPECT_TRUE(quorin::core::platform::ProcessAlive(pid));
    EXPECT_TRUE(quorin::core::platform::KillProcess(pid));
    EXPECT_FALSE(quorin::core::platform::ProcessAlive(pid));
    // The kill went past the object, yet Wait still sees the end and the code is 1, as after Kill.
    EXPECT_TRUE(child.Wait(5));
    EXPECT_EQ(child.ExitCode(), 1);
    // Gone and collected: nothing to end.
    EXPECT_TRUE(quorin::core::platform::KillProcess(pid));
    // 0 is what Pid gives without a child, and for kill(2) it would mean the caller's own group,
    // so it must be refused.
    EXPECT_FALSE(quorin::core::platform::ProcessAlive(0));
    EXPECT_FALSE(quorin::core::platform::KillProcess(0));
}

}  // namespace
