// POSIX side of the server's platform layer: sigaction for the stop signals,
// poll() on a piped standard input, flock() for the data-folder lock,
// clock_nanosleep, /proc and getrusage for the process figures.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/foundation/path_text.h"
#include "servers/server_platform.h"

// Implements the server's socket, data-folder lock, stop request, sleep and process figures with
// POSIX calls. Signals, the stop word on standard input and RequestStop all raise one atomic flag,
// which StopRequested reads and nothing here lowers. InstallStopHandlers must run before a signal
// arrives for that signal to become a stop request. ListenSocket and DataLock each own one
// descriptor: opening closes the previous one first and stores the new one last, so a failed
// attempt leaves the handle at -1.
extern char** environ;

namespace quorin::server {
namespace {

std::atomic<bool> stopRequested{false};
// Holds a partial line between polls and has no lock of its own, which is why StopRequested
// belongs to one thread.
StopInput stopInput;

std::string SocketError(int code) { return "erro de socket " + std::to_string(code); }

// A signal can interrupt code at almost any point, so the handler just sets the atomic flag;
// allocating or taking a lock here could deadlock.
void OnStopSignal(int) { stopRequested.exchange(true); }

}  // namespace

ListenSocket::~ListenSocket() { Close(); }

void ListenSocket::Close() {
    if (handle != -1) ::close(static_cast<int>(handle));
    // Resetting the handle makes a second Close, or the destructor after it, do nothing instead of
    // closing a number the system may have reused.
    handle = -1;
}

int ListenSocket::Open(const Endpoint& endpoint, std::string& error) {
    Close();
    // The port is a separate field, so a colon in the host can only mean IPv6.
    const bool six = endpoint.Host.find(':') != std::string::npos;
    sockaddr_storage storage;
    // Zeroing covers the fields not filled below, such as the IPv6 scope and flow information.
    std::memset(&storage, 0, sizeof storage);
    socklen_t length;
    int parsed;
    if (six) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(endpoint.Port);
        parsed = ::inet_pton(AF_INET6, endpoint.Host.c_str(), &address->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(endpoint.Port);
        const std::string host = endpoint.Host.empty() ? "0.0.0.0" : endpoint.Host;
        parsed = ::inet_pton(AF_INET, host.c_str(), &address->sin_addr);
        length = sizeof(sockaddr_in);
    }
    // inet_pton returns 1 only for a complete numeric address. No name lookup takes place, so
    // "localhost" ends here.
    if (parsed != 1) {
        const std::string host = six || !endpoint.Host.empty() ? endpoint.Host : "0.0.0.0";
        error = "\"" + host + "\"" +
                (six ? " nao e um endereco IPv6 desta maquina"
                     : " nao e um endereco IPv4 desta maquina");
        return 2;
    }
    const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        error = SocketError(errno);
        return 2;
    }
    // Linux gives a UDP port to one socket only unless SO_REUSEADDR is set, so
    // leaving it unset is what keeps the port exclusive.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        // errno is saved first because close may overwrite it.
        const int code = errno;
        ::close(fd);
        // EACCES, typical of a low port without the privilege for it, gets the same result as a
        // port in use.
        if (code == EADDRINUSE || code == EACCES) {
            error = "a porta " + endpoint.Text() + " esta ocupada";
            return 1;
        }
        error = "a porta " + endpoint.Text() + " nao abre: " + SocketError(code);
        return 2;
    }
    sockaddr_storage bound;
    std::memset(&bound, 0, sizeof bound);
    socklen_t boundLength = sizeof bound;
    // When port 0 was requested the kernel picks the port, and reading the address back is how the
    // server learns which one.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        port = bound.ss_family == AF_INET6
                   ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                   : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    }
    handle = fd;
    return 0;
}

DataLock::~DataLock() { Release(); }

void DataLock::Release() {
    // Closing the descriptor is what drops the flock; the file itself stays in the folder for the
    // next start.
    if (handle != -1) ::close(static_cast<int>(handle));
    handle = -1;
}

int DataLock::Acquire(const std::filesystem::path& folder, std::string& error) {
    Release();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = "a pasta de dados " + core::Utf8Of(folder) + " nao abre: " + made.message();
        return 2;
    }
    const std::filesystem::path file = folder / ".instancia";
    // O_CLOEXEC keeps a program started by the server from holding the lock after it, and
    // O_NOFOLLOW makes the open fail if the name is a symbolic link. A file left by an earlier run
    // is simply reused.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "a trava da pasta de dados nao abre (erro " + std::to_string(errno) + ")";
        return 2;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            error =
                "a pasta de dados " + core::Utf8Of(folder) + " e de outra instancia em execucao";
            return 1;
        }
        error = "a trava da pasta de dados nao abre (erro " + std::to_string(code) + ")";
        return 2;
    }
    handle = fd;
    return 0;
}

bool StopInput::Poll(std::intptr_t input) {
    if (done) return false;
    const int fd = static_cast<int>(input);
    struct stat st {};
    // Only a pipe or socket is watched: a person at a terminal stops the server
    // with the interrupt key instead.
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        // Terminals, regular files and /dev/null end up here, and later polls then return at once.
        done = true;
        return false;
    }
    bool stop = false;
    for (;;) {
        pollfd watched{fd, POLLIN, 0};
        // A zero timeout makes this a pure query, and the read below runs only after it reports
        // something, so an idle pipe does not stall the server loop.
        const int ready = ::poll(&watched, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            done = true;
            return stop;
        }
        if (ready == 0) return stop;
        char bytes[256];
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        // These two errors are temporary, so done stays false and the next poll tries again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return stop;
        if (got <= 0) {
            done = true;
            return stop;
        }
        // The result is remembered rather than returned, so the loop goes on draining the pipe.
        // Feed joins split input: "par" in one read and "ar" with a line feed in the next still
        // match.
        if (Feed(bytes, static_cast<std::size_t>(got))) stop = true;
    }
}

void InstallStopHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Blocking calls elsewhere in the server carry on after the signal; the loop
    // notices the flag on its next turn.
    action.sa_flags = SA_RESTART;
    // Installing a handler also undoes an interrupt key ignored by the parent.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool StopRequested() {
    // Polling before the load lets a stop word that arrives now count in this same call.
    if (stopInput.Poll(STDIN_FILENO)) stopRequested.exchange(true);
    return stopRequested.load();
}

void RequestStop() { stopRequested.exchange(true); }

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

void SleepSeconds(double seconds) {
    if (!(seconds > 0)) return;  // zero, negative and not-a-number
    timespec left;
    // The constant rounds to 2^63 as a double, one more than a 64-bit signed integer holds; larger
    // values and infinity are capped here before the cast could overflow.
    if (seconds >= 9223372036854775807.0) {
        left.tv_sec = static_cast<time_t>(9223372036854775807LL);
        left.tv_nsec = 0;
    } else {
        const double whole = std::floor(seconds);
        left.tv_sec = static_cast<time_t>(whole);
        // A sleep of 2.25 becomes 2 s and 250000000 ns. The cap below matters because
        // clock_nanosleep rejects a nanosecond field of 1000000000.
        long nanos = static_cast<long>((seconds - whole) * 1e9);
        left.tv_nsec = nanos > 999999999L ? 999999999L : nanos;
    }
    // An interrupted sleep writes the remaining time back into left and resumes, so a stop signal
    // does not shorten it; the flag is seen once the sleep ends.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::uint64_t ProcessMemoryBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        std::uint64_t kilobytes = 0;
        bool any = false;
        // Neither the label nor the unit contains digits, so collecting them is enough: "VmRSS:
        // 12345 kB" gives 12345, returned as 12641280 bytes.
        for (char c : line) {
            if (c >= '0' && c <= '9') {
                kilobytes = kilobytes * 10 + static_cast<std::uint64_t>(c - '0');
                any = true;
            }
        }
        return any ? kilobytes * 1024 : 0;
    }
    return 0;
}

double ProcessCpuSeconds() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    // The sum covers all threads of the process, so it can grow faster than elapsed time.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::map<std::string, std::string> ServerEnvironment(bool all) {
    return EnvironmentTable(environ, all);
}

}  // namespace quorin::server
