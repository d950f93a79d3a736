// Which folders a client may read from, and the test of one path against
// them. Paths are compared as file-system objects wherever the folder exists
// (so letter case, separators and links do not fool the test), and as
// lower-cased text where it does not.

#include "authoring/service/ingest_paths.h"

#include <fstream>
#include <iterator>

#include "authoring/process_utilities.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/foundation/utf8.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;

// Absolute, with links and dot components resolved for the part that exists
// and the rest appended as written; lexical when the system cannot resolve it.
fs::path Normal(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    // Without the file system's help only "." and ".." are folded; links stay as written.
    if (ec) resolved = absolute.lexically_normal();
    return resolved.lexically_normal();
}

// Forward slashes on every platform, so the text comparison in Inside needs to know one separator
// only.
std::string GenericText(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Climbs from the path through its parents and asks at each level whether it is the same directory
// as `folder`. For /p/a/b.txt against /p it tests b.txt, then a, then p, and succeeds there.
bool Inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder, ec) && !ec) {
        fs::path at = Normal(path);
        while (!at.empty()) {
            std::error_code same;
            if (fs::equivalent(at, folder, same) && !same) return true;
            fs::path parent = at.parent_path();
            // The root is its own parent; without this stop the climb would not end.
            if (parent == at) return false;
            at = std::move(parent);
        }
        return false;
    }
    const std::string a = core::LowerAscii(GenericText(Normal(path)));
    std::string b = core::LowerAscii(GenericText(Normal(folder)));
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    if (a == b) return true;
    // The character after the prefix must be a separator: "/dados2/x" begins with "/dados" but has
    // '2' there, so it is outside.
    return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/';
}

// A fixed set that does not depend on the locale. It includes '\r' because the descriptor is read
// in binary, where a CRLF line keeps it.
bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trim(std::string text) {
    while (!text.empty() && Blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && Blank(text[start])) ++start;
    return text.substr(start);
}

fs::path TemporaryFolder() {
#ifdef _WIN32
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    return ec ? fs::path() : folder;
#else
    // The private folder of the user, never the shared /tmp: a folder someone
    // else owns is refused there and then left out here.
    std::string error;
    return core::PrivateRuntimeFolder(error);
#endif
}

}  // namespace

bool PathFromClientText(const std::string& text, fs::path& out) {
    if (text.find('\0') != std::string::npos || !core::ValidUtf8(text)) return false;
    out = core::PathFromUtf8(text);
    return true;
}

IngestPaths IngestPathsFor(const fs::path& root) {
    IngestPaths paths;
    paths.project = Normal(root);
    paths.library = paths.project / "assets" / "biblioteca";
    paths.staging = paths.project / ".quorin" / "importacoes";
    if (fs::path temporary = TemporaryFolder(); !temporary.empty()) {
        paths.allowed.push_back(Normal(temporary));
    }
    // A file that does not open yields an empty text, and the loop below then finds no entry.
    std::ifstream in(paths.project / "projeto.quorin", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::string_view Key = "mcp_permitidos";
    std::size_t start = 0;
    // Takes a last line without a newline as well: `end` becomes the size, and `start` moves one
    // past it, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        // The key must be followed by a blank, so a longer word such as "mcp_permitidos_extra"
        // does not match, nor does the key with no value. "mcp_permitidos dados; ../comum" gives
        // two folders, both taken from the project root.
        if (line.size() <= Key.size() || line.compare(0, Key.size(), Key) != 0 ||
            !Blank(line[Key.size()])) {
            continue;
        }
        const std::string value = Trim(line.substr(Key.size()));
        std::size_t from = 0;
        while (from <= value.size()) {
            std::size_t to = value.find(';', from);
            if (to == std::string::npos) to = value.size();
            const std::string piece = Trim(value.substr(from, to - from));
            from = to + 1;
            fs::path entry;
            // Empty pieces, as in "a;;b" or after a closing semicolon, and names that are not
            // valid text are skipped; the rest of the line still counts.
            if (piece.empty() || !PathFromClientText(piece, entry)) continue;
            // Only a path with both drive and root directory stands alone on Windows. A POSIX
            // absolute path has no root name and reaches the join too, but joining an absolute
            // path yields that path unchanged.
            if (!(entry.has_root_name() && entry.has_root_directory())) {
                entry = paths.project / entry;
            }
            paths.allowed.push_back(Normal(entry));
        }
    }
    return paths;
}

std::string CheckReadable(const IngestPaths& paths, const fs::path& path) {
    std::error_code ec;
    // Tested first, so a missing path gets its own sentence wherever it would lie.
    if (!fs::exists(path, ec) || ec) return "O caminho " + core::Utf8Of(path) + " nao existe.";
    if (Inside(path, paths.project)) return {};
    for (const fs::path& folder : paths.allowed) {
        if (Inside(path, folder)) return {};
    }
    std::string folders;
    for (const fs::path& folder : paths.allowed) {
        if (!folders.empty()) folders += ", ";
        folders += core::Utf8Of(folder);
    }
    return "O caminho " + core::Utf8Of(path) + " fica fora das pastas permitidas (o projeto e " +
           folders +
           "). Ponha o arquivo dentro do projeto ou da pasta temporaria, ou acrescente a pasta em "
           "mcp_permitidos no projeto.quorin.";
}

}  // namespace quorin::authoring
