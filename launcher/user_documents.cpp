/*
 * Parses the documents folder out of shell-style text without running a shell. DocumentsInUserDirs
 * cuts the text into lines and passes each to DocumentsLine, which eats its view from the left
 * with SkipBlanks and Take, then undoes the quoting. It works on text alone and checks no folder,
 * so callers test that the result exists.
 */
#include "launcher/user_documents.h"

#include <string>

#include "core/foundation/path_text.h"

namespace quorin::editor::launcher {
namespace {

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// On a mismatch `text` stays as it was; substr shortens itself at the end, so a text shorter than
// `word` just fails to match.
bool Take(std::string_view& text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

// One line, `NAME="value"`, as the desktop's own writer and readers take it;
// false when the line is another name or not in that form.
bool DocumentsLine(std::string_view line, const std::filesystem::path& home,
                   std::filesystem::path& out) {
    SkipBlanks(line);
    if (!Take(line, "XDG_DOCUMENTS_DIR")) return false;
    SkipBlanks(line);
    if (!Take(line, "=")) return false;
    SkipBlanks(line);
    if (!Take(line, "\"")) return false;
    // The name must end after "$HOME", so "$HOMEPAGE/x" is refused rather than read as home plus
    // "PAGE/x".
    const bool inHome =
        line.substr(0, 5) == "$HOME" && (line.size() == 5 || line[5] == '/' || line[5] == '"');
    if (inHome) {
        line.remove_prefix(5);
    } else if (line.empty() || line.front() != '/') {
        return false;
    }
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            closed = true;
            break;
        }
        // A backslash keeps the character after it, as in the shell.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value.push_back(line[i]);
    }
    if (!closed) return false;
    if (!inHome) {
        out = core::PathFromUtf8(value);
        return true;
    }
    // Leading slashes go because joining an absolute path would replace `home`: "/Documentos"
    // becomes "Documentos", and a bare "$HOME/" gives `home` itself.
    const std::size_t rest = value.find_first_not_of('/');
    out = rest == std::string::npos ? home : home / core::PathFromUtf8(value.substr(rest));
    return true;
}

}  // namespace

std::filesystem::path DocumentsInUserDirs(std::string_view text,
                                          const std::filesystem::path& home) {
    std::filesystem::path found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::filesystem::path named;
        if (DocumentsLine(line, home, named)) found = named;
    }
    return found;
}

}  // namespace quorin::editor::launcher
