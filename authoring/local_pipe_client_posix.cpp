// Linux side of the local pipe client: a non-blocking Unix socket; writes go
// out as far as the socket takes them on every Send and Receive, reads take
// only what is already waiting.

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "authoring/line_channel.h"
#include "authoring/local_pipe.h"
#include "authoring/local_pipe_posix.h"
#include "authoring/process_utilities.h"

namespace quorin::core {
namespace {

// Carries lines to and from the editor over one socket, driven wholly by the owner's calls.
// Connect must succeed first; Send frames a line, queues it and pumps, and Receive pumps again
// before it reads, so a line the socket could not take goes out on later passes. Received bytes
// gather in incoming, where TakeLines cuts them. A failed pump, a failed or ended read and an
// oversize line each close the socket and empty the queues, so the owner has to call Connect
// again.
constexpr std::size_t ReadChunkBytes = 1048576;
constexpr int MaxStepsPerPump = 64;
// A write that makes no progress for this long means the editor stopped reading.
constexpr std::uint64_t WriteStallMilliseconds = 30000;
// How often Connect looks again while every slot of the server is taken.
constexpr int BusyRetryMilliseconds = 5;

}  // namespace

struct LocalPipeClient::Impl {
    int fd = -1;
    std::string incoming;
    std::string in_flight;
    // Bytes of in_flight already taken: of a 100-byte line with 60 accepted, the next send offers
    // the 40 bytes from offset 60.
    std::size_t in_flight_sent = 0;
    std::deque<std::string> outgoing;
    std::uint64_t write_started = 0;
    // Kept between calls: Receive runs on every pass of the owner's loop.
    std::string buffer;

    // Also clears the half-read and the half-sent line, which would corrupt the framing if a later
    // connection carried them on. A second call leaves the descriptor alone because fd is -1 by
    // then.
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        incoming.clear();
        in_flight.clear();
        in_flight_sent = 0;
        outgoing.clear();
    }

    // Writes without waiting; false when the write side has failed or stalled.
    bool Pump() {
        // Lines the socket takes whole use one step each, so a call sends at most 64 of them and
        // leaves the rest queued.
        for (int step = 0; step < MaxStepsPerPump; ++step) {
            if (in_flight_sent == in_flight.size()) {
                in_flight.clear();
                in_flight_sent = 0;
                if (outgoing.empty()) return true;
                in_flight = std::move(outgoing.front());
                outgoing.pop_front();
                // The stall clock starts when a line is picked up, so time spent idle with an
                // empty queue never counts.
                write_started = pipe_posix::NowMilliseconds();
            }
            const ssize_t put =
                ::send(fd, in_flight.data() + in_flight_sent, in_flight.size() - in_flight_sent,
                       MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
                // A full socket is no failure until 30000 ms have gone by since the last accepted
                // bytes or the pickup of this line.
                return pipe_posix::NowMilliseconds() - write_started < WriteStallMilliseconds;
            }
            if (put > 0) write_started = pipe_posix::NowMilliseconds();
            in_flight_sent += static_cast<std::size_t>(put);
        }
        return true;
    }
};

LocalPipeClient::LocalPipeClient() : impl_(std::make_unique<Impl>()) {}

LocalPipeClient::~LocalPipeClient() { impl_->Close(); }

bool LocalPipeClient::Connect(const std::string& name, std::int32_t timeout_ms,
                              std::string& error) {
    Impl& c = *impl_;
    c.Close();
    std::string problem;
    const std::filesystem::path path = PipePath(name, problem);
    if (path.empty()) {
        error = "o editor em " + name + " nao aceitou a conexao (" + problem + ")";
        return false;
    }
    sockaddr_un address{};
    socklen_t length = 0;
    // The result needs no check: PipePath gave the path out only after the same conversion had
    // succeeded.
    pipe_posix::SocketAddress(path, address, length);
    const std::uint64_t deadline =
        pipe_posix::NowMilliseconds() + static_cast<std::uint64_t>(std::max(timeout_ms, 0));

    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = "o editor em " + name + " nao aceitou a conexao (" +
                    SystemMessage(static_cast<std::uint32_t>(errno)) + ")";
            return false;
        }
        int code = 0;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) code = errno;
        if (code == 0) {
            if (!pipe_posix::PeerIsTrusted(fd)) {
                ::close(fd);
                error = "o editor em " + name +
                        " pertence a outro usuario; a conexao foi recusada por seguranca";
                return false;
            }
            c.fd = fd;
            return true;
        }
        ::close(fd);
        // A socket file whose server is gone answers "refused": nobody listens.
        if (code == ENOENT || code == ECONNREFUSED) {
            error = "nenhum editor escuta em " + name;
            return false;
        }
        const std::uint64_t now = pipe_posix::NowMilliseconds();
        // EAGAIN from a Unix socket's connect means the listener's backlog is full. With 12 ms
        // left the pauses asked for are at most 5, 5 and 2 ms, and each retry uses a new socket.
        if (code == EAGAIN && now < deadline) {
            SleepMilliseconds(
                static_cast<int>(std::min<std::uint64_t>(deadline - now, BusyRetryMilliseconds)));
            continue;
        }
        error = "o editor em " + name + " nao aceitou a conexao (" +
                SystemMessage(static_cast<std::uint32_t>(code)) + ")";
        return false;
    }
}

bool LocalPipeClient::Connected() const { return impl_->fd >= 0; }

int LocalPipeClient::Handle() const { return impl_->fd; }

void LocalPipeClient::Close() { impl_->Close(); }

bool LocalPipeClient::Send(const std::string& line, std::string& error) {
    Impl& c = *impl_;
    if (c.fd < 0) {
        error = "sem conexao com o editor";
        return false;
    }
    std::string bytes = FramedLine(line);
    c.outgoing.push_back(std::move(bytes));
    // True means the line is queued, not that it has left.
    if (c.Pump()) return true;
    error = "a conexao com o editor caiu";
    c.Close();
    return false;
}

bool LocalPipeClient::Receive(std::vector<std::string>& lines, std::string& error) {
    Impl& c = *impl_;
    if (c.fd < 0) {
        error = "sem conexao com o editor";
        return false;
    }
    if (!c.Pump()) {
        error = "o editor parou de ler o que foi mandado";
        c.Close();
        return false;
    }
    if (c.buffer.size() != ReadChunkBytes) c.buffer.resize(ReadChunkBytes);
    for (;;) {
        const ssize_t got = ::recv(c.fd, c.buffer.data(), c.buffer.size(), MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The socket is drained, the normal way out; an unfinished line stays in incoming for
            // the next call.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        }
        // Zero is the peer's orderly end; other errors fall through to here as well.
        if (got <= 0) {
            error = "a conexao com o editor caiu";
            c.Close();
            return false;
        }
        c.incoming.append(c.buffer.data(), static_cast<std::size_t>(got));
        if (!TakeLines(c.incoming, lines)) {
            error = "o editor mandou uma linha grande demais";
            c.Close();
            return false;
        }
    }
}

}  // namespace quorin::core
