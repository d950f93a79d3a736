// The compact JSON writer: no whitespace, integral numbers as plain decimal
// integers, other numbers as "%.17g" would print them (made without the C
// locale), texts escaped only where JSON requires it.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/foundation/json.h"

namespace quorin::core {
namespace {

// Written width of each byte inside a text: 1 unchanged, 2 for the short
// escapes, 6 for the \u form.
struct EscapeWidths {
    std::uint8_t width[256] = {};
    constexpr EscapeWidths() {
        for (int i = 0; i < 256; ++i) width[i] = 1;
        for (int i = 0; i < 32; ++i) width[i] = 6;
        for (unsigned char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) width[c] = 2;
    }
};
constexpr EscapeWidths kEscapeWidths;

// Longest number text: a sign, 17 digits, the point and "e-308".
constexpr std::size_t kNumberWidth = 24;

char* Put(char* out, std::string_view bytes) {
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

char* WriteNumber(double value, char* out) {
    if (!std::isfinite(value)) {
        *out = '0';
        return out + 1;
    }
    // Every integral value from -2^63 up to but excluding 2^63 prints as an
    // integer; negative zero therefore prints as 0.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 &&
        static_cast<double>(static_cast<std::int64_t>(value)) == value) {
        return std::to_chars(out, out + kNumberWidth, static_cast<std::int64_t>(value)).ptr;
    }
    // Formatted aside: to_chars reports, rather than overruns, a short buffer.
    char buffer[40];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return Put(out, std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)));
}

char* WriteText(std::string_view text, char* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && kEscapeWidths.width[static_cast<unsigned char>(*p)] == 1) ++p;
        out = Put(out, std::string_view(run, static_cast<std::size_t>(p - run)));
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
            case '\b':
                out = Put(out, "\\b");
                break;
            case '\t':
                out = Put(out, "\\t");
                break;
            case '\n':
                out = Put(out, "\\n");
                break;
            case '\f':
                out = Put(out, "\\f");
                break;
            case '\r':
                out = Put(out, "\\r");
                break;
            case '"':
                out = Put(out, "\\\"");
                break;
            case '\\':
                out = Put(out, "\\\\");
                break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out = Put(out, std::string_view(escape, 6));
                break;
            }
        }
    }
    *out++ = '"';
    return out;
}

// The output grows as it is written, in one walk over the value: a walk
// that measured first would visit every value twice, and on a big value the
// walk costs more than the writing. Room is checked once per value, for the
// longest form it could take, so the writers below never check it themselves.
class Output {
public:
    explicit Output(std::string& text) : text_(text), cursor_(text.data()) { Grow(kFirstRoom); }

    // A pointer to at least `bytes` writable bytes at the end of the output.
    char* Room(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - cursor_) < bytes) Grow(bytes);
        return cursor_;
    }
    void Advance(char* written) { cursor_ = written; }
    // Drops the unwritten tail.
    void Finish() { text_.resize(static_cast<std::size_t>(cursor_ - text_.data())); }

private:
    static constexpr std::size_t kFirstRoom = 256;

    void Grow(std::size_t bytes) {
        const std::size_t used = static_cast<std::size_t>(cursor_ - text_.data());
        // At least doubling, so growing costs a bounded multiple of the output.
        const std::size_t wanted = std::max(used + bytes, text_.size() * 2);
        text_.resize(wanted);
        // Whatever the string reserved beyond that is room too.
        text_.resize(text_.capacity());
        cursor_ = text_.data() + used;
        end_ = text_.data() + text_.size();
    }

    std::string& text_;
    char* cursor_;
    char* end_ = nullptr;
};

// The longest written form of a text: every byte in the \u form.
std::size_t TextRoom(std::string_view text) { return 2 + 6 * text.size(); }

void WriteValue(const Json& value, Output& output) {
    switch (value.type) {
        case Json::TypeBool:
            output.Advance(Put(output.Room(5), value.boolean ? std::string_view("true")
                                                             : std::string_view("false")));
            return;
        case Json::TypeNumber:
            output.Advance(WriteNumber(value.number, output.Room(kNumberWidth)));
            return;
        case Json::TypeText:
            output.Advance(WriteText(value.text, output.Room(TextRoom(value.text))));
            return;
        case Json::TypeArray: {
            char* out = output.Room(1);
            *out++ = '[';
            output.Advance(out);
            bool first = true;
            for (const Json& item : value.items) {
                if (!first) {
                    out = output.Room(1);
                    *out++ = ',';
                    output.Advance(out);
                }
                first = false;
                WriteValue(item, output);
            }
            out = output.Room(1);
            *out++ = ']';
            output.Advance(out);
            return;
        }
        case Json::TypeObject: {
            char* out = output.Room(1);
            *out++ = '{';
            output.Advance(out);
            bool first = true;
            for (const auto& member : value.members) {
                // The comma, the key and the colon together.
                out = output.Room(2 + TextRoom(member.first));
                if (!first) *out++ = ',';
                first = false;
                out = WriteText(member.first, out);
                *out++ = ':';
                output.Advance(out);
                WriteValue(member.second, output);
            }
            out = output.Room(1);
            *out++ = '}';
            output.Advance(out);
            return;
        }
        default:
            // Null, and any type byte a caller set by hand that names nothing.
            output.Advance(Put(output.Room(4), "null"));
            return;
    }
}

}  // namespace

std::string WriteJson(const Json& value) {
    std::string text;
    Output output(text);
    WriteValue(value, output);
    output.Finish();
    return text;
}

}  // namespace quorin::core
