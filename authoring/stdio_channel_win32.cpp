// Windows side of the console line channel: a pipe on standard input is asked
// how many bytes wait (PeekNamedPipe) and only those are read, so it is never
// waited on; a console or a file gets one blocking read per poll. Handles are
// carried in the int slots as the system's 32 significant bits.

#include <windows.h>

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

void StdioChannel::EndInput(std::vector<std::string>& lines) {
    ended_ = true;
    if (incoming_.empty()) return;
    std::string last = std::move(incoming_);
    incoming_.clear();
    if (!last.empty() && last.back() == '\r') last.pop_back();
    if (!last.empty()) lines.push_back(std::move(last));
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
            // A writer that closed its end makes the query fail: the input ended.
            if (!::PeekNamedPipe(AsHandle(input_), nullptr, 0, nullptr, &waiting, nullptr)) {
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
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line);
    bytes.push_back('\n');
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
