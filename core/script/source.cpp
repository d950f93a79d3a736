/*
 * Keeps a script's text with an index of line starts, and folds accented letters to plain ones.
 * The index is built once on construction and turns byte offsets into lines and columns by binary
 * search. Folding works on UTF-8 bytes through one table, which the single-letter test and both
 * whole-text functions share. Bytes the table does not know are copied unchanged, so folding does
 * not fail.
 */
#include "core/script/source.h"

namespace quorin::core::script {

namespace {

struct AccentRow {
    unsigned char second;  // byte after the 0xC3 lead
    char base;
};

// Searched in order; the order matters only for readability, keys are unique.
constexpr AccentRow kAccents[48] = {
    {0xA1, 'a'}, {0xA0, 'a'}, {0xA2, 'a'}, {0xA3, 'a'}, {0xA4, 'a'}, {0xA9, 'e'}, {0xA8, 'e'},
    {0xAA, 'e'}, {0xAB, 'e'}, {0xAD, 'i'}, {0xAC, 'i'}, {0xAE, 'i'}, {0xAF, 'i'}, {0xB3, 'o'},
    {0xB2, 'o'}, {0xB4, 'o'}, {0xB5, 'o'}, {0xB6, 'o'}, {0xBA, 'u'}, {0xB9, 'u'}, {0xBB, 'u'},
    {0xBC, 'u'}, {0xA7, 'c'}, {0xB1, 'n'}, {0x81, 'A'}, {0x80, 'A'}, {0x82, 'A'}, {0x83, 'A'},
    {0x84, 'A'}, {0x89, 'E'}, {0x88, 'E'}, {0x8A, 'E'}, {0x8B, 'E'}, {0x8D, 'I'}, {0x8C, 'I'},
    {0x8E, 'I'}, {0x8F, 'I'}, {0x93, 'O'}, {0x92, 'O'}, {0x94, 'O'}, {0x95, 'O'}, {0x96, 'O'},
    {0x9A, 'U'}, {0x99, 'U'}, {0x9B, 'U'}, {0x9C, 'U'}, {0x87, 'C'}, {0x91, 'N'},
};

char BaseOf(unsigned char lead, unsigned char second) {
    // The table holds second bytes alone, so it means nothing after another lead byte. A result of
    // 0 stands for "not in the table".
    if (lead != 0xC3) return 0;
    for (const AccentRow& row : kAccents) {
        if (row.second == second) return row.base;
    }
    return 0;
}

}  // namespace

SourceFile::SourceFile(std::string name_, std::string text_)
    : name(std::move(name_)), text(std::move(text_)) {
    lines.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lines.push_back(static_cast<std::uint32_t>(i + 1));
    }
}

Location SourceFile::At(std::uint32_t offset) const {
    // An offset past the end is reported as the end of the text.
    if (offset > text.size()) offset = static_cast<std::uint32_t>(text.size());
    std::size_t lo = 0;
    std::size_t hi = lines.size();
    while (lo + 1 < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (offset < lines[mid]) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    Location location;
    location.line = static_cast<std::uint32_t>(lo + 1);
    std::uint32_t column = 1;
    // Counts from the line's start, and only bytes that begin a character, so columns are not byte
    // distances.
    for (std::uint32_t i = lines[lo]; i < offset; ++i) {
        if (StartsCharacter(static_cast<unsigned char>(text[i]))) ++column;
    }
    location.column = column;
    return location;
}

std::string SourceFile::Line(std::int32_t n) const {
    // Lines are numbered from 1; a number outside the text gives an empty string.
    if (n < 1 || static_cast<std::size_t>(n) > lines.size()) return {};
    std::size_t begin = lines[static_cast<std::size_t>(n - 1)];
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin && text[end - 1] == '\r') --end;
    return text.substr(begin, end - begin);
}

std::string SourceFile::Slice(Span span) const {
    // Refuses empty and reversed spans, so the subtraction below cannot wrap; an end past the text
    // is cut to its size.
    if (span.begin >= text.size() || span.begin >= span.end) return {};
    std::size_t end = span.end < text.size() ? span.end : text.size();
    return text.substr(span.begin, end - span.begin);
}

// `length` is 2 for a known accented letter and 0 otherwise, including at the last byte, where no
// pair fits.
char AccentedLetter(std::string_view text, std::size_t pos, std::int32_t& length) {
    length = 0;
    if (pos + 1 >= text.size()) return 0;
    char base =
        BaseOf(static_cast<unsigned char>(text[pos]), static_cast<unsigned char>(text[pos + 1]));
    if (base != 0) length = 2;
    return base;
}

// "Ação" goes from 6 bytes to the 4 of "Acao". Offsets in the result therefore do not match the
// source text.
std::string FoldName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 1 < text.size()) {
            char base = BaseOf(static_cast<unsigned char>(text[i]),
                               static_cast<unsigned char>(text[i + 1]));
            if (base != 0) {
                out.push_back(base);
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

std::string FoldLower(std::string_view text) {
    // Folding first turns accented capitals into plain ones that the loop can lower: "AÇÃO"
    // becomes "ACAO", then "acao".
    std::string out = FoldName(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::uint64_t CountCharacters(std::string_view text) {
    std::uint64_t count = 0;
    for (char c : text) {
        if (StartsCharacter(static_cast<unsigned char>(c))) ++count;
    }
    return count;
}

}  // namespace quorin::core::script
