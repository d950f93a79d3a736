/*
 * Folds text so that case and accents do not count in a comparison, and cuts or counts UTF-8 text
 * by telling continuation bytes from the rest. SearchKey reserves the room and leaves the work to
 * AppendSearchKey, which asks FoldedLatin1 about each two-byte letter. Nothing is remembered
 * between calls.
 */
#include "studio/documents/search_key.h"

namespace quorin::editor {

namespace {

// The base letter of the Latin-1 letter whose second UTF-8 byte (lowered by
// setting 0x20) is `c`, or 0 when it is not folded.
char FoldedLatin1(unsigned char c) {
    if (c >= 0xA0 && c <= 0xA5) return 'a';
    if (c == 0xA7) return 'c';
    if (c >= 0xA8 && c <= 0xAB) return 'e';
    if (c >= 0xAC && c <= 0xAF) return 'i';
    if (c == 0xB1) return 'n';
    if (c >= 0xB2 && c <= 0xB6) return 'o';
    if (c >= 0xB9 && c <= 0xBC) return 'u';
    return 0;
}

}  // namespace

std::string SearchKey(std::string_view input) {
    std::string key;
    key.reserve(input.size());
    AppendSearchKey(key, input);
    return key;
}

void AppendSearchKey(std::string& key, std::string_view input) {
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto b = static_cast<unsigned char>(input[i]);
        if (b < 0x80) {
            key.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
            continue;
        }
        // "É" is C3 89: setting 0x20 gives A9, which folds to 'e', and both bytes are used up.
        // Without a fold the C3 is copied below and the next byte takes its own turn.
        if (b == 0xC3 && i + 1 < input.size()) {
            const auto c =
                static_cast<unsigned char>(static_cast<unsigned char>(input[i + 1]) | 0x20);
            if (const char base = FoldedLatin1(c)) {
                key.push_back(base);
                ++i;
                continue;
            }
        }
        key.push_back(static_cast<char>(b));
    }
}

void DropLastUtf8Character(std::string& text) {
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Bytes 80 to BF continue a character, so popping goes on until its first byte is gone
        // too.
        if (b < 0x80 || b > 0xBF) break;
    }
}

std::size_t Utf8CharacterCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 || b > 0xBF) ++n;
    }
    return n;
}

}  // namespace quorin::editor
