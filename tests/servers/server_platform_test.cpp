/*
 * Exercises the servers' platform layer against real system objects: pipes, a signal, loopback
 * sockets, a forked process and this process's own environment. Socket and lock calls are judged
 * by a status, 0 for success, 1 when another holder has the port or folder and 2 when the address
 * or folder cannot be used, and the error text is compared with it. Objects are often used again
 * after a refusal, so a failed call also has to leave them fit for the next one.
 */
#include "servers/server_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

using namespace quorin::server;

TEST(StopInput, RecognisesOnlyTheExactStopWord) {
    struct Case {
        std::string bytes;
        bool stop;
    };
    // The last three rows walk around the 256-byte cut. "parar" and 251 spaces fill the 256 bytes,
    // so "xyz" falls off and the spaces are trimmed; with 250 spaces the x is byte 256, survives
    // and spoils the match.
    const Case cases[] = {
        {"parar\n", true},
        {"parar\r\n", true},
        {"parar  \r \n", true},
        {"status\nparar\n", true},
        {" parar\n", false},
        {"PARAR\n", false},
        {"parar", false},  // no line end yet
        {"pararx\n", false},
        {"parar" + std::string(295, ' ') + "\n", true},     // cut to 256, then trimmed
        {"parar" + std::string(251, ' ') + "xyz\n", true},  // the x is past the cut
        {"parar" + std::string(250, ' ') + "x\n", false},
    };
    // Each row needs a fresh input, or the unfinished "parar" would run into the row after it.
    for (const Case& c : cases) {
        StopInput input;
        EXPECT_EQ(input.Feed(c.bytes.data(), c.bytes.size()), c.stop) << c.bytes.size();
    }
    StopInput split;
    EXPECT_FALSE(split.Feed("par", 3));
    EXPECT_TRUE(split.Feed("ar\n", 3));
}

TEST(StopInput, WatchesAPipeUntilItClosesAndIgnoresFiles) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    StopInput input;
    EXPECT_FALSE(input.Poll(ends[0]));  // nothing waiting: returns at once
    // The unfinished "par" has to outlive the Poll that takes it, since only the next write
    // completes the line.
    ASSERT_EQ(::write(ends[1], "status\npar", 10), 10);
    EXPECT_FALSE(input.Poll(ends[0]));
    ASSERT_EQ(::write(ends[1], "ar\n", 3), 3);
    EXPECT_TRUE(input.Poll(ends[0]));
    ::close(ends[1]);
    // A closed pipe ends the watching but is not itself a request to stop.
    EXPECT_FALSE(input.Poll(ends[0]));
    EXPECT_TRUE(input.done);
    ::close(ends[0]);

    quorin::test::TempDir dir;
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "entrada", "parar\n"));
    const int file = ::open((dir / "entrada").c_str(), O_RDONLY);
    StopInput fromFile;
    EXPECT_FALSE(fromFile.Poll(file));
    EXPECT_TRUE(fromFile.done);
    ::close(file);
}

TEST(StopRequest, SignalsAndTheProgramRaiseIt) {
    // The handlers go in before the raise, because an unhandled SIGTERM would end the test
    // program.
    InstallStopHandlers();
    IgnoreBrokenPipe();
    ASSERT_EQ(::raise(SIGTERM), 0);  // handled: the process goes on
    EXPECT_TRUE(StopRequested());
    RequestStop();
    EXPECT_TRUE(StopRequested());
}

TEST(ListenSocket, BindsHoldsThePortAloneAndRefusesBadAddresses) {
    ListenSocket first;
    std::string error;
    // Port 0 lets the system pick a free port, and the object then holds the picked number.
    ASSERT_EQ(first.Open(Endpoint{"127.0.0.1", 0}, error), 0) << error;
    ASSERT_NE(first.port, 0);
    ListenSocket second;
    EXPECT_EQ(second.Open(Endpoint{"127.0.0.1", first.port}, error), 1);
    EXPECT_EQ(error, "a porta 127.0.0.1:" + std::to_string(first.port) + " esta ocupada");
    EXPECT_FALSE(second.IsOpen());

    EXPECT_EQ(second.Open(Endpoint{"127.0.0.300", 1}, error), 2);
    EXPECT_EQ(error, "\"127.0.0.300\" nao e um endereco IPv4 desta maquina");
    EXPECT_EQ(second.Open(Endpoint{"::zz", 1}, error), 2);
    EXPECT_EQ(error, "\"::zz\" nao e um endereco IPv6 desta maquina");

    // Close keeps the number in the object, so a server could report or reopen the same port.
    const std::uint16_t held = first.port;
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(first.port, held);
    EXPECT_EQ(second.Open(Endpoint{"127.0.0.1", held}, error), 0) << error;
}

TEST(DataLock, OneHolderAtATimeAndNothingStaleAfterAProcessEnds) {
    quorin::test::TempDir dir;
    const auto folder = dir / "dados" / "a";
    DataLock first;
    std::string error;
    ASSERT_EQ(first.Acquire(folder, error), 0) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / ".instancia"));
    DataLock second;
    EXPECT_EQ(second.Acquire(folder, error), 1);
    EXPECT_EQ(error, "a pasta de dados " + folder.string() + " e de outra instancia em execucao");
    first.Release();
    ASSERT_EQ(second.Acquire(folder, error), 0) << error;
    second.Release();

    // A process that ends while holding the lock leaves nothing to clean up.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    // Both locks are released before the fork, so the child starts with no held lock. It leaves
    // through _exit, which skips destructors; otherwise its copy of the temporary folder object
    // would clean up under the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataLock held;
        std::string ignored;
        const char status = held.Acquire(folder, ignored) == 0 ? 'y' : 'n';
        (void)!::write(toParent[1], &status, 1);
        char wait;
        (void)!::read(toChild[0], &wait, 1);
        ::_exit(0);
    }
    char status = 0;
    // This read blocks until the child has tried the lock, so the Acquire below meets a lock
    // already held.
    ASSERT_EQ(::read(toParent[0], &status, 1), 1);
    EXPECT_EQ(status, 'y');
    EXPECT_EQ(first.Acquire(folder, error), 1);
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    int ended = 0;
    ::waitpid(child, &ended, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
    EXPECT_EQ(first.Acquire(folder, error), 0) << error;

    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "arquivo", "x"));
    DataLock blocked;
    // A regular file stands where a parent folder is needed, so the path cannot be made. Just the
    // start of the message is compared, as the reason after it comes from the system.
    EXPECT_EQ(blocked.Acquire(dir / "arquivo" / "dados", error), 2);
    EXPECT_EQ(
        error.rfind("a pasta de dados " + (dir / "arquivo" / "dados").string() + " nao abre: ", 0),
        0u)
        << error;
}

TEST(ServerEnvironment, KeepsUpperCasedNamesAndTheOverridesOnly) {
    // Names are upper-cased before they are compared, so the first and last entries share one key
    // and the later value, 2, wins. A leading "=" belongs to the name, and an entry with no "=" is
    // dropped.
    const char* entries[] = {"quorin_server_x=1", "PATH=/bin",         "QUORIN_SERVER_Y=a",
                             "=C:=C:\\jogo",      "sem_igual",         "QUORIN_SERVER=b",
                             "Quorin_Server_Z=",  "QUORIN_SERVER_X=2", nullptr};
    const auto overrides = EnvironmentTable(entries, false);
    const std::map<std::string, std::string> expected{
        {"QUORIN_SERVER_X", "2"}, {"QUORIN_SERVER_Y", "a"}, {"QUORIN_SERVER_Z", ""}};
    EXPECT_EQ(overrides, expected);
    const auto all = EnvironmentTable(entries, true);
    // Eight entries, less the one without "=" and less the merged duplicate, leave six.
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(all.at("=C:"), "C:\\jogo");
    EXPECT_EQ(all.at("PATH"), "/bin");

    quorin::test::ScopedEnv lower("quorin_server_teste_minusculo", "1");
    quorin::test::ScopedEnv other("QUORIN_TESTE_FORA", "x");
    const auto live = ServerEnvironment(false);
    EXPECT_EQ(live.at("QUORIN_SERVER_TESTE_MINUSCULO"), "1");
    EXPECT_EQ(live.count("QUORIN_TESTE_FORA"), 0u);
    EXPECT_EQ(ServerEnvironment(true).at("QUORIN_TESTE_FORA"), "x");
}

TEST(ServerClock, SleepsOnlyForPositiveTimesAndReportsTheProcess) {
    const double start = MonotonicSeconds();
    SleepSeconds(0);
    SleepSeconds(-5);
    // NaN compares false with everything, so it must fall on the side that does not sleep.
    SleepSeconds(std::nan(""));
    EXPECT_LT(MonotonicSeconds() - start, 0.05);
    const double before = MonotonicSeconds();
    SleepSeconds(0.05);
    EXPECT_GE(MonotonicSeconds() - before, 0.049);

    EXPECT_EQ(ProcessId(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_GT(ProcessMemoryBytes(), 0u);
    EXPECT_GE(ProcessCpuSeconds(), 0.0);
    unsigned char bytes[32] = {};
    unsigned char zero[32] = {};
    ASSERT_TRUE(SystemEntropy(bytes, sizeof bytes));
    EXPECT_NE(std::memcmp(bytes, zero, sizeof bytes), 0);
}
