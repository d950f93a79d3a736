// The compact JSON writer: no whitespace, integral numbers as plain decimal
// integers, other numbers as "%.17g" would print them (made without the C
// locale), texts escaped only where JSON requires it.

#include "core/foundation/json.h"

#include <charconv>
#include <cmath>

namespace quorin::core {
namespace {

// Bytes a text cannot hold unescaped: the quote, the backslash, control bytes.
struct EscapeNeeded {
    bool escape[256] = {};
    constexpr EscapeNeeded() {
        for (int i = 0; i < 32; ++i) escape[i] = true;
        escape[static_cast<unsigned char>('"')] = true;
        escape[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr EscapeNeeded kEscapeNeeded;

void WriteNumber(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out.push_back('0');
        return;
    }
    char buffer[40];
    std::to_chars_result written;
    // Every integral value from -2^63 up to but excluding 2^63 prints as an
    // integer; negative zero therefore prints as 0.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 &&
        static_cast<double>(static_cast<std::int64_t>(value)) == value) {
        written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    } else {
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    }
    out.append(buffer, static_cast<std::size_t>(written.ptr - buffer));
}

void WriteText(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !kEscapeNeeded.escape[static_cast<unsigned char>(*p)]) ++p;
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
            case '\b':
                out.append("\\b", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(escape, 6);
                break;
            }
        }
    }
    out.push_back('"');
}

void WriteValue(const Json& value, std::string& out) {
    switch (value.type) {
        case Json::TypeBool:
            if (value.boolean) {
                out.append("true", 4);
            } else {
                out.append("false", 5);
            }
            return;
        case Json::TypeNumber:
            WriteNumber(value.number, out);
            return;
        case Json::TypeText:
            WriteText(value.text, out);
            return;
        case Json::TypeArray: {
            out.push_back('[');
            bool first = true;
            for (const Json& item : value.items) {
                if (!first) out.push_back(',');
                first = false;
                WriteValue(item, out);
            }
            out.push_back(']');
            return;
        }
        case Json::TypeObject: {
            out.push_back('{');
            bool first = true;
            for (const auto& member : value.members) {
                if (!first) out.push_back(',');
                first = false;
                WriteText(member.first, out);
                out.push_back(':');
                WriteValue(member.second, out);
            }
            out.push_back('}');
            return;
        }
        default:
            // Null, and any type byte a caller set by hand that names nothing.
            out.append("null", 4);
            return;
    }
}

}  // namespace

std::string WriteJson(const Json& value) {
    std::string out;
    WriteValue(value, out);
    return out;
}

}  // namespace quorin::core
