/*
 * Pins how a profile file on disk becomes a ServerProfileFile, and how a project's folder of such
 * files becomes a sorted list. The tests write real files into a temporary project, hand one path
 * to ValidateProfile or the whole project to ListProfiles, and compare the name, the configuration
 * and the reported problems. Broken input still gives an entry, so the result carries its problems
 * beside a usable configuration. The order of problems and of list entries is asserted too, so
 * changing either breaks tests here.
 */
#include "servers/profile_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::server;
using namespace quorin::server_tools;
using quorin::test::WriteFileBytes;

// Keeps the reported order and any repeats, so a test can say which settings were refused, in what
// order and how often, without pinning message text.
std::vector<std::string> Keys(const std::vector<ConfigProblem>& problems) {
    std::vector<std::string> keys;
    for (const ConfigProblem& p : problems) keys.push_back(p.Key);
    return keys;
}

// Gives each test its own temporary project. The constructor only works out the path of the
// profiles folder; the test for a missing folder relies on nothing having been put there yet.
class Profiles : public ::testing::Test {
protected:
    Profiles() {
        // The marker is what makes the temporary folder count as a project. Without it the ".."
        // case of ProjectCheckComesLast, which resolves to this folder, would report a problem.
        WriteFileBytes(dir_ / "projeto.quorin", "{}");
        folder_ = ProfilesFolder(dir_.Path());
    }
    // A failed write is recorded as a non-fatal failure and the path is returned all the same, so
    // the test goes on and may fail again further down.
    fs::path Profile(const std::string& name, const std::string& text) {
        const fs::path path = folder_ / name;
        EXPECT_TRUE(WriteFileBytes(path, text));
        return path;
    }
    static std::vector<std::string> Names(const std::vector<ServerProfileFile>& list) {
        std::vector<std::string> names;
        for (const ServerProfileFile& entry : list) names.push_back(entry.Name);
        return names;
    }

    quorin::test::TempDir dir_;
    fs::path folder_;
};

// The length limit is inclusive: 64 letters pass, 65 fail. The word destinos is refused only as a
// whole name, because destinos.json in the same folder is the list of remote targets; destinos2
// passes.
TEST(ProfileName, NameRule) {
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {std::string(64, 'a'), true},  {"a-b_c9", true},  {"0", true},         {"", false},
        {std::string(65, 'a'), false}, {"Perfil", false}, {"a.b", false},      {"a b", false},
        {"caf\xc3\xa9", false},        {"a/b", false},    {"destinos", false}, {"destinos2", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidProfileName(c.name), c.valid) << c.name;
    EXPECT_EQ(ProfilesFolder("/p"), fs::path("/p/servidores"));
}

TEST_F(Profiles, FileYieldsNameConfigAndProblemsOverItsOwnProfile) {
    const ServerProfileFile lan =
        ValidateProfile(Profile("teste.json", R"({"schema_version":1,"perfil":"lan"})"));
    EXPECT_EQ(lan.Name, "teste");
    EXPECT_EQ(lan.File, folder_ / "teste.json");
    EXPECT_TRUE(lan.Problems.empty());
    // Compares the whole configuration, so a file that sets only the version and the profile must
    // change nothing beyond choosing the defaults.
    EXPECT_EQ(lan.Config, DefaultServerConfig(ServerProfile::Lan));
    EXPECT_EQ(AdmissionPolicy(lan.Config), "convidado");

    // A file without an extension is validated like any other when its path is given directly; the
    // .json filter belongs to ListProfiles.
    const ServerProfileFile peer =
        ValidateProfile(Profile("p", R"({"schema_version":1,"perfil":"peer"})"));
    EXPECT_EQ(peer.Name, "p");
    EXPECT_EQ(Keys(peer.Problems), std::vector<std::string>{"perfil"});

    // The profile is learnt although the file has other problems; the local
    // listen host shows that the defaults of the learnt profile were used.
    const ServerProfileFile local = ValidateProfile(Profile("l.json", R"({"perfil":"local"})"));
    EXPECT_EQ(local.Config.Profile, ServerProfile::Local);
    EXPECT_EQ(local.Config.Bind.Host, "127.0.0.1");
    EXPECT_EQ(Keys(local.Problems), std::vector<std::string>{"schema_version"});
}

// "Lan" differs from "lan" only in case and is refused, so the rest is judged over the Dedicated
// defaults. The file's tick_hz of 10 still applies, and it brings a snapshot_hz problem although
// the file never sets that key: the default is checked against the lowered tick.
TEST_F(Profiles, RefusedProfileFallsBackToDedicatedAndIsReportedOnce) {
    const ServerProfileFile entry =
        ValidateProfile(Profile("x.json", R"({"schema_version":1,"perfil":"Lan","tick_hz":10})"));
    EXPECT_EQ(entry.Config.Profile, ServerProfile::Dedicated);
    EXPECT_EQ(entry.Config.TickHz, 10u);
    EXPECT_EQ(Keys(entry.Problems), (std::vector<std::string>{"perfil", "snapshot_hz"}));
}

// A relative project is resolved from the folder of the profile file, not from the working folder:
// seen from servidores, "../falsa" is the folder falsa beside it.
TEST_F(Profiles, ProjectCheckComesLast) {
    const fs::path empty = dir_ / "vazia";
    fs::create_directories(empty);
    // Here projeto.quorin is a folder, which shows that an entry of the right name is not enough
    // to make a project.
    fs::create_directories(dir_ / "falsa" / "projeto.quorin");
    const struct {
        std::string project;
        // Joining with "" in the first case leaves a trailing separator, which is how normalising
        // "x/servidores/.." ends; path comparison tells "x/" from "x".
        fs::path expected;
        bool problem;
    } cases[] = {
        {"..", dir_.Path() / "", false},
        {empty.string(), empty, true},
        {"../falsa", dir_.Path() / "falsa", true},
        {"../nao-existe", dir_.Path() / "nao-existe", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        const ServerProfileFile entry = ValidateProfile(Profile(
            "a.json", R"({"schema_version":1,"perfil":"peer","projeto":")" + c.project + "\"}"));
        EXPECT_EQ(entry.Config.Project, fs::absolute(c.expected).lexically_normal());
        std::vector<std::string> keys = {"perfil"};
        if (c.problem) keys.push_back("projeto");
        // Fatal on a mismatch, because back() below needs a list that is not empty.
        ASSERT_EQ(Keys(entry.Problems), keys);
        if (c.problem) {
            EXPECT_EQ(entry.Problems.back().Message,
                      "a pasta " + entry.Config.Project.string() +
                          " nao e um projeto (falta projeto.quorin)");
        }
    }
}

// Content that was never read must not be judged: there is no schema_version problem here,
// although an empty configuration would lack it. The name still comes from the path.
TEST_F(Profiles, UnreadableFileStaysDedicatedWithOnlyTheFileProblem) {
    const fs::path missing = folder_ / "sumiu.json";
    const ServerProfileFile entry = ValidateProfile(missing);
    EXPECT_EQ(entry.Name, "sumiu");
    EXPECT_EQ(entry.Config, DefaultServerConfig(ServerProfile::Dedicated));
    EXPECT_EQ(entry.Problems,
              (std::vector<ConfigProblem>{{"arquivo", missing.string() + " nao abre"}}));
}

// Sorting uses the full file name, extension included: '-' (0x2D) comes before '.' (0x2E), so
// a-b.json precedes a.json, although the bare name a would sort first. Names that ValidProfileName
// refuses, such as "Meu Perfil", are listed without a problem.
TEST_F(Profiles, ListIsInFileNameOrderAndKeepsBrokenFiles) {
    const std::string ok = R"({"schema_version":1,"perfil":"lan"})";
    for (const char* name :
         {"b.json", "Z.json", "a.json", "a0.json", "a-b.json", "a_b.json", "Meu Perfil.json"}) {
        Profile(name, ok);
    }
    Profile("a1.json", "{ nao e json");
    // The extension has to be exactly .json, in lower case and at the end. A file called just
    // .json has no extension for std::filesystem, only a stem.
    for (const char* ignored : {"perfil.JSON", "perfil.json.bak", "perfil.txt", ".json"}) {
        Profile(ignored, ok);
    }
    // Folders are left out even with the right extension and even through a link, while a link to
    // a regular file is listed under the link's own name.
    fs::create_directories(folder_ / "x.json");
    fs::create_directory_symlink(folder_ / "x.json", folder_ / "pasta-ligada.json");
    fs::create_symlink(folder_ / "b.json", folder_ / "ligado.json");
    const std::vector<ServerProfileFile> list = ListProfiles(dir_.Path());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Meu Perfil", "Z", "a-b", "a", "a0", "a1",
                                                     "a_b", "b", "ligado"}));
    for (const ServerProfileFile& entry : list) {
        EXPECT_EQ(entry.File.parent_path(), folder_);
        if (entry.Name == "a1") {
            ASSERT_EQ(Keys(entry.Problems), std::vector<std::string>{"arquivo"});
        } else {
            EXPECT_TRUE(entry.Problems.empty()) << entry.Name;
            EXPECT_EQ(entry.Config.Profile, ServerProfile::Lan);
        }
    }
}

// A FIFO or a device named as a profile is never read (a FIFO would hold the
// tool until something wrote into it), but it is listed in its place with the
// reason, so the page does not say the folder holds no profile.
TEST_F(Profiles, AFifoOrDeviceIsListedUnreadWithTheReason) {
    const fs::path fifo = folder_ / "perfil.json";
    ASSERT_TRUE(quorin::test::MakeFifo(fifo));
    // Reading /dev/zero would never reach an end, so the kind of file has to be judged on what the
    // link points to.
    fs::create_symlink("/dev/zero", folder_ / "zero.json");
    Profile("lan.json", R"({"schema_version":1,"perfil":"lan"})");
    std::vector<ServerProfileFile> list;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        fifo, [&] { return ListProfiles(dir_.Path()); }, list))
        << "the listing waited on the FIFO";
    ASSERT_EQ(Names(list), (std::vector<std::string>{"lan", "perfil", "zero"}));
    EXPECT_TRUE(list[0].Problems.empty());
    for (std::size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(list[i].Config, DefaultServerConfig(ServerProfile::Dedicated));
        EXPECT_EQ(list[i].Problems,
                  (std::vector<ConfigProblem>{
                      {"arquivo", list[i].File.string() +
                                      " nao e um arquivo comum (e um canal ou um dispositivo) e "
                                      "nao foi lido"}}));
    }
    EXPECT_EQ(list[1].File, fifo);
}

TEST_F(Profiles, NamesSortAsUtf16CodeUnits) {
    // U+1F600 is a surrogate pair (0xD83D …) and so comes before U+FF41,
    // although its UTF-8 bytes sort after.
    const std::string fullwidth = "\xef\xbd\x81";
    // By first code unit the order is z 0x7A, é 0xE9, emoji 0xD83D, full-width 0xFF41. By first
    // byte the emoji's 0xF0 would follow the full-width letter's 0xEF and swap the last two.
    const std::string emoji = "\xf0\x9f\x98\x80";
    for (const std::string& name : {fullwidth, emoji, std::string("z"), std::string("\xc3\xa9")}) {
        Profile(name + ".json", R"({"schema_version":1})");
    }
    EXPECT_EQ(Names(ListProfiles(dir_.Path())),
              (std::vector<std::string>{"z", "\xc3\xa9", emoji, fullwidth}));
}

TEST_F(Profiles, TargetsFileIsNotAProfile) {
    Profile("destinos.json", R"([{"nome":"a","endpoint":"127.0.0.1:27016","credencial":"env:A"}])");
    Profile("jogo.json", R"({"schema_version":1})");
    EXPECT_EQ(Names(ListProfiles(dir_.Path())), std::vector<std::string>{"jogo"});
}

// No folder, a plain file in its place and an empty folder all give the same empty list. The file
// must be removed before the folder of that name can be created.
TEST_F(Profiles, MissingOrFileProfilesFolderGivesAnEmptyList) {
    EXPECT_TRUE(ListProfiles(dir_.Path()).empty());
    WriteFileBytes(folder_, "x");
    EXPECT_TRUE(ListProfiles(dir_.Path()).empty());
    fs::remove(folder_);
    fs::create_directories(folder_);
    EXPECT_TRUE(ListProfiles(dir_.Path()).empty());
}

}  // namespace
