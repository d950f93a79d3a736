#pragma once
// Lexical layer of the scene text: tokens separated by blanks and line ends,
// quoted strings with backslash escapes, floats written with 9 significant
// digits or fixed with 3 decimals. Numbers go through std::to_chars and
// std::from_chars only, so no locale can change what is written or read.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::core {

// Appends scene text to a string, one line at a time.
class SceneTextOut {
public:
    enum class FloatForm { General9, Fixed3 };

    explicit SceneTextOut(std::string& text) : text_(text) {}

    // The form of later Float() calls; sections set it where the format says.
    void SetFloatForm(FloatForm form) { form_ = form; }
    FloatForm Form() const { return form_; }

    void Word(std::string_view word);
    // Quoted, with every double quote and backslash escaped.
    void String(std::string_view text);
    // A plain word when it is one (no blanks, quotes or control bytes, not
    // empty), else quoted so that the line keeps its token count.
    void PlainWordOrString(std::string_view text);
    void Int(std::int64_t value);
    void UInt(std::uint64_t value);
    void Flag(bool value) { Int(value ? 1 : 0); }
    void Float(float value);
    void Fixed3(float value);
    void EndLine();

    // A sample block: fixed 3, `perLine` values to a line, nothing when empty.
    void Samples(const float* values, std::size_t count, int perLine);

    std::string& Text() { return text_; }

private:
    void Separate();

    std::string& text_;
    FloatForm form_ = FloatForm::General9;
    bool lineStart_ = true;
};

// Reads tokens from a whole text. After the first failure every read fails.
class SceneTextIn {
public:
    explicit SceneTextIn(std::string_view text) : text_(text) {}

    bool Word(std::string& out);
    bool String(std::string& out);
    bool Int(int& out);
    bool Int64(std::int64_t& out);
    bool UInt32(std::uint32_t& out);
    bool UInt64(std::uint64_t& out);
    bool Float(float& out);
    // A flag: 0 or 1, anything else fails.
    bool Flag(bool& out);
    // A sample token: at most 64 characters, a complete decimal float.
    bool Sample(float& out);
    // `count` sample tokens into `out`, in one tight loop (the bulk of a map's text).
    bool Samples(float* out, std::size_t count);

    // Skips separators; true when nothing else is left.
    bool AtEnd();
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    // Bytes not yet read; bounds what a count may reserve.
    std::size_t Remaining() const { return text_.size() - pos_; }

private:
    void SkipSeparators();
    std::string_view Token();

    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Whether two floats write the same fixed-3 sample text (or have equal bits).
bool SameSampleText(float a, float b);

}  // namespace quorin::core
