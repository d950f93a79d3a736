#pragma once
// Reading and writing the numbers of the graphics settings files without the
// C locale: whitespace-separated tokens read whole with from_chars, floats
// written as "%g" would write them under the "C" locale.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace quorin::core::settings_text {

// Tokens as a stream's >> reads them, except that a number must fill its
// whole token.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    std::string_view Next() {
        while (pos_ < text_.size() && Space(text_[pos_])) ++pos_;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !Space(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    std::size_t position() const { return pos_; }
    // Moves past the next line feed (or to the end).
    void SkipLine() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        if (pos_ < text_.size()) ++pos_;
    }

    bool Int(std::int32_t& out) {
        const std::string_view token = Unsigned(Next());
        if (token.empty() || token.front() == '+') return false;
        const auto r = std::from_chars(token.data(), token.data() + token.size(), out);
        return r.ec == std::errc() && r.ptr == token.data() + token.size();
    }

    bool Float(float& out) {
        const std::string_view token = Unsigned(Next());
        if (token.empty() || token.front() == '+') return false;
        const auto r = std::from_chars(token.data(), token.data() + token.size(), out,
                                       std::chars_format::general);
        return r.ec == std::errc() && r.ptr == token.data() + token.size();
    }

private:
    // from_chars takes no plus sign; a stream does.
    static std::string_view Unsigned(std::string_view token) {
        if (!token.empty() && token.front() == '+') token.remove_prefix(1);
        return token;
    }
    static bool Space(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

inline void AppendInt(std::string& out, std::int64_t value) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

// Six significant digits, no trailing zeros: 320, 1.8, 0.5, -1.5.
inline void AppendGeneral(std::string& out, double value) {
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (r.ec == std::errc()) out.append(buffer, r.ptr);
}

}  // namespace quorin::core::settings_text
