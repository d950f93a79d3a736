// quorin_studio run as an ordinary user on a project whose graphics.settings,
// maps/editor.settings and maps/editor.graphics.settings a `sudo` run left
// behind (owned by root, mode 0600): the person chooses a preset in the
// graphics dialog, the AI client asks quality.set to save a profile, the
// person makes the interface larger and closes the window. The three files
// keep their bytes, owner and mode; the client is told why nothing was saved,
// and the window said why: its first status line names the files, the
// dialog's change is said to hold for this session only, and the message log
// holds each of those lines whole. A picture of the log goes to the gallery.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"
#include "core/foundation/json.h"
#include "core/scene/scene_file.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros would rename the engine's names.
#include "tests/studio/documents/safety_program_support.h"

namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;
namespace program = quorin::test::program;
using namespace std::chrono_literals;

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

using quorin::test::FileState;
using quorin::test::StateOf;

// The dump's message log, newest first.
std::vector<std::string> Messages(const fs::path& dump) {
    std::vector<std::string> messages;
    const std::string text = quorin::test::ReadFileBytes(dump);
    const std::string tag = "registro\t";
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) {
        at += tag.size();
        const std::size_t end = text.find('\n', at);
        messages.push_back(text.substr(at, end - at));
    }
    return messages;
}
bool Logged(const fs::path& dump, const std::string& part) {
    for (const std::string& message : Messages(dump)) {
        if (message.find(part) != std::string::npos) return true;
    }
    return false;
}

class UnreadableSettings : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') GTEST_SKIP() << "no display";
        if (program::RunTool({"xdotool", "version"}) != 0) GTEST_SKIP() << "no xdotool";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
    }

    // Starts the editor as the ordinary user in `project`, with a home, a
    // temporary and a runtime folder of that user's own, and waits for its
    // first drawn frame.
    void Start(const fs::path& project, const fs::path& home, std::vector<std::string> arguments) {
        output = home / "saida.txt";
        program::gDump = home / "sondas.txt";
        const fs::path suppressions = home / "lsan.txt";
        ASSERT_TRUE(quorin::test::WriteFileBytes(
            suppressions,
            "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
            "leak:libSDL2\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n"));
        quorin::test::HandToOrdinaryUser(suppressions);
        for (const char* folder : {"tmp", "run", "cache", "config", "data", "relatorios"}) {
            fs::create_directories(home / folder);
            fs::permissions(home / folder, fs::perms::owner_all, fs::perm_options::replace);
            quorin::test::HandToOrdinaryUser(home / folder);
        }
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            // A suite killed on its time-out must not leave the editor drawing.
            if (!quorin::test::EndWithParent(parent)) ::_exit(127);
            if (!quorin::test::BecomeOrdinaryUser()) ::_exit(126);
            if (::chdir(project.c_str()) != 0) ::_exit(127);
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
            ::setenv("QUORIN_MCP_HOME", (home / "config").c_str(), 1);
            ::setenv("QUORIN_TEST_TMP", (home / "tmp").c_str(), 1);
            ::setenv("LSAN_OPTIONS",
                     ("suppressions=" + suppressions.string() + ":print_suppressions=0").c_str(),
                     1);
            // The suite's own report folder is root's; the user's reports go
            // to its home, and the suite prints them.
            for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
                const char* now = std::getenv(name);
                std::string value = now != nullptr ? now : "";
                value += (value.empty() ? "" : ":") + ("log_path=" + Reports(home).string());
                ::setenv(name, value.c_str(), 1);
            }
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            ::setenv("QUORIN_SONDAS", program::gDump.c_str(), 1);
            std::string studio = QUORIN_STUDIO;
            std::vector<char*> argv{studio.data()};
            for (std::string& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(studio.c_str(), argv.data());
            ::_exit(127);
        }
        ASSERT_TRUE(program::Until(
            [&] {
                window = program::FindWindow(display, DefaultRootWindow(display));
                return window != 0;
            },
            180))
            << Said();
        ASSERT_TRUE(program::Until([&] { return Now().frame > 0; }, 180)) << Said();
    }
    // What the program said, and the sanitizers' reports on it.
    std::string Said() const {
        std::string said = quorin::test::ReadFileBytes(output);
        std::error_code ec;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(Reports(output.parent_path()).parent_path(), ec)) {
            said += "\n" + entry.path().filename().string() + ":\n" +
                    quorin::test::ReadFileBytes(entry.path());
        }
        return said;
    }
    static fs::path Reports(const fs::path& home) { return home / "relatorios" / "filho"; }
    program::Probes Now() const { return program::Probes::Read(program::gDump); }
    // A left click on a probe of the last drawn frame, held over frames of its own.
    void ClickProbe(const std::string& name) {
        const program::Probes p = Now();
        ASSERT_TRUE(p.ProbeShown(name)) << name << "\n"
                                        << quorin::test::ReadFileBytes(program::gDump);
        const auto [x, y] = p.probes.at(name);
        int ox = 0, oy = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &ox, &oy, &child);
        program::RunTool(
            {"xdotool", "mousemove", "--sync", std::to_string(ox + x), std::to_string(oy + y)});
        std::this_thread::sleep_for(300ms);
        program::RunTool({"xdotool", "mousedown", "1"});
        program::HoldFor(500ms, 2);
        program::RunTool({"xdotool", "mouseup", "1"});
        std::this_thread::sleep_for(400ms);
    }
    // Waits for the program to end; its exit code, or -1 after `seconds`.
    int Wait(int seconds) {
        int status = 0;
        const bool ended =
            program::Until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds);
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Sends one line on the client's connection and waits for its reply, at
    // most two minutes.
    static qc::Json Ask(qc::LocalPipeClient& client, const qc::Json& line) {
        std::string error;
        if (!client.Send(qc::WriteJson(line), error)) return qc::Json();
        std::vector<std::string> lines;
        program::Until([&] { return !client.Receive(lines, error) || !lines.empty(); }, 120);
        qc::Json reply;
        std::string ignored;
        if (lines.empty() || !qc::ParseJson(lines.front(), reply, ignored)) return qc::Json();
        return reply;
    }

    Display* display = nullptr;
    Window window = 0;
    pid_t pid = -1;
    fs::path output;
};

TEST_F(UnreadableSettings, APresetAndAPreferenceLeaveTheFilesASudoRunLeftAsTheyWere) {
    quorin::test::UserFolder folder;
    const fs::path project = folder / "projeto";
    const fs::path home = folder / "casa";
    fs::create_directories(project / "assets");
    fs::create_directories(home);
    const fs::path map = project / "maps" / "mundo.scene";
    ASSERT_TRUE(qc::SaveScene(map, qc::BlankScene("Ilha", 64.0f, 64.0f, false)));
    // The suites' drawing profile and a scale of 150 %: read, either would
    // show, and written over, either would be lost.
    const fs::path graphics = project / "graphics.settings";
    fs::copy_file(QUORIN_SUITE_GRAPHICS, graphics);
    const fs::path settings = project / "maps" / "editor.settings";
    ASSERT_TRUE(quorin::test::WriteFileBytes(settings, "1.5\r\n1\r\nescala-relativa 1\r\n"));
    const fs::path own = project / "maps" / "editor.graphics.settings";
    fs::copy_file(QUORIN_SUITE_GRAPHICS, own);
    quorin::test::HandToOrdinaryUser(folder.Path());
    for (const fs::path& file : {graphics, settings, own}) {
        quorin::test::MakeUnreadableToOrdinaryUser(file);
    }
    const FileState graphicsBefore = StateOf(graphics), settingsBefore = StateOf(settings),
                    ownBefore = StateOf(own);

    Start(project, home, {"--graficos"});
    if (HasFatalFailure()) return;

    // The first line names the files and says nothing is saved over them.
    const std::string startWhy =
        "O editor.settings não pôde ser lido: sem permissão de leitura. As preferências do "
        "editor valem só nesta sessão e não são gravadas por cima dele. O "
        "editor.graphics.settings não pôde ser lido: sem permissão de leitura. O editor não "
        "grava por cima dele nesta sessão.";
    const std::string graphicsWhy =
        "O graphics.settings não pôde ser lido: sem permissão de leitura. Os gráficos valem só "
        "nesta sessão e não são gravados por cima dele.";
    EXPECT_TRUE(program::Until(
        [&] { return program::ShowsMessage(Now().Message(), startWhy + " " + graphicsWhy); }, 60))
        << Now().Message();
    EXPECT_TRUE(Logged(program::gDump, startWhy + " " + graphicsWhy))
        << quorin::test::ReadFileBytes(program::gDump);

    // Desempenho in the dialog the command line opened: applied, not saved.
    ASSERT_TRUE(program::Until([&] { return Now().ProbeShown("TestGraphicsLevel/0"); }, 120))
        << quorin::test::ReadFileBytes(program::gDump);
    ClickProbe("TestGraphicsLevel/0");
    const std::string notSaved =
        "Gráficos aplicados só nesta sessão, sem gravar. O graphics.settings não pôde ser lido: "
        "sem permissão de leitura.";
    EXPECT_TRUE(program::Until([&] { return Logged(program::gDump, notSaved); }, 120))
        << quorin::test::ReadFileBytes(program::gDump);
    program::Key(window, "Escape");
    ASSERT_TRUE(program::Until([&] { return !Now().ProbeShown("TestGraphicsLevel/0"); }, 60));

    // The AI client, as the same user (the bridge refuses any other), asks
    // for a profile saved: applied, not saved, and told why.
    const pid_t editor = pid;
    quorin::test::RunAsOrdinaryUser([&] {
        ::setenv("QUORIN_MCP_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        qc::EditorRecord record;
        ASSERT_TRUE(program::Until(
            [&] {
                for (const qc::EditorRecord& r : qc::ListEditorRecords()) {
                    if (static_cast<pid_t>(r.pid) == editor) record = r;
                }
                return record.pid != 0;
            },
            180))
            << "the editor published no record";
        qc::LocalPipeClient client;
        std::string error;
        ASSERT_TRUE(client.Connect(record.pipe, 30000, error)) << error;
        qc::Json hello = qc::Json::Object();
        hello.Set("op", qc::Json::Text("hello"));
        hello.Set("id", qc::Json::Int(1));
        hello.Set("token", qc::Json::Text(record.token));
        hello.Set("bridge", qc::Json::Text("quorin-bridge/1"));
        ASSERT_TRUE(Ask(client, hello).At("ok").BoolOr(false));
        qc::Json set = qc::Json::Object();
        set.Set("op", qc::Json::Text("quality.set"));
        set.Set("id", qc::Json::Int(2));
        set.Set("token", qc::Json::Text(record.token));
        set.Set("client", qc::Json::Text("suite"));
        qc::Json arguments;
        std::string ignored;
        ASSERT_TRUE(qc::ParseJson(R"({"profile":"equilibrado","save":true})", arguments, ignored));
        set.Set("args", arguments);
        const qc::Json reply = Ask(client, set);
        EXPECT_FALSE(reply.At("ok").BoolOr(true)) << qc::WriteJson(reply);
        EXPECT_EQ(reply.At("error").At("code").TextOr(""), "unsupported") << qc::WriteJson(reply);
        EXPECT_EQ(reply.At("error").At("message").TextOr(""),
                  "O perfil foi aplicado so nesta sessao, sem gravar: o editor nao leu " +
                      own.string() +
                      " ao abrir (falta permissao de leitura) e nao grava por cima dele.")
            << qc::WriteJson(reply);
    });

    // Janela > Aumentar interface, then the message log, as the person opens it.
    ClickProbe("TestMenuTitle/2");
    ASSERT_TRUE(
        program::Until([&] { return Now().ProbeShown("TestMenuItem/Aumentar interface"); }, 60));
    ClickProbe("TestMenuItem/Aumentar interface");
    EXPECT_TRUE(program::Until(
        [&] { return Logged(program::gDump, "Interface em 113 % do DPI do monitor."); }, 60))
        << quorin::test::ReadFileBytes(program::gDump);
    ClickProbe("TestMenuTitle/2");
    ASSERT_TRUE(program::Until(
        [&] { return Now().ProbeShown("TestMenuItem/Histórico de mensagens"); }, 60));
    ClickProbe("TestMenuItem/Histórico de mensagens");
    std::this_thread::sleep_for(3s);
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    EXPECT_EQ(program::RunTool({"import", "-window", "root",
                                (gallery / "configuracoes-ilegiveis.png").string()}),
              0);

    quorin::test::AskToClose(display, window);
    EXPECT_EQ(Wait(120), 0) << Said();
    const std::string said = Said();
    EXPECT_NE(said.find("WARNING: EDITOR: O editor.settings não pôde ser lido: sem permissão de "
                        "leitura. O editor segue com os valores padrão e não grava por cima dele."),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("WARNING: EDITOR: " + graphicsWhy), std::string::npos) << said;
    EXPECT_EQ(StateOf(graphics), graphicsBefore);
    EXPECT_EQ(StateOf(settings), settingsBefore);
    EXPECT_EQ(StateOf(own), ownBefore);
    for (const fs::path& left :
         {project / "graphics.settings.tmp", project / "maps" / "editor.settings.tmp",
          project / "maps" / "editor.graphics.settings.tmp"}) {
        EXPECT_FALSE(fs::exists(left)) << left;
    }
}

}  // namespace
