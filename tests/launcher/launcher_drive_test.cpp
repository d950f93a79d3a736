// The launcher as a person meets it: the real program copied into a folder
// beside recording stand-ins for the tools and the desktop opener, with its
// own home, cache and projects, driven with xdotool under the display at the
// positions its pages lay out at scale 1 in a 1280 x 760 window. Each step
// it drives leaves a picture of the window in the gallery,
// "passo_<flow>_<NN>_<step>.png".

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/foundation/sha256.h"
#include "core/platform/program_launch.h"
#include "core/platform/project_thumbnail.h"
#include "core/rhi/image.h"
#include "tests/launcher/https_fixture.h"
#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros would rename the engine's names.
#include "tests/support/close_request.h"

namespace fs = std::filesystem;
using quorin::core::ProgramRun;
using quorin::core::RunProgram;

namespace {

// Keys, clicks and frame counts go to windows of this suite alone.
[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

void WriteFile(const fs::path& p, const std::string& text) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(p, text)) << p;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
    const ProgramRun run = RunProgram("xdotool", args, 4096);
    if (out != nullptr) *out = run.output;
    return run.started && run.exitCode == 0;
}

// A 320 x 180 picture in blues, as the world editor would leave in the
// per-user cache.
void WritePicture(const fs::path& file) {
    fs::create_directories(file.parent_path());
    const int w = 320, h = 180;
    Image image;
    image.width = w;
    image.height = h;
    image.mipmaps = 1;
    image.format = 7;
    image.data = std::malloc(static_cast<std::size_t>(w) * h * 4);
    auto* p = static_cast<unsigned char*>(image.data);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* px = p + (static_cast<std::size_t>(y) * w + x) * 4;
            px[0] = static_cast<unsigned char>(40 + x / 8);
            px[1] = static_cast<unsigned char>(90 + y / 4);
            px[2] = static_cast<unsigned char>(200 + (x + y) % 50);
            px[3] = 255;
        }
    }
    ASSERT_TRUE(quorin::core::SaveImageFile(image, file.string().c_str()));
    std::free(image.data);
}

// The blue of the pixel (x, y) of a picture file, -1 when it cannot be read.
int BlueAt(const fs::path& picture, int x, int y) {
    const ProgramRun run =
        RunProgram("convert",
                   {picture.string(), "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                    "-depth", "8", "txt:-"},
                   4096);
    // The line after the header: "0,0: (r,g,b)  #RRGGBB  srgb(r,g,b)".
    const std::size_t hash = run.output.find('#', run.output.find('\n'));
    if (!run.started || run.exitCode != 0 || hash == std::string::npos ||
        hash + 7 > run.output.size())
        return -1;
    return static_cast<int>(std::strtol(run.output.substr(hash + 5, 2).c_str(), nullptr, 16));
}

// Whether "launcher.settings" text `saved` lists the project `folder`.
bool Lists(const std::string& saved, const fs::path& folder) {
    for (std::string line : Lines(saved)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "projeto " + folder.string()) return true;
    }
    return false;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class LauncherDriveTest : public ::testing::Test {
protected:
    quorin::test::TempDir dir;
    quorin::test::ScopedEnv cache{"LOCALAPPDATA", (dir / "cache").string()};
    quorin::test::ScopedEnv home{"HOME", (dir / "usuario").string()};
    quorin::test::ScopedEnv record{"QUORIN_STAND_IN_RECORD", (dir / "registro.txt").string()};
    std::unique_ptr<quorin::test::ScopedEnv> path, notesEnv;
    fs::path notes = dir / "controles.txt";
    fs::path program = dir / "programa";
    fs::path work = dir / "trabalho";
    fs::path project = dir / "projetos" / "Jogo";
    fs::path settings = work / "maps" / "launcher.settings";
    std::thread running;
    std::atomic<bool> ended{false};
    std::string pid;
    ProgramRun run;
    std::string window;
    // A program and its arguments that the launcher is started through.
    std::vector<std::string> runThrough;
    // The flow's name in the gallery, and its steps so far.
    std::string flow = "passos";
    int steps = 0;

    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display";
        if (!Xdotool({"version"})) GTEST_SKIP() << "xdotool is not installed";
        fs::create_directories(program);
        fs::copy_file(QUORIN_LAUNCHER_PROGRAM, program / "quorin_launcher");
        fs::copy_file(QUORIN_STAND_IN, program / "quorin_studio");
        fs::copy_file(QUORIN_STAND_IN, program / "quorin_servers");
        fs::create_directories(dir / "bin");
        fs::copy_file(QUORIN_STAND_IN, dir / "bin" / "xdg-open");
        const char* old = std::getenv("PATH");
        path = std::make_unique<quorin::test::ScopedEnv>(
            "PATH", (dir / "bin").string() + ":" + (old != nullptr ? old : "/usr/bin:/bin"));
        fs::create_directories(dir / "usuario");
        fs::create_directories(work / "assets");
        WriteFile(work / "docs" / "LINGUAGEM.md", "# QuorinScript\n");
        WriteFile(project / "projeto.quorin", "nome Jogo\n");
        WriteFile(settings, "lembrar 0\nprojeto " + project.string() + "\nuso 1765000000\n");
    }
    void TearDown() override {
        if (running.joinable()) {
            if (!window.empty()) Xdotool({"windowkill", window});
            running.join();
        }
    }

    // Starts the launcher and waits until its window shows.
    void Start(std::vector<std::string> args = {}) {
        ended = false;
        running = std::thread([this, args] {
            quorin::test::WorkingFolder here(work);
            const std::string launcher = (program / "quorin_launcher").string();
            if (runThrough.empty()) {
                run = RunProgram(launcher, args, 1 << 16);
            } else {
                std::vector<std::string> all(runThrough.begin() + 1, runThrough.end());
                all.push_back(launcher);
                all.insert(all.end(), args.begin(), args.end());
                run = RunProgram(runThrough.front(), all, 1 << 16);
            }
            ended = true;
        });
        std::string found;
        for (int i = 0; i < 120 && found.empty(); ++i) {
            Xdotool({"search", "--onlyvisible", "--name", "^QUORIN Engine Launcher$"}, &found);
            if (found.empty()) Pause(250);
        }
        ASSERT_FALSE(found.empty()) << "the launcher window did not show";
        window = found.substr(0, found.find('\n'));
        Xdotool({"getwindowpid", window}, &pid);
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        Xdotool({"windowfocus", "--sync", window});
        WaitIdle();
        Shot("inicio");
    }
    // The window as it shows now, into the gallery as the flow's next step;
    // the picture's file.
    fs::path Shot(const std::string& step) {
        const fs::path gallery = QUORIN_LAUNCHER_GALLERY;
        fs::create_directories(gallery);
        char number[8];
        std::snprintf(number, sizeof number, "%02d", ++steps);
        const fs::path picture = gallery / ("passo_" + flow + "_" + number + "_" + step + ".png");
        // Bounded: `import` of a window that has gone waits for a pointer click
        // that never comes.
        const ProgramRun shot =
            RunProgram("timeout", {"60", "import", "-window", window, picture.string()}, 4096);
        EXPECT_TRUE(shot.started && shot.exitCode == 0) << picture << "\n" << shot.output;
        return picture;
    }
    // The launcher's processor time in clock ticks, -1 when it cannot be read.
    long long CpuTicks() {
        std::string text;
        try {
            std::ifstream in("/proc/" + pid + "/stat");
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            // The launcher ended while its file was read: the read fails with
            // "No such process", which the library raises as an exception.
            return -1;
        }
        const std::size_t close = text.rfind(')');
        if (pid.empty() || close == std::string::npos) return -1;
        std::vector<std::string> fields;
        std::size_t at = close + 2;
        while (at < text.size()) {
            const std::size_t next = text.find(' ', at);
            fields.push_back(text.substr(at, next - at));
            if (next == std::string::npos) break;
            at = next + 1;
        }
        if (fields.size() < 13) return -1;
        return std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
    }
    // Waits until the launcher draws no more (its processor time stands
    // still), so that a press and its release fall into frames of their own
    // even while a slow first frame builds its font atlases.
    void WaitIdle() {
        long long before = CpuTicks();
        int still = 0;
        for (int i = 0; i < 240 && still < 2 && before >= 0; ++i) {
            Pause(250);
            const long long now = CpuTicks();
            still = now >= 0 && now - before <= 2 ? still + 1 : 0;
            before = now;
        }
    }
    // Waits for the launcher to end; its exit code.
    int Finish() {
        for (int i = 0; i < 240 && !ended; ++i) Pause(250);
        if (!ended) {
            ADD_FAILURE() << "the launcher did not end";
            Xdotool({"windowkill", window});
        }
        running.join();
        window.clear();
        return run.exitCode;
    }
    // A click at layout position (x, y) of the window, press and release in
    // frames of their own; the window after it is the step `step` in the
    // gallery (none for a step after which the launcher ends).
    void Click(int x, int y, const std::string& step) {
        Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        WaitIdle();
        Xdotool({"mousedown", "1"});
        WaitIdle();
        Xdotool({"mouseup", "1"});
        WaitIdle();
        if (!step.empty()) Shot(step);
    }
    void Keys(const std::string& chord, const std::string& step) {
        Xdotool({"windowfocus", "--sync", window});
        Xdotool({"key", "--delay", "80", chord});
        WaitIdle();
        if (!step.empty()) Shot(step);
    }
    void Type(const std::string& text, const std::string& step) {
        Xdotool({"windowfocus", "--sync", window});
        Xdotool({"type", "--delay", "60", text});
        WaitIdle();
        Shot(step);
    }
    void Close() { Click(1280 - 23, 15, ""); }
    // Runs the launcher built with test hooks, which writes the controls of
    // each frame it draws to `notes`: the flows find their buttons there,
    // laid out by the program itself.
    void UseNotes() {
        fs::remove(program / "quorin_launcher");
        fs::copy_file(QUORIN_LAUNCHER_TEST_SITE, program / "quorin_launcher");
        notesEnv = std::make_unique<quorin::test::ScopedEnv>("QUORIN_TEST_NOTES", notes.string());
    }
    // The centre of the control `name` in the last frame drawn; false when
    // that frame did not show it whole.
    bool Where(const std::string& name, int& x, int& y) {
        for (const std::string& line : Lines(quorin::test::ReadFileBytes(notes))) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || line.substr(0, tab) != name) continue;
            float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (std::sscanf(line.c_str() + tab + 1, "%f\t%f\t%f\t%f", &r[0], &r[1], &r[2], &r[3]) !=
                4)
                return false;
            x = static_cast<int>(r[0] + r[2] / 2.0f);
            y = static_cast<int>(r[1] + r[3] / 2.0f);
            return true;
        }
        return false;
    }
    bool Shows(const std::string& name) {
        int x = 0, y = 0;
        return Where(name, x, y);
    }
    // A click on the control `name` as the last frame laid it out.
    void ClickOn(const std::string& name, const std::string& step) {
        int x = 0, y = 0;
        if (!Where(name, x, y)) {
            ADD_FAILURE() << "the window does not show " << name << "\n"
                          << quorin::test::ReadFileBytes(notes);
            return;
        }
        Click(x, y, step);
    }
    // Starts the launcher without the administrator's power to write past a
    // folder's permissions when the suite runs as root, so that a folder
    // closed to writing refuses it as it refuses a person.
    void WithoutPermissionOverride() {
        if (::geteuid() == 0)
            runThrough = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    // Every control of the last frame with its rectangle in window pixels, and
    // the tooltip shown as "dica:" and its text.
    std::vector<std::pair<std::string, Rectangle>> Controls() {
        std::vector<std::pair<std::string, Rectangle>> all;
        for (const std::string& line : Lines(quorin::test::ReadFileBytes(notes))) {
            const std::size_t tab = line.find('\t');
            Rectangle r;
            if (tab == std::string::npos || std::sscanf(line.c_str() + tab + 1, "%f\t%f\t%f\t%f",
                                                        &r.x, &r.y, &r.width, &r.height) != 4)
                continue;
            all.emplace_back(line.substr(0, tab), r);
        }
        return all;
    }
    // The tooltip the last frame showed, once one shows within a few seconds.
    bool Tooltip(std::string& text, Rectangle& rect) {
        for (int i = 0; i < 40; ++i) {
            for (const auto& [name, r] : Controls()) {
                if (name.rfind("dica:", 0) != 0) continue;
                text = name.substr(5);
                rect = r;
                return true;
            }
            Pause(125);
        }
        return false;
    }
    // The texts the last frame drew, one a line.
    std::string Texts() { return quorin::test::ReadFileBytes(notes.string() + ".textos"); }
    std::vector<std::string> Record() {
        for (int i = 0; i < 40 && !fs::exists(dir / "registro.txt"); ++i) Pause(100);
        return Lines(quorin::test::ReadFileBytes(dir / "registro.txt"));
    }
};

TEST_F(LauncherDriveTest, AToolCardStartsItsProgramInTheProjectAndTheModuleIsSaved) {
    flow = "ferramenta";
    Start();
    // The first card of the home page: the world editor.
    Click(272 + 90, 388 + 60, "");
    EXPECT_EQ(Finish(), 0);
    const std::vector<std::string> lines = Record();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], project.string());
    EXPECT_EQ(lines[1], "--centro");
    const std::string saved = quorin::test::ReadFileBytes(settings);
    EXPECT_NE(saved.find("modulo editor"), std::string::npos) << saved;
    EXPECT_NE(saved.find("centro "), std::string::npos) << saved;
}

// A FIFO where launcher.settings should be: the start does not wait on it for
// a writer. The window shows with the defaults, the output says why the file
// was passed over, and the launcher ends on the close request a window manager
// sends, leaving the FIFO where it was.
TEST_F(LauncherDriveTest, AFifoInPlaceOfTheSettingsDoesNotHoldTheStart) {
    fs::remove(settings);
    ASSERT_TRUE(quorin::test::MakeFifo(settings));
    flow = "configuracao_fifo";
    Start();
    if (HasFatalFailure()) {
        // It waits in the open: a writer for a moment lets it go on, to be ended.
        for (int i = 0; i < 240 && !ended; ++i) {
            quorin::test::ReleaseFifoReaders(settings);
            std::string found;
            Xdotool({"search", "--name", "^QUORIN Engine Launcher$"}, &found);
            if (!found.empty()) Xdotool({"windowkill", found.substr(0, found.find('\n'))});
            Pause(250);
        }
        return;
    }
    ASSERT_TRUE(quorin::test::AskWindowToClose(window));
    EXPECT_EQ(Finish(), 0);
    const std::string refused =
        "WARNING: LAUNCHER: O launcher.settings não é um arquivo comum (é uma pasta, um canal ou "
        "um dispositivo) e não foi lido.";
    EXPECT_NE(run.output.find(refused + " O launcher segue com os valores padrão"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(refused + " Nada foi gravado por cima dele."), std::string::npos)
        << run.output;
    EXPECT_EQ(fs::symlink_status(settings).type(), fs::file_type::fifo);
}

// The settings a sudo run left in the home (root's, 0600), the launcher run by
// its ordinary user: the status line says they could not be read and will not
// be saved over, instead of "Pronto" over an empty list; a scale the person
// chooses is refused with the reason, and the close leaves the file as it was.
TEST_F(LauncherDriveTest, SettingsItsUserCannotReadAreToldAndKept) {
    quorin::test::UserFolder user;
    work = user / "trabalho";
    settings = work / "maps" / "launcher.settings";
    notes = user / "controles.txt";
    fs::create_directories(work / "assets");
    fs::create_directories(user / "usuario");
    const std::string kept = "lembrar 0\nprojeto " + project.string() + "\nuso 1765000000\n";
    WriteFile(settings, kept);
    quorin::test::HandToOrdinaryUser(user.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(settings);
    const quorin::test::FileState before = quorin::test::StateOf(settings);
    quorin::test::ScopedEnv userHome("HOME", (user / "usuario").string());
    quorin::test::ScopedEnv userCache("LOCALAPPDATA", (user / "cache").string());
    quorin::test::ScopedEnv userTemp("TMPDIR", user.Path().string());
    if (quorin::test::TheOrdinaryUser().switches)
        runThrough = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    UseNotes();
    flow = "configuracao_ilegivel";
    Start();
    const std::string refusal = "O launcher.settings não pôde ser lido: sem permissão de leitura.";
    EXPECT_NE(Texts().find(refusal + " O launcher segue com os valores padrão"), std::string::npos)
        << Texts();
    EXPECT_EQ(Texts().find("Pronto\n"), std::string::npos) << Texts();
    Click(120, 30 + 178 + 38 * 4 + 18, "configuracoes");  // "Configurações"
    Click(492 + 70, 184 + 16, "caixa_aberta");            // the scale box
    Keys("Down", "abaixo");
    Keys("Down", "abaixo_outra_vez");
    Keys("Return", "");
    Pause(1500);
    WaitIdle();
    Shot("escala_recusada");
    EXPECT_NE(Texts().find(refusal + " Nada foi gravado por cima dele."), std::string::npos)
        << Texts();
    Click(1600 - 28, 18, "");  // the close button, now at 125 %
    EXPECT_EQ(Finish(), 0) << run.output;
    EXPECT_NE(run.output.find("WARNING: LAUNCHER: " + refusal), std::string::npos) << run.output;
    EXPECT_EQ(quorin::test::ReadFileBytes(settings), kept);
    // The same file, neither replaced by a rename nor given another owner or mode.
    EXPECT_EQ(quorin::test::StateOf(settings), before);
}

// A project whose maps folder a sudo run left closed (root's, 0700), the
// launcher run by its ordinary user: the home page says, where it shows the
// project, that its maps folder cannot be read.
TEST_F(LauncherDriveTest, AProjectWhoseMapsCannotBeListedSaysSo) {
    quorin::test::UserFolder user;
    work = user / "trabalho";
    settings = work / "maps" / "launcher.settings";
    notes = user / "controles.txt";
    const fs::path closed = user / "Fechado";
    WriteFile(closed / "projeto.quorin", "nome Fechado\n");
    WriteFile(closed / "maps" / "mundo.scene", "mapa\n");
    fs::create_directories(closed / "assets");
    fs::create_directories(work / "assets");
    fs::create_directories(user / "usuario");
    WriteFile(settings, "lembrar 0\nprojeto " + closed.string() + "\nuso 1765000000\n");
    quorin::test::HandToOrdinaryUser(user.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(closed / "maps");
    quorin::test::ScopedEnv userHome("HOME", (user / "usuario").string());
    quorin::test::ScopedEnv userCache("LOCALAPPDATA", (user / "cache").string());
    quorin::test::ScopedEnv userTemp("TMPDIR", user.Path().string());
    if (quorin::test::TheOrdinaryUser().switches)
        runThrough = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    UseNotes();
    flow = "mapas_ilegiveis";
    Start();
    EXPECT_NE(Texts().find("A pasta maps deste projeto não pode ser lida: sem permissão para ver "
                           "o que ela contém."),
              std::string::npos)
        << Texts();
    Close();
    EXPECT_EQ(Finish(), 0) << run.output;
}

TEST_F(LauncherDriveTest, AProgramThatFailsToStartEndsTheLauncherWithTwo) {
    fs::permissions(program / "quorin_studio", fs::perms::owner_read | fs::perms::owner_write);
    flow = "ferramenta_falha";
    Start();
    Click(272 + 90, 388 + 60, "editor_nao_iniciou");
    Close();
    EXPECT_EQ(Finish(), 2);
    EXPECT_FALSE(fs::exists(dir / "registro.txt"));
}

TEST_F(LauncherDriveTest, WithoutTheDedicatedServerTheServersCardStartsNothing) {
    flow = "sem_servidor";
    Start();
    // The servers card is the sixth: second row, first column of five.
    Click(272 + 90, 388 + 218 + 12 + 60, "servidores");
    Close();
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(fs::exists(dir / "registro.txt"));
}

TEST_F(LauncherDriveTest, ANewProjectIsCreatedOpenedAndListedFirst) {
    flow = "novo_projeto";
    Start();
    Click(120, 30 + 76 + 17, "formulario");  // "Novo projeto" in the sidebar
    // The name field of the footer, then "Criar".
    Click(688 + 100, 704, "campo_nome");
    Keys("ctrl+a", "nome_marcado");
    Type("Meu: projeto", "nome_invalido");
    Click(1068, 704, "criar_recusado");
    EXPECT_FALSE(fs::exists(dir / "projetos" / "Meu: projeto"));
    Click(688 + 100, 704, "campo_nome_outra_vez");
    Keys("ctrl+a", "nome_marcado_outra_vez");
    // xdotool types letters outside the keymap through a scratch key it
    // rebinds and at once unbinds, which the window may read after the
    // unbinding: the name stays ASCII here (accented names are checked
    // in-process).
    Type("Nova Fase", "nome_valido");
    Click(1068, 704, "criando");
    const fs::path created = dir / "projetos" / "Nova Fase";
    for (int i = 0; i < 40 && !fs::exists(created / "projeto.quorin"); ++i) Pause(250);
    Pause(1000);
    WaitIdle();
    Shot("criado");
    Close();
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(fs::exists(created / "projeto.quorin"));
    EXPECT_TRUE(fs::exists(created / "maps"));
    const std::vector<std::string> lines = Lines(quorin::test::ReadFileBytes(settings));
    std::string first;
    for (const std::string& line : lines)
        if (first.empty() && line.rfind("projeto ", 0) == 0) first = line.substr(8);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    EXPECT_EQ(first, created.string());
}

// The page's notice is a wrapped paragraph, and a long path may break
// anywhere: texts are compared without their blanks.
std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

bool Overlap(const Rectangle& a, const Rectangle& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

TEST_F(LauncherDriveTest, ACreationIntoAnEmptyFolderClosedToWritingSaysNothingWasWrittenAndWhy) {
    const fs::path closed = dir / "projetos" / "Fechada";
    fs::create_directories(closed);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    UseNotes();
    WithoutPermissionOverride();
    flow = "pasta_fechada";
    Start();
    Click(120, 30 + 76 + 17, "formulario");  // "Novo projeto" in the sidebar
    ClickOn("campo:Meu projeto", "campo_nome");
    Keys("ctrl+a", "nome_marcado");
    Type("Fechada", "nome_da_pasta_fechada");
    ClickOn("Criar", "criando");
    // The notice shortens a path longer than its width: its sentence is checked
    // up to the path, whose start follows it.
    const std::string expected = WithoutBlanks(
        "Não foi possível criar as pastas do projeto. Nada foi gravado: não há permissão para "
        "gravar em " +
        closed.string().substr(0, 16));
    for (int i = 0; i < 40 && WithoutBlanks(Texts()).find(expected) == std::string::npos; ++i)
        Pause(250);
    WaitIdle();
    Shot("recusada");
    const std::string shown = WithoutBlanks(Texts());
    EXPECT_NE(shown.find(expected), std::string::npos) << Texts();
    EXPECT_EQ(shown.find("Nadafoiapagado"), std::string::npos) << Texts();
    Close();
    EXPECT_EQ(Finish(), 0);
    fs::permissions(closed, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(closed));
}

// The scale box's tooltip while its list is open, and the name field's while
// it shows its error: each beside what the person reads, not over it.
TEST_F(LauncherDriveTest, TooltipsLeaveAnOpenListAndAnErrorLineUncovered) {
    WriteFile(dir / "projetos" / "notas.txt", "já existe\n");
    UseNotes();
    flow = "dicas";
    Start();
    Click(120, 30 + 178 + 38 * 4 + 18, "configuracoes");  // "Configurações"
    Click(492 + 70, 184 + 16, "caixa_aberta");            // the scale box; the pointer stays
    std::string text;
    Rectangle tip;
    ASSERT_TRUE(Tooltip(text, tip)) << quorin::test::ReadFileBytes(notes);
    Shot("caixa_aberta_com_dica");
    int rows = 0;
    for (const auto& [name, r] : Controls()) {
        if (name.rfind("menu:", 0) != 0) continue;
        ++rows;
        EXPECT_FALSE(Overlap(tip, r)) << text << " covers " << name;
    }
    EXPECT_EQ(rows, 7) << "the scale list is not open";
    Keys("Escape", "caixa_fechada");

    Click(120, 30 + 76 + 17, "formulario");  // "Novo projeto"
    ClickOn("campo:Meu projeto", "campo_nome");
    Keys("ctrl+a", "nome_marcado");
    Type("notas.txt", "nome_de_um_arquivo");
    EXPECT_NE(Texts().find("Já existe um arquivo com esse nome nessa pasta."), std::string::npos)
        << Texts();
    ASSERT_TRUE(Tooltip(text, tip));
    Shot("erro_com_dica");
    Rectangle field;
    for (const auto& [name, r] : Controls())
        if (name == "campo:Meu projeto") field = r;
    ASSERT_GT(field.width, 0.0f);
    EXPECT_EQ(text, "Vira o nome da pasta e o nome do projeto");
    EXPECT_FALSE(Overlap(tip, Rectangle{field.x, field.y + field.height, field.width, 18.0f}))
        << "the tooltip covers the error line";
    Close();
    EXPECT_EQ(Finish(), 0);
}

TEST_F(LauncherDriveTest, NavegarOpensThePickedProjectFirstInTheList) {
    // The picker stand-in answers the folder named in QUORIN_PICK, and keeps
    // its arguments.
    const fs::path other = dir / "projetos" / "Outro";
    WriteFile(other / "projeto.quorin", "nome Outro\n");
    WriteFile(dir / "bin" / "zenity",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QUORIN_PICK.args\"\n"
              "printf '%s\\n' \"$QUORIN_PICK\"\n");
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
    quorin::test::ScopedEnv pick("QUORIN_PICK", other.string());
    flow = "navegar";
    Start();
    Click(120, 30 + 118 + 16, "meus_projetos");  // "Meus projetos"
    Click(870 + 65, 704, "escolhido");           // "Navegar…" in the bottom bar
    Close();
    EXPECT_EQ(Finish(), 0);
    const std::string asked = quorin::test::ReadFileBytes(other.string() + ".args");
    EXPECT_NE(asked.find("--directory"), std::string::npos) << asked;
    EXPECT_NE(asked.find("Escolha a pasta do projeto"), std::string::npos) << asked;
    const std::string saved = quorin::test::ReadFileBytes(settings);
    EXPECT_LT(saved.find("projeto " + other.string()), saved.find("projeto " + project.string()))
        << saved;
}

TEST_F(LauncherDriveTest, F5ShowsADeletedProjectAbsentThenItIsLocatedAndForgotten) {
    const fs::path old = dir / "projetos" / "Velho", moved = dir / "projetos" / "Movido";
    WriteFile(old / "projeto.quorin", "nome Velho\n");
    WriteFile(moved / "projeto.quorin", "nome Velho\n");
    WriteFile(settings, "lembrar 0\nprojeto " + project.string() + "\nuso 1765000000\nprojeto " +
                            old.string() + "\nuso 1764000000\n");
    WriteFile(dir / "bin" / "zenity",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QUORIN_PICK.args\"\n"
              "printf '%s\\n' \"$QUORIN_PICK\"\n");
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
    quorin::test::ScopedEnv pick("QUORIN_PICK", moved.string());
    UseNotes();
    flow = "projetos";
    Start();
    Click(120, 30 + 118 + 16, "meus_projetos");  // "Meus projetos" in the sidebar
    ClickOn("projeto:Velho", "velho_escolhido");
    EXPECT_TRUE(Shows("Mostrar no gerenciador de arquivos"));
    fs::remove_all(old);
    // Nothing looks at the disk until F5, however often the page is drawn.
    Xdotool({"mousemove", "--window", window, "600", "500"});
    WaitIdle();
    EXPECT_TRUE(Shows("Mostrar no gerenciador de arquivos"));
    EXPECT_FALSE(Shows("Localizar…"));
    Keys("F5", "f5_ausente");
    EXPECT_TRUE(Shows("Localizar…"));
    EXPECT_FALSE(Shows("Mostrar no gerenciador de arquivos"));
    ClickOn("Localizar…", "localizado");
    const std::string asked = quorin::test::ReadFileBytes(moved.string() + ".args");
    EXPECT_NE(asked.find("Localize a pasta do projeto Velho"), std::string::npos) << asked;
    std::string saved = quorin::test::ReadFileBytes(settings);
    EXPECT_TRUE(Lists(saved, moved)) << saved;
    EXPECT_FALSE(Lists(saved, old)) << saved;
    EXPECT_TRUE(Shows("Mostrar no gerenciador de arquivos"));
    ClickOn("Remover da lista", "removido");
    saved = quorin::test::ReadFileBytes(settings);
    EXPECT_FALSE(Lists(saved, moved)) << saved;
    EXPECT_TRUE(Lists(saved, project)) << saved;
    EXPECT_TRUE(fs::exists(moved / "projeto.quorin"));
    EXPECT_FALSE(Shows("projeto:Velho"));
    Close();
    EXPECT_EQ(Finish(), 0);
}

TEST_F(LauncherDriveTest, APictureAddedToTheCacheShowsWhenTheWindowIsFocusedAgain) {
    UseNotes();
    flow = "figura";
    Start();
    Click(120, 30 + 118 + 16, "meus_projetos");  // "Meus projetos" in the sidebar
    int x = 0, y = 0;
    ASSERT_TRUE(Where("projeto:Jogo", x, y));
    // A point inside the card's picture, away from the emblem's word.
    int left = 0, top = 0;
    for (const std::string& line : Lines(quorin::test::ReadFileBytes(notes)))
        if (line.rfind("projeto:Jogo\t", 0) == 0)
            std::sscanf(line.c_str() + 13, "%d\t%d", &left, &top);
    const int px = left + 24, py = top + 24;
    const int before = BlueAt(Shot("sem_figura"), px, py);
    EXPECT_GE(before, 0);
    EXPECT_LT(before, 100);
    WritePicture(quorin::core::ProjectThumbnailFile(project));
    // A frame drawn for the pointer does not look for the picture again.
    Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    WaitIdle();
    const int stale = BlueAt(Shot("figura_gravada"), px, py);
    EXPECT_GE(stale, 0);
    EXPECT_LT(stale, 100);
    // Another window takes the focus, then the launcher gets it back.
    std::string root;
    ASSERT_TRUE(Xdotool({"search", "--maxdepth", "0", ""}, &root));
    root = root.substr(0, root.find('\n'));
    Xdotool({"windowfocus", "--sync", root});
    WaitIdle();
    Xdotool({"windowfocus", "--sync", window});
    WaitIdle();
    EXPECT_GE(BlueAt(Shot("figura_mostrada"), px, py), 180);
    Close();
    EXPECT_EQ(Finish(), 0);
}

TEST_F(LauncherDriveTest, DocumentsGoToTheDesktopOpener) {
    flow = "documentos";
    Start();
    Click(120, 30 + 178 + 38 * 3 + 18, "documentacao");  // "Documentação"
    Click(272 + 900 - 126 + 55, 148 + 34, "aberto");     // "Abrir" of the first card present
    Close();
    EXPECT_EQ(Finish(), 0);
    const std::vector<std::string> lines = Record();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(fs::path(lines[1]).filename(), "LINGUAGEM.md");
}

TEST_F(LauncherDriveTest, AScaleOf125PercentResizesTheWindow) {
    flow = "escala";
    Start();
    Click(120, 30 + 178 + 38 * 4 + 18, "configuracoes");  // "Configurações"
    Click(492 + 70, 184 + 16, "caixa_aberta");            // the scale box
    Keys("Down", "abaixo");
    Keys("Down", "abaixo_outra_vez");
    Keys("Return", "");
    Pause(1500);
    WaitIdle();
    Shot("escala_125");
    std::string geometry;
    Xdotool({"getwindowgeometry", window}, &geometry);
    EXPECT_NE(geometry.find("1600x950"), std::string::npos) << geometry;
    Click(1600 - 28, 18, "");  // the close button, now at 125 %
    EXPECT_EQ(Finish(), 0);
    EXPECT_NE(quorin::test::ReadFileBytes(settings).find("escala 1.25"), std::string::npos);
}

// Started in a project folder, the launcher keeps its preferences in that
// project's maps folder: the settings page names the file by its absolute
// path and "Mostrar" opens the folder that holds it, whatever folder the
// desktop opener then runs in.
TEST_F(LauncherDriveTest, ThePreferencesFileIsShownAndOpenedByItsAbsolutePath) {
    UseNotes();
    flow = "preferencias";
    Start();
    Click(120, 30 + 178 + 38 * 4 + 18, "configuracoes");  // "Configurações"
    // The row sits below the update section: the page scrolls to it.
    for (int i = 0; i < 8 && !Shows("Mostrar"); ++i) {
        Xdotool({"mousemove", "--window", window, "700", "500"});
        Xdotool({"click", "--repeat", "4", "5"});
        WaitIdle();
    }
    ClickOn("Mostrar", "pasta_das_preferencias");
    Close();
    EXPECT_EQ(Finish(), 0);
    const std::vector<std::string> lines = Record();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(fs::path(lines[1]), fs::canonical(work) / "maps") << lines[1];
}

// An installed copy whose update check asks a loopback site.
class LauncherUpdateDriveTest : public LauncherDriveTest {
protected:
    quorin::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "run").string()};
    fs::path served = dir / "site";
    std::unique_ptr<quorin::test::LoopbackSite> site;
    std::unique_ptr<quorin::test::ScopedEnv> siteEnv, caEnv;

    void SetUp() override {
        LauncherDriveTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all);
        fs::remove(program / "quorin_launcher");
        fs::copy_file(QUORIN_LAUNCHER_TEST_SITE, program / "quorin_launcher");
        WriteFile(program / "instalacao.quorin", "");
        fs::create_directories(served);
        site = std::make_unique<quorin::test::LoopbackSite>(dir.Path(), served);
        ASSERT_TRUE(site->Ready());
        siteEnv =
            std::make_unique<quorin::test::ScopedEnv>("QUORIN_TEST_SITE", site->Url("/files"));
        caEnv = std::make_unique<quorin::test::ScopedEnv>("QUORIN_TEST_CA", site->CaFile());
    }
    // Offers `version` with the stand-in's digest; `installer` is what the
    // site serves under the installer's name.
    void Offer(const std::string& version, const std::string& installer) {
        const std::string bytes = quorin::test::ReadFileBytes(QUORIN_STAND_IN);
        const std::string digest =
            quorin::core::ToHex(quorin::core::HashSha256(bytes.data(), bytes.size()));
        WriteFile(served / "versao.json",
                  "{\"versao\":\"" + version + "\",\"instalador\":\"QuorinSetup-" + version +
                      ".exe\",\"sha256\":\"" + digest + "\",\"novidades\":[\"Correções.\"]}");
        WriteFile(served / ("QuorinSetup-" + version + ".exe"), installer);
    }
    std::string StandIn() { return quorin::test::ReadFileBytes(QUORIN_STAND_IN); }
};

TEST_F(LauncherUpdateDriveTest, EscapeOnAMandatoryReleaseEndsTheLauncher) {
    Offer("0.20.1", StandIn());
    flow = "obrigatoria";
    Start();
    Pause(2000);  // the check's answer reaches the window
    WaitIdle();
    Shot("dialogo");
    // Under the dialog the pages take no input: the editor's card starts nothing.
    Click(272 + 90, 388 + 60, "cartao_sob_o_dialogo");
    Keys("Escape", "");
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(fs::exists(dir / "registro.txt"));
}

TEST_F(LauncherUpdateDriveTest, AVerifiedDownloadStartsTheInstallerAndEnds) {
    Offer("0.20.1", StandIn());
    flow = "atualizar";
    Start();
    Pause(2000);
    WaitIdle();
    Shot("dialogo");
    Keys("Return", "");  // "Atualizar agora"
    EXPECT_EQ(Finish(), 0);
    const std::vector<std::string> lines = Record();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "/atualizar");
}

TEST_F(LauncherUpdateDriveTest, ADigestMismatchIsRetriedWithTentarDeNovo) {
    Offer("0.20.1", "este não é o instalador publicado");
    flow = "resumo_errado";
    Start();
    Pause(2000);
    WaitIdle();
    Shot("dialogo");
    Keys("Return", "");
    Pause(2000);
    WaitIdle();
    Shot("resumo_recusado");
    EXPECT_FALSE(fs::exists(dir / "registro.txt"));
    WriteFile(served / "QuorinSetup-0.20.1.exe", StandIn());
    Keys("Return", "");  // "Tentar de novo"
    EXPECT_EQ(Finish(), 0);
    const std::vector<std::string> lines = Record();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "/atualizar");
}

TEST_F(LauncherUpdateDriveTest, ADownloadCancelledMidwayKeepsTheReleaseOffered) {
    // The site sends this installer slowly: 4 MiB take some 16 s.
    Offer("0.20.1", std::string(4 << 20, 'q'));
    WriteFile(served / "QuorinSetup-0.20.1.exe.devagar", "");
    UseNotes();
    flow = "cancelar";
    Start();
    Pause(2000);
    WaitIdle();
    Shot("dialogo");
    // "Atualizar agora": while the download runs the launcher keeps drawing
    // its progress, so this step does not wait for it to stand still.
    // Held as the Escape below is: a press and release read in one slow
    // frame of the instrumented launcher would be no press at all.
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"keydown", "Return"});
    Pause(800);
    Xdotool({"keyup", "Return"});
    Pause(2200);
    Shot("baixando");
    EXPECT_TRUE(Shows("Cancelar"));
    // Escape held down as a person's finger holds it: a drawing window reads
    // its input between frames, and a key pressed and let go within one such
    // pause would not reach it.
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"keydown", "Escape"});
    Pause(800);  // longer than one slow frame of the instrumented launcher
    Xdotool({"keyup", "Escape"});
    WaitIdle();
    Shot("cancelado");
    // Back to the offer, not to a failed download.
    EXPECT_TRUE(Shows("Atualizar agora"));
    EXPECT_FALSE(Shows("Tentar de novo"));
    EXPECT_FALSE(Shows("Cancelar"));
    EXPECT_FALSE(fs::exists(dir / "registro.txt"));
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir / "run"))
        EXPECT_NE(e.path().filename(), "QuorinSetup-0.20.1.exe") << e.path();
    // The release is still offered: with the published installer served at
    // full speed, "Atualizar agora" starts it.
    fs::remove(served / "QuorinSetup-0.20.1.exe.devagar");
    WriteFile(served / "QuorinSetup-0.20.1.exe", StandIn());
    Keys("Return", "");
    EXPECT_EQ(Finish(), 0);
    const std::vector<std::string> lines = Record();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "/atualizar");
}

TEST_F(LauncherUpdateDriveTest, VoltarAAvisarOffersASkippedReleaseAgain) {
    Offer("1.0.0", StandIn());
    WriteFile(settings,
              "lembrar 0\nprojeto " + project.string() + "\nuso 1765000000\npular_versao 1.0.0\n");
    UseNotes();
    flow = "voltar_a_avisar";
    Start();
    Pause(2000);
    WaitIdle();
    Shot("sem_dialogo");
    EXPECT_FALSE(Shows("Atualizar agora"));
    ClickOn("pagina:Configurações", "configuracoes");
    // The row of the skipped version lies below the fold of a 760-high
    // window: the page scrolls until it shows whole.
    for (int i = 0; i < 12 && !Shows("Voltar a avisar"); ++i) {
        Xdotool({"mousemove", "--window", window, "760", "500"});
        Xdotool({"click", "5"});
        WaitIdle();
    }
    Shot("versao_pulada");
    ClickOn("Voltar a avisar", "dialogo_de_novo");
    EXPECT_EQ(quorin::test::ReadFileBytes(settings).find("pular_versao"), std::string::npos);
    Keys("Return", "");  // "Atualizar agora"
    EXPECT_EQ(Finish(), 0);
    const std::vector<std::string> lines = Record();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "/atualizar");
}

TEST_F(LauncherUpdateDriveTest, ASkippedOptionalReleaseIsNotOfferedAgain) {
    Offer("1.0.0", StandIn());
    flow = "pular";
    Start();
    Pause(2000);
    WaitIdle();
    Shot("dialogo");
    // "Pular esta versão" at the dialog's lower left: a 600-wide dialog of two
    // body lines and one note, centred in the window.
    Click(340 + 16 + 60, 249 + 262 - 56 + 28, "pulada");
    Close();
    EXPECT_EQ(Finish(), 0);
    EXPECT_NE(quorin::test::ReadFileBytes(settings).find("pular_versao 1.0.0"), std::string::npos);
    // Without the dialog, Escape on the home page ends the launcher.
    Start();
    Pause(2000);
    WaitIdle();
    Shot("sem_dialogo");
    Keys("Escape", "");
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
