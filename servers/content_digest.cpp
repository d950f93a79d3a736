/*
 * Finds the files that count as simulation content, puts them in a fixed order and hashes the
 * name, size and bytes of each into one digest. ListSimulationContent starts the recursive
 * ListFolder in each content folder with one shared ContentWalk, and SimulationContentDigest reads
 * the files it returns. Problems travel up as text: an empty string means success, and the first
 * sentence returned ends the whole walk.
 */
#include "servers/content_digest.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/foundation/path_text.h"
#include "servers/system_error_text.h"

namespace quorin::core {
namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

struct ContentWalk {
    std::filesystem::path canonicalRoot;
    // The canonical folders being listed, the project root first: a folder
    // link to one of them would list the same files without end.
    std::vector<std::filesystem::path> open;
    std::vector<ContentFile>& out;
};

// Resolves the whole chain of links, so one that cannot be resolved counts as outside. The
// comparison goes by path parts, not characters: with root /p/a, a target /p/a/maps/x gives
// "maps/x" and is inside, while /p/ab/x gives "../ab/x" and is not. An empty result means no
// relative path exists, as between two drives.
bool InsideProject(const ContentWalk& walk, const std::filesystem::path& link) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(link, ec);
    if (ec) return false;
    const std::filesystem::path inside = target.lexically_relative(walk.canonicalRoot);
    return !inside.empty() && *inside.begin() != "..";
}

std::string OutsideProject(const std::string& relative, const char* what) {
    return relative + " e um link para fora do projeto; copie " + what + " para dentro do projeto";
}

std::string ListFolder(ContentWalk& walk, const std::filesystem::path& folder,
                       const std::string& relative) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    if (ec) return "a pasta " + Utf8Of(folder) + " nao pode ser percorrida: " + server_tools::SystemErrorText(ec);
    // Only folders still being listed are compared. A link maps/sub leading to maps is refused,
    // but two links to one sibling folder are both listed, since the first has been popped by
    // then.
    if (std::find(walk.open.begin(), walk.open.end(), canonical) != walk.open.end())
        return relative +
               " e um link para uma pasta que o contem; o conteudo seria percorrido sem fim";
    walk.open.push_back(canonical);
    std::filesystem::directory_iterator it(folder, ec);
    const std::filesystem::directory_iterator end;
    // An error ends the loop just as the last entry does; the test after it tells the two apart,
    // so a listing that broke off is not taken for a complete one.
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        std::string name;
        try {
            name = Utf8Of(entry.path().filename());
        } catch (const std::exception&) {
            continue;  // a name with no UTF-8 form cannot be stored in a package
        }
        const std::string path = relative + "/" + name;
        std::error_code typeError;
        // Read through links; a broken link has no type and is left out.
        const std::filesystem::file_status status = entry.status(typeError);
        if (typeError) continue;
        const bool link = entry.is_symlink(typeError) && !typeError;
        if (std::filesystem::is_directory(status)) {
            if (link && !InsideProject(walk, entry.path())) return OutsideProject(path, "a pasta");
            std::string problem = ListFolder(walk, entry.path(), path);
            if (!problem.empty()) return problem;
        } else if (std::filesystem::is_regular_file(status) && IsSimulationContent(path)) {
            // Reached only for names that count as content, so a link scripts/notes.txt leading
            // out of the project is ignored instead of stopping the listing.
            if (link && !InsideProject(walk, entry.path()))
                return OutsideProject(path, "o arquivo");
            walk.out.push_back({path, entry.path()});
        }
    }
    if (ec) return "a pasta " + Utf8Of(folder) + " nao pode ser percorrida: " + server_tools::SystemErrorText(ec);
    // Returns with a problem skip this pop, which is harmless because they abandon the whole walk.
    walk.open.pop_back();
    return {};
}

}  // namespace

// The folder decides which rule applies. Scripts and maps admit one extension each, while the
// library admits everything except the listed media: "Scripts/A.QSL" counts,
// "assets/biblioteca/x/wood.PNG" does not. Only ASCII letters are folded, so the answer does not
// depend on the locale.
bool IsSimulationContent(const std::string& relative) {
    std::string lower = relative;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (StartsWith(lower, "scripts/")) return EndsWith(lower, ".qsl");
    if (StartsWith(lower, "maps/")) return EndsWith(lower, ".scene");
    if (StartsWith(lower, "assets/biblioteca/")) {
        static const char* const Media[] = {".png", ".jpg", ".jpeg", ".tga", ".bmp",
                                            ".dds", ".ktx", ".ktx2", ".hdr", ".ogg",
                                            ".wav", ".mp3", ".flac"};
        for (const char* end : Media)
            if (EndsWith(lower, end)) return false;
        return true;
    }
    return false;
}

// Adds to `out` without clearing it, so callers pass an empty vector. After a problem it may hold
// part of the listing, unsorted. A content folder that does not exist is skipped and is no error.
std::string ListSimulationContent(const std::filesystem::path& root,
                                  std::vector<ContentFile>& out) {
    const std::filesystem::path base = root.empty() ? std::filesystem::path(".") : root;
    std::error_code ec;
    ContentWalk walk{std::filesystem::weakly_canonical(base, ec), {}, out};
    // With the root on the list from the start, a link from a content folder back to the project
    // itself is caught as a loop.
    walk.open.push_back(walk.canonicalRoot);
    static const char* const Roots[][2] = {
        {"scripts", nullptr}, {"maps", nullptr}, {"assets", "biblioteca"}};
    for (const auto& names : Roots) {
        std::filesystem::path folder = base;
        std::string relative;
        // Built one name at a time so that "assets" is checked as a link before "biblioteca" is
        // looked up through it; a null name marks a path of one part.
        for (const char* name : names) {
            if (!name) break;
            folder /= name;
            relative += relative.empty() ? name : "/" + std::string(name);
            // The content folders follow the same link rule as everything in them.
            if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, ec)) &&
                std::filesystem::exists(folder, ec) && !InsideProject(walk, folder))
                return OutsideProject(relative, "a pasta");
        }
        if (!std::filesystem::is_directory(folder, ec)) continue;
        std::string problem = ListFolder(walk, folder, relative);
        if (!problem.empty()) return problem;
    }
    // Folder iteration order is unspecified, and the digest depends on the order of the files, so
    // it has to be fixed here.
    std::sort(out.begin(), out.end(),
              [](const ContentFile& a, const ContentFile& b) { return a.relative < b.relative; });
    return {};
}

ContentDigest SimulationContentDigest(const ProjectPaths& paths) {
    ContentDigest out;
    std::vector<ContentFile> kept;
    out.error = ListSimulationContent(paths.root, kept);
    if (!out.error.empty()) return out;

    Sha256 sha(false);
    std::vector<char> buffer(65536);
    for (const auto& [relative, file] : kept) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            out.error = "nao abriu " + relative;
            return out;
        }
        std::error_code sizeError;
        std::uint64_t size = std::filesystem::file_size(file, sizeError);
        if (sizeError) size = ~std::uint64_t{0};
        unsigned char head[8];
        // Lowest byte first whatever the machine's own order: 258 becomes 02 01 and six zeros, and
        // the digest agrees across platforms.
        for (int i = 0; i < 8; ++i) head[i] = static_cast<unsigned char>(size >> (8 * i));
        sha.Update(relative.data(), relative.size());
        const unsigned char zero = 0;
        // A file name cannot contain a zero byte, so this marks where the name ends; with the
        // eight size bytes after it, characters cannot shift between name and content and give the
        // same digest.
        sha.Update(&zero, 1);
        sha.Update(head, 8);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            // The last block is usually short and sets the fail state, yet its bytes still count.
            // A file of 70000 bytes comes as 65536 and then 4464, and the loop ends after hashing
            // both.
            const std::streamsize got = in.gcount();
            if (got > 0) sha.Update(buffer.data(), static_cast<std::uint64_t>(got));
        }
        // Tests bad and not fail, because reaching the ordinary end of the file sets fail too.
        if (in.bad()) {
            // A read that broke off would hash a shortened file.
            out.error = "nao abriu " + relative;
            return out;
        }
        ++out.files;
        out.bytes += size;
    }
    out.digest = sha.Finish();
    return out;
}

}  // namespace quorin::core
