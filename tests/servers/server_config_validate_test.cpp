/*
 * Checks the rules that look at a finished ServerConfig as a whole, after its fields have been
 * set. Each test starts from a profile's defaults, changes some fields directly and compares the
 * list of problems that ValidateServerConfig returns. Going around the key setter lets the tests
 * build values that it would refuse or that only clash in combination. Single rules are checked
 * with their full message, and combined failures mainly by the order of their keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "servers/server_config.h"

namespace {

using namespace quorin::server;

// Keeps order and repeats, both of which matter here: one key can be reported by more than one
// rule.
std::vector<std::string> Keys(const std::vector<ConfigProblem>& problems) {
    std::vector<std::string> keys;
    for (const ConfigProblem& p : problems) keys.push_back(p.Key);
    return keys;
}

TEST(ValidateServerConfig, DefaultsPassExceptThePeerProfile) {
    for (ServerProfile profile : {ServerProfile::Local, ServerProfile::Lan, ServerProfile::Listen,
                                  ServerProfile::Dedicated, ServerProfile::Persistent}) {
        EXPECT_TRUE(ValidateServerConfig(DefaultServerConfig(profile)).empty())
            << ProfileName(profile);
    }
    const std::vector<ConfigProblem> peer =
        ValidateServerConfig(DefaultServerConfig(ServerProfile::Peer));
    // Stops the test before peer[0] is read if the list is empty.
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_EQ(peer[0], (ConfigProblem{"perfil",
                                      "o perfil peer e a partida entre pares, sem "
                                      "servidor, que chega com a SV8; o quorin_server "
                                      "nao e um par"}));
}

// One change to the dedicated defaults and the single problem it must give
// (an empty key means the change passes).
TEST(ValidateServerConfig, EachRuleOnItsOwn) {
    // Shared by the bind cases that are not a plain numeric address: a host name, an octet above
    // 255, an address with three parts and an IPv6 address with a zone. Upper-case hex such as
    // FE80::A is accepted.
    const std::string listenMessage =
        "escuta-se num endereco desta maquina (0.0.0.0, 127.0.0.1, [::]), nao num nome";
    const std::string generic =
        "um endereco generico (0.0.0.0, ::) nao e destino: anuncie o "
        "endereco que os jogadores alcancam";
    const std::string loopback =
        "o endpoint administrativo comeca em loopback; acesso remoto pede "
        "TLS ou tunel autenticado (SV5)";
    const struct {
        const char* what;
        std::function<void(ServerConfig&)> change;
        // The one problem expected, compared as a whole list, so a second rule firing on the same
        // change fails the case too.
        ConfigProblem problem;
    } cases[] = {
        {"tick equal to snapshot", [](ServerConfig& c) { c.TickHz = c.SnapshotHz = 30; }, {}},
        {"tick below snapshot",
         [](ServerConfig& c) { c.TickHz = 20, c.SnapshotHz = 30; },
         {"snapshot_hz", "o snapshot nao sai mais vezes que o tick (20 Hz)"}},
        {"bind ::1", [](ServerConfig& c) { c.Bind.Host = "::1"; }, {}},
        {"bind 10.0.0.1", [](ServerConfig& c) { c.Bind.Host = "10.0.0.1"; }, {}},
        {"bind FE80::A", [](ServerConfig& c) { c.Bind.Host = "FE80::A"; }, {}},
        {"bind localhost",
         [](ServerConfig& c) { c.Bind.Host = "localhost"; },
         {"bind_endpoint", listenMessage}},
        {"bind 10.0.0.256",
         [](ServerConfig& c) { c.Bind.Host = "10.0.0.256"; },
         {"bind_endpoint", listenMessage}},
        {"bind 10.0.0",
         [](ServerConfig& c) { c.Bind.Host = "10.0.0"; },
         {"bind_endpoint", listenMessage}},
        {"bind zone",
         [](ServerConfig& c) { c.Bind.Host = "fe80::1%2"; },
         {"bind_endpoint", listenMessage}},
        {"advertised any port",
         [](ServerConfig& c) {
             // An empty host with a port set counts as a generic address. Leaving the whole
             // endpoint unset is different and passes, as the defaults show.
             c.Advertised = {"", 27015};
         },
         {"advertised_endpoint", generic}},
        {"advertised ::",
         [](ServerConfig& c) {
             // Both the host and the port are unusable here, but only the host is reported; the
             // port rule is reached with a real destination, as in the next case.
             c.Advertised = {"::", 0};
         },
         {"advertised_endpoint", generic}},
        {"advertised name no port",
         [](ServerConfig& c) {
             c.Advertised = {"jogo.exemplo", 0};
         },
         {"advertised_endpoint", "o endereco anunciado precisa da porta que os jogadores usam"}},
        {"advertised name",
         [](ServerConfig& c) {
             c.Advertised = {"jogo.exemplo", 1};
         },
         {}},
        {"admin any",
         [](ServerConfig& c) {
             c.Admin = {"0.0.0.0", 5};
         },
         {"admin_endpoint", loopback}},
        {"admin shares the game port",
         [](ServerConfig& c) {
             c.Admin = {"127.0.0.1", 27015};
         },
         {"admin_endpoint", "o administrativo e o do jogo nao dividem a porta 27015"}},
        {"admin localhost",
         [](ServerConfig& c) {
             // The name localhost counts as loopback for the admin endpoint, while the bind rule
             // above refuses it as a name.
             c.Admin = {"localhost", 9000};
         },
         {}},
        {"admin loopback port 0",
         [](ServerConfig& c) {
             // Port 0 is accepted here, unlike in an advertised endpoint, where players need a
             // fixed number.
             c.Admin = {"127.0.0.1", 0};
         },
         {}},
        {"admin unset",
         [](ServerConfig& c) { c.Admin = {}; },
         {"admin_endpoint", "o servidor precisa de um endpoint administrativo (127.0.0.1:27016)"}},
        {"reuse without hosting",
         [](ServerConfig& c) { c.ReuseAtSessionEnd = true; },
         {"fim_de_sessao",
          "reutilizar o processo pede hospedagem (standalone): sem ela, a "
          "partida comeca com o processo e acaba com ele"}},
        {"reuse standalone",
         [](ServerConfig& c) {
             // Hosting alone would trade the reuse problem for the missing folder one, so both
             // fields are needed for a clean pass.
             c.ReuseAtSessionEnd = true, c.Hosting = "standalone", c.HostingFolder = "/h";
         },
         {}},
        {"standalone no folder",
         [](ServerConfig& c) { c.Hosting = "standalone"; },
         {"hospedagem.pasta",
          "a hospedagem standalone fala pela pasta que o supervisor deu (hospedagem.pasta)"}},
        {"standalone with session",
         [](ServerConfig& c) { c.Hosting = "standalone", c.HostingFolder = "/h", c.Session = "s"; },
         {"hospedagem",
          "com hospedagem, a sessao e a entrada (o ticket dela) vem de cada "
          "alocacao: tire sessao e admissao.*"}},
        {"listen guest",
         [](ServerConfig& c) { c.Profile = ServerProfile::Listen, c.Admission = "convidado"; },
         {"admissao.politica",
          "convidado (entrar sem prova) so nos perfis local e lan; o perfil listen pede senha"}},
        {"password without secret",
         [](ServerConfig& c) { c.Admission = "senha"; },
         {"admissao.segredo",
          "a politica \"senha\" pede a referencia do segredo (env:NOME ou "
          "arquivo:caminho)"}},
        {"password with secret",
         [](ServerConfig& c) { c.Admission = "senha", c.AdmissionSecret = "env:S"; },
         {}},
        {"ticket without session",
         [](ServerConfig& c) { c.Admission = "ticket", c.AdmissionSecret = "env:S"; },
         {"admissao.politica",
          "a politica \"ticket\" pede a chave da sala (admissao.segredo, "
          "por referencia) e a sessao (sessao), que o alocador da"}},
        {"ticket complete",
         [](ServerConfig& c) {
             // The ticket policy needs the secret and the session together; the case before it has
             // only the secret and is refused.
             c.Admission = "ticket", c.AdmissionSecret = "env:S", c.Session = "s";
         },
         {}},
        {"credential policy", [](ServerConfig& c) { c.Admission = "credencial"; }, {}},
        {"directory complete",
         [](ServerConfig& c) {
             // Publishing to the directory takes four things: its address, an announcer, the
             // announcer's credential and an advertised endpoint. The ordering test below drops
             // some of them and gets the matching problems.
             c.Directory.Address = "10.0.0.5:7000", c.Directory.Announcer = "a",
             c.Directory.Credential = "env:D", c.Advertised = {"1.2.3.4", 27015};
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerConfig config = DefaultServerConfig(ServerProfile::Dedicated);
        c.change(config);
        const std::vector<ConfigProblem> problems = ValidateServerConfig(config);
        if (c.problem.Key.empty()) {
            // The text after << is evaluated only when the check fails, that is when the list has
            // an entry, so problems[0] is not read from an empty list.
            EXPECT_TRUE(problems.empty()) << problems[0].Key << ": " << problems[0].Message;
        } else {
            EXPECT_EQ(problems, std::vector<ConfigProblem>{c.problem});
        }
    }
}

TEST(ValidateServerConfig, GuestAdmissionOfTheLocalProfilesPasses) {
    for (ServerProfile profile : {ServerProfile::Local, ServerProfile::Lan}) {
        ServerConfig config = DefaultServerConfig(profile);
        // Naming the policy outright must pass just like leaving it empty, which falls back to the
        // same "convidado" on these two profiles.
        config.Admission = "convidado";
        EXPECT_TRUE(ValidateServerConfig(config).empty());
    }
}

TEST(ValidateServerConfig, RulesReportInTheirFixedOrder) {
    ServerConfig persistent = DefaultServerConfig(ServerProfile::Persistent);
    persistent.Hosting = "standalone";
    persistent.Admission = "senha";
    const std::vector<ConfigProblem> hosting = ValidateServerConfig(persistent);
    // The key hospedagem comes up twice with hospedagem.pasta between, so problems follow the
    // order of the rules and are not sorted or grouped by key.
    EXPECT_EQ(Keys(hosting), (std::vector<std::string>{"hospedagem", "hospedagem.pasta",
                                                       "hospedagem", "admissao.segredo"}));
    EXPECT_EQ(hosting[0].Message,
              "a hospedagem entrega sessoes ao perfil dedicated; o perfil "
              "persistent nao as recebe");

    ServerConfig local = DefaultServerConfig(ServerProfile::Local);
    // Setting only the address breaks three rules at once: no advertised endpoint, no announcer or
    // credential, and a profile that stays on this machine. The first and last share a key, so the
    // messages are checked by position.
    local.Directory.Address = "10.0.0.5:7000";
    const std::vector<ConfigProblem> directory = ValidateServerConfig(local);
    EXPECT_EQ(Keys(directory),
              (std::vector<std::string>{"diretorio.endpoint", "diretorio.anunciante",
                                        "diretorio.endpoint"}));
    EXPECT_EQ(directory[0].Message,
              "o diretorio publica so o endereco anunciado: defina "
              "advertised_endpoint, o que os jogadores alcancam");
    EXPECT_EQ(directory[1].Message,
              "anunciar pede diretorio.anunciante e diretorio.credencial, a "
              "que o operador do diretorio deu");
    EXPECT_EQ(directory[2].Message, "o perfil local e so desta maquina: nao vai para o diretorio");

    ServerConfig all = DefaultServerConfig(ServerProfile::Peer);
    // Below the default snapshot rate of 20, so the first rule fires. The changes that follow each
    // aim at a later rule, to fix the order across the whole check.
    all.TickHz = 10;
    all.Bind.Host = "nome";
    all.Advertised = {"0.0.0.0", 1};
    all.Admin = {"10.0.0.1", 1};
    all.ReuseAtSessionEnd = true;
    all.Admission = "convidado";
    all.Directory.Address = "10.0.0.5:7000";
    // The announcer is given but its credential is not, and the problem still carries the key
    // diretorio.anunciante, because one rule covers the pair.
    all.Directory.Announcer = "a";
    EXPECT_EQ(Keys(ValidateServerConfig(all)),
              (std::vector<std::string>{"snapshot_hz", "bind_endpoint", "advertised_endpoint",
                                        "admin_endpoint", "fim_de_sessao", "perfil",
                                        "admissao.politica", "diretorio.anunciante"}));
}

}  // namespace
