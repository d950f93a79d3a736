// Linux side of the local pipe server: one listening Unix socket, accepted
// connections read and written without blocking from the owner's Poll.

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "authoring/line_channel.h"
#include "authoring/local_pipe.h"
#include "authoring/local_pipe_posix.h"

namespace quorin::core {
namespace {

// Serves several clients without threads through Poll, which accepts, then reads and writes each
// connection in turn, then accepts again. Open has to succeed first; Poll does nothing otherwise.
// Received lines go out as messages tagged with a connection id, and Send uses that id to queue a
// reply that a later Poll writes. Send and Drop only set flags or queue bytes; connections are
// removed in Poll and in TearDown, which Open, Close and the destructor share.
constexpr std::size_t ServerReadChunkBytes = 65536;
// One Poll takes at most 64 * 65536 = 4194304 bytes from a connection, so a busy client cannot
// hold up the others; the rest stays in the socket.
constexpr int MaxStepsPerPoll = 64;

struct Connection {
    int fd = -1;
    std::int32_t id = 0;
    bool dropping = false;
    // Set when the client let more than MaxQueuedBytes pile up unread.
    bool overflowed = false;
    std::string incoming;
    std::string in_flight;
    std::size_t in_flight_sent = 0;
    std::deque<std::string> outgoing;
    // Bytes accepted by Send and not yet taken by the socket, the unsent part of in_flight
    // included. Two 9-byte lines make 20 with their LFs; after the socket takes 4, 16 are left.
    std::size_t queued_bytes = 0;

    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

struct LocalPipeServer::Impl {
    std::string name;
    std::filesystem::path path;
    // Identity of the socket file we bound, so Close never unlinks a successor's.
    dev_t bound_device = 0;
    ino_t bound_inode = 0;
    int listener = -1;
    std::vector<std::unique_ptr<Connection>> connections;
    std::int32_t max_connections = 4;
    // Not reset by TearDown or Open, so an id kept from before a reopen cannot match a new client.
    std::int32_t next_id = 1;
    bool open = false;
    // One read buffer for every connection: Poll runs once per frame.
    std::string buffer;

    void TearDown() {
        connections.clear();
        // Only a server that finished Open has a listener, so a failed Open never touches the file
        // of the live server that made it fail.
        if (listener >= 0) {
            ::close(listener);
            listener = -1;
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && st.st_dev == bound_device &&
                st.st_ino == bound_inode) {
                ::unlink(path.c_str());
            }
        }
        open = false;
    }

    void Accept() {
        for (;;) {
            std::int32_t connected = static_cast<std::int32_t>(connections.size());
            // Clients over the limit are left in the listen queue and taken when a slot is free;
            // dropping connections still hold theirs.
            if (connected >= max_connections) return;
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            if (!pipe_posix::PeerIsTrusted(fd)) {
                ::close(fd);
                continue;
            }
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->id = next_id++;
            connections.push_back(std::move(c));
        }
    }

    // False when the connection is lost.
    bool Read(Connection& c, std::vector<Message>& messages) {
        if (buffer.size() != ServerReadChunkBytes) buffer.resize(ServerReadChunkBytes);
        for (int step = 0; step < MaxStepsPerPoll; ++step) {
            const ssize_t got = ::recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            if (got == 0) return false;
            c.incoming.append(buffer.data(), static_cast<std::size_t>(got));
            std::vector<std::string> lines;
            if (!TakeLines(c.incoming, lines)) return false;
            // Input of a dropping client is read and thrown away, so its end is still noticed.
            if (c.dropping) continue;
            for (std::string& line : lines) messages.push_back(Message{c.id, std::move(line)});
        }
        return true;
    }

    // False when the connection is lost.
    bool Write(Connection& c) {
        for (int step = 0; step < MaxStepsPerPoll; ++step) {
            if (c.in_flight_sent == c.in_flight.size()) {
                c.in_flight.clear();
                c.in_flight_sent = 0;
                if (c.outgoing.empty()) return true;
                c.in_flight = std::move(c.outgoing.front());
                c.outgoing.pop_front();
            }
            const ssize_t put =
                ::send(c.fd, c.in_flight.data() + c.in_flight_sent,
                       c.in_flight.size() - c.in_flight_sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            c.in_flight_sent += static_cast<std::size_t>(put);
            c.queued_bytes -= static_cast<std::size_t>(put);
        }
        return true;
    }
};

LocalPipeServer::LocalPipeServer() : impl_(std::make_unique<Impl>()) {}

LocalPipeServer::~LocalPipeServer() { impl_->TearDown(); }

bool LocalPipeServer::Open(const std::string& name, std::string& error,
                           std::int32_t max_connections) {
    Impl& s = *impl_;
    // Must come before name and path change: TearDown needs the old path to remove the old socket
    // file.
    s.TearDown();
    s.name = name;
    s.max_connections = max_connections > 0 ? max_connections : 1;

    std::string problem;
    s.path = PipePath(name, problem);
    if (s.path.empty()) {
        error = "o pipe " + name + " nao abriu (" + problem + ")";
        return false;
    }
    sockaddr_un address{};
    socklen_t length = 0;
    pipe_posix::SocketAddress(s.path, address, length);

    // A socket file left by a server that died is taken over; one that still
    // answers belongs to a live server and makes this Open fail.
    struct stat st {};
    if (::lstat(s.path.c_str(), &st) == 0) {
        // Doubt counts as live. A file that is no socket, a probe that cannot be made and a full
        // backlog all leave this true; only a refused connect clears it.
        bool live = true;
        if (S_ISSOCK(st.st_mode)) {
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (probe >= 0) {
                if (::connect(probe, reinterpret_cast<sockaddr*>(&address), length) != 0 &&
                    errno == ECONNREFUSED) {
                    live = false;
                }
                ::close(probe);
            }
        }
        // bind fails on an existing path, so the stale file has to go; the short circuit leaves a
        // live server's file alone.
        if (live || ::unlink(s.path.c_str()) != 0) {
            error = "o pipe " + name + " nao abriu (" + SystemMessage(EADDRINUSE) + ")";
            return false;
        }
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = "o pipe " + name + " nao abriu (" +
                SystemMessage(static_cast<std::uint32_t>(errno)) + ")";
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        // Saved first because close may change errno.
        const int code = errno;
        ::close(fd);
        error = "o pipe " + name + " nao abriu (" +
                SystemMessage(static_cast<std::uint32_t>(code)) + ")";
        return false;
    }
    // The folder is already owner-only; the socket's own rights say so too.
    if (::chmod(s.path.c_str(), 0600) != 0 || ::lstat(s.path.c_str(), &st) != 0 ||
        ::listen(fd, s.max_connections) != 0) {
        // errno is from the first call of the chain that failed. bind made the file, so it is
        // removed again.
        const int code = errno;
        ::close(fd);
        ::unlink(s.path.c_str());
        error = "o pipe " + name + " nao aceita conexao (" +
                SystemMessage(static_cast<std::uint32_t>(code)) + ")";
        return false;
    }
    // st was refilled after bind, so this is the new socket's identity and not that of the stale
    // file.
    s.bound_device = st.st_dev;
    s.bound_inode = st.st_ino;
    s.listener = fd;
    s.open = true;
    return true;
}

bool LocalPipeServer::IsOpen() const { return impl_->open; }

std::vector<int> LocalPipeServer::Handles() const {
    std::vector<int> handles;
    if (impl_->listener >= 0) handles.push_back(impl_->listener);
    // The descriptors stay owned here; Poll, Open and Close may close them, so fetch the list
    // again after those calls.
    for (const auto& c : impl_->connections) handles.push_back(c->fd);
    return handles;
}

const std::string& LocalPipeServer::Name() const { return impl_->name; }

std::int32_t LocalPipeServer::Connections() const {
    return static_cast<std::int32_t>(impl_->connections.size());
}

void LocalPipeServer::Poll(std::vector<Message>& messages, std::vector<std::int32_t>& lost) {
    Impl& s = *impl_;
    if (!s.open) return;
    s.Accept();
    // i moves on only when the connection stays, since erase shifts the next one into its place.
    for (std::size_t i = 0; i < s.connections.size();) {
        Connection& c = *s.connections[i];
        bool alive = !c.overflowed;
        if (alive) alive = s.Read(c, messages);
        if (alive) alive = s.Write(c);
        if (!alive) {
            // The id is read before erase destroys c. A dropping client ends without a report.
            if (!c.dropping) lost.push_back(c.id);
            s.connections.erase(s.connections.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (c.dropping && c.outgoing.empty() && c.in_flight_sent == c.in_flight.size()) {
            s.connections.erase(s.connections.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    // Connections that ended above make room for clients waiting to be taken.
    s.Accept();
}

bool LocalPipeServer::Send(std::int32_t connection, const std::string& line) {
    for (auto& c : impl_->connections) {
        if (c->id != connection) continue;
        if (c->dropping || c->overflowed) return false;
        // The 1 is the LF. With 67108860 bytes queued, a 3-byte line just fits the limit of
        // 67108864, while a 4-byte line makes 67108865 and is refused.
        if (c->queued_bytes + line.size() + 1 > MaxQueuedBytes) {
            // Only marked here; the next Poll closes the connection and reports it lost, unless
            // Drop was called in between.
            c->overflowed = true;
            return false;
        }
        std::string bytes = FramedLine(line);
        c->queued_bytes += bytes.size();
        c->outgoing.push_back(std::move(bytes));
        return true;
    }
    return false;
}

void LocalPipeServer::Drop(std::int32_t connection) {
    for (auto& c : impl_->connections) {
        // Queued lines still go out on later Polls; an unknown id changes nothing.
        if (c->id == connection) c->dropping = true;
    }
}

void LocalPipeServer::Close() { impl_->TearDown(); }

}  // namespace quorin::core
