/*
 * Tests creating a server profile in a project folder, checking the bytes on disk, the config read
 * back, and the error each refusal returns. Every test starts from a temporary project holding
 * only its descriptor, calls CreateProfile, and examines the error together with the out path and
 * the folder. The error codes trace the order of the checks: the name comes first (5), then the
 * project (1), the profiles folder (2) or an occupied path (9), and the write (3). A refusal for
 * the name or project leaves the out path untouched, while later failures can already have set it.
 */
#include "servers/starter_profiles.h"

#include <gtest/gtest.h>

#include <string>

#include "core/foundation/durable_write.h"
#include "servers/profile_service.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::server;
using namespace quorin::server_tools;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

// The whole file is pinned, including key order, two-space indent, CRLF line ends and the final
// line break, so any change to the writer's layout shows up here.
const char kLanOnDisk[] =
    "{\r\n"
    "  \"schema_version\": 1,\r\n"
    "  \"perfil\": \"lan\",\r\n"
    "  \"projeto\": \"..\",\r\n"
    "  \"jogadores_max\": 8,\r\n"
    "  \"tick_hz\": 60,\r\n"
    "  \"snapshot_hz\": 20,\r\n"
    "  \"bind_endpoint\": \"0.0.0.0:27015\",\r\n"
    "  \"admin_endpoint\": \"127.0.0.1:27016\"\r\n"
    "}\r\n";

// Differs from the lan text in the kind and the bind address alone; each is two characters longer,
// which makes 213 bytes against 209.
const char kLocalOnDisk[] =
    "{\r\n"
    "  \"schema_version\": 1,\r\n"
    "  \"perfil\": \"local\",\r\n"
    "  \"projeto\": \"..\",\r\n"
    "  \"jogadores_max\": 8,\r\n"
    "  \"tick_hz\": 60,\r\n"
    "  \"snapshot_hz\": 20,\r\n"
    "  \"bind_endpoint\": \"127.0.0.1:27015\",\r\n"
    "  \"admin_endpoint\": \"127.0.0.1:27016\"\r\n"
    "}\r\n";

class StarterProfiles : public ::testing::Test {
protected:
    // dir_ is declared further down but, as a member, is already built when this body runs, so the
    // descriptor has a folder to go into.
    StarterProfiles() { WriteFileBytes(dir_ / "projeto.quorin", "{}"); }
    fs::path ProfileFile(const std::string& name) const {
        return dir_.Path() / "servidores" / (name + ".json");
    }
    quorin::test::TempDir dir_;
};

TEST_F(StarterProfiles, WritesTheDefaultsOfTheKindByteForByte) {
    fs::path file;
    const quorin::core::Error lan = CreateProfile(dir_.Path(), "jogo", ServerProfile::Lan, file);
    ASSERT_EQ(lan.code, 0) << lan.message;
    EXPECT_EQ(file, ProfileFile("jogo"));
    EXPECT_EQ(ReadFileBytes(file), kLanOnDisk);
    EXPECT_EQ(ReadFileBytes(file).size(), 209u);

    ASSERT_EQ(CreateProfile(dir_.Path(), "casa", ServerProfile::Local, file).code, 0);
    EXPECT_EQ(ReadFileBytes(file), kLocalOnDisk);
    EXPECT_EQ(ReadFileBytes(file).size(), 213u);

    // A second lan profile under another name must give identical bytes: the name lives in the
    // file name and not in the content.
    ASSERT_EQ(CreateProfile(dir_.Path(), "outro", ServerProfile::Lan, file).code, 0);
    EXPECT_EQ(ReadFileBytes(file), kLanOnDisk);
}

TEST_F(StarterProfiles, EveryKindReadsBackAsItsOwnDefaults) {
    for (ServerProfile kind :
         {ServerProfile::Local, ServerProfile::Lan, ServerProfile::Listen, ServerProfile::Dedicated,
          ServerProfile::Persistent, ServerProfile::Peer, static_cast<ServerProfile>(9)}) {
        const std::string name = "k" + std::to_string(static_cast<int>(kind));
        fs::path file;
        ASSERT_EQ(CreateProfile(dir_.Path(), name, kind, file).code, 0);
        const ServerProfileFile entry = ValidateProfile(file);
        ServerConfig expected = DefaultServerConfig(kind);
        // 9 matches no kind used here, and such a value must be written as dedicated, so the
        // expectation switches to those defaults.
        if (kind == static_cast<ServerProfile>(9)) {
            expected = DefaultServerConfig(ServerProfile::Dedicated);
            EXPECT_NE(ReadFileBytes(file).find("\"dedicated\""), std::string::npos);
            EXPECT_NE(ReadFileBytes(file).find("\"0.0.0.0:27015\""), std::string::npos);
        }
        // The stored ".." is resolved from the profile's own folder, not the working directory.
        // Normalising /p/servidores/.. yields /p/ with its trailing separator, and path comparison
        // tells that from /p, so the expected value is built the same way.
        expected.Project = fs::absolute(dir_.Path() / "servidores" / "..").lexically_normal();
        EXPECT_EQ(entry.Config, expected) << name;
        // Peer defaults read back intact yet carry exactly one problem; the other kinds carry
        // none.
        const bool peer = kind == ServerProfile::Peer;
        EXPECT_EQ(entry.Problems.size(), peer ? 1u : 0u) << name;
    }
}

TEST_F(StarterProfiles, BadNamesAreRefusedBeforeTheProjectAndLeaveTheOutPath) {
    // This folder has no descriptor, so getting 5 rather than 1 proves the name is checked first.
    quorin::test::TempDir notProject;
    for (const std::string& name :
         {std::string(), std::string(65, 'a'), std::string("Perfil"), std::string("a b"),
          std::string("a.b"), std::string("caf\xc3\xa9")}) {
        fs::path file = "antes";
        const quorin::core::Error error =
            CreateProfile(notProject.Path(), name, ServerProfile::Lan, file);
        EXPECT_EQ(error.code, 5);
        EXPECT_EQ(error.subject, name);
        EXPECT_EQ(
            error.message,
            "o nome do perfil usa letras minusculas, digitos, - e _ (ate 64): \"" + name + "\"");
        EXPECT_EQ(file, fs::path("antes"));
    }
    fs::path file;
    // 64 characters is the longest accepted name, the counterpart of the 65 refused above.
    EXPECT_EQ(CreateProfile(dir_.Path(), std::string(64, 'a'), ServerProfile::Lan, file).code, 0);
}

TEST_F(StarterProfiles, TheTargetsFileNameIsReserved) {
    const fs::path targets = dir_.Path() / "servidores" / "destinos.json";
    // With the file already present, code 5 instead of 9 shows that the reserved name is caught
    // before the check for an existing path.
    WriteFileBytes(targets, "[]\n");
    fs::path file = "antes";
    const quorin::core::Error error =
        CreateProfile(dir_.Path(), "destinos", ServerProfile::Lan, file);
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.subject, "destinos");
    EXPECT_EQ(error.message,
              "o nome \"destinos\" e reservado: destinos.json guarda a lista de "
              "servidores remotos; escolha outro nome para o perfil");
    EXPECT_EQ(file, fs::path("antes"));
    EXPECT_EQ(ReadFileBytes(targets), "[]\n");
}

TEST_F(StarterProfiles, FolderWithoutTheDescriptorIsNotAProject) {
    quorin::test::TempDir other;
    // Three ways to fail: the descriptor's name held by a folder, a descriptor with another
    // extension, and a project folder that does not exist.
    fs::create_directories(other / "a" / "projeto.quorin");
    WriteFileBytes(other / "b" / "projeto.teska", "{}");
    for (const fs::path& project : {other / "a", other / "b", other / "c"}) {
        fs::path file = "antes";
        const quorin::core::Error error = CreateProfile(project, "ok", ServerProfile::Lan, file);
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(error.subject, project.string());
        EXPECT_EQ(error.message, "nao e uma pasta de projeto: falta projeto.quorin");
        EXPECT_EQ(file, fs::path("antes"));
        EXPECT_FALSE(fs::exists(project / "servidores"));
    }
}

TEST_F(StarterProfiles, AnythingAtThePathBlocksTheName) {
    WriteFileBytes(ProfileFile("velho"), "meu");
    fs::create_directories(ProfileFile("pasta"));
    for (const char* name : {"velho", "pasta"}) {
        fs::path file;
        const quorin::core::Error error =
            CreateProfile(dir_.Path(), name, ServerProfile::Lan, file);
        EXPECT_EQ(error.code, 9);
        // Unlike the refusals for name or project, this one reports the path that is in the way.
        EXPECT_EQ(file, ProfileFile(name));
        EXPECT_EQ(error.subject, ProfileFile(name).string());
        EXPECT_EQ(error.message,
                  std::string("o perfil ") + name + " ja existe; ele nao e sobrescrito");
    }
    EXPECT_EQ(ReadFileBytes(ProfileFile("velho")), "meu");
}

TEST_F(StarterProfiles, UnwritableFolderAndFailedWriteLeaveNoProfile) {
    WriteFileBytes(dir_ / "servidores", "arquivo no lugar da pasta");
    fs::path file;
    quorin::core::Error error = CreateProfile(dir_.Path(), "a", ServerProfile::Lan, file);
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.subject, (dir_.Path() / "servidores").string());
    // rfind with position 0 tests for a prefix; the rest of the message is left unchecked.
    EXPECT_EQ(error.message.rfind("a pasta dos perfis nao pode ser criada: ", 0), 0u);
    EXPECT_EQ(file, ProfileFile("a"));
    // The blocking file has to go, or the next call would stop at code 2 and never reach the
    // write.
    fs::remove(dir_ / "servidores");

    quorin::core::InjectWriteFailure(quorin::core::WriteStep::WriteContent);
    error = CreateProfile(dir_.Path(), "b", ServerProfile::Lan, file);
    EXPECT_EQ(error.code, 3);
    EXPECT_FALSE(error.message.empty());
    EXPECT_FALSE(fs::exists(ProfileFile("b")));
    EXPECT_TRUE(ListProfiles(dir_.Path()).empty());
}

}  // namespace
