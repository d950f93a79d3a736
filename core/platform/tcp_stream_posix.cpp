// POSIX side of the TCP streams: non-blocking sockets, poll() for every bounded
// wait, MSG_NOSIGNAL so a peer that went away never raises SIGPIPE.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core/platform/tcp_socket_io.h"
#include "core/platform/tcp_stream.h"

namespace quorin::core::platform {
namespace {

// The handles stored by this file began as int descriptors, so narrowing them back loses nothing.
int Fd(SocketHandle s) { return static_cast<int>(s); }

// Waits until the one socket can take more bytes (`write`) or has something to
// read, at most `timeoutMs`; a negative time-out does not wait at all.
bool Ready(int fd, bool write, int timeoutMs) {
    pollfd watched{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    for (;;) {
        // poll takes a negative time-out as "wait forever", hence the clamp to 0.
        const int n = ::poll(&watched, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        // An error or hang-up also counts as ready; the send, recv or SO_ERROR query that follows
        // tells which it was.
        return n > 0;
    }
}

// EINPROGRESS is the answer of a non-blocking connect that has started; the other two come from
// send and recv.
bool WouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS; }

bool MakeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // The flags read first are kept, so only O_NONBLOCK changes.
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool ParseIpv4(const std::string& host, std::uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    // inet_pton answers 1 only for a full dotted address; a host name gives 0 and is refused here
    // without any lookup.
    return ::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

std::string Quoted(const std::string& host) { return "\"" + host + "\""; }

}  // namespace

namespace tcp_io {

long long SendSome(SocketHandle socket, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::send(Fd(socket), data, size, MSG_NOSIGNAL);
        if (n > 0) return n;
        if (n < 0 && errno == EINTR) continue;
        // errno means something only after a negative result, so it is looked at only then.
        // SendLine never passes a size of 0, because its text holds at least the line feed.
        return n < 0 && WouldBlock(errno) ? 0 : -1;
    }
}

long long ReceiveSome(SocketHandle socket, char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(Fd(socket), data, size, 0);
        if (n > 0) return n;
        if (n < 0 && errno == EINTR) continue;
        // recv returns 0 when the peer has closed its side. That becomes -1 here, because 0 tells
        // ReadLineWaiting that nothing has arrived yet and the stream may stay open.
        return n < 0 && WouldBlock(errno) ? 0 : -1;
    }
}

bool WaitReady(SocketHandle socket, bool write, int timeoutMs) {
    return Ready(Fd(socket), write, timeoutMs);
}

}  // namespace tcp_io

bool TcpStream::Connect(const std::string& host, std::uint16_t port, int timeoutMs,
                        std::string& error) {
    // This also drops unread bytes, so a line from the old peer cannot surface on the new
    // connection.
    Close();
    refused = false;
    sockaddr_in address;
    if (!ParseIpv4(host, port, address)) {
        error = Quoted(host) + " nao e um endereco IPv4";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        error = "o socket TCP nao abriu";
        return false;
    }
    // Must come before connect, which would otherwise block for as long as the system likes and
    // ignore `timeoutMs`.
    if (!MakeNonBlocking(fd)) {
        ::close(fd);
        error = "o socket TCP nao ficou sem bloqueio";
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        socket = fd;
        return true;
    }
    refused = errno == ECONNREFUSED;
    // A connect interrupted by a signal carries on in the background, so EINTR is waited for like
    // EINPROGRESS instead of calling connect again.
    if (WouldBlock(errno) || errno == EINTR) {
        if (Ready(fd, true, timeoutMs)) {
            int pending = 0;
            socklen_t length = sizeof pending;
            // The socket turns writable when the attempt ends, whether it succeeded or failed;
            // SO_ERROR holds the outcome, 0 meaning connected.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0) {
                if (pending == 0) {
                    socket = fd;
                    return true;
                }
                refused = pending == ECONNREFUSED;
            }
        }
    }
    ::close(fd);
    // A time-out and a refusal share this sentence; callers tell them apart with Refused(), which
    // stays false after a time-out.
    error = "ninguem atende em " + host + ":" + std::to_string(port);
    return false;
}

std::string TcpStream::Peer() const {
    if (!IsOpen()) return {};
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    socklen_t length = sizeof address;
    // The system is asked on each call, so the answer can turn empty once the connection is gone,
    // even while IsOpen() is still true.
    if (::getpeername(Fd(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET) {
        return {};
    }
    char text[22] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return {};
    return text;
}

void TcpStream::Close() {
    if (socket != InvalidSocket) ::close(Fd(socket));
    // Forgetting the handle matters: the system reuses descriptor numbers, and a second close
    // could hit an unrelated file. `refused` is left alone here; Connect resets it.
    socket = InvalidSocket;
    buffer.clear();
}

bool TcpListener::Open(const std::string& host, std::uint16_t wanted, std::string& error) {
    Close();
    sockaddr_in address;
    if (!ParseIpv4(host, wanted, address)) {
        error = Quoted(host) + " nao e um endereco IPv4 desta maquina";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        error = "o socket TCP nao abriu";
        return false;
    }
    // Linux never lets a second socket bind a port that a listener holds, with
    // or without this option; the option only lets a restarted server take its
    // port back while old connections linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const std::string where = "a porta " + host + ":" + std::to_string(wanted);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        error = where + " esta ocupada ou nao e desta maquina";
        return false;
    }
    // Accept relies on the non-blocking mode to return at once when no connection is pending.
    if (::listen(fd, 8) != 0 || !MakeNonBlocking(fd)) {
        ::close(fd);
        error = where + " nao escuta";
        return false;
    }
    sockaddr_in bound;
    std::memset(&bound, 0, sizeof bound);
    socklen_t length = sizeof bound;
    // With a wanted port of 0 the system picks one at bind, and only the socket itself can tell
    // which.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        port = ntohs(bound.sin_port);
    }
    // Stored last, so IsOpen() is true only for a socket that already listens; each failure above
    // closes `fd` itself.
    socket = fd;
    return true;
}

std::unique_ptr<TcpStream> TcpListener::Accept() {
    if (!IsOpen()) return nullptr;
    int fd;
    do {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both
        // flags are requested in the call itself.
        fd = ::accept4(Fd(socket), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // "Nothing pending" and real errors look the same to the caller, and the listener stays open
    // in both cases.
    if (fd < 0) return nullptr;
    return std::make_unique<TcpStream>(static_cast<SocketHandle>(fd));
}

void TcpListener::Close() {
    if (socket != InvalidSocket) ::close(Fd(socket));
    socket = InvalidSocket;
    // Streams already accepted have their own descriptors and live on; only the listening port is
    // given up.
    port = 0;
}

}  // namespace quorin::core::platform
