#pragma once
// For suites that drive the real editor under their own display as a person
// does: finding its window, keys, chords, typing and clicks held over frames
// of their own, its screen-probe dump read back, and a fixture that starts the
// program in a scratch project, kills it, and takes pictures for the gallery.
// Needs QUORIN_STUDIO and QUORIN_STUDIO_PICTURES defined and Xlib linked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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
#include "studio/documents/backups.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros would rename the engine's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/close_request.h"

namespace quorin::test::program {

using quorin::test::AskToClose;

namespace fs = std::filesystem;
namespace qc = quorin::core;
using namespace std::chrono_literals;

const char* const kTitle = "QUORIN Engine | Editor de mundos";

inline Window FindWindow(Display* display, Window from) {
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

inline int RunTool(const std::vector<std::string>& args) {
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

// The probe dump of the editor being driven, when it writes one.
inline fs::path gDump;

// The number of the last frame the dump tells of, or -1.
inline long DumpedFrame() {
    if (gDump.empty()) return -1;
    std::ifstream in(gDump, std::ios::binary);
    std::string word;
    long frame = -1;
    if (in >> word >> frame && word == "quadro") return frame;
    return -1;
}

// Holds for at least `least`, and, when the editor writes its dump, until it
// has drawn `frames` more frames (a held key keeps it drawing), for at most
// 8 s: on a loaded machine one frame can outlast the bare wait.
inline void HoldFor(std::chrono::milliseconds least, long frames) {
    const long start = DumpedFrame();
    std::this_thread::sleep_for(least);
    if (start < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    while (DumpedFrame() < start + frames && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
}

inline void Key(Window window, const char* key) {
    RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    // Held for a while, as a person presses: the editor sees the press even
    // when it comes and goes within one slow frame, but a held key also
    // shows what it does while it is down. The idle editor wakes on the input.
    RunTool({"xdotool", "keydown", key});
    HoldFor(800ms, 2);
    RunTool({"xdotool", "keyup", key});
    std::this_thread::sleep_for(400ms);
}

// Presses `key` until `done` holds, for at most `seconds`: on a loaded machine
// a press can reach the editor before the question it answers is up. Every
// press is seen, however late, so this is only for keys whose repeats do no
// harm; a key that answers or toggles is pressed once and waited for.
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
inline void Chord(Window window, const char* modifier, const char* key) {
    RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    RunTool({"xdotool", "keydown", modifier});
    HoldFor(400ms, 1);
    RunTool({"xdotool", "keydown", key});
    HoldFor(800ms, 2);
    RunTool({"xdotool", "keyup", key});
    RunTool({"xdotool", "keyup", modifier});
    std::this_thread::sleep_for(400ms);
}

// Typed characters reach the editor as text events, so one frame may take
// several of them.
inline void Type(Window window, const std::string& text) {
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
    std::string title;             // the title bar's items, joined by " | "
    std::vector<std::string> log;  // the message log, newest first
    bool dirty = false;
    long revision = -1;  // the document's revision, for telling steps apart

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
                } else if (f[0] == "titulo" && f.size() >= 2) {
                    p.title = f[1];
                } else if (f[0] == "registro" && f.size() >= 2) {
                    p.log.push_back(f[1]);
                } else if (f[0] == "barra" && f.size() >= 3) {
                    p.bar[std::stoi(f[1])] = f[2];
                } else if (f[0] == "modo" && f.size() >= 3) {
                    p.dirty = f[2] == "1";
                    if (f.size() >= 4) p.revision = std::stol(f[3]);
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
    // Whether a line of the message log holds `text` whole.
    bool Logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    // The status line's message, as the status bar fits it to its room.
    std::string Message() const {
        const auto it = bar.find(9);
        return it == bar.end() ? std::string() : it->second;
    }
};

// The message shown, or the start of it when the bar had to shorten it.
inline bool ShowsMessage(const std::string& shown, const std::string& message) {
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
inline pid_t ChildNamed(pid_t parent, const std::string& name) {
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
inline bool Ended(pid_t pid) {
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
        errno = 0;
        display = XOpenDisplay(nullptr);
        // Once seen failing between two cases under a loaded run; the reason
        // the system gave is what tells the cause.
        ASSERT_NE(display, nullptr) << "XOpenDisplay(\"" << name << "\"): " << std::strerror(errno);
        // A window destroyed while the tree is walked (a killed editor's)
        // is no reason to end the suite.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        fs::create_directories(project.Path() / "assets");
        // The project's drawing profile, which the editor opens with when it
        // has none of its own: the suites' profile (the performance profile's
        // values with the edge filter and the sun's shadows off and the
        // plants at a quarter), the file the suites of the MCP client use too. Every case waits on
        // frames that a software rasteriser draws, and none looks at either; without the file the
        // editor would draw at the quality profile, with 4x MSAA.
        fs::copy_file(QUORIN_SUITE_GRAPHICS, project.Path() / "graphics.settings",
                      fs::copy_options::overwrite_existing);
        map = project.Path() / "maps" / "mundo.scene";
        // The editors these suites kill leave their socket and geometry pages
        // in their private temporary folder: give them one of their own, short
        // enough for a socket path, removed when the case ends.
        std::string pattern = (fs::temp_directory_path() / "qrn-seg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) runtime = pattern;
    }
    void TearDown() override {
        if (pid > 0 && play <= 0) play = ChildNamed(pid, "quorin_play");
        if (play > 0) ::kill(play, SIGKILL);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
        std::error_code ignored;
        if (!runtime.empty()) fs::remove_all(runtime, ignored);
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
        gDump.clear();
        for (const auto& [name, value] : environment) {
            if (name == "QUORIN_SONDAS") gDump = value;
        }
        const pid_t parent = ::getpid();
        startedAt = std::chrono::steady_clock::now();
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
            if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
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
        HoldFor(500ms, 2);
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
            XImage* image =
                XGetImage(display, DefaultRootWindow(display), ox + box.x, oy + box.y - 2,
                          static_cast<unsigned>(box.w), 6u, AllPlanes, ZPixmap);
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
    // Whether the form field's text shows the mark that the next typed
    // character replaces it: a box in the theme's primary colour, 0 103 184,
    // behind the text.
    bool MarkedForReplacing(int field) {
        const Box box = Now().Anchor("Mapas/Campo", field);
        if (!box.Found()) return false;
        const auto [ox, oy] = Origin();
        XImage* image = XGetImage(display, DefaultRootWindow(display), ox + box.x, oy + box.y,
                                  static_cast<unsigned>(box.w), static_cast<unsigned>(box.h),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        int matching = 0;
        for (int row = 0; row < box.h; ++row) {
            for (int column = 0; column < box.w; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                const int r = static_cast<int>((pixel & image->red_mask) >> 16);
                const int g = static_cast<int>((pixel & image->green_mask) >> 8);
                const int b = static_cast<int>(pixel & image->blue_mask);
                if (std::abs(r - 0) < 24 && std::abs(g - 103) < 24 && std::abs(b - 184) < 24) {
                    ++matching;
                }
            }
        }
        XDestroyImage(image);
        return matching >= 60;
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
    // Ends the program at once, as a crash or a power cut would: none of its
    // own shut-down runs.
    void Kill() {
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
        // Its window goes with its connection; the next start must not find it.
        ASSERT_TRUE(
            Until([&] { return FindWindow(display, DefaultRootWindow(display)) == 0; }, 30));
        window = 0;
    }
    // Starts the editor with the probe dump, the last run's dump gone, and
    // waits for its first drawn frame.
    void StartWithProbes() {
        std::error_code gone;
        fs::remove(ProbeFile(), gone);
        window = 0;
        Start({}, {{"QUORIN_SONDAS", ProbeFile().string()}});
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Shows([](const Probes& p) { return p.frame > 0; }, 120)) << Said();
    }
    // Whether the recovery question's two buttons are shown.
    static bool RecoveryAsked(const Probes& p) {
        return p.ProbeShown("TestPromptButton/0") && p.ProbeShown("TestPromptButton/1") &&
               !p.ProbeShown("TestPromptButton/2");
    }
    // Waits for the start's question about a session that did not end.
    void AwaitRecoveryQuestion() {
        ASSERT_TRUE(Shows(
            [](const Probes& p) {
                return RecoveryAsked(p) &&
                       ShowsMessage(p.Message(),
                                    "Este mapa tem alterações não salvas de uma sessão que não "
                                    "terminou.");
            },
            60))
            << Now().Message() << "\n"
            << Said();
    }
    // Answers that question with Enter (recover): the map comes back changed
    // and unsaved.
    void AnswerRecover() {
        ASSERT_TRUE(PressUntil(
            window, "Return", [&] { return !RecoveryAsked(Now()) && Now().dirty; }, 120))
            << Now().Message() << "\n"
            << Said();
    }
    // A key chord pressed until the map file holds `text`.
    bool ChordUntilMapHolds(const char* modifier, const char* key, const std::string& text) {
        for (int tries = 0; tries < 6; ++tries) {
            Chord(window, modifier, key);
            if (Until([&] { return quorin::test::ReadFileBytes(map) == text; }, 15)) return true;
        }
        return false;
    }
    fs::path OwnerMark() const {
        fs::path mark = quorin::editor::RecoveryPath(map);
        mark += ".editor";
        return mark;
    }
    quorin::test::TempDir project;
    std::string runtime;  // the editors' private temporary folder; empty: the user's
    fs::path map;
    Display* display = nullptr;
    Window window = 0;
    pid_t pid = -1;
    pid_t play = -1;                                  // the test run the editor started, if any
    std::chrono::steady_clock::time_point startedAt;  // of the last start
};

}  // namespace quorin::test::program
