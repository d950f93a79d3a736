// Linux side of the console line channel: poll(2) stands in for peeking at a
// pipe, so a pipe or socket on standard input is never waited on.

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "authoring/line_channel.h"
#include "authoring/stdio_channel.h"

namespace quorin::core {
namespace {

constexpr std::size_t ChunkBytes = 65536;
// At 64 chunks of 65536 bytes, one call takes at most 4 MiB from a pipe, so a steady sender cannot
// keep the caller inside Poll; what is left waits for the next call.
constexpr int MaxChunksPerPoll = 64;

bool IsPipeOrSocket(int fd) {
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Bytes read, 0 at the end, -1 on failure.
ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    // A signal can interrupt the read before any byte arrives. It is restarted here because Poll
    // takes every negative result as the end of the input.
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

}  // namespace

StdioChannel::StdioChannel() : StdioChannel(STDIN_FILENO, STDOUT_FILENO) {}

StdioChannel::StdioChannel(int input, int output)
    : input_(input), output_(output), input_is_pipe_(IsPipeOrSocket(input)) {
    // A descriptor that cannot be queried becomes -1, so the first Poll reports the end without
    // trying to read it.
    if (input_ >= 0) {
        struct stat st {};
        if (::fstat(input_, &st) != 0) input_ = -1;
    }
}

void StdioChannel::Poll(std::vector<std::string>& lines, bool& ended) {
    ended = ended_;
    if (ended_) return;
    if (input_ < 0) {
        ended_ = true;
        ended = true;
        return;
    }
    std::string buffer(ChunkBytes, '\0');
    // A terminal or file is read without asking first whether data waits, so it gets a single
    // pass; a second read could block again.
    const int chunks = input_is_pipe_ ? MaxChunksPerPoll : 1;
    for (int i = 0; i < chunks; ++i) {
        if (input_is_pipe_) {
            pollfd p{input_, POLLIN, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, 0);
            } while (ready < 0 && errno == EINTR);
            if (ready < 0 || (p.revents & (POLLERR | POLLNVAL)) != 0) {
                EndInput(lines);
                ended = true;
                return;
            }
            // A hang-up without POLLIN must still reach the read: a drained pipe whose writer has
            // closed reports just that, and the read's 0 is what ends the input. Returning here
            // keeps a partial line in incoming_ for the next call.
            if (ready == 0 || (p.revents & (POLLIN | POLLHUP)) == 0) return;
        }
        const ssize_t got = ReadSome(input_, buffer.data(), buffer.size());
        if (got <= 0) {
            EndInput(lines);
            ended = true;
            return;
        }
        incoming_.append(buffer.data(), static_cast<std::size_t>(got));
        // The oversized line is dropped, not delivered, so this path sets the flags itself and
        // does not go through EndInput, which would hand the text over.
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
    if (output_ < 0) return false;
    std::string bytes = FramedLine(line);
    std::size_t done = 0;
    // The system may accept part of the line. If 65536 of 100000 bytes go out, the next pass
    // starts at offset 65536 with 34464 left.
    while (done < bytes.size()) {
        const ssize_t put = ::write(output_, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A reader that set our output non-blocking: wait until it drains.
            pollfd p{output_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) < 0 && errno != EINTR) return false;
            continue;
        }
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace quorin::core
