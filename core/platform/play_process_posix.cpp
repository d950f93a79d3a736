// Linux side of the runtime child. Where Windows posts a close message to the
// child's windows, the child gets SIGTERM; a pidfd stands for the process
// handle, so waiting with a time limit needs no polling loop.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "core/platform/play_process.h"
#include "core/platform/program_launch.h"

namespace quorin::core {
namespace {

int OpenPidfd(pid_t pid) {
#if defined(SYS_pidfd_open)
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

PlayProcess::~PlayProcess() {
    if (Running()) {
        const pid_t pid = static_cast<pid_t>(processId);
        ::kill(pid, SIGTERM);
        // The child outlives us unless it honours the request; its exit
        // status is still collected so it never lingers as a zombie.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    if (handle_ >= 0) ::close(handle_);
}

void PlayProcess::Forget() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    processId = 0;
}

bool PlayProcess::Start(const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments, std::string& message,
                        bool hidden) {
    const std::filesystem::path file = StartableProgram(executable, message);
    if (file.empty()) return false;
    exitCode = -1;
    platform::ProcessStart start;
    start.program = file;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (!ec) start.program = std::move(absolute);
    start.arguments = arguments;
    start.silent = hidden;
    int error = 0;
    const int pid = platform::StartProcess(start, error);
    if (pid <= 0) {
        message = "Não foi possível abrir o jogo (erro " + std::to_string(error) + ").";
        return false;
    }
    processId = static_cast<std::uint32_t>(pid);
    handle_ = OpenPidfd(pid);
    return true;
}

bool PlayProcess::Running() {
    if (processId == 0) return false;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(static_cast<pid_t>(processId), &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return true;
    if (done > 0) exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    // done < 0: someone else collected it; the code cannot be read.
    Forget();
    return false;
}

bool PlayProcess::Wait(std::int32_t milliseconds) {
    if (processId == 0) return true;
    if (handle_ >= 0) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int timeout = -1;
            if (milliseconds >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
            }
            pollfd fd{handle_, POLLIN, 0};
            const int rc = ::poll(&fd, 1, timeout);
            if (rc < 0 && errno == EINTR) continue;
            break;
        }
    } else {
        // Without a pidfd, look every few milliseconds.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (Running() && (milliseconds < 0 || std::chrono::steady_clock::now() < deadline)) {
            const timespec pause{0, 5'000'000};
            ::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
        }
    }
    return !Running();
}

void PlayProcess::Stop() {
    if (Running()) ::kill(static_cast<pid_t>(processId), SIGTERM);
}

void PlayProcess::Kill() {
    if (!Running()) return;
    const pid_t pid = static_cast<pid_t>(processId);
    // The child leads its own group: whatever it started goes with it.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    Wait(-1);
}

}  // namespace quorin::core
