#pragma once
// The operating-system services of the dedicated server, gathered in one place:
// the game's UDP socket, the exclusive lock on the data folder, the stop request
// (interrupt and termination signals, the stop word "parar" on a piped standard
// input, or the program itself), a monotonic clock and a sleep, the process's
// own figures, random bytes and the environment as a table. The tools call only
// ServerEnvironment, MonotonicSeconds and SystemEntropy; the rest serves the
// server itself.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "servers/endpoint.h"

namespace quorin::server {

// The game socket: a UDP socket bound to one endpoint, left in blocking mode.
class ListenSocket {
public:
    ListenSocket() = default;
    ~ListenSocket();
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    // Closes any open socket, then binds. 0 opened, 1 port in use or refused,
    // 2 any other failure; a sentence in `error` when not 0. An empty host binds
    // every IPv4 address; a host with ":" is IPv6.
    int Open(const Endpoint& endpoint, std::string& error);
    void Close();

    bool IsOpen() const { return handle != -1; }

    std::intptr_t handle = -1;  // the system's socket; -1 when closed
    std::uint16_t port = 0;     // the port actually bound; kept after Close
};

// Exclusive use of a data folder by one running server: a lock on the empty
// file ".instancia" inside it. The lock is the open file itself, so it ends
// when the holder releases it or its process ends for any reason; a crashed
// server never leaves a stale lock behind.
class DataLock {
public:
    DataLock() = default;
    ~DataLock();
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

    // Creates the folder when missing and takes the lock without waiting. 0 held,
    // 1 another instance holds it, 2 any other failure (sentence in `error`).
    int Acquire(const std::filesystem::path& folder, std::string& error);
    void Release();

    bool Held() const { return handle != -1; }

    std::intptr_t handle = -1;  // the open lock file; -1 when no lock is held
};

// Collects standard input into lines and recognises the stop word: a line that
// is exactly "parar" once trailing carriage returns and blanks are removed.
// Lines are kept between polls and cut to their first 256 bytes.
struct StopInput {
    std::string line;   // bytes of the current line so far, at most 256
    bool done = false;  // standard input is no pipe, closed or failed: never read again

    static constexpr std::size_t MaxLine = 256;

    // Feeds received bytes; true when a completed line was the stop word.
    bool Feed(const char* bytes, std::size_t count);
    // Reads whatever waits on `input` (a pipe or socket) without blocking, at most
    // 256 bytes per read; true when the stop word arrived. Anything that is not a
    // pipe or socket, an end of input or a read failure sets `done`.
    bool Poll(std::intptr_t input);
};

// Catches the interrupt, termination and hang-up signals so that they raise the
// stop request instead of ending the process.
void InstallStopHandlers();
// Polls standard input for the stop word (never blocks), then reports whether a
// stop was requested. One thread only.
bool StopRequested();
// Raises the stop request; it is never lowered again.
void RequestStop();
// Keeps a write to a closed pipe or socket from ending the process.
void IgnoreBrokenPipe();

// Seconds of a steady clock; only differences between readings mean anything.
double MonotonicSeconds();
// Sleeps the calling thread; zero, negative and not-a-number return at once.
void SleepSeconds(double seconds);

std::uint32_t ProcessId();
// Resident memory of this process in bytes; 0 when unavailable.
std::uint64_t ProcessMemoryBytes();
// Kernel plus user processor time of this process in seconds; -1 when unavailable.
double ProcessCpuSeconds();

// Random bytes from the system generator; false when it failed. Never falls back.
bool SystemEntropy(unsigned char* buffer, std::size_t count);

// The environment as a table of upper-cased names to values: every variable with
// `all`, else only the names starting with "QUORIN_SERVER_". Of two names that
// differ only in case, the later one wins.
std::map<std::string, std::string> ServerEnvironment(bool all);

// The table above built from "NAME=value" entries in order (the OS-free half).
std::map<std::string, std::string> EnvironmentTable(const char* const* entries, bool all);

}  // namespace quorin::server
