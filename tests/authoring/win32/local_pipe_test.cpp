// The editor's local channel over Windows named pipes: lines both ways,
// connection ids, drops, limits, a name served twice and broken clients.

#include "authoring/local_pipe.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "authoring/line_channel.h"
#include "authoring/process_utilities.h"

using quorin::core::LocalPipeClient;
using quorin::core::LocalPipeServer;
using quorin::core::PipePath;
using quorin::core::SystemMessage;

namespace {

// Pipe names are shared across the machine, so the process id keeps simultaneous runs apart:
// process 1234 turns "ids" into "t1234-ids".
std::string N(const std::string& name) {
    return "t" + std::to_string(::GetCurrentProcessId()) + "-" + name;
}

// Collects what successive Poll calls report. Tests read entries from earlier polls, so the
// vectors are kept and not emptied between calls.
struct Polled {
    std::vector<LocalPipeServer::Message> messages;
    std::vector<std::int32_t> lost;
};

// Polls the server (and the client, when given) until `done` holds or 5 s pass.
bool PollUntil(LocalPipeServer& server, Polled& polled, const std::function<bool()>& done,
               LocalPipeClient* client = nullptr, std::vector<std::string>* received = nullptr) {
    // 1000 rounds with a 5 ms sleep make the 5 s, plus the time the calls take. done runs after
    // the poll, so it sees what this round brought.
    for (int i = 0; i < 1000; ++i) {
        server.Poll(polled.messages, polled.lost);
        // The client is read only when both pointers are given. The result of Receive is ignored,
        // so a closed connection does not end the wait before done is asked.
        if (client && received) {
            std::string error;
            client->Receive(*received, error);
        }
        if (done()) return true;
        quorin::core::SleepMilliseconds(5);
    }
    return false;
}

// Opens the pipe without LocalPipeClient, so a test can choose the exact bytes and split a line
// between writes. The caller owns the handle and closes it; INVALID_HANDLE_VALUE means the open
// failed.
HANDLE RawClient(const std::string& name) {
    std::string error;
    const std::filesystem::path path = PipePath(name, error);
    // The overlapped flag is not set, so RawWrite can pass a null OVERLAPPED and wait for the
    // write to finish.
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
}

// Adds no line end. A failed ASSERT marks the test failed but returns only from this helper, so
// the test body goes on.
void RawWrite(HANDLE pipe, const std::string& bytes) {
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    ASSERT_EQ(put, bytes.size());
}

}  // namespace

TEST(LocalPipe, LinesTravelBothWaysWithTheConnectionId) {
    LocalPipeServer server;
    std::string error;
    const std::string name = N("ida-e-volta");
    ASSERT_TRUE(server.Open(name, error)) << error;
    EXPECT_TRUE(server.IsOpen());
    LocalPipeClient client;
    // Connects before the first Poll, which works because Open already leaves the pipe ready for a
    // client.
    ASSERT_TRUE(client.Connect(name, 3000, error)) << error;
    EXPECT_TRUE(client.Connected());
    EXPECT_NE(client.Handle(), -1);
    ASSERT_TRUE(client.Send("{\"a\":1}", error));
    ASSERT_TRUE(client.Send("", error));  // one LF, ignored by the server
    ASSERT_TRUE(client.Send("segunda", error));
    Polled polled;
    ASSERT_TRUE(PollUntil(server, polled, [&] { return polled.messages.size() >= 2; }));
    // Checks that the empty line between the two did not arrive as a message of its own.
    ASSERT_EQ(polled.messages.size(), 2u);
    EXPECT_EQ(polled.messages[0].connection, 1);
    EXPECT_EQ(polled.messages[0].line, "{\"a\":1}");
    EXPECT_EQ(polled.messages[1].connection, 1);
    EXPECT_EQ(polled.messages[1].line, "segunda");
    EXPECT_EQ(server.Connections(), 1);

    ASSERT_TRUE(server.Send(1, "resposta"));
    // No connection has the id 99, and sending to an unknown id is answered with false.
    EXPECT_FALSE(server.Send(99, "ninguem"));
    std::vector<std::string> received;
    ASSERT_TRUE(PollUntil(
        server, polled, [&] { return !received.empty(); }, &client, &received));
    EXPECT_EQ(received, std::vector<std::string>{"resposta"});

    // Nothing waiting: true and nothing appended.
    received.clear();
    EXPECT_TRUE(client.Receive(received, error));
    EXPECT_TRUE(received.empty());
}

TEST(LocalPipe, SplitLineArrivesOnceAndAClosingClientIsLost) {
    LocalPipeServer server;
    std::string error;
    const std::string name = N("partida");
    ASSERT_TRUE(server.Open(name, error)) << error;
    const HANDLE raw = RawClient(name);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    Polled polled;
    RawWrite(raw, "{\"half\":");
    PollUntil(server, polled, [&] { return server.Connections() == 1; });
    // More polls give the half line time to be read. It must stay inside the server until its line
    // end comes.
    for (int i = 0; i < 20; ++i) server.Poll(polled.messages, polled.lost);
    EXPECT_TRUE(polled.messages.empty());
    // Completes the first line and brings a second in the same write. The CR before the LF is not
    // part of the line that arrives.
    RawWrite(raw, "1}\r\nlast\n");
    ASSERT_TRUE(PollUntil(server, polled, [&] { return polled.messages.size() == 2; }));
    EXPECT_EQ(polled.messages[0].line, "{\"half\":1}");
    EXPECT_EQ(polled.messages[1].line, "last");
    ::CloseHandle(raw);
    // The client's close has to be reported under the same id its messages carried.
    ASSERT_TRUE(PollUntil(server, polled, [&] { return !polled.lost.empty(); }));
    EXPECT_EQ(polled.lost, std::vector<std::int32_t>{polled.messages[0].connection});
}

TEST(LocalPipe, DropWritesQueuedLinesFirstAndIsNotReportedLost) {
    LocalPipeServer server;
    std::string error;
    const std::string name = N("recusa");
    ASSERT_TRUE(server.Open(name, error)) << error;
    LocalPipeClient client;
    ASSERT_TRUE(client.Connect(name, 3000, error)) << error;
    ASSERT_TRUE(client.Send("ola", error));
    Polled polled;
    ASSERT_TRUE(PollUntil(server, polled, [&] { return !polled.messages.empty(); }));
    const std::int32_t id = polled.messages[0].connection;
    ASSERT_TRUE(server.Send(id, "token errado"));
    server.Drop(id);
    // Drop refuses new lines at once, while the line queued before it is still delivered during
    // the polls below.
    EXPECT_FALSE(server.Send(id, "depois"));
    ASSERT_TRUE(PollUntil(server, polled, [&] { return server.Connections() == 0; }));
    EXPECT_EQ(server.Connections(), 0);
    // The server has closed its end: a request written now is not news to
    // anyone, but it must not cost the refusal that waits to be read.
    EXPECT_TRUE(client.Send("pedido", error)) << error;
    std::vector<std::string> received;
    client.Receive(received, error);  // may also report the end it found
    EXPECT_EQ(received, std::vector<std::string>{"token errado"});
    // An end the server itself asked for is not news to its caller, so the id must not turn up in
    // lost.
    EXPECT_TRUE(polled.lost.empty());
    // The server's end is gone: the client learns it on a read (perhaps the
    // very one that brought the last line).
    for (int i = 0; i < 200 && client.Receive(received, error); ++i)
        quorin::core::SleepMilliseconds(5);
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.Send("x", error));
    EXPECT_EQ(error, "sem conexao com o editor");
}

TEST(LocalPipe, IdsKeepGrowingAcrossCloseAndOpenAndAClosedServerIsQuiet) {
    LocalPipeServer server;
    std::string error;
    const std::string name = N("ids");
    std::vector<std::int32_t> ids;
    for (int round = 0; round < 2; ++round) {
        // The last argument is the connection limit; even with 0 one client gets in.
        ASSERT_TRUE(server.Open(name, error, 0)) << error;
        LocalPipeClient client;
        ASSERT_TRUE(client.Connect(name, 3000, error)) << error;
        ASSERT_TRUE(client.Send("x", error));
        Polled polled;
        ASSERT_TRUE(PollUntil(server, polled, [&] { return !polled.messages.empty(); }));
        ids.push_back(polled.messages[0].connection);
        server.Close();
        EXPECT_FALSE(server.IsOpen());
    }
    EXPECT_EQ(ids[0], 1);
    // The second id has to be larger, not exactly 2. Starting again at 1 would make the two
    // connections look the same to code that kept the old id.
    EXPECT_GT(ids[1], ids[0]);
    Polled polled;
    // A marker the server did not put there: polling a closed server must neither add to the
    // vectors nor clear them.
    polled.lost.push_back(-7);
    server.Poll(polled.messages, polled.lost);
    EXPECT_TRUE(polled.messages.empty());
    EXPECT_EQ(polled.lost, std::vector<std::int32_t>{-7});
}

TEST(LocalPipe, LimitKeepsAFurtherClientOutUntilASlotFrees) {
    LocalPipeServer server;
    std::string error;
    const std::string name = N("limite");
    ASSERT_TRUE(server.Open(name, error, -2)) << error;  // counts as 1
    LocalPipeClient first;
    ASSERT_TRUE(first.Connect(name, 3000, error)) << error;
    Polled polled;
    PollUntil(server, polled, [&] { return server.Connections() == 1; });
    // Ten more polls give the server the chance to open a further listener, which the limit has to
    // prevent.
    for (int i = 0; i < 10; ++i) server.Poll(polled.messages, polled.lost);
    LocalPipeClient second;
    EXPECT_FALSE(second.Connect(name, 0, error));
    // The system's text is fetched through SystemMessage and not written out, so the comparison
    // does not hang on its wording.
    EXPECT_EQ(error, "o editor em " + name + " nao aceitou a conexao (" + SystemMessage(231) + ")");
    first.Close();
    ASSERT_TRUE(PollUntil(server, polled, [&] { return !polled.lost.empty(); }));
    server.Poll(polled.messages, polled.lost);  // a listener again
    ASSERT_TRUE(second.Connect(name, 3000, error)) << error;
}

TEST(LocalPipe, NameServedTwiceIsRefusedAndNobodyListeningFailsAtOnce) {
    LocalPipeServer first;
    LocalPipeServer second;
    std::string error;
    const std::string name = N("dono");
    ASSERT_TRUE(first.Open(name, error)) << error;
    // The name belongs to the first server; the second must fail instead of sharing its clients,
    // and stay closed.
    EXPECT_FALSE(second.Open(name, error));
    EXPECT_EQ(error, "o pipe " + name + " nao abriu (" + SystemMessage(5) + ")");
    EXPECT_FALSE(second.IsOpen());

    LocalPipeClient client;
    // Three seconds of waiting are allowed, yet the reason must be that nobody listens, which
    // differs from the message for an editor that does not accept the connection.
    EXPECT_FALSE(client.Connect(N("ninguem"), 3000, error));
    EXPECT_EQ(error, "nenhum editor escuta em " + N("ninguem"));
    // A backslash is not valid in the name itself; the text in parentheses gives that as the
    // cause.
    EXPECT_FALSE(client.Connect("a\\b", 0, error));
    EXPECT_EQ(error,
              "o editor em a\\b nao aceitou a conexao (o nome de pipe \"a\\b\" nao e valido.)");
}

TEST(LocalPipe, OverlongLineEndsTheConnection) {
    LocalPipeServer server;
    std::string error;
    const std::string name = N("longa");
    ASSERT_TRUE(server.Open(name, error)) << error;
    LocalPipeClient client;
    ASSERT_TRUE(client.Connect(name, 3000, error)) << error;
    // More than 16 MiB without a line end, sent while the server reads.
    const std::string all(17u << 20, 'x');
    Polled polled;
    ASSERT_TRUE(client.Send(all, error));
    std::vector<std::string> received;
    // Both ends are served in this loop. The server ends the connection over the line's length,
    // and unlike after Drop the id is reported in lost.
    ASSERT_TRUE(PollUntil(
        server, polled, [&] { return !polled.lost.empty(); }, &client, &received));
    EXPECT_TRUE(polled.messages.empty());
}
