// Windows side of the server's platform layer: a Winsock UDP socket with the
// port held exclusively, a byte lock (LockFileEx) on ".instancia" for the
// data folder, the console control handler and a peek on a piped standard
// input for the stop request, the 1 ms timer period for short sleeps, and the
// process figures and environment block of this process.

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <psapi.h>
#include <timeapi.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/platform/utf16_win32.h"
#include "servers/server_platform.h"

namespace quorin::server {
namespace {

std::atomic<bool> stopRequested{false};
StopInput stopInput;

std::string SocketError(int code) { return "erro de socket " + std::to_string(code); }

// Winsock 2.2, started once for this module and never shut down.
bool StartSockets(std::string& error) {
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started == 0) return true;
    error = "o Winsock nao iniciou (erro " + std::to_string(started) + ")";
    return false;
}

// Every console event (interrupt, break, window close, log-off, shut-down)
// becomes the stop request, so the server's loop ends in order instead of the
// process being cut off.
BOOL WINAPI OnConsoleEvent(DWORD) {
    stopRequested.exchange(true);
    return TRUE;
}

SOCKET AsSocket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

ListenSocket::~ListenSocket() { Close(); }

void ListenSocket::Close() {
    if (handle != -1) ::closesocket(AsSocket(handle));
    handle = -1;
}

int ListenSocket::Open(const Endpoint& endpoint, std::string& error) {
    Close();
    if (!StartSockets(error)) return 2;
    const bool six = endpoint.Host.find(':') != std::string::npos;
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    int length;
    int parsed;
    if (six) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = ::htons(endpoint.Port);
        parsed = ::inet_pton(AF_INET6, endpoint.Host.c_str(), &address->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_port = ::htons(endpoint.Port);
        const std::string host = endpoint.Host.empty() ? "0.0.0.0" : endpoint.Host;
        parsed = ::inet_pton(AF_INET, host.c_str(), &address->sin_addr);
        length = sizeof(sockaddr_in);
    }
    if (parsed != 1) {
        const std::string host = six || !endpoint.Host.empty() ? endpoint.Host : "0.0.0.0";
        error = "\"" + host + "\"" +
                (six ? " nao e um endereco IPv6 desta maquina"
                     : " nao e um endereco IPv4 desta maquina");
        return 2;
    }
    // Not inherited: a child started while the server runs must not keep the
    // game port bound after the server is gone.
    const SOCKET s = ::WSASocketW(six ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        error = SocketError(::WSAGetLastError());
        return 2;
    }
    // Without it Windows lets another socket take over the port with
    // SO_REUSEADDR; with it the port belongs to this socket alone.
    const BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        const int code = ::WSAGetLastError();
        ::closesocket(s);
        if (code == WSAEADDRINUSE || code == WSAEACCES) {
            error = "a porta " + endpoint.Text() + " esta ocupada";
            return 1;
        }
        error = "a porta " + endpoint.Text() + " nao abre: " + SocketError(code);
        return 2;
    }
    sockaddr_storage bound;
    std::memset(&bound, 0, sizeof bound);
    int boundLength = sizeof bound;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        port = bound.ss_family == AF_INET6
                   ? ::ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                   : ::ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    }
    handle = static_cast<std::intptr_t>(s);
    return 0;
}

DataLock::~DataLock() { Release(); }

void DataLock::Release() {
    if (handle != -1) ::CloseHandle(AsHandle(handle));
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
    // Shared for reading only, so a second server's open already fails; a
    // link planted under the name is opened as itself, never followed.
    const HANDLE opened =
        ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
            error =
                "a pasta de dados " + core::Utf8Of(folder) + " e de outra instancia em execucao";
            return 1;
        }
        error = "a trava da pasta de dados nao abre (erro " + std::to_string(code) + ")";
        return 2;
    }
    OVERLAPPED firstByte{};
    if (!::LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &firstByte)) {
        ::CloseHandle(opened);
        error = "a pasta de dados " + core::Utf8Of(folder) + " e de outra instancia em execucao";
        return 1;
    }
    handle = reinterpret_cast<std::intptr_t>(opened);
    return 0;
}

bool StopInput::Poll(std::intptr_t input) {
    if (done) return false;
    const HANDLE in = AsHandle(input);
    // Only a pipe is watched: a person at a console stops the server with the
    // interrupt key instead.
    if (in == nullptr || in == INVALID_HANDLE_VALUE || ::GetFileType(in) != FILE_TYPE_PIPE) {
        done = true;
        return false;
    }
    bool stop = false;
    for (;;) {
        DWORD waiting = 0;
        if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) {
            done = true;
            return stop;
        }
        if (waiting == 0) return stop;
        char bytes[256];
        DWORD got = 0;
        const DWORD want = waiting < sizeof bytes ? waiting : static_cast<DWORD>(sizeof bytes);
        if (!::ReadFile(in, bytes, want, &got, nullptr) || got == 0) {
            done = true;
            return stop;
        }
        if (Feed(bytes, got)) stop = true;
    }
}

void InstallStopHandlers() {
    // Undoes an interrupt key ignored by the parent, then takes every event.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

bool StopRequested() {
    if (stopInput.Poll(reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE))))
        stopRequested.exchange(true);
    return stopRequested.load();
}

void RequestStop() { stopRequested.exchange(true); }

// A write to a closed pipe or socket fails with an error here; nothing ends
// the process.
void IgnoreBrokenPipe() {}

void SleepSeconds(double seconds) {
    if (seconds == 0 || seconds < 0) return;
    // Short sleeps of a paced loop would otherwise stretch to the default
    // scheduler tick of about 15 ms.
    static const bool precise = [] { return ::timeBeginPeriod(1) == TIMERR_NOERROR; }();
    (void)precise;
    if (std::isnan(seconds)) return;
    std::chrono::seconds whole;
    std::chrono::nanoseconds fraction{0};
    if (seconds >= 9223372036854775807.0) {
        whole = std::chrono::seconds(9223372036854775807LL);
    } else {
        const double floored = std::floor(seconds);
        whole = std::chrono::seconds(static_cast<long long>(floored));
        long long nanos = static_cast<long long>((seconds - floored) * 1e9);
        fraction = std::chrono::nanoseconds(nanos > 999999999LL ? 999999999LL : nanos);
    }
    // In steps of a day, so the thread library never adds an endless time to
    // its clock and overflows.
    constexpr std::chrono::seconds day(86400);
    while (whole > day) {
        std::this_thread::sleep_for(day);
        whole -= day;
    }
    std::this_thread::sleep_for(whole + fraction);
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::uint64_t ProcessMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

double ProcessCpuSeconds() {
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return -1;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

std::map<std::string, std::string> ServerEnvironment(bool all) {
    LPWCH block = ::GetEnvironmentStringsW();
    if (block == nullptr) return {};
    // Entries that have no exact UTF-8 form name no variable a reference could
    // spell; they are left out.
    std::vector<std::string> texts;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        std::string text;
        if (core::platform::Utf8FromWide(entry, text) && !text.empty())
            texts.push_back(std::move(text));
    }
    ::FreeEnvironmentStringsW(block);
    std::vector<const char*> entries;
    entries.reserve(texts.size() + 1);
    for (const std::string& text : texts) entries.push_back(text.c_str());
    entries.push_back(nullptr);
    return EnvironmentTable(entries.data(), all);
}

}  // namespace quorin::server
