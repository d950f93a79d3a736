// Linux side of program launch: posix_spawn with an argument vector, its own
// process group, default signal handling and an empty signal mask (so a
// child can be asked to close even when we ignore or block signals), standard
// input from the null device and every descriptor above 2 closed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "core/platform/program_launch.h"

extern char** environ;

namespace quorin::core {
namespace {

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Starts the process; `outputFd` >= 0 becomes its standard output. Returns
// the process id or 0 with `error` set.
pid_t Spawn(const std::string& file, const std::vector<std::string>& arguments,
            const std::filesystem::path& workingFolder, bool searchPath, bool silent, int outputFd,
            int& error) {
    error = 0;
    if (file.empty() || file.find('\0') != std::string::npos) {
        error = ENOENT;
        return 0;
    }
    for (const std::string& a : arguments)
        if (a.find('\0') != std::string::npos) {
            // A zero byte would silently cut the word short.
            error = EINVAL;
            return 0;
        }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions_, outputFd, 1);
    } else if (silent) {
        posix_spawn_file_actions_addopen(&setup.actions_, 1, "/dev/null", O_WRONLY, 0);
    }
    if (silent || outputFd >= 0)
        posix_spawn_file_actions_addopen(&setup.actions_, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);
    const std::string folder = workingFolder.string();
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions_, folder.c_str());

    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&setup.attributes_, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes_, &defaults);
    posix_spawnattr_setpgroup(&setup.attributes_, 0);
    posix_spawnattr_setflags(
        &setup.attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = searchPath ? posix_spawnp(&pid, file.c_str(), &setup.actions_,
                                             &setup.attributes_, argv.data(), environ)
                              : posix_spawn(&pid, file.c_str(), &setup.actions_, &setup.attributes_,
                                            argv.data(), environ);
    if (rc != 0) {
        error = rc;
        return 0;
    }
    return pid;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1;  // ended by a signal, as a forced end reports on Windows
}

}  // namespace

bool LaunchProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder) {
    std::filesystem::path file = ProgramFile(program);
    // A bare name is looked up on PATH, as Windows looks up a bare first word.
    const bool bare = file.string().find('/') == std::string::npos;
    std::filesystem::path folder = workingFolder;
    if (folder.empty()) folder = file.parent_path();
    if (!bare) {
        // The child changes folder before it starts the program, so a
        // relative path must not be read from there.
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(file, ec);
        if (!ec) file = std::move(absolute);
    }
    int error = 0;
    const pid_t pid = Spawn(file.string(), arguments, folder, bare, false, -1, error);
    if (pid <= 0) return false;
    // Nobody tracks the program, yet its exit status must be collected or it
    // lingers as a zombie for as long as we run.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

ProgramRun RunProgram(const std::string& name, const std::vector<std::string>& arguments,
                      std::size_t outputLimit) {
    ProgramRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.error = errno;
        return run;
    }
    const pid_t pid =
        Spawn(name, arguments, {}, name.find('/') == std::string::npos, true, fds[1], run.error);
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        return run;
    }
    run.started = true;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::size_t room = outputLimit - run.output.size();
        if (static_cast<std::size_t>(n) > room) {
            run.output.append(buffer, room);
            run.outputCut = true;
            // Keep draining so the program is not stopped by a full pipe.
            continue;
        }
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return run;
    }
    run.exitCode = ExitCodeOf(status);
    return run;
}

}  // namespace quorin::core

namespace quorin::core::platform {

int StartProcess(const ProcessStart& start, int& error) {
    return Spawn(start.program.string(), start.arguments, start.workingFolder, false, start.silent,
                 -1, error);
}

}  // namespace quorin::core::platform
