// quorin_studio run by an ordinary user on a project where a sudo run left its
// mark: a map owned by root with mode 0600, and a maps folder owned by root
// with mode 0700 that the user cannot list. The editor says on its status line
// and in its message log that it could not read them and why, never that the
// map is invalid or that all is saved, refuses Ctrl+S in those words, and the
// files are left byte for byte, owner and mode, after it closed.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ordinary_user.h"

// Last: it brings Xlib, whose macros would rename the engine's names.
#include "tests/studio/documents/safety_program_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

using namespace quorin::test::program;

// Whether the status line begins with `sentence`: it may go on with other
// notes, or end early where the bar cut it with "…".
bool BeginsWith(const std::string& shown, const std::string& sentence) {
    if (shown.rfind(sentence, 0) == 0) return true;
    const std::string ellipsis = "\xe2\x80\xa6";
    if (shown.size() <= ellipsis.size() + 24 ||
        shown.compare(shown.size() - ellipsis.size(), ellipsis.size(), ellipsis) != 0) {
        return false;
    }
    return sentence.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0) == 0;
}

class UnreadableMapProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') GTEST_SKIP() << "no display";
        if (RunTool({"xdotool", "version"}) != 0) GTEST_SKIP() << "no xdotool";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        project = place.Path() / "projeto";
        for (const char* folder : {"projeto/assets", "projeto/maps", "casa", "tmp", "run"}) {
            fs::create_directories(place / folder);
        }
        fs::copy_file(QUORIN_SUITE_GRAPHICS, project / "graphics.settings");
        quorin::test::WriteFileBytes(
            place / "lsan.txt",
            "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
            "leak:libSDL2\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n");
        map = project / "maps" / "mundo.scene";
        ASSERT_TRUE(qc::SaveScene(map, qc::BlankScene("Ilha", 64.0f, 64.0f, false)));
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
    }
    // Hands the project to the user, leaves `locked` as a sudo run leaves it,
    // starts the editor as the user and waits for its first drawn frame.
    void Start(const fs::path& locked) {
        quorin::test::HandToOrdinaryUser(place.Path());
        ::chmod((place / "run").c_str(), 0700);
        quorin::test::MakeUnreadableToOrdinaryUser(locked);
        gDump = place / "sondas.txt";
        const fs::path output = place / "saida.txt";
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            // The user first: a change of user clears the death signal.
            if (!quorin::test::BecomeOrdinaryUser()) ::_exit(126);
            if (!quorin::test::EndWithParent(parent)) ::_exit(127);
            if (::chdir(project.c_str()) != 0) ::_exit(127);
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("HOME", (place / "casa").c_str(), 1);
            ::setenv("TMPDIR", (place / "tmp").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (place / "run").c_str(), 1);
            // The suite's sanitizer reports go to a folder of root's; the
            // editor's go to one of its user, read back when it ended.
            for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
                const char* now = std::getenv(name);
                const std::string value = std::string(now != nullptr ? now : "") +
                                          ":log_path=" + (place / "informe").string();
                ::setenv(name, value.c_str(), 1);
            }
            ::setenv("LSAN_OPTIONS", ("suppressions=" + (place / "lsan.txt").string()).c_str(), 1);
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            ::setenv("QUORIN_SONDAS", gDump.c_str(), 1);
            std::string program = QUORIN_STUDIO;
            char* argv[] = {program.data(), nullptr};
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        while (window == 0 && std::chrono::steady_clock::now() < deadline && !Ended(pid)) {
            std::this_thread::sleep_for(200ms);
            window = FindWindow(display, DefaultRootWindow(display));
        }
        ASSERT_NE(window, 0u) << Said();
        ASSERT_TRUE(Until([&] { return Now().frame > 0; }, 120)) << Said();
    }
    // What the editor wrote, and any sanitizer report it left.
    std::string Said() const {
        std::string said = quorin::test::ReadFileBytes(place / "saida.txt");
        for (const fs::directory_entry& entry : fs::directory_iterator(place.Path())) {
            if (entry.path().filename().string().rfind("informe", 0) == 0) {
                said += "\n" + quorin::test::ReadFileBytes(entry.path());
            }
        }
        return said;
    }
    static std::string SaveState(const Probes& p) {
        const auto it = p.bar.find(0);
        return it == p.bar.end() ? std::string() : it->second;
    }
    Probes Now() const { return Probes::Read(gDump); }
    // What the person is told: the save state, the status line's message
    // first (whole, or its start where the bar cut it) and the log's line.
    void ExpectShown(const std::string& state, const std::string& sentence) {
        const bool shown = Until(
            [&] {
                const Probes p = Now();
                return SaveState(p) == state && BeginsWith(p.Message(), sentence) &&
                       p.Logged(sentence);
            },
            60);
        const Probes p = Now();
        EXPECT_TRUE(shown) << "estado: " << SaveState(p) << "\nmensagem: " << p.Message()
                           << "\nregistro: " << (p.log.empty() ? "" : p.log.front()) << "\n"
                           << Said();
    }
    // Ctrl+S, answered in the given words.
    void ExpectSaveRefused(const std::string& refusal) {
        bool refused = false;
        for (int tries = 0; tries < 4 && !refused; ++tries) {
            Chord(window, "ctrl", "s");
            refused = Until([&] { return Now().Logged(refusal); }, 15);
        }
        EXPECT_TRUE(refused) << Now().Message() << "\n" << Said();
        EXPECT_TRUE(BeginsWith(Now().Message(), refusal)) << Now().Message();
    }
    // Closes the window as a person does and waits for the editor to end.
    void Close() {
        int code = -1;
        for (int tries = 0; tries < 4 && code == -1; ++tries) {
            AskToClose(display, window);
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            int status = 0;
            while (code == -1 && std::chrono::steady_clock::now() < deadline) {
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                std::this_thread::sleep_for(100ms);
            }
        }
        EXPECT_EQ(code, 0) << Said();
    }
    // Every entry below `folder` with its bytes, owner and mode.
    static std::map<std::string, std::string> Contents(const fs::path& folder) {
        std::map<std::string, std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            struct stat info {};
            ::lstat(entry.path().c_str(), &info);
            found[entry.path().lexically_relative(folder).string()] =
                std::to_string(info.st_uid) + " " + std::to_string(info.st_mode & 07777) + " " +
                (entry.is_regular_file() ? quorin::test::ReadFileBytes(entry.path()) : "");
        }
        return found;
    }

    quorin::test::UserFolder place;
    fs::path project;
    fs::path map;
    Display* display = nullptr;
    Window window = 0;
    pid_t pid = -1;
};

TEST_F(UnreadableMapProgram, AMapTheUserMayNotReadIsSaidSoAndLeftAsItWas) {
    Start(map);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> before = Contents(project / "maps");
    const std::string why = "O mundo.scene não pôde ser lido: sem permissão de leitura.";
    ExpectShown("Mapa não lido: salvamento bloqueado",
                why +
                    " O arquivo ficou como estava e nada será gravado nele nesta sessão; o editor "
                    "mostra um mapa vazio em seu lugar.");
    ExpectSaveRefused(why +
                      " Nada foi gravado sobre ele; abra outro mapa por Projeto > Abrir mapas.");
    Close();
    const std::map<std::string, std::string> after = Contents(project / "maps");
    ASSERT_TRUE(after.count("mundo.scene"));
    EXPECT_EQ(after.at("mundo.scene"), before.at("mundo.scene"));
    // Nothing beside it stands in for it: no copy, checkpoint or other map.
    for (const auto& [name, state] : after) {
        EXPECT_TRUE(name == "mundo.scene" || name.find(".scene") == std::string::npos) << name;
    }
}

TEST_F(UnreadableMapProgram, AMapsFolderTheUserMayNotListIsSaidSoAndNothingIsWrittenIntoIt) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(project / "maps" / "active.txt", "mundo.scene\n"));
    Start(project / "maps");
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> before = Contents(project / "maps");
    const std::string why =
        "A pasta de mapas maps do projeto não pôde ser lida: sem permissão de leitura.";
    ExpectShown("Pasta de mapas não lida: salvamento bloqueado",
                why + " Nada será gravado nela nesta sessão; o editor mostra um mapa vazio.");
    ExpectSaveRefused(why + " Nada foi gravado nela.");
    Close();
    EXPECT_EQ(Contents(project / "maps"), before);
}

}  // namespace
