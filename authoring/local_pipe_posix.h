#pragma once
// Helpers shared by the Linux server and client of the local pipe. Private to
// the channel code; nothing outside authoring/ includes this.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <filesystem>

namespace quorin::core::pipe_posix {

// Fills `address` for the socket file; false when the path does not fit.
bool SocketAddress(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length);

// True when the process at the other end of `fd` runs as our user or as root.
bool PeerIsTrusted(int fd);

// Milliseconds of a steady clock, for write stalls and connect deadlines.
std::uint64_t NowMilliseconds();

}  // namespace quorin::core::pipe_posix
