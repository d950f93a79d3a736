// quorin_studio's window under the test display, as a window manager and a
// person meet it. Closed as a window manager closes it, right after its
// bridge answered world_open, a refused objects_delete, quality_set or
// world_save, a clean editor ends the first time with exit code 0, fifty
// times over. F11 leaves the start's full screen for the working size
// centred on the screen, enters it again over the whole screen, and leaves
// it for the same rectangle; a picture of the window left goes to the
// gallery; the Janela row and the title bar's button follow the state, and a
// project's scripts enable the Ferramentas rows for them. At an interface scale of 250 % the bars'
// controls keep apart, and the Janela menu, taller than the screen, opens below its title and
// scrolls with the wheel to its last rows, one of which leaves full screen; its pictures go to the
// gallery too. FIFOs in place of the settings and lists it reads at start hold neither its window
// nor, named by a client, its bridge.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"
#include "core/foundation/json.h"
#include "core/rhi/image.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "tests/studio/shell/screen_probe_support.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros would rename the engine's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/support/close_request.h"

namespace {

using quorin::test::AskToClose;

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
namespace qc = quorin::core;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quorin::test::probes::Fields;
using quorin::test::probes::Find;
using quorin::test::probes::ParseProbes;

// The top-level window whose _NET_WM_PID is `pid`, or 0.
Window WindowOf(Display* display, pid_t pid) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], property, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
            if (items == 1 && format == 32 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                found = children[i];
            }
            XFree(data);
        }
    }
    if (children) XFree(children);
    return found;
}

int RunTool(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The requests a close follows, with the arguments they are sent with and
// whether the editor accepts them; the map stays clean through all of them.
struct Request {
    const char* operation;
    const char* arguments;
    bool accepted;
};
const Request kRequests[] = {
    {"world.open", R"({"path":"mundo.scene"})", true},
    {"objects.delete", R"({"ids":[424242],"base_revision":0})", false},
    {"quality.set", R"({"profile":"desempenho","save":false})", true},
    {"world.save", "{}", true},
};

struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};
void PrintTo(const Geometry& g, std::ostream* out) {
    *out << g.x << "," << g.y << " " << g.width << "x" << g.height;
}

// One editor at a time, in a scratch project on a small blank map, with its
// bridge's record in a private MCP home and its pipe in a private folder.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') GTEST_SKIP() << "no display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // A window destroyed while the tree is read (an editor that has just
        // ended) is no reason to end the suite.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        fs::create_directories(project.Path() / "assets");
        // The suites' drawing profile: every start waits on frames that a
        // software rasteriser draws.
        fs::copy_file(QUORIN_SUITE_GRAPHICS, project.Path() / "graphics.settings",
                      fs::copy_options::overwrite_existing);
        map = project.Path() / "maps" / "mundo.scene";
        ASSERT_TRUE(qc::SaveScene(map, qc::BlankScene("Ilha", 64.0f, 64.0f, false)));
        const fs::path home = project.Path() / "h";
        fs::create_directories(home);
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
        // A socket's path must be short: the pipe's folder is not below the
        // build tree.
        std::string pattern = (fs::temp_directory_path() / "qrn-jan-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        runtime = pattern;
        // The editors inherit both; this side finds the record and the pipe
        // through them too.
        homeEnv.emplace("QUORIN_MCP_HOME", home.string());
        runtimeEnv.emplace("XDG_RUNTIME_DIR", runtime.string());
    }
    void TearDown() override {
        client.reset();
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
        homeEnv.reset();
        runtimeEnv.reset();
        std::error_code ignored;
        if (!runtime.empty()) fs::remove_all(runtime, ignored);
    }

    // Starts the editor and waits until its bridge greeted this side, its
    // window is there and its loop has drawn a frame; false with the reason
    // in `problem` otherwise.
    bool Start(const std::vector<std::string>& args = {}) {
        const fs::path suppressions = project.Path() / "lsan.txt";
        quorin::test::WriteFileBytes(
            suppressions,
            "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
            "leak:libSDL2\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n");
        output = project.Path() / "saida.txt";
        probes = project.Path() / "sondas.txt";
        std::error_code gone;
        fs::remove(probes, gone);
        window = 0;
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
            ::setenv("QUORIN_SONDAS", probes.c_str(), 1);
            std::string program = QUORIN_STUDIO;
            std::vector<std::string> copies = args;
            std::vector<char*> argv{program.data()};
            for (std::string& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        const auto deadline = Clock::now() + 180s;
        qc::EditorRecord record;
        while (record.pid == 0 && Clock::now() < deadline && !Ended()) {
            for (const qc::EditorRecord& r : qc::ListEditorRecords()) {
                if (static_cast<pid_t>(r.pid) == pid) record = r;
            }
            if (record.pid == 0) std::this_thread::sleep_for(50ms);
        }
        if (record.pid == 0) return Fail("o editor nao publicou o seu registro");
        token = record.token;
        client = std::make_unique<qc::LocalPipeClient>();
        std::string error;
        if (!client->Connect(record.pipe, 30000, error)) return Fail("a ponte recusou: " + error);
        qc::Json hello = qc::Json::Object();
        hello.Set("op", qc::Json::Text("hello"));
        hello.Set("id", qc::Json::Int(1));
        hello.Set("token", qc::Json::Text(token));
        hello.Set("bridge", qc::Json::Text("quorin-bridge/1"));
        if (!Ask(hello).At("ok").BoolOr(false)) return Fail("a ponte nao respondeu ao hello");
        while (window == 0 && Clock::now() < deadline && !Ended()) {
            window = WindowOf(display, pid);
            if (window == 0) std::this_thread::sleep_for(50ms);
        }
        while (!fs::exists(probes) && Clock::now() < deadline && !Ended()) {
            std::this_thread::sleep_for(50ms);
        }
        if (window == 0 || !fs::exists(probes)) return Fail("o laco do editor nao desenhou");
        return true;
    }
    bool Fail(const std::string& why) {
        problem = why + "\n" + quorin::test::ReadFileBytes(output);
        return false;
    }

    // Sends one line and waits for its reply, at most two minutes.
    qc::Json Ask(const qc::Json& line) {
        std::string error;
        if (!client->Send(qc::WriteJson(line), error)) return qc::Json();
        const auto deadline = Clock::now() + 120s;
        std::vector<std::string> lines;
        while (lines.empty() && Clock::now() < deadline) {
            if (!client->Receive(lines, error)) break;
            if (lines.empty()) std::this_thread::sleep_for(1ms);
        }
        qc::Json reply;
        std::string ignored;
        if (lines.empty() || !qc::ParseJson(lines.front(), reply, ignored)) return qc::Json();
        return reply;
    }
    qc::Json Call(const Request& request, int id) {
        qc::Json line = qc::Json::Object();
        line.Set("op", qc::Json::Text(request.operation));
        line.Set("id", qc::Json::Int(id));
        line.Set("token", qc::Json::Text(token));
        line.Set("client", qc::Json::Text("suite"));
        qc::Json arguments;
        std::string ignored;
        qc::ParseJson(request.arguments, arguments, ignored);
        line.Set("args", arguments);
        return Ask(line);
    }

    bool Ended() {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid = -1;
        }
        return pid <= 0;
    }
    bool EndsWithin(std::chrono::seconds seconds) {
        const auto deadline = Clock::now() + seconds;
        while (!Ended() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
        return Ended();
    }

    // The window's client area on the screen.
    Geometry Where() {
        Geometry g;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes)) return g;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g.x, &g.y,
                              &child);
        g.width = attributes.width;
        g.height = attributes.height;
        return g;
    }
    // F11 held over drawn frames, as a person presses it; then the window's
    // rectangle once it differs from `before`, or `before` after a minute.
    Geometry PressF11(const Geometry& before) {
        RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
        RunTool({"xdotool", "keydown", "F11"});
        std::this_thread::sleep_for(800ms);
        RunTool({"xdotool", "keyup", "F11"});
        const auto deadline = Clock::now() + 60s;
        Geometry now = Where();
        while (now == before && Clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            now = Where();
        }
        // The move and the resize reach the server one after the other.
        std::this_thread::sleep_for(500ms);
        return Where();
    }

    // The last probe dump that satisfies `ready`, waiting for the editor to
    // draw it at most a minute; empty when none did.
    std::vector<Fields> ProbesWhen(const std::function<bool(const std::vector<Fields>&)>& ready) {
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline && !Ended()) {
            const std::vector<Fields> lines = ParseProbes(quorin::test::ReadFileBytes(probes));
            if (!lines.empty() && lines.back().size() > 0 && lines.back()[0] == "modo" &&
                ready(lines))
                return lines;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    quorin::test::TempDir project;
    fs::path map, runtime, output, probes;
    std::optional<quorin::test::ScopedEnv> homeEnv, runtimeEnv;
    Display* display = nullptr;
    Window window = 0;
    pid_t pid = -1;
    int code = -1;
    std::string token, problem;
    std::unique_ptr<qc::LocalPipeClient> client;
};

// Each close is sent as soon as the reply is read, or up to 15 ms later,
// while the editor goes on with the turn that answered.
TEST_F(EditorWindow, ACloseRightAfterABridgeReplyEndsTheCleanEditorTheFirstTime) {
    const std::string before = quorin::test::ReadFileBytes(map);
    constexpr int kCloses = 50;
    const auto started = Clock::now();
    for (int i = 0; i < kCloses; ++i) {
        ASSERT_TRUE(Start()) << problem;
        const Request& request = kRequests[i % std::size(kRequests)];
        const qc::Json reply = Call(request, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds((i / 4) % 4 * 5));
        AskToClose(display, window);
        ASSERT_EQ(reply.At("ok").BoolOr(!request.accepted), request.accepted)
            << request.operation << ": " << qc::WriteJson(reply);
        if (!EndsWithin(60s)) {
            ADD_FAILURE() << "o fechamento " << i << ", logo depois da resposta a "
                          << request.operation << ", nao encerrou o editor limpo";
            AskToClose(display, window);
            ASSERT_TRUE(EndsWithin(60s)) << quorin::test::ReadFileBytes(output);
        }
        ASSERT_EQ(code, 0) << quorin::test::ReadFileBytes(output);
        client.reset();
    }
    std::cout << kCloses << " fechamentos em "
              << std::chrono::duration<double>(Clock::now() - started).count() << " s\n";
    EXPECT_EQ(quorin::test::ReadFileBytes(map).size(), before.size());
}

// A point of a probe line ("sonda", name, x, y), or (-1, -1).
struct Point {
    int x = -1, y = -1;
    bool Shown() const { return x >= 0 && y >= 0; }
};
Point ProbePoint(const std::vector<Fields>& lines, const std::string& name) {
    const std::optional<Fields> f = Find(lines, "sonda", name);
    if (!f || f->size() < 4) return {};
    return {std::stoi((*f)[2]), std::stoi((*f)[3])};
}

// The tooltip on screen in a probe dump, empty when none.
std::string Tip(const std::vector<Fields>& lines) {
    for (const Fields& f : lines) {
        if (f.size() >= 2 && f[0] == "dica") return f[1];
    }
    return {};
}

// In and out of full screen, the Janela menu's row and the title bar's
// button say what F11 does next, as the person reads them: the row on the
// open menu, the button in its tooltip. And scripts in the project, found by
// the check at the map's opening, enable the Ferramentas rows that act on them.
TEST_F(EditorWindow, F11LeavesFullScreenForTheWorkingSizeInsideTheScreen) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(project.Path() / "scripts" / "principal.qsl",
                                             "// o script do projeto\n"));
    ASSERT_TRUE(Start()) << problem;
    const Screen* screen = DefaultScreenOfDisplay(display);
    const Geometry whole{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
    // Without a window manager the work area is the whole screen.
    const Geometry working{(whole.width - 1440) / 2, (whole.height - 900) / 2, 1440, 900};
    ASSERT_EQ(Where(), whole);

    const auto pointAt = [&](Point p) {
        RunTool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(p.x),
                 std::to_string(p.y)});
    };
    const auto shown = [&](const std::string& probe) {
        return ProbesWhen(
            [&](const std::vector<Fields>& lines) { return ProbePoint(lines, probe).Shown(); });
    };
    // The menu's rows as drawn (the probes name its enabled rows), then the
    // menu closed again with Escape.
    const auto menuRows = [&](int menu, const std::string& row) {
        const std::vector<Fields> bar = shown("TestMenuTitle/" + std::to_string(menu));
        if (bar.empty()) return std::vector<Fields>{};
        pointAt(ProbePoint(bar, "TestMenuTitle/" + std::to_string(menu)));
        RunTool({"xdotool", "click", "1"});
        std::vector<Fields> open = shown(row);
        RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
        RunTool({"xdotool", "key", "Escape"});
        ProbesWhen(
            [&](const std::vector<Fields>& lines) { return !ProbePoint(lines, row).Shown(); });
        return open;
    };
    const auto buttonTip = [&] {
        const std::vector<Fields> bar = shown("TestWindowButton/1");
        if (bar.empty()) return std::string("(sem botao)");
        pointAt(ProbePoint(bar, "TestWindowButton/1"));
        const std::vector<Fields> tip =
            ProbesWhen([](const std::vector<Fields>& lines) { return !Tip(lines).empty(); });
        const std::string text = Tip(tip);
        // Away to the view, where nothing raises a tooltip.
        pointAt({working.width / 2, working.height / 2});
        return text;
    };

    EXPECT_EQ(buttonTip(), "Sair da tela cheia · F11");
    EXPECT_FALSE(menuRows(2, "TestMenuItem/Sair da tela cheia").empty())
        << "full screen, and Janela does not offer to leave it";
    const std::vector<Fields> tools = menuRows(3, "TestMenuItem/Verificar scripts");
    EXPECT_FALSE(tools.empty()) << "the project's script does not enable \"Verificar scripts\"";
    EXPECT_TRUE(ProbePoint(tools, "TestMenuItem/Console da última partida").Shown());

    Geometry left = PressF11(whole);
    EXPECT_EQ(left, working);
    EXPECT_EQ(buttonTip(), "Tela cheia · F11");
    const std::vector<Fields> windowed = menuRows(2, "TestMenuItem/Tela cheia");
    EXPECT_FALSE(windowed.empty()) << "out of full screen, and Janela does not offer it";
    EXPECT_FALSE(ProbePoint(windowed, "TestMenuItem/Sair da tela cheia").Shown());
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    EXPECT_EQ(RunTool({"import", "-window", "root", (gallery / "tela-cheia-deixada.png").string()}),
              0);
    EXPECT_EQ(PressF11(left), whole);
    left = PressF11(whole);
    EXPECT_EQ(left, working);

    AskToClose(display, window);
    ASSERT_TRUE(EndsWithin(60s)) << quorin::test::ReadFileBytes(output);
    EXPECT_EQ(code, 0) << quorin::test::ReadFileBytes(output);
}

// The 1920 x 1080 screen at an interface scale of 250 %, as a person who
// raised it in the Janela menu meets it. The status bar's items lie apart and
// inside the window; nothing of the run button or the search box is drawn over
// the tool bar's left group, and the run button is still there; the Janela
// menu opens below its title and scrolls with the wheel, so that its last
// rows, below the window's bottom at first, come into sight, and the one
// that leaves full screen does so.
TEST_F(EditorWindow, AtTwoAndAHalfTimesTheBarsKeepApartAndTheJanelaMenuScrolls) {
    // The sample's map name: the left group of the status bar as long as
    // the person saw it.
    ASSERT_TRUE(qc::SaveScene(map, qc::BlankScene("Vale da amostra", 64.0f, 64.0f, false)));
    ASSERT_TRUE(Start({"--ui-scale", "2.5"})) << problem;
    const Screen* screen = DefaultScreenOfDisplay(display);
    const Geometry whole{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
    ASSERT_EQ(Where(), whole);
    const std::vector<Fields> start = ProbesWhen([](const std::vector<Fields>& lines) {
        const std::optional<Fields> w = Find(lines, "janela", "1920");
        return w && w->size() >= 4 && (*w)[3] == "2.5" &&
               ProbePoint(lines, "TestToolbarSave").Shown();
    });
    ASSERT_FALSE(start.empty()) << quorin::test::ReadFileBytes(probes);

    // The status bar's items, in pixels.
    struct Box {
        std::string text;
        int x, y, w, h;
    };
    std::vector<Box> items;
    for (const Fields& f : start) {
        if (f.size() == 7 && f[0] == "barra")
            items.push_back(
                {f[2], std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])});
    }
    ASSERT_GE(items.size(), 3u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_GE(items[i].x, 0) << items[i].text;
        EXPECT_LE(items[i].x + items[i].w, whole.width) << items[i].text;
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const Box& a = items[i];
            const Box& b = items[j];
            EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w)
                << "\"" << a.text << "\" and \"" << b.text << "\" overlap in the status bar";
        }
    }

    // The tool bar as drawn: the run button's blue and the search box's fill
    // nowhere over the mode selector, the add button or the grid step, a row
    // of pixels across the middle of each above its text; the blue at the
    // bar's right end, where the run button stands.
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    const fs::path shot = gallery / "escala-250.png";
    ASSERT_EQ(RunTool({"import", "-window", "root", shot.string()}), 0);
    Image image = qc::LoadImageFile(shot.string().c_str());
    ASSERT_EQ(image.width, whole.width);
    auto pixel = [&](int x, int y) {
        const Color c = qc::ImagePixel(image, x, y);
        return std::array<int, 3>{c.r, c.g, c.b};
    };
    auto near = [](std::array<int, 3> c, std::array<int, 3> want, int tolerance) {
        return std::abs(c[0] - want[0]) <= tolerance && std::abs(c[1] - want[1]) <= tolerance &&
               std::abs(c[2] - want[2]) <= tolerance;
    };
    const std::array<int, 3> runBlue{0, 103, 184}, searchFill{27, 27, 27};
    int openers = 0;
    for (const char* opener : {"TestMenuTitle/6", "TestMenuTitle/7", "TestMenuTitle/8"}) {
        const Point c = ProbePoint(start, opener);
        if (!c.Shown()) continue;
        ++openers;
        EXPECT_LT(c.x, whole.width) << opener;
        const int y = c.y - 25;  // 10 units above the bar's middle line
        int covered = 0;
        for (int x = std::max(0, c.x - 20); x < std::min(whole.width, c.x + 20); ++x)
            covered += near(pixel(x, y), runBlue, 12) || near(pixel(x, y), searchFill, 2);
        EXPECT_EQ(covered, 0) << opener << " is covered";
    }
    EXPECT_EQ(openers, 3) << "the left group's openers should all stand on a 1920-pixel bar";
    int blue = 0;
    for (int x = whole.width - 200; x < whole.width; ++x) blue += near(pixel(x, 160), runBlue, 12);
    qc::FreeImage(image);
    EXPECT_GT(blue, 40) << "no run button at the bar's right end";

    // The Janela menu, opened by its title.
    const Point title = ProbePoint(start, "TestMenuTitle/2");
    ASSERT_TRUE(title.Shown());
    RunTool({"xdotool", "mousemove", std::to_string(title.x), std::to_string(title.y)});
    RunTool({"xdotool", "click", "1"});
    const char* const kLast = "TestMenuItem/Histórico de mensagens";
    // The row reads "Tela cheia" or "Sair da tela cheia" by the editor's
    // state; from the start's full screen it leaves it, as F11 does.
    auto fullScreenRow = [](const std::vector<Fields>& lines) {
        const Point enter = ProbePoint(lines, "TestMenuItem/Tela cheia");
        return enter.Shown() ? enter : ProbePoint(lines, "TestMenuItem/Sair da tela cheia");
    };
    std::vector<Fields> open = ProbesWhen([](const std::vector<Fields>& lines) {
        return ProbePoint(lines, "TestMenuItem/Ferramentas").Shown();
    });
    ASSERT_FALSE(open.empty()) << "the Janela menu did not open";
    EXPECT_FALSE(ProbePoint(open, kLast).Shown()) << "a menu this tall shows all its rows";
    int rows = 0;
    for (const Fields& f : open) {
        if (f.size() != 4 || f[0] != "sonda" || f[1].rfind("TestMenuItem/", 0) != 0) continue;
        const Point p{std::stoi(f[2]), std::stoi(f[3])};
        if (!p.Shown()) continue;
        ++rows;
        EXPECT_LT(p.y, whole.height) << f[1] << " below the window";
        EXPECT_GT(p.y, title.y + 33) << f[1] << " over the menu's title";
    }
    EXPECT_GE(rows, 10);

    // The wheel over the menu brings its last rows into sight.
    const Point first = ProbePoint(open, "TestMenuItem/Ferramentas");
    RunTool({"xdotool", "mousemove", std::to_string(first.x), std::to_string(first.y)});
    std::vector<Fields> scrolled;
    for (int turn = 0; turn < 12 && scrolled.empty(); ++turn) {
        RunTool({"xdotool", "click", "5"});
        const auto until = Clock::now() + 5s;
        while (Clock::now() < until && scrolled.empty()) {
            const std::vector<Fields> lines = ParseProbes(quorin::test::ReadFileBytes(probes));
            if (ProbePoint(lines, kLast).Shown() && fullScreenRow(lines).Shown())
                scrolled = lines;
            else
                std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_FALSE(scrolled.empty()) << "the wheel never brought the last rows into sight";
    EXPECT_LT(ProbePoint(scrolled, kLast).y, whole.height);
    RunTool({"import", "-window", "root", (gallery / "escala-250-janela.png").string()});

    // Its full-screen row works where it came into sight.
    const Point leave = fullScreenRow(scrolled);
    RunTool({"xdotool", "mousemove", std::to_string(leave.x), std::to_string(leave.y)});
    RunTool({"xdotool", "click", "1"});
    const auto deadline = Clock::now() + 60s;
    while (Where() == whole && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
    EXPECT_NE(Where(), whole) << "the row did not leave full screen";

    AskToClose(display, window);
    ASSERT_TRUE(EndsWithin(60s)) << quorin::test::ReadFileBytes(output);
    EXPECT_EQ(code, 0) << quorin::test::ReadFileBytes(output);
}

// FIFOs where the editor's settings and lists should be: the start waits on
// none of them for a writer, so the window shows and draws, each is named in
// a warning line, and the editor ends on the close request. A client's import
// of a FIFO inside the project is answered with invalid_argument at once, and
// the editor goes on answering.
TEST_F(EditorWindow, FifosInPlaceOfItsFilesHoldNeitherTheStartNorTheBridge) {
    const fs::path maps = project.Path() / "maps";
    const std::vector<fs::path> fifos = {
        maps / "editor.settings", maps / "recentes.settings",         maps / "brushes.settings",
        maps / "active.txt",      maps / "assets-favoritos.settings",
    };
    for (const fs::path& fifo : fifos) ASSERT_TRUE(quorin::test::MakeFifo(fifo)) << fifo;
    const fs::path model = project.Path() / "assets" / "models" / "canal.glb";
    ASSERT_TRUE(quorin::test::MakeFifo(model));
    const auto release = [&] {
        for (const fs::path& fifo : fifos) quorin::test::ReleaseFifoReaders(fifo);
        quorin::test::ReleaseFifoReaders(model);
    };
    if (!Start()) {
        release();
        FAIL() << "the start waited on a FIFO: " << problem;
    }
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    EXPECT_EQ(RunTool({"import", "-window", "root", (gallery / "arquivos-fifo.png").string()}), 0);

    const Request import{"assets.import", R"({"files":["assets/models/canal.glb"]})", false};
    const qc::Json reply = Call(import, 2);
    if (reply.type == qc::Json::TypeNull) release();
    EXPECT_FALSE(reply.At("ok").BoolOr(true)) << qc::WriteJson(reply);
    EXPECT_EQ(reply.At("error").At("code").TextOr(""), "invalid_argument") << qc::WriteJson(reply);
    EXPECT_NE(reply.At("error").At("message").TextOr("").find(
                  "canal.glb nao e um arquivo comum nem uma pasta"),
              std::string::npos)
        << qc::WriteJson(reply);
    // Still answering: a second call gets its own reply.
    const Request quality{"quality.set", R"({"profile":"desempenho","save":false})", true};
    EXPECT_TRUE(Call(quality, 3).At("ok").BoolOr(false));

    AskToClose(display, window);
    if (!EndsWithin(60s)) {
        release();
        FAIL() << "the close request was ignored\n" << quorin::test::ReadFileBytes(output);
    }
    EXPECT_EQ(code, 0) << quorin::test::ReadFileBytes(output);
    const std::string said = quorin::test::ReadFileBytes(output);
    for (const char* name : {"editor.settings", "recentes.settings", "brushes.settings",
                             "assets-favoritos.settings"}) {
        EXPECT_NE(said.find(std::string("WARNING: EDITOR: O ") + name +
                            " não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e "
                            "não foi lido."),
                  std::string::npos)
            << name << "\n"
            << said;
    }
    // The settings and lists that could not be read were not written over.
    for (const fs::path& fifo : {fifos[0], fifos[1], fifos[2], fifos[4]})
        EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo) << fifo;
}

}  // namespace
