// Linux side of managed child processes: fork and exec with an argument
// vector, two pipes, the child in its own process group, and every
// descriptor above the three standard ones closed at exec. A child that must
// end with us is told so by the kernel (parent-death signal).

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "servers/managed_process.h"
#include "servers/managed_process_os.h"

namespace quorin::core::platform::managed_os {
namespace {

// What the child reports through its error pipe before it gives up.
constexpr int StepExec = 1;
constexpr int StepJoin = 2;

void MarkAllCloseOnExec() {
#ifdef SYS_close_range
    // CLOSE_RANGE_CLOEXEC (4): mark instead of close, so the error pipe
    // survives until exec.
    if (::syscall(SYS_close_range, 3U, ~0U, 4U) == 0) return;
#endif
    const long limit = ::sysconf(_SC_OPEN_MAX);
    const int top = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
    for (int fd = 3; fd < top; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void ReportAndExit(int channel, int step, int number) {
    const int message[2] = {step, number};
    ssize_t ignored = ::write(channel, message, sizeof message);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

bool Spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
           const std::filesystem::path& workingFolder, bool endWithParent, Spawned& out,
           std::string& error) {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::absolute(executable, ec);
    if (ec) program = executable;
    const std::string file = program.string();
    for (const std::string& a : arguments) {
        if (a.find('\0') != std::string::npos) {
            // A zero byte would cut the word short without anyone noticing.
            error = "o sistema nao comecou " + executable.string();
            return false;
        }
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string folder = workingFolder.string();

    int input[2];
    int output[2];
    int report[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        error = "os canais do processo nao abriram";
        return false;
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        error = "os canais do processo nao abriram";
        return false;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
        error = "os canais do processo nao abriram";
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        if (endWithParent) {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ReportAndExit(report[1], StepJoin, errno);
            // The parent may have died before the request took hold.
            if (::getppid() != parent) ReportAndExit(report[1], StepJoin, 0);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < 32; ++s)
            if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
        if (::dup2(input[0], 0) < 0 || ::dup2(output[1], 1) < 0 || ::dup2(output[1], 2) < 0)
            ReportAndExit(report[1], StepExec, errno);
        MarkAllCloseOnExec();
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ReportAndExit(report[1], StepExec, errno);
        ::execv(file.c_str(), argv.data());
        ReportAndExit(report[1], StepExec, errno);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(report[1]);
    if (pid < 0) {
        ::close(input[1]);
        ::close(output[0]);
        ::close(report[0]);
        error = "o sistema nao comecou " + executable.string();
        return false;
    }
    int message[2] = {0, 0};
    ssize_t got = 0;
    do {
        got = ::read(report[0], message, sizeof message);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(input[1]);
        ::close(output[0]);
        error = message[0] == StepJoin ? "o processo nao pode ser ligado a este (job do Windows)"
                                       : "o sistema nao comecou " + executable.string();
        return false;
    }
    ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    out.process = pid;
    out.pid = static_cast<std::uint64_t>(pid);
    out.input = input[1];
    out.output = output[0];
    return true;
}

std::size_t ReadWaiting(int output, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t n = ::read(output, buffer, capacity);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

bool PollEnded(std::int64_t process, std::int32_t& code) {
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(static_cast<pid_t>(process), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r < 0) {
        // The child is gone but its status was taken by someone else (or
        // never kept): its exit code is unknown, not a clean end.
        if (::kill(static_cast<pid_t>(process), 0) == 0) return false;
        code = ManagedProcess::UnknownExitCode;
        return true;
    }
    if (WIFEXITED(status)) {
        code = WEXITSTATUS(status);
    } else {
        code = 1;  // ended by a signal, as a forced end reports elsewhere
    }
    return true;
}

void Terminate(std::int64_t process) {
    const pid_t pid = static_cast<pid_t>(process);
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

bool WriteAll(int input, const std::string& bytes) {
    if (input < 0) return false;
    // A child that closed its input would raise SIGPIPE and end us; hold the
    // signal for this thread and swallow it when the write fails that way.
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(input, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            if (n < 0 && errno == EPIPE) {
                const timespec zero{0, 0};
                ::sigtimedwait(&pipeSignal, nullptr, &zero);
            }
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

void CloseChannel(int channel) {
    if (channel >= 0) ::close(channel);
}

void ReapLater(std::int64_t process) {
    const pid_t pid = static_cast<pid_t>(process);
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void PauseMilliseconds(int milliseconds) {
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

}  // namespace quorin::core::platform::managed_os

namespace quorin::core::platform {

bool ProcessAlive(std::uint64_t pid) {
    if (pid == 0 || pid > 0x7fffffffULL) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // A process that ended but was not collected yet no longer runs.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

bool KillProcess(std::uint64_t pid) {
    if (pid == 0) return false;
    if (pid > 0x7fffffffULL) return true;
    const pid_t id = static_cast<pid_t>(pid);
    if (::kill(id, SIGKILL) != 0) return errno == ESRCH;
    for (int step = 0; step <= 250; ++step) {
        if (!ProcessAlive(pid)) return true;
        managed_os::PauseMilliseconds(20);
    }
    return false;
}

}  // namespace quorin::core::platform
