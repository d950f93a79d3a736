// Windows side of the console line channel: a pipe on standard input is asked
// how many bytes wait (PeekNamedPipe) and only those are read, so it is never
// waited on; a console or a file gets one blocking read per poll. Handles are
// carried in the int slots as the system's 32 significant bits.
//
// A pipe that cannot be asked (Wine's standard input when it is a Linux pipe
// answers ERROR_NOT_SUPPORTED) is read by one background thread instead,
// and Poll takes what that thread has collected, so it still never waits.

#include <windows.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "authoring/line_channel.h"
#include "authoring/stdio_channel.h"

namespace quorin::core {
namespace {

constexpr DWORD ChunkBytes = 65536;
constexpr int MaxChunksPerPoll = 64;

HANDLE AsHandle(int value) { return LongToHandle(value); }

int StandardHandle(DWORD which) {
    const HANDLE h = ::GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return -1;
    return HandleToLong(h);
}

// Bytes read ahead from one handle by a thread of its own.
struct ReadAhead {
    static constexpr std::size_t Room = 64u << 20;  // the thread waits beyond this
    std::mutex lock;
    std::condition_variable drained;
    std::string bytes;
    bool ended = false;
};

// The read-ahead of `handle`, started on first use and kept for the process:
// a blocking read cannot be called off, so the thread lives as long as input
// may come (it ends with the input).
std::shared_ptr<ReadAhead> ReadAheadOf(HANDLE handle) {
    static std::mutex registryLock;
    static std::map<HANDLE, std::shared_ptr<ReadAhead>> registry;
    std::lock_guard<std::mutex> guard(registryLock);
    std::shared_ptr<ReadAhead>& entry = registry[handle];
    if (entry) return entry;
    entry = std::make_shared<ReadAhead>();
    std::thread([handle, state = entry] {
        std::string chunk(ChunkBytes, '\0');
        for (;;) {
            DWORD got = 0;
            const bool ok = ::ReadFile(handle, chunk.data(), ChunkBytes, &got, nullptr) && got > 0;
            std::unique_lock<std::mutex> held(state->lock);
            if (!ok) {
                state->ended = true;
                return;
            }
            state->bytes.append(chunk.data(), got);
            state->drained.wait(held, [&] { return state->bytes.size() < ReadAhead::Room; });
        }
    }).detach();
    return entry;
}

bool IsPipe(int handle) {
    return handle != -1 && ::GetFileType(AsHandle(handle)) == FILE_TYPE_PIPE;
}

}  // namespace

StdioChannel::StdioChannel()
    : StdioChannel(StandardHandle(STD_INPUT_HANDLE), StandardHandle(STD_OUTPUT_HANDLE)) {}

StdioChannel::StdioChannel(int input, int output)
    : input_(input), output_(output), input_is_pipe_(IsPipe(input)) {
    if (input_ != -1 && ::GetFileType(AsHandle(input_)) == FILE_TYPE_UNKNOWN &&
        ::GetLastError() != NO_ERROR)
        input_ = -1;
}

void StdioChannel::Poll(std::vector<std::string>& lines, bool& ended) {
    ended = ended_;
    if (ended_) return;
    if (input_ == -1) {
        ended_ = true;
        ended = true;
        return;
    }
    std::string buffer(ChunkBytes, '\0');
    const int chunks = input_is_pipe_ ? MaxChunksPerPoll : 1;
    for (int i = 0; i < chunks; ++i) {
        DWORD want = ChunkBytes;
        if (input_is_pipe_) {
            DWORD waiting = 0;
            if (!::PeekNamedPipe(AsHandle(input_), nullptr, 0, nullptr, &waiting, nullptr)) {
                if (::GetLastError() == ERROR_NOT_SUPPORTED) {
                    const std::shared_ptr<ReadAhead> ahead = ReadAheadOf(AsHandle(input_));
                    std::string taken;
                    bool over = false;
                    {
                        std::lock_guard<std::mutex> held(ahead->lock);
                        taken.swap(ahead->bytes);
                        over = ahead->ended;
                    }
                    ahead->drained.notify_one();
                    incoming_.append(taken);
                    if (!TakeLines(incoming_, lines)) {
                        incoming_.clear();
                        incoming_.shrink_to_fit();
                        ended_ = true;
                        ended = true;
                        return;
                    }
                    if (over) {
                        EndInput(lines);
                        ended = true;
                    }
                    return;
                }
                // A writer that closed its end makes the query fail: the input ended.
                EndInput(lines);
                ended = true;
                return;
            }
            if (waiting == 0) return;
            want = waiting < ChunkBytes ? waiting : ChunkBytes;
        }
        DWORD got = 0;
        if (!::ReadFile(AsHandle(input_), buffer.data(), want, &got, nullptr) || got == 0) {
            EndInput(lines);
            ended = true;
            return;
        }
        incoming_.append(buffer.data(), got);
        if (!TakeLines(incoming_, lines)) {
            incoming_.clear();
            incoming_.shrink_to_fit();
            ended_ = true;
            ended = true;
            return;
        }
    }
}

bool StdioChannel::Write(const std::string& line) {
    if (output_ == -1) return false;
    std::string bytes = FramedLine(line);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!::WriteFile(AsHandle(output_), bytes.data() + done, chunk, &put, nullptr) || put == 0)
            return false;
        done += put;
    }
    return true;
}

}  // namespace quorin::core
