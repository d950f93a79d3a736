// The compact JSON writer: no whitespace, integral numbers as plain decimal
// integers, other numbers as "%.17g" would print them (made without the C
// locale), texts escaped only where JSON requires it.

#include "core/foundation/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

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

std::size_t TextWidth(std::string_view text) {
    std::size_t width = 2;
    for (const char c : text) width += kEscapeWidths.width[static_cast<unsigned char>(c)];
    return width;
}

// An upper bound of the written length, so the output is allocated once: for
// large documents growing the string costs more than writing it.
std::size_t WrittenWidth(const Json& value) {
    switch (value.type) {
        case Json::TypeBool:
            return 5;
        case Json::TypeNumber:
            return kNumberWidth;
        case Json::TypeText:
            return TextWidth(value.text);
        case Json::TypeArray: {
            std::size_t width = 2 + value.items.size();
            for (const Json& item : value.items) width += WrittenWidth(item);
            return width;
        }
        case Json::TypeObject: {
            std::size_t width = 2 + value.members.size() * 2;
            for (const auto& member : value.members) {
                width += TextWidth(member.first) + WrittenWidth(member.second);
            }
            return width;
        }
        default:
            return 4;
    }
}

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

char* WriteValue(const Json& value, char* out) {
    switch (value.type) {
        case Json::TypeBool:
            return Put(out, value.boolean ? std::string_view("true") : std::string_view("false"));
        case Json::TypeNumber:
            return WriteNumber(value.number, out);
        case Json::TypeText:
            return WriteText(value.text, out);
        case Json::TypeArray: {
            *out++ = '[';
            bool first = true;
            for (const Json& item : value.items) {
                if (!first) *out++ = ',';
                first = false;
                out = WriteValue(item, out);
            }
            *out++ = ']';
            return out;
        }
        case Json::TypeObject: {
            *out++ = '{';
            bool first = true;
            for (const auto& member : value.members) {
                if (!first) *out++ = ',';
                first = false;
                out = WriteText(member.first, out);
                *out++ = ':';
                out = WriteValue(member.second, out);
            }
            *out++ = '}';
            return out;
        }
        default:
            // Null, and any type byte a caller set by hand that names nothing.
            return Put(out, "null");
    }
}

}  // namespace

std::string WriteJson(const Json& value) {
    std::string out;
    out.resize(WrittenWidth(value));
    char* const begin = out.data();
    char* const end = WriteValue(value, begin);
    out.resize(static_cast<std::size_t>(end - begin));
    return out;
}

}  // namespace quorin::core
