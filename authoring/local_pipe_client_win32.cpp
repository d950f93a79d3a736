// Windows side of the local pipe client: one overlapped pipe handle; writes
// are advanced on every Send and Receive without waiting, reads take only the
// bytes the pipe reports as waiting. The client refuses a pipe that another
// user made, so nobody can pose as the editor by taking its name first.

#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "authoring/line_channel.h"
#include "authoring/local_pipe.h"
#include "authoring/local_pipe_win32.h"

namespace quorin::core {
namespace {

// Carries lines to and from the editor over one pipe handle, with at most one write and one read
// under way at a time. Connect opens the pipe and checks its owner; Send queues a framed line and
// pumps, and Receive pumps, then peeks and reads until nothing waits. Windows uses in_flight and
// write_io until a write ends, so Pump collects the old write before starting another and Close
// waits for a cancelled one. Failures found by Send or Receive close the pipe and drop whatever
// was queued.
constexpr DWORD ReadChunkBytes = 1048576;
constexpr int MaxStepsPerPump = 64;
constexpr ULONGLONG WriteStallMilliseconds = 30000;
constexpr DWORD ReadWaitMilliseconds = 5000;
constexpr DWORD BusyWaitStepMilliseconds = 1000;

}  // namespace

struct LocalPipeClient::Impl {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    // Each direction has its own OVERLAPPED and event, since a write can stay pending across calls
    // while Receive reads.
    OVERLAPPED read_io{};
    OVERLAPPED write_io{};
    std::string incoming;
    std::string in_flight;
    std::deque<std::string> outgoing;
    bool writing = false;
    ULONGLONG write_started = 0;
    // The server closed its end while its last lines still wait unread: the
    // rest of our writes are dropped and the end is reported once those lines
    // have been read, so a refusal it sent before closing is never lost.
    bool write_side_closed = false;

    Impl() {
        // Manual-reset events stay signalled once an operation ends, so they are reset by hand
        // before each read and write.
        read_io.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        write_io.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    // Close runs first: a pending write still refers to write_io and its event.
    ~Impl() {
        Close();
        if (read_io.hEvent) ::CloseHandle(read_io.hEvent);
        if (write_io.hEvent) ::CloseHandle(write_io.hEvent);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void Close() {
        if (pipe != INVALID_HANDLE_VALUE) {
            ::CancelIoEx(pipe, nullptr);
            DWORD ignored = 0;
            // Cancelling only asks for the end. Without this wait, in_flight could be cleared
            // while Windows is still reading from it.
            if (writing) ::GetOverlappedResult(pipe, &write_io, &ignored, TRUE);
            ::CloseHandle(pipe);
            pipe = INVALID_HANDLE_VALUE;
        }
        writing = false;
        write_side_closed = false;
        incoming.clear();
        in_flight.clear();
        outgoing.clear();
    }

    // Advances the writes without waiting; false when the write side failed
    // or a write has been outstanding for too long.
    bool Pump() {
        // Reports success so that Receive goes on to read the waiting lines; its PeekNamedPipe
        // finds the end afterwards.
        if (write_side_closed) {
            outgoing.clear();
            return true;
        }
        // Starting and collecting a write take one step each, so a call completes at most 32
        // writes.
        for (int step = 0; step < MaxStepsPerPump; ++step) {
            if (writing) {
                DWORD put = 0;
                if (!::GetOverlappedResult(pipe, &write_io, &put, FALSE)) {
                    if (::GetLastError() != ERROR_IO_INCOMPLETE) return false;
                    // The clock runs from the start of this WriteFile, so one write has 30000 ms
                    // for all its bytes.
                    return ::GetTickCount64() - write_started < WriteStallMilliseconds;
                }
                writing = false;
                const std::size_t done = std::min<std::size_t>(put, in_flight.size());
                // The unsent rest goes back to the front, ahead of later lines, or the byte stream
                // would be out of order: with 60 of 100 bytes written, the last 40 are the next
                // write.
                if (done < in_flight.size()) outgoing.push_front(in_flight.substr(done));
                in_flight.clear();
                continue;
            }
            if (outgoing.empty()) return true;
            in_flight = std::move(outgoing.front());
            outgoing.pop_front();
            ::ResetEvent(write_io.hEvent);
            if (!::WriteFile(pipe, in_flight.data(), static_cast<DWORD>(in_flight.size()), nullptr,
                             &write_io) &&
                ::GetLastError() != ERROR_IO_PENDING) {
                DWORD waiting = 0;
                if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
                    write_side_closed = true;
                    in_flight.clear();
                    outgoing.clear();
                    return true;
                }
                return false;
            }
            // Set even when WriteFile finished at once; the next step collects its byte count in
            // the same way.
            writing = true;
            write_started = ::GetTickCount64();
        }
        return true;
    }
};

LocalPipeClient::LocalPipeClient() : impl_(std::make_unique<Impl>()) {}

LocalPipeClient::~LocalPipeClient() = default;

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
    const ULONGLONG deadline =
        ::GetTickCount64() + static_cast<ULONGLONG>(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        // SECURITY_IDENTIFICATION: a server may learn who we are, never act as us.
        const HANDLE pipe = ::CreateFileW(
            path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            // Checked before the handle is stored, so a refused pipe never counts as connected.
            if (!pipe_win32::PipeOwnerTrusted(pipe)) {
                ::CloseHandle(pipe);
                error = "o editor em " + name +
                        " pertence a outro usuario; a conexao foi recusada por seguranca";
                return false;
            }
            c.pipe = pipe;
            return true;
        }
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            error = "nenhum editor escuta em " + name;
            return false;
        }
        const ULONGLONG now = ::GetTickCount64();
        // The test now < deadline keeps left at 1 or more, which matters because WaitNamedPipeW
        // takes 0 as the server's default timeout.
        if (code == ERROR_PIPE_BUSY && now < deadline) {
            const ULONGLONG left = deadline - now;
            ::WaitNamedPipeW(path.c_str(), static_cast<DWORD>(std::min<ULONGLONG>(
                                               left, BusyWaitStepMilliseconds)));
            // A free instance may go to another client first, so the outcome of the wait is
            // ignored and the open is tried again. With 2300 ms left the waits asked for are at
            // most 1000, 1000 and 300 ms.
            continue;
        }
        error = "o editor em " + name + " nao aceitou a conexao (" + SystemMessage(code) + ")";
        return false;
    }
}

bool LocalPipeClient::Connected() const { return impl_->pipe != INVALID_HANDLE_VALUE; }

int LocalPipeClient::Handle() const {
    // Windows handles carry only 32 significant bits, so the narrowing loses nothing.
    return impl_->pipe == INVALID_HANDLE_VALUE ? -1 : HandleToLong(impl_->pipe);
}

void LocalPipeClient::Close() { impl_->Close(); }

bool LocalPipeClient::Send(const std::string& line, std::string& error) {
    Impl& c = *impl_;
    if (c.pipe == INVALID_HANDLE_VALUE) {
        error = "sem conexao com o editor";
        return false;
    }
    std::string bytes = FramedLine(line);
    c.outgoing.push_back(std::move(bytes));
    if (c.Pump()) return true;
    error = "a conexao com o editor caiu";
    c.Close();
    return false;
}

bool LocalPipeClient::Receive(std::vector<std::string>& lines, std::string& error) {
    Impl& c = *impl_;
    if (c.pipe == INVALID_HANDLE_VALUE) {
        error = "sem conexao com o editor";
        return false;
    }
    if (!c.Pump()) {
        error = "o editor parou de ler o que foi mandado";
        c.Close();
        return false;
    }
    std::string buffer;
    for (;;) {
        // Peeking first means a read is started only for bytes already there, not for bytes that
        // may never come.
        DWORD waiting = 0;
        if (!::PeekNamedPipe(c.pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
            error = "a conexao com o editor caiu";
            c.Close();
            return false;
        }
        if (waiting == 0) return true;
        // 3000000 waiting bytes are asked for as 1048576, 1048576 and 902848.
        buffer.resize(std::min(waiting, ReadChunkBytes));
        ::ResetEvent(c.read_io.hEvent);
        if (!::ReadFile(c.pipe, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                        &c.read_io) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            error = "a conexao com o editor caiu";
            c.Close();
            return false;
        }
        DWORD got = 0;
        // A read that takes more than 5000 ms and one that fails are treated alike: both end the
        // connection.
        const bool finished =
            ::WaitForSingleObject(c.read_io.hEvent, ReadWaitMilliseconds) == WAIT_OBJECT_0 &&
            ::GetOverlappedResult(c.pipe, &c.read_io, &got, FALSE);
        if (!finished) {
            // The buffer must outlive the read: cancel it and wait for the end.
            ::CancelIoEx(c.pipe, &c.read_io);
            DWORD ignored = 0;
            ::GetOverlappedResult(c.pipe, &c.read_io, &ignored, TRUE);
            error = "leitura do editor sem resposta";
            c.Close();
            return false;
        }
        c.incoming.append(buffer.data(), got);
        if (!TakeLines(c.incoming, lines)) {
            error = "o editor mandou uma linha grande demais";
            c.Close();
            return false;
        }
    }
}

}  // namespace quorin::core
