#pragma once
// Small conversions to plain text that messages, file names and stored keys
// need all over the tree. Locale-free; pure; any thread.

#include <charconv>
#include <cstdint>
#include <string>

namespace quorin::core {

// The decimal digits of `value`, without sign or separators.
inline std::string DecimalText(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// `text` with A to Z turned into a to z; every other byte kept.
inline std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace quorin::core
