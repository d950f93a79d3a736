#pragma once
// Newline-framed TCP streams for the administration protocol: one connected
// stream, and a listener that hands out accepted ones. Every socket is
// non-blocking and every wait is bounded by the caller's time-out, so a loop can
// poll a listener and many streams without ever stalling. A stream that fails
// in any way closes itself; its owner only has to ask whether it is still open.
// Only dotted IPv4 addresses are taken; no name is ever looked up.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace quorin::core::platform {

// The system's socket handle; -1 is the closed value.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle InvalidSocket = -1;

// One connected TCP stream. Moved, never copied; one thread at a time.
class TcpStream {
public:
    TcpStream() = default;
    // Adopts an already connected, non-blocking socket (used by the listener).
    explicit TcpStream(SocketHandle adopted) : socket(adopted) {}
    ~TcpStream();
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Drops any current connection, then connects to `host` (dotted IPv4) and
    // `port`, waiting at most `timeoutMs`. False with a Portuguese sentence in
    // `error`; the stream is closed then.
    bool Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string& error);
    // Sends `text` and one line feed, waiting at most `timeoutMs` each time the
    // socket is full. Any failure closes the stream.
    bool SendLine(const std::string& text, int timeoutMs);
    // The next complete line without its line feed (and one carriage return
    // before it). A time-out of 0 or less only takes what has arrived; a positive
    // one waits at most that long for each further piece. False on time-out (the
    // stream stays open) and when the peer closed, the connection failed or more
    // than 8192 bytes came without a line end (the stream is closed then).
    bool ReadLine(std::string& line, int timeoutMs);
    // As ReadLine with a positive time-out, except that the whole line has one
    // deadline: each wait gets only what remains of it, so a peer that trickles
    // bytes cannot hold the caller past it. False once it has passed (the
    // stream stays open) and in the cases where ReadLine closes the stream.
    bool ReadLineBy(std::string& line, std::chrono::steady_clock::time_point deadline);
    // The peer's dotted IPv4 address without the port; empty when closed or unknown.
    std::string Peer() const;
    // Closes the socket and forgets unread bytes; harmless when already closed.
    void Close();

    bool IsOpen() const { return socket != InvalidSocket; }
    // The last Connect failed because the peer's machine answered that nothing
    // listens on that port (as opposed to no answer at all).
    bool Refused() const { return refused; }

    // Longest run of bytes without a line end that a reader keeps.
    static constexpr std::size_t MaxPending = 8192;

private:
    // The shared loop: waits `timeoutMs` each time, or only what remains
    // before `*deadline` when one is given.
    bool ReadLineWaiting(std::string& line, int timeoutMs,
                         const std::chrono::steady_clock::time_point* deadline);

    SocketHandle socket = InvalidSocket;
    std::string buffer;  // received bytes not yet handed out as lines
    bool refused = false;
};

// A non-blocking listening socket on one IPv4 address of this machine, with the
// address and port held exclusively.
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Closes any current socket, then binds and listens (backlog 8). Port 0 asks
    // the system for a free port; `Port()` tells which. False with a sentence.
    bool Open(const std::string& host, std::uint16_t port, std::string& error);
    // The next pending connection as a non-blocking stream, or null when none is
    // pending, on any error and when closed. Never waits.
    std::unique_ptr<TcpStream> Accept();
    void Close();

    bool IsOpen() const { return socket != InvalidSocket; }
    // The port actually bound; 0 when closed.
    std::uint16_t Port() const { return port; }

private:
    SocketHandle socket = InvalidSocket;
    std::uint16_t port = 0;
};

}  // namespace quorin::core::platform
