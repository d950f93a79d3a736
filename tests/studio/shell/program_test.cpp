// quorin_studio as scripts and build checks meet it, under the test display:
// the capture with its HDR and WORKSPACE lines, the measuring modes, the
// failed automation steps and the option errors, each by exit code and the
// lines the program prints. The captures land in the build folder's gallery.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/program_launch.h"
#include "core/render/render_pass.h"
#include "core/rhi/image.h"
#include "tests/support/no_display.h"
#include "tests/support/test_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;

const char* const kDisplaySuppressions =
    "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
    "leak:libSDL2\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n";

struct Result {
    int code = -1;
    std::string output;  // standard output and error together
};

// Starts the program in `folder` with its output in `output`.
pid_t StartStudio(const std::vector<std::string>& args, const fs::path& folder,
                  const fs::path& output) {
    const fs::path suppressions = folder / "lsan.txt";
    quorin::test::WriteFileBytes(suppressions, kDisplaySuppressions);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A suite killed on its time-out must not leave the editor drawing.
        if (!quorin::test::EndWithParent(parent)) ::_exit(127);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::vector<char*> argv;
        std::string program = QUORIN_STUDIO;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit code of a started program, or -1 after `seconds` (then it is killed).
int WaitStudio(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program in `folder` to its end (at most `seconds`).
Result RunStudio(const std::vector<std::string>& args, const fs::path& folder, int seconds = 240) {
    const fs::path output = folder / ("saida-" + std::to_string(std::rand()) + ".txt");
    Result r;
    r.code = WaitStudio(StartStudio(args, folder, output), seconds);
    r.output = quorin::test::ReadFileBytes(output);
    return r;
}

class StudioProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
        // A tiny project: its two folders make it one.
        fs::create_directories(project.Path() / "maps");
        fs::create_directories(project.Path() / "assets");
    }
    quorin::test::TempDir project;
};

TEST_F(StudioProgram, CaptureSavesTheWindowAndReportsItsLines) {
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    const fs::path shot = gallery / "editor-captura.png";
    fs::remove(shot);
    const Result r = RunStudio({"--editor-capture", "--output", shot.string()}, project.Path());
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_GT(fs::file_size(shot), 1000u);
    EXPECT_TRUE(std::regex_search(r.output, std::regex("HDR editor-captura: diferenca media "
                                                       "[0-9.e-]+ niveis de cinza, alvo float "
                                                       "(sim|nao) PASS\n")))
        << r.output;
    EXPECT_TRUE(std::regex_search(r.output,
                                  std::regex("WORKSPACE 1440x900 scale=1 monitor=[0-9]+x[0-9]+\n")))
        << r.output;
    for (const char* phase : {"mundo", "shaders", "miniaturas", "mapa", "cena"}) {
        EXPECT_NE(r.output.find(std::string("ABERTURA ") + phase + " "), std::string::npos)
            << phase;
    }
    EXPECT_NE(r.output.find("MALHAS_DOS_PACOTES_MIB 0\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(project.Path() / "build" / "hdr" / "editor-captura-ldr.png"));
    EXPECT_TRUE(fs::exists(project.Path() / "build" / "hdr" / "editor-captura-hdr.png"));
    // Automation neither reads nor writes the editor's settings.
    EXPECT_FALSE(fs::exists(project.Path() / "maps" / "editor.settings"));
}

// The map's objects are drawn with their packages' models: an object whose
// model never loaded is drawn as a magenta box, so the sample's capture holds
// none of that colour (its lamp post stands in the middle of the first view).
TEST_F(StudioProgram, ObjectsOfTheOpenMapAreDrawnWithTheirModels) {
    const fs::path sample = project.Path() / "amostra";
    const quorin::core::ProgramRun made = quorin::core::RunProgram(
        QUORIN_SAMPLE_PROGRAM, {QUORIN_SAMPLE_DESCRIPTION, sample.string()}, 1 << 16);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const fs::path shot = project.Path() / "objetos.png";
    const Result r = RunStudio({"--editor-capture", "--output", shot.string(), "--width", "960",
                                "--height", "600"},
                               sample);
    ASSERT_EQ(r.code, 0) << r.output;
    Image image = quorin::core::LoadImageFile(shot.string().c_str());
    ASSERT_NE(image.data, nullptr);
    const int channels = image.format == quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
    const auto* pixels = static_cast<const unsigned char*>(image.data);
    int magenta = 0;
    for (int i = 0; i < image.width * image.height; ++i) {
        const unsigned char* p = pixels + channels * i;
        if (p[0] > 230 && p[1] < 30 && p[2] > 230) ++magenta;
    }
    quorin::core::FreeImage(image);
    EXPECT_EQ(magenta, 0) << "objects without their models";
}

// "--executar visualizador" opens the asset viewer on the sample's first
// asset: its toolbar, in the panel colour, runs across the top of the view
// where the 3D view would otherwise show.
TEST_F(StudioProgram, TheViewerCommandShowsTheViewerOverTheView) {
    const fs::path sample = project.Path() / "amostra";
    const quorin::core::ProgramRun made = quorin::core::RunProgram(
        QUORIN_SAMPLE_PROGRAM, {QUORIN_SAMPLE_DESCRIPTION, sample.string()}, 1 << 16);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const fs::path shot = project.Path() / "visualizador.png";
    const Result r = RunStudio(
        {"--editor-capture", "--executar", "visualizador", "--output", shot.string()}, sample);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("--executar visualizador"), std::string::npos) << r.output;
    Image image = quorin::core::LoadImageFile(shot.string().c_str());
    ASSERT_NE(image.data, nullptr);
    ASSERT_EQ(image.width, 1440);
    const int channels = image.format == quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
    const auto* pixels = static_cast<const unsigned char*>(image.data);
    // Below the 94-unit bars and the 26-unit document tabs, clear of the title
    // and the buttons: PanelBg (34, 34, 34).
    int bar = 0, total = 0;
    for (int y = 126; y < 150; ++y) {
        for (int x = 560; x < 720; ++x) {
            const unsigned char* p = pixels + channels * (y * image.width + x);
            ++total;
            if (std::abs(p[0] - 34) <= 3 && std::abs(p[1] - 34) <= 3 && std::abs(p[2] - 34) <= 3) {
                ++bar;
            }
        }
    }
    quorin::core::FreeImage(image);
    EXPECT_GT(bar, total * 9 / 10) << bar << " of " << total;
}

// The build puts the brand's marks and the water's textures beside the
// program, so an interactive start (splash, icon, renderer) finds every
// picture, in a bare project and in the sample alike. The recent-maps file
// is written once the renderer stands, after every picture was looked up.
TEST_F(StudioProgram, NoPictureIsMissingInABareProjectOrInTheSample) {
    const fs::path sample = project.Path() / "amostra";
    const quorin::core::ProgramRun made = quorin::core::RunProgram(
        QUORIN_SAMPLE_PROGRAM, {QUORIN_SAMPLE_DESCRIPTION, sample.string()}, 1 << 16);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const fs::path& folder : {project.Path(), sample}) {
        const fs::path output = project.Path() / ("inicio-" + folder.filename().string() + ".txt");
        const pid_t pid = StartStudio({}, folder, output);
        bool standing = false;
        int status = 0;
        for (int i = 0; i < 900 && !standing; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            standing = fs::exists(folder / "maps" / "recentes.settings");
            if (!standing && ::waitpid(pid, &status, WNOHANG) == pid) break;
        }
        ::kill(pid, SIGTERM);
        EXPECT_EQ(WaitStudio(pid, 240), 0) << folder;
        EXPECT_TRUE(standing) << folder;
        const std::string text = quorin::test::ReadFileBytes(output);
        EXPECT_EQ(text.find("Failed to open file"), std::string::npos) << folder << "\n" << text;
        EXPECT_EQ(text.find("nao encontrado; a agua usa uma textura neutra"), std::string::npos)
            << folder << "\n"
            << text;
    }
}

// The exits are checked, not the pictures: the editors draw the smallest window.
TEST_F(StudioProgram, FailedAutomationStepsExitWithThree) {
    const Result missing = RunStudio(
        {"--editor-capture", "--output", "nao/existe/captura.png", "--width", "960", "--height",
         "600"},
        project.Path());
    EXPECT_EQ(missing.code, 3) << missing.output;
    EXPECT_NE(missing.output.find("WORKSPACE "), std::string::npos);
    const Result unknown = RunStudio({"--editor-capture", "--executar", "nada", "--output",
                                      (project.Path() / "a.png").string(), "--width", "960",
                                      "--height", "600"},
                                     project.Path());
    EXPECT_EQ(unknown.code, 3) << unknown.output;
    EXPECT_NE(unknown.output.find("--executar: comando desconhecido: nada\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(project.Path() / "a.png"));  // the capture still happens
    const Result viewer = RunStudio({"--editor-capture", "--executar", "visualizador", "--output",
                                     (project.Path() / "b.png").string(), "--width", "960",
                                     "--height", "600"},
                                    project.Path());
    EXPECT_EQ(viewer.code, 3) << viewer.output;
    EXPECT_NE(
        viewer.output.find("--executar visualizador: a biblioteca do projeto nao tem asset.\n"),
        std::string::npos);
}

TEST_F(StudioProgram, KnownCommandsAndTheLibraryWaitComeBeforeTheCapture) {
    const Result r =
        RunStudio({"--editor-capture", "--esperar-biblioteca", "--executar", "conteudo",
                   "--executar", "terreno", "--output", (project.Path() / "c.png").string(),
                   "--width", "960", "--height", "600"},
                  project.Path());
    EXPECT_EQ(r.code, 0) << r.output;
    // An empty library has settled at once; the photos have nothing to wait for.
    EXPECT_TRUE(std::regex_search(
        r.output, std::regex("BIBLIOTECA_COMPLETA [0-9.e-]+ s, 0 no catalogo, faltam 0\n")))
        << r.output;
    EXPECT_NE(r.output.find("MEDIDA_BIBLIOTECA {\"entradas\":0,"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        r.output, std::regex("FOTOS_COMPLETAS [0-9.e-]+ s, 0 tiradas, 0 lidas, 0 pacotes "
                             "carregados para a foto\n")))
        << r.output;
}

TEST_F(StudioProgram, InterfaceMeasuringReportsTheLastFrames) {
    const Result r = RunStudio({"--medir-interface", "10", "--width", "960", "--height", "600"},
                               project.Path(), 500);
    ASSERT_EQ(r.code, 0) << r.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("MEDIDA_INTERFACE (\\{.*\\})\n")))
        << r.output;
    const std::string line = m[1];
    EXPECT_NE(line.find("\"janela\":[960,600]"), std::string::npos) << line;
    EXPECT_NE(line.find("\"quadros\":10,"), std::string::npos) << line;
    for (const char* key : {"update_ms", "ui_cpu_ms", "ui_gpu_ms", "renderer_cpu_ms", "quadro_ms",
                            "acima_16_7", "atlas_bytes", "vista_recriada"}) {
        EXPECT_NE(line.find(std::string("\"") + key + "\":"), std::string::npos) << key;
    }
    for (int p = 0; p < quorin::core::kRenderPassCount; ++p) {
        EXPECT_NE(line.find(std::string("\"") + quorin::core::RenderPassNames[p] + "\":"),
                  std::string::npos)
            << quorin::core::RenderPassNames[p];
    }
    EXPECT_NE(line.find("\"overlay_segmentos\":"), std::string::npos);
    EXPECT_NE(r.output.find("MEDIDA_BIBLIOTECA {\"entradas\":"), std::string::npos);
}

TEST_F(StudioProgram, AnIdleEditorDrawsNothing) {
    struct Idle {
        double seconds = 0.0;
        long cycles = 0;
        long drawn = 0;
    };
    auto measure = [&](const char* seconds) {
        const Result r = RunStudio({"--medir-ocioso", seconds}, project.Path());
        EXPECT_EQ(r.code, 0) << r.output;
        std::smatch m;
        Idle idle;
        if (!std::regex_search(
                r.output, m,
                std::regex("MEDIDA_OCIOSO \\{\"segundos\":([0-9.]+),\"ciclos\":([0-9]+),"
                           "\"quadros_desenhados\":([0-9]+)\\}\n"))) {
            ADD_FAILURE() << r.output;
            return idle;
        }
        idle.seconds = std::stod(m[1]);
        idle.cycles = std::stol(m[2]);
        idle.drawn = std::stol(m[3]);
        return idle;
    };
    // The first frames of an instrumented editor can take several seconds on a
    // loaded machine; the longer run leaves room for idle turns after them.
    const Idle shorter = measure("3");
    const Idle longer = measure("15");
    EXPECT_GE(shorter.seconds, 3.0);
    EXPECT_GE(longer.seconds, 15.0);
    // Twelve more quiet seconds wait through more iterations and draw nothing
    // more. The start-up's own frames differ by a few from run to run (two to
    // four for runs alike): the first frames, the redraw a status message
    // schedules 1.2 s after it shows as it settles into its quieter colour,
    // which on a loaded machine can fall after the short run's end, and
    // library work that ends late. An editor that redrew on a timer, even
    // once a second, would add a dozen.
    EXPECT_GT(longer.cycles, shorter.cycles);
    EXPECT_LE(longer.drawn, shorter.drawn + 3);
    EXPECT_LT(longer.drawn * 10, longer.cycles);
}

TEST_F(StudioProgram, AnInteractiveRunShowsItsWindowAndEndsOnATerminationRequest) {
    if (std::system("command -v xdotool >/dev/null && command -v import >/dev/null") != 0) {
        GTEST_SKIP() << "xdotool or import missing";
    }
    const fs::path output = project.Path() / "interativo.txt";
    const pid_t pid = StartStudio({}, project.Path(), output);
    // The splash and the working window carry the same title; the working
    // window is the one that stays.
    bool shown = false;
    for (int i = 0; i < 120 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        shown = std::system(
                    "xdotool search --onlyvisible --name "
                    "'QUORIN Engine [|] Editor de mundos' >/dev/null 2>&1") == 0;
    }
    ASSERT_TRUE(shown) << quorin::test::ReadFileBytes(output);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    const std::string shot = (gallery / "editor-janela.png").string();
    EXPECT_EQ(std::system(("import -window root '" + shot + "' >/dev/null 2>&1").c_str()), 0);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitStudio(pid, 120), 0) << quorin::test::ReadFileBytes(output);
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(StudioProgram, OptionErrorsExitWithOneBeforeAnyWindow) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--width", "largo"}, "Argumento de janela inválido.\n"},
        {{"--medir-ocioso", "x"}, "Argumento de janela inválido.\n"},
        {{"--api", "vulkan"}, "--api pede gl ou dx12.\n"},
    };
    for (const auto& [args, line] : cases) {
        const Result r = RunStudio(args, project.Path(), 60);
        EXPECT_EQ(r.code, 1) << args[0] << ": " << r.output;
        EXPECT_EQ(r.output, line) << args[0];
    }
}

TEST_F(StudioProgram, WithoutADisplayTheEditorEndsWithOne) {
    const quorin::test::WorkingFolder inside(project.Path());
    const quorin::core::ProgramRun run = quorin::test::RunWithoutDisplay(QUORIN_STUDIO, {});
    EXPECT_EQ(run.exitCode, 1) << run.output;
}

// Moving the pointer over an idle editor wakes its drawing for a moment, and
// the drawing stops again while the pointer rests there. A measuring run's
// window is hidden, and a hidden window gets no pointer motion, so every run
// here shows it from outside (with the pointer off it) once start-up has
// drawn its frame; the still run does the same without moving.
TEST_F(StudioProgram, PointerMotionWakesAnIdleEditorOnlyForAMoment) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
    struct Idle {
        double seconds = 0.0;
        long cycles = 0;
        long drawn = 0;
    };
    auto xdotool = [](const std::vector<std::string>& words) {
        return quorin::core::RunProgram("xdotool", words, 1 << 12);
    };
    enum class Motion { None, ThenQuiet, ThenEnd };
    int run = 0;
    auto measure = [&](Motion motion) {
        Idle idle;
        const fs::path output = project.Path() / ("ocioso-" + std::to_string(++run) + ".txt");
        const pid_t pid = StartStudio({"--medir-ocioso", "30"}, project.Path(), output);
        // The first drawn frame reports the (empty) library's photo work.
        bool started = false;
        int status = 0;
        for (int i = 0; i < 900 && !started; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            started =
                quorin::test::ReadFileBytes(output).find("FOTOS_COMPLETAS ") != std::string::npos;
            if (!started && ::waitpid(pid, &status, WNOHANG) == pid) break;
        }
        if (!started) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << quorin::test::ReadFileBytes(output);
            return idle;
        }
        const quorin::core::ProgramRun found =
            xdotool({"search", "--name", "QUORIN Engine [|] Editor de mundos"});
        const std::string window = found.output.substr(0, found.output.find('\n'));
        EXPECT_FALSE(window.empty()) << found.output;
        // The editor's window never reaches the screen's corner.
        EXPECT_EQ(xdotool({"mousemove", "0", "0"}).exitCode, 0);
        EXPECT_EQ(xdotool({"windowmap", "--sync", window}).exitCode, 0);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (motion != Motion::None) {
            // Five positions within half a second, the pointer resting on
            // the last.
            std::vector<std::string> burst;
            for (int step = 0; step < 5; ++step) {
                if (step > 0) burst.insert(burst.end(), {"sleep", "0.1"});
                burst.insert(burst.end(),
                             {"mousemove", "--window", window, std::to_string(300 + 40 * step),
                              std::to_string(200 + 30 * step)});
            }
            EXPECT_EQ(xdotool(burst).exitCode, 0);
        }
        if (motion == Motion::ThenEnd) {
            // Long enough for the burst's half second and a few slow frames.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ::kill(pid, SIGTERM);  // ends the measuring early with its line
        }
        EXPECT_EQ(WaitStudio(pid, 240), 0) << quorin::test::ReadFileBytes(output);
        const std::string text = quorin::test::ReadFileBytes(output);
        std::smatch m;
        if (!std::regex_search(
                text, m,
                std::regex("MEDIDA_OCIOSO \\{\"segundos\":([0-9.]+),\"ciclos\":([0-9]+),"
                           "\"quadros_desenhados\":([0-9]+)\\}\n"))) {
            ADD_FAILURE() << text;
            return idle;
        }
        idle.seconds = std::stod(m[1]);
        idle.cycles = std::stol(m[2]);
        idle.drawn = std::stol(m[3]);
        return idle;
    };
    const Idle still = measure(Motion::None);
    const Idle quiet = measure(Motion::ThenQuiet);
    const Idle ended = measure(Motion::ThenEnd);
    EXPECT_GE(still.seconds, 30.0);
    EXPECT_GE(quiet.seconds, 30.0);
    EXPECT_LT(ended.seconds, 30.0);  // the termination, not the time, ended it
    // Motion wakes drawing.
    const long quietExtra = quiet.drawn - still.drawn;
    const long endedExtra = ended.drawn - still.drawn;
    EXPECT_GT(quietExtra, 0) << quiet.drawn << " against " << still.drawn;
    EXPECT_GT(endedExtra, 0) << ended.drawn << " against " << still.drawn;
    // And it stops. Idle measuring ends only after an idle wait, so the quiet
    // run's reaching its line already says its loop went back to waiting.
    // Beyond that, both moved runs get the same burst at the same point after
    // start-up; one ends three seconds after it, the other waits on through
    // some twenty more quiet seconds with the pointer on the window. A burst
    // whose drawing stops half a second later buys the same frames in both,
    // however long a frame takes; only a change of load between the runs
    // moves that, and a frame that became twice as fast fits at most twice as
    // many (plus the one under way) into the same half second. The start-up
    // frames that every run draws count once in each, but for one that can
    // fall late (a status message settling). Drawing that went on would add
    // its frames through the longer tail to the quiet run alone: one every
    // second or two puts it past the bound.
    EXPECT_LE(quiet.drawn, 2 * ended.drawn + 2)
        << "still " << still.drawn << "/" << still.cycles << ", quiet " << quiet.drawn << "/"
        << quiet.cycles << ", ended " << ended.drawn << "/" << ended.cycles;
}

}  // namespace
