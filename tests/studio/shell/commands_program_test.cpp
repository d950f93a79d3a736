// quorin_studio runs each command a script may name with "--executar" through
// the editor's dispatcher before its capture, under the test display: every
// known name ends with exit code 0, several names run in order in one start,
// and an unknown name among known ones still ends with 3.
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

#include "tests/support/test_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;

const char* const kDisplaySuppressions =
    "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
    "leak:libSDL2\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n";

struct Result {
    int code = -1;
    std::string output;
};

Result RunStudio(const std::vector<std::string>& args, const fs::path& folder) {
    Result r;
    const fs::path output = folder / "saida.txt";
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
        // What is checked is each command's run and exit, not its picture: a
        // small window keeps each of the seventeen software-drawn captures
        // cheap (an instrumented editor's frame costs about its pixels).
        std::vector<std::string> copies = {"--width", "640", "--height", "400"};
        copies.insert(copies.end(), args.begin(), args.end());
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.output = quorin::test::ReadFileBytes(output);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.output = quorin::test::ReadFileBytes(output);
    return r;
}

const char* const kNames[] = {"mapas",   "novo-mapa", "ambiente",  "fisica",   "laboratorio",
                              "atalhos", "busca",     "historico", "terreno",  "materiais",
                              "plantas", "agua",      "tracado",   "conteudo", "sobre"};

class StudioCommands : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
        fs::create_directories(project.Path() / "maps");
        fs::create_directories(project.Path() / "assets");
    }
    quorin::test::TempDir project;
};

TEST_F(StudioCommands, EveryNameRunsAndEndsWithZero) {
    for (const char* name : kNames) {
        const Result r = RunStudio({"--editor-capture", "--executar", name, "--output",
                                    (project.Path() / (std::string(name) + ".png")).string()},
                                   project.Path());
        EXPECT_EQ(r.code, 0) << name << "\n" << r.output;
        EXPECT_EQ(r.output.find("comando desconhecido"), std::string::npos) << name;
    }
}

TEST_F(StudioCommands, SeveralNamesInOneStartAndAnUnknownOne) {
    std::vector<std::string> args = {"--editor-capture"};
    for (const char* name : kNames) {
        args.push_back("--executar");
        args.push_back(name);
    }
    args.push_back("--output");
    args.push_back((project.Path() / "todos.png").string());
    const Result all = RunStudio(args, project.Path());
    EXPECT_EQ(all.code, 0) << all.output;
    EXPECT_TRUE(fs::exists(project.Path() / "todos.png"));

    const Result unknown = RunStudio({"--editor-capture", "--executar", "sobre", "--executar",
                                      "Quit", "--output", (project.Path() / "x.png").string()},
                                     project.Path());
    EXPECT_EQ(unknown.code, 3) << unknown.output;
    EXPECT_NE(unknown.output.find("--executar: comando desconhecido: Quit\n"), std::string::npos);
}

}  // namespace
