#pragma once
// The whitespace-token reading and the quoting shared by the manifest and the
// save journal's COMMIT file. Never throws; every reader reports by its result.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::core::partition {

// A double quote, the bytes with a backslash before each '"' and '\', a double quote.
std::string QuoteText(std::string_view text);

class TokenReader {
public:
    explicit TokenReader(std::string_view text) : text(text) {}

    // The next whitespace-delimited token, at most `limit` bytes (the rest stays
    // for the next read); false at the end of the input.
    bool Token(std::string& out, std::size_t limit = SIZE_MAX);
    // True when the next token is exactly `word`, case included.
    bool Expect(std::string_view word);
    bool Int32(std::int32_t& out);
    bool Int64(std::int64_t& out);
    bool Uint64(std::uint64_t& out);
    bool Float(float& out);
    // A quoted text of at most `maxBytes` bytes with no byte below 32 after
    // unescaping, nor 127 when `refuseDelete` is set.
    bool Quoted(std::string& out, std::size_t maxBytes = 128, bool refuseDelete = true);
    // A quoted text, or when the token does not start with '"', the bare token.
    bool QuotedOrBare(std::string& out, std::size_t maxBytes, bool refuseDelete);
    // True when nothing but whitespace is left.
    bool AtEnd();

private:
    void SkipSpace();

    std::string_view text;
    std::size_t pos = 0;
};

}  // namespace quorin::core::partition
