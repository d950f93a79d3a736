/*
 * Pins how the servers tool keeps its list of remote servers and how it talks to them. ReadTargets
 * and WriteTargets work on servidores/destinos.json in a temporary project, including content and
 * kinds of file that must be turned away. QueryRemote and RemoteCommand run against local test
 * peers that answer, refuse, close, fall silent or send their bytes slowly. A query puts its whole
 * outcome in a RemoteStatus; a command returns an Error and also fills in the reply and the status
 * seen after it.
 */
#include "servers/remote_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/platform/tcp_stream.h"
#include "tests/servers/admin_test_support.h"
#include "tests/servers/trickling_admin_peer.h"
#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

using namespace quorin::server_tools;
using quorin::test::PolledEndpoint;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

// The credential is a reference to the endpoint's own file, so the target is one the server
// accepts, and the endpoint object has to outlive the calls that use it.
RemoteTarget TargetOf(const PolledEndpoint& server) {
    return RemoteTarget{"principal", server.EndpointText(),
                        "arquivo:" + server.credentialFile.string()};
}

}  // namespace

TEST(RemoteTargets, ReadWhatIsThereAndSayWhatIsWrong) {
    TempDir project;
    // Starts with old text to show that ReadTargets clears the error on success. A list that does
    // not exist counts as success with no targets.
    std::string error = "velho";
    EXPECT_TRUE(ReadTargets(project.Path(), error).empty());
    EXPECT_EQ(error, "");

    const auto file = project / "servidores" / "destinos.json";
    // Valid JSON with an object at the top gets a message of its own. The cut-off list after it
    // only has to give some error, as that text is not fixed here.
    ASSERT_TRUE(WriteFileBytes(file, "{\"nome\":\"a\"}"));
    EXPECT_TRUE(ReadTargets(project.Path(), error).empty());
    EXPECT_EQ(error, "destinos.json nao e uma lista");

    ASSERT_TRUE(WriteFileBytes(file, "[1,"));
    EXPECT_TRUE(ReadTargets(project.Path(), error).empty());
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(
        WriteFileBytes(file, "[7,{\"nome\":\"b\",\"endpoint\":3,\"credencial\":\"env:X\"}]"));
    // Reading is lenient within a list: the number 7 becomes a target with three empty fields, and
    // the numeric endpoint becomes an empty text. Nothing is dropped, so positions in the result
    // match positions in the file.
    const auto targets = ReadTargets(project.Path(), error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].Name + targets[0].EndpointText + targets[0].CredentialReference, "");
    EXPECT_EQ(targets[1].Name, "b");
    EXPECT_EQ(targets[1].EndpointText, "");
    EXPECT_EQ(targets[1].CredentialReference, "env:X");
}

// The tool reads the list as it starts: a FIFO, a folder or a huge file in its
// place gives no targets and says why at once, and the tool then writes no list.
TEST(RemoteTargets, AListThatIsNoRegularFileOrTooLargeIsNotRead) {
    TempDir project;
    const auto file = project / "servidores" / "destinos.json";
    const std::string odd = "nao e um arquivo comum (e uma pasta, um canal ou um dispositivo)";
    std::string error;
    // Creating a child turns destinos.json itself into a folder that is not empty, which is why
    // remove_all is needed to clear it.
    std::filesystem::create_directories(file / "dentro");
    EXPECT_TRUE(ReadTargets(project.Path(), error).empty());
    EXPECT_EQ(error, odd);
    std::filesystem::remove_all(file);

    // Read whole, this list would give one target.
    ASSERT_TRUE(WriteFileBytes(file, "[{\"nome\":\"a\"}]" + std::string(kTargetsSizeLimit, ' ')));
    // The file is the 14 bytes of the list plus kTargetsSizeLimit spaces, so it is 14 bytes too
    // large and its size alone decides.
    EXPECT_TRUE(ReadTargets(project.Path(), error).empty());
    EXPECT_EQ(error, "tem mais de 4 MiB; uma lista de destinos tem poucas linhas");
    // Cutting to exactly the limit removes only spaces. The list is then read, so the limit itself
    // is still allowed.
    quorin::test::ResizeFile(file, kTargetsSizeLimit);
    EXPECT_EQ(ReadTargets(project.Path(), error).size(), 1u);
    EXPECT_EQ(error, "");
    std::filesystem::remove(file);
#ifndef _WIN32
    ASSERT_TRUE(quorin::test::MakeFifo(file));
    // Starts with one element, so the emptiness checked below must come from the returned list and
    // not from the starting value.
    std::vector<RemoteTarget> targets{RemoteTarget{}};
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        file, [&] { return ReadTargets(project.Path(), error); }, targets))
        << "the list's read waited on the FIFO";
    EXPECT_TRUE(targets.empty());
    EXPECT_EQ(error, odd);
#endif
}

#ifndef _WIN32
// A list left by a sudo run (root's, 0600): its user cannot read it, yet it
// holds the targets, so it reads as a refusal and not as an empty list.
TEST(RemoteTargets, AListItsUserCannotReadIsRefusedNotEmpty) {
    quorin::test::UserFolder project;
    const auto file = project / "servidores" / "destinos.json";
    const std::string kept =
        "[{\"nome\":\"prod\",\"endpoint\":\"10.0.0.9:27016\",\"credencial\":\"env:PROD\"}]\n";
    ASSERT_TRUE(WriteFileBytes(file, kept));
    // The project goes to the user first and only the list is then closed to them, so the refusal
    // comes from the file and not from a folder they cannot enter.
    quorin::test::HandToOrdinaryUser(project.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(file);
    quorin::test::RunAsOrdinaryUser([&] {
        std::string error;
        EXPECT_TRUE(ReadTargets(project.Path(), error).empty());
        EXPECT_EQ(error, "nao pode ser lido");
    });
    // Checked outside the block that runs as the ordinary user, because inside it the file cannot
    // be read.
    EXPECT_EQ(ReadFileBytes(file), kept);
}
#endif

TEST(RemoteTargets, WriteReferencesOnlyAndReadThemBack) {
    TempDir project;
    // The quotes in the first name have to be escaped on writing and restored on reading. Its bare
    // "env:" shows that WriteTargets accepts a reference without a name, which the syntax rule of
    // SecretReference refuses.
    const std::vector<RemoteTarget> targets{
        {"Sala \"1\"", "10.0.0.5:27016", "env:"},
        {"b", "127.0.0.1:1", "arquivo:/srv/quorin/admin.credencial"},
    };
    ASSERT_TRUE(WriteTargets(project.Path(), targets).Ok());
    const std::string text = ReadFileBytes(project / "servidores" / "destinos.json");
    // The first line feed is also the last character, so the whole list is one line; the next
    // check adds that it ends in CR LF.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // rfind with position 0 can match only at the start, so this is a prefix test. It also fixes
    // nome as the first key of an entry.
    EXPECT_EQ(text.rfind("[{\"nome\":", 0), 0u);
    std::string error;
    const auto back = ReadTargets(project.Path(), error);
    ASSERT_EQ(back.size(), 2u) << error;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].Name, targets[i].Name);
        EXPECT_EQ(back[i].EndpointText, targets[i].EndpointText);
        EXPECT_EQ(back[i].CredentialReference, targets[i].CredentialReference);
    }

    // A credential typed in place of a reference is never written.
    const std::vector<RemoteTarget> leaking{
        targets[0], {"vaza", "127.0.0.1:2", "0123456789abcdef0123456789abcdef"}};
    // One bad entry refuses the whole write: the valid target beside it is not written either, and
    // the file keeps its earlier text. The error names the target but does not repeat the value.
    const quorin::core::Error refused = WriteTargets(project.Path(), leaking);
    EXPECT_EQ(refused.code, 9);
    EXPECT_EQ(refused.subject, "vaza");
    EXPECT_EQ(refused.message,
              "a credencial do destino vaza vai por referencia (env:NOME ou arquivo:caminho), "
              "nunca o valor");
    EXPECT_EQ(ReadFileBytes(project / "servidores" / "destinos.json"), text);
}

// A value outside the enumeration, here 9, still gives a usable text. The text for NotContacted is
// checked with the credential tests further down.
TEST(RemoteStateName, NamesEveryStateAndDefaultsToUnavailable) {
    EXPECT_STREQ(RemoteStateName(RemoteState::Unavailable), "indisponivel");
    EXPECT_STREQ(RemoteStateName(RemoteState::Refused), "recusado");
    EXPECT_STREQ(RemoteStateName(RemoteState::Running), "rodando");
    EXPECT_STREQ(RemoteStateName(RemoteState::Draining), "drenando");
    EXPECT_STREQ(RemoteStateName(RemoteState::Stopped), "parado");
    EXPECT_STREQ(RemoteStateName(static_cast<RemoteState>(9)), "indisponivel");
}

TEST(QueryRemote, ReadsTheStatusReply) {
    PolledEndpoint server;
    // The expected values tell unknown from zero only for players: -1 means the reply gave no
    // number, 0 means an empty server. A missing tick or port is plain 0.
    struct Case {
        std::string reply;
        RemoteState state;
        std::string profile;
        std::int64_t tick, port, players;
    };
    // A tick of 812.9 is cut to 812. "parando" and "drenando" both give Draining, while "parado"
    // or no estado at all gives Running. Text where a number belongs counts as missing, so
    // jogadores "x" gives -1 and porta "27015" gives 0.
    const Case cases[] = {
        {"{\"estado\":\"rodando\",\"perfil\":\"dedicated\",\"tick\":812.9,\"porta\":27015,"
         "\"jogadores\":3}",
         RemoteState::Running, "dedicated", 812, 27015, 3},
        {"{\"estado\":\"parando\"}", RemoteState::Draining, "", 0, 0, -1},
        {"{\"estado\":\"drenando\",\"jogadores\":0}", RemoteState::Draining, "", 0, 0, 0},
        {"{\"estado\":\"parado\",\"jogadores\":\"x\",\"porta\":\"27015\"}", RemoteState::Running,
         "", 0, 0, -1},
        {"{}", RemoteState::Running, "", 0, 0, -1},
    };
    for (const Case& c : cases) {
        server.SetStatusReply(c.reply);
        const RemoteStatus status = QueryRemote(TargetOf(server), 2000);
        EXPECT_EQ(status.State, c.state) << c.reply << " " << status.ErrorText;
        EXPECT_EQ(status.Profile, c.profile);
        EXPECT_EQ(status.Tick, c.tick);
        EXPECT_EQ(status.Port, c.port);
        EXPECT_EQ(status.Players, c.players);
        EXPECT_EQ(status.Reply, c.reply);
        EXPECT_EQ(status.ErrorText, "");
    }
    server.SetStatusReply("nao sou json");
    const RemoteStatus broken = QueryRemote(TargetOf(server), 2000);
    EXPECT_EQ(broken.State, RemoteState::Unavailable);
    // What follows the prefix is the parser's own text, so the test fixes the prefix and asks only
    // that something comes after it. The raw reply is kept even when it cannot be parsed.
    EXPECT_EQ(broken.ErrorText.rfind("a resposta do status nao e JSON: ", 0), 0u);
    EXPECT_GT(broken.ErrorText.size(), std::string("a resposta do status nao e JSON: ").size());
    EXPECT_EQ(broken.Reply, "nao sou json");
}

// A credential this tool cannot read contacts nothing and is not the server's
// refusal; a wrong one is refused; a server that is gone is unavailable.
TEST(QueryRemote, UnreadableCredentialsContactNothingWrongOnesAreRefused) {
    PolledEndpoint server;
    // A door that counts who knocks: the endpoint of the targets whose
    // credential does not open.
    quorin::core::platform::TcpListener door;
    std::string opened;
    // Port 0 lets the system pick a free port, which door.Port() then reports for the target's
    // address.
    ASSERT_TRUE(door.Open("127.0.0.1", 0, opened)) << opened;
    const std::string doorText = "127.0.0.1:" + std::to_string(door.Port());
    RemoteTarget target{"principal", doorText, ""};
    struct Case {
        std::string reference;
        std::string error;
    };
    // The missing variable is described as missing from this tool's environment, whereas
    // ReadSecret's own message speaks of the server's. The file case is ReadSecret's message
    // behind the local prefix.
    const Case cases[] = {
        {"env:QUORIN_TESTE_SEM_CREDENCIAL",
         "a credencial local nao abre: a variavel QUORIN_TESTE_SEM_CREDENCIAL nao existe no "
         "ambiente desta ferramenta"},
        {"arquivo:" + (server.dir / "nao-existe").string(),
         "a credencial local nao abre: o arquivo do segredo nao abre: " +
             (server.dir / "nao-existe").string()},
    };
    std::string reply;
    RemoteStatus status;
    for (const Case& c : cases) {
        target.CredentialReference = c.reference;
        status = QueryRemote(target, 2000);
        EXPECT_EQ(status.State, RemoteState::NotContacted) << c.reference;
        EXPECT_EQ(status.ErrorText, c.error);
        // A command stops at the same point as a query and carries the same message; code 8 with
        // the endpoint as subject is how its caller sees it.
        const quorin::core::Error result = RemoteCommand(target, "drenar", reply, status, 1);
        EXPECT_EQ(result.code, 8) << c.reference;
        EXPECT_EQ(result.subject, doorText);
        EXPECT_EQ(result.message, c.error);
        EXPECT_EQ(status.State, RemoteState::NotContacted);
    }
    EXPECT_STREQ(RemoteStateName(RemoteState::NotContacted), "nao contatado");
    // The listener has been open through both cases, so a connection attempt by any query or
    // command would be waiting here.
    EXPECT_EQ(door.Accept(), nullptr) << "a target was contacted";

    target = TargetOf(server);

    // The variable exists and has a value, so reading the credential succeeds and the failure has
    // to come from the server's answer to the proof.
    quorin::test::ScopedEnv wrong("QUORIN_TESTE_CREDENCIAL_ERRADA", std::string(64, 'f'));
    target.CredentialReference = "env:QUORIN_TESTE_CREDENCIAL_ERRADA";
    status = QueryRemote(target, 2000);
    EXPECT_EQ(status.State, RemoteState::Refused);
    EXPECT_EQ(status.ErrorText, "prova recusada");

    // Only the server goes away: TargetOf still gives its address and its credential file, so the
    // query gets past the credential and fails on connecting.
    server.Stop();
    status = QueryRemote(TargetOf(server), 500);
    EXPECT_EQ(status.State, RemoteState::Unavailable);
    EXPECT_EQ(status.ErrorText, "ninguem atende em " + server.EndpointText());
}

TEST(QueryRemote, APeerThatTricklesBytesIsGivenUpAtTheTimeOut) {
    using Step = quorin::test::TricklingAdminPeer::Step;
    // The variable has to exist, or the query would end as NotContacted before reaching the slow
    // peer.
    quorin::test::ScopedEnv secret("QUORIN_TESTE_CREDENCIAL_GOTEJADA", std::string(64, 'a'));
    struct Case {
        Step step;
        std::string error;
    };
    // Each case stalls the exchange one stage later, and the message tells which stage it was. The
    // 600 ms limit appears as 0,6 s, with a decimal comma.
    const Case cases[] = {
        {Step::Greeting, "o outro lado aceitou a conexao, mas nao respondeu em 0,6 s"},
        {Step::ProofAnswer, "o servidor nao respondeu a prova em 0,6 s"},
        {Step::CommandReply, "o servidor nao respondeu: status"},
    };
    constexpr int kTimeOutMs = 600;
    for (const Case& c : cases) {
        quorin::test::TricklingAdminPeer peer(c.step);
        const RemoteTarget target{"lento", peer.EndpointText(),
                                  "env:QUORIN_TESTE_CREDENCIAL_GOTEJADA"};
        const auto start = std::chrono::steady_clock::now();
        // A time-out that started again with each received byte would be kept alive by the
        // trickle, so the limit has to cover the wait as a whole.
        const RemoteStatus status = QueryRemote(target, kTimeOutMs);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        EXPECT_EQ(status.State, RemoteState::Unavailable) << c.error;
        EXPECT_EQ(status.ErrorText, c.error);
        // The trickle goes on for 6 s; one time-out from the request, plus
        // slack for a loaded machine, is far below that.
        EXPECT_LT(took, kTimeOutMs + 2500) << c.error;
    }
}

TEST(RemoteCommand, CommandsAreAnsweredAndFollowedByAStatusQuery) {
    PolledEndpoint server;
    std::string reply;
    RemoteStatus status;
    // The last argument is a wait in seconds that matters only for a bare "parar"; here it goes
    // unused.
    quorin::core::Error result = RemoteCommand(TargetOf(server), "drenar", reply, status, 5);
    ASSERT_TRUE(result.Ok()) << result.message;
    EXPECT_EQ(reply, "{\"estado\":\"rodando\",\"comando\":\"drenar\"}");
    EXPECT_EQ(status.State, RemoteState::Running);

    // When the server answers with a failure, the error has code 9, the fixed subject "admin" and
    // the server's own word as its message.
    result = RemoteCommand(TargetOf(server), "falha sem_mapa", reply, status, 5);
    EXPECT_EQ(result.code, 9);
    EXPECT_EQ(result.subject, "admin");
    EXPECT_EQ(result.message, "sem_mapa");
    EXPECT_EQ(status.State, RemoteState::Running);

    // Only the bare word waits for the server to go away.
    const auto start = std::chrono::steady_clock::now();
    // This endpoint goes on answering, so a call that did wait would use up its 30 s and break the
    // 5 s bound.
    result = RemoteCommand(TargetOf(server), "parar agora", reply, status, 30);
    EXPECT_TRUE(result.Ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RemoteCommand, AStopIsConfirmedOnlyWhenTheEndpointClosesNotWhenItFallsSilent) {
    // A closed port is answered by the server's machine; silence may as well
    // be a broken network, so it is never called a confirmed stop.
    struct Case {
        bool closes;
        RemoteState state;
    };
    // Each case needs a fresh endpoint, because a successful stop leaves it unusable, and its way
    // of ending has to be set before the command is sent.
    for (const Case c : {Case{true, RemoteState::Stopped}, Case{false, RemoteState::Unavailable}}) {
        PolledEndpoint server;
        if (c.closes) {
            server.CloseOnStop();
        } else {
            server.FallSilentOnStop();
        }
        std::string reply;
        RemoteStatus status;
        const quorin::core::Error result =
            RemoteCommand(TargetOf(server), "parar", reply, status, 2);
        // Both endings count as success and share one text, so a caller that needs to know whether
        // the stop is confirmed must look at the state.
        ASSERT_TRUE(result.Ok()) << result.message;
        EXPECT_EQ(status.State, c.state) << c.closes;
        EXPECT_EQ(status.ErrorText, "o servidor aceitou o pedido e o endpoint deixou de responder");
    }
}

// An endpoint given no special ending accepts "parar" and keeps answering, so the wait runs out
// and the accepted command still comes back as an error, with code 10.
TEST(RemoteCommand, AServerThatKeepsAnsweringAfterAStopIsReported) {
    PolledEndpoint server;
    std::string reply;
    RemoteStatus status;
    const auto start = std::chrono::steady_clock::now();
    const quorin::core::Error result = RemoteCommand(TargetOf(server), "parar", reply, status, 1.5);
    // The lower bound shows that the full 1.5 s is used before the server is reported as still up;
    // giving up earlier would blame a server that is slow to close.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(result.code, 10);
    EXPECT_EQ(result.subject, server.EndpointText());
    // The message shows whole seconds, so the 1.5 s wait is cut to 1.
    EXPECT_EQ(result.message, "o servidor aceitou parar, mas ainda responde depois de 1 s");
    EXPECT_EQ(status.State, RemoteState::Running);
}
