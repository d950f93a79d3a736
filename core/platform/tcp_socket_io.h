#pragma once
// The three socket calls the OS-free half of the TCP streams is built on; one
// source per operating system defines them. Private to the TCP streams.

#include <cstddef>

#include "core/platform/tcp_stream.h"

namespace quorin::core::platform::tcp_io {

// Sends what the socket takes of [data, data + size) without waiting: the
// count sent (> 0), 0 when the socket is full, -1 when the connection failed.
long long SendSome(SocketHandle socket, const char* data, std::size_t size);

// Receives what has arrived, at most `size` bytes, without waiting: the count
// (> 0), 0 when nothing is there yet, -1 when the peer closed or the
// connection failed.
long long ReceiveSome(SocketHandle socket, char* data, std::size_t size);

// Waits until the socket can take more bytes (`write`) or has something to
// read, at most `timeoutMs`; a negative time-out does not wait at all.
bool WaitReady(SocketHandle socket, bool write, int timeoutMs);

}  // namespace quorin::core::platform::tcp_io
