/*
 * Checks how a JSON profile and a map of environment variables are laid over a ServerConfig. The
 * fixture writes a document into a temporary folder, a test applies it to a record, and then the
 * returned problems and the resulting fields are compared. Two kinds of failure are kept apart: a
 * bad member is reported while its neighbours still apply, whereas a file that cannot be read as
 * one JSON object gives a single problem under the key "arquivo" and leaves the record as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/server_config.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::server;
using Problems = std::vector<ConfigProblem>;

class ConfigFile : public ::testing::Test {
protected:
    // Writes the document as "perfil.json" in a sub-folder and returns its path.
    fs::path Write(const std::string& text) {
        // The extra folder level makes the file's own folder differ from dir_, so "../d" lands in
        // <dir>/d and "h" in <dir>/perfis/h. That shows relative paths start from the file, not
        // from the working directory.
        const fs::path path = dir_ / "perfis" / "perfil.json";
        // ASSERT_TRUE needs a void function, so a failed write is only recorded here and the test
        // goes on.
        EXPECT_TRUE(quorin::test::WriteFileBytes(path, text));
        return path;
    }
    std::string Utf8(const fs::path& p) { return p.string(); }

    quorin::test::TempDir dir_;
};

TEST_F(ConfigFile, AppliesMembersGroupsAndNumbersInDocumentOrder) {
    const fs::path file = Write(R"({"schema_version": 1.0, "perfil": "listen",
        "limites": {"fila": 512, "bytes_s": "2048"}, "caminhos": {"dados": "../d"},
        "persistencia.autosave_s": 90, "jogadores_max": "16", "tick_hz": 30, "tick_hz": 50,
        "semente": "18446744073709551615", "hospedagem.pasta": "h"})");
    ServerConfig config = DefaultServerConfig(ServerProfile::Dedicated);
    EXPECT_EQ(ApplyConfigFile(config, file), Problems{});
    EXPECT_EQ(config.Profile, ServerProfile::Listen);
    EXPECT_EQ(config.QueueLength, 512u);
    EXPECT_EQ(config.BytesPerSecond, 2048u);
    EXPECT_EQ(config.Paths.Data, (fs::absolute(dir_.Path()) / "d").lexically_normal());
    EXPECT_EQ(config.HostingFolder,
              (fs::absolute(dir_.Path()) / "perfis" / "h").lexically_normal());
    EXPECT_EQ(config.AutosaveSeconds, 90u);
    EXPECT_EQ(config.MaxPlayers, 16u);
    // The document gives tick_hz twice, 30 and then 50; the later one wins because members are
    // applied in order.
    EXPECT_EQ(config.TickHz, 50u);
    // The largest 64-bit value gets through because it is written as text; the same digits as a
    // bare JSON number are refused in the member problem test.
    EXPECT_EQ(config.Seed, UINT64_MAX);
}

TEST_F(ConfigFile, GroupMemberAndDottedMemberSetTheSameField) {
    for (const char* text : {R"({"schema_version":1,"limites":{"fila":512}})",
                             R"({"schema_version":1,"limites.fila":512})"}) {
        // A new record for each spelling keeps the 512 set by the first document from satisfying
        // the check on the second.
        ServerConfig config;
        EXPECT_EQ(ApplyConfigFile(config, Write(text)), Problems{});
        EXPECT_EQ(config.QueueLength, 512u) << text;
    }
}

TEST_F(ConfigFile, EveryMemberProblemIsListedAndTheRestStillApplies) {
    const fs::path file = Write(R"({"perfil": "lan",
        "persistencia": {"autosave_s": 5}, "caminhos": {"x": {"y": 1}}, "nada": 1,
        "jogadores_max": true, "tick_hz": null, "snapshot_hz": -1, "limites.fila": 2.5,
        "reconexao_s": [1], "semente": 18446744073709551615, "drenagem_s": 0,
        "admin_credencial": "minha-senha", "diretorio": {"ttl_s": 10}})");
    ServerConfig config = DefaultServerConfig(ServerProfile::Dedicated);
    const std::string kind = "o valor tem de ser texto ou numero inteiro";
    // The missing schema_version comes first, then the problems follow document order. Booleans,
    // null, negatives, fractions and arrays fail on kind before any range is looked at, while the
    // 0 of drenagem_s is a whole number and fails on its range.
    const Problems expected = {
        {"schema_version", "o arquivo diz de que esquema e (\"schema_version\": 1)"},
        {"persistencia", "campo desconhecido"},
        {"caminhos.x", "campo desconhecido"},
        {"nada", "campo desconhecido"},
        {"jogadores_max", kind},
        {"tick_hz", kind},
        {"snapshot_hz", kind},
        {"limites.fila", kind},
        {"reconexao_s", kind},
        {"semente", kind},
        {"drenagem_s", "\"0\" nao e um numero inteiro de 1 a 3600"},
        {"admin_credencial",
         "a credencial vai por referencia, env:NOME ou arquivo:caminho, nunca o valor"},
    };
    const Problems problems = ApplyConfigFile(config, file);
    EXPECT_EQ(problems, expected);
    EXPECT_EQ(config.Profile, ServerProfile::Lan);
    EXPECT_EQ(config.Directory.TtlSeconds, 10u);
    // Only the two good members, perfil and diretorio.ttl_s, are set by hand, so comparing whole
    // records also catches a refused member that left something behind.
    ServerConfig untouched = DefaultServerConfig(ServerProfile::Dedicated);
    untouched.Profile = ServerProfile::Lan;
    untouched.Directory.TtlSeconds = 10;
    EXPECT_EQ(config, untouched);
    // No problem text repeats the value typed where a reference belongs.
    for (const ConfigProblem& p : problems)
        EXPECT_EQ(p.Message.find("minha-senha"), std::string::npos);
}

TEST_F(ConfigFile, WholeFileFailuresLeaveTheRecordUnchanged) {
    const fs::path missing = dir_ / "nao-existe.json";
    const fs::path folder = dir_ / "pasta.json";
    // A folder exists but cannot be read as a document, and it must give the same message as a
    // missing file.
    fs::create_directories(folder);
    struct Case {
        fs::path file;
        std::string message;
    };
    std::vector<Case> cases = {
        {missing, Utf8(missing) + " nao abre"},
        {folder, Utf8(folder) + " nao abre"},
    };
    const fs::path array = Write("[1, 2]");
    cases.push_back({array, Utf8(array) + ": o documento tem de ser um objeto"});
    for (const Case& c : cases) {
        ServerConfig config = DefaultServerConfig(ServerProfile::Local);
        EXPECT_EQ(ApplyConfigFile(config, c.file), (Problems{{"arquivo", c.message}}));
        EXPECT_EQ(config, DefaultServerConfig(ServerProfile::Local));
    }
    // Write reuses one path, so this must come after the loop above, which still needs "[1, 2]" on
    // disk.
    const fs::path broken = Write("{\"schema_version\": 1,");
    ServerConfig config;
    const Problems problems = ApplyConfigFile(config, broken);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].Key, "arquivo");
    EXPECT_EQ(problems[0].Message.rfind(Utf8(broken) + ": ", 0), 0u);
    // The 2 stands for ": ", so some parser text must follow the path; its wording is left open.
    EXPECT_GT(problems[0].Message.size(), Utf8(broken).size() + 2);
    // The object is complete after "{}", yet the leftover text is the only problem listed: the
    // absent schema_version is not reported for a file refused as a whole.
    const fs::path trailing = Write("{} x");
    EXPECT_EQ(ApplyConfigFile(config, trailing),
              (Problems{{"arquivo", Utf8(trailing) + ": sobrou texto depois do documento"}}));
}

#ifndef _WIN32
// A FIFO named as a profile does not open, at once: no writer is waited for.
TEST_F(ConfigFile, AFifoDoesNotOpenAndIsNotWaitedOn) {
    const fs::path fifo = dir_ / "canal.json";
    ASSERT_TRUE(quorin::test::MakeFifo(fifo));
    ServerConfig config = DefaultServerConfig(ServerProfile::Local);
    Problems problems;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        fifo, [&] { return ApplyConfigFile(config, fifo); }, problems))
        << "the profile's read waited on the FIFO";
    EXPECT_EQ(problems, (Problems{{"arquivo", Utf8(fifo) + " nao abre"}}));
    EXPECT_EQ(config, DefaultServerConfig(ServerProfile::Local));
}
#endif

TEST_F(ConfigFile, OversizedFileIsRefusedByTheReader) {
    std::string text = "{\"modo\": \"";
    // With 10 bytes before and 2 after, the file is 16777228 bytes long. It is otherwise well
    // formed, so size is the only reason to refuse it whole.
    text.append(16777216, 'a');
    text += "\"}";
    const fs::path file = Write(text);
    ServerConfig config;
    EXPECT_EQ(ApplyConfigFile(config, file),
              (Problems{{"arquivo", Utf8(file) + ": documento JSON grande demais"}}));
    EXPECT_TRUE(config.Mode.empty());
}

TEST(ConfigEnvironment, AppliesKnownVariablesAndNamesTheOthers) {
    ServerConfig config = DefaultServerConfig(ServerProfile::Dedicated);
    // The map is sorted by byte value, which puts the lower-case name last and fixes the order of
    // the expected problems. HOME lacks the prefix and is passed over without a report.
    const std::map<std::string, std::string> environment = {
        {"HOME", "/home/x"},
        {"QUORIN_SERVER_ADMIN_CREDENCIAL", "valor-secreto"},
        {"QUORIN_SERVER_CAMINHOS_DADOS", "dados"},
        {"QUORIN_SERVER_JOGADORES_MAX", "0"},
        {"QUORIN_SERVER_LIMITES_FILA", "512"},
        {"QUORIN_SERVER_NADA", "1"},
        {"QUORIN_SERVER_TICK_HZ", "30"},
        {"QUORIN_SERVER_tick_hz", "31"},
    };
    const Problems problems = ApplyConfigEnvironment(config, environment, "/srv");
    const Problems expected = {
        {"QUORIN_SERVER_ADMIN_CREDENCIAL",
         "a credencial vai por referencia, env:NOME ou arquivo:caminho, nunca o valor"},
        {"QUORIN_SERVER_JOGADORES_MAX", "\"0\" nao e um numero inteiro de 1 a 1024"},
        {"QUORIN_SERVER_NADA", "variavel desconhecida: nenhum campo da configuracao tem esse nome"},
        {"QUORIN_SERVER_tick_hz",
         "variavel desconhecida: nenhum campo da configuracao tem esse nome"},
    };
    EXPECT_EQ(problems, expected);
    ServerConfig wanted = DefaultServerConfig(ServerProfile::Dedicated);
    // The value is 30, not 31, because names are matched by exact case and QUORIN_SERVER_tick_hz
    // is unknown.
    wanted.TickHz = 30;
    wanted.QueueLength = 512;
    wanted.Paths.Data = "/srv/dados";
    EXPECT_EQ(config, wanted);
}

}  // namespace
