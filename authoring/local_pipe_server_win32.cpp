// Windows side of the local pipe server: instances of one named pipe, every
// operation overlapped and advanced from the owner's Poll without waiting.
// The pipe's protected access list admits only the system and the user who
// runs the server; remote clients are rejected by the pipe itself.

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "authoring/line_channel.h"
#include "authoring/local_pipe.h"
#include "authoring/local_pipe_win32.h"

namespace quorin::core {
namespace {

// Size of each instance's read buffer, and the size asked of the system for the pipe's own buffers
// in both directions.
constexpr DWORD BufferBytes = 65536;
// Starting an operation and collecting it are separate steps, so 64 steps move at most 32 buffers:
// 32 x 65536 bytes, 2 MiB, per direction and visit. The cap keeps one busy client from holding up
// the others.
constexpr int MaxStepsPerPoll = 64;

}  // namespace

struct LocalPipeServer::Impl {
    // One pipe instance and the client on it. It goes from connecting to connected and leaves the
    // list only by being erased, which tears it down.
    struct Instance {
        HANDLE pipe = INVALID_HANDLE_VALUE;
        OVERLAPPED connect_io{};
        OVERLAPPED read_io{};
        OVERLAPPED write_io{};
        // connecting, reading and writing each mean that the matching record belongs to an
        // operation not yet collected. TearDown waits on exactly those, so a flag must be set
        // whenever its operation starts.
        bool connecting = false;
        bool connected = false;
        bool reading = false;
        bool writing = false;
        // Set by Drop. Queued lines still go out and input is read but discarded; Poll erases the
        // instance once nothing is left to write.
        bool dropping = false;
        // Set when the client let more than MaxQueuedBytes pile up unread.
        bool overflowed = false;
        std::int32_t id = 0;
        std::vector<char> read_buffer = std::vector<char>(BufferBytes, 0);
        std::string incoming;
        std::string in_flight;
        std::deque<std::string> outgoing;
        // Bytes accepted by Send and not yet reported as written, in outgoing and in_flight
        // together.
        std::size_t queued_bytes = 0;

        // Manual-reset events, one per record, because a connect, a read and a write on the same
        // handle must each be waited for separately.
        Instance() {
            for (OVERLAPPED* io : {&connect_io, &read_io, &write_io})
                io->hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        }
        ~Instance() {
            TearDown();
            for (OVERLAPPED* io : {&connect_io, &read_io, &write_io})
                if (io->hEvent) ::CloseHandle(io->hEvent);
        }
        // The system holds the addresses of the records and the read buffer while operations run,
        // so an instance must stay where it was made. The list therefore stores pointers.
        Instance(const Instance&) = delete;
        Instance& operator=(const Instance&) = delete;

        bool EventsMade() const { return connect_io.hEvent && read_io.hEvent && write_io.hEvent; }

        // The system writes into the records and buffers until each operation
        // has finished: cancel, then wait for every outstanding one.
        void TearDown() {
            if (pipe == INVALID_HANDLE_VALUE) return;
            ::CancelIoEx(pipe, nullptr);
            DWORD ignored = 0;
            if (connecting) ::GetOverlappedResult(pipe, &connect_io, &ignored, TRUE);
            if (reading) ::GetOverlappedResult(pipe, &read_io, &ignored, TRUE);
            if (writing) ::GetOverlappedResult(pipe, &write_io, &ignored, TRUE);
            connecting = reading = writing = false;
            // A dropped connection keeps what was written readable to its end.
            if (connected && !dropping) ::DisconnectNamedPipe(pipe);
            ::CloseHandle(pipe);
            pipe = INVALID_HANDLE_VALUE;
        }
    };

    std::string name;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
    std::vector<std::unique_ptr<Instance>> instances;
    std::int32_t max_connections = 4;
    // Open does not reset this, so an id kept from before a reopen does not name a new connection.
    std::int32_t next_id = 1;
    bool open = false;
    // True until one pipe has been created since Open; that creation carries the flag that fails
    // when the name already exists.
    bool first_instance = true;

    ~Impl() {
        instances.clear();
        if (descriptor) ::LocalFree(descriptor);
    }

    // Adds one instance and starts waiting for its client. On failure the local pointer destroys
    // the half-made instance and the list stays as it was.
    bool Listen(std::string& error) {
        auto instance = std::make_unique<Instance>();
        std::string problem;
        const std::filesystem::path path = PipePath(name, problem);
        if (path.empty()) {
            error = "o pipe " + name + " nao abriu (" + problem + ")";
            return false;
        }
        if (!instance->EventsMade()) {
            error = "o pipe " + name + " nao abriu (" + SystemMessage(::GetLastError()) + ")";
            return false;
        }
        const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED |
                               (first_instance ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
        // With max_connections 4 the system is told to allow 5 instances, one above the limit Poll
        // keeps to. The pipe is a plain byte stream, so line boundaries come from FramedLine and
        // TakeLines.
        instance->pipe = ::CreateNamedPipeW(
            path.c_str(), openMode,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            static_cast<DWORD>(max_connections) + 1, BufferBytes, BufferBytes, 0, &attributes);
        if (instance->pipe == INVALID_HANDLE_VALUE) {
            error = "o pipe " + name + " nao abriu (" + SystemMessage(::GetLastError()) + ")";
            return false;
        }
        first_instance = false;
        instance->id = next_id++;
        // An overlapped connect normally returns zero, and the error code tells the outcome.
        // ERROR_PIPE_CONNECTED means the client came in between creation and this call: nothing is
        // pending then, so connecting must stay false or TearDown would wait on an operation that
        // never started.
        if (!::ConnectNamedPipe(instance->pipe, &instance->connect_io)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_IO_PENDING) {
                instance->connecting = true;
            } else if (code == ERROR_PIPE_CONNECTED) {
                instance->connected = true;
            } else {
                error = "o pipe " + name + " nao aceita conexao (" + SystemMessage(code) + ")";
                return false;
            }
        } else {
            instance->connected = true;
        }
        instances.push_back(std::move(instance));
        return true;
    }

    // The reads of one visit; false when the instance is lost.
    static bool Read(Instance& c, std::vector<Message>& messages) {
        // Alternates between starting a read and collecting it, until one is still pending, the
        // pipe fails or the steps run out.
        for (int step = 0; step < MaxStepsPerPoll; ++step) {
            if (c.reading) {
                DWORD got = 0;
                if (!::GetOverlappedResult(c.pipe, &c.read_io, &got, FALSE)) {
                    // Still pending is the normal way out. After any other error reading stays
                    // set, which is harmless to TearDown: the operation has finished, so its wait
                    // returns at once.
                    return ::GetLastError() == ERROR_IO_INCOMPLETE;
                }
                c.reading = false;
                // Added to what earlier reads left over, so a line split across two reads can
                // still come together.
                c.incoming.append(c.read_buffer.data(), got);
                std::vector<std::string> lines;
                // A refusal ends the connection, and lines taken from this last batch are not
                // delivered.
                if (!TakeLines(c.incoming, lines)) return false;
                // Reading goes on for an ending connection so that its client can keep writing
                // while the last replies go out.
                if (c.dropping) continue;
                for (std::string& line : lines) messages.push_back(Message{c.id, std::move(line)});
            } else {
                ::ResetEvent(c.read_io.hEvent);
                // A read that finishes at once is not handled here: the next step collects it like
                // a pending one, so there is a single completion path.
                if (!::ReadFile(c.pipe, c.read_buffer.data(), BufferBytes, nullptr, &c.read_io) &&
                    ::GetLastError() != ERROR_IO_PENDING)
                    return false;
                c.reading = true;
            }
        }
        return true;
    }

    // The writes of one visit; false when the instance is lost.
    static bool Write(Instance& c) {
        for (int step = 0; step < MaxStepsPerPoll; ++step) {
            if (c.writing) {
                DWORD put = 0;
                if (!::GetOverlappedResult(c.pipe, &c.write_io, &put, FALSE)) {
                    // A write still pending leaves the rest of the queue for a later Poll.
                    return ::GetLastError() == ERROR_IO_INCOMPLETE;
                }
                c.writing = false;
                const std::size_t done = put < c.in_flight.size() ? put : c.in_flight.size();
                c.queued_bytes -= done;
                // A short write puts its remainder back at the front to keep the byte order. With
                // 100 bytes in flight and 60 written, queued_bytes falls by 60 and the other 40 go
                // out next.
                if (done < c.in_flight.size()) c.outgoing.push_front(c.in_flight.substr(done));
                c.in_flight.clear();
            } else {
                if (c.outgoing.empty()) return true;
                // The system reads from this string until the write completes, so in_flight must
                // not change while writing is set.
                c.in_flight = std::move(c.outgoing.front());
                c.outgoing.pop_front();
                ::ResetEvent(c.write_io.hEvent);
                if (!::WriteFile(c.pipe, c.in_flight.data(), static_cast<DWORD>(c.in_flight.size()),
                                 nullptr, &c.write_io) &&
                    ::GetLastError() != ERROR_IO_PENDING)
                    return false;
                c.writing = true;
            }
        }
        return true;
    }
};

LocalPipeServer::LocalPipeServer() : impl_(std::make_unique<Impl>()) {}

// Defined after Impl because the unique pointer needs the complete type to delete it.
LocalPipeServer::~LocalPipeServer() = default;

// Starts over from any earlier state. IsOpen turns true only once the first instance is listening;
// each failure before that leaves the server closed with a sentence in error.
bool LocalPipeServer::Open(const std::string& name, std::string& error,
                           std::int32_t max_connections) {
    Impl& s = *impl_;
    // Old instances go first, or reopening the same name would run into our own pipe in the checks
    // below.
    s.instances.clear();
    s.open = false;
    s.name = name;
    s.first_instance = true;
    s.max_connections = max_connections > 0 ? max_connections : 1;

    const std::wstring user = pipe_win32::CurrentUserSidText();
    PSECURITY_DESCRIPTOR made = nullptr;
    // "D:P" shuts out inherited entries, and each "A;;GA" entry grants full access: one to SY, the
    // local system, one to the user's identifier.
    const std::wstring text = L"D:P(A;;GA;;;SY)(A;;GA;;;" + user + L")";
    if (user.empty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            text.c_str(), SDDL_REVISION_1, &made, nullptr)) {
        error = "nao foi possivel montar a permissao do pipe";
        return false;
    }
    // The old descriptor is freed only after its replacement exists, so attributes does not point
    // at freed memory when the conversion fails.
    if (s.descriptor) ::LocalFree(s.descriptor);
    s.descriptor = made;
    s.attributes = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), s.descriptor, FALSE};

    // The first instance's flag refuses a name already served; the check is
    // made here as well because Wine does not honour that flag.
    std::string problem;
    const std::filesystem::path path = PipePath(name, problem);
    // Success means a free instance exists, a timeout that all are busy; either way the name is
    // served. An invalid name skips the check and is reported by Listen.
    if (!path.empty() &&
        (::WaitNamedPipeW(path.c_str(), 1) || ::GetLastError() == ERROR_SEM_TIMEOUT)) {
        error = "o pipe " + name + " nao abriu (" + SystemMessage(ERROR_ACCESS_DENIED) + ")";
        return false;
    }
    if (!s.Listen(error)) {
        s.instances.clear();
        return false;
    }
    s.open = true;
    return true;
}

bool LocalPipeServer::IsOpen() const { return impl_->open; }

// Overlapped pipe instances are completed by Poll, not waited on from outside.
std::vector<int> LocalPipeServer::Handles() const { return {}; }

const std::string& LocalPipeServer::Name() const { return impl_->name; }

// Connections being dropped still count until Poll removes them.
std::int32_t LocalPipeServer::Connections() const {
    std::int32_t count = 0;
    for (const auto& c : impl_->instances)
        if (c->connected) ++count;
    return count;
}

// Visits each instance once, then makes sure a new client can get in. Both lists are appended to,
// not cleared; lines read before a failure are delivered even when the same visit reports the
// connection as lost.
void LocalPipeServer::Poll(std::vector<Message>& messages, std::vector<std::int32_t>& lost) {
    Impl& s = *impl_;
    if (!s.open) return;
    for (std::size_t i = 0; i < s.instances.size();) {
        Impl::Instance& c = *s.instances[i];
        // Send only marks an overflow. The removal happens here, so the owner learns of it through
        // lost.
        bool alive = !c.overflowed;
        if (alive && c.connecting) {
            DWORD ignored = 0;
            if (::GetOverlappedResult(c.pipe, &c.connect_io, &ignored, FALSE)) {
                c.connecting = false;
                c.connected = true;
            } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
                alive = false;
            }
        }
        if (alive && c.connected) alive = Impl::Read(c, messages);
        if (alive && c.connected) alive = Impl::Write(c);
        if (!alive) {
            // A connection the owner was already ending is not news to it.
            if (c.connected && !c.dropping) lost.push_back(c.id);
            s.instances.erase(s.instances.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Nothing in flight and nothing queued: the pipe has taken every line, so the handle can
        // be closed.
        if (c.dropping && !c.writing && c.outgoing.empty()) {
            s.instances.erase(s.instances.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    // One waiting instance is enough. With a limit of 4, a new one is made while at most 3 clients
    // are connected.
    for (const auto& c : s.instances)
        if (c->connecting) return;
    std::int32_t connected = 0;
    for (const auto& c : s.instances)
        if (c->connected) ++connected;
    if (connected < s.max_connections) {
        std::string ignored;
        // The error is discarded because the next Poll tries again.
        s.Listen(ignored);
    }
}

// Only queues the line; Poll does the writing. True means accepted, not delivered.
bool LocalPipeServer::Send(std::int32_t connection, const std::string& line) {
    for (auto& c : impl_->instances) {
        if (c->id != connection) continue;
        if (!c->connected || c->dropping || c->overflowed) return false;
        // The extra 1 leaves room for framing. Over the limit, the line is refused and the whole
        // connection is given up at the next Poll, along with what was queued.
        if (c->queued_bytes + line.size() + 1 > MaxQueuedBytes) {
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
    for (auto& c : impl_->instances) {
        if (c->id == connection) c->dropping = true;
    }
}

// Each teardown cancels pending operations and waits for them. Unsent lines are discarded, and no
// connection is reported as lost.
void LocalPipeServer::Close() {
    impl_->instances.clear();
    impl_->open = false;
}

}  // namespace quorin::core
