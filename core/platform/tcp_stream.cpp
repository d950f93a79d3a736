// The OS-free half of the TCP streams: moving a stream, sending whole lines and
// cutting lines out of the receive buffer, over the per-OS socket calls.

#include "core/platform/tcp_stream.h"

#include <utility>

#include "core/platform/tcp_socket_io.h"

namespace quorin::core::platform {

// Close is defined once per operating system and skips a handle equal to InvalidSocket, so
// destroying a moved-from stream closes nothing.
TcpStream::~TcpStream() { Close(); }

TcpStream::TcpStream(TcpStream&& other) noexcept
    : socket(std::exchange(other.socket, InvalidSocket)), buffer(std::move(other.buffer)) {
    // A moved-from string has unspecified content, so the source is emptied explicitly.
    other.buffer.clear();
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        // The old socket goes first: once its handle is overwritten, nothing could close it.
        Close();
        socket = std::exchange(other.socket, InvalidSocket);
        buffer = std::move(other.buffer);
        other.buffer.clear();
    }
    return *this;
}

bool TcpStream::SendLine(const std::string& text, int timeoutMs) {
    if (!IsOpen()) return false;
    const std::string whole = text + "\n";
    std::size_t sent = 0;
    while (sent < whole.size()) {
        const long long n = tcp_io::SendSome(socket, whole.data() + sent, whole.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // Each stall gets the whole time-out again: the limit is per wait.
        if (n == 0 && tcp_io::WaitReady(socket, true, timeoutMs)) continue;
        // Part of the line may already be out, and the next line would be glued to that fragment,
        // so the stream cannot stay open.
        Close();
        return false;
    }
    return true;
}

namespace {

// Milliseconds left before `deadline`, rounded up so a wait never ends just
// short of it; 0 once it has passed.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    // With 0.3 ms left this gives 1; rounding down would give 0, which ReadLineWaiting takes as
    // expired.
    const long long ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

}  // namespace

bool TcpStream::ReadLine(std::string& line, int timeoutMs) {
    return ReadLineWaiting(line, timeoutMs, nullptr);
}

bool TcpStream::ReadLineBy(std::string& line, std::chrono::steady_clock::time_point deadline) {
    // The 1 is never waited for: it only marks the time-out as positive, so the loop goes on after
    // its first pass and takes its waits from the deadline.
    return ReadLineWaiting(line, 1, &deadline);
}

bool TcpStream::ReadLineWaiting(std::string& line, int timeoutMs,
                                const std::chrono::steady_clock::time_point* deadline) {
    if (!IsOpen()) return false;
    for (int pass = 0;; ++pass) {
        const std::size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            std::size_t length = end;
            if (length > 0 && buffer[length - 1] == '\r') --length;
            line.assign(buffer, 0, length);
            // Only the line and its line feed go: "a\r\nb" yields "a" and keeps "b" for the next
            // call.
            buffer.erase(0, end + 1);
            return true;
        }
        // Tested before each receive, so the buffer never grows past 8192 + 1024 bytes.
        if (buffer.size() > MaxPending) {
            Close();
            return false;
        }
        // Without a time-out, one call receives at most one chunk. A 3000-byte line that has fully
        // arrived takes three calls: the buffer holds 1024, then 2048, then all of it, and the
        // third call returns the line.
        if (timeoutMs <= 0 && pass != 0) return false;
        int wait = timeoutMs;
        if (deadline && pass != 0) {
            wait = RemainingMs(*deadline);
            if (wait == 0) return false;
        }
        // The first pass only polls, so data already here is taken even when the deadline has
        // passed; finding nothing then leads to a real wait in the next pass.
        if (!tcp_io::WaitReady(socket, false, pass == 0 ? 0 : wait)) {
            if (pass == 0 && timeoutMs > 0) continue;
            return false;
        }
        char chunk[1024];
        const long long n = tcp_io::ReceiveSome(socket, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return false;
        } else {
            Close();
            return false;
        }
    }
}

TcpListener::~TcpListener() { Close(); }

}  // namespace quorin::core::platform
