// quorin_studio under the test display keeps the open map safe: started on a
// map with a checkpoint left by a killed session it asks to recover it (the
// picture lands in the gallery), Enter recovers it, a window close with
// unsaved changes asks first (picture), Escape keeps the editor open, and
// Enter saves with a copy of the previous file and closes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "studio/backups.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros would rename the engine's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
template <typename Condition>
bool PressUntil(Window window, const char* key, Condition done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Key(window, key);
        for (int i = 0; i < 30; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(100ms);
        }
    }
    return done();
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
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
    }
    void Start() {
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
            std::string program = QUORIN_STUDIO;
            char* argv[] = {program.data(), nullptr};
            ::execv(program.c_str(), argv);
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

}  // namespace
