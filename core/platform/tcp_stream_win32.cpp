// Windows side of the TCP streams: Winsock sockets made non-blocking and not
// inheritable, WSAPoll for every bounded wait (select for the end of a
// connect, which WSAPoll does not report reliably), and SO_EXCLUSIVEADDRUSE
// so no other socket can bind over a listener's port.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "core/platform/tcp_socket_io.h"
#include "core/platform/tcp_stream.h"

namespace quorin::core::platform {
namespace {

// SOCKET is unsigned and INVALID_SOCKET has all bits set, so it converts to and from the -1 of
// InvalidSocket unchanged.
SOCKET Sock(SocketHandle s) { return static_cast<SOCKET>(s); }

// Winsock is started once for the process and left running to its end.
bool WinsockReady() {
    // A static local is initialised once even when several threads arrive together. The result is
    // kept, so after a failed start every later call also returns false and no socket is created.
    static const bool ready = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

bool Ready(SOCKET s, bool write, int timeoutMs) {
    WSAPOLLFD watched{};
    watched.fd = s;
    watched.events = write ? POLLWRNORM : POLLRDNORM;
    // A negative time-out would make WSAPoll wait indefinitely, hence the clamp to 0.
    const int n = ::WSAPoll(&watched, 1, timeoutMs < 0 ? 0 : timeoutMs);
    // An error or hang-up on the socket also counts as ready and shows up in the next send or
    // recv; a failed WSAPoll call counts as not ready.
    return n > 0;
}

// Unlike POSIX, a non-blocking connect that has started reports WSAEWOULDBLOCK here, the same code
// that send and recv use.
bool WouldBlock(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }

bool MakeNonBlocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

SOCKET NewSocket() {
    // The flag is given at creation, so there is no moment at which a child process could inherit
    // the handle and keep the connection or port open.
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

bool ParseIpv4(const std::string& host, std::uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (host.find('\0') != std::string::npos) return false;
    return ::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

std::string Quoted(const std::string& host) { return "\"" + host + "\""; }

// Waits for a started connect to finish; true only when it succeeded.
bool ConnectFinished(SOCKET s, int timeoutMs) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    // Winsock reports a failed connect in the exception set, not as writable; without this set a
    // refusal would look like a time-out.
    FD_SET(s, &failed);
    timeval wait{};
    const int ms = timeoutMs < 0 ? 0 : timeoutMs;
    // 2500 ms becomes 2 s and 500000 microseconds.
    wait.tv_sec = ms / 1000;
    wait.tv_usec = (ms % 1000) * 1000;
    // Winsock ignores the first argument. A result of 0 is the time-out and a negative one an
    // error; both count as not connected.
    if (::select(0, nullptr, &writable, &failed, &wait) <= 0) return false;
    if (FD_ISSET(s, &failed)) return false;
    int pending = 0;
    int length = sizeof pending;
    return ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) == 0 &&
           pending == 0;
}

}  // namespace

namespace tcp_io {

long long SendSome(SocketHandle socket, const char* data, std::size_t size) {
    // send takes an int count: a larger buffer goes over in several calls.
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    // Windows has no SIGPIPE, so no flag is needed against it; a vanished peer is just an error
    // code.
    const int n = ::send(Sock(socket), data, chunk, 0);
    if (n > 0) return n;
    // The error code is kept per thread and later Winsock calls may replace it, so it is read
    // straight after the failure.
    return n < 0 && WouldBlock(::WSAGetLastError()) ? 0 : -1;
}

long long ReceiveSome(SocketHandle socket, char* data, std::size_t size) {
    // `size` must fit an int; ReadLineWaiting asks for 1024 bytes at a time.
    const int n = ::recv(Sock(socket), data, static_cast<int>(size), 0);
    if (n > 0) return n;
    // A result of 0 means the peer closed its side and becomes -1, which makes ReadLineWaiting
    // close the stream.
    return n < 0 && WouldBlock(::WSAGetLastError()) ? 0 : -1;
}

bool WaitReady(SocketHandle socket, bool write, int timeoutMs) {
    return Ready(Sock(socket), write, timeoutMs);
}

}  // namespace tcp_io

bool TcpStream::Connect(const std::string& host, std::uint16_t port, int timeoutMs,
                        std::string& error) {
    // Unread bytes of the previous connection go too, so they cannot be mixed with the new peer's
    // lines.
    Close();
    refused = false;
    sockaddr_in address;
    if (!ParseIpv4(host, port, address)) {
        error = Quoted(host) + " nao e um endereco IPv4";
        return false;
    }
    // Winsock must be started before any socket is made; a failed start and a failed creation end
    // in the same error.
    const SOCKET s = WinsockReady() ? NewSocket() : INVALID_SOCKET;
    if (s == INVALID_SOCKET) {
        error = "o socket TCP nao abriu";
        return false;
    }
    // connect has to return at once for `timeoutMs` to apply, so the mode is set first.
    if (!MakeNonBlocking(s)) {
        ::closesocket(s);
        error = "o socket TCP nao ficou sem bloqueio";
        return false;
    }
    // ConnectFinished runs only when connect reported that it is still under way; any other error
    // goes straight to the failure path.
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        (WouldBlock(::WSAGetLastError()) && ConnectFinished(s, timeoutMs))) {
        socket = static_cast<SocketHandle>(s);
        return true;
    }
    int pending = 0;
    int length = sizeof pending;
    // A refusal can come from connect itself or arrive later. For the later case ConnectFinished
    // returns on the exception set without reading SO_ERROR, so the code is still there to be
    // read. After a plain time-out neither test matches and `refused` is false.
    refused =
        ::WSAGetLastError() == WSAECONNREFUSED ||
        (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) == 0 &&
         pending == WSAECONNREFUSED);
    ::closesocket(s);
    error = "ninguem atende em " + host + ":" + std::to_string(port);
    return false;
}

std::string TcpStream::Peer() const {
    if (!IsOpen()) return {};
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    int length = sizeof address;
    // Fails when the socket is no longer connected, which gives an empty address even though the
    // handle is still held.
    if (::getpeername(Sock(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET) {
        return {};
    }
    char text[22] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return {};
    return text;
}

void TcpStream::Close() {
    // A socket handle must be released with closesocket, not with the C runtime's close.
    if (socket != InvalidSocket) ::closesocket(Sock(socket));
    // Handle values are reused, so a second Close must not find the old one. `refused` survives,
    // which lets a caller ask Refused() after a failed Connect.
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
    const SOCKET s = WinsockReady() ? NewSocket() : INVALID_SOCKET;
    if (s == INVALID_SOCKET) {
        error = "o socket TCP nao abriu";
        return false;
    }
    // Without it Windows lets another socket that asks for address reuse
    // bind the same port and take our clients.
    const BOOL one = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                 sizeof one);
    const std::string where = "a porta " + host + ":" + std::to_string(wanted);
    // The exclusive option set above counts only when it is in place before bind.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(s);
        error = where + " esta ocupada ou nao e desta maquina";
        return false;
    }
    // The listener is made non-blocking here so that Accept never waits.
    if (::listen(s, 8) != 0 || !MakeNonBlocking(s)) {
        ::closesocket(s);
        error = where + " nao escuta";
        return false;
    }
    sockaddr_in bound;
    std::memset(&bound, 0, sizeof bound);
    int length = sizeof bound;
    // Reads back the port the system chose when `wanted` was 0; otherwise it equals `wanted`.
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        port = ntohs(bound.sin_port);
    }
    // Handed over only when everything has worked, so a failed Open leaves the listener closed
    // with port 0.
    socket = static_cast<SocketHandle>(s);
    return true;
}

std::unique_ptr<TcpStream> TcpListener::Accept() {
    if (!IsOpen()) return nullptr;
    // accept takes no flags, so the mode and the inheritance setting are applied to the new socket
    // afterwards, before a stream takes ownership of it.
    const SOCKET s = ::accept(Sock(socket), nullptr, nullptr);
    if (s == INVALID_SOCKET) return nullptr;
    // An accepted socket inherits the listener's non-blocking mode; it is set
    // again so a stream never depends on that.
    if (!MakeNonBlocking(s)) {
        ::closesocket(s);
        return nullptr;
    }
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return std::make_unique<TcpStream>(static_cast<SocketHandle>(s));
}

void TcpListener::Close() {
    if (socket != InvalidSocket) ::closesocket(Sock(socket));
    socket = InvalidSocket;
    // Keeps Port() at 0 while closed; accepted streams own separate sockets and are not affected.
    port = 0;
}

}  // namespace quorin::core::platform
