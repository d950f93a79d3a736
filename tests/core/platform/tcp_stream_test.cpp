#include "core/platform/tcp_stream.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using quorin::core::platform::TcpListener;
using quorin::core::platform::TcpStream;

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

#ifdef _WIN32
using RawSocket = SOCKET;
constexpr RawSocket kNoSocket = INVALID_SOCKET;

// Winsock counts its users: the peer holds one use for its lifetime.
struct SocketLibrary {
    SocketLibrary() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SocketLibrary() { ::WSACleanup(); }
};

bool SendAll(RawSocket fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), static_cast<int>(bytes.size()), 0) ==
           static_cast<int>(bytes.size());
}
void CloseSocket(RawSocket fd) { ::closesocket(fd); }
#else
using RawSocket = int;
constexpr RawSocket kNoSocket = -1;
struct SocketLibrary {};

bool SendAll(RawSocket fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}
void CloseSocket(RawSocket fd) { ::close(fd); }
#endif

// A plain blocking socket on the other end, so the tests decide exactly which
// bytes arrive and when.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { Close(); }
    void Send(const std::string& bytes) const { ASSERT_TRUE(SendAll(fd_, bytes)); }
    bool TrySend(const std::string& bytes) const { return SendAll(fd_, bytes); }
    void Close() {
        if (fd_ != kNoSocket) CloseSocket(fd_);
        fd_ = kNoSocket;
    }
    bool connected = false;

private:
    [[maybe_unused]] SocketLibrary library_;
    RawSocket fd_ = kNoSocket;
};

// A listener on a free loopback port and the stream it accepted from a raw peer.
struct Pair {
    TcpListener listener;
    std::unique_ptr<RawPeer> peer;
    std::unique_ptr<TcpStream> stream;

    Pair() {
        std::string error;
        EXPECT_TRUE(listener.Open("127.0.0.1", 0, error)) << error;
        peer = std::make_unique<RawPeer>(listener.Port());
        EXPECT_TRUE(peer->connected);
        for (int i = 0; i < 200 && !stream; ++i) {
            stream = listener.Accept();
            if (!stream) SleepMilliseconds(5);
        }
        EXPECT_TRUE(stream && stream->IsOpen());
    }
};

}  // namespace

TEST(TcpListener, PicksAPortHoldsItAloneAndNeverWaits) {
    TcpListener first;
    std::string error;
    ASSERT_TRUE(first.Open("127.0.0.1", 0, error)) << error;
    ASSERT_NE(first.Port(), 0);

    const auto start = Clock::now();
    EXPECT_EQ(first.Accept(), nullptr);
    EXPECT_LT(MillisecondsSince(start), 500);

    TcpListener second;
    EXPECT_FALSE(second.Open("127.0.0.1", first.Port(), error));
    EXPECT_EQ(error, "a porta 127.0.0.1:" + std::to_string(first.Port()) +
                         " esta ocupada ou nao e desta maquina");
    EXPECT_FALSE(second.IsOpen());

    EXPECT_FALSE(second.Open("localhost", 0, error));
    EXPECT_EQ(error, "\"localhost\" nao e um endereco IPv4 desta maquina");

    first.Close();
    EXPECT_EQ(first.Port(), 0);
    EXPECT_EQ(first.Accept(), nullptr);
}

TEST(TcpStream, ConnectRefusesNamesAndReportsNobodyListening) {
    TcpStream stream;
    std::string error;
    EXPECT_FALSE(stream.Connect("localhost", 27016, 1000, error));
    EXPECT_EQ(error, "\"localhost\" nao e um endereco IPv4");

    std::uint16_t freePort;
    {
        TcpListener probe;
        ASSERT_TRUE(probe.Open("127.0.0.1", 0, error));
        freePort = probe.Port();
    }
    const auto start = Clock::now();
    EXPECT_FALSE(stream.Connect("127.0.0.1", freePort, 500, error));
    EXPECT_EQ(error, "ninguem atende em 127.0.0.1:" + std::to_string(freePort));
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.Peer(), "");
    // This machine answered that nothing listens there.
    EXPECT_TRUE(stream.Refused());
    EXPECT_FALSE(stream.Connect("localhost", 27016, 1000, error));
    EXPECT_FALSE(stream.Refused());
}

TEST(TcpStream, ConnectedStreamsTalkInLinesBothWays) {
    TcpListener listener;
    std::string error;
    ASSERT_TRUE(listener.Open("127.0.0.1", 0, error)) << error;
    TcpStream client;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port(), 2000, error)) << error;
    EXPECT_FALSE(client.Refused());
    std::unique_ptr<TcpStream> server;
    for (int i = 0; i < 200 && !server; ++i) {
        server = listener.Accept();
        if (!server) SleepMilliseconds(5);
    }
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Peer(), "127.0.0.1");
    EXPECT_EQ(client.Peer(), "127.0.0.1");

    ASSERT_TRUE(client.SendLine("status", 2000));
    std::string line;
    ASSERT_TRUE(server->ReadLine(line, 2000));
    EXPECT_EQ(line, "status");
    ASSERT_TRUE(server->SendLine("{\"estado\":\"rodando\"}", 2000));
    ASSERT_TRUE(client.ReadLine(line, 2000));
    EXPECT_EQ(line, "{\"estado\":\"rodando\"}");
}

TEST(TcpStream, LineEndsAreCutAsReceived) {
    struct Case {
        std::string bytes;
        std::string line;
    };
    const Case cases[] = {
        {"OK\r\n", "OK"},
        {"OK\r\r\n", "OK\r"},  // only the one carriage return before the line feed goes
        {"\n", ""},
        {"a b\tc\n", "a b\tc"},
    };
    for (const Case& c : cases) {
        Pair pair;
        pair.peer->Send(c.bytes);
        std::string line = "old";
        ASSERT_TRUE(pair.stream->ReadLine(line, 2000)) << c.line;
        EXPECT_EQ(line, c.line);
    }
}

TEST(TcpStream, BufferedLinesComeFirstAndPeerCloseEndsTheStream) {
    Pair pair;
    pair.peer->Send("um\ndois\nA\n");
    pair.peer->Close();
    std::string line;
    ASSERT_TRUE(pair.stream->ReadLine(line, 2000));
    EXPECT_EQ(line, "um");
    // The rest were buffered with the first: returned although the peer is gone.
    ASSERT_TRUE(pair.stream->ReadLine(line, 0));
    EXPECT_EQ(line, "dois");
    ASSERT_TRUE(pair.stream->ReadLine(line, 0));
    EXPECT_EQ(line, "A");
    EXPECT_FALSE(pair.stream->ReadLine(line, 2000));
    EXPECT_FALSE(pair.stream->IsOpen());
    EXPECT_FALSE(pair.stream->ReadLine(line, 0));
}

TEST(TcpStream, ZeroTimeOutPollsWithoutWaitingAndKeepsPartialLines) {
    Pair pair;
    std::string line;
    auto start = Clock::now();
    EXPECT_FALSE(pair.stream->ReadLine(line, 0));
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_TRUE(pair.stream->IsOpen());

    pair.peer->Send("par");
    SleepMilliseconds(20);
    EXPECT_FALSE(pair.stream->ReadLine(line, 0));
    EXPECT_TRUE(pair.stream->IsOpen());
    pair.peer->Send("ar\n");
    ASSERT_TRUE(pair.stream->ReadLine(line, 2000));
    EXPECT_EQ(line, "parar");

    // A positive time-out ends without a line but leaves the stream open.
    start = Clock::now();
    EXPECT_FALSE(pair.stream->ReadLine(line, 100));
    EXPECT_GE(MillisecondsSince(start), 90);
    EXPECT_TRUE(pair.stream->IsOpen());
}

// Sends `bytes` one at a time, `gapMs` apart, from its own thread; stops early
// when told to or when the other end is gone.
class Trickle {
public:
    Trickle(const RawPeer& peer, std::string bytes, int gapMs)
        : thread_([this, &peer, bytes = std::move(bytes), gapMs] {
              for (char byte : bytes) {
                  if (stop_.load() || !peer.TrySend(std::string(1, byte))) return;
                  SleepMilliseconds(gapMs);
              }
          }) {}
    ~Trickle() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(TcpStream, ALineWithADeadlineEndsThereHoweverTheBytesTrickle) {
    struct Case {
        const char* what;
        std::string bytes;
        int gapMs;
        int deadlineMs;
        bool got;
    };
    const Case cases[] = {
        // Each byte comes well within any per-wait limit; only the deadline stops it.
        {"endless trickle", std::string(100, 'x'), 50, 400, false},
        {"line completes in time", "abc\n", 30, 3000, true},
    };
    for (const Case& c : cases) {
        Pair pair;
        const auto start = Clock::now();
        std::string line = "antes";
        bool got = false;
        {
            Trickle trickle(*pair.peer, c.bytes, c.gapMs);
            got = pair.stream->ReadLineBy(line, start + std::chrono::milliseconds(c.deadlineMs));
        }
        EXPECT_EQ(got, c.got) << c.what;
        // The endless trickle lasts 5 s; a reader bound by the deadline is
        // back long before.
        EXPECT_LT(MillisecondsSince(start), c.deadlineMs + 1500) << c.what;
        EXPECT_TRUE(pair.stream->IsOpen()) << c.what;
        if (c.got) {
            EXPECT_EQ(line, "abc") << c.what;
        }
    }

    // Past the deadline what has already arrived is still taken, as with a
    // zero time-out; nothing more is waited for.
    Pair pair;
    pair.peer->Send("pronta\n");
    SleepMilliseconds(20);
    std::string line;
    ASSERT_TRUE(pair.stream->ReadLineBy(line, Clock::now() - std::chrono::seconds(1)));
    EXPECT_EQ(line, "pronta");
    EXPECT_FALSE(pair.stream->ReadLineBy(line, Clock::now() - std::chrono::seconds(1)));
    EXPECT_TRUE(pair.stream->IsOpen());
}

TEST(TcpStream, TooLongWithoutALineEndClosesWhateverTheTimeOut) {
    for (int timeout : {0, 2000}) {
        Pair pair;
        pair.peer->Send(std::string(9300, 'x'));
        std::string line;
        bool got = true;
        // With time-out 0 each call takes one piece; a few calls gather it all.
        for (int i = 0; i < 200 && pair.stream->IsOpen(); ++i) {
            got = pair.stream->ReadLine(line, timeout);
            if (got) break;
            if (timeout == 0) SleepMilliseconds(2);
        }
        EXPECT_FALSE(got) << timeout;
        EXPECT_FALSE(pair.stream->IsOpen()) << timeout;
    }
}

TEST(TcpStream, SendOnAClosedStreamOrIntoAStalledPeerFails) {
    TcpStream closed;
    EXPECT_FALSE(closed.SendLine("status", 100));

    Pair pair;  // the raw peer never reads
    const std::string huge(48u << 20, 'x');
    const auto start = Clock::now();
    EXPECT_FALSE(pair.stream->SendLine(huge, 100));
    EXPECT_FALSE(pair.stream->IsOpen());
    // Only a send that never gives up fails this: copying 48 MB under the
    // sanitizers takes several seconds on a loaded machine.
    EXPECT_LT(MillisecondsSince(start), 30000);
}
