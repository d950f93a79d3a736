#pragma once
// A script held in memory: its name, its UTF-8 bytes and where each line
// starts, plus the accent folding by which script names are compared.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::core::script {

// Byte offsets [begin, end) into one source text; it never names its file.
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

// 1-based line and column; the column counts characters, not bytes.
struct Location {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

class SourceFile {
public:
    SourceFile() : lines{0} {}
    SourceFile(std::string name, std::string text);

    // Offsets past the end are taken as the end.
    Location At(std::uint32_t offset) const;
    // Line n (1-based) without its LF or the CR before it; empty outside the file.
    std::string Line(std::int32_t n) const;
    // The bytes the span covers, cut at the end of the text.
    std::string Slice(Span span) const;

    std::string name;
    std::string text;
    std::vector<std::uint32_t> lines;  // start of every line; never empty
};

// True unless the byte is a UTF-8 continuation byte.
inline bool StartsCharacter(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// The ASCII base letter of the two-byte accented letter at `pos`, with `length`
// set to 2; 0 with `length` 0 when there is none.
char AccentedLetter(std::string_view text, std::size_t pos, std::int32_t& length);

// Accented Latin letters replaced by their base letters, case kept.
std::string FoldName(std::string_view text);
// FoldName, then ASCII letters lower-cased.
std::string FoldLower(std::string_view text);
// Number of UTF-8 characters (bytes that start one).
std::uint64_t CountCharacters(std::string_view text);

}  // namespace quorin::core::script
