#pragma once
// Below the language server's requests: the Content-Length framing of the
// base protocol, and the conversions between the editor's coordinates (line,
// UTF-16 unit) and the front end's byte offsets, and between URIs and paths.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/script/source.h"

namespace quorin::script_lsp {

struct Position {
    std::int32_t line = 0;       // from 0
    std::int32_t character = 0;  // UTF-16 code units from the line's start
};

// A body larger than this is never held in memory: its bytes are skipped.
inline constexpr std::uint64_t MaxMessageBytes = 64ull * 1024 * 1024;

// Outcome of reading one frame.
enum class ReadStatus {
    Message,  // `body` holds one message
    Skipped,  // a frame too large to hold was read past; go on with the next
    End,      // end of input, or a header that leaves the stream out of step
};

// The byte source of the reader: fills up to `size` bytes, returns how many
// (0 at the end of input or on an error).
class ByteInput {
public:
    virtual ~ByteInput() = default;
    virtual std::size_t Read(char* data, std::size_t size) = 0;
};

// Buffers a ByteInput so header lines can be read byte by byte cheaply.
class FrameReader {
public:
    explicit FrameReader(ByteInput& input) : input_(input) {}
    ReadStatus ReadMessage(std::string& body);

private:
    bool Fill();
    bool ReadLine(std::string& line);
    bool ReadExact(std::string& out, std::size_t count);
    bool Skip(std::uint64_t count);

    ByteInput& input_;
    std::string buffer_;
    std::size_t at_ = 0;
};

// Reads standard input through read(2), waiting with poll(2).
class StdinInput : public ByteInput {
public:
    std::size_t Read(char* data, std::size_t size) override;
};

// The bytes to write for one outgoing message.
std::string Frame(std::string_view body);

Position PositionOf(const core::script::SourceFile& source, std::uint32_t offset);
std::uint32_t OffsetOf(const core::script::SourceFile& source, Position position);
std::string PathFromUri(std::string_view uri);
std::string UriFromPath(std::string_view path);

}  // namespace quorin::script_lsp
