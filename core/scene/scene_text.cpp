// Tokens of the scene text, written and read without the C locale.

#include "core/scene/scene_text.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace quorin::core {

namespace {

// Writes and reads the tokens of the scene text. SceneTextOut puts a blank before a token unless a
// line has just begun, tracked by lineStart_, and formats numbers into local buffers before
// appending them. SceneTextIn moves pos_ along the text, and a failed parse sets failed_, which
// makes later reads return false at once, so a caller may chain reads and test the result. Fixed-3
// numbers come from one helper, shared by single values, sample blocks and SameSampleText, so the
// comparison sees exactly what would be written.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Fixed-3 text of a float into `buffer` (at least 64 bytes); returns its length.
std::size_t FormatFixed3(char* buffer, std::size_t size, float value) {
    auto result = std::to_chars(buffer, buffer + size, static_cast<double>(value),
                                std::chars_format::fixed, 3);
    if (result.ec != std::errc()) return 0;
    return static_cast<std::size_t>(result.ptr - buffer);
}

// A complete decimal float: optional sign, then digits or a point; "inf",
// "nan" and hexadecimal forms are not scene text.
bool ParseFloat(std::string_view token, float& out) {
    // std::from_chars takes no leading plus, so it is removed first. A lone "+" is kept and then
    // refused by the digit test.
    if (token.size() >= 2 && token[0] == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    std::size_t first = (token[0] == '-') ? 1 : 0;
    if (first >= token.size()) return false;
    const char c = token[first];
    // std::from_chars would accept "inf" and "nan"; looking at the first character after the sign
    // keeps them out.
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
    float value = 0.0f;
    auto result = std::from_chars(token.data(), token.data() + token.size(), value,
                                  std::chars_format::general);
    // The number must end where the token ends: "1.5x" stops at the x and "1e99" is out of range
    // for a float, so both fail and out keeps its value.
    if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return false;
    out = value;
    return true;
}

template <class T>
bool ParseInteger(std::string_view token, T& out) {
    if (token.size() >= 2 && token[0] == '+') {
        token.remove_prefix(1);
        // With the plus gone, "+-5" would otherwise parse as -5.
        if (token[0] == '-') return false;
    }
    if (token.empty()) return false;
    T value{};
    auto result = std::from_chars(token.data(), token.data() + token.size(), value, 10);
    // Overflow shows in ec, so 2147483648 fails as a 32-bit int instead of wrapping.
    if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return false;
    out = value;
    return true;
}

}  // namespace

void SceneTextOut::Separate() {
    if (!lineStart_) text_.push_back(' ');
    lineStart_ = false;
}

void SceneTextOut::Word(std::string_view word) {
    Separate();
    text_.append(word);
}

void SceneTextOut::String(std::string_view text) {
    Separate();
    text_.push_back('"');
    for (char c : text) {
        // Escaping both characters lets the reader take the first unescaped quote as the end of
        // the string.
        if (c == '"' || c == '\\') text_.push_back('\\');
        text_.push_back(c);
    }
    text_.push_back('"');
}

void SceneTextOut::PlainWordOrString(std::string_view text) {
    // An empty text must be quoted, or its token would vanish. Bytes above 127 count as plain,
    // hence the unsigned char below: as negative chars they would pass for control bytes.
    bool plain = !text.empty() && text[0] != '"';
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 32 || u == 127 || c == '"' || c == '\\') plain = false;
    }
    if (plain) {
        Word(text);
    } else {
        String(text);
    }
}

void SceneTextOut::Int(std::int64_t value) {
    Separate();
    // An int64 takes at most 20 characters with its sign, so the conversion fits and needs no
    // error test.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text_.append(buffer, result.ptr);
}

void SceneTextOut::UInt(std::uint64_t value) {
    Separate();
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text_.append(buffer, result.ptr);
}

void SceneTextOut::Float(float value) {
    if (form_ == FloatForm::Fixed3) {
        Fixed3(value);
        return;
    }
    Separate();
    char buffer[64];
    // Nine significant digits tell any two floats apart: 0.1f is written as 0.100000001 and reads
    // back with the same bits.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                std::chars_format::general, 9);
    text_.append(buffer, result.ptr);
}

void SceneTextOut::Fixed3(float value) {
    Separate();
    char buffer[400];  // the widest float has 39 integer digits
    const std::size_t n = FormatFixed3(buffer, sizeof(buffer), value);
    text_.append(buffer, n);
}

void SceneTextOut::EndLine() {
    text_.push_back('\n');
    lineStart_ = true;
}

// Does not call Separate, so it must begin on a fresh line, and perLine must be at least 1. With
// perLine 4 and 6 values, line ends follow the fourth and the sixth.
void SceneTextOut::Samples(const float* values, std::size_t count, int perLine) {
    if (count == 0) return;
    // Formatting into a local buffer and appending in large pieces keeps the
    // cost close to that of the number conversion itself.
    constexpr std::size_t kReserve = 65536;
    constexpr std::size_t kFlushAt = 61440;
    std::string buffer;
    buffer.resize(kReserve);
    std::size_t used = 0;
    const std::size_t last = static_cast<std::size_t>(perLine - 1);
    for (std::size_t i = 0; i < count; ++i) {
        // Keeps 450 bytes free before a value; the widest fixed-3 float takes 44 characters with
        // its sign, plus one for the separator.
        if (used + 450 > buffer.size()) buffer.resize(buffer.size() * 2);
        used += FormatFixed3(buffer.data() + used, buffer.size() - used, values[i]);
        const bool endOfLine = (i % static_cast<std::size_t>(perLine)) == last || i + 1 == count;
        buffer[used++] = endOfLine ? '\n' : ' ';
        if (used > kFlushAt) {
            text_.append(buffer.data(), used);
            used = 0;
        }
    }
    text_.append(buffer.data(), used);
    lineStart_ = true;
}

void SceneTextIn::SkipSeparators() {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) ++pos_;
}

// The view points into the text without copying. It is empty just when the text has run out, which
// the readers treat as failure.
std::string_view SceneTextIn::Token() {
    SkipSeparators();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSeparator(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
}

bool SceneTextIn::Word(std::string& out) {
    if (failed_) return false;
    const std::string_view token = Token();
    if (token.empty()) return failed_ = true, false;
    out.assign(token);
    return true;
}

bool SceneTextIn::String(std::string& out) {
    if (failed_) return false;
    SkipSeparators();
    if (pos_ >= text_.size()) return failed_ = true, false;
    // Accepts the unquoted form that PlainWordOrString may have written.
    if (text_[pos_] != '"') return Word(out);
    ++pos_;
    std::string value;
    while (pos_ < text_.size()) {
        char c = text_[pos_++];
        if (c == '"') {
            out = std::move(value);
            return true;
        }
        if (c == '\\') {
            if (pos_ >= text_.size()) break;
            // The byte after a backslash is taken as it stands, so a backslash followed by n
            // yields the letter n.
            c = text_[pos_++];
        }
        value.push_back(c);
    }
    // Reached when the closing quote is missing; out still holds its former value.
    failed_ = true;
    return false;
}

bool SceneTextIn::Int(int& out) {
    if (failed_) return false;
    if (!ParseInteger(Token(), out)) return failed_ = true, false;
    return true;
}

bool SceneTextIn::Int64(std::int64_t& out) {
    if (failed_) return false;
    if (!ParseInteger(Token(), out)) return failed_ = true, false;
    return true;
}

bool SceneTextIn::UInt32(std::uint32_t& out) {
    if (failed_) return false;
    if (!ParseInteger(Token(), out)) return failed_ = true, false;
    return true;
}

bool SceneTextIn::UInt64(std::uint64_t& out) {
    if (failed_) return false;
    if (!ParseInteger(Token(), out)) return failed_ = true, false;
    return true;
}

bool SceneTextIn::Float(float& out) {
    if (failed_) return false;
    if (!ParseFloat(Token(), out)) return failed_ = true, false;
    return true;
}

bool SceneTextIn::Flag(bool& out) {
    int value = 0;
    if (!Int(value)) return false;
    if (value != 0 && value != 1) return failed_ = true, false;
    out = value == 1;
    return true;
}

bool SceneTextIn::Sample(float& out) {
    if (failed_) return false;
    const std::string_view token = Token();
    if (token.size() > 64 || !ParseFloat(token, out)) return failed_ = true, false;
    return true;
}

// Works on raw pointers and stores pos_ only on success. A failure may leave out partly filled.
bool SceneTextIn::Samples(float* out, std::size_t count) {
    if (failed_) return false;
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + pos_;
    for (std::size_t i = 0; i < count; ++i) {
        while (p < end && IsSeparator(*p)) ++p;
        const char* start = p;
        // The same rules as Sample: an optional "+" before a number, no
        // "inf", "nan" or hexadecimal forms, at most 64 characters.
        if (p < end && *p == '+' && end - p >= 2) ++p;
        const char* digits = (p < end && *p == '-') ? p + 1 : p;
        if (digits >= end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) {
            failed_ = true;
            return false;
        }
        auto result = std::from_chars(p, end, out[i], std::chars_format::general);
        // from_chars was given the rest of the text and not one token, so the character after the
        // number has to be tested here: "1.5x" must fail as it does in Sample.
        if (result.ec != std::errc() || result.ptr - start > 64 ||
            (result.ptr < end && !IsSeparator(*result.ptr))) {
            failed_ = true;
            return false;
        }
        p = result.ptr;
    }
    pos_ = static_cast<std::size_t>(p - begin);
    return true;
}

bool SceneTextIn::AtEnd() {
    SkipSeparators();
    return pos_ >= text_.size();
}

bool SameSampleText(float a, float b) {
    std::uint32_t ba = 0, bb = 0;
    std::memcpy(&ba, &a, sizeof(ba));
    std::memcpy(&bb, &b, sizeof(bb));
    // Equal bits need no formatting. Otherwise 1.0001 and 1.0002 both write 1.000 and match, while
    // 0 and -0 write 0.000 and -0.000 and do not.
    if (ba == bb) return true;
    char ta[400], tb[400];
    const std::size_t na = FormatFixed3(ta, sizeof(ta), a);
    const std::size_t nb = FormatFixed3(tb, sizeof(tb), b);
    return na == nb && std::memcmp(ta, tb, na) == 0;
}

}  // namespace quorin::core
