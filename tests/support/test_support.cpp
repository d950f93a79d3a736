#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace quorin::test {

namespace {

std::filesystem::path TestArea() {
    const char* configured = std::getenv("QUORIN_TEST_TMP");
    if (configured != nullptr && configured[0] != '\0') return configured;
    return std::filesystem::current_path() / "test-tmp";
}

long long Pid() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const std::string name = "t" + std::to_string(Pid()) + "_" +
                             std::to_string(counter.fetch_add(1)) + "_" + std::to_string(entropy());
    path_ = TestArea() / name;
    std::filesystem::create_directories(path_);
}

namespace {

// Removes what it can, depth first, each entry tried once. The library's
// remove_all in mingw's build spins for ever on Windows when an entry cannot
// be deleted (a file another thread still holds open), which hung a suite
// under a loaded Wine.
void RemoveTree(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (error) return;
    if (std::filesystem::is_directory(status)) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::vector<std::filesystem::path> children;
        std::filesystem::directory_iterator it(path, error);
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            children.push_back(it->path());
        }
        for (const std::filesystem::path& child : children) RemoveTree(child);
    }
    std::filesystem::remove(path, error);
}

}  // namespace

TempDir::~TempDir() { RemoveTree(path_); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) before_ = old;
    Set(value);
}

void ScopedEnv::Set(const char* value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows.
    ::_putenv_s(name_.c_str(), value != nullptr ? value : "");
#else
    if (value != nullptr) {
        ::setenv(name_.c_str(), value, 1);
    } else {
        ::unsetenv(name_.c_str());
    }
#endif
}

ScopedEnv::~ScopedEnv() { Set(before_ ? before_->c_str() : nullptr); }

WorkingFolder::WorkingFolder(const std::filesystem::path& folder)
    : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(before_, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> ReadOpenedFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path TemporaryOf(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary += "." + std::to_string(Pid()) + ".tmp";
    return temporary;
}

std::vector<std::string> TemporariesBeside(const std::filesystem::path& target) {
    const std::u8string own = target.filename().u8string() + u8".";
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::u8string name = it->path().filename().u8string();
        if (name.size() > own.size() + 3 && name.compare(0, own.size(), own) == 0 &&
            name.compare(name.size() - 4, 4, u8".tmp") == 0) {
            names.emplace_back(name.begin(), name.end());
        }
    }
    return names;
}

bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void ResizeFile(const std::filesystem::path& path, std::uintmax_t size) {
#ifdef _WIN32
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        LARGE_INTEGER length;
        length.QuadPart = static_cast<LONGLONG>(size);
        ok = ::SetFilePointerEx(file, length, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    }
    const DWORD error = ok ? 0 : ::GetLastError();
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!ok) {
        throw std::filesystem::filesystem_error(
            "cannot resize file", path,
            std::error_code(static_cast<int>(error), std::system_category()));
    }
#else
    std::filesystem::resize_file(path, size);
#endif
}

double ThreadCpuSeconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
#else
    timespec now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

bool EndWithParent(int parent) {
#ifdef _WIN32
    (void)parent;
    return true;
#else
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    // The parent may have died before the request took hold.
    return ::getppid() == static_cast<pid_t>(parent);
#endif
}

bool UsePrivateDisplay() {
#ifdef _WIN32
    return false;
#else
    const char* shared = std::getenv("DISPLAY");
    if (shared == nullptr || *shared == '\0') return false;
    int channel[2];
    if (::pipe(channel) != 0) return false;
    const pid_t parent = ::getpid();
    const pid_t server = ::fork();
    if (server < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return false;
    }
    if (server == 0) {
        ::close(channel[0]);
        if (!EndWithParent(parent)) ::_exit(127);
        const std::string fd = std::to_string(channel[1]);
        // "-r": no key auto-repeat. Suites hold keys down across slow frames,
        // and a key held past the repeat delay would read as several presses.
        // "-noreset": a server that resets when its last client leaves drops
        // a client still connecting at that moment, so a program started
        // just as the previous one ended found no display.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
                 "-nolisten", "tcp", "-r", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(channel[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd wait{channel[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 20000) > 0 && ::read(channel[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(channel[0]);
    if (number.empty()) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        return false;  // no Xvfb here: the shared display stays
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    static pid_t running = 0;
    running = server;
    std::atexit([] {
        ::kill(running, SIGTERM);
        ::waitpid(running, nullptr, 0);
    });
    return true;
#endif
}

#ifndef _WIN32
namespace {

// A shell line's output, at most `limit` lines. The lines are built here from
// numbers only.
std::string Captured(const std::string& command, int limit) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "(não foi possível rodar: " + command + ")\n";
    char line[512];
    int lines = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (++lines <= limit) text += line;
    }
    ::pclose(pipe);
    if (lines > limit) text += "(mais " + std::to_string(lines - limit) + " linhas)\n";
    return text;
}

}  // namespace
#endif

std::string DescribeProgram(int pid) {
#ifdef _WIN32
    return "programa " + std::to_string(pid) + ": sem descrição no Windows.\n";
#else
    const std::string id = std::to_string(pid);
    const std::filesystem::path proc = std::filesystem::path("/proc") / id;
    std::string text = "--- programa " + id + "\n";
    std::istringstream status(ReadFileBytes(proc / "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0 || line.rfind("Threads:", 0) == 0) text += line + "\n";
    }
    text += "wchan: " + ReadFileBytes(proc / "wchan") + "\n";
    text += "janelas:\n" +
            Captured("for w in $(xdotool search --pid " + id +
                         " 2>/dev/null); do echo \"$w $(xdotool getwindowname $w 2>/dev/null)\";"
                         " xdotool getwindowgeometry $w 2>/dev/null; done",
                     60);
    if (std::system("command -v gdb >/dev/null 2>&1") == 0) {
        // The main thread first and whole; the others (mostly idle workers)
        // by their top frames.
        text += "pilhas:\n" + Captured("timeout 90 gdb -batch -nx -p " + id +
                                           " -ex 'thread apply 1 bt 40'"
                                           " -ex 'thread apply all bt 8' 2>/dev/null"
                                           " | grep -E '^(Thread|#)'",
                                       450);
    }
    return text;
#endif
}

// Programs a suite starts with their standard error thrown away (a capture
// is read from standard output alone) would lose their sanitizer reports,
// and the suite would see only an exit code, with nothing to tell a leak
// from a crash. Under a sanitizer every child writes its reports into a
// folder of this suite instead, and each test prints what its children
// wrote when it ends.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORIN_TEST_CHILD_REPORTS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORIN_TEST_CHILD_REPORTS 1
#endif

#if defined(QUORIN_TEST_CHILD_REPORTS) && !defined(_WIN32)
namespace {

class ChildReports : public ::testing::EmptyTestEventListener {
public:
    explicit ChildReports(std::filesystem::path folder) : folder_(std::move(folder)) {}
    void OnTestEnd(const ::testing::TestInfo&) override { Print(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        Print();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    void Print() {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
            if (entry.is_regular_file(ec)) files.push_back(entry.path());
        for (const std::filesystem::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            in.close();
            std::printf("Relatório de sanitizador de um programa filho (%s):\n%s\n",
                        file.filename().string().c_str(), text.c_str());
            std::fflush(stdout);
            std::filesystem::remove(file, ec);
        }
    }

    std::filesystem::path folder_;
};

[[maybe_unused]] const bool kChildReports = [] {
    const std::filesystem::path folder = TestArea() / ("sanitizadores-" + std::to_string(Pid()));
    const std::string base = (folder / "filho").string();
    // The options are a list split at colons and blanks.
    if (base.find_first_of(": \t") != std::string::npos) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* now = std::getenv(name);
        std::string value = now != nullptr ? now : "";
        if (!value.empty()) value += ':';
        value += "log_path=" + base;
        ::setenv(name, value.c_str(), 1);
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new ChildReports(folder));
    return true;
}();

}  // namespace
#endif

}  // namespace quorin::test
