/*
 * Cuts a text into tokens from left to right and turns them into strings, numbers or quoted texts.
 * All readers share one position, which moves forward and is not put back when a read fails, so a
 * caller cannot retry the same token as another kind. Numbers go through from_chars, which ignores
 * the locale, and must use up their whole token.
 */
#include "core/partition/token_reader.h"

#include <charconv>

namespace quorin::core::partition {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Stream reading tolerates a leading '+'; from_chars does not.
std::string_view DropPlus(std::string_view token) {
    // "+5" becomes "5", while "+-5" and a lone "+" stay as they are, so that from_chars refuses
    // them.
    if (token.size() > 1 && token[0] == '+' && token[1] != '-') token.remove_prefix(1);
    return token;
}

// Leaves `out` alone unless the whole token is a number in range: "12x" fails on the end pointer,
// 2147483648 read as an int32 on the error code.
template <typename T>
bool ParseWhole(std::string_view token, T& out) {
    token = DropPlus(token);
    if (token.empty()) return false;
    T value{};
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || ptr != token.data() + token.size()) return false;
    out = value;
    return true;
}

}  // namespace

std::string QuoteText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

void TokenReader::SkipSpace() {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
}

bool TokenReader::Token(std::string& out, std::size_t limit) {
    SkipSpace();
    if (pos >= text.size()) return false;
    // `limit` splits a long token: "abcdef" read with limit 4 gives "abcd", and the next read
    // gives "ef".
    const std::size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos]) && pos - start < limit) ++pos;
    out.assign(text.substr(start, pos - start));
    return true;
}

bool TokenReader::Expect(std::string_view word) {
    std::string token;
    return Token(token) && token == word;
}

bool TokenReader::Int32(std::int32_t& out) {
    std::string token;
    return Token(token) && ParseWhole(token, out);
}

bool TokenReader::Int64(std::int64_t& out) {
    std::string token;
    return Token(token) && ParseWhole(token, out);
}

bool TokenReader::Uint64(std::uint64_t& out) {
    std::string token;
    return Token(token) && ParseWhole(token, out);
}

bool TokenReader::Float(float& out) {
    std::string token;
    if (!Token(token)) return false;
    std::string_view t = DropPlus(token);
    if (t.empty()) return false;
    float value = 0.0f;
    auto [ptr, ec] =
        std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    if (ec != std::errc() || ptr != t.data() + t.size()) return false;
    out = value;
    return true;
}

bool TokenReader::Quoted(std::string& out, std::size_t maxBytes, bool refuseDelete) {
    SkipSpace();
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    std::string value;
    while (true) {
        if (pos >= text.size()) return false;
        char c = text[pos++];
        if (c == '"') break;
        // A backslash makes the next byte literal, whatever it is, so an escaped quote does not
        // end the text; this undoes QuoteText.
        if (c == '\\') {
            if (pos >= text.size()) return false;
            c = text[pos++];
        }
        // The limit counts unescaped bytes, so an escaped quote costs one.
        if (value.size() >= maxBytes) return false;
        value.push_back(c);
    }
    // Read as unsigned, since UTF-8 bytes above 127 could be negative as char and fall below 32.
    for (unsigned char c : value) {
        if (c < 32 || (refuseDelete && c == 127)) return false;
    }
    out = std::move(value);
    return true;
}

bool TokenReader::QuotedOrBare(std::string& out, std::size_t maxBytes, bool refuseDelete) {
    SkipSpace();
    if (pos < text.size() && text[pos] == '"') return Quoted(out, maxBytes, refuseDelete);
    return Token(out);
}

bool TokenReader::AtEnd() {
    SkipSpace();
    return pos >= text.size();
}

}  // namespace quorin::core::partition
