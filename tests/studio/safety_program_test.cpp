// quorin_studio under the test display keeps the open map safe: started on a
// map with a checkpoint left by a killed session it asks to recover it (the
// picture lands in the gallery), Enter recovers it, a window close with
// unsaved changes asks first (picture), Escape keeps the editor open, and
// Enter saves with a copy of the previous file and closes. F2 saves the
// changed map and starts the game runtime found beside the program, and F2
// again stops it. The maps dialog, opened from the command palette, takes
// Tab, typing, clicks and Ctrl+V, refuses a bad size and a too narrow height
// range without writing anything, and creates and opens "mapa_1.scene".
// The program's screen-probe dump tells where its controls are and what its
// status line says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/platform/project_descriptor.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"
#include "studio/backups.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros would rename the engine's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
namespace qc = quorin::core;
using namespace std::chrono_literals;

const char* const kTitle = "QUORIN Engine | Editor de mundos";

Window FindWindow(Display* display, Window from) {
    char* name = nullptr;
    if (XFetchName(display, from, &name) && name != nullptr) {
        const bool match = std::string(name) == kTitle;
        XFree(name);
        if (match) return from;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, from, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            found = FindWindow(display, children[i]);
        }
        if (children) XFree(children);
    }
    return found;
}

// What a window manager sends when the person closes the window.
void AskToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

int RunTool(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Key(Window window, const char* key) {
    RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    // Down and up in frames of their own: a press released within one frame
    // is no press at all. The idle editor wakes on the input.
    RunTool({"xdotool", "keydown", key});
    std::this_thread::sleep_for(800ms);
    RunTool({"xdotool", "keyup", key});
    std::this_thread::sleep_for(400ms);
}

// Presses `key` until `done` holds, for at most `seconds`: on a loaded machine
// a press can reach the editor before the question it answers is up, or land
// with its release in one slow frame, which is no press at all.
// `settleTenths` is how long each press is given to take effect: a key that
// toggles (F2) must not be pressed again before the first press was seen.
template <typename Condition>
bool PressUntil(Window window, const char* key, Condition done, int seconds,
                int settleTenths = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Key(window, key);
        for (int i = 0; i < settleTenths; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(100ms);
        }
    }
    return done();
}

// A key held down while `key` is pressed, as a person does: the modifier a
// few frames first (both in one idle frame were seen as the key alone).
void Chord(Window window, const char* modifier, const char* key) {
    RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    RunTool({"xdotool", "keydown", modifier});
    std::this_thread::sleep_for(400ms);
    RunTool({"xdotool", "keydown", key});
    std::this_thread::sleep_for(800ms);
    RunTool({"xdotool", "keyup", key});
    RunTool({"xdotool", "keyup", modifier});
    std::this_thread::sleep_for(400ms);
}

// Typed characters reach the editor as text events, so one frame may take
// several of them.
void Type(Window window, const std::string& text) {
    RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    RunTool({"xdotool", "type", "--delay", "120", "--", text});
    std::this_thread::sleep_for(400ms);
}

template <typename Condition>
bool Until(Condition done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

struct Box {
    int x = -1, y = -1, w = 0, h = 0;
    bool Found() const { return w > 0 && h > 0; }
};

// The program's screen-probe dump of its last drawn frame: control anchors
// and probes in window pixels, the status bar's texts and the dirty flag.
struct Probes {
    long frame = -1;
    std::map<std::pair<std::string, int>, Box> anchors;
    std::map<std::string, std::pair<int, int>> probes;
    std::map<int, std::string> bar;
    bool dirty = false;

    static Probes Read(const fs::path& file) {
        Probes p;
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::stringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
            if (f.empty()) continue;
            try {
                if (f[0] == "quadro" && f.size() >= 2) {
                    p.frame = std::stol(f[1]);
                } else if (f[0] == "ancora" && f.size() >= 7) {
                    p.anchors[{f[1], std::stoi(f[2])}] =
                        Box{std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])};
                } else if (f[0] == "sonda" && f.size() >= 4) {
                    p.probes[f[1]] = {std::stoi(f[2]), std::stoi(f[3])};
                } else if (f[0] == "barra" && f.size() >= 3) {
                    p.bar[std::stoi(f[1])] = f[2];
                } else if (f[0] == "modo" && f.size() >= 3) {
                    p.dirty = f[2] == "1";
                }
            } catch (const std::exception&) {
                return Probes();  // a line cut short: read the next dump
            }
        }
        return p;
    }
    Box Anchor(const std::string& name, int index) const {
        const auto it = anchors.find({name, index});
        return it == anchors.end() ? Box() : it->second;
    }
    bool Has(const std::string& name, int index) const { return Anchor(name, index).Found(); }
    bool ProbeShown(const std::string& name) const {
        const auto it = probes.find(name);
        return it != probes.end() && it->second.first >= 0;
    }
    // The status line's message, as the status bar fits it to its room.
    std::string Message() const {
        const auto it = bar.find(9);
        return it == bar.end() ? std::string() : it->second;
    }
};

// The message shown, or the start of it when the bar had to shorten it.
bool ShowsMessage(const std::string& shown, const std::string& message) {
    if (shown == message) return true;
    const std::string ellipsis = "\xe2\x80\xa6";
    if (shown.size() <= ellipsis.size() ||
        shown.compare(shown.size() - ellipsis.size(), ellipsis.size(), ellipsis) != 0) {
        return false;
    }
    const std::string start = shown.substr(0, shown.size() - ellipsis.size());
    return start.size() >= 12 && message.compare(0, start.size(), start) == 0;
}

// The pid of the editor's child running the named program, or -1.
pid_t ChildNamed(pid_t parent, const std::string& name) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::stringstream rest(stat.substr(close + 1));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (stat.substr(open + 1, close - open - 1) == name && ppid == parent && state != 'Z') {
            return static_cast<pid_t>(std::stol(pid));
        }
    }
    return -1;
}

// Whether the process has ended (gone, or a zombie not yet collected).
bool Ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class SafetyProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') GTEST_SKIP() << "no display";
        if (RunTool({"xdotool", "version"}) != 0) GTEST_SKIP() << "no xdotool";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        fs::create_directories(project.Path() / "assets");
        map = project.Path() / "maps" / "mundo.scene";
    }
    void TearDown() override {
        if (pid > 0 && play <= 0) play = ChildNamed(pid, "quorin_play");
        if (play > 0) ::kill(play, SIGKILL);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
    }
    // Starts `program` (the built editor unless named) in the project, with
    // `arguments` and the extra environment, and waits for its window.
    void Start(std::vector<std::string> arguments = {},
               std::vector<std::pair<std::string, std::string>> environment = {},
               std::string program = QUORIN_STUDIO) {
        const fs::path suppressions = project.Path() / "lsan.txt";
        quorin::test::WriteFileBytes(
            suppressions,
            "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
            "leak:libSDL2\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n");
        const fs::path output = project.Path() / "saida.txt";
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            // A suite killed on its time-out must not leave the editor drawing.
            if (!quorin::test::EndWithParent(parent)) ::_exit(127);
            if (::chdir(project.Path().c_str()) != 0) ::_exit(127);
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{program.data()};
            for (std::string& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        while (window == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200ms);
            window = FindWindow(display, DefaultRootWindow(display));
        }
        ASSERT_NE(window, 0u) << quorin::test::ReadFileBytes(output);
        std::this_thread::sleep_for(6s);  // the splash ends and the map is entered
    }
    void Picture(const char* name) {
        const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
        fs::create_directories(gallery);
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(RunTool({"import", "-window", "root", (gallery / name).string()}), 0) << name;
    }
    // The editor's output so far, for failure messages.
    std::string Said() const { return quorin::test::ReadFileBytes(project.Path() / "saida.txt"); }
    fs::path ProbeFile() const { return project.Path() / "sondas.txt"; }
    Probes Now() const { return Probes::Read(ProbeFile()); }
    // Waits until the last drawn frame's dump holds. An idle editor draws
    // no frame, so an older dump still tells what the window shows.
    template <typename Condition>
    bool Shows(Condition done, int seconds) {
        return Until([&] { return done(Now()); }, seconds);
    }
    // The window's origin on the screen: probes are in window pixels.
    std::pair<int, int> Origin() {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // A left click held over frames of its own, like a key.
    void Click(int x, int y) {
        const auto [ox, oy] = Origin();
        RunTool({"xdotool", "mousemove", "--sync", std::to_string(ox + x), std::to_string(oy + y)});
        std::this_thread::sleep_for(300ms);
        RunTool({"xdotool", "mousedown", "1"});
        std::this_thread::sleep_for(500ms);
        RunTool({"xdotool", "mouseup", "1"});
        std::this_thread::sleep_for(400ms);
    }
    void ClickAnchor(const std::string& name, int index) {
        const Box box = Now().Anchor(name, index);
        ASSERT_TRUE(box.Found()) << name << " " << index;
        Click(box.x + box.w / 2, box.y + box.h / 2);
    }
    // The form field whose frame is drawn in the focus colour, or -1: the
    // dump does not tell the focus, the picture does.
    int FocusedField() {
        const Probes p = Now();
        const auto [ox, oy] = Origin();
        int focused = -1;
        for (int field = 0; field < 5; ++field) {
            const Box box = p.Anchor("Mapas/Campo", field);
            if (!box.Found()) continue;
            XImage* image = XGetImage(display, DefaultRootWindow(display), ox + box.x,
                                      oy + box.y - 2, static_cast<unsigned>(box.w), 6u,
                                      AllPlanes, ZPixmap);
            if (image == nullptr) continue;
            int best = 0;
            for (int row = 0; row < 6; ++row) {
                int matching = 0;
                for (int column = 4; column < box.w - 4; ++column) {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    const int r = static_cast<int>((pixel & image->red_mask) >> 16);
                    const int g = static_cast<int>((pixel & image->green_mask) >> 8);
                    const int b = static_cast<int>(pixel & image->blue_mask);
                    // The theme's focus colour, 56 189 248.
                    if (std::abs(r - 56) < 40 && std::abs(g - 189) < 40 && std::abs(b - 248) < 40) {
                        ++matching;
                    }
                }
                best = std::max(best, matching);
            }
            XDestroyImage(image);
            if (best > box.w / 2) focused = field;
        }
        return focused;
    }
    // Waits for the program to end; its exit code, or -1 after `seconds`.
    int Wait(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }
    quorin::test::TempDir project;
    fs::path map;
    Display* display = nullptr;
    Window window = 0;
    pid_t pid = -1;
    pid_t play = -1;  // the test run the editor started, if any
};

TEST_F(SafetyProgram, RecoveryAndTheQuestionBeforeClosing) {
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    const std::string before = quorin::test::ReadFileBytes(map);
    qc::Scene lost = saved;
    lost.name = "Perdida";
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(quorin::editor::RecoveryPath(map), qc::SceneText(lost)));
    Start();
    Picture("pergunta-recuperar.png");
    // Return recovers the killed session's work; the editor then marks the
    // checkpoint as its own.
    ASSERT_TRUE(PressUntil(
        window, "Return", [&] { return quorin::editor::CheckpointHeldElsewhere(map); }, 120))
        << quorin::test::ReadFileBytes(project.Path() / "saida.txt");
    AskToClose(display, window);
    Picture("pergunta-fechar.png");
    Key(window, "Escape");  // the editor stays open with its changes
    EXPECT_EQ(Wait(3), -1) << quorin::test::ReadFileBytes(project.Path() / "saida.txt");
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
    AskToClose(display, window);
    std::this_thread::sleep_for(3s);
    // Return saves and closes.
    int code = -1;
    for (int tries = 0; tries < 4 && code == -1; ++tries) {
        Key(window, "Return");
        code = Wait(20);
    }
    ASSERT_EQ(code, 0) << quorin::test::ReadFileBytes(project.Path() / "saida.txt");
    qc::Scene written;
    ASSERT_TRUE(qc::LoadScene(map, written));
    EXPECT_EQ(written.name, "Perdida");
    const std::vector<fs::path> copies = quorin::editor::Backups(map);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(quorin::test::ReadFileBytes(copies.front()), before);
    EXPECT_FALSE(fs::exists(quorin::editor::RecoveryPath(map)));
}

TEST_F(SafetyProgram, F2SavesTheChangedMapPlaysItAndF2StopsIt) {
    // The editor starts the runtime the project names from its own program
    // folder: a copy of the program in a folder of its own, the stand-in
    // runtime beside it.
    const fs::path programs = project.Path() / "programa";
    fs::create_directories(programs);
    const fs::path editor = programs / "quorin_studio";
    std::error_code linked;
    fs::create_hard_link(QUORIN_STUDIO, editor, linked);
    if (linked) ASSERT_TRUE(fs::copy_file(QUORIN_STUDIO, editor)) << linked.message();
    ASSERT_TRUE(fs::copy_file(QUORIN_PLAY_STAND_IN, programs / "quorin_play"));
    quorin::core::ProjectDescriptor descriptor;
    descriptor.name = "Ilha";
    descriptor.editor = "quorin_studio";
    descriptor.runtime = "quorin_play";
    ASSERT_TRUE(quorin::test::WriteFileBytes(project.Path() / "projeto.quorin",
                                             quorin::core::WriteProjectDescriptor(descriptor)));
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    qc::Scene changed = saved;
    changed.name = "Ilha mudada";
    const std::string edited = qc::SceneText(changed);
    ASSERT_TRUE(quorin::test::WriteFileBytes(quorin::editor::RecoveryPath(map), edited));
    const fs::path arguments = project.Path() / "argumentos.txt";
    Start({}, {{"QUORIN_PLAY_ARGV", arguments.string()}, {"QUORIN_SONDAS", ProbeFile().string()}},
          editor.string());
    // The recovered work is the unsaved change that F2 has to save first.
    ASSERT_TRUE(PressUntil(
        window, "Return", [&] { return quorin::editor::CheckpointHeldElsewhere(map); }, 120))
        << Said();
    ASSERT_TRUE(Shows([](const Probes& p) { return p.dirty; }, 30)) << Said();
    ASSERT_NE(quorin::test::ReadFileBytes(map), edited);

    ASSERT_TRUE(PressUntil(
        window, "F2",
        [&] {
            play = ChildNamed(pid, "quorin_play");
            return play > 0 && fs::exists(arguments);
        },
        120, 100))
        << Said();
    EXPECT_EQ(quorin::test::ReadFileBytes(map), edited) << "F2 nao gravou o mapa antes do teste";
    std::vector<std::string> lines;
    {
        std::ifstream in(arguments);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u) << quorin::test::ReadFileBytes(arguments);
    EXPECT_EQ(lines[0], "--mapa");
    EXPECT_TRUE(fs::path(lines[1]).is_absolute()) << lines[1];
    std::error_code same;
    EXPECT_TRUE(fs::equivalent(lines[1], map, same)) << lines[1];
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return !p.dirty &&
                   ShowsMessage(p.Message(),
                                "Teste aberto em outra janela. F2 encerra; o progresso é temporário.");
        },
        30))
        << Now().Message();

    const pid_t started = play;
    ASSERT_TRUE(PressUntil(window, "F2", [&] { return Ended(started); }, 120, 100)) << Said();
    play = -1;
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return ShowsMessage(p.Message(), "Encerrando o teste. O mapa continua aberto.");
        },
        30))
        << Now().Message();
    // Stopped, not started again, and the editor goes on with the saved map.
    EXPECT_EQ(ChildNamed(pid, "quorin_play"), -1);
    EXPECT_EQ(Wait(1), -1) << Said();
    EXPECT_EQ(quorin::test::ReadFileBytes(map), edited);
}

TEST_F(SafetyProgram, MapsDialogTakesTheKeyboardRefusesAndCreatesAMap) {
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    const std::string before = quorin::test::ReadFileBytes(map);
    const fs::path maps = map.parent_path();
    // Nothing but the open map and the editor's own lists lies beside it.
    auto onlyTheMap = [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(maps)) {
            const std::string name = entry.path().filename().string();
            if (name != "mundo.scene" && name != "recentes.settings" &&
                name != "editor.settings" && name != "active.txt" && name != "copias" &&
                name != "recuperacao") {
                ADD_FAILURE() << "sobra na pasta dos mapas: " << name;
                return false;
            }
        }
        return quorin::test::ReadFileBytes(map) == before;
    };
    Start({}, {{"QUORIN_SONDAS", ProbeFile().string()}});
    ASSERT_TRUE(Shows([](const Probes& p) { return p.frame > 0; }, 60)) << Said();

    // As a person finds it: the command palette, "novo mapa", Enter.
    bool palette = false;
    for (int tries = 0; tries < 6 && !palette; ++tries) {
        Chord(window, "ctrl", "k");
        palette = Shows([](const Probes& p) { return p.ProbeShown("TestPaletteRow/0"); }, 10);
    }
    ASSERT_TRUE(palette) << Said();
    Type(window, "novo mapa");
    ASSERT_TRUE(PressUntil(
        window, "Return",
        [&] { return Now().Has("Mapas/Camadas de material", 0) && Now().Has("Mapas/Campo", 0); },
        60))
        << Said();
    // The pointer rests on the dimmed view, where it raises no tooltip.
    const auto [ox, oy] = Origin();
    RunTool({"xdotool", "mousemove", "--sync", std::to_string(ox + 960), std::to_string(oy + 150)});
    Picture("mapas-programa-novo.png");
    // The other tab shows the open map: no layers row there.
    for (int tries = 0; tries < 4 && Now().Has("Mapas/Camadas de material", 0); ++tries) {
        ClickAnchor("Mapas/Aba", 0);
        Shows([](const Probes& p) { return !p.Has("Mapas/Camadas de material", 0); }, 10);
    }
    ASSERT_FALSE(Now().Has("Mapas/Camadas de material", 0));
    Picture("mapas-programa-atual.png");
    ASSERT_TRUE(Shows([](const Probes& p) { return p.Has("Mapas/Campo", 0); }, 10));
    for (int tries = 0; tries < 4 && !Now().Has("Mapas/Camadas de material", 0); ++tries) {
        ClickAnchor("Mapas/Aba", 1);
        Shows([](const Probes& p) { return p.Has("Mapas/Camadas de material", 0); }, 10);
    }
    ASSERT_TRUE(Now().Has("Mapas/Camadas de material", 0));

    auto apply = [&] {
        const Probes p = Now();
        const auto it = p.probes.find("TestMapsApply");
        ASSERT_TRUE(it != p.probes.end() && it->second.first >= 0);
        Click(it->second.first, it->second.second);
    };
    // A click on a field focuses it with its whole text selected, so what is
    // typed next replaces it; clicked again while another field shows focus.
    auto focus = [&](int field) {
        for (int tries = 0; tries < 4; ++tries) {
            ClickAnchor("Mapas/Campo", field);
            if (Until([&] { return FocusedField() == field; }, 5)) break;
        }
        ASSERT_EQ(FocusedField(), field);
    };

    // Tab walks the fields from the name; a digit typed then replaces the
    // width: 5 m is refused and nothing is written.
    ASSERT_TRUE(PressUntil(window, "Tab", [&] { return FocusedField() == 0; }, 60));
    ASSERT_TRUE(PressUntil(window, "Tab", [&] { return FocusedField() == 1; }, 60));
    Type(window, "5");
    apply();
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return ShowsMessage(p.Message(),
                                "Largura e comprimento: digite valores entre 8 e 2048 metros.");
        },
        30))
        << Now().Message();
    EXPECT_TRUE(onlyTheMap());
    ASSERT_TRUE(Now().Has("Mapas/Campo", 0)) << "a recusa fechou o dialogo";
    Picture("mapas-programa-recusa.png");

    // A good width, and heights less than 4 m apart: refused too.
    focus(1);
    Type(window, "96");
    focus(3);
    Type(window, "10");
    focus(4);
    Type(window, "13");
    apply();
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return ShowsMessage(p.Message(),
                                "Alturas do relevo: entre -4000 e 8000 m, com pelo menos 4 m "
                                "entre a mínima e a máxima.");
        },
        30))
        << Now().Message();
    EXPECT_TRUE(onlyTheMap());

    // Heights 10 to 50 and a name pasted with Ctrl+V, accents kept.
    focus(4);
    Type(window, "50");
    const fs::path clip = project.Path() / "nome.txt";
    ASSERT_TRUE(quorin::test::WriteFileBytes(clip, "Baía do Norte"));
    ASSERT_EQ(RunTool({"xclip", "-selection", "clipboard", "-i", clip.string()}), 0);
    focus(0);
    Chord(window, "ctrl", "v");
    Picture("mapas-programa-colado.png");
    EXPECT_TRUE(onlyTheMap());
    const fs::path made = maps / "mapa_1.scene";
    for (int tries = 0; tries < 3 && !fs::exists(made); ++tries) {
        apply();
        Until([&] { return fs::exists(made); }, 20);
    }
    ASSERT_TRUE(fs::exists(made)) << Now().Message() << "\n" << Said();
    // The new map is opened, which closes the dialog.
    EXPECT_TRUE(Shows(
        [](const Probes& p) { return !p.Has("Mapas/Campo", 0) && p.bar.count(1) && p.bar.at(1) == "Baía do Norte"; },
        60))
        << Now().Message();
    qc::Scene created;
    ASSERT_TRUE(qc::LoadScene(made, created));
    EXPECT_EQ(created.name, "Baía do Norte");
    EXPECT_FLOAT_EQ(created.terrain.width, 96.0f);
    EXPECT_FLOAT_EQ(created.terrain.depth, 128.0f);
    EXPECT_FLOAT_EQ(created.terrain.minHeight, 10.0f);
    EXPECT_FLOAT_EQ(created.terrain.maxHeight, 50.0f);
    EXPECT_TRUE(qc::Valid(created));
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before) << "criar um mapa mudou o aberto";
}

}  // namespace
