// quorin_asset_studio as a person and as automation meet it, under the test
// display: exit codes of the capture mode, the measuring report, and a walk
// through a visible window driven with xdotool (import by Ctrl+O through a
// zenity stand-in, compile by Ctrl+B and by the toolbar, removal in two steps,
// closing while idle and while compiling). Each step of the walk is saved as
// a picture into the build folder's gallery.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/compile_asset.h"
#include "core/foundation/asset_bundle_file.h"
#include "core/foundation/manifest.h"
#include "core/platform/program_launch.h"
#include "core/rhi/image.h"
#include "tests/asset_studio/studio_fixtures.h"
#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/ordinary_user_reports.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros would rename the engine's names.
#include "tests/support/close_request.h"

namespace {

// Keys, clicks and frame counts go to windows of this suite alone.
[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
using quorin::test::TempDir;
using quorin::test::WaitFor;

const char* const kTitle = "QUORIN Engine | Editor de assets";

// What the display libraries keep until exit on purpose.
const char* const kDisplaySuppressions =
    "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
    "leak:libSDL2\n";

struct Child {
    pid_t pid = -1;
    fs::path output;
};

// Starts the program in `folder` with its output in a file; `env` entries
// with an empty value are removed from the environment. With `ordinaryUser`
// the program runs as the ordinary user (the output file stays the suite's).
Child Start(const std::vector<std::string>& args, const fs::path& folder,
            const std::map<std::string, std::string>& env,
            const std::string& executable = QUORIN_ASSET_STUDIO, bool ordinaryUser = false) {
    Child c;
    c.output = folder / ("saida-" + std::to_string(std::rand()) + ".txt");
    const fs::path suppressions = folder / "lsan.txt";
    quorin::test::WriteFileBytes(suppressions, kDisplaySuppressions);
    c.pid = ::fork();
    if (c.pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        const int fd = ::open(c.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
        for (const auto& [key, value] : env) {
            if (value.empty()) {
                ::unsetenv(key.c_str());
            } else {
                ::setenv(key.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> argv;
        std::string program = executable;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (ordinaryUser && !quorin::test::BecomeOrdinaryUser()) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return c;
}

// The exit code, or -1 when it ran past `seconds` (then it is killed).
int Wait(const Child& c, double seconds) {
    int status = 0;
    const bool ended =
        WaitFor([&] { return ::waitpid(c.pid, &status, WNOHANG) == c.pid; }, seconds);
    if (!ended) {
        ::kill(c.pid, SIGKILL);
        ::waitpid(c.pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Output(const Child& c) { return quorin::test::ReadFileBytes(c.output); }

bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
    const quorin::core::ProgramRun run = quorin::core::RunProgram("xdotool", args, 4096);
    if (out != nullptr) *out = run.output;
    return run.started && run.exitCode == 0;
}

bool HaveDisplayTools() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') return false;
    const quorin::core::ProgramRun probe = quorin::core::RunProgram("xdotool", {"version"}, 4096);
    return probe.started && probe.exitCode == 0;
}

fs::path Gallery() {
    const fs::path g = QUORIN_ASSET_STUDIO_PICTURES;
    fs::create_directories(g);
    return g;
}

class AssetStudioProgram : public ::testing::Test {
protected:
    TempDir dir;
    fs::path project;

    void SetUp() override {
        if (!HaveDisplayTools()) GTEST_SKIP() << "no display or no xdotool";
        project = quorin::test::MakeProject(dir.Path() / "Projeto");
    }
};

TEST_F(AssetStudioProgram, CaptureSavesTheWindowOrSaysWhyNot) {
    const fs::path box = quorin::test::WriteBox(dir.Path() / "fontes", "caixa_de_madeira");
    const fs::path picture = Gallery() / "captura_com_fonte.png";
    fs::remove(picture);
    Child c = Start({"--assets-capture", "--width", "1280", "--height", "800", "--source",
                     box.string(), "--collision", "malha", "--output", picture.string()},
                    project, {});
    ASSERT_EQ(Wait(c, 180), 0) << Output(c);
    Image image = quorin::core::LoadImageFile(picture.string().c_str());
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(image.width, 1280);
    EXPECT_EQ(image.height, 800);
    quorin::core::FreeImage(image);

    // An output that cannot be written (its folder is a file): 3.
    quorin::test::WriteFileBytes(dir.Path() / "arquivo", "não é pasta");
    c = Start({"--assets-capture", "--capture-frame", "1", "--output",
               (dir.Path() / "arquivo" / "x.png").string()},
              project, {});
    EXPECT_EQ(Wait(c, 180), 3) << Output(c);
    // No display: no window, 2.
    c = Start({"--assets-capture", "--output", (dir.Path() / "y.png").string()}, project,
              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}});
    EXPECT_EQ(Wait(c, 180), 2) << Output(c);
    EXPECT_FALSE(fs::exists(dir.Path() / "y.png"));
}

TEST_F(AssetStudioProgram, WithoutADisplayItEndsWithTwo) {
    // No video driver named either: the studio must not fall back to one
    // that draws nowhere.
    const std::map<std::string, std::string> none = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    Child c = Start({}, project, none);
    EXPECT_EQ(Wait(c, 60), 2) << Output(c);
    c = Start({"--assets-capture", "--output", (dir.Path() / "z.png").string()}, project, none);
    EXPECT_EQ(Wait(c, 60), 2) << Output(c);
    EXPECT_FALSE(fs::exists(dir.Path() / "z.png"));
}

// A FIFO where editor-de-assets.settings should be: the start does not wait on
// it for a writer. The window grows past its splash, the output says why the
// file was passed over, and the studio ends on the close request a window
// manager sends, leaving the FIFO where it was.
TEST_F(AssetStudioProgram, AFifoInPlaceOfTheSettingsDoesNotHoldTheStart) {
    const fs::path settings = project / "assets" / "editor-de-assets.settings";
    ASSERT_TRUE(quorin::test::MakeFifo(settings));
    Child c = Start({}, project, {});
    std::string window;
    auto width = [&] {
        std::string out;
        Xdotool({"getwindowgeometry", "--shell", window}, &out);
        const std::size_t at = out.find("WIDTH=");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
    };
    const bool shown = WaitFor(
        [&] {
            std::string found;
            Xdotool({"search", "--onlyvisible", "--pid", std::to_string(c.pid), "--name", kTitle},
                    &found);
            window = found.substr(0, found.find('\n'));
            return !window.empty() && width() > 900;
        },
        120);
    if (!shown) {
        // It waits in the open: a writer for a moment lets it go on, to be ended.
        int status = 0;
        while (!WaitFor([&] { return ::waitpid(c.pid, &status, WNOHANG) == c.pid; }, 1)) {
            quorin::test::ReleaseFifoReaders(settings);
            ::kill(c.pid, SIGKILL);
        }
        FAIL() << "the window did not grow past its splash: the start waited on the FIFO\n"
               << Output(c);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const fs::path picture = Gallery() / "configuracao_fifo.png";
    const quorin::core::ProgramRun shot =
        quorin::core::RunProgram("import", {"-window", window, picture.string()}, 4096);
    EXPECT_TRUE(shot.started && shot.exitCode == 0) << "import could not save " << picture;
    ASSERT_TRUE(quorin::test::AskWindowToClose(window));
    EXPECT_EQ(Wait(c, 60), 0) << "the close request was ignored\n" << Output(c);
    EXPECT_NE(Output(c).find("WARNING: ASSETS: O editor-de-assets.settings não é um arquivo comum "
                             "(é uma pasta, um canal ou um dispositivo) e não foi lido. O Editor "
                             "de assets segue com os valores padrão"),
              std::string::npos)
        << Output(c);
    EXPECT_EQ(fs::symlink_status(settings).type(), fs::file_type::fifo);
}

// The close a window manager sends at moments spread over the studio's first
// second, most of them while its splash opens the library: each ends the
// studio the first time, with code 0.
TEST_F(AssetStudioProgram, ACloseInItsFirstSecondEndsItTheFirstTime) {
    ::Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    constexpr int kCloses = 8;
    for (int i = 0; i < kCloses; ++i) {
        // 0 to 1000 ms after the window is seen, in an order that mixes early and late.
        const int delay = (i * 5 % kCloses) * 1000 / kCloses + i * 17 % 40;
        Child c = Start({}, project, {});
        std::string window;
        ASSERT_TRUE(WaitFor(
            [&] {
                std::string found;
                Xdotool(
                    {"search", "--onlyvisible", "--pid", std::to_string(c.pid), "--name", kTitle},
                    &found);
                window = found.substr(0, found.find('\n'));
                return !window.empty();
            },
            120))
            << Output(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const ::Window id = std::strtoul(window.c_str(), nullptr, 10);
        ASSERT_TRUE(quorin::test::AskToClose(display, id));
        XSync(display, False);
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(c.pid, &status, WNOHANG) == c.pid; }, 30)) {
            ADD_FAILURE() << "the close sent " << delay << " ms after the window showed was "
                          << "ignored\n"
                          << Output(c);
            quorin::test::AskToClose(display, id);
            XSync(display, False);
            ASSERT_EQ(Wait(c, 60), 0) << Output(c);
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << delay << " ms\n" << Output(c);
    }
    XCloseDisplay(display);
}

// The stage's middle (a 1280 x 800 capture) as grey levels, for comparing pictures.
std::vector<int> StageMiddle(const fs::path& picture) {
    Image image = quorin::core::LoadImageFile(picture.string().c_str());
    std::vector<int> grey;
    if (image.data == nullptr) return grey;
    const auto* px = static_cast<const unsigned char*>(image.data);
    const int channels = image.format == quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
    for (int y = 300; y < 500; y += 4) {
        for (int x = 500; x < 780; x += 4) {
            const unsigned char* p =
                px + (static_cast<std::size_t>(y) * image.width + x) * channels;
            grey.push_back((p[0] + p[1] + p[2]) / 3);
        }
    }
    quorin::core::FreeImage(image);
    return grey;
}

TEST_F(AssetStudioProgram, RealFilesAreCapturedOnTheStage) {
    const quorin::test::StudioFiles& files = quorin::test::BuiltStudioFiles();
    if (!files.skipReason.empty()) GTEST_SKIP() << files.skipReason;
    ASSERT_TRUE(files.failure.empty()) << files.failure;
    const fs::path empty = Gallery() / "captura_vazia.png";
    Child c = Start(
        {"--assets-capture", "--width", "1280", "--height", "800", "--output", empty.string()},
        project, {});
    ASSERT_EQ(Wait(c, 180), 0) << Output(c);
    const std::vector<int> nothing = StageMiddle(empty);
    ASSERT_FALSE(nothing.empty());
    for (const char* file : {"varias.glb", "grande.glb", "cubos.fbx", "cena.zip", "pedra.png"}) {
        const fs::path picture = Gallery() / ("captura_" + fs::path(file).stem().string() + ".png");
        c = Start({"--assets-capture", "--width", "1280", "--height", "800", "--source",
                   files.Path(file).string(), "--output", picture.string()},
                  project, {});
        ASSERT_EQ(Wait(c, 180), 0) << file << ": " << Output(c);
        const std::vector<int> shown = StageMiddle(picture);
        ASSERT_EQ(shown.size(), nothing.size()) << file;
        // A model stands in the middle of the stage; an image becomes a
        // texture package and leaves the stage as it was.
        if (std::string(file) != "pedra.png") {
            EXPECT_NE(shown, nothing) << file;
        }
    }
}

TEST_F(AssetStudioProgram, MeasuringPrintsEveryLineAndDrawsNoStageWhileIdle) {
    const fs::path report = dir.Path() / "relatorio.txt";
    Child c = Start({"--medir", "2", "--medir-orbita", "10", "--medir-saida", report.string()},
                    project, {});
    ASSERT_EQ(Wait(c, 240), 0) << Output(c);
    const std::string text = quorin::test::ReadFileBytes(report);
    EXPECT_NE(Output(c).find(text), std::string::npos) << "the report goes to standard output too";
    EXPECT_EQ(quorin::test::ReadFileBytes(dir.Path() / "relatorio.txt.parado"), "parado\n");
    std::vector<std::string> keys;
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string key = line.substr(0, line.find(' '));
        keys.push_back(key);
        values[key] = line.substr(line.find(' ') + 1);
    }
    ASSERT_EQ(keys.size(), 40u) << text;
    EXPECT_EQ(keys.front(), "processo_antes_do_main_ms");
    EXPECT_EQ(keys[22], "orbita_palco_supersampling_ms");
    EXPECT_EQ(keys.back(), "fotos_falhas");
    EXPECT_EQ(values["parado_palco_renderizado"], "0");
    EXPECT_EQ(values["parado_quadros_desenhados"], "0");
    EXPECT_NE(values["biblioteca_pronta_ms"], "-1.0");
    EXPECT_GE(std::stod(values["parado_segundos"]), 2.0);
    EXPECT_EQ(values["orbita_palco_supersampling_ms"].rfind("n=10 ", 0), 0u);
    EXPECT_EQ(values["orbita_palco_sem_supersampling_ms"].rfind("n=10 ", 0), 0u);
    EXPECT_GT(std::stod(values["memoria_conjunto_trabalho_mib"]), 0.0);
}

// A visible studio driven like a person drives it.
class StudioWalk : public AssetStudioProgram {
protected:
    fs::path bin;
    fs::path pick;   // the file the zenity stand-in answers with
    fs::path data;   // XDG_DATA_HOME: the trash lies under it
    fs::path asked;  // a line for each time the picker was asked
    Child child;
    std::string window;
    int step = 0;
    // The walks run the studio that notes each frame's controls, so a step
    // can wait for what the window shows instead of for a fixed time.
    std::string executable = QUORIN_ASSET_STUDIO_NOTES;
    std::map<std::string, std::string> extraEnv;
    fs::path notes;
    bool ordinaryUser = false;  // the program runs as the ordinary user

    void SetUp() override {
        AssetStudioProgram::SetUp();
        if (IsSkipped()) return;
        notes = dir.Path() / "controles.txt";
        extraEnv["QUORIN_TEST_NOTES"] = notes.string();
        bin = dir.Path() / "bin";
        data = dir.Path() / "dados";
        pick = dir.Path() / "escolha.txt";
        asked = dir.Path() / "perguntas.txt";
        fs::create_directories(bin);
        fs::create_directories(data);
        // The file picker: prints the path written in escolha.txt, as zenity
        // prints the chosen file.
        quorin::test::WriteFileBytes(bin / "zenity", "#!/bin/sh\necho >> '" + asked.string() +
                                                         "'\ncat '" + pick.string() + "'\necho\n");
        fs::permissions(bin / "zenity", fs::perms::owner_all);
    }

    void TearDown() override {
        // A failed step leaves the studio open: end it, it is ours.
        if (child.pid > 0 && ::waitpid(child.pid, nullptr, WNOHANG) == 0) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
    }

    // The rectangle of the first control noted under `name` in the last frame.
    bool Noted(const std::string& name, Rectangle* rect = nullptr) {
        std::istringstream lines(quorin::test::ReadFileBytes(notes));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || line.compare(0, tab, name) != 0 || tab != name.size())
                continue;
            if (rect != nullptr) {
                std::istringstream numbers(line.substr(tab + 1));
                numbers >> rect->x >> rect->y >> rect->width >> rect->height;
            }
            return true;
        }
        return false;
    }

    // Whether the last frame noted `name` drawn enabled.
    bool NotedEnabled(const std::string& name) {
        std::istringstream lines(quorin::test::ReadFileBytes(notes));
        for (std::string line; std::getline(lines, line);) {
            if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
                line[name.size()] == '\t')
                return line.back() == '1';
        }
        return false;
    }

    // How many controls the last frame noted under `name`.
    int CountNoted(const std::string& name) {
        std::istringstream lines(quorin::test::ReadFileBytes(notes));
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
                line[name.size()] == '\t')
                ++count;
        }
        return count;
    }

    // Moves the pointer a pixel back and forth so that the studio draws frames.
    void Nudge() {
        Xdotool({"mousemove_relative", "--", "1", "0"});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        Xdotool({"mousemove_relative", "--", "-1", "0"});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }

    bool WaitNoted(const std::string& name, bool present = true, double seconds = 30) {
        return WaitFor(
            [&] {
                if (Noted(name) == present) return true;
                Nudge();
                return false;
            },
            seconds);
    }

    void Launch(const std::vector<std::string>& args = {}) {
        const char* path = std::getenv("PATH");
        std::map<std::string, std::string> env = extraEnv;
        env["PATH"] = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
        env["XDG_DATA_HOME"] = data.string();
        child = Start(args, project, env, executable, ordinaryUser);
        window.clear();
        // The window first shows the splash, then grows to its working size:
        // wait for a window of the program, with its title, wider than the splash.
        ASSERT_TRUE(WaitFor(
            [&] {
                std::string found;
                Xdotool({"search", "--onlyvisible", "--pid", std::to_string(child.pid), "--name",
                         kTitle},
                        &found);
                std::istringstream ids(found);
                for (std::string id; std::getline(ids, id);) {
                    window = id;
                    if (WindowWidth() > 900) return true;
                }
                window.clear();
                return false;
            },
            120))
            << Output(child) << quorin::test::DescribeProgram(child.pid);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    void Keys(const std::string& chord) {
        Xdotool({"windowfocus", "--sync", window});
        // Held past one slow frame of the instrumented program: a press and
        // its release read in one frame are no press.
        Xdotool({"keydown", chord});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Xdotool({"keyup", chord});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    void Click(int x, int y) {
        Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Xdotool({"mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Xdotool({"mouseup", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    int WindowWidth() {
        std::string out;
        Xdotool({"getwindowgeometry", "--shell", window}, &out);
        const std::size_t at = out.find("WIDTH=");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
    }

    void Picture(const std::string& name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const fs::path file =
            Gallery() / ("passeio_" + std::to_string(++step) + "_" + name + ".png");
        const quorin::core::ProgramRun run =
            quorin::core::RunProgram("import", {"-window", window, file.string()}, 4096);
        EXPECT_TRUE(run.started && run.exitCode == 0) << "import could not save " << file;
    }

    // Closes through the title bar's close button.
    // Clicks the title bar's close button until the program ends: on a loaded
    // machine one frame can outlast the click, and a press and release read in
    // the same frame are not a click.
    int Close() {
        const int width = WindowWidth();
        for (int attempt = 0; attempt < 11; ++attempt) {
            Click(width - 22, 15);
            int status = 0;
            if (WaitFor([&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; }, 10)) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return Wait(child, 10);
    }
};

TEST_F(StudioWalk, ImportCompileRecompileRemoveAndClose) {
    const fs::path box = quorin::test::WriteBox(dir.Path() / "fontes", "caixa_de_madeira");
    quorin::test::WriteFileBytes(pick, box.string());
    Launch();
    Picture("aberto");

    // Ctrl+O asks the picker, which answers the box; the preview loads.
    ASSERT_TRUE(WaitFor(
        [&] {
            Keys("ctrl+o");
            return fs::exists(asked);
        },
        60));
    Picture("importado");
    const fs::path package = project / "assets" / "biblioteca" / "caixa_de_madeira";
    const fs::path manifest = package / "asset.quorin";
    // Ctrl+B compiles once the preview is ready.
    ASSERT_TRUE(WaitFor(
        [&] {
            Keys("ctrl+b");
            return fs::exists(manifest);
        },
        90))
        << Output(child);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(package / "fonte" / "caixa_de_madeira.obj"); }));
    Picture("compilado");
    // The "Arquivo" menu offers the recompile now that the package is selected.
    Click(36, 43);
    Picture("menu_arquivo");
    Keys("Escape");
    quorin::core::Manifest m;
    ASSERT_TRUE(quorin::core::LoadManifest(manifest, m));
    EXPECT_EQ(m.Text("nome", ""), "Caixa de madeira");
    {
        std::ifstream in(package / m.Text("modelo", "modelo.glb"), std::ios::binary);
        quorin::core::AssetBundle bundle;
        std::string problem;
        ASSERT_TRUE(quorin::core::ReadAssetBundle(in, bundle, problem)) << problem;
        EXPECT_FALSE(bundle.meshes.empty());
    }

    // A key another tool wrote survives a recompile from the toolbar.
    {
        std::string text = quorin::test::ReadFileBytes(manifest);
        text += "autor = Outra ferramenta\n";
        quorin::test::WriteFileBytes(manifest, text);
    }
    const auto before = fs::last_write_time(manifest);
    ASSERT_TRUE(WaitFor(
        [&] {
            Click(650, 75);  // the toolbar's compile button, step 4
            return fs::last_write_time(manifest) != before;
        },
        60));
    ASSERT_TRUE(WaitFor([&] {
        quorin::core::Manifest again;
        return quorin::core::LoadManifest(manifest, again) &&
               again.Text("autor", "") == "Outra ferramenta";
    }));
    Picture("recompilado");
    // F1 shows the shortcut sheet; Escape closes it. The sheet's "Fechar"
    // button joins the title bar's, which is always there; a key lost in a
    // slow frame is pressed again.
    const int closeButtons = CountNoted("Fechar");
    auto sheetShown = [&](bool shown) {
        return WaitFor(
            [&] {
                if ((CountNoted("Fechar") > closeButtons) == shown) return true;
                Nudge();
                return false;
            },
            3);
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            Keys("F1");
            return sheetShown(true);
        },
        60));
    Picture("atalhos");
    ASSERT_TRUE(WaitFor(
        [&] {
            Keys("Escape");
            return sheetShown(false);
        },
        60));

    // Delete, then again 4 s later: armed anew, nothing removed.
    Keys("Delete");
    Picture("apagar_armado");
    std::this_thread::sleep_for(std::chrono::seconds(4));
    Keys("Delete");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(fs::exists(manifest));
    // A second Delete within 3 s sends the package to the trash. A press lost
    // in a slow frame leaves it armed or arms it anew, so the next one removes.
    ASSERT_TRUE(WaitFor(
        [&] {
            if (!fs::exists(package)) return true;
            Keys("Delete");
            return WaitFor([&] { return !fs::exists(package); }, 2);
        },
        60));
    EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "caixa_de_madeira" / "asset.quorin"));
    EXPECT_TRUE(fs::exists(data / "Trash" / "info" / "caixa_de_madeira.trashinfo"));
    Picture("apagado");

    EXPECT_EQ(Close(), 0) << Output(child);
}

TEST_F(StudioWalk, ClosingWhileCompilingLeavesThePackageWhole) {
    const fs::path box = quorin::test::WriteBox(dir.Path() / "fontes", "bloco", 2, 1, 3);
    Launch({"--source", box.string()});
    const fs::path manifest = project / "assets" / "biblioteca" / "bloco" / "asset.quorin";
    // Press Ctrl+B until the compile starts, then close at once.
    bool started = false;
    for (int i = 0; i < 120 && !started; ++i) {
        Keys("ctrl+b");
        started = fs::exists(project / "assets" / "biblioteca" / "bloco") || fs::exists(manifest);
        if (!started) {
            // The package folder is claimed when the compile writes; stop pressing
            // once the status says it compiles (the folder appears soon after).
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ASSERT_TRUE(started) << Output(child);
    EXPECT_EQ(Close(), 0) << Output(child);
    ASSERT_TRUE(fs::exists(manifest));
    quorin::core::Manifest m;
    ASSERT_TRUE(quorin::core::LoadManifest(manifest, m));
    std::ifstream in(manifest.parent_path() / m.Text("modelo", "modelo.glb"), std::ios::binary);
    quorin::core::AssetBundle bundle;
    std::string problem;
    EXPECT_TRUE(quorin::core::ReadAssetBundle(in, bundle, problem)) << problem;
}

// The walk through the library and sources panels, finding each control by
// the note the studio writes for it (a test build that lists every frame's
// noted controls). Pictures: "paineis_<NN>_<step>.png".
class PanelsWalk : public StudioWalk {
protected:
    fs::path work;
    int shots = 0;

    void SetUp() override {
        StudioWalk::SetUp();
        if (IsSkipped()) return;
    }

    Rectangle Find(const std::string& name) {
        Rectangle r{};
        EXPECT_TRUE(WaitNoted(name)) << "no control " << name;
        Noted(name, &r);
        return r;
    }

    void MoveTo(const Rectangle& r) {
        Xdotool({"mousemove", "--window", window, std::to_string(int(r.x + r.width / 2)),
                 std::to_string(int(r.y + r.height / 2))});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    void ClickNote(const std::string& name, int button = 1) {
        const Rectangle r = Find(name);
        MoveTo(r);
        Xdotool({"mousedown", std::to_string(button)});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Xdotool({"mouseup", std::to_string(button)});
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    // The field's clear button, at its right end.
    void Clear(const std::string& field) {
        const Rectangle r = Find(field);
        Click(int(r.x + r.width - 13), int(r.y + r.height / 2));
    }

    void Type(const std::string& text) {
        Xdotool({"type", "--delay", "60", text});
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    fs::path Shot(const std::string& name) {
        Nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        char number[8];
        std::snprintf(number, sizeof(number), "%02d", ++shots);
        const fs::path file = Gallery() / ("paineis_" + std::string(number) + "_" + name + ".png");
        const quorin::core::ProgramRun run =
            quorin::core::RunProgram("import", {"-window", window, file.string()}, 4096);
        EXPECT_TRUE(run.started && run.exitCode == 0) << "import could not save " << file;
        return file;
    }

    // The colour at a window pixel of a picture, as "r,g,b".
    static std::string ColourAt(const fs::path& picture, int x, int y) {
        Image image = quorin::core::LoadImageFile(picture.string().c_str());
        if (image.data == nullptr || x < 0 || y < 0 || x >= image.width || y >= image.height) {
            quorin::core::FreeImage(image);
            return "?";
        }
        const int channels = image.format == quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
        const auto* p = static_cast<const unsigned char*>(image.data) +
                        (static_cast<std::size_t>(y) * image.width + x) * channels;
        const std::string text =
            std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
        quorin::core::FreeImage(image);
        return text;
    }

    // Grey levels over the middle of the window, where the stage stands.
    static std::vector<int> StageCentre(const fs::path& picture) {
        Image image = quorin::core::LoadImageFile(picture.string().c_str());
        std::vector<int> grey;
        if (image.data == nullptr) return grey;
        const int channels = image.format == quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
        const auto* px = static_cast<const unsigned char*>(image.data);
        for (int y = image.height / 2 - 150; y < image.height / 2 + 150; y += 6) {
            for (int x = image.width / 2 - 200; x < image.width / 2 + 200; x += 6) {
                const unsigned char* p =
                    px + (static_cast<std::size_t>(y) * image.width + x) * channels;
                grey.push_back((p[0] + p[1] + p[2]) / 3);
            }
        }
        quorin::core::FreeImage(image);
        return grey;
    }

    // The armed trash button is filled with the primary blue (0, 103, 184).
    void ExpectArmedButton(const fs::path& picture) {
        Rectangle r{};
        ASSERT_TRUE(Noted("Clique de novo para mandar para a Lixeira", &r));
        EXPECT_EQ(ColourAt(picture, int(r.x) + 3, int(r.y + r.height / 2)), "0,103,184");
    }
};

void CompileInto(const fs::path& library, const fs::path& source, const std::string& name) {
    quorin::core::CompileRequest r;
    r.sources = {source};
    r.name = name;
    r.libraryFolder = library;
    quorin::core::CompileResult result;
    std::string error;
    ASSERT_TRUE(quorin::core::CompileAsset(r, result, error)) << error;
}

TEST_F(PanelsWalk, LibraryAndSourcesPanels) {
    const fs::path library = project / "assets" / "biblioteca";
    const fs::path sources = dir.Path() / "prontos";
    CompileInto(library / "obras", quorin::test::WriteBox(sources / "c", "casa"), "Casa");
    CompileInto(library / "obras", quorin::test::WriteBox(sources / "p", "ponte"), "Ponte");
    CompileInto(library, quorin::test::WriteBox(sources / "q", "poste"), "Poste");
    // Images become texture packages, which stay outside the catalogue.
    for (const char* name : {"Pedra", "Areia"}) {
        const fs::path png = sources / (std::string(name) + ".png");
        quorin::test::WriteFileBytes(png, quorin::test::SolidPng(8, 8, 120, 110, 90, 255));
        CompileInto(library, png, name);
    }
    // The working folder: real files when they could be made, and boxes.
    work = dir.Path() / "trabalho";
    const quorin::test::StudioFiles& files = quorin::test::BuiltStudioFiles();
    if (files.skipReason.empty() && files.failure.empty()) {
        for (const char* f : {"varias.glb", "cubos.fbx", "pedra.png"}) {
            fs::create_directories(work / "reais");
            fs::copy_file(files.Path(f), work / "reais" / f);
        }
    }
    quorin::test::WriteBox(work / "modelos", "cadeira");
    quorin::test::WriteBox(work, "velho");
    fs::remove(work / "velho.mtl");
    quorin::test::WriteFileBytes(work / "lixo.png", quorin::test::SolidPng(4, 4, 9, 9, 9, 255));

    Launch();
    ClickNote("aba:Biblioteca");
    ASSERT_TRUE(WaitNoted("linha:casa")) << Output(child);
    Shot("biblioteca");

    // Collapse "obras", search it open, clear the search: collapsed again.
    // While the library still loads a model its progress line sits above the
    // rows and goes away, so a click aimed from an older frame can miss the
    // header: it is aimed again from the latest frame until the group closes.
    ASSERT_TRUE(WaitFor(
        [&] {
            if (!Noted("linha:casa")) return true;
            ClickNote("pasta:obras");
            return WaitNoted("linha:casa", false, 5);
        },
        60));
    EXPECT_TRUE(Noted("linha:poste"));
    Shot("recolhida");
    ClickNote("campo:Buscar por nome, id ou pasta");
    Type("CASA");
    ASSERT_TRUE(WaitNoted("linha:casa"));
    EXPECT_FALSE(Noted("linha:poste"));
    Shot("busca");
    Clear("campo:Buscar por nome, id ou pasta");
    ASSERT_TRUE(WaitNoted("linha:casa", false));
    ClickNote("pasta:obras");
    ASSERT_TRUE(WaitNoted("linha:ponte"));

    // A loose package by its trash button, twice.
    const fs::path pedra = library / "pedra";
    const fs::path areia = library / "areia";
    ASSERT_TRUE(fs::exists(pedra / "asset.quorin"));
    MoveTo(Find("solto:Pedra"));
    ClickNote("Apagar (vai para a Lixeira) · Delete");
    ASSERT_TRUE(WaitNoted("Clique de novo para mandar para a Lixeira"));
    ExpectArmedButton(Shot("solto_armado"));
    ClickNote("Clique de novo para mandar para a Lixeira");
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(pedra); }, 20));
    EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "pedra" / "asset.quorin"));
    ASSERT_TRUE(WaitNoted("solto:Pedra", false));

    // Another by its context menu: remove, then confirm.
    ClickNote("solto:Areia", 3);
    Shot("menu_solto");
    ClickNote("menu:Apagar (vai para a Lixeira)…");
    ClickNote("solto:Areia", 3);
    ASSERT_TRUE(WaitNoted("menu:Confirmar: mandar para a Lixeira"));
    Shot("menu_solto_armado");
    ClickNote("menu:Confirmar: mandar para a Lixeira");
    bool removed = WaitFor([&] { return !fs::exists(areia); }, 20);
    // The confirmation holds for 3 s, and on a loaded machine the picture of
    // the armed menu can take longer; a late confirmation arms the removal
    // anew. Then it is confirmed again, without a picture: at once while the
    // menu still offers the confirmation, else by arming and confirming.
    for (int attempt = 0; attempt < 2 && !removed; ++attempt) {
        ClickNote("solto:Areia", 3);
        if (!WaitNoted("menu:Confirmar: mandar para a Lixeira", true, 2)) {
            ClickNote("menu:Apagar (vai para a Lixeira)…");
            ClickNote("solto:Areia", 3);
            ASSERT_TRUE(WaitNoted("menu:Confirmar: mandar para a Lixeira"));
        }
        ClickNote("menu:Confirmar: mandar para a Lixeira");
        removed = WaitFor([&] { return !fs::exists(areia); }, 20);
    }
    ASSERT_TRUE(removed);
    ASSERT_TRUE(WaitNoted("pasta:Fora do catálogo", false));
    // The package's menu copies its id.
    ClickNote("linha:ponte", 3);
    EXPECT_TRUE(WaitNoted("menu:Copiar o id (ponte)"));
    Keys("Escape");

    // The sources panel: without a folder, then the folder the picker answers.
    ClickNote("aba:Fontes");
    ASSERT_TRUE(WaitNoted("Escolher pasta…"));
    Shot("fontes_sem_pasta");
    quorin::test::WriteFileBytes(pick, work.string());
    ClickNote("Escolher pasta…");
    ASSERT_TRUE(WaitNoted("arquivo:modelos/cadeira.obj", true, 60)) << Output(child);
    EXPECT_TRUE(Noted("caminho"));
    Shot("fontes");

    // Filtered, one opened as the source: the library shows its row.
    ClickNote("campo:Filtrar arquivos");
    Type("CADEIRA");
    ASSERT_TRUE(WaitNoted("arquivo:velho.obj", false));
    Shot("fontes_filtro");
    ClickNote("arquivo:modelos/cadeira.obj");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the box's preview is read
    const fs::path opened = Shot("fonte_aberta");
    ClickNote("aba:Biblioteca");
    ASSERT_TRUE(WaitNoted("linha:Nova fonte"));
    Shot("biblioteca_com_fonte");
    ClickNote("aba:Fontes");
    Clear("campo:Filtrar arquivos");
    ASSERT_TRUE(WaitNoted("arquivo:velho.obj"));
    // A real model of the folder, found by a filter in another case, opens too.
    if (fs::exists(work / "reais" / "varias.glb")) {
        ClickNote("campo:Filtrar arquivos");
        Type("Varias");
        ASSERT_TRUE(WaitNoted("arquivo:velho.obj", false));
        ClickNote("arquivo:reais/varias.glb");
        // The stage shows the new model instead of the box.
        const std::vector<int> box = StageCentre(opened);
        ASSERT_FALSE(box.empty());
        bool changed = false;
        for (int i = 0; i < 20 && !changed; ++i) {
            changed = StageCentre(Shot("fonte_real")) != box;
        }
        EXPECT_TRUE(changed);
        Clear("campo:Filtrar arquivos");
        ASSERT_TRUE(WaitNoted("arquivo:velho.obj"));
    }

    // A file by its trash button, twice.
    MoveTo(Find("arquivo:velho.obj"));
    ClickNote("Apagar o arquivo (vai para a Lixeira) · Delete");
    ASSERT_TRUE(WaitNoted("Clique de novo para mandar para a Lixeira"));
    ExpectArmedButton(Shot("arquivo_armado"));
    ClickNote("Clique de novo para mandar para a Lixeira");
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(work / "velho.obj"); }, 20));
    EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "velho.obj"));

    // Another by its context menu.
    ClickNote("arquivo:lixo.png", 3);
    Shot("menu_arquivo");
    ClickNote("menu:Apagar o arquivo (vai para a Lixeira)…");
    ClickNote("arquivo:lixo.png", 3);
    ClickNote("menu:Confirmar: mandar para a Lixeira");
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(work / "lixo.png"); }, 20));
    ASSERT_TRUE(WaitNoted("arquivo:lixo.png", false));
    Shot("arquivos_apagados");

    EXPECT_EQ(Close(), 0) << Output(child);
}

// Once a compile has made the package and selected it, the footer of the
// properties grows and the package's delete button stands where the compile
// button stood. Clicks aimed at the compile button, however far apart (one,
// two and three seconds, as a person clicks again on a slow compile) or two
// in a double click, compile once and send nothing to the trash.
TEST_F(PanelsWalk, ClicksAimedAtCompileSendNothingToTheTrash) {
    const fs::path library = project / "assets" / "biblioteca";
    CompileInto(library, quorin::test::WriteBox(dir.Path() / "prontos", "caixa"), "Caixa");
    const fs::path glb = dir.Path() / "fontes" / "caixa.glb";
    quorin::test::WriteFileBytes(glb, quorin::test::BoxGlb());
    const auto packages = [&] {
        std::string names;
        for (const auto& e : fs::directory_iterator(library))
            names += e.path().filename().string() + " ";
        return names;
    };
    const auto folders = [&] {
        return std::distance(fs::directory_iterator(library), fs::directory_iterator());
    };
    const auto trashed = [&] {
        const fs::path files = data / "Trash" / "files";
        return fs::exists(files) && !fs::is_empty(files);
    };
    // Held past a slow frame of the instrumented studio, as a person's click is.
    const auto press = [&](int milliseconds) {
        Xdotool({"mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        Xdotool({"mouseup", "1"});
    };
    // The source read, the compile button drawn enabled; the pointer on it.
    const auto aimAtCompile = [&]() -> Vector2 {
        EXPECT_TRUE(WaitFor(
            [&] {
                Nudge();
                return NotedEnabled("Compilar e enviar para a engine");
            },
            120))
            << Output(child);
        const Rectangle r = Find("Compilar e enviar para a engine");
        MoveTo(r);
        return {r.x + r.width / 2, r.y + r.height / 2};
    };

    // Three clicks one, two and three seconds apart, each run on a new
    // compile: the delete button stands still under the pointer for longer
    // than any wait, and the clicks after the first are aimed at the compile.
    int made = 1;
    for (const int spacing : {1, 2, 3}) {
        Launch({"--source", glb.string()});
        const Vector2 aim = aimAtCompile();
        const auto start = std::chrono::steady_clock::now();
        press(500);
        // The new package compiles and becomes the selection, and its delete
        // button comes to stand under the pointer that has not moved.
        ASSERT_TRUE(WaitFor([&] { return Noted("Apagar pacote · Delete"); }, 90)) << Output(child);
        ++made;
        Rectangle remove{};
        Noted("Apagar pacote · Delete", &remove);
        ASSERT_TRUE(aim.x >= remove.x && aim.x < remove.x + remove.width && aim.y >= remove.y &&
                    aim.y < remove.y + remove.height)
            << "the delete button does not stand where the compile button stood";
        if (spacing == 1) Shot("compilado_sob_o_ponteiro");
        for (int click = 1; click <= 2; ++click) {
            std::this_thread::sleep_until(start + std::chrono::seconds(spacing * click));
            press(500);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (spacing == 2) Shot("tres_cliques");
        EXPECT_FALSE(Noted("Confirmar: mandar para a Lixeira")) << spacing << " s";
        EXPECT_FALSE(trashed()) << spacing << " s: " << packages();
        EXPECT_TRUE(fs::exists(library / "caixa" / "asset.quorin")) << packages();
        const std::string last = "caixa_" + std::to_string(made);
        EXPECT_TRUE(fs::exists(library / last / "asset.quorin")) << spacing << " s: " << packages();
        EXPECT_EQ(Close(), 0) << Output(child);
    }

    // A double click on compile: one package more, nothing armed, nothing trashed.
    const auto before = folders();
    Launch({"--source", glb.string()});
    aimAtCompile();
    // A press and its release read in one slow frame are no press: a double
    // click that compiled nothing is given again.
    EXPECT_TRUE(WaitFor(
        [&] {
            press(150);
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            press(150);
            return WaitFor([&] { return folders() > before; }, 10);
        },
        90))
        << packages();
    ASSERT_TRUE(WaitFor([&] { return Noted("Apagar pacote · Delete"); }, 30)) << Output(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Shot("clique_duplo");
    EXPECT_FALSE(Noted("Confirmar: mandar para a Lixeira"));
    EXPECT_EQ(folders(), before + 1) << packages();
    EXPECT_FALSE(trashed()) << packages();
    EXPECT_EQ(Close(), 0) << Output(child);
}

// A double click on "Apagar arquivo da pasta" sends the file to the trash.
// Then ↓ opens the next file of the working folder, whose own delete button
// comes to stand under the pointer that has not moved: the clicks that go on
// take nothing. And with the working folder shown, the package's delete
// button removes the package it names, not the working folder's file.
TEST_F(PanelsWalk, FileDeleteClicksPassToNothingElse) {
    const fs::path library = project / "assets" / "biblioteca";
    CompileInto(library, quorin::test::WriteBox(dir.Path() / "prontos", "caixa"), "Caixa");
    work = dir.Path() / "trabalho";
    quorin::test::WriteBox(work, "velho");
    quorin::test::WriteBox(work, "vizinho");
    for (const char* texture : {"velho.png", "vizinho.png"}) fs::remove(work / texture);
    const fs::path files = data / "Trash" / "files";
    const auto trashed = [&] {
        std::vector<std::string> found;
        if (fs::exists(files)) {
            for (const auto& e : fs::directory_iterator(files))
                found.push_back(e.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        std::string names;
        for (const std::string& name : found) names += name + " ";
        return names;
    };
    const auto press = [&](int milliseconds) {
        Xdotool({"mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        Xdotool({"mouseup", "1"});
    };

    Launch();
    ClickNote("aba:Fontes");
    quorin::test::WriteFileBytes(pick, work.string());
    ClickNote("Escolher pasta…");
    ASSERT_TRUE(WaitNoted("arquivo:velho.obj", true, 60)) << Output(child);
    ClickNote("arquivo:velho.obj");
    MoveTo(Find("Apagar arquivo da pasta · Delete"));
    // Clicks a second apart until the file goes: the first arms, the next confirms.
    ASSERT_TRUE(WaitFor(
        [&] {
            press(300);
            return WaitFor([&] { return !fs::exists(work / "velho.obj"); }, 0.7);
        },
        30))
        << trashed();
    ASSERT_TRUE(WaitNoted("Apagar arquivo da pasta · Delete", false)) << Output(child);
    Keys("Down");
    ASSERT_TRUE(WaitFor([&] { return Noted("Apagar arquivo da pasta · Delete"); }, 30))
        << Output(child);
    Shot("proximo_arquivo_sob_o_ponteiro");
    press(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    press(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Shot("cliques_no_proximo_arquivo");
    EXPECT_EQ(trashed(), "velho.obj ");
    EXPECT_TRUE(fs::exists(work / "vizinho.obj"));

    // The package selected in the library, the working folder shown again.
    ClickNote("aba:Biblioteca");
    ClickNote("linha:caixa");
    ClickNote("aba:Fontes");
    ClickNote("Apagar pacote · Delete");
    EXPECT_TRUE(WaitNoted("Confirmar: mandar para a Lixeira", true, 5));
    Shot("pacote_armado_com_fontes");
    ClickNote("Confirmar: mandar para a Lixeira");
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(library / "caixa"); }, 20)) << trashed();
    EXPECT_EQ(trashed(), "caixa velho.obj ");
    EXPECT_TRUE(fs::exists(work / "vizinho.obj"));
    EXPECT_EQ(Close(), 0) << Output(child);
}

// The settings a sudo run left in the project (root's, 0600), the studio run
// by its ordinary user: the status line says they could not be read and will
// not be saved over; Janela → 125 % is refused with the reason, and the close
// leaves the file as it was, its working folder and layout still in it.
TEST_F(PanelsWalk, SettingsItsUserCannotReadAreToldAndKept) {
    quorin::test::UserFolder user;
    project = quorin::test::MakeProject(user / "Projeto");
    notes = user / "controles.txt";
    data = user / "dados";
    const fs::path texts = user / "textos.txt";
    fs::create_directories(user / "trabalho");
    fs::create_directories(data);
    fs::create_directories(user / "casa");
    const fs::path settings = project / "assets" / "editor-de-assets.settings";
    const std::string kept = (user / "trabalho").string() + "\nescala 1.10\n";
    quorin::test::WriteFileBytes(settings, kept);
    quorin::test::HandToOrdinaryUser(user.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(settings);
    const quorin::test::FileState before = quorin::test::StateOf(settings);
    extraEnv["QUORIN_TEST_NOTES"] = notes.string();
    extraEnv["QUORIN_TEST_TEXTS"] = texts.string();
    extraEnv["HOME"] = (user / "casa").string();
    extraEnv["TMPDIR"] = user.Path().string();
    // Its sanitizer reports go where that user may write.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const std::string options = std::getenv(name) != nullptr ? std::getenv(name) : "";
        extraEnv[name] = options.substr(0, options.find("log_path=")) +
                         "log_path=" + (user / "relatorio").string();
    }
    ordinaryUser = true;
    const auto drawn = [&](const std::string& part) {
        std::istringstream lines(quorin::test::ReadFileBytes(texts));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    };
    const std::string refusal =
        "O editor-de-assets.settings não pôde ser lido: sem permissão de leitura.";
    Launch();
    EXPECT_TRUE(WaitFor(
        [&] {
            Nudge();
            return drawn(refusal + " O Editor de assets segue com os valores padrão");
        },
        30))
        << quorin::test::ReadFileBytes(texts);
    Shot("configuracao_ilegivel");
    ClickNote("barra:Janela");
    ClickNote("menu:125 %");
    EXPECT_TRUE(WaitFor(
        [&] {
            Nudge();
            return drawn(refusal + " Nada foi gravado por cima dele.");
        },
        30))
        << quorin::test::ReadFileBytes(texts);
    Shot("escala_recusada");
    const int closed = Close();
    std::string reports;
    for (const auto& entry : fs::directory_iterator(user.Path()))
        if (entry.path().filename().string().rfind("relatorio", 0) == 0)
            reports += quorin::test::ReadFileBytes(entry.path());
    EXPECT_EQ(closed, 0) << Output(child) << reports;
    EXPECT_NE(Output(child).find("WARNING: ASSETS: " + refusal), std::string::npos)
        << Output(child);
    EXPECT_EQ(quorin::test::ReadFileBytes(settings), kept);
    // The same file, neither replaced by a rename nor given another owner or mode.
    EXPECT_EQ(quorin::test::StateOf(settings), before);
}

// Files that cannot be read, opened as a person opens them (Ctrl+O): the
// studio says in words what is wrong with each (cut short, not a GLB, not a
// ZIP), and shows no reader's result number.
TEST_F(PanelsWalk, UnreadableFilesAreToldInWords) {
    const fs::path texts = dir.Path() / "textos.txt";
    extraEnv["QUORIN_TEST_TEXTS"] = texts.string();
    const fs::path files = dir.Path() / "arquivos";
    const std::string glb = quorin::test::BoxGlb();
    const std::string zip = quorin::test::StoredZip("caixa.glb", glb);
    quorin::test::WriteFileBytes(files / "cortada.glb", glb.substr(0, glb.size() / 2));
    quorin::test::WriteFileBytes(files / "falsa.glb", "isto não é um modelo\n");
    quorin::test::WriteFileBytes(files / "cortado.zip", zip.substr(0, zip.size() / 2));
    quorin::test::WriteFileBytes(files / "falso.zip", std::string(200, 'z'));
    const struct {
        const char* file;
        const char* told;
    } cases[] = {
        {"cortada.glb",
         "Não foi possível ler cortada.glb como glTF: o arquivo está cortado, termina antes do "
         "tamanho que o cabeçalho GLB declara."},
        {"falsa.glb",
         "Não foi possível ler falsa.glb como glTF: o arquivo não é um GLB (não começa com a "
         "marca glTF)."},
        {"cortado.zip",
         "cortado.zip não tem o fim de um pacote ZIP, onde fica a lista dos arquivos: parece "
         "cortado; copie ou baixe o pacote de novo."},
        {"falso.zip", "falso.zip não é um pacote ZIP."},
    };
    const auto countAsks = [&] {
        const std::string text = quorin::test::ReadFileBytes(asked);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    // Whether one of the text runs the last frame drew holds `part`.
    const auto drawn = [&](const std::string& part) {
        std::istringstream lines(quorin::test::ReadFileBytes(texts));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    };
    Launch();
    for (const auto& c : cases) {
        quorin::test::WriteFileBytes(pick, (files / c.file).string());
        const int asks = countAsks() + 1;
        ASSERT_TRUE(WaitFor(
            [&] {
                Keys("ctrl+o");
                return countAsks() >= asks;
            },
            60));
        EXPECT_TRUE(WaitFor(
            [&] {
                Nudge();
                return drawn(c.told);
            },
            30))
            << c.file << ":\n"
            << quorin::test::ReadFileBytes(texts);
        Shot(std::string("ilegivel_") + c.file);
        EXPECT_FALSE(drawn("código")) << c.file;
    }
    EXPECT_EQ(Close(), 0) << Output(child);
}

// A FIFO picked as a model source (Ctrl+O): it is refused at once, in words,
// instead of a read that waits for a writer, and after Esc the studio ends
// on the close, which no longer waits for that read. The FIFO stays.
TEST_F(PanelsWalk, AFifoSourceIsRefusedAndTheStudioStillCloses) {
    const fs::path texts = dir.Path() / "textos.txt";
    extraEnv["QUORIN_TEST_TEXTS"] = texts.string();
    const fs::path fifo = dir.Path() / "arquivos" / "canal.glb";
    ASSERT_TRUE(quorin::test::MakeFifo(fifo));
    quorin::test::WriteFileBytes(pick, fifo.string());
    const auto drawn = [&](const std::string& part) {
        std::istringstream lines(quorin::test::ReadFileBytes(texts));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    };
    Launch();
    ASSERT_TRUE(WaitFor(
        [&] {
            Keys("ctrl+o");
            return fs::exists(asked);
        },
        60));
    EXPECT_TRUE(WaitFor(
        [&] {
            Nudge();
            return drawn("canal.glb não é um arquivo comum");
        },
        30))
        << quorin::test::ReadFileBytes(texts);
    Shot("fonte_fifo");
    Keys("Escape");
    const int code = Close();
    // A studio held in the read is let go, to be ended.
    if (code == -1) quorin::test::ReleaseFifoReaders(fifo);
    EXPECT_EQ(code, 0) << "the close waited on the FIFO's read\n" << Output(child);
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
}

// A package whose manifest a sudo run left behind (root's, 0600), seen by
// the person who runs the studio: the studio says the manifest could not be
// read and why, and offers no way to delete the package, neither on the row,
// in its menu, in Properties nor by the Delete key. The package stays whole.
TEST_F(PanelsWalk, AManifestThePersonMayNotReadIsToldAndTheStudioOffersNoDeletion) {
    const fs::path sealed = project / "assets" / "biblioteca" / "selada";
    const std::string manifest = "QUORIN_ASSET_1\ntipo = objeto\nnome = Selada\n";
    quorin::test::WriteFileBytes(sealed / "asset.quorin", manifest);
    // Everything the studio writes, as that person: the project, a home with
    // the trash, and the files its frames are noted in.
    const quorin::test::UserFolder home;
    const fs::path texts = home / "textos.txt";
    notes = home / "controles.txt";
    data = home / "dados";
    fs::create_directories(data);
    fs::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
    extraEnv["QUORIN_TEST_NOTES"] = notes.string();
    extraEnv["QUORIN_TEST_TEXTS"] = texts.string();
    extraEnv["HOME"] = home.Path().string();
    extraEnv["TMPDIR"] = home.Path().string();
    extraEnv["XDG_RUNTIME_DIR"] = (home / "run").string();
    quorin::test::HandToOrdinaryUser(home.Path());
    quorin::test::HandToOrdinaryUser(project);
    quorin::test::MakeUnreadableToOrdinaryUser(sealed / "asset.quorin");
    quorin::test::LetOrdinaryUserWriteSanitizerReports();
    const quorin::test::OrdinaryUser user = quorin::test::TheOrdinaryUser();
    std::vector<std::string> args;
    if (user.switches) {
        args = {"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
                "--clear-groups", "--", executable};
        executable = "/usr/bin/setpriv";
    }
    // The notice wraps its sentence over lines of its own.
    const auto drawn = [&](const std::string& part) {
        std::istringstream lines(quorin::test::ReadFileBytes(texts));
        std::string all;
        for (std::string line; std::getline(lines, line);) all += line + " ";
        return all.find(part) != std::string::npos;
    };
    const std::string refusal = "O asset.quorin não pôde ser lido: sem permissão de leitura.";
    Launch(args);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitNoted("solto:selada", true, 60)) << Output(child);
    EXPECT_TRUE(drawn("não lido"));
    EXPECT_FALSE(drawn("com defeito"));
    // The row under the pointer shows no trash button.
    MoveTo(Find("solto:selada"));
    Nudge();
    EXPECT_FALSE(WaitNoted("Apagar (vai para a Lixeira) · Delete", true, 3));
    ClickNote("solto:selada");
    EXPECT_TRUE(WaitFor(
        [&] {
            Nudge();
            return drawn(refusal + " O pacote pode estar inteiro e por isso não é apagado por");
        },
        30))
        << quorin::test::ReadFileBytes(texts);
    EXPECT_TRUE(drawn("manifesto não lido"));
    EXPECT_FALSE(drawn("apague ou corrija"));
    EXPECT_FALSE(Noted("Apagar pacote · Delete"));
    Shot("manifesto_sem_permissao");
    Keys("Delete");
    EXPECT_TRUE(WaitFor(
        [&] {
            Nudge();
            return drawn("não é apagado por aqui.") && !Noted("Confirmar: mandar para a Lixeira");
        },
        30))
        << quorin::test::ReadFileBytes(texts);
    ClickNote("solto:selada", 3);
    ASSERT_TRUE(WaitNoted("menu:Copiar o caminho"));
    EXPECT_FALSE(Noted("menu:Apagar (vai para a Lixeira)…"));
    Keys("Escape");
    EXPECT_EQ(Close(), 0) << Output(child);
    // Its log tells the same, and calls nothing invalid.
    EXPECT_NE(Output(child).find("Manifesto não lido"), std::string::npos) << Output(child);
    EXPECT_EQ(Output(child).find("Manifesto inválido"), std::string::npos) << Output(child);

    EXPECT_EQ(quorin::test::ReadFileBytes(sealed / "asset.quorin"), manifest);
    struct stat st {};
    ASSERT_EQ(::stat((sealed / "asset.quorin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, user.switches ? 0600u : 0u);
    EXPECT_FALSE(fs::exists(data / "Trash" / "files" / "selada"));
}

}  // namespace
