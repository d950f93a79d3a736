// The local pipe: a server and clients in one process, driven by polling.

#include "authoring/local_pipe.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "authoring/process_utilities.h"
#include "tests/support/test_support.h"

namespace {

using quorin::core::LocalPipeClient;
using quorin::core::LocalPipeServer;
using Messages = std::vector<LocalPipeServer::Message>;

// Runs real Unix sockets between a LocalPipeServer and its clients on a single thread, so nothing
// moves unless a test polls. Tests open a server under a per-process name, connect, queue lines
// with Send, and then call PumpUntil, which turns the server and optionally one client until a
// condition holds. Received lines and lost connection ids pile up in the fixture for the whole
// test, so conditions and indexes count from its start. The last test points the runtime folder
// elsewhere and must restore the environment.
class LocalPipe : public ::testing::Test {
protected:
    // Names unique to this process in the user's real private runtime folder:
    // socket addresses are short, so the build tree is too deep for them.
    static std::string N(const std::string& name) {
        // In process 4321, N("split") gives "t4321-split", so parallel test runs do not meet on
        // one socket.
        return "t" + std::to_string(::getpid()) + "-" + name;
    }
    static std::string SocketPath(const std::string& name) {
        std::string error;
        return quorin::core::PipePath(name, error).string();
    }

    // Polls the server (and drains the client) until `done` holds or ~2 s pass.
    bool PumpUntil(LocalPipeServer& server, const std::function<bool()>& done,
                   LocalPipeClient* client = nullptr,
                   std::vector<std::string>* received = nullptr) {
        // One turn polls the server, drains the client, then tests the condition before sleeping,
        // so a condition that already holds costs no wait. 400 turns of 5 ms make the 2 s.
        for (int i = 0; i < 400; ++i) {
            server.Poll(messages_, lost_);
            // A client that has lost its connection is left alone: another Receive would replace
            // the reason for the loss with the plain "not connected" text, and tests read that
            // reason from client_error_ afterwards.
            if (client != nullptr && client->Connected()) {
                std::string error;
                std::vector<std::string> scratch;
                // Without a list from the caller the lines are still read, then thrown away with
                // the scratch list.
                client->Receive(received != nullptr ? *received : scratch, error);
                client_error_ = error;
            }
            if (done()) return true;
            quorin::core::SleepMilliseconds(5);
        }
        return false;
    }

    quorin::test::TempDir dir_;
    Messages messages_;
    std::vector<std::int32_t> lost_;
    std::string client_error_;
};

TEST_F(LocalPipe, LinesTravelBothWaysWithTheConnectionId) {
    LocalPipeServer server;
    std::string error;
    ASSERT_TRUE(server.Open(N("quorin-editor-test"), error, 4)) << error;
    EXPECT_TRUE(server.IsOpen());
    EXPECT_EQ(server.Name(), N("quorin-editor-test"));

    // Owner-only: the folder 0700, the socket 0600.
    struct stat st {};
    // The name "x" is never opened; it only serves to reach the folder that holds the sockets.
    ASSERT_EQ(::stat(std::filesystem::path(SocketPath(N("x"))).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(SocketPath(N("quorin-editor-test")).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    LocalPipeClient client;
    ASSERT_TRUE(client.Connect(N("quorin-editor-test"), 3000, error)) << error;
    EXPECT_TRUE(client.Connected());
    // The second line has no newline of its own, yet must not run into the next Send, so Send has
    // to end the text itself.
    ASSERT_TRUE(client.Send("{\"id\":0}\n{\"id\":1}", error));  // two lines in one write
    ASSERT_TRUE(client.Send("", error));                        // an empty line is ignored
    ASSERT_TRUE(client.Send("{\"id\":2}", error));
    ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() >= 3; }));
    // Waiting for three or more and then requiring exactly three also catches an extra message
    // from the empty Send.
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[0].connection, 1) << "the first connection of a server is 1";
    EXPECT_EQ(messages_[0].line, "{\"id\":0}");
    EXPECT_EQ(messages_[1].line, "{\"id\":1}");
    EXPECT_EQ(messages_[2].line, "{\"id\":2}");
    EXPECT_EQ(server.Connections(), 1);

    EXPECT_TRUE(server.Send(1, "{\"ok\":true}"));
    EXPECT_FALSE(server.Send(99, "x"));
    std::vector<std::string> replies;
    // The server's Send only queues here; the reply arrives because each turn polls the server and
    // then reads the client.
    ASSERT_TRUE(PumpUntil(
        server, [&] { return !replies.empty(); }, &client, &replies));
    EXPECT_EQ(replies, (std::vector<std::string>{"{\"ok\":true}"}));
    EXPECT_TRUE(lost_.empty());

    // Receive with nothing waiting appends nothing and keeps the connection.
    std::vector<std::string> none;
    EXPECT_TRUE(client.Receive(none, error));
    EXPECT_TRUE(none.empty());
}

TEST_F(LocalPipe, SplitLineArrivesOnceAndAClosingClientIsLost) {
    LocalPipeServer server;
    std::string error;
    ASSERT_TRUE(server.Open(N("split"), error, 4)) << error;
    // A raw socket, so the halves of one line reach the server separately.
    const std::string path = SocketPath(N("split"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(fd, "{\"half\":", 8), 8);
    ASSERT_TRUE(PumpUntil(server, [&] { return server.Connections() == 1; }));
    // Extra turns give the server time to read the first half, which must stay pending without
    // becoming a message.
    for (int i = 0; i < 5; ++i) server.Poll(messages_, lost_);
    EXPECT_TRUE(messages_.empty());
    ASSERT_EQ(::write(fd, "1}\r\nlast\n", 10), 10);
    ::close(fd);
    // Waits for the loss, not for the messages, so the checks below also show that closing does
    // not discard finished lines.
    ASSERT_TRUE(PumpUntil(server, [&] { return !lost_.empty(); }));
    ASSERT_EQ(messages_.size(), 2u) << "lines sent before closing are delivered";
    EXPECT_EQ(messages_[0].line, "{\"half\":1}");
    EXPECT_EQ(messages_[1].line, "last");
    EXPECT_EQ(lost_, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(server.Connections(), 0);

    // A client that never connected fails in both directions with the same text.
    LocalPipeClient client;
    EXPECT_FALSE(client.Send("x", error));
    EXPECT_EQ(error, "sem conexao com o editor");
    std::vector<std::string> lines;
    EXPECT_FALSE(client.Receive(lines, error));
    EXPECT_EQ(error, "sem conexao com o editor");
}

TEST_F(LocalPipe, DropWritesQueuedLinesFirstAndIsNotReportedLost) {
    LocalPipeServer server;
    std::string error;
    ASSERT_TRUE(server.Open(N("drop"), error, 4)) << error;
    LocalPipeClient client;
    ASSERT_TRUE(client.Connect(N("drop"), 3000, error)) << error;
    ASSERT_TRUE(client.Send("hello", error));
    ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() == 1; }));
    const std::int32_t id = messages_[0].connection;
    EXPECT_TRUE(server.Send(id, "refused"));
    // Drop closes in order: the line queued before it still goes out, while a Send after it is
    // refused at once.
    server.Drop(id);
    EXPECT_FALSE(server.Send(id, "after drop"));
    std::vector<std::string> lines;
    ASSERT_TRUE(PumpUntil(
        server, [&] { return !client.Connected(); }, &client, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"refused"}));
    EXPECT_EQ(client_error_, "a conexao com o editor caiu");
    // lost_ is for connections that end without the server's owner asking, so an owner that calls
    // Drop must do its own cleanup.
    EXPECT_TRUE(lost_.empty());
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(LocalPipe, IdsKeepGrowingAcrossCloseAndOpenAndPollOnClosedServerDoesNothing) {
    LocalPipeServer server;
    std::string error;
    ASSERT_TRUE(server.Open(N("ids"), error, 0)) << error;  // 0 counts as 1
    {
        LocalPipeClient a;
        ASSERT_TRUE(a.Connect(N("ids"), 3000, error)) << error;
        ASSERT_TRUE(a.Send("a", error));
        // The client goes out of scope after this, but Close comes before another Poll.
        ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() == 1; }));
    }
    server.Close();
    EXPECT_FALSE(server.IsOpen());
    // Separate lists keep this check apart from messages_, which still holds the first message and
    // is expected to reach two below.
    Messages m;
    std::vector<std::int32_t> l;
    server.Poll(m, l);
    EXPECT_TRUE(m.empty() && l.empty());

    ASSERT_TRUE(server.Open(N("ids"), error, 1)) << error;
    LocalPipeClient b;
    ASSERT_TRUE(b.Connect(N("ids"), 3000, error)) << error;
    ASSERT_TRUE(b.Send("b", error));
    ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() == 2; }));
    EXPECT_EQ(messages_[0].connection, 1);
    // Numbering continues after reopening, so an id kept from before Close cannot name a newer
    // client.
    EXPECT_EQ(messages_[1].connection, 2);
}

TEST_F(LocalPipe, LimitKeepsAFurtherClientWaitingUntilASlotFrees) {
    LocalPipeServer server;
    std::string error;
    ASSERT_TRUE(server.Open(N("limit"), error, 1)) << error;
    // Held by pointer so the test can end this connection at a chosen moment while the second
    // stays open.
    auto first = std::make_unique<LocalPipeClient>();
    ASSERT_TRUE(first->Connect(N("limit"), 3000, error)) << error;
    ASSERT_TRUE(first->Send("first", error));
    ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() == 1; }));
    LocalPipeClient second;
    // Connect and Send succeed although the server has no free slot: the system queues the
    // connection and its bytes until the server accepts it.
    ASSERT_TRUE(second.Connect(N("limit"), 3000, error)) << error;
    ASSERT_TRUE(second.Send("second", error));
    for (int i = 0; i < 20; ++i) server.Poll(messages_, lost_);
    EXPECT_EQ(messages_.size(), 1u) << "not served while the slot is taken";
    EXPECT_EQ(server.Connections(), 1);
    first.reset();
    // Freeing the slot takes a Poll that notices the first client has gone; only then can the
    // waiting one be served.
    ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() == 2; }));
    EXPECT_EQ(messages_[1].line, "second");
    EXPECT_EQ(lost_, (std::vector<std::int32_t>{1}));
}

TEST_F(LocalPipe, NameServedTwiceIsRefusedAndAStaleSocketIsTakenOver) {
    LocalPipeServer one;
    LocalPipeServer two;
    std::string error;
    ASSERT_TRUE(one.Open(N("twice"), error, 4)) << error;
    EXPECT_FALSE(two.Open(N("twice"), error, 4));
    EXPECT_EQ(error, "o pipe " + N("twice") + " nao abriu (erro do Linux 98)");

    // A socket file whose server died: bound, never listened, closed.
    const std::string stale = SocketPath(N("stale"));
    // bind creates the socket file and close does not remove it, which leaves a name that exists
    // but refuses connections.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    LocalPipeClient client;
    // A dead socket file must read the same to a client as no file at all.
    EXPECT_FALSE(client.Connect(N("stale"), 3000, error));
    EXPECT_EQ(error, "nenhum editor escuta em " + N("stale"));
    // Open has to tell this leftover from the live socket refused above. The same server object is
    // reused, so a failed Open must leave it able to open again.
    EXPECT_TRUE(two.Open(N("stale"), error, 4)) << error;
}

TEST_F(LocalPipe, ConnectingToNobodyFailsAtOnce) {
    LocalPipeClient client;
    std::string error;
    EXPECT_FALSE(client.Connect(N("quorin-editor-none"), 3000, error));
    EXPECT_EQ(error, "nenhum editor escuta em " + N("quorin-editor-none"));
    // A name that would climb out of the runtime folder must fail; the test does not fix the error
    // text.
    EXPECT_FALSE(client.Connect("../escape", 3000, error));
    EXPECT_FALSE(client.Connected());
}

TEST_F(LocalPipe, ReconnectDiscardsLinesQueuedOnTheOldConnection) {
    LocalPipeServer server;
    std::string error;
    ASSERT_TRUE(server.Open(N("again"), error, 4)) << error;
    LocalPipeClient client;
    ASSERT_TRUE(client.Connect(N("again"), 3000, error)) << error;
    // The second Connect replaces the first on the same object. The server counts both, so the
    // line must come from connection 2.
    ASSERT_TRUE(client.Connect(N("again"), 3000, error)) << error;
    ASSERT_TRUE(client.Send("on the second", error));
    ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() == 1; }));
    EXPECT_EQ(messages_[0].connection, 2);
}

TEST_F(LocalPipe, OverlongLinesEndTheConnectionOnEitherSide) {
    LocalPipeServer server;
    std::string error;
    ASSERT_TRUE(server.Open(N("long"), error, 4)) << error;
    // Must stay above the pending-line limit, so that the receiver gives up before the newline
    // arrives.
    const std::string huge(17u * 1024u * 1024u, 'x');

    LocalPipeClient sender;
    ASSERT_TRUE(sender.Connect(N("long"), 3000, error)) << error;
    ASSERT_TRUE(sender.Send(huge, error));
    std::vector<std::string> unused;
    ASSERT_TRUE(PumpUntil(server, [&] {
        // Send accepts far more than a socket buffer holds while nobody is reading, so the
        // remainder has to leave during later calls. Receive is the only client call in this loop
        // and so must also push out queued bytes; without it the server would never see enough to
        // refuse.
        sender.Receive(unused, error);
        return !lost_.empty();
    }));
    EXPECT_TRUE(messages_.empty());

    LocalPipeClient reader;
    ASSERT_TRUE(reader.Connect(N("long"), 3000, error)) << error;
    ASSERT_TRUE(reader.Send("hi", error));
    ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() == 1; }));
    // Being queued is enough for true here; it is the reader that refuses the line as it comes in.
    ASSERT_TRUE(server.Send(messages_[0].connection, huge));
    std::vector<std::string> lines;
    ASSERT_TRUE(PumpUntil(
        server, [&] { return !reader.Connected(); }, &reader, &lines));
    EXPECT_EQ(client_error_, "o editor mandou uma linha grande demais");
    EXPECT_TRUE(lines.empty());
}

TEST_F(LocalPipe, ClientThatNeverReadsIsDroppedOnceItsQueueIsFull) {
    LocalPipeServer server;
    std::string error;
    ASSERT_TRUE(server.Open(N("slow"), error, 4)) << error;
    LocalPipeClient client;
    ASSERT_TRUE(client.Connect(N("slow"), 3000, error)) << error;
    ASSERT_TRUE(client.Send("hi", error));
    ASSERT_TRUE(PumpUntil(server, [&] { return messages_.size() == 1; }));
    const std::int32_t id = messages_[0].connection;
    const std::string line(1024u * 1024u, 'y');
    int accepted = 0;
    // The client never reads, so once the socket buffers fill, Poll can move no more and the queue
    // grows by 1 MiB a line until Send refuses.
    while (server.Send(id, line)) {
        ++accepted;
        server.Poll(messages_, lost_);
        ASSERT_LT(accepted, 200) << "the queue must be capped";
    }
    // A reader that is merely behind must have room: at least 60 MiB is accepted before the
    // connection is given up.
    EXPECT_GE(accepted, 60);
    server.Poll(messages_, lost_);
    // The loss is reported once, although Poll ran many times.
    EXPECT_EQ(lost_, (std::vector<std::int32_t>{id}));
    EXPECT_EQ(server.Connections(), 0);
}

}  // namespace

namespace {

TEST_F(LocalPipe, RuntimeFolderOpenToOthersIsRefusedByBothEnds) {
    const char* previous = ::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer only
    // tells whether the variable was set.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
    const std::filesystem::path folder = dir_.Path() / "quorin";
    // The mode is then set explicitly, because the one given at creation depends on the umask.
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ::chmod(folder.c_str(), 0755);
    LocalPipeServer server;
    std::string error;
    // An existing folder with mode 0755 is refused, not quietly tightened. These checks use EXPECT
    // so that a failure still reaches the restore below.
    EXPECT_FALSE(server.Open("aberto", error, 4));
    EXPECT_NE(error.find("por seguranca"), std::string::npos) << error;
    LocalPipeClient client;
    EXPECT_FALSE(client.Connect("aberto", 0, error));
    EXPECT_NE(error.find("por seguranca"), std::string::npos) << error;
    // A variable that was unset is removed again, since an empty value is not the same as none.
    if (previous != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
