#pragma once
// Writing one Unicode code point as UTF-8, for every reader and text field
// that turns escapes or typed characters into text. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorin::core {

// Appends the 1 to 4 byte UTF-8 form of `code` (at most 0x10FFFF; the caller
// decides whether surrogates may pass).
inline void AppendUtf8(std::string& out, std::uint32_t code) {
    char bytes[4];
    std::size_t count;
    if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        count = 1;
    } else if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        count = 2;
    } else if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        count = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (code >> 18));
        bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
        count = 4;
    }
    out.append(bytes, count);
}

}  // namespace quorin::core
