#pragma once
// For suites that put a FIFO where a program expects a settings or list file
// (POSIX only): a reader that opens it in the plain way waits for a writer
// for ever, so every wait here is bounded and, when it runs out, a writer is
// attached for a moment, which gives the blocked reader its end of file and
// lets the suite fail instead of hanging.

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>
#include <utility>

namespace quorin::test {

// Makes the folders on the way and a FIFO at `path`; false when it fails.
inline bool MakeFifo(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// Opens the FIFO for writing without waiting and closes it again: a reader
// blocked in its open returns, and reads the end of the file.
inline void ReleaseFifoReaders(const std::filesystem::path& fifo) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
}

// Runs `call` on another thread; true when it returned within `seconds`.
// When it did not, the FIFO's readers are released until it returns, so the
// caller always gets its result in `out`.
template <typename Result, typename Call>
bool ReturnsBesideFifo(const std::filesystem::path& fifo, Call call, Result& out,
                       double seconds = 10.0) {
    std::future<Result> running = std::async(std::launch::async, std::move(call));
    const auto limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    const bool returned = running.wait_for(limit) == std::future_status::ready;
    while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        ReleaseFifoReaders(fifo);
    out = running.get();
    return returned;
}

}  // namespace quorin::test

#endif
