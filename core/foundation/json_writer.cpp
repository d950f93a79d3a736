// The compact JSON writer: no whitespace, integral numbers as plain decimal
// integers, other numbers as "%.17g" would print them (made without the C
// locale), texts escaped only where JSON requires it.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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
// The bytes gather in a buffer of the thread's own that grows with realloc
// (a big block then grows in place, with no copy and no fresh pages) and is
// kept for the thread's next write; the text returned is one exact copy.
class Output {
public:
    Output() : buffer_(ThreadBuffer()) {
        if (buffer_.capacity < kFirstRoom) Grow(kFirstRoom);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // A pointer to at least `bytes` writable bytes at the end of the output.
    char* Room(std::size_t bytes) {
        if (buffer_.capacity - used_ < bytes) Grow(bytes);
        return buffer_.data + used_;
    }
    void Advance(char* written) { used_ = static_cast<std::size_t>(written - buffer_.data); }

    // The text written; a buffer bigger than the biggest document the reader
    // accepts is not kept, so one huge write holds no memory for good.
    std::string Finish() {
        std::string text(buffer_.data, used_);
        if (buffer_.capacity > JsonMaxDocumentBytes) buffer_.Release();
        return text;
    }

private:
    static constexpr std::size_t kFirstRoom = 4096;

    struct Buffer {
        char* data = nullptr;
        std::size_t capacity = 0;
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() { Release(); }
        void Release() {
            std::free(data);
            data = nullptr;
            capacity = 0;
        }
    };

    // A write runs no code of its caller, so no second write on the same
    // thread can start while one is using the buffer.
    static Buffer& ThreadBuffer() {
        thread_local Buffer buffer;
        return buffer;
    }

    void Grow(std::size_t bytes) {
        // At least doubling, so growing costs a bounded multiple of the output.
        const std::size_t wanted = std::max(used_ + bytes, buffer_.capacity * 2);
        void* grown = std::realloc(buffer_.data, wanted);
        // Out of memory is reported as any string of the suite would report it.
        if (grown == nullptr) throw std::bad_alloc();
        buffer_.data = static_cast<char*>(grown);
        buffer_.capacity = wanted;
    }

    Buffer& buffer_;
    std::size_t used_ = 0;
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
    Output output;
    WriteValue(value, output);
    return output.Finish();
}

}  // namespace quorin::core
