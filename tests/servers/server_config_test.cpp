/*
 * Pins down the defaults of ServerConfig, the texts and environment names tied to it, and
 * ApplyConfigField, which sets one field from a key and a text value. Tables hold the keys, values
 * and wanted results, and the loops run them against a fresh record for each case or integer key.
 * Accepted text values are compared with a record edited by hand and refused ones with the record
 * as it was, so a write to the wrong field shows up as well as a wrong value.
 */
#include "servers/server_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorin::server;

// Runs in step with kProfileTexts, entry by entry. A new profile has to be added to both in the
// same place, and the loop bound of 6 and the out-of-range value 6 in the round trip test have to
// move with it.
const ServerProfile kAllProfiles[] = {ServerProfile::Local,      ServerProfile::Lan,
                                      ServerProfile::Listen,     ServerProfile::Dedicated,
                                      ServerProfile::Persistent, ServerProfile::Peer};
const char* const kProfileTexts[] = {"local", "lan", "listen", "dedicated", "persistent", "peer"};

TEST(ServerConfig, DefaultsDifferOnlyInProfileAndListenHost) {
    for (ServerProfile profile : kAllProfiles) {
        const ServerConfig config = DefaultServerConfig(profile);
        SCOPED_TRACE(ProfileName(profile));
        EXPECT_EQ(config.Profile, profile);
        EXPECT_EQ(config.Bind.Host, profile == ServerProfile::Local ? "127.0.0.1" : "0.0.0.0");
        EXPECT_EQ(config.Bind.Port, 27015);
        EXPECT_EQ(config.Admin, (Endpoint{"127.0.0.1", 27016}));
        EXPECT_EQ(config.Advertised.Text(), "-");
        // The dedicated record gets the two fields that may differ copied in, so equality proves
        // that nothing else depends on the profile.
        ServerConfig same = DefaultServerConfig(ServerProfile::Dedicated);
        same.Profile = profile;
        same.Bind.Host = config.Bind.Host;
        EXPECT_EQ(config, same);
    }
    // One profile is enough for the remaining defaults, since the loop has just shown that the
    // others share them.
    const ServerConfig d = DefaultServerConfig(ServerProfile::Dedicated);
    EXPECT_EQ(d.SchemaVersion, 1u);
    EXPECT_TRUE(d.Project.empty() && d.Map.empty() && d.Mode.empty());
    EXPECT_TRUE(d.AdminCredential.empty() && d.Admission.empty() && d.AdmissionSecret.empty());
    EXPECT_TRUE(d.Paths == ServerPaths{});
    EXPECT_FALSE(d.ReuseAtSessionEnd);
    EXPECT_EQ(d.Seed, 0u);
    EXPECT_EQ(d.Directory, ServerDirectoryConfig{});
    EXPECT_EQ(d.Directory.TtlSeconds, 60u);
    EXPECT_TRUE(d.Session.empty());
    EXPECT_EQ(d.Hosting, "nenhuma");
    EXPECT_TRUE(d.HostingFolder.empty());
}

TEST(ServerConfig, ProfileTextsRoundTripAndAreExact) {
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ProfileName(kAllProfiles[i]), kProfileTexts[i]);
        // Starting from Peer exposes a parse that returns true without writing its output, for
        // each text but "peer" itself.
        ServerProfile read = ServerProfile::Peer;
        ASSERT_TRUE(ParseProfile(kProfileTexts[i], read));
        EXPECT_EQ(ProfileName(read), kProfileTexts[i]);
    }
    // Values outside the enumeration still get a usable name, "dedicated", instead of an empty or
    // out-of-bounds read.
    EXPECT_EQ(ProfileName(static_cast<ServerProfile>(6)), "dedicated");
    EXPECT_EQ(ProfileName(static_cast<ServerProfile>(-1)), "dedicated");
    // Parsing neither trims spaces nor folds case, and a refused text must leave the output as the
    // caller had it.
    for (const char* bad : {"Local", " local", "local ", "", "LAN"}) {
        ServerProfile out = ServerProfile::Lan;
        EXPECT_FALSE(ParseProfile(bad, out)) << bad;
        EXPECT_EQ(out, ServerProfile::Lan);
    }
}

TEST(ServerConfig, AdmissionPolicyFallsBackToTheProfiles) {
    for (ServerProfile profile : kAllProfiles) {
        ServerConfig config = DefaultServerConfig(profile);
        // With no admission set, the policy comes from the profile: guests are let in on local and
        // lan, and the rest answer "nenhuma". A policy set explicitly wins on each profile, as the
        // second check shows.
        const bool open = profile == ServerProfile::Local || profile == ServerProfile::Lan;
        EXPECT_EQ(AdmissionPolicy(config), open ? "convidado" : "nenhuma");
        config.Admission = "senha";
        EXPECT_EQ(AdmissionPolicy(config), "senha");
    }
}

TEST(ServerConfig, KeyListAndEnvironmentNames) {
    const std::vector<std::string>& fields = ConfigFields();
    // A new key means changing this count and the one for the names below. It is an ASSERT because
    // front() and back() on an empty list would be undefined.
    ASSERT_EQ(fields.size(), 42u);
    EXPECT_EQ(fields.front(), "schema_version");
    EXPECT_EQ(fields.back(), "hospedagem.pasta");
    // Two calls must give the same address, so callers may hold on to the reference.
    EXPECT_EQ(&fields, &ConfigFields());
    std::set<std::string> names;
    for (const std::string& key : fields) {
        const std::string name = EnvironmentName(key);
        EXPECT_EQ(name.rfind("QUORIN_SERVER_", 0), 0u) << key;
        names.insert(name);
    }
    // Dots turn into underscores, so keys such as a.b and a_b would share one variable. A set of
    // 42 names proves that no two listed keys collide.
    EXPECT_EQ(names.size(), 42u);
    // Every listed key is one that applying knows.
    for (const std::string& key : fields) {
        ServerConfig config;
        std::string error;
        // Whether "?" is accepted does not matter and the result is dropped. The one answer that
        // would be wrong is "campo desconhecido", which would mean a listed key that the setter
        // does not handle.
        ApplyConfigField(config, key, "?", {}, error);
        EXPECT_NE(error, "campo desconhecido") << key;
    }
    EXPECT_EQ(EnvironmentName("limites.fila"), "QUORIN_SERVER_LIMITES_FILA");
    EXPECT_EQ(EnvironmentName("persistencia.autosave_s"), "QUORIN_SERVER_PERSISTENCIA_AUTOSAVE_S");
    // Only ASCII letters are raised to upper case; the two UTF-8 bytes of the accented letter must
    // come through unchanged.
    EXPECT_EQ(EnvironmentName("a\xc3\xa9"), "QUORIN_SERVER_A\xc3\xa9");
}

TEST(ServerConfig, KeyListIsBuiltOnceAcrossThreads) {
    const std::vector<std::string>* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own array element, so no lock is needed. The reference stays good
    // after the loop step ends because it names an element of seen, not a loop copy.
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = &ConfigFields(); });
    // Joining first makes the writes visible to the reads below and keeps a joinable thread from
    // being destroyed, which would end the program.
    for (std::thread& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, &ConfigFields());
}

// The integer keys with their field, default and accepted range.
struct IntegerCase {
    const char* key;
    // Widens fields of different integer types to one type, so a single loop can compare them all.
    std::function<std::uint64_t(const ServerConfig&)> get;
    // The default may lie outside the accepted range: fim_sem_jogadores_s starts at 0 but accepts
    // 1 to 86400, so writing 0 is refused even though it is the starting value.
    std::uint64_t defaultValue;
    std::uint64_t minimum;
    std::uint64_t maximum;
};

// Both bounds are inclusive. schema_version is left out because a number within its range can
// still be refused with a different message, so it has its own test.
const IntegerCase kIntegers[] = {
    {"jogadores_max", [](const ServerConfig& c) { return c.MaxPlayers; }, 8, 1, 1024},
    {"tick_hz", [](const ServerConfig& c) { return c.TickHz; }, 60, 1, 240},
    {"snapshot_hz", [](const ServerConfig& c) { return c.SnapshotHz; }, 20, 1, 240},
    {"limites.mensagens_s", [](const ServerConfig& c) { return c.MessagesPerSecond; }, 200, 1,
     100000},
    {"limites.bytes_s", [](const ServerConfig& c) { return c.BytesPerSecond; }, 262144, 1024,
     1073741824},
    {"limites.entradas_min", [](const ServerConfig& c) { return c.EntriesPerMinute; }, 7200, 1,
     1000000},
    {"limites.fila", [](const ServerConfig& c) { return c.QueueLength; }, 256, 1, 65536},
    {"limites.canal_bytes", [](const ServerConfig& c) { return c.ChannelBytes; }, 65536, 256,
     16777216},
    {"reconexao_s", [](const ServerConfig& c) { return c.ReconnectSeconds; }, 30, 0, 3600},
    {"drenagem_s", [](const ServerConfig& c) { return c.DrainSeconds; }, 30, 1, 3600},
    {"semente", [](const ServerConfig& c) { return c.Seed; }, 0, 0, UINT64_MAX},
    {"recuperacao_ticks", [](const ServerConfig& c) { return c.RecoveryTicks; }, 5, 1, 60},
    {"diretorio.ttl_s", [](const ServerConfig& c) { return c.Directory.TtlSeconds; }, 60, 1, 3600},
    {"fim_sem_jogadores_s", [](const ServerConfig& c) { return c.EmptyEndSeconds; }, 0, 1, 86400},
    {"persistencia.autosave_s", [](const ServerConfig& c) { return c.AutosaveSeconds; }, 60, 1,
     86400},
    {"interesse.raio_m", [](const ServerConfig& c) { return c.InterestRadius; }, 0, 0, 100000},
    {"regioes.max_celulas", [](const ServerConfig& c) { return c.MaxRegionCells; }, 64, 9, 4096},
    {"regioes.max_dormentes", [](const ServerConfig& c) { return c.MaxDormantRegions; }, 8192, 0,
     1000000},
};

// Quotes the value as typed, not as parsed. RangeMessage("1001", 0, 1000) gives "1001" in quotes
// followed by " nao e um numero inteiro de 0 a 1000".
std::string RangeMessage(const std::string& value, std::uint64_t minimum, std::uint64_t maximum) {
    return "\"" + value + "\" nao e um numero inteiro de " + std::to_string(minimum) + " a " +
           std::to_string(maximum);
}

TEST(ApplyConfigField, IntegerKeysTakeTheirWholeRangeAndNothingElse) {
    for (const IntegerCase& c : kIntegers) {
        SCOPED_TRACE(c.key);
        ServerConfig config = DefaultServerConfig(ServerProfile::Dedicated);
        EXPECT_EQ(c.get(config), c.defaultValue);
        // A marker text: it must still be there after the accepted values, since success does not
        // write to error.
        std::string error = "untouched";
        for (std::uint64_t v : {c.minimum, c.maximum}) {
            ASSERT_TRUE(ApplyConfigField(config, c.key, std::to_string(v), {}, error));
            EXPECT_EQ(c.get(config), v);
        }
        EXPECT_EQ(error, "untouched");
        // Leading zeros are plain decimal padding, so "00001" reads as 1 and is not taken as
        // octal. The field holds the maximum at this point, so the value really has to move.
        ASSERT_TRUE(ApplyConfigField(config, c.key, "0000" + std::to_string(c.minimum), {}, error));
        EXPECT_EQ(c.get(config), c.minimum);
        const ServerConfig before = config;
        // Each text breaks the digits-only rule in its own way: empty, sign, space, exponent, hex
        // prefix or fraction. The run of nines is all digits but does not fit in 64 bits, so it
        // catches a parser that wraps around.
        std::vector<std::string> refused = {
            "", "+1", " 1", "1 ", "1e1", "-1", "0x10", "1.0", "999999999999999999999"};
        // Skipped when the minimum is 0, because 0 - 1 would wrap to UINT64_MAX, which semente
        // accepts. For limites.bytes_s this adds "1023".
        if (c.minimum > 0) refused.push_back(std::to_string(c.minimum - 1));
        // For semente, maximum + 1 would wrap to 0, a valid seed, so the first value past 64 bits
        // is written out as text instead.
        if (c.maximum < UINT64_MAX)
            refused.push_back(std::to_string(c.maximum + 1));
        else
            refused.push_back("18446744073709551616");
        for (const std::string& bad : refused) {
            EXPECT_FALSE(ApplyConfigField(config, c.key, bad, {}, error)) << bad;
            EXPECT_EQ(error, RangeMessage(bad, c.minimum, c.maximum));
            EXPECT_EQ(config, before);
        }
    }
}

// Two checks run in turn. The text must first be a whole number from 0 to 1000, so "1001" gets the
// range message; then it must equal 1, so "2" and "0" get the message that names the schema.
TEST(ApplyConfigField, SchemaVersionAcceptsOnlyOne) {
    ServerConfig config = DefaultServerConfig(ServerProfile::Dedicated);
    std::string error;
    EXPECT_TRUE(ApplyConfigField(config, "schema_version", "1", {}, error));
    EXPECT_TRUE(ApplyConfigField(config, "schema_version", "001", {}, error));
    EXPECT_FALSE(ApplyConfigField(config, "schema_version", "2", {}, error));
    EXPECT_EQ(error, "esta engine le o esquema 1; o arquivo e do 2");
    EXPECT_FALSE(ApplyConfigField(config, "schema_version", "0", {}, error));
    EXPECT_EQ(error, "esta engine le o esquema 1; o arquivo e do 0");
    EXPECT_FALSE(ApplyConfigField(config, "schema_version", "1001", {}, error));
    EXPECT_EQ(error, RangeMessage("1001", 0, 1000));
    EXPECT_EQ(config.SchemaVersion, 1u);
}

// Every accepted non-integer value changes exactly the field it names.
TEST(ApplyConfigField, TextKeysSetOnlyTheirOwnField) {
    // Relative paths are joined to this folder and normalised: "../dados" becomes /srv/dados,
    // "./a/../l" becomes /srv/perfis/l, and ".." becomes "/srv/" with its final slash. Absolute
    // paths ignore the base. The value of mapa is the exception and is kept as typed, dots
    // included.
    const fs::path base = "/srv/perfis";
    const struct {
        const char* key;
        std::string value;
        // Makes the one wanted edit on a default record. Values that equal the default, such as
        // "encerrar" or an empty modo, therefore show only that the text is accepted.
        std::function<void(ServerConfig&)> expect;
    } cases[] = {
        {"perfil", "peer", [](ServerConfig& c) { c.Profile = ServerProfile::Peer; }},
        {"perfil", "local", [](ServerConfig& c) { c.Profile = ServerProfile::Local; }},
        {"projeto", "..", [](ServerConfig& c) { c.Project = "/srv/"; }},
        {"projeto", "/abs/p", [](ServerConfig& c) { c.Project = "/abs/p"; }},
        {"caminhos.conteudo", "c", [](ServerConfig& c) { c.Paths.Content = "/srv/perfis/c"; }},
        {"caminhos.dados", "dados", [](ServerConfig& c) { c.Paths.Data = "/srv/perfis/dados"; }},
        {"caminhos.dados", "../dados", [](ServerConfig& c) { c.Paths.Data = "/srv/dados"; }},
        {"caminhos.logs", "./a/../l", [](ServerConfig& c) { c.Paths.Logs = "/srv/perfis/l"; }},
        {"caminhos.cache", "/x", [](ServerConfig& c) { c.Paths.Cache = "/x"; }},
        {"hospedagem.pasta", "h", [](ServerConfig& c) { c.HostingFolder = "/srv/perfis/h"; }},
        {"mapa", "../maps/./a.scene", [](ServerConfig& c) { c.Map = "../maps/./a.scene"; }},
        {"modo", "", [](ServerConfig& c) { c.Mode = ""; }},
        {"modo", "Mata-mata \xc3\xa9", [](ServerConfig& c) { c.Mode = "Mata-mata \xc3\xa9"; }},
        {"diretorio.anunciante", "a", [](ServerConfig& c) { c.Directory.Announcer = "a"; }},
        {"diretorio.nome", "Sala 1", [](ServerConfig& c) { c.Directory.Name = "Sala 1"; }},
        {"diretorio.regiao", "sa", [](ServerConfig& c) { c.Directory.Region = "sa"; }},
        {"bind_endpoint", "[::]:1",
         [](ServerConfig& c) {
             // The brackets belong to the endpoint text and are not stored. They are needed there
             // to tell the colons of an IPv6 address from the one before the port.
             c.Bind = {"::", 1};
         }},
        {"advertised_endpoint", "jogo.exemplo:27015",
         [](ServerConfig& c) {
             c.Advertised = {"jogo.exemplo", 27015};
         }},
        {"admin_endpoint", "127.0.0.2:9",
         [](ServerConfig& c) {
             c.Admin = {"127.0.0.2", 9};
         }},
        {"admin_credencial", "env:ADMIN_CRED",
         [](ServerConfig& c) { c.AdminCredential = "env:ADMIN_CRED"; }},
        {"admissao.segredo", "arquivo:s.txt",
         [](ServerConfig& c) { c.AdmissionSecret = "arquivo:s.txt"; }},
        {"diretorio.credencial", "env:D",
         [](ServerConfig& c) { c.Directory.Credential = "env:D"; }},
        {"diretorio.endpoint", "10.0.0.5:7000",
         [](ServerConfig& c) { c.Directory.Address = "10.0.0.5:7000"; }},
        {"diretorio.endpoint", "010.0.0.5:07000",
         [](ServerConfig& c) { c.Directory.Address = "010.0.0.5:07000"; }},
        {"admissao.politica", "ticket", [](ServerConfig& c) { c.Admission = "ticket"; }},
        {"admissao.politica", "credencial", [](ServerConfig& c) { c.Admission = "credencial"; }},
        {"fim_de_sessao", "reutilizar", [](ServerConfig& c) { c.ReuseAtSessionEnd = true; }},
        {"fim_de_sessao", "encerrar", [](ServerConfig& c) { c.ReuseAtSessionEnd = false; }},
        {"sessao", std::string(40, 'z'), [](ServerConfig& c) { c.Session = std::string(40, 'z'); }},
        {"sessao", "a-1", [](ServerConfig& c) { c.Session = "a-1"; }},
        {"hospedagem", "standalone", [](ServerConfig& c) { c.Hosting = "standalone"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        ServerConfig config = DefaultServerConfig(ServerProfile::Dedicated);
        ServerConfig expected = config;
        c.expect(expected);
        std::string error;
        ASSERT_TRUE(ApplyConfigField(config, c.key, c.value, base, error)) << error;
        EXPECT_EQ(config, expected);
        EXPECT_TRUE(error.empty());
    }
}

TEST(ApplyConfigField, RefusedValuesLeaveTheRecordAndSayWhy) {
    const std::string portMissing =
        "falta a porta: escreva endereco:porta (127.0.0.1:27015, [::1]:27015 ou :27015)";
    const struct {
        const char* key;
        // A std::string and not a char pointer, so that the mapa case keeps its null byte; a plain
        // C string would end after the "a".
        std::string value;
        std::string message;
    } cases[] = {
        {"perfil", "Dedicated",
         "\"Dedicated\" nao e perfil: local, lan, listen, dedicated, persistent ou peer"},
        {"bind_endpoint", "localhost", portMissing},
        {"admin_endpoint", "127.0.0.1:70000", "\"70000\" nao e uma porta (0 a 65535)"},
        {"diretorio.endpoint", "maquina:7000", "o diretorio e ipv4:porta"},
        {"diretorio.endpoint", "10.0.0.5:0", "o diretorio e ipv4:porta"},
        {"diretorio.endpoint", ":7000", "o diretorio e ipv4:porta"},
        {"diretorio.endpoint", "10.0.0.5", portMissing},
        {"admin_credencial", "s3nha-em-claro",
         "a credencial vai por referencia, env:NOME ou arquivo:caminho, nunca o valor"},
        {"admin_credencial",
         "env:", "a credencial vai por referencia, env:NOME ou arquivo:caminho, nunca o valor"},
        {"admissao.segredo", "s3nha-em-claro",
         "o segredo vai por referencia, env:NOME ou arquivo:caminho, nunca o valor"},
        {"diretorio.credencial", "arquivo:",
         "a credencial do anunciante vai por referencia, env:NOME ou arquivo:caminho, nunca o "
         "valor"},
        {"admissao.politica", "Senha",
         "\"Senha\" nao e politica de admissao: convidado, senha, ticket, credencial ou nenhuma"},
        {"admissao.politica", "",
         "\"\" nao e politica de admissao: convidado, senha, ticket, credencial ou nenhuma"},
        {"fim_de_sessao", "sim", "\"sim\" nao e fim de sessao: encerrar ou reutilizar"},
        {"sessao", std::string(41, 'a'), "a sessao usa letras minusculas, digitos e - (ate 40)"},
        {"sessao", "Sala", "a sessao usa letras minusculas, digitos e - (ate 40)"},
        {"sessao", "a_b", "a sessao usa letras minusculas, digitos e - (ate 40)"},
        {"sessao", "", "a sessao usa letras minusculas, digitos e - (ate 40)"},
        {"hospedagem", "gerenciada",
         "\"gerenciada\" nao e hospedagem: nenhuma ou standalone (os provedores gerenciados "
         "chegam com a SV12.2)"},
        {"projeto", "\xff\xfe", "o caminho tem de ser texto UTF-8 valido, sem bytes nulos"},
        {"mapa", std::string("a\0b", 3),
         "o caminho tem de ser texto UTF-8 valido, sem bytes nulos"},
        {"Tick_hz", "60", "campo desconhecido"},
        {"limites", "1", "campo desconhecido"},
        {"", "1", "campo desconhecido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        ServerConfig config = DefaultServerConfig(ServerProfile::Lan);
        std::string error;
        EXPECT_FALSE(ApplyConfigField(config, c.key, c.value, "/base", error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(config, DefaultServerConfig(ServerProfile::Lan));
    }
}

TEST(ApplyConfigField, SettingTheProfileKeepsTheListenHost) {
    ServerConfig config = DefaultServerConfig(ServerProfile::Local);
    std::string error;
    ASSERT_TRUE(ApplyConfigField(config, "perfil", "peer", {}, error));
    EXPECT_EQ(config.Profile, ServerProfile::Peer);
    EXPECT_EQ(config.Bind.Host, "127.0.0.1");
}

TEST(ApplyConfigField, RelativePathsStayRelativeWithoutABase) {
    ServerConfig config;
    std::string error;
    // With an empty base the path is still normalised to a/c, but it is not tied to the working
    // directory.
    ASSERT_TRUE(ApplyConfigField(config, "caminhos.dados", "a/./b/../c", {}, error));
    EXPECT_EQ(config.Paths.Data, fs::path("a/c"));
}

}  // namespace
