// Pipe names on Linux: a Unix stream socket in the user's private runtime
// folder stands for the named pipe, so the folder's rights (0700) and the
// socket's (0600) keep other users out, and both ends check the peer's user.

#include "authoring/local_pipe_posix.h"

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "authoring/local_pipe.h"
#include "authoring/process_utilities.h"

namespace quorin::core {

std::filesystem::path PipePath(const std::string& name, std::string& error) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        error = "o nome de pipe \"" + name + "\" nao e valido.";
        return {};
    }
    std::filesystem::path folder = PrivateRuntimeFolder(error);
    if (folder.empty()) return {};
    std::filesystem::path path = folder / name;
    sockaddr_un address{};
    socklen_t length = 0;
    if (!pipe_posix::SocketAddress(path, address, length)) {
        error = "o caminho do pipe " + name + " e longo demais para o sistema.";
        return {};
    }
    return path;
}

namespace pipe_posix {

bool SocketAddress(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length) {
    const std::string& text = path.native();
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.data(), text.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    return true;
}

bool PeerIsTrusted(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return false;
    }
    return peer.uid == ::geteuid() || peer.uid == 0;
}

std::uint64_t NowMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000u +
           static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
}

}  // namespace pipe_posix
}  // namespace quorin::core
