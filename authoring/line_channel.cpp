// Line framing shared by the console channel and both ends of the local pipe.

#include "authoring/line_channel.h"

#include <cstring>

namespace quorin::core {

// Frames outgoing messages as LF-ended lines and cuts received bytes back into lines. Neither
// function keeps state, so the caller holds the unfinished rest in its own buffer and passes it in
// again with the next bytes appended.
std::string FramedLine(const std::string& line) {
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line);
    bytes.push_back('\n');
    return bytes;
}

bool TakeLines(std::string& pending, std::vector<std::string>& lines) {
    std::size_t start = 0;
    std::size_t consumed = 0;
    for (;;) {
        const void* hit = nullptr;
        if (start < pending.size()) {
            hit = std::memchr(pending.data() + start, '\n', pending.size() - start);
        }
        if (hit == nullptr) break;
        const std::size_t lf =
            static_cast<std::size_t>(static_cast<const char*>(hit) - pending.data());
        std::size_t end = lf;
        // "a\r\n" gives "a"; a lone CR shrinks to nothing and is skipped like an empty line.
        if (end > start && pending[end - 1] == '\r') --end;
        if (end > start) lines.emplace_back(pending, start, end - start);
        start = lf + 1;
        consumed = start;
    }
    if (consumed > 0) pending.erase(0, consumed);
    return pending.size() <= MaxPendingLineBytes;
}

}  // namespace quorin::core
