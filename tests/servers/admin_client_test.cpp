/*
 * Exercises the administration client against two kinds of peer, then the writer of credential
 * files. A real endpoint answers where the proof, command replies and the session limit matter,
 * while a scripted peer plays hang-ups, silence and foreign greetings. Connect carries the whole
 * handshake, and Command works only on the session it leaves open. The tests therefore check the
 * error's code and message and, in most session tests, whether the stream is still open
 * afterwards.
 */
#include "servers/admin_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/platform/owner_only_file.h"
#include "core/platform/system_entropy.h"
#include "tests/servers/admin_test_support.h"
#include "tests/support/test_support.h"

using quorin::core::platform::TcpListener;
using quorin::core::platform::TcpStream;
using quorin::server_tools::AdminClient;
using quorin::server_tools::CreateCredential;
using quorin::test::Bytes;
using quorin::test::PolledEndpoint;

namespace {

using Clock = std::chrono::steady_clock;

// A stand-in peer that speaks whatever the test scripts: each accepted
// connection gets `lines` sent, then the peer hangs up when `hangsUp`, else it
// reads and stays silent.
class ScriptedPeer {
public:
    // Port 0 lets the system choose a port. The listener opens before the thread starts, so Text()
    // names a listening port as soon as the constructor returns.
    explicit ScriptedPeer(std::vector<std::string> lines, bool hangsUp = false)
        : script(std::move(lines)), hangUp(hangsUp) {
        std::string error;
        EXPECT_TRUE(listener.Open("127.0.0.1", 0, error)) << error;
        thread = std::thread([this] {
            std::vector<std::unique_ptr<TcpStream>> streams;
            while (!stop.load()) {
                if (auto s = listener.Accept()) {
                    for (const std::string& line : script) s->SendLine(line, 1000);
                    // Holding the stream keeps the connection open. When hangUp is set the pointer
                    // dies at the end of this block instead, and the client sees the connection
                    // close.
                    if (!hangUp) streams.push_back(std::move(s));
                }
                std::string ignored;
                // A zero wait drains whatever clients sent without letting a quiet one hold up the
                // next accept or the check of stop.
                for (auto& s : streams) s->ReadLine(ignored, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~ScriptedPeer() {
        // Must come before the join: the loop ends only on this flag, so joining first would wait
        // forever. The accepted streams live in the thread and go away with it.
        stop.store(true);
        thread.join();
    }
    std::string Text() const { return "127.0.0.1:" + std::to_string(listener.Port()); }

private:
    std::vector<std::string> script;
    bool hangUp = false;
    TcpListener listener;
    std::atomic<bool> stop{false};
    std::thread thread;
};

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(AdminClient, OpensASessionAndCarriesCommands) {
    PolledEndpoint server;
    AdminClient client;
    const quorin::core::Error opened =
        client.Connect(server.EndpointText(), server.Credential(), 3000);
    ASSERT_TRUE(opened.Ok()) << opened.message;
    std::string reply;
    quorin::core::Error result = client.Command("status", reply, 3000);
    ASSERT_TRUE(result.Ok()) << result.message;
    EXPECT_EQ(reply, "{\"estado\":\"rodando\",\"comando\":\"status\"}");

    // A failed command is not a broken session. The reply keeps the raw line, the message is the
    // same line without its ERRO prefix, and the stream stays open for the next command.
    result = client.Command("falha mapa_ausente", reply, 3000);
    EXPECT_EQ(result.code, 9);
    EXPECT_EQ(result.subject, "admin");
    EXPECT_EQ(result.message, "mapa_ausente");
    EXPECT_EQ(reply, "ERRO mapa_ausente");
    EXPECT_TRUE(client.Stream.IsOpen());
}

TEST(AdminClient, WrongCredentialIsRefusedAndClosesTheSession) {
    PolledEndpoint server;
    AdminClient client;
    auto wrong = server.Credential();
    // Alters one character and keeps the length, so the credential is sure to differ: a leading
    // 'a' becomes 'b', and anything else becomes 'a'.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const quorin::core::Error opened = client.Connect(server.EndpointText(), wrong, 3000);
    EXPECT_EQ(opened.code, 9);
    EXPECT_EQ(opened.subject, server.EndpointText());
    EXPECT_EQ(opened.message, "prova recusada");
    EXPECT_FALSE(client.Stream.IsOpen());
    std::string reply;
    // The refusal closed the stream, so this fails with code 10 for a missing session, not with
    // the 9 of a refused proof.
    const quorin::core::Error after = client.Command("status", reply, 1000);
    EXPECT_EQ(after.code, 10);
    EXPECT_EQ(after.message, "a sessao administrativa nao esta aberta");
    // The credential never shows up in what the caller gets to display.
    const std::string secret(wrong.begin(), wrong.end());
    EXPECT_EQ(opened.message.find(secret), std::string::npos);
}

TEST(AdminClient, EndpointTextsThatNameNoServer) {
    AdminClient client;
    // In order: no host, no port, a port that is not a number, and a bracket left open. Each is
    // refused as text, with the input itself as the subject.
    for (const std::string text : {":27016", "127.0.0.1", "127.0.0.1:abc", "[::1"}) {
        const quorin::core::Error result = client.Connect(text, Bytes("x"), 500);
        EXPECT_EQ(result.code, 5) << text;
        EXPECT_EQ(result.subject, text);
        EXPECT_EQ(result.message, "nao e um endpoint host:porta");
    }
    // The probe borrows a port from the system and releases it at the end of its block, so nothing
    // should be listening there when the client connects.
    std::uint16_t freePort;
    {
        TcpListener probe;
        std::string error;
        ASSERT_TRUE(probe.Open("127.0.0.1", 0, error));
        freePort = probe.Port();
    }
    const std::string text = "127.0.0.1:" + std::to_string(freePort);
    const auto start = Clock::now();
    const quorin::core::Error result = client.Connect(text, Bytes("x"), 500);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, "ninguem atende em " + text);
    EXPECT_LT(MillisecondsSince(start), 2000);
}

// A peer that hangs up is told apart from one that only keeps silent: the
// silent one is given up at the time-out, which the message names.
TEST(AdminClient, PeersThatAreNoAdministrationChannel) {
    struct Case {
        std::vector<std::string> script;
        bool hangsUp;
        int code;
        std::string message;
    };
    // Each case runs with a 300 ms time-out, which the messages print as 0,3 s. Silence before the
    // greeting and silence after it have different texts, and so do the two hang-ups. An ERRO line
    // in place of the greeting is passed on without its prefix. In the last case the proof does
    // get an answer, but it is not OK, so the code is 9 and not 5.
    const Case cases[] = {
        {{"HTTP/1.1 400 Bad Request"},
         false,
         5,
         "o outro lado nao e o canal administrativo de um servidor QUORIN"},
        {{}, false, 5, "o outro lado aceitou a conexao, mas nao respondeu em 0,3 s"},
        {{}, true, 5, "o outro lado nao e o canal administrativo de um servidor QUORIN"},
        {{"QUORIN-ADMIN 2 abc"},
         false,
         5,
         "o outro lado nao e o canal administrativo de um servidor QUORIN"},
        {{"ERRO sessoes administrativas demais"}, false, 5, "sessoes administrativas demais"},
        {{"QUORIN-ADMIN 1 abc"}, false, 5, "o servidor nao respondeu a prova em 0,3 s"},
        {{"QUORIN-ADMIN 1 abc"}, true, 5, "o servidor fechou a sessao sem responder a prova"},
        {{"QUORIN-ADMIN 1 abc", "talvez"}, false, 9, "talvez"},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(c.script, c.hangsUp);
        AdminClient client;
        const auto start = Clock::now();
        const quorin::core::Error result = client.Connect(peer.Text(), Bytes("segredo"), 300);
        EXPECT_EQ(result.code, c.code) << c.message;
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(client.Stream.IsOpen());
        // Well above the 300 ms allowed, so a slow machine passes but a wait that ignores the
        // time-out does not.
        EXPECT_LT(MillisecondsSince(start), 2000);
    }
}

TEST(AdminClient, ACommandWithoutAnswerTimesOutAndKeepsTheSession) {
    // Takes any proof, then never answers.
    ScriptedPeer peer({"QUORIN-ADMIN 1 desafio", "OK"});
    AdminClient client;
    ASSERT_TRUE(client.Connect(peer.Text(), Bytes("segredo"), 2000).Ok());
    std::string reply;
    const auto start = Clock::now();
    const quorin::core::Error result = client.Command("status", reply, 200);
    // The client must wait out its 200 ms and not give up early; 10 ms of slack allow for
    // rounding.
    EXPECT_GE(MillisecondsSince(start), 190);
    EXPECT_EQ(result.code, 10);
    EXPECT_EQ(result.subject, "admin");
    EXPECT_EQ(result.message, "o servidor nao respondeu: status");
    EXPECT_TRUE(client.Stream.IsOpen());
}

TEST(AdminClient, AFullServerRefusesAnotherSession) {
    PolledEndpoint server;
    // Reading each greeting makes sure the server has admitted that connection before the next one
    // starts. None of the four sends a proof, yet each takes up a session, so the client below is
    // the fifth.
    TcpStream holders[4];
    for (TcpStream& h : holders) {
        std::string error, greeting;
        ASSERT_TRUE(h.Connect("127.0.0.1", server.port, 2000, error));
        ASSERT_TRUE(h.ReadLine(greeting, 2000));
    }
    AdminClient client;
    const quorin::core::Error result =
        client.Connect(server.EndpointText(), server.Credential(), 2000);
    EXPECT_EQ(result.code, 5);
    EXPECT_EQ(result.message, "sessoes administrativas demais");
}

TEST(CreateCredential, FreshOwnerOnlyHexLinesThatReplaceOnlyWhenAsked) {
    quorin::test::TempDir dir;
    // The test never makes the "dados" directory, so the call has to create it too.
    const auto path = dir / "dados" / "admin.credencial";
    ASSERT_TRUE(CreateCredential(path, false).Ok());
    const std::string first = quorin::test::ReadFileBytes(path);
    // 64 hex digits, which spell 32 bytes, and one line end.
    ASSERT_EQ(first.size(), 65u);
    EXPECT_EQ(first.back(), '\n');
    for (std::size_t i = 0; i < 64; ++i) {
        const char c = first[i];
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << first;
    }
    std::string error;
    EXPECT_TRUE(quorin::core::platform::IsOwnerOnly(path, error)) << error;

    const quorin::core::Error refused = CreateCredential(path, false);
    EXPECT_EQ(refused.code, 3);
    EXPECT_EQ(refused.subject, path.string());
    EXPECT_EQ(refused.message,
              path.string() +
                  ": ja existe um segredo aqui; para trocar, use a troca, que invalida o antigo");
    EXPECT_EQ(quorin::test::ReadFileBytes(path), first);

    // Without random bytes nothing is written: no weaker credential in their place.
    quorin::core::platform::InjectEntropyFailure();
    // Replacing is allowed here, so only the missing random bytes can stop the call, and the old
    // file must survive whole. The failure is armed again before the next call, and the successful
    // one further down needs no reset.
    const quorin::core::Error noEntropy = CreateCredential(path, true);
    EXPECT_EQ(noEntropy.code, 3);
    EXPECT_EQ(noEntropy.message,
              "a fonte de entropia do sistema nao respondeu; nenhuma credencial fraca e criada");
    EXPECT_EQ(quorin::test::ReadFileBytes(path), first);
    quorin::core::platform::InjectEntropyFailure();
    // With no earlier file at this path, a failed call must not leave an empty or partial one
    // behind.
    EXPECT_EQ(CreateCredential(dir / "outra.credencial", false).code, 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "outra.credencial"));

    ASSERT_TRUE(CreateCredential(path, true).Ok());
    const std::string second = quorin::test::ReadFileBytes(path);
    EXPECT_EQ(second.size(), 65u);
    EXPECT_NE(second, first);
}
