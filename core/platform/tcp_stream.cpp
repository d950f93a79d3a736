// The OS-free half of the TCP streams: moving a stream, and cutting lines out
// of the receive buffer.

#include "core/platform/tcp_stream.h"

#include <utility>

namespace quorin::core::platform {

TcpStream::~TcpStream() { Close(); }

TcpStream::TcpStream(TcpStream&& other) noexcept
    : socket(std::exchange(other.socket, InvalidSocket)), buffer(std::move(other.buffer)) {
    other.buffer.clear();
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        Close();
        socket = std::exchange(other.socket, InvalidSocket);
        buffer = std::move(other.buffer);
        other.buffer.clear();
    }
    return *this;
}

TcpListener::~TcpListener() { Close(); }

}  // namespace quorin::core::platform
