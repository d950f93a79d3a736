#include "core/gpu_assets/library_scan.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

namespace quorin::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRulesHeader = "QUORIN_BIBLIOTECA_1";

std::string PathText(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

void LowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits at blanks, tabs and carriage returns; at most three words are kept,
// which is enough to tell a good rule line from a bad one.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size() && words.size() < 3) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

enum class TokenKind { Char, Star, DoubleStar, DoubleStarSlash };

struct Token {
    TokenKind kind;
    char c;
};

std::vector<Token> Tokenise(const std::string& pattern) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '*') {
            tokens.push_back({TokenKind::Char, pattern[i]});
            ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
            if (i + 2 < pattern.size() && pattern[i + 2] == '/') {
                tokens.push_back({TokenKind::DoubleStarSlash, '/'});
                i += 3;
            } else {
                tokens.push_back({TokenKind::DoubleStar, '*'});
                i += 2;
            }
        } else {
            tokens.push_back({TokenKind::Star, '*'});
            ++i;
        }
    }
    return tokens;
}

// Whole-text glob by dynamic programming from the ends, so a pattern full of
// stars costs pattern length times text length, never an exponential search.
bool Glob(const std::string& pattern, const std::string& text) {
    const std::vector<Token> tokens = Tokenise(pattern);
    const std::size_t n = text.size();
    // next[j]: the tokens after the current one match text[j..].
    std::vector<char> next(n + 1, 0), here(n + 1, 0);
    next[n] = 1;
    for (std::size_t t = tokens.size(); t-- > 0;) {
        const Token& token = tokens[t];
        here[n] = 0;
        switch (token.kind) {
            case TokenKind::Char:
                for (std::size_t j = 0; j < n; ++j) here[j] = text[j] == token.c && next[j + 1];
                break;
            case TokenKind::Star:
                here[n] = next[n];
                for (std::size_t j = n; j-- > 0;) {
                    here[j] = next[j] || (text[j] != '/' && here[j + 1]);
                }
                break;
            case TokenKind::DoubleStar:
                here[n] = next[n];
                for (std::size_t j = n; j-- > 0;) here[j] = next[j] || here[j + 1];
                break;
            case TokenKind::DoubleStarSlash: {
                // Either nothing, or any run whose last character is "/".
                here[n] = next[n];
                char runEndingInSlash = 0;  // some k > j with text[k-1] == '/' and next[k]
                for (std::size_t j = n; j-- > 0;) {
                    if (text[j] == '/' && next[j + 1]) runEndingInSlash = 1;
                    here[j] = next[j] || runEndingInSlash;
                }
                break;
            }
        }
        std::swap(here, next);
    }
    return next[0] != 0;
}

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& key) {
    for (const std::string& pattern : patterns) {
        if (LibraryPatternMatches(pattern, key)) return true;
    }
    return false;
}

}  // namespace

bool LibraryRules::Load(const fs::path& path, std::string& error) {
    ignored.clear();
    editorOnly.clear();
    const std::string where = PathText(path);
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        error = where + " nao abre";
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != kRulesHeader) {
        error = where + " nao comeca com QUORIN_BIBLIOTECA_1";
        return false;
    }
    std::vector<std::string> newIgnored, newEditorOnly;
    long long lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        if (words.size() != 2) {
            error = where + ":" + std::to_string(lineNumber) + ": uma regra e um padrao por linha";
            return false;
        }
        if (words[0] == "ignorar") {
            newIgnored.push_back(words[1]);
        } else if (words[0] == "so_editor") {
            newEditorOnly.push_back(words[1]);
        } else {
            error = where + ":" + std::to_string(lineNumber) + ": regra desconhecida " + words[0] +
                    " (use ignorar ou so_editor)";
            return false;
        }
    }
    ignored = std::move(newIgnored);
    editorOnly = std::move(newEditorOnly);
    return true;
}

bool LibraryRules::Ignored(const std::string& key) const { return MatchesAny(ignored, key); }

bool LibraryRules::EditorOnly(const std::string& key) const { return MatchesAny(editorOnly, key); }

std::string LibraryRules::Folder(const fs::path& manifest, const fs::path& root) {
    const fs::path folder = manifest.parent_path();
    fs::path relative = folder.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") {
        std::error_code ec;
        relative = fs::relative(folder, root, ec);
        if (ec || relative.empty()) relative = folder.filename();
    }
    const auto generic = relative.generic_u8string();
    std::string key(generic.begin(), generic.end());
    LowerAscii(key);
    return key;
}

bool LibraryPatternMatches(const std::string& pattern, const std::string& key) {
    std::string lowered = pattern;
    LowerAscii(lowered);
    if (lowered.find('/') == std::string::npos && lowered.find('*') == std::string::npos) {
        const std::size_t slash = key.rfind('/');
        const std::string last = slash == std::string::npos ? key : key.substr(slash + 1);
        return lowered == last;
    }
    return Glob(lowered, key);
}

namespace {

using ManifestState = ManifestProbeResult;

ManifestState StatusOf(const fs::path& manifest) {
    std::error_code ec;
    const fs::file_status status = fs::status(manifest, ec);
    if (fs::is_regular_file(status)) return ManifestState::Present;
    if (!ec || status.type() == fs::file_type::not_found) return ManifestState::Absent;
    return ManifestState::Unreadable;
}

ManifestState ManifestIn(const fs::path& folder, fs::path& manifest, const ManifestProbe& probe) {
    manifest = folder / kPackageManifestName;
    return probe ? probe(manifest) : StatusOf(manifest);
}

struct PendingFolder {
    fs::path path;
    std::string relative;
};

// The order of path comparison for paths the walk built (one root, then
// plain names joined by single separators): component by component is byte
// order with the separator below every other byte. Comparing the texts so
// avoids splitting every path into components at each comparison.
[[maybe_unused]] bool ComponentLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        if (a[i] == '/') return true;
        if (b[i] == '/') return false;
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

void SortByPath(std::vector<fs::path>& paths) {
#if defined(_WIN32)
    std::sort(paths.begin(), paths.end());
#else
    std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
        return ComponentLess(a.native(), b.native());
    });
#endif
}

// Walks below root; false at the first folder that cannot be listed or entry
// that vanished, with what was found so far left in scan.
bool Walk(const fs::path& root, LibraryScan& scan, const ManifestProbe& probe) {
    std::vector<PendingFolder> pending;
    pending.push_back({root, std::string()});
    while (!pending.empty()) {
        PendingFolder current = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(current.path, ec);
        if (ec) return false;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return false;
            const fs::directory_entry& entry = *it;
            // The entry's own type comes with the listing on most file
            // systems; asking for its full status would cost a call per entry.
            const bool linkEntry = entry.is_symlink(ec);
            if (ec) return false;
            bool isLink = false;
            if (linkEntry) {
                // A link counts by what it points at; a dangling or looping
                // link is simply not a folder.
                std::error_code linkError;
                if (!fs::is_directory(fs::status(entry.path(), linkError))) continue;
                isLink = true;
            } else {
                const bool folder = entry.is_directory(ec);
                if (ec) return false;
                if (!folder) continue;
            }
            fs::path manifest;
            switch (ManifestIn(entry.path(), manifest, probe)) {
                case ManifestState::Present:
                    scan.manifests.push_back(std::move(manifest));
                    continue;
                case ManifestState::Unreadable:
                    return false;
                case ManifestState::Absent:
                    break;
            }
            const auto name = entry.path().filename().u8string();
            std::string relative = current.relative;
            if (!relative.empty()) relative += '/';
            relative.append(name.begin(), name.end());
            scan.folders.push_back(relative);
            // Never walk through a link: it may lead back up the tree.
            if (!isLink) pending.push_back({entry.path(), std::move(relative)});
        }
        if (ec) return false;
    }
    return true;
}

}  // namespace

LibraryScan ScanLibrary(const fs::path& root) { return ScanLibrary(root, ManifestProbe()); }

LibraryScan ScanLibrary(const fs::path& root, const ManifestProbe& probe) {
    LibraryScan scan;
    fs::path manifest;
    if (ManifestIn(root, manifest, probe) == ManifestState::Present) {
        scan.manifests.push_back(std::move(manifest));
        return scan;
    }
    Walk(root, scan, probe);
    std::sort(scan.folders.begin(), scan.folders.end());
    SortByPath(scan.manifests);
    return scan;
}

}  // namespace quorin::core
