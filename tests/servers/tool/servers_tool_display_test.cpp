// The real quorin_servers under a display, on a project of its own beside the
// stand-in server and a game that records its arguments: a person's session
// driven with xdotool, step by step into the gallery.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/platform/program_launch.h"
#include "core/platform/tcp_stream.h"
#include "core/rhi/image.h"
#include "servers/admin_client.h"
#include "servers/managed_process.h"
#include "tests/servers/tool/tool_window_support.h"
#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"
#include "ui/palette.h"

// Last: Xlib's macros would rename the engine's names.
#include "tests/support/close_request.h"

namespace {

// Keys, clicks and frame counts go to windows of this suite alone.
[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
using quorin::core::platform::ManagedProcess;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Waits up to `seconds` for the condition.
template <typename Condition>
bool Within(double seconds, Condition condition) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Whether the status dot of the target list's row `row` shows `colour` in a
// picture of the window: the dots sit 18 units from the page's left, one
// row every 42 units from 167.
bool DotShows(const fs::path& picture, int row, Color colour) {
    Image image = quorin::core::LoadImageFile(quorin::core::Utf8Of(picture).c_str());
    if (image.data == nullptr) return false;
    const Color c = quorin::core::ImagePixel(image, 38, 167 + 42 * row);
    quorin::core::FreeImage(image);
    return std::abs(c.r - colour.r) <= 3 && std::abs(c.g - colour.g) <= 3 &&
           std::abs(c.b - colour.b) <= 3;
}

// How many pixels of the box (x, y, w, h) of a picture of the window show
// `colour`: text drawn in it, where a page draws a line in that colour.
int PixelsOf(const fs::path& picture, int x, int y, int w, int h, Color colour) {
    Image image = quorin::core::LoadImageFile(quorin::core::Utf8Of(picture).c_str());
    if (image.data == nullptr) return -1;
    int count = 0;
    for (int py = y; py < y + h && py < image.height; ++py) {
        for (int px = x; px < x + w && px < image.width; ++px) {
            const Color c = quorin::core::ImagePixel(image, px, py);
            if (std::abs(c.r - colour.r) <= 12 && std::abs(c.g - colour.g) <= 12 &&
                std::abs(c.b - colour.b) <= 12)
                ++count;
        }
    }
    quorin::core::FreeImage(image);
    return count;
}

bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
    const quorin::core::ProgramRun run = quorin::core::RunProgram("xdotool", args, 4096);
    if (out != nullptr) *out = run.output;
    return run.started && run.exitCode == 0;
}

class ServersToolDisplay : public quorin::test::ToolProjectTest {
protected:
    void SetUp() override {
        ToolProjectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(WriteFileBytes(root() / "maps" / "mundo.scene", "mapa\n"));
        const fs::path jogo = root() / "build" / "jogo";
        fs::create_directories(jogo);
        fs::copy_file(QUORIN_STAND_IN_SERVER, jogo / "quorin_server");
        fs::copy_file(QUORIN_SERVER_CTL, jogo / "quorin_server_ctl");
        ASSERT_TRUE(WriteFileBytes(jogo / "quorin_play",
                                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > "
                                   "\"$(dirname \"$0\")/argumentos.$$\"\nexec sleep 60\n"));
        fs::permissions(jogo / "quorin_play", fs::perms::owner_all);
    }

    std::vector<std::string> GameArguments() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(root() / "build" / "jogo"))
            if (entry.path().filename().string().rfind("argumentos.", 0) == 0)
                all.push_back(ReadFileBytes(entry.path()));
        return all;
    }
};

// One person's session: a window of the real program, clicked and typed into.
class Session {
public:
    // `through`: a program and its words the tool is started through.
    Session(const fs::path& root, const fs::path& gallery,
            const std::vector<std::string>& through = {})
        : gallery_(gallery) {
        quorin::test::NoLeakCheck options;
        program.endWithParent = true;
        std::string error;
        if (through.empty()) {
            started = program.Start(QUORIN_SERVERS_PROGRAM, {}, root, error);
        } else {
            std::vector<std::string> words(through.begin() + 1, through.end());
            words.push_back(QUORIN_SERVERS_PROGRAM);
            started = program.Start(through.front(), words, root, error);
        }
        if (!started) return;
        // Up to some five minutes, as for the first frame below: beside a full
        // run of display suites the instrumented tool once took over a minute
        // to show its window.
        for (int tries = 0; tries < 3000 && window.empty(); ++tries) {
            Xdotool({"search", "--onlyvisible", "--name", "Servidores$"}, &window);
            if (window.find('\n') != std::string::npos)
                window = window.substr(0, window.find('\n'));
            if (window.empty()) Pause(100);
        }
        ok = false;
        for (int tries = 0; tries < 5 && !window.empty() && !ok; ++tries) {
            ok = Xdotool({"windowfocus", "--sync", window});
            if (!ok) Pause(1000);
        }
        // The window shows before the program has loaded its fonts and drawn:
        // a click that reaches it before the first frame would be pressed and
        // released in one frame, which is no click. On a loaded machine that
        // first frame can take many seconds, so the wait is for its picture.
        ok = ok && FirstFrameDrawn();
    }
    ~Session() { program.Kill(); }

    void Click(int x, int y) {
        ok = Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}) && ok;
        Pause(400);
        // A person's quick click: a press and its release that one slow frame
        // reads together still show as a press in one frame and the release
        // in the next. A held button keeps the tool drawing every frame, which
        // on a software rasteriser is most of the suite's processor time.
        ok = Xdotool({"mousedown", "1"}) && ok;
        Pause(100);
        ok = Xdotool({"mouseup", "1"}) && ok;
        Pause(500);
    }
    // A click on a button that a job of the tool may hold disabled: a click
    // that lands then is ignored, as for a person, so it is clicked again, up
    // to three times, until `done` holds within `seconds` of a click.
    template <class Condition>
    bool ClickUntil(int x, int y, double seconds, Condition done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Click(x, y);
            if (Within(seconds, done)) return true;
        }
        return false;
    }
    // Within, and when the wait runs out a picture of the window as it was
    // then: a failed step shows what the person would have seen.
    template <class Condition>
    bool Awaits(const std::string& name, double seconds, Condition done) {
        if (Within(seconds, done)) return true;
        Shot("falha_" + name);
        return false;
    }
    void Type(const std::string& text) {
        ok = Xdotool({"windowfocus", "--sync", window}) && ok;
        ok = Xdotool({"type", "--delay", "40", text}) && ok;
        Pause(250);
    }
    // Backspace `count` times, each a quick press of its own: presses that a
    // slow frame reads together show one edge a frame.
    void Erase(int count) {
        for (int i = 0; i < count; ++i) {
            ok = Xdotool({"keydown", "BackSpace"}) && ok;
            Pause(100);
            ok = Xdotool({"keyup", "BackSpace"}) && ok;
            Pause(250);
        }
    }
    // The window as it shows now, into the gallery.
    fs::path Shot(const std::string& name) {
        Pause(400);
        const fs::path picture = gallery_ / ("passo_" + name + ".png");
        const auto run =
            quorin::core::RunProgram("import", {"-window", window, picture.string()}, 4096);
        ok = run.started && run.exitCode == 0 && ok;
        return picture;
    }
    void Tab(int tab) { Click(20 + 152 * tab + 76, 83); }

    ManagedProcess program;
    bool started = false;
    bool ok = false;
    std::string window;

private:
    // True once the window shows more than one colour (the page is drawn),
    // within two minutes.
    bool FirstFrameDrawn() {
        const fs::path probe = gallery_ / "primeiro_quadro.png";
        // Up to some five minutes: an instrumented first frame beside a full
        // run of other display suites has taken over two.
        for (int tries = 0; tries < 300; ++tries) {
            const auto shot =
                quorin::core::RunProgram("import", {"-window", window, probe.string()}, 4096);
            if (shot.started && shot.exitCode == 0) {
                const auto spread = quorin::core::RunProgram(
                    "identify", {"-format", "%[standard_deviation]", probe.string()}, 4096);
                if (spread.started && spread.exitCode == 0 &&
                    std::atof(spread.output.c_str()) > 0.0) {
                    fs::remove(probe);
                    Pause(500);
                    return true;
                }
            }
            Pause(1000);
        }
        return false;
    }
    fs::path gallery_;
};

// Tab strip and page geometry at scale 1 in a 1280 x 800 window: the page is
// (20, 112, 1240, 648).
TEST_F(ServersToolDisplay, APersonCreatesStartsTestsPackagesAndAdministers) {
    if (!Xdotool({"version"})) GTEST_SKIP() << "xdotool is not installed";
    const quorin::core::ProgramRun import = quorin::core::RunProgram("import", {"-version"}, 4096);
    if (!import.started || import.exitCode != 0) GTEST_SKIP() << "ImageMagick is not installed";

    // No stand-in ends by itself during the session.
    quorin::test::ScopedEnv life("QUORIN_STAND_IN_VIDA", "600");
    Session s(root(), gallery);
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.ok) << "the window was not found";
    s.Shot("01_inicio");

    // Profiles: "teste" of the kind lan, then the same name again.
    const fs::path profile = root() / "servidores" / "teste.json";
    s.Click(180, 668);
    s.Type("teste");
    s.Click(180, 740);
    ASSERT_TRUE(s.Awaits("perfil_criado", 15, [&] { return fs::exists(profile); }));
    const std::string written = ReadFileBytes(profile);
    EXPECT_TRUE(Contains(written, "\"lan\"")) << written;
    s.Shot("02_perfil_criado");
    s.Click(180, 668);
    s.Type("teste");
    s.Click(180, 740);
    s.Shot("03_perfil_repetido");
    EXPECT_EQ(ReadFileBytes(profile), written);

    // "Iniciar servidor" shows the instances page; a second start takes "-2".
    const fs::path dados = root() / "servidores" / "dados";
    s.Click(1159, 730);
    ASSERT_TRUE(s.Awaits("instancia_pronta", 15, [&] {
        return Contains(ReadFileBytes(dados / "teste" / "estado.json"), "pronto");
    }));
    s.Shot("04_instancia_pronta");
    s.Click(492, 138);
    ASSERT_TRUE(s.Awaits("segunda_instancia", 15, [&] {
        return Contains(ReadFileBytes(dados / "teste-2" / "estado.json"), "pronto");
    }));
    // "Parar" on the selected, second instance: it drains on "parar".
    s.Click(1184, 138);
    ASSERT_TRUE(s.Awaits("instancia_drenando", 20, [&] {
        return Contains(ReadFileBytes(dados / "teste-2" / "estado.json"), "drenando");
    }));
    s.Shot("05_instancia_parada");

    // A dedicated profile is refused for the test.
    // The refused name is still in the field.
    s.Tab(0);
    s.Click(180, 668);
    s.Erase(8);
    s.Type("dedicado");
    s.Click(279, 704);
    s.Click(180, 740);
    ASSERT_TRUE(s.Awaits("perfil_dedicado", 15,
                         [&] { return fs::exists(root() / "servidores" / "dedicado.json"); }));
    s.Tab(2);
    s.Click(116, 253);
    s.Shot("06_teste_recusado");
    EXPECT_TRUE(GameArguments().empty());

    // The lan profile, three games, and the loss and delay of the laboratory.
    s.Tab(0);
    s.Click(180, 209);
    s.Tab(2);
    s.Click(178, 213);
    s.Click(116, 253);
    ASSERT_TRUE(s.Awaits("tres_jogos", 20, [&] { return GameArguments().size() == 3; }));
    for (const std::string& args : GameArguments())
        EXPECT_EQ(args, "--conectar\n127.0.0.1:41234\n");
    Pause(2500);  // a status query every 60 frames
    s.Shot("07_teste_rodando");
    s.Click(236, 324);
    s.Click(316, 388);
    const fs::path commands = dados / "teste-2" / "comandos.txt";
    ASSERT_TRUE(s.Awaits("rede_simulada", 10, [&] {
        return Contains(ReadFileBytes(commands), "simular perda 10 atraso 200\n");
    }));
    const std::string sent = ReadFileBytes(commands);
    EXPECT_LT(sent.find("simular perda 10 atraso 0\n"), sent.find("simular perda 10 atraso 200\n"));
    s.Shot("08_rede_simulada");

    // A Linux package of the stand-in.
    s.Tab(3);
    s.Click(216, 218);
    s.Click(121, 383);
    fs::path package;
    ASSERT_TRUE(s.Awaits("pacote", 60, [&] {
        std::error_code ec;
        // The hidden ".<name>.parcial" staging folder holds a SHA256SUMS of
        // its own before it is swapped into place: only the package counts.
        for (const auto& entry : fs::directory_iterator(root() / "build" / "servidor", ec))
            if (entry.path().filename().string().rfind('.', 0) != 0 &&
                fs::exists(entry.path() / "SHA256SUMS")) {
                package = entry.path();
            }
        return !package.empty();
    }));
    Pause(500);
    s.Shot("09_pacote");
    {
        quorin::test::WorkingFolder inside(package);
        const auto check =
            quorin::core::RunProgram("sha256sum", {"-c", "--quiet", "SHA256SUMS"}, 1 << 16);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
    EXPECT_TRUE(fs::exists(package / "bin" / "quorin_server_ctl"));

    // A remote server of its own, and one that falls silent when told to stop.
    const fs::path credential = dir / "remoto.credencial";
    ASSERT_TRUE(quorin::server_tools::CreateCredential(credential, false).Ok());
    auto remote = [&](const std::string& folder, const char* mode, ManagedProcess& process) {
        quorin::test::ScopedEnv behaviour("QUORIN_STAND_IN", mode);
        std::string error;
        EXPECT_TRUE(process.Start(QUORIN_STAND_IN_SERVER,
                                  {"--caminhos-dados", (dir / folder).string(),
                                   "--admin-credencial", "arquivo:" + credential.string()},
                                  dir.Path(), error))
            << error;
        std::string endpoint;
        Within(10, [&] {
            for (const std::string& line : process.TakeOutput())
                if (line.rfind("admin=aberto endpoint=", 0) == 0) endpoint = line.substr(22);
            return !endpoint.empty();
        });
        return endpoint;
    };
    ManagedProcess remoteServer;
    ManagedProcess silentServer;
    remoteServer.endWithParent = true;
    silentServer.endWithParent = true;
    const std::string remoteEndpoint = remote("remoto", nullptr, remoteServer);
    const std::string silentEndpoint = remote("calado", "calado", silentServer);
    ASSERT_FALSE(remoteEndpoint.empty());
    ASSERT_FALSE(silentEndpoint.empty());

    // Remote targets: the stand-in and the one that falls silent, added by reference.
    const fs::path targets = root() / "servidores" / "destinos.json";
    s.Tab(4);
    auto add = [&](const std::string& name, const std::string& endpoint,
                   const std::string& reference) {
        s.Click(200, 628);
        s.Type(name);
        s.Click(200, 662);
        s.Type(endpoint);
        s.Click(200, 696);
        s.Type(reference);
        s.Click(200, 734);
    };
    add("remoto", remoteEndpoint, "arquivo:" + credential.string());
    ASSERT_TRUE(s.Awaits("destino_remoto", 15, [&] { return fs::exists(targets); }));
    add("calado", silentEndpoint, "arquivo:" + credential.string());
    ASSERT_TRUE(
        s.Awaits("destino_calado", 15, [&] { return Contains(ReadFileBytes(targets), "calado"); }));
    s.Shot("10_destinos");

    // "Consultar", "Drenar" and "Parar destino" on the first row. The
    // running test's status query, every 60 frames, is a job of the tool
    // too and holds the command buttons disabled while it is under way: a
    // click that lands then is ignored, as for a person, and is clicked again.
    s.Click(200, 167);
    ASSERT_TRUE(s.ClickUntil(477, 192, 10, [&] {
        return Contains(ReadFileBytes(dir / "remoto" / "comandos.txt"), "status\n");
    }));
    s.Shot("11_destino_consultado");
    // The query's job may still hold the buttons disabled.
    ASSERT_TRUE(s.ClickUntil(607, 192, 10, [&] {
        return Contains(ReadFileBytes(dir / "remoto" / "comandos.txt"), "drenar\n");
    }));
    s.Shot("12_destino_drenado");
    // The drain's job may still hold the buttons disabled (its status query
    // comes after the command).
    ASSERT_TRUE(s.ClickUntil(742, 192, 20, [&] { return !remoteServer.Running(); }));
    s.Shot("13_destino_parado");

    // The second row goes silent when told to stop: the tool keeps asking for
    // the whole stop wait of 45 s, then calls it unreachable, not stopped.
    // The target buttons stay disabled until the first target's stop job has
    // seen its endpoint refuse, which a loaded machine can deliver a few frames
    // after the stand-in's exit; a click on a disabled button is not taken, so
    // the pair is tried again. A second try after a taken one finds the buttons
    // disabled by the new stop job and sends nothing.
    bool silentAsked = false;
    for (int attempt = 0; attempt < 3 && !silentAsked; ++attempt) {
        s.Click(200, 209);
        s.Click(742, 192);
        silentAsked = Within(10, [&] {
            return Contains(ReadFileBytes(dir / "calado" / "comandos.txt"), "parar\n");
        });
    }
    ASSERT_TRUE(silentAsked);
    s.Shot("14_destino_calado_esperando");
    Pause(48000);
    s.Shot("15_destino_calado");
    EXPECT_TRUE(silentServer.Running());

    // Two targets that cannot be asked, behind a door that takes connections
    // and never answers: one whose credential names a variable missing from
    // this tool's environment, which contacts nothing and is not shown
    // refused; one with a good credential, given up after the query's 3 s.
    quorin::core::platform::TcpListener door;
    std::string doorError;
    ASSERT_TRUE(door.Open("127.0.0.1", 0, doorError)) << doorError;
    const std::string doorText = "127.0.0.1:" + std::to_string(door.Port());
    add("sem_variavel", doorText, "env:QUORIN_TESTE_NAO_DEFINIDA");
    ASSERT_TRUE(s.Awaits("destino_sem_variavel", 15,
                         [&] { return Contains(ReadFileBytes(targets), "sem_variavel"); }));
    add("mudo", doorText, "arquivo:" + credential.string());
    ASSERT_TRUE(
        s.Awaits("destino_mudo", 15, [&] { return Contains(ReadFileBytes(targets), "mudo"); }));
    s.Click(200, 251);
    ASSERT_TRUE(s.ClickUntil(477, 192, 10, [&] {
        return DotShows(s.Shot("16_sem_variavel_consultado"), 2, quorin::editor::tk::Warning);
    }));
    EXPECT_FALSE(DotShows(s.Shot("16_sem_variavel_consultado"), 2, quorin::editor::tk::Error));
    EXPECT_EQ(door.Accept(), nullptr) << "the target without its variable was contacted";
    s.Click(200, 293);
    ASSERT_TRUE(s.ClickUntil(477, 192, 15, [&] {
        return DotShows(s.Shot("17_mudo_consultado"), 3, quorin::editor::tk::TextMuted);
    }));
    EXPECT_NE(door.Accept(), nullptr) << "the silent target was not asked";
    const std::string withDoor = ReadFileBytes(targets);

    // A plain secret is refused and the list file stays as it was.
    add("cru", "127.0.0.1:1", "segredo-em-claro");
    s.Shot("18_segredo_recusado");
    EXPECT_EQ(ReadFileBytes(targets), withDoor);
    EXPECT_FALSE(Contains(ReadFileBytes(targets), "segredo-em-claro"));

    // Closing the window with the test's server running sends it "parar".
    ASSERT_EQ(::kill(static_cast<pid_t>(s.program.Pid()), SIGTERM), 0);
    ASSERT_TRUE(Within(30, [&] { return !s.program.Running(); }));
    EXPECT_EQ(s.program.ExitCode(), 0);
    EXPECT_TRUE(Contains(ReadFileBytes(dados / "teste-2" / "estado.json"), "drenando"));
    EXPECT_TRUE(Contains(ReadFileBytes(dados / "teste" / "estado.json"), "drenando"));
    EXPECT_TRUE(s.ok) << "an xdotool step failed";
    silentServer.Kill();
}

// A FIFO where the list of remote targets should be: the tool does not wait on
// it for a writer. Its window shows and draws, and the tool ends on the close
// request a window manager sends, leaving the FIFO where it was.
TEST_F(ServersToolDisplay, AFifoInPlaceOfTheTargetsListDoesNotHoldTheStart) {
    if (!Xdotool({"version"})) GTEST_SKIP() << "xdotool is not installed";
    const fs::path targets = root() / "servidores" / "destinos.json";
    ASSERT_TRUE(quorin::test::MakeFifo(targets));
    quorin::test::NoLeakCheck options;
    ManagedProcess program;
    program.endWithParent = true;
    std::string error;
    ASSERT_TRUE(program.Start(QUORIN_SERVERS_PROGRAM, {}, root(), error)) << error;
    std::string window;
    // Up to two minutes for the instrumented tool's window on a loaded machine.
    const bool shown = Within(120, [&] {
        Xdotool({"search", "--onlyvisible", "--name", "Servidores$"}, &window);
        window = window.substr(0, window.find('\n'));
        return !window.empty();
    });
    if (!shown) {
        // It waits in the open: a writer for a moment lets it go on, to be ended.
        while (program.Running() && !Within(1, [&] { return !program.Running(); })) {
            quorin::test::ReleaseFifoReaders(targets);
            program.Kill();
        }
        FAIL() << "the window did not show: the start waited on the FIFO";
    }
    const fs::path picture = gallery / "fifo_destinos.png";
    EXPECT_TRUE(Within(120, [&] {
        const auto shot =
            quorin::core::RunProgram("import", {"-window", window, picture.string()}, 4096);
        const auto spread = quorin::core::RunProgram(
            "identify", {"-format", "%[standard_deviation]", picture.string()}, 4096);
        return shot.started && shot.exitCode == 0 && spread.started && spread.exitCode == 0 &&
               std::atof(spread.output.c_str()) > 0.0;
    })) << "the window was not drawn";
    ASSERT_TRUE(quorin::test::AskWindowToClose(window));
    EXPECT_TRUE(Within(60, [&] { return !program.Running(); })) << "the close request was ignored";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(fs::symlink_status(targets).type(), fs::file_type::fifo);
    program.Kill();
}

// The targets list a sudo run left in the project (root's, 0600), the tool
// run by its ordinary user: the Destinos page and the status line say in the
// error colour that it did not open, in place of an empty list; a target
// added then is refused, and the close leaves the file as it was.
TEST_F(ServersToolDisplay, ATargetsListItsUserCannotReadIsToldAndKept) {
    if (!Xdotool({"version"})) GTEST_SKIP() << "xdotool is not installed";
    quorin::test::UserFolder user;
    const fs::path project = user / "jogo";
    const fs::path targets = project / "servidores" / "destinos.json";
    const std::string kept =
        "[{\"nome\":\"prod\",\"endpoint\":\"10.0.0.9:27016\",\"credencial\":\"env:PROD\"}]\n";
    ASSERT_TRUE(WriteFileBytes(project / "projeto.quorin", "nome Jogo de Teste\n"));
    fs::create_directories(project / "assets");
    fs::create_directories(user / "casa");
    ASSERT_TRUE(WriteFileBytes(targets, kept));
    quorin::test::HandToOrdinaryUser(user.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(targets);
    const quorin::test::FileState before = quorin::test::StateOf(targets);
    quorin::test::ScopedEnv home("HOME", (user / "casa").string());
    quorin::test::ScopedEnv temp("TMPDIR", user.Path().string());
    // Its sanitizer reports go where that user may write.
    std::vector<std::unique_ptr<quorin::test::ScopedEnv>> reports;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const std::string options = std::getenv(name) != nullptr ? std::getenv(name) : "";
        reports.push_back(std::make_unique<quorin::test::ScopedEnv>(
            name, options.substr(0, options.find("log_path=")) +
                      "log_path=" + (user / "relatorio").string()));
    }
    std::vector<std::string> through;
    if (quorin::test::TheOrdinaryUser().switches)
        through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    Session s(project, gallery, through);
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.ok) << "the window was not found";
    s.Tab(4);
    const fs::path shown = s.Shot("destinos_ilegivel");
    const Color error = quorin::editor::tk::Error;
    // The status line (13 units high from 776) and the list's first line (from 148).
    EXPECT_GT(PixelsOf(shown, 40, 774, 900, 18, error), 20) << shown;
    EXPECT_GT(PixelsOf(shown, 32, 146, 300, 16, error), 20) << shown;
    s.Click(200, 628);
    s.Type("novo");
    s.Click(200, 662);
    s.Type("127.0.0.1:1");
    s.Click(200, 696);
    s.Type("env:NOVO");
    s.Click(200, 734);
    const fs::path refused = s.Shot("destino_recusado");
    EXPECT_GT(PixelsOf(refused, 40, 774, 900, 18, error), 20) << refused;
    EXPECT_TRUE(s.ok) << "an xdotool step failed";
    ASSERT_TRUE(quorin::test::AskWindowToClose(s.window));
    EXPECT_TRUE(Within(60, [&] { return !s.program.Running(); })) << "the close was ignored";
    EXPECT_EQ(s.program.ExitCode(), 0);
    EXPECT_EQ(ReadFileBytes(targets), kept);
    // The same file, neither replaced by a rename nor given another owner or mode.
    EXPECT_EQ(quorin::test::StateOf(targets), before);
}

}  // namespace
