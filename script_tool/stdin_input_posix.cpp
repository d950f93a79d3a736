// Linux side of the language server's byte source: read(2) on standard input,
// waiting with poll(2) so a signal or a non-blocking descriptor never ends it.

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "script_tool/lsp_transport.h"

namespace quorin::script_lsp {

std::size_t StdinInput::Read(char* data, std::size_t size) {
    for (;;) {
        pollfd fd{0, POLLIN, 0};
        const int ready = poll(&fd, 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        const ssize_t got = read(0, data, size);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return 0;
        }
        return static_cast<std::size_t>(got);
    }
}

}  // namespace quorin::script_lsp
