/*
 * Moves messages over a byte stream and converts between the editor's terms and the program's.
 * FrameReader gathers input in buffer_, where at_ marks the first unread byte; ReadMessage reads
 * header lines through ReadLine, then takes the body with ReadExact or drops it with Skip. Each
 * must consume exactly its own bytes, or the next header is read from the wrong place. PositionOf
 * and OffsetOf translate between byte offsets and lines with UTF-16 columns, both through
 * Sequence. PathFromUri and UriFromPath do the same for file names.
 */
#include "script_tool/lsp_transport.h"

namespace quorin::script_lsp {
namespace {

// Bytes of the UTF-8 sequence led by `lead`, and the UTF-16 units it makes.
void Sequence(unsigned char lead, std::uint32_t& bytes, std::int32_t& units) {
    // A stray continuation byte (0x80 to 0xBF) counts as one byte and one unit, like ASCII, so a
    // walk over damaged text still advances.
    if (lead < 0xC0) {
        bytes = 1;
        units = 1;
    } else if (lead < 0xE0) {
        bytes = 2;
        units = 1;
    } else if (lead < 0xF0) {
        bytes = 3;
        units = 1;
    } else {
        // Characters of four bytes lie beyond U+FFFF and take a surrogate pair, hence two units.
        bytes = 4;
        units = 2;
    }
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Drops the consumed bytes before reading more, so the buffer does not grow with the whole stream.
// This resets at_ to 0; callers must keep distances from at_, not absolute positions, across a
// call.
bool FrameReader::Fill() {
    if (at_ > 0) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    char chunk[65536];
    const std::size_t got = input_.Read(chunk, sizeof chunk);
    if (got == 0) return false;
    buffer_.append(chunk, got);
    return true;
}

// Gives the line without its '\n'; a '\r' before it stays for the caller to remove. False means
// the stream ended or the line grew too long.
bool FrameReader::ReadLine(std::string& line) {
    line.clear();
    // Bytes after at_ already searched: a peer that writes one byte at a time
    // must not make every refill search the whole line again.
    std::size_t searched = 0;
    for (;;) {
        const std::size_t feed = buffer_.find('\n', at_ + searched);
        if (feed != std::string::npos) {
            line.append(buffer_, at_, feed - at_);
            at_ = feed + 1;
            return true;
        }
        // Counted from at_, so the value still holds after Fill moves the unread bytes to the
        // front.
        searched = buffer_.size() - at_;
        // A header line longer than any real one is a broken stream.
        if (searched > 65536) return false;
        if (!Fill()) return false;
    }
}

// Takes what is buffered first and refills only when that is used up. On false, `out` holds just
// the part that arrived. The whole count is reserved up front, so the caller must bound it first.
bool FrameReader::ReadExact(std::string& out, std::size_t count) {
    out.clear();
    out.reserve(count);
    while (out.size() < count) {
        if (at_ == buffer_.size() && !Fill()) return false;
        const std::size_t take = std::min(count - out.size(), buffer_.size() - at_);
        out.append(buffer_, at_, take);
        at_ += take;
    }
    return true;
}

// Discards the bytes chunk by chunk, so even a huge body costs no more memory than the buffer.
bool FrameReader::Skip(std::uint64_t count) {
    while (count > 0) {
        if (at_ == buffer_.size() && !Fill()) return false;
        const std::uint64_t take = std::min<std::uint64_t>(count, buffer_.size() - at_);
        at_ += static_cast<std::size_t>(take);
        count -= take;
    }
    return true;
}

ReadStatus FrameReader::ReadMessage(std::string& body) {
    body.clear();
    bool haveLength = false;
    std::uint64_t length = 0;
    std::string line;
    for (;;) {
        // A stream that ends between messages and one that breaks inside a header give the same
        // End.
        if (!ReadLine(line)) return ReadStatus::End;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return ReadStatus::End;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = LowerAscii(c);
        // Header names are compared in lower case, and other headers are ignored. If the length is
        // given twice, the later one counts.
        if (name != "content-length") continue;
        std::size_t p = colon + 1;
        while (p < line.size() && line[p] == ' ') ++p;
        if (p == line.size() || line[p] < '0' || line[p] > '9') return ReadStatus::End;
        std::uint64_t value = 0;
        for (; p < line.size() && line[p] >= '0' && line[p] <= '9'; ++p) {
            const std::uint64_t digit = static_cast<std::uint64_t>(line[p] - '0');
            // A length beyond 64 bits cannot be skipped either: the stream
            // is lost.
            if (value > (UINT64_MAX - digit) / 10) return ReadStatus::End;
            value = value * 10 + digit;
        }
        length = value;
        haveLength = true;
    }
    if (!haveLength) return ReadStatus::End;
    // Skipped leaves the reader at the next header, so the caller can go on after an oversized
    // message.
    if (length > MaxMessageBytes) return Skip(length) ? ReadStatus::Skipped : ReadStatus::End;
    if (length == 0) return ReadStatus::Message;
    return ReadExact(body, static_cast<std::size_t>(length)) ? ReadStatus::Message
                                                             : ReadStatus::End;
}

// The length is counted in bytes of the body, not in characters, which matches what ReadMessage
// consumes.
std::string Frame(std::string_view body) {
    std::string out = "Content-Length: ";
    out += std::to_string(body.size());
    out += "\r\n\r\n";
    out.append(body);
    return out;
}

// Finds the line by counting '\n' before the offset, then counts units from the start of that
// line. In "aé😀b" the b is at byte 7 and gets character 1 + 1 + 2 = 4. An offset past the end is
// taken as the end.
Position PositionOf(const core::script::SourceFile& source, std::uint32_t offset) {
    const std::string& text = source.text;
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    if (offset > size) offset = size;
    Position position;
    std::uint32_t lineStart = 0;
    for (std::uint32_t p = 0; p < offset; ++p)
        if (text[p] == '\n') {
            ++position.line;
            lineStart = p + 1;
        }
    std::uint32_t walk = lineStart;
    while (walk < offset && walk < size) {
        std::uint32_t bytes = 1;
        std::int32_t units = 1;
        Sequence(static_cast<unsigned char>(text[walk]), bytes, units);
        walk += bytes;
        position.character += units;
    }
    return position;
}

// The reverse walk: character 4 in "aé😀b" leads back to byte 7. A line past the last gives the end
// of the text, and a negative line or character acts as 0.
std::uint32_t OffsetOf(const core::script::SourceFile& source, Position position) {
    const std::string& text = source.text;
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    std::uint32_t offset = 0;
    for (std::int32_t line = 0; line < position.line; ++line) {
        const std::size_t feed = text.find('\n', offset);
        if (feed == std::string::npos) return size;
        offset = static_cast<std::uint32_t>(feed + 1);
    }
    std::int32_t counted = 0;
    // Stopping at '\n' keeps a column beyond the line's end on that line. A column inside a
    // surrogate pair moves past the whole character.
    while (offset < size && text[offset] != '\n' && counted < position.character) {
        std::uint32_t bytes = 1;
        std::int32_t units = 1;
        Sequence(static_cast<unsigned char>(text[offset]), bytes, units);
        offset += bytes;
        counted += units;
        if (offset >= size) break;
    }
    // A sequence cut off at the end of the text can carry the offset beyond it, so the result is
    // limited to the size.
    return offset < size ? offset : size;
}

std::string PathFromUri(std::string_view uri) {
    if (uri.size() >= 7 && uri.substr(0, 7) == "file://") uri.remove_prefix(7);
    std::string path;
    path.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // A '%' without two hex digits after it is kept as an ordinary character.
        if (uri[i] == '%' && i + 2 < uri.size() && HexValue(uri[i + 1]) >= 0 &&
            HexValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(uri[i + 1]) * 16 + HexValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    if (path.size() >= 3 && path[0] == '/' &&
        ((path[1] >= 'a' && path[1] <= 'z') || (path[1] >= 'A' && path[1] <= 'Z')) &&
        path[2] == ':')
        path.erase(0, 1);
    return path;
}

std::string UriFromPath(std::string_view path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    if (!path.empty() && path[0] != '/' && path[0] != '\\') uri += '/';
    for (char c : path) {
        if (c == '\\') c = '/';
        // Unsigned, because a negative char shifted right would index before the digits.
        const unsigned char u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += c;
        } else {
            uri += '%';
            uri += digits[u >> 4];
            uri += digits[u & 15];
        }
    }
    return uri;
}

}  // namespace quorin::script_lsp
