#pragma once
// For suites that start the real editor and aim at its controls from
// outside: starting and waiting for the program with extra environment, and
// reading the screen-probe file it rewrites after every drawn frame.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace quorin::test::probes {

namespace fs = std::filesystem;

// One line of the dump split at its tabs.
using Fields = std::vector<std::string>;

inline std::vector<Fields> ParseProbes(const std::string& text) {
    std::vector<Fields> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Fields fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

// The first line of `kind` whose second field is `name`.
inline std::optional<Fields> Find(const std::vector<Fields>& lines, const std::string& kind,
                                  const std::string& name) {
    for (const Fields& f : lines) {
        if (f.size() >= 2 && f[0] == kind && f[1] == name) return f;
    }
    return std::nullopt;
}

inline const char* const kDisplaySuppressions =
    "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
    "leak:libSDL2\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n";

// Starts `program` in `folder` with standard output and error in `output`
// and the given variables added to the environment.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                          const fs::path& folder, const fs::path& output,
                          const std::map<std::string, std::string>& environment = {}) {
    const fs::path suppressions = folder / "lsan.txt";
    WriteFileBytes(suppressions, kDisplaySuppressions);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!EndWithParent(parent)) ::_exit(127);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        std::string copy = program;
        argv.push_back(copy.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(copy.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit code of a started program, or -1 after `seconds` (it is then killed).
inline int WaitProgram(pid_t pid, int seconds) {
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

}  // namespace quorin::test::probes
