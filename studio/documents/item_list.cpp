// The item-list text format.

#include "studio/documents/item_list.h"

#include <algorithm>

#include "core/foundation/manifest.h"

namespace quorin::editor {

namespace {

constexpr std::size_t kItemBytes = 1024;

bool ValidItem(const std::string& item) {
    if (item.empty() || item.size() > kItemBytes) return false;
    return std::none_of(item.begin(), item.end(), [](char c) {
        // Plain char may be signed; without the cast, bytes of 128 and up could compare below 32
        // and every accented name would be refused.
        const auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
    });
}

// One item line: a quoted text with backslash escapes, then blanks only.
bool ReadItem(const std::string& line, std::string& item) {
    if (line.empty() || line[0] != '"') return false;
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] == '"') break;
        if (line[i] == '\\') {
            // The character after a backslash is taken literally, whatever it is, so \" gives a
            // quote and \n gives the letter n. A backslash ending the line is refused.
            if (++i >= line.size()) return false;
        }
        item.push_back(line[i]);
    }
    for (++i; i < line.size(); ++i) {
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
    }
    // The size limit applies to the unescaped text, so escapes do not count towards it.
    return ValidItem(item);
}

}  // namespace

// Items are not checked here. One containing a line break would be split over two lines, and
// ReadItemList would then refuse the whole file.
std::string WriteItemList(std::string_view tag, const std::vector<std::string>& items) {
    std::string text(tag);
    text += '\n';
    for (const std::string& item : items) {
        text += '"';
        for (char c : item) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += "\"\n";
    }
    return text;
}

bool ReadItemList(std::istream& in, std::string_view tag, std::size_t limit,
                  std::vector<std::string>& items) {
    items.clear();
    std::string line;
    if (!std::getline(in, line)) return false;
    const std::string legacy = core::LegacyHeaderOf(tag);
    // Without the empty test, a blank first line would match a tag that has no earlier form.
    if (line != tag && (legacy.empty() || line != legacy)) return false;
    std::vector<std::string> gathered;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::string item;
        // One bad line refuses everything: with a limit of 10, an eleventh item fails the list
        // instead of being cut.
        if (!ReadItem(line, item) || gathered.size() >= limit ||
            std::find(gathered.begin(), gathered.end(), item) != gathered.end()) {
            return false;
        }
        gathered.push_back(std::move(item));
    }
    // getline stops alike at the end and on a read error; this keeps a partly read list from
    // passing as complete.
    if (in.bad()) return false;
    items = std::move(gathered);
    return true;
}

void PushRecent(std::vector<std::string>& items, const std::string& item, std::size_t limit) {
    if (!ValidItem(item)) return;
    // The item may be one of the list's own entries, which the erase moves.
    std::string value = item;
    items.erase(std::remove(items.begin(), items.end(), value), items.end());
    items.insert(items.begin(), std::move(value));
    if (items.size() > limit) items.resize(limit);
}

}  // namespace quorin::editor
