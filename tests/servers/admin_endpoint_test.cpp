/*
 * Checks the administration endpoint from the server's side: how it opens, challenges a client,
 * verifies the proof and runs commands. Most tests poll the endpoint by hand from the same thread
 * as the client, so nothing is accepted, answered or dropped until a poll happens, and session
 * state can be inspected between steps. A client connects, is greeted with a challenge, proves the
 * credential against it and then sends commands; the tests break this order at each stage. Handler
 * calls and log lines are recorded, which also shows what must not have happened.
 */
#include "servers/admin_endpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/hmac.h"
#include "core/platform/system_entropy.h"
#include "servers/admin_client.h"
#include "tests/servers/admin_test_support.h"
#include "tests/support/test_support.h"

using quorin::core::platform::TcpStream;
using quorin::server::AdminEndpoint;
using quorin::server::AdminProof;
using quorin::server::Endpoint;
using quorin::server::TrimCredential;
using quorin::test::Bytes;

namespace {

// 64 characters, the length of a created credential and twice the minimum of 32 that Open accepts.
const std::string Hex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// An endpoint polled by the test itself, so each step is visible.
struct ManualEndpoint {
    // Declared first because credentialFile is built from it. It is also destroyed last, so the
    // directory outlives the endpoint that reads the credential in it.
    quorin::test::TempDir dir;
    std::filesystem::path credentialFile = dir / "admin.credencial";
    AdminEndpoint endpoint;
    // The words of each command that reached the handler, in order. An empty list shows that a
    // session was stopped before its input could run anything.
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> log;
    // Read when a command is handled, so a test can switch it between two polls.
    bool handlerFails = false;

    ManualEndpoint() {
        EXPECT_TRUE(quorin::server_tools::CreateCredential(credentialFile, false).Ok());
        std::string error;
        EXPECT_TRUE(
            endpoint.Open(Endpoint{"127.0.0.1", 0}, "arquivo:" + credentialFile.string(), error))
            << error;
    }

    // The handler answers with the first word of the command, so a test can tell which command a
    // reply belongs to. It may take words[0] because a blank line is never passed on as a command.
    // It leaves the error text empty even when it fails.
    void Poll() {
        endpoint.Poll(
            [this](const std::vector<std::string>& words, const std::string&, std::string& reply,
                   std::string&) {
                commands.push_back(words);
                reply = "resposta " + words[0];
                return !handlerFails;
            },
            [this](const std::string& line) { log.push_back(line); });
    }

    // Polls until the stream has a line to read or half a second passed.
    bool PollUntilLine(TcpStream& client, std::string& line) {
        for (int i = 0; i < 250; ++i) {
            Poll();
            // Reading comes before the check for a closed stream, so a last line sent just before
            // the server hangs up is still returned.
            if (client.ReadLine(line, 2)) return true;
            if (!client.IsOpen()) return false;
        }
        return false;
    }

    // A connected client that has read its greeting; returns the challenge.
    std::string Greeted(TcpStream& client) {
        std::string error;
        EXPECT_TRUE(client.Connect("127.0.0.1", endpoint.Listener.Port(), 2000, error)) << error;
        std::string greeting;
        EXPECT_TRUE(PollUntilLine(client, greeting));
        EXPECT_EQ(greeting.rfind("QUORIN-ADMIN 1 ", 0), 0u) << greeting;
        // The prefix "QUORIN-ADMIN 1 " is 15 characters long, and the challenge is all that
        // follows. The size check keeps substr from throwing when the greeting was missing or
        // short; the expectations above have already failed then.
        return greeting.size() > 15 ? greeting.substr(15) : "";
    }

    // Reads the file afresh each time, so after a credential is replaced the same call proves the
    // new one. Trimming drops the file's line end, which is not part of the HMAC key.
    std::string ProofLine(const std::string& challenge) {
        return "PROVA " +
               AdminProof(TrimCredential(Bytes(quorin::test::ReadFileBytes(credentialFile))),
                          challenge);
    }

    // True when the server closes the stream without sending anything more.
    bool ClosedSilently(TcpStream& client) {
        std::string line;
        // Polling has to go on here, since the server may need another poll to close the stream.
        // Any line that arrives means the close was not silent.
        for (int i = 0; i < 250 && client.IsOpen(); ++i) {
            Poll();
            if (client.ReadLine(line, 2)) return false;
        }
        return !client.IsOpen();
    }
};

// A blocking socket that sends exactly the bytes given, line end or not.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Without this limit a recv on a silent server would block the test for good. On expiry
        // recv returns -1, which ends the loop in ReadLine.
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawClient() { Close(); }
    void Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error that the expectation
        // reports, instead of a SIGPIPE that would end the test process.
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next line, or an empty text when the peer closed or two seconds passed.
    std::string ReadLine() {
        std::string line;
        char c;
        // One byte at a time, so nothing after the line end is taken from the socket and lost to
        // the next call. A line cut short by a close or the time limit is discarded.
        while (::recv(fd, &c, 1, 0) == 1) {
            if (c == '\n') return line;
            line.push_back(c);
        }
        return {};
    }
    // Can be called twice: the descriptor is set to -1, so the destructor does not close a number
    // that may belong to another socket by then.
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

private:
    int fd = -1;
};

// An empty text passes, so callers check the length as well.
bool IsLowerHex(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

TEST(AdminProof, LabelledHmacOfTheChallengeText) {
    const auto credential = Bytes(Hex64);
    const std::string challenge(64, 'a');
    const std::string proof = AdminProof(credential, challenge);
    EXPECT_EQ(proof.size(), 64u);
    EXPECT_TRUE(IsLowerHex(proof));
    EXPECT_EQ(proof, AdminProof(credential, challenge));
    // The challenge is hashed as text, not as the bytes its digits spell. Decoded, 'a' and 'A'
    // would give the same proof.
    EXPECT_NE(proof, AdminProof(credential, std::string(64, 'A')));
    const std::string message = std::string(quorin::server::AdminProofLabel) + challenge;
    EXPECT_EQ(proof, quorin::core::ToHex(quorin::core::HmacSha256(
                         credential.data(), credential.size(), message.data(), message.size())));
    // The label keeps a proof apart from a plain HMAC of the challenge.
    EXPECT_NE(proof,
              quorin::core::ToHex(quorin::core::HmacSha256(credential.data(), credential.size(),
                                                           challenge.data(), challenge.size())));
}

TEST(TrimCredential, DropsOnlyOuterTabsLineEndsAndBlanks) {
    struct Case {
        std::string in, out;
    };
    // Inner blanks stay, as in "a b", and so do vertical tabs and form feeds, which a plain
    // isspace test would strip. Text made only of trimmed characters becomes empty.
    const Case cases[] = {
        {" \t\r\n" + Hex64 + "\r\n \t", Hex64},
        {"a b", "a b"},
        {"\va\f", "\va\f"},
        {" \t\r\n ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TrimCredential(Bytes(c.in)), Bytes(c.out)) << c.in;
}

TEST(AdminEndpoint, OpenRefusesWhatIsNotSafeToListenOn) {
    quorin::test::TempDir dir;
    const auto good = dir / "boa.credencial";
    ASSERT_TRUE(quorin::test::WriteFileBytes(good, " \t" + Hex64 + " \r\n\t"));
    ::chmod(good.c_str(), 0600);
    const auto shortFile = dir / "curta.credencial";
    // 31 letters, three blanks and a line end make 35 bytes. The file is long enough as it stands
    // and too short only after trimming, so this shows that the minimum of 32 applies to the
    // trimmed text.
    ASSERT_TRUE(quorin::test::WriteFileBytes(shortFile, std::string(31, 'a') + "   \n"));
    ::chmod(shortFile.c_str(), 0600);
    const std::string goodRef = "arquivo:" + good.string();
    struct Case {
        std::string host;
        std::uint16_t port;
        std::string reference;
        std::string error;
    };
    const Case cases[] = {
        {"127.0.0.1", 0, "",
         "sem credencial administrativa (admin_credencial); crie uma com quorin_server_ctl "
         "credencial criar"},
        {"127.0.0.1", 0, "arquivo:" + shortFile.string(),
         "a credencial tem menos de 32 caracteres; crie uma com quorin_server_ctl credencial "
         "criar"},
        {"127.0.0.1", 0, "env:QUORIN_TESTE_NAO_EXISTE",
         "a variavel QUORIN_TESTE_NAO_EXISTE nao existe no ambiente do servidor"},
        {"0.0.0.0", 27016, goodRef,
         "o endpoint administrativo so abre em loopback; acesso remoto pede TLS ou tunel "
         "autenticado"},
        {"::1", 27016, goodRef, "o endpoint administrativo ainda e so IPv4 (127.0.0.1)"},
        {"localhost", 0, goodRef, "\"localhost\" nao e um endereco IPv4 desta maquina"},
    };
    // One endpoint serves all cases and the successful openings after them, so a refusal must
    // leave nothing behind that blocks a later Open.
    AdminEndpoint endpoint;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(endpoint.Open(Endpoint{c.host, c.port}, c.reference, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(endpoint.Listener.IsOpen());
        // The reference is kept even when opening fails, while the listener stays closed.
        EXPECT_EQ(endpoint.CredentialReference, c.reference);
    }
    std::string error;
    ASSERT_TRUE(endpoint.Open(Endpoint{"127.0.0.2", 0}, goodRef, error)) << error;
    std::vector<unsigned char> credential;
    ASSERT_TRUE(endpoint.Credential(credential, error)) << error;
    EXPECT_EQ(credential, Bytes(Hex64));

    quorin::test::ScopedEnv variable("QUORIN_TESTE_CREDENCIAL", Hex64);
    // The variable is set in capitals and referred to in small letters, and must still be found.
    // The endpoint is already open at this point, so this also covers opening it again.
    ASSERT_TRUE(endpoint.Open(Endpoint{"127.0.0.1", 0}, "env:quorin_teste_credencial", error))
        << error;
}

TEST(AdminEndpoint, ProofAndCommandsInOneSegmentAreAnsweredInOnePoll) {
    ManualEndpoint server;
    TcpStream client;
    const std::string challenge = server.Greeted(client);
    EXPECT_EQ(challenge.size(), 64u);
    EXPECT_TRUE(IsLowerHex(challenge));
    EXPECT_EQ(server.log.size(), 0u);

    // One send carries four lines: the proof, a command, a blank line and a command with mixed
    // separators. Three answers are due, because the blank line gets none.
    ASSERT_TRUE(client.SendLine(server.ProofLine(challenge) + "\nstatus\n \t\nmapa  a\tb", 2000));
    // Poll until the proof is answered, then no more: whatever follows was sent
    // by that same poll.
    std::string line;
    bool answered = false;
    for (int i = 0; i < 300 && !answered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.Poll();
        answered = client.ReadLine(line, 0);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(line, "OK");
    ASSERT_TRUE(client.ReadLine(line, 1000));
    EXPECT_EQ(line, "resposta status");
    ASSERT_TRUE(client.ReadLine(line, 1000));  // the blank line got no answer
    EXPECT_EQ(line, "resposta mapa");
    EXPECT_FALSE(client.ReadLine(line, 100));
    ASSERT_EQ(server.commands.size(), 2u);
    // Two blanks in a row and a tab each count as one separator, so no empty words reach the
    // handler.
    EXPECT_EQ(server.commands[1], (std::vector<std::string>{"mapa", "a", "b"}));
    EXPECT_EQ(server.log, std::vector<std::string>{"admin=sessao origem=127.0.0.1"});

    server.handlerFails = true;
    ASSERT_TRUE(client.SendLine("qualquer", 2000));
    ASSERT_TRUE(server.PollUntilLine(client, line));
    // The handler failed without giving a reason, so nothing follows the prefix. The reply it had
    // filled in, "resposta qualquer", is not sent.
    EXPECT_EQ(line, "ERRO ");
}

TEST(AdminEndpoint, AnythingButTheExactProofIsRefusedAndClosed) {
    ManualEndpoint server;
    const auto wrongs = [&](const std::string& challenge) {
        // Cuts off "PROVA ", six characters, to leave the bare digits for building near misses.
        const std::string proof = server.ProofLine(challenge).substr(6);
        std::string upper = proof;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // In order: the right digits in capitals, the keyword in small letters, an extra word, a
        // wrong proof of the right length, no proof, an empty line, and a command before any
        // proof.
        return std::vector<std::string>{"PROVA " + upper,
                                        "prova " + proof,
                                        "PROVA " + proof + " mais",
                                        "PROVA " + std::string(64, '0'),
                                        "PROVA",
                                        "",
                                        "status"};
    };
    // Each wrong line needs its own connection, because a refusal ends the session. The lines are
    // built again each time, as every connection brings a new challenge.
    for (std::size_t i = 0; i < 7; ++i) {
        TcpStream client;
        const std::string challenge = server.Greeted(client);
        ASSERT_TRUE(client.SendLine(wrongs(challenge)[i], 2000));
        std::string line;
        ASSERT_TRUE(server.PollUntilLine(client, line)) << i;
        EXPECT_EQ(line, "ERRO prova recusada") << i;
        EXPECT_TRUE(server.ClosedSilently(client)) << i;
    }
    EXPECT_EQ(server.log.size(), 7u);
    EXPECT_EQ(server.log[0], "admin=recusado origem=127.0.0.1 motivo=prova");
    EXPECT_TRUE(server.endpoint.Sessions.empty());
    // The "status" sent before a proof was taken as a failed proof and did not reach the handler.
    EXPECT_TRUE(server.commands.empty());
}

TEST(AdminEndpoint, AProofIsGoodForItsOwnChallengeOnly) {
    ManualEndpoint server;
    TcpStream first;
    const std::string proofLine = server.ProofLine(server.Greeted(first));
    ASSERT_TRUE(first.SendLine(proofLine, 2000));
    std::string line;
    ASSERT_TRUE(server.PollUntilLine(first, line));
    EXPECT_EQ(line, "OK");

    // Someone who recorded that exchange replays it on a new connection.
    TcpStream replay;
    const std::string otherChallenge = server.Greeted(replay);
    // The credential is the same for both connections, so the lines can differ only through the
    // challenge. That difference is what makes a recorded proof worthless on another connection.
    EXPECT_NE(proofLine, server.ProofLine(otherChallenge));
    ASSERT_TRUE(replay.SendLine(proofLine, 2000));
    ASSERT_TRUE(server.PollUntilLine(replay, line));
    EXPECT_EQ(line, "ERRO prova recusada");
    EXPECT_TRUE(server.ClosedSilently(replay));
}

TEST(AdminEndpoint, SilentClientsLoseTheirSessionAfterTheDeadline) {
    ManualEndpoint server;
    TcpStream client;
    server.Greeted(client);
    ASSERT_EQ(server.endpoint.Sessions.size(), 1u);
    // Rather than wait ten seconds, move the acceptance back in time.
    server.endpoint.Sessions[0].AcceptedAt -= 9.5;
    // At 9.5 seconds the session is still within its ten and must survive a poll. The further 0.6
    // brings its age to at least 10.1, and the next poll ends it.
    server.Poll();
    ASSERT_EQ(server.endpoint.Sessions.size(), 1u);
    server.endpoint.Sessions[0].AcceptedAt -= 0.6;
    std::string line;
    ASSERT_TRUE(server.PollUntilLine(client, line));
    EXPECT_EQ(line, "ERRO o prazo da prova acabou");
    EXPECT_TRUE(server.endpoint.Sessions.empty());
    EXPECT_EQ(server.log, std::vector<std::string>{"admin=recusado origem=127.0.0.1 motivo=prazo"});
}

TEST(AdminEndpoint, AFifthSessionIsTurnedAwayUntilOneCloses) {
    ManualEndpoint server;
    TcpStream clients[4];
    // These clients never prove themselves, yet each holds one of the four places from the moment
    // it is greeted.
    for (TcpStream& c : clients) server.Greeted(c);
    ASSERT_EQ(server.endpoint.Sessions.size(), 4u);
    TcpStream fifth;
    std::string error;
    ASSERT_TRUE(fifth.Connect("127.0.0.1", server.endpoint.Listener.Port(), 2000, error));
    std::string line;
    ASSERT_TRUE(server.PollUntilLine(fifth, line));
    EXPECT_EQ(line, "ERRO sessoes administrativas demais");
    EXPECT_TRUE(server.ClosedSilently(fifth));
    EXPECT_EQ(server.endpoint.Sessions.size(), 4u);
    // Turning a client away for lack of room leaves no log line, unlike a wrong proof or a missed
    // deadline.
    EXPECT_TRUE(server.log.empty());

    clients[1].Close();
    // The server learns of the close only while polling, and perhaps not on the first poll, so it
    // gets up to 100 tries.
    for (int i = 0; i < 100 && server.endpoint.Sessions.size() == 4; ++i) {
        server.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(server.endpoint.Sessions.size(), 3u);
    TcpStream again;
    EXPECT_EQ(server.Greeted(again).size(), 64u);
    // The others were not disturbed: one of them still proves itself.
    ASSERT_TRUE(clients[0].SendLine(server.ProofLine(server.endpoint.Sessions[0].Challenge), 2000));
    ASSERT_TRUE(server.PollUntilLine(clients[0], line));
    EXPECT_EQ(line, "OK");
}

TEST(AdminEndpoint, NoChallengeWithoutRandomBytes) {
    ManualEndpoint server;
    TcpStream client;
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.endpoint.Listener.Port(), 2000, error));
    // Armed only after the endpoint exists, since its constructor needs random bytes for the
    // credential. The connection is still waiting to be accepted, so the failure hits its
    // challenge.
    quorin::core::platform::InjectEntropyFailure();
    std::string line;
    ASSERT_TRUE(server.PollUntilLine(client, line));
    EXPECT_EQ(line, "ERRO o servidor nao tem entropia para o desafio");
    EXPECT_TRUE(server.ClosedSilently(client));
    EXPECT_TRUE(server.endpoint.Sessions.empty());
    EXPECT_TRUE(server.log.empty());
}

TEST(AdminEndpoint, AReplacedCredentialRevokesProvenSessions) {
    ManualEndpoint server;
    TcpStream client;
    const std::string challenge = server.Greeted(client);
    ASSERT_TRUE(client.SendLine(server.ProofLine(challenge), 2000));
    std::string line;
    ASSERT_TRUE(server.PollUntilLine(client, line));
    ASSERT_EQ(line, "OK");

    ASSERT_TRUE(quorin::server_tools::CreateCredential(server.credentialFile, true).Ok());
    // The session was proven with the old credential. A line from the client is enough to have it
    // revoked, and the line itself is not run.
    ASSERT_TRUE(client.SendLine("", 2000));  // even a line without words
    ASSERT_TRUE(server.PollUntilLine(client, line));
    EXPECT_EQ(line, "ERRO credencial revogada");
    EXPECT_TRUE(server.ClosedSilently(client));
    // Only the last entry is checked, because the successful proof was logged before it.
    EXPECT_EQ(server.log.back(), "admin=revogado origem=127.0.0.1");
    EXPECT_TRUE(server.commands.empty());

    // New connections prove against the new credential.
    TcpStream fresh;
    const std::string next = server.Greeted(fresh);
    ASSERT_TRUE(fresh.SendLine(server.ProofLine(next), 2000));
    ASSERT_TRUE(server.PollUntilLine(fresh, line));
    EXPECT_EQ(line, "OK");
}

TEST(AdminEndpoint, OverlongSlowAndVanishingClientsNeverStallThePoll) {
    ManualEndpoint server;
    // Times one poll. The 500 ms bound is generous for a loaded machine, but fails if a poll ever
    // waits for a client that is slow or gone.
    const auto timedPoll = [&server] {
        const auto started = std::chrono::steady_clock::now();
        server.Poll();
        return std::chrono::steady_clock::now() - started;
    };
    RawClient flooding(server.endpoint.Listener.Port());
    RawClient slow(server.endpoint.Listener.Port());
    RawClient vanishing(server.endpoint.Listener.Port());
    // Gives the three connections time to reach the listener's queue, because the single poll that
    // follows must accept them all.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(timedPoll(), std::chrono::milliseconds(500));
    ASSERT_EQ(server.endpoint.Sessions.size(), 3u);

    // 8193 bytes without a line end: dropped without a word.
    ASSERT_EQ(flooding.ReadLine().rfind("QUORIN-ADMIN 1 ", 0), 0u);
    flooding.Send(std::string(8193, 'x'));

    // A client that types its proof a few bytes at a time.
    const std::string greeting = slow.ReadLine();
    ASSERT_EQ(greeting.rfind("QUORIN-ADMIN 1 ", 0), 0u);
    // The line is 71 bytes: 6 for "PROVA ", 64 digits and the line end. Sent 9 at a time, that
    // makes eight pieces, the last of 8 bytes. The line end comes only in that last piece, so the
    // server must keep the first seven between polls.
    const std::string proof = server.ProofLine(greeting.substr(15)) + "\n";

    // A client that vanishes in the middle of a line.
    ASSERT_EQ(vanishing.ReadLine().rfind("QUORIN-ADMIN 1 ", 0), 0u);
    vanishing.Send("PROVA 0123");
    vanishing.Close();

    for (std::size_t at = 0; at < proof.size(); at += 9) {
        slow.Send(proof.substr(at, 9));
        EXPECT_LT(timedPoll(), std::chrono::milliseconds(500));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(slow.ReadLine(), "OK");
    // Each poll takes at most one piece per session; a few more reach the limit.
    for (int i = 0; i < 20; ++i) EXPECT_LT(timedPoll(), std::chrono::milliseconds(500));
    // RawClient also returns an empty text on a time-out, so the session count below is what
    // confirms the drop.
    EXPECT_EQ(flooding.ReadLine(), "");  // closed without a message
    EXPECT_LT(timedPoll(), std::chrono::milliseconds(500));
    EXPECT_EQ(server.endpoint.Sessions.size(), 1u);  // only the slow one is left
    EXPECT_TRUE(server.endpoint.Sessions[0].Proven);
    // Neither the overlong line nor the client that vanished is logged; the one entry is the slow
    // client's accepted proof.
    EXPECT_EQ(server.log, std::vector<std::string>{"admin=sessao origem=127.0.0.1"});
}

TEST(AdminEndpoint, ManyClientsAtOnceGetServedOrAClearRefusal) {
    quorin::test::PolledEndpoint server;
    constexpr int Clients = 10;
    // Sized before the threads start, so each thread writes to its own element without a lock and
    // nothing is reallocated. The elements are read only after every join.
    std::vector<quorin::core::Error> results(Clients);
    std::vector<std::string> replies(Clients);
    std::vector<std::thread> threads;
    for (int i = 0; i < Clients; ++i) {
        threads.emplace_back([&, i] {
            quorin::server_tools::AdminClient client;
            results[i] = client.Connect(server.EndpointText(), server.Credential(), 3000);
            // The command's result replaces that of the connection, so a client counts as served
            // only if both steps worked.
            if (results[i].Ok()) results[i] = client.Command("status", replies[i], 3000);
        });
    }
    for (std::thread& t : threads) t.join();
    int served = 0;
    for (int i = 0; i < Clients; ++i) {
        if (results[i].Ok()) {
            ++served;
            EXPECT_EQ(replies[i], "{\"estado\":\"rodando\",\"comando\":\"status\"}");
        } else {
            EXPECT_EQ(results[i].code, 5) << results[i].message;
            EXPECT_EQ(results[i].message, "sessoes administrativas demais");
        }
    }
    // Four sessions fit at once, so at least four clients must get through. More may succeed,
    // since a client that finishes closes its session and can free a place for a later one.
    EXPECT_GE(served, 4);
}
