/*
 * Checks how the launcher starts, from its words on the command line to the tool it opens or the
 * window it keeps. The first tests call the option reader, the first map's writer and the
 * functions that remember and start tools directly, in this process. The StartUpTest cases run a
 * driver program through the shell instead: it reads the settings written in SetUp, and a tool it
 * starts leaves its folder and arguments in a record file. The exit code, the printed text and
 * that record are all a test sees of a run. The record outlives a run, so a test that expects a
 * second one must remove the first.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/platform/virtual_input_device.h"
#include "core/scene/scene_file.h"
#include "launcher/launcher.h"
#include "tests/launcher/https_fixture.h"
#include "tests/support/test_support.h"

using namespace quorin;
using namespace quorin::editor::launcher;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A file that can't be opened reads as an empty string, which is why a record that never came
// shows up as empty text.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes one shell word of the path. A single quote can't stand inside single quotes, so each one
// closes the quoting, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string Quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Options Read(std::vector<std::string> words) {
    words.insert(words.begin(), "quorin_launcher");
    return ReadOptions(words);
}

TEST(ReadOptionsTest, DecodesClampsAndStopsAtTheFirstUnreadableNumber) {
    Options o = Read({});
    EXPECT_TRUE(o.valid);
    EXPECT_EQ(o.width, 1366);
    EXPECT_EQ(o.output, "build/launcher-vazio.png");
    // Values out of range are pulled to the nearest limit and the options stay valid: 100 becomes
    // 640 wide and 400 high, scale 9 becomes 4, 500 idle seconds become 120. An unknown word is
    // passed over, and --output as the last word, with no value after it, keeps the default.
    o = Read({"--width", "100", "--height", "100", "--launcher-capture", "--ui-scale", "9",
              "--medir-ocioso", "500", "--mostrar", "--desconhecida", "--output"});
    EXPECT_TRUE(o.valid);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 400);
    EXPECT_TRUE(o.capture);
    EXPECT_TRUE(o.show);
    EXPECT_FLOAT_EQ(o.ui_scale, 4.0f);
    EXPECT_DOUBLE_EQ(o.idle_seconds, 120.0);
    EXPECT_EQ(o.output, "build/launcher-vazio.png");
    // The number is read past a leading space and plus sign and ends at the first letter, so "
    // +900abc" gives 900. An unaccepted --api value leaves the earlier one standing, while an
    // accepted one replaces it, as gl does below.
    o = Read({"--ui-scale", "0.1", "--width", " +900abc", "--api", "dx12", "--api", "vulkan",
              "--casa", "/casa", "--pagina", "atualizacao"});
    EXPECT_FLOAT_EQ(o.ui_scale, 0.5f);
    EXPECT_EQ(o.width, 900);
    EXPECT_EQ(o.api, "dx12");
    EXPECT_EQ(o.home, fs::path("/casa"));
    EXPECT_EQ(o.page, "atualizacao");
    EXPECT_EQ(Read({"--api", "dx12", "--api", "gl"}).api, "gl");
    // Unreadable values, non-finite ones included, stop the reading.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--width", "abc", "--mostrar"},
          std::vector<std::string>{"--height", "99999999999", "--mostrar"},
          std::vector<std::string>{"--ui-scale", "nan", "--mostrar"},
          std::vector<std::string>{"--medir-ocioso", "inf", "--mostrar"},
          std::vector<std::string>{"--medir-ocioso", "-nan", "--mostrar"}}) {
        // The --mostrar after each bad value would set show if reading went on, so show staying
        // false proves that it stopped there.
        o = Read(words);
        EXPECT_FALSE(o.valid) << words[0] << " " << words[1];
        EXPECT_FALSE(o.show);
    }
}

TEST(FirstMapTest, WritesAFlatMapAndMakesItActive) {
    test::TempDir dir;
    const fs::path map = dir / "maps" / "mundo.scene";
    fs::create_directories(map.parent_path());
    std::string message;
    ASSERT_TRUE(WriteFirstMap(map, "Ilha", message)) << message;
    core::Scene scene;
    ASSERT_TRUE(core::LoadScene(map, scene));
    // A different file name is passed here, so getting mundo.scene back shows that the map just
    // written was made the active one.
    EXPECT_EQ(core::ActiveMap(map.parent_path(), "outro.scene"), map);
    // A folder stands where the map should go.
    EXPECT_FALSE(WriteFirstMap(dir / "maps", "Ilha", message));
    EXPECT_EQ(message, "Não foi possível criar o primeiro mapa.");
}

TEST(HostFunctionsTest, RememberToolStoresKeyAndCentreOnlyWhenPersisting) {
    test::TempDir dir;
    ProjectService projects({dir / "casa", dir.Path()}, dir.Path());
    // Width, height, x and y. The centre is 100.7 + 1280 / 2 = 740.7 and -50 + 761 / 2 = 330.5;
    // the settings keep it cut, not rounded, to 740 and 330.
    const WindowPlace place{1280, 761, 100.7f, -50.0f};
    RememberTool(projects, false, "editor", place);
    EXPECT_FALSE(fs::exists(projects.settings_path));
    RememberTool(projects, true, "physics", place);
    EXPECT_EQ(ReadFile(projects.settings_path),
              "modulo physics\r\nlembrar 0\r\ncentro 740 330\r\n");
    // An empty key leaves the tool remembered before in place.
    RememberTool(projects, true, "", place);
    EXPECT_EQ(projects.settings.module, "physics");

    float x = 0, y = 0;
    WindowCentre(place, x, y);
    EXPECT_FLOAT_EQ(x, 740.7f);
    EXPECT_FLOAT_EQ(y, 330.5f);
    WriteFile(dir / "p" / "projeto.quorin", "nome p\n");
    // An empty file is enough to stand for the tool, because launch is replaced below and nothing
    // is run.
    WriteFile(dir / "quorin_studio", "");
    std::string message;
    ASSERT_TRUE(projects.Open(dir / "p", message));
    std::string arguments;
    projects.launch = [&](const fs::path&, const std::string& a, const fs::path&) {
        arguments = a;
        return true;
    };
    // Index 3 starts the tool with --fisica and the same cut centre; index 6 is refused.
    EXPECT_TRUE(StartModule(projects, 3, x, y));
    EXPECT_EQ(arguments, "--fisica --centro 740 330");
    EXPECT_FALSE(StartModule(projects, 6, x, y));
}

// The start-up as the process runs it, in a copy of the launcher's folder
// with a stand-in world editor beside it.
class StartUpTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order they are declared.
    test::TempDir dir;
    fs::path program = dir / "programa";
    fs::path home = dir / "casa";
    fs::path project = dir / "Ilha";
    fs::path record = dir / "ferramenta.txt";

    void SetUp() override {
        fs::create_directories(program);
        fs::copy_file(QUORIN_START_DRIVER, program / "quorin_launcher");
        fs::copy_file(QUORIN_STAND_IN, program / "quorin_studio");
        fs::create_directories(home / "assets");
        fs::create_directories(dir / "run");
        // Sets the mode to exactly 0700, whatever the umask left on the new folder.
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        WriteFile(project / "projeto.quorin", "nome Ilha\n");
        // With a tool remembered, lembrar at 1 and a project that exists, a plain start goes
        // straight to the tool. Tests then change one condition at a time.
        WriteFile(
            home / "maps" / "launcher.settings",
            "modulo editor\r\nlembrar 1\r\ncentro 683 384\r\nprojeto " + project.string() + "\r\n");
    }

    // Runs the start-up in the home folder; returns its exit code.
    int Start(const std::string& arguments, std::string& output, const std::string& env = "") {
        // The arguments and env go in unquoted so that the shell splits them into words; a caller
        // must quote any path inside them. Both output streams end up in one text.
        const std::string command = "cd " + Quoted(home) +
                                    " && env QUORIN_STAND_IN_RECORD=" + Quoted(record) +
                                    " XDG_RUNTIME_DIR=" + Quoted(dir / "run") + " " + env + " " +
                                    Quoted(program / "quorin_launcher") + " " + arguments + " 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[4096];
        std::size_t n;
        output.clear();
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        const int status = ::pclose(pipe);
        // A run ended by a signal gives -1, like a pipe that couldn't be opened, so it can't be
        // mistaken for an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string AwaitRecord() {
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadFile(record);
    }
};

TEST_F(StartUpTest, RememberedToolOpensDirectlyAndTheLauncherEnds) {
    std::string output;
    EXPECT_EQ(Start("--api gl", output), 0) << output;
    // The tool runs in the project's folder and gets the remembered centre first, then the --api
    // choice handed on from the launcher's own command line.
    EXPECT_EQ(AwaitRecord(), project.string() + "\n--centro\n683\n384\n--api\ngl\n--\n");
}

TEST_F(StartUpTest, ShowOptionOrAMissingToolKeepsTheWindow) {
    std::string output;
    EXPECT_EQ(Start("--mostrar", output), 10) << output;
    EXPECT_EQ(output, "janela 0 0\n");
    fs::remove(program / "quorin_studio");
    EXPECT_EQ(Start("", output), 10) << output;
    // A tool started by mistake would write its record a little later, so its absence is checked
    // only after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(StartUpTest, UnreadableValueEndsWithTheErrorLine) {
    std::string output;
    EXPECT_EQ(Start("--ui-scale nan", output), 1);
    EXPECT_EQ(output, "Argumento de janela inválido.\n");
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(StartUpTest, InstalledCopyChecksFirstAndOnlyAMandatoryUpdateKeepsTheWindow) {
    // This marker makes the copy count as installed, and so the start asks the site for updates
    // before opening the tool.
    WriteFile(program / "instalacao.quorin", "");
    const fs::path served = dir / "site";
    test::LoopbackSite site(dir.Path(), served);
    ASSERT_TRUE(site.Ready());
    const std::string env = "QUORIN_TEST_SITE=" + Quoted(site.Url("/files")) +
                            " QUORIN_TEST_CA=" + Quoted(site.CaFile());
    // Only the form of the digest matters here, 64 hex digits, since no installer is downloaded.
    const std::string digest(64, 'a');
    auto offer = [&](const std::string& version) {
        WriteFile(served / "versao.json", "{\"versao\": \"" + version +
                                              "\", \"instalador\": \"QuorinSetup-" + version +
                                              ".exe\", \"sha256\": \"" + digest + "\"}");
    };
    std::string output;
    offer("0.20.1");
    EXPECT_EQ(Start("", output, env), 10) << output;
    EXPECT_EQ(output, "janela 4 1\n");  // Available, Small: no second check
    offer("0.21.0");
    EXPECT_EQ(Start("", output, env), 10) << output;
    EXPECT_EQ(output, "janela 4 2\n");
    EXPECT_FALSE(fs::exists(record));
    // A large update is not mandatory, so the tool opens although a newer version is on offer.
    offer("1.0.0");
    EXPECT_EQ(Start("", output, env), 0) << output;
    EXPECT_FALSE(AwaitRecord().empty());
    // Without this the next wait would find the earlier run's record and pass at once.
    fs::remove(record);
    fs::remove(served / "versao.json");  // a failed check does not stop the tool
    EXPECT_EQ(Start("", output, env), 0) << output;
    EXPECT_FALSE(AwaitRecord().empty());
}

TEST(UpdateFolderTest, DownloadsGoToThePrivateRuntimeFolder) {
    test::TempDir dir;
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string());
    // This call also creates the quorin folder whose mode is checked next, so it has to come
    // first.
    EXPECT_EQ(UpdateDownloadFolder(), dir / "quorin" / "quorin-atualizacao");
    EXPECT_EQ(fs::status(dir / "quorin").permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
