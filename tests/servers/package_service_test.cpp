/*
 * Checks how a server package is made, from the small text helpers up to a whole build on disk.
 * The first tests call the document, hashing, copying and recipe functions directly. The
 * PackageTest fixture then lays out a small project in a temporary folder and fills a request,
 * which tests pass to BuildServerPackage as it is or in a changed copy. The content digest is
 * computed separately and compared with the one the build reports, since both must select the same
 * files. Refusals are checked by code, subject and message, and often by what was left on disk.
 */
#include "servers/package_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/platform/program_launch.h"
#include "servers/content_digest.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace {

namespace tools = quorin::server_tools;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

// Found by going three folders up from the test data folder. The macro must carry no trailing
// slash, because parent_path would spend one of the three steps on it. These are the project's own
// templates, so the build tests also cover their markers.
const std::filesystem::path Templates =
    std::filesystem::path(QUORIN_TEST_DATA_DIR).parent_path().parent_path().parent_path() /
    "server_ctl" / "modelos" / "servidor";

quorin::core::ProjectPaths Paths(const std::filesystem::path& root) {
    quorin::core::ProjectPaths paths;
    paths.root = root;
    return paths;
}

// Splits at line feeds alone, so a carriage return stays at the end of its line, which the
// SHA256SUMS test relies on. A final line feed adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(PackageDocumentsTest, SlugJsonAndExampleConfig) {
    // A run of other characters becomes one hyphen, and hyphens at the ends go. In the second name
    // the four bytes of the two accented letters form one run, giving "a-o-2". When nothing is
    // left the slug is "jogo", so a folder name can still be built from it.
    const std::pair<std::string, std::string> slugs[] = {{"Meu Jogo!", "meu-jogo"},
                                                         {"A\xc3\xa7\xc3\xa3o 2", "a-o-2"},
                                                         {"--X--", "x"},
                                                         {"!!!", "jogo"},
                                                         {"", "jogo"}};
    for (const auto& [name, slug] : slugs) EXPECT_EQ(tools::Slug(name), slug) << name;
    EXPECT_EQ(tools::Json("a\tb"), "\"a\tb\"");
    EXPECT_EQ(tools::Json("C:\\jogo \"x\""), "\"C:\\\\jogo \\\"x\\\"\"");
    EXPECT_EQ(tools::Json("um\ndois"), "\"um\\ndois\"");
    // The indexes below count from zero, so config[4] is the fifth line. An empty map name is
    // still written as a field. Taken from the config folder, "../../" leads to a data folder
    // beside the package, outside what a new build replaces.
    const std::vector<std::string> config = Lines(tools::ExampleConfig("", "meu-jogo-dados"));
    ASSERT_EQ(config.size(), 12u);
    EXPECT_EQ(config[4], "  \"mapa\": \"\",");
    EXPECT_EQ(config[9], "  \"caminhos\": {\"dados\": \"../../meu-jogo-dados\"},");
}

TEST(PackageDocumentsTest, ReadmeFollowsThePlatformAndNamesNoPassword) {
    tools::SystemNeeds needs;
    needs.libraries = {"libm.so.6", "libc.so.6"};
    needs.versions = {{"GLIBC", "2.34"}};
    const std::string linux =
        tools::Readme("Ilha", "1.0", "linux", "srv", "ctl", "ilha-dados", needs);
    EXPECT_NE(linux.find("A maquina precisa do glibc 2.34 ou mais novo"), std::string::npos);
    EXPECT_NE(linux.find("bibliotecas do sistema: libm.so.6, libc.so.6. Fora isso"),
              std::string::npos);
    EXPECT_NE(linux.find("`export QUORIN_SENHA_SERVIDOR="), std::string::npos);
    EXPECT_NE(linux.find("`./bin/ctl credencial criar --arquivo <caminho>`"), std::string::npos);
    EXPECT_EQ(linux.back(), '\n');
    // An empty tool name stands for a package without the administration tool, so the credential
    // instructions must be missing. The commands also change to the `set` form and to backslashes.
    const std::string windows = tools::Readme("Ilha", "1.0", "windows", "srv.exe", "", "d", {});
    EXPECT_EQ(windows.find("glibc"), std::string::npos);
    EXPECT_NE(windows.find("`set QUORIN_SENHA_SERVIDOR="), std::string::npos);
    EXPECT_NE(windows.find("`bin\\srv.exe --config config/servidor.json`"), std::string::npos);
    EXPECT_EQ(windows.find("credencial"), std::string::npos);
    // Every package would otherwise share one known password.
    for (const std::string& text : {linux, windows}) {
        const std::size_t at = text.find("QUORIN_SENHA_SERVIDOR=");
        // "QUORIN_SENHA_SERVIDOR=" is 22 characters long, so this is the first character of the
        // value: the "<" of a placeholder to fill in.
        EXPECT_EQ(text[at + 22], '<');
    }
    // Empty needs still give a readable text: "?" for the glibc version and nothing in the library
    // list. The last check makes sure that leaving out the tool's paragraph leaves a single blank
    // line and no gap.
    const std::string none = tools::Readme("Ilha", "1.0", "linux", "srv", "", "d", {});
    EXPECT_NE(none.find("do glibc ? ou mais novo"), std::string::npos);
    EXPECT_NE(none.find("bibliotecas do sistema: . Fora isso"), std::string::npos);
    EXPECT_NE(none.find("<arquivo>`.\n\nOs dados da instancia"), std::string::npos);
}

TEST(PackageDocumentsTest, HashFileCoversEveryByteAndFailsOnAReadError) {
    quorin::test::TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "vazio", ""));
    // One byte over 64 KiB: read in blocks of 64 KiB or a smaller power of two, the file ends in a
    // block with one byte, which must be hashed and counted too.
    ASSERT_TRUE(WriteFileBytes(dir / "grande", std::string(65537, 'q')));
    quorin::core::Sha256Digest digest{};
    // Starts at a wrong value, so the 0 expected for the empty file must really have been written.
    std::uint64_t size = 99;
    ASSERT_TRUE(tools::HashFile(dir / "vazio", digest, size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(digest, quorin::core::HashSha256("", 0));
    const std::string big = std::string(65537, 'q');
    ASSERT_TRUE(tools::HashFile(dir / "grande", digest, size));
    EXPECT_EQ(size, 65537u);
    EXPECT_EQ(digest, quorin::core::HashSha256(big.data(), big.size()));
    // A folder opens for reading here, but every read fails.
    EXPECT_FALSE(tools::HashFile(dir.Path(), digest, size));
    EXPECT_FALSE(tools::HashFile(dir / "falta", digest, size));
}

TEST(PackageDocumentsTest, CopyReplacesAndReportsTheDestination) {
    quorin::test::TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a", "novo"));
    // The old content is longer than the new one, so bytes left over from it would show in the
    // comparison below.
    ASSERT_TRUE(WriteFileBytes(dir / "sub" / "b", "velho e maior"));
    EXPECT_TRUE(tools::Copy(dir / "a", dir / "sub" / "b").Ok());
    EXPECT_EQ(ReadFileBytes(dir / "sub" / "b"), "novo");
    // The error's subject is the destination while the message names the source, so a failed copy
    // tells both ends.
    const quorin::core::Error missing = tools::Copy(dir / "falta", dir / "c" / "d");
    EXPECT_EQ(missing.code, 3);
    EXPECT_EQ(missing.subject, (dir / "c" / "d").string());
    // rfind with position 0 tests for a beginning. The reason after the colon comes from the
    // failure itself and is not fixed here.
    EXPECT_EQ(
        missing.message.rfind("nao foi possivel copiar " + (dir / "falta").string() + ": ", 0), 0u);
}

TEST(ServiceRecipesTest, FillsMarkersPerPlatformAndRefusesUnknownOnes) {
    quorin::test::TempDir dir;
    // In order, these fill @JOGO@, @SLUG@, @PACOTE@ and @SERVIDOR@, as the expected texts below
    // show.
    tools::ServiceNames names{"Ilha", "ilha", "ilha-servidor-1-windows", "srv.exe"};
    // "@echo", "@@x" and "@1" are ordinary text in a command file and must pass unchanged; an at
    // sign alone does not make a marker.
    ASSERT_TRUE(WriteFileBytes(dir / "t" / "iniciar.cmd", "@echo @SERVIDOR@ @JOGO@\r\n@@x @1\r\n"));
    ASSERT_TRUE(WriteFileBytes(dir / "t" / "servidor.env.cmd", "set A=@SLUG@\n"));
    EXPECT_TRUE(tools::WriteServiceRecipes(dir / "t", dir / "p", "windows", names).Ok());
    EXPECT_EQ(ReadFileBytes(dir / "p" / "service" / "iniciar.cmd"),
              "@echo srv.exe Ilha\r\n@@x @1\r\n");
    // The template ended in a bare line feed; the Windows recipe gets a carriage return as well.
    // The "\r\n" that was already in iniciar.cmd is not doubled.
    EXPECT_EQ(ReadFileBytes(dir / "p" / "service" / "servidor.env.cmd"), "set A=ilha\r\n");
    // The check runs on the filled text, so a name holding a marker is refused.
    names.game = "Ilha @JOGO@";
    EXPECT_EQ(tools::WriteServiceRecipes(dir / "t", dir / "p", "windows", names).code, 5);
    names.game = "Ilha";

    // The second template is left out. The recipes are written one after another, so the first is
    // already in place when the missing one stops the call.
    ASSERT_TRUE(WriteFileBytes(dir / "u" / "iniciar.cmd", "ok\n"));
    const quorin::core::Error missing =
        tools::WriteServiceRecipes(dir / "u", dir / "q", "windows", names);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.subject, (dir / "u" / "servidor.env.cmd").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "q" / "service" / "iniciar.cmd"));

    for (const char* name : {"quorin-server.service", "servidor.env", "Dockerfile", "compose.yaml"})
        ASSERT_TRUE(WriteFileBytes(dir / "v" / name, "a\r\nb @PACOTE@\n"));
    // Replaces the Dockerfile written by the loop with one whose marker has no value to fill it.
    ASSERT_TRUE(WriteFileBytes(dir / "v" / "Dockerfile", "x @PORTA@ y z w\n"));
    // The platform is compared exactly: "Windows" with a capital is not "windows", so the other
    // four recipes are used, with plain line feeds.
    const quorin::core::Error unknown =
        tools::WriteServiceRecipes(dir / "v", dir / "r", "Windows", names);
    EXPECT_EQ(unknown.code, 5);
    // The message quotes 12 characters from the marker on: "@PORTA@" is 7 and " y z " the other 5,
    // so the "w" is cut off.
    EXPECT_EQ(unknown.message, "o modelo tem uma marca desconhecida perto de \"@PORTA@ y z \"");
    // This recipe was written before the Dockerfile failed, and its "\r\n" was reduced to "\n".
    EXPECT_EQ(ReadFileBytes(dir / "r" / "service" / "servidor.env"),
              "a\nb ilha-servidor-1-windows\n");
}

// A template that is no regular file or is far too large stops the recipes
// with its reason, without waiting on a FIFO or reading the file whole.
TEST(ServiceRecipesTest, TemplatesThatAreNoRegularFileOrTooLargeAreRefused) {
    quorin::test::TempDir dir;
    tools::ServiceNames names{"Ilha", "ilha", "ilha-servidor-1-windows", "srv.exe"};
    ASSERT_TRUE(WriteFileBytes(dir / "t" / "iniciar.cmd", "@echo @SERVIDOR@\r\n"));
    ASSERT_TRUE(WriteFileBytes(dir / "t" / "servidor.env.cmd", "set A=@SLUG@\n"));
    // One byte more than 1 MiB. The marker at the start is still a known one, so the size alone
    // causes the refusal.
    quorin::test::ResizeFile(dir / "t" / "servidor.env.cmd", 1024 * 1024 + 1);
    quorin::core::Error refused =
        tools::WriteServiceRecipes(dir / "t", dir / "p", "windows", names);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.subject, (dir / "t" / "servidor.env.cmd").string());
    EXPECT_EQ(refused.message, "o modelo da receita de servico tem mais de 1 MiB");
    EXPECT_FALSE(std::filesystem::exists(dir / "p" / "service" / "servidor.env.cmd"));
#ifndef _WIN32
    // The large file has to go first, because the FIFO takes the same name.
    std::filesystem::remove(dir / "t" / "servidor.env.cmd");
    ASSERT_TRUE(quorin::test::MakeFifo(dir / "t" / "servidor.env.cmd"));
    // The call runs under the helper so that an open that blocks on the FIFO fails this test
    // instead of hanging the suite. The error comes back through `refused`.
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        dir / "t" / "servidor.env.cmd",
        [&] { return tools::WriteServiceRecipes(dir / "t", dir / "p", "windows", names); },
        refused))
        << "the recipes waited on the FIFO";
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.message,
              "o modelo da receita de servico nao e um arquivo comum (e uma pasta, um canal ou "
              "um dispositivo)");
#endif
}

// Lays out a project with six simulation files, the project file, and files near them that must
// stay out, such as a backup, an image and a text note. SetUp leaves a request that builds as it
// stands, so a test changes just the part it is about.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = dir / "projeto";
        ASSERT_TRUE(WriteFileBytes(project / "projeto.quorin", "nome Ilha Azul\n"));
        ASSERT_TRUE(WriteFileBytes(project / "scripts" / "a.qsl", "a = 1\n"));
        // The folder's name merely begins like "scripts"; a check by prefix without the separator
        // would take this file in.
        ASSERT_TRUE(WriteFileBytes(project / "Scripts2" / "nao.qsl", "fora\n"));
        // The extension in capitals counts as a script, and the file keeps its spelling in the
        // package.
        ASSERT_TRUE(WriteFileBytes(project / "scripts" / "sub" / "B.QSL", "b = 2\n"));
        // A folder sorts before a longer name that begins with it.
        ASSERT_TRUE(WriteFileBytes(project / "scripts" / "bin-extra.qsl", "c = 3\n"));
        ASSERT_TRUE(WriteFileBytes(project / "scripts" / "bin" / "x.qsl", "x = 4\n"));
        ASSERT_TRUE(WriteFileBytes(project / "scripts" / "notas.txt", "nao\n"));
        ASSERT_TRUE(WriteFileBytes(project / "maps" / "mundo.scene", "mapa\n"));
        ASSERT_TRUE(WriteFileBytes(project / "maps" / "mundo.scene.bak", "velho\n"));
        ASSERT_TRUE(WriteFileBytes(project / "assets" / "biblioteca" / "p" / "pacote.bin", "xyz"));
        ASSERT_TRUE(WriteFileBytes(project / "assets" / "biblioteca" / "p" / "img.png", "png"));
        ASSERT_TRUE(WriteFileBytes(licenses / "INDICE.txt", "licencas\n"));
        ASSERT_TRUE(WriteFileBytes(licenses / "outra" / "x.txt", "nao vai\n"));
        request.project = project;
        // No platform is set in the request, so the build has to tell it from this executable; the
        // first build test expects "linux".
        request.server = QUORIN_STAND_IN_SERVER;
        request.output = dir / "saida";
        request.licenses = licenses;
        request.templates = Templates;
    }

    // The name is made of the slug of "Ilha Azul", the version and the platform. The version is
    // written out here, so it must follow the one the build uses.
    std::filesystem::path Folder() const {
        return request.output / "ilha-azul-servidor-0.20.0-linux";
    }

    quorin::test::TempDir dir;
    std::filesystem::path project;
    // Uses `dir` in its initializer, so it must be declared after it: members are initialized in
    // the order of declaration.
    std::filesystem::path licenses = dir / "licencas";
    tools::PackageRequest request;
};

TEST_F(PackageTest, BuildsALinuxPackageThatSha256sumAccepts) {
    tools::PackageResult result;
    const quorin::core::Error built = tools::BuildServerPackage(request, result);
    ASSERT_TRUE(built.Ok()) << built.subject << ": " << built.message;
    EXPECT_EQ(result.folder, Folder());
    EXPECT_EQ(result.platform, "linux");
    EXPECT_EQ(result.tool, "");
    // Five come from scripts, maps and assets with three more below them in the list: the count
    // leaves out projeto.quorin, which is shipped but is not simulation content.
    EXPECT_EQ(result.contentFiles, 6u);
    const auto digest = quorin::core::SimulationContentDigest(Paths(project));
    EXPECT_EQ(result.contentDigest, digest.digest);
    EXPECT_FALSE(
        std::filesystem::exists(request.output / ".ilha-azul-servidor-0.20.0-linux.parcial"));

    const std::string sums = ReadFileBytes(Folder() / "SHA256SUMS");
    std::vector<std::string> names;
    std::uint64_t bytes = 0;
    for (std::string line : Lines(sums)) {
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        // A line holds 64 hex digits and two separator characters, so the name starts at 66. The
        // carriage return was removed first, or the file would not be found.
        names.push_back(line.substr(66));
        bytes += std::filesystem::file_size(Folder() / names.back());
    }
    // Paths are ordered folder by folder, not as plain text: "bin/x.qsl" comes before
    // "bin-extra.qsl" although "-" sorts before "/". Capitals come first, which puts LEIA-ME.md at
    // the top.
    const std::vector<std::string> expected = {
        "LEIA-ME.md",
        "bin/quorin_stand_in_server",
        "config/servidor.json",
        "content/assets/biblioteca/p/pacote.bin",
        "content/maps/mundo.scene",
        "content/projeto.quorin",
        "content/scripts/a.qsl",
        "content/scripts/bin/x.qsl",
        "content/scripts/bin-extra.qsl",
        "content/scripts/sub/B.QSL",
        "licenses/INDICE.txt",
        "server-manifest.json",
        "service/Dockerfile",
        "service/compose.yaml",
        "service/quorin-server.service",
        "service/servidor.env",
    };
    EXPECT_EQ(names, expected);
    // The extra file is SHA256SUMS, which cannot list its own hash. It counts in the number of
    // files but not in the bytes compared next.
    EXPECT_EQ(result.files, expected.size() + 1);
    EXPECT_EQ(result.bytes, bytes);

    // The folder is passed as an argument and reaches the script as $0, so its characters need no
    // escaping. --strict makes a badly formed line fail the check as well.
    const auto check = quorin::core::RunProgram(
        "/bin/sh", {"-c", "cd \"$0\" && sha256sum -c --strict SHA256SUMS", Folder().string()},
        65536);
    EXPECT_EQ(check.exitCode, 0) << check.output;

    const std::string manifest = ReadFileBytes(Folder() / "server-manifest.json");
    EXPECT_EQ(manifest.rfind("{\r\n  \"formato\": 1,\r\n  \"jogo\": \"Ilha Azul\",\r\n", 0), 0u);
    EXPECT_NE(
        manifest.find("  \"conteudo\": \"" + quorin::core::ToHex(digest.digest) +
                      "\",\r\n  \"arquivos_conteudo\": 6,\r\n  \"sistema\": {\"bibliotecas\": ["),
        std::string::npos);
    EXPECT_EQ(manifest.find("ferramenta"), std::string::npos);
    // The request names no map here, and the configuration takes the project's one scene; the .bak
    // beside it is not a candidate.
    EXPECT_NE(
        ReadFileBytes(Folder() / "config" / "servidor.json").find("\"mapa\": \"mundo.scene\",\r\n"),
        std::string::npos);
}

TEST_F(PackageTest, TheServiceUnitPassesSystemdVerification) {
    if (!std::filesystem::exists("/usr/bin/systemd-analyze") &&
        !std::filesystem::exists("/bin/systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze nao esta instalado";
    tools::PackageResult result;
    ASSERT_TRUE(tools::BuildServerPackage(request, result).Ok());
    // The unit names its install place; point it at this package to verify it here.
    std::string unit = ReadFileBytes(Folder() / "service" / "quorin-server.service");
    const std::string place = "/opt/ilha-azul-servidor-0.20.0-linux";
    ASSERT_NE(unit.find("ExecStart=" + place + "/bin/quorin_stand_in_server"), std::string::npos);
    // Replaces until the install path is gone. The loop ends because the new path has "saida"
    // before the package name, so it does not contain the text searched for.
    for (std::size_t at; (at = unit.find(place)) != std::string::npos;)
        unit.replace(at, place.size(), Folder().string());
    // The changed unit goes to another folder and keeps its name, since systemd tells the unit
    // type from the ".service" suffix.
    ASSERT_TRUE(WriteFileBytes(dir / "verificar" / "quorin-server.service", unit));
    const auto verify = quorin::core::RunProgram(
        "systemd-analyze", {"verify", (dir / "verificar" / "quorin-server.service").string()},
        65536);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
}

TEST_F(PackageTest, ChecksRefuseBadInputsBeforeWritingAnything) {
    ASSERT_TRUE(WriteFileBytes(dir / "srv.exe", "MZ isto finge ser um exe"));
    ASSERT_TRUE(WriteFileBytes(dir / "script.sh", "#!/bin/sh\n"));
    struct Case {
        // Empty leaves the choice to the server executable; a name given here has to agree with
        // it.
        std::string platform;
        std::filesystem::path server;
        std::filesystem::path tool;
        int code;
        std::string subject;
        std::string messageStart;
    };
    // Code 1 goes with a file that does not exist and code 5 with one that is there but does not
    // fit. The subject is the path at fault, or "plataforma" when the name itself is refused. The
    // server is valid in the tool cases, so the tool is what stops them.
    const Case cases[] = {
        {"", dir / "falta", "", 1, (dir / "falta").string(), "o executavel do servidor nao existe"},
        {"", dir / "script.sh", "", 5, (dir / "script.sh").string(), "isto nao e um executavel"},
        {"Linux", request.server, "", 5, "plataforma",
         "\"Linux\" nao e plataforma de pacote: windows ou linux"},
        {"windows", request.server, "", 5, request.server.string(), "o pacote Windows pede"},
        {"linux", dir / "srv.exe", "", 5, (dir / "srv.exe").string(), "o pacote Linux pede"},
        {"linux", request.server, dir / "srv.exe", 5, (dir / "srv.exe").string(),
         "a ferramenta de administracao e de outra plataforma; o pacote linux pede"},
        {"linux", request.server, dir / "falta", 1, (dir / "falta").string(),
         "a ferramenta de administracao (quorin_server_ctl) nao existe"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one case's values do not reach the next.
        tools::PackageRequest bad = request;
        bad.platform = c.platform;
        bad.server = c.server;
        bad.tool = c.tool;
        tools::PackageResult result;
        const quorin::core::Error refused = tools::BuildServerPackage(bad, result);
        EXPECT_EQ(refused.code, c.code) << c.messageStart;
        EXPECT_EQ(refused.subject, c.subject) << c.messageStart;
        EXPECT_EQ(refused.message.rfind(c.messageStart, 0), 0u) << refused.message;
    }
    // Even the output folder is missing, which shows the refusals came before the first write.
    EXPECT_FALSE(std::filesystem::exists(request.output));
}

// The reason of a folder that cannot be made is told in the tool's words, not
// in the system's English ("No such file or directory").
TEST_F(PackageTest, AFolderThatCannotBeMadeIsExplainedInPortuguese) {
    // Nothing can be made under /proc, whoever runs the suite.
    if (!std::filesystem::is_directory("/proc/self")) {
        GTEST_SKIP() << "no /proc";
    }
    tools::PackageRequest blocked = request;
    blocked.output = "/proc/quorin-sem-pasta";
    tools::PackageResult result;
    const quorin::core::Error refused = tools::BuildServerPackage(blocked, result);
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.message,
              "a pasta do pacote nao pode ser criada: um trecho do caminho nao existe");
}

TEST_F(PackageTest, AnEarlierPackageStaysUntilTheNewOneIsInPlace) {
    tools::PackageResult result;
    ASSERT_TRUE(tools::BuildServerPackage(request, result).Ok());
    ASSERT_TRUE(WriteFileBytes(Folder() / "antigo.txt", "do pacote anterior"));

    // Cancelled at the last point: nothing of the old package changes.
    int asked = 0;
    int total = 0;
    tools::PackageRequest counting = request;
    // Lets a whole build run while counting how often it asks. An older package is in place, as it
    // will be for the cancelled build, so both take the same path.
    counting.cancelled = [&total] {
        ++total;
        return false;
    };
    ASSERT_TRUE(tools::BuildServerPackage(counting, result).Ok());
    // The counting build replaced the folder and the marker file with it, so the marker is written
    // again.
    ASSERT_TRUE(WriteFileBytes(Folder() / "antigo.txt", "do pacote anterior"));
    tools::PackageRequest cancelling = request;
    // Says yes at the question numbered `total`: if the full build asked 12 times, the twelfth
    // answer cancels. `total` is copied in its final state, while `asked` is shared and goes on
    // counting.
    cancelling.cancelled = [&asked, total] { return ++asked == total; };
    quorin::core::Error failed = tools::BuildServerPackage(cancelling, result);
    EXPECT_EQ(failed.code, 7);
    EXPECT_EQ(failed.message, "a exportacao foi cancelada; o pacote anterior ficou como estava");

    // The new package cannot take the old one's place.
    tools::FailNextPackageRename();
    failed = tools::BuildServerPackage(request, result);
    EXPECT_EQ(failed.code, 4);
    EXPECT_EQ(failed.message.rfind("o pacote novo nao tomou o lugar do antigo: ", 0), 0u);
    EXPECT_EQ(ReadFileBytes(Folder() / "antigo.txt"), "do pacote anterior");
    EXPECT_TRUE(std::filesystem::exists(Folder() / "SHA256SUMS"));

    // A build that succeeds replaces it whole.
    ASSERT_TRUE(tools::BuildServerPackage(request, result).Ok());
    EXPECT_FALSE(std::filesystem::exists(Folder() / "antigo.txt"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(request.output))
        left.push_back(entry.path().filename().string());
    // The package is the sole entry left: neither the partial folder nor a set-aside old package
    // remains beside it.
    EXPECT_EQ(left, std::vector<std::string>{Folder().filename().string()});
}

TEST_F(PackageTest, ContentTheDigestCannotSeeWholeFailsTheBuild) {
    // A link out of the project would ship content from elsewhere.
    ASSERT_TRUE(WriteFileBytes(dir / "fora.qsl", "x = 3\n"));
    std::filesystem::create_symlink(dir / "fora.qsl", project / "scripts" / "fora.qsl");
    tools::PackageResult result;
    quorin::core::Error failed = tools::BuildServerPackage(request, result);
    EXPECT_EQ(failed.code, 5);
    EXPECT_EQ(
        failed.message,
        "o conteudo do projeto nao pode ser lido inteiro: scripts/fora.qsl e um link para fora "
        "do projeto; copie o arquivo para dentro do projeto");
    std::filesystem::remove(project / "scripts" / "fora.qsl");

    // A link inside the project counts under its own name in both walks.
    std::filesystem::create_symlink(project / "scripts" / "a.qsl", project / "scripts" / "c.qsl");
    ASSERT_TRUE(tools::BuildServerPackage(request, result).Ok());
    EXPECT_EQ(ReadFileBytes(Folder() / "content" / "scripts" / "c.qsl"), "a = 1\n");
    // The copy must be a regular file, because a link would point back into the project and break
    // once the package is moved.
    EXPECT_FALSE(std::filesystem::is_symlink(Folder() / "content" / "scripts" / "c.qsl"));

    // Root reads a folder whatever its mode bits say, so the closed folder below would not fail
    // for it. The link checks above have already run by then.
    if (::geteuid() == 0) GTEST_SKIP() << "o administrador le qualquer pasta";
    const std::filesystem::path closed = project / "scripts" / "fechada";
    ASSERT_TRUE(WriteFileBytes(closed / "d.qsl", "d = 4\n"));
    ::chmod(closed.c_str(), 0);
    // The mode is restored right after this call, before the checks, so that the temporary folder
    // can be removed even if one of them fails.
    failed = tools::BuildServerPackage(request, result);
    ::chmod(closed.c_str(), 0755);
    EXPECT_EQ(failed.code, 5);
    EXPECT_NE(failed.message.find("nao pode ser percorrida"), std::string::npos) << failed.message;
}

TEST_F(PackageTest, LinkedContentFoldersFollowOneRuleInBothWalks) {
    // Maps kept elsewhere in the project and linked in under the expected name.
    std::filesystem::create_directory(project / "dados");
    std::filesystem::rename(project / "maps", project / "dados" / "mapas");
    // The relative target is resolved from the folder that holds the link, which is the project
    // root. The script link below uses a full path, so both kinds are covered.
    std::filesystem::create_directory_symlink("dados/mapas", project / "maps");
    ASSERT_TRUE(WriteFileBytes(project / "comum" / "c.qsl", "c = 5\n"));
    std::filesystem::create_directory_symlink(project / "comum", project / "scripts" / "comum");
    tools::PackageResult result;
    const quorin::core::Error built = tools::BuildServerPackage(request, result);
    ASSERT_TRUE(built.Ok()) << built.subject << ": " << built.message;
    // The six files of the fixture and comum/c.qsl through its link. The moved map still counts
    // once, as maps/mundo.scene; its real place under "dados" is not a content folder.
    EXPECT_EQ(result.contentFiles, 7u);
    EXPECT_EQ(ReadFileBytes(Folder() / "content" / "maps" / "mundo.scene"), "mapa\n");
    EXPECT_EQ(ReadFileBytes(Folder() / "content" / "scripts" / "comum" / "c.qsl"), "c = 5\n");
    EXPECT_FALSE(std::filesystem::is_symlink(Folder() / "content" / "maps"));
    EXPECT_EQ(result.contentDigest, quorin::core::SimulationContentDigest(Paths(project)).digest);

    // A folder link out of the project, or back into a folder it lies in, is
    // refused by the digest before anything is copied.
    const struct {
        // The first target lies outside the project. The other two hold the link itself, directly
        // or one level higher, so following it would come back to the same link.
        std::filesystem::path target;
        std::string message;
    } refused[] = {
        {dir / "licencas",
         "scripts/comum e um link para fora do projeto; copie a pasta para dentro do projeto"},
        {project / "scripts",
         "scripts/comum e um link para uma pasta que o contem; o conteudo seria percorrido sem "
         "fim"},
        {project,
         "scripts/comum e um link para uma pasta que o contem; o conteudo seria "
         "percorrido sem fim"},
    };
    for (const auto& link : refused) {
        // Removes the link and leaves its target alone, which makes room for the next one under
        // the same name.
        std::filesystem::remove(project / "scripts" / "comum");
        std::filesystem::create_directory_symlink(link.target, project / "scripts" / "comum");
        const quorin::core::Error failed = tools::BuildServerPackage(request, result);
        EXPECT_EQ(failed.code, 5);
        EXPECT_EQ(failed.message,
                  "o conteudo do projeto nao pode ser lido inteiro: " + link.message);
    }
    // With the script link gone, the maps link is the one problem left, so the message must name
    // "maps".
    std::filesystem::remove(project / "scripts" / "comum");
    std::filesystem::remove(project / "maps");
    std::filesystem::create_directory_symlink(dir / "licencas", project / "maps");
    EXPECT_EQ(tools::BuildServerPackage(request, result).message,
              "o conteudo do projeto nao pode ser lido inteiro: maps e um link para fora do "
              "projeto; copie a pasta para dentro do projeto");
}

TEST(ContentDigestTest, SelectsSimulationContent) {
    // Folder and extension are matched without regard to case, and the file must lie inside the
    // folder: "scripts.qsl" does not. A backslash is not a separator. "maps/.scene" counts
    // although std::filesystem sees no extension in such a name, so the ending of the text
    // decides.
    const std::pair<const char*, bool> cases[] = {
        {"scripts/a.qsl", true},
        {"Scripts/X/B.QSL", true},
        {"scripts/notas.txt", false},
        {"scripts.qsl", false},
        {"maps/mundo.scene", true},
        {"maps/mundo.scene.bak", false},
        {"assets/biblioteca/p/m.bin", true},
        {"assets/biblioteca/p/i.PNG", false},
        {"assets/biblioteca/p/s.ogg", false},
        {"audio/s.qsl", false},
        {"scripts\\a.qsl", false},
        {"maps/.scene", true},
    };
    for (const auto& [path, content] : cases)
        EXPECT_EQ(quorin::core::IsSimulationContent(path), content) << path;
}

TEST(ContentDigestTest, DependsOnNamesAndBytesNotOnPlace) {
    quorin::test::TempDir dir;
    for (const char* root : {"um", "dois"}) {
        ASSERT_TRUE(WriteFileBytes(dir / root / "scripts" / "a.qsl", "a"));
        ASSERT_TRUE(WriteFileBytes(dir / root / "maps" / "m.scene", "m"));
    }
    // Lies outside the content folders, so the two digests must still be equal.
    ASSERT_TRUE(WriteFileBytes(dir / "dois" / "outro.txt", "fora do conteudo"));
    const auto one = quorin::core::SimulationContentDigest(Paths(dir / "um"));
    const auto two = quorin::core::SimulationContentDigest(Paths(dir / "dois"));
    EXPECT_EQ(one.error, "");
    EXPECT_EQ(one.files, 2u);
    // Two files with one byte each; the names enter the digest but not this count.
    EXPECT_EQ(one.bytes, 2u);
    EXPECT_EQ(one.digest, two.digest);
    // Only the case of the name changes. The file is still selected, yet the digest differs,
    // because names enter it as they are spelled.
    std::filesystem::rename(dir / "dois" / "scripts" / "a.qsl", dir / "dois" / "scripts" / "A.qsl");
    EXPECT_NE(quorin::core::SimulationContentDigest(Paths(dir / "dois")).digest, one.digest);
    // A root that does not exist contributes no files, and the result is the hash of zero bytes.
    const auto empty = quorin::core::SimulationContentDigest(Paths(dir / "nada"));
    EXPECT_EQ(empty.digest, quorin::core::HashSha256("", 0));
}

}  // namespace
