// Which folders a client may read from, and the test of one path against
// them. Paths are compared as file-system objects wherever the folder exists
// (so letter case, separators and links do not fool the test), and as
// lower-cased text where it does not.

#include "authoring/service/ingest/ingest_paths.h"

#include <set>

#include "authoring/process_utilities.h"
#include "authoring/service/ingest/ingest_internal.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/foundation/regular_file.h"
#include "core/foundation/utf8.h"
#include "core/platform/project.h"

namespace quorin::authoring {

namespace ingest_detail {

namespace fs = std::filesystem;

const std::set<std::string>& ModelExtensions() {
    static const std::set<std::string> set{".glb", ".gltf", ".obj", ".fbx"};
    return set;
}

const std::set<std::string>& ImageExtensions() {
    static const std::set<std::string> set{".png", ".jpg", ".jpeg", ".tga", ".bmp"};
    return set;
}

fs::path Normal(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) resolved = absolute.lexically_normal();
    return resolved.lexically_normal();
}

namespace {

std::string GenericText(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Windows names files without regard to letter case; Linux does not, so a
// folder that does not exist there is only matched by its exact name.
std::string Comparable(const fs::path& path) {
#ifdef _WIN32
    return Lower(GenericText(Normal(path)));
#else
    return GenericText(Normal(path));
#endif
}

}  // namespace

bool Inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder, ec) && !ec) {
        fs::path at = Normal(path);
        while (!at.empty()) {
            std::error_code same;
            if (fs::equivalent(at, folder, same) && !same) return true;
            fs::path parent = at.parent_path();
            if (parent == at) return false;
            at = std::move(parent);
        }
        return false;
    }
    const std::string a = Comparable(path);
    std::string b = Comparable(folder);
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    if (a == b) return true;
    if (b.empty()) return !a.empty() && a[0] == '/';
    return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/';
}

std::string LowerExtension(const fs::path& path) {
    return Lower(core::Utf8Of(path.filename().extension()));
}

std::string KindOf(const fs::path& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".glb") return "glb";
    if (extension == ".gltf") return "gltf";
    if (extension == ".obj") return "obj";
    if (extension == ".fbx") return "fbx";
    if (ImageExtensions().count(extension) != 0) return "imagem";
    return {};
}

std::string ReadText(const fs::path& path) {
    // Through the regular-file read: a FIFO among the sources would hold the
    // service's thread, the editor's main thread, until something wrote into
    // it. Past the model readers' own limit the model is refused anyway.
    return core::ReadRegularFile(path, ModelTextSizeLimit).bytes;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trim(std::string_view text) {
    while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
    while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
    return std::string(text);
}

std::string Lower(std::string_view text) { return core::LowerAscii(std::string(text)); }

std::string Native(fs::path path) { return core::Utf8Of(path.make_preferred()); }

std::string Generic(const fs::path& path) { return GenericText(path); }

bool ChoiceNamesModel(const std::string& source, const std::string& modelName) {
    return source == modelName || core::Utf8Of(core::PathFromUtf8(modelName).filename()) == source;
}

core::Json TextArray(const std::vector<std::string>& texts) {
    core::Json list = core::Json::Array();
    for (const std::string& text : texts) list.Add(core::Json::Text(text));
    return list;
}

}  // namespace ingest_detail

namespace {

namespace fs = std::filesystem;
using namespace ingest_detail;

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

// A descriptor entry that does not name its own place is read from the
// project: on Windows one without both a drive and a root (so "\\x" takes the
// project's drive and "D:x" stays on D), on Linux one that is not absolute.
bool Anchored(const fs::path& entry) {
#ifdef _WIN32
    return entry.has_root_name() && entry.has_root_directory();
#else
    return entry.is_absolute();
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
    // The descriptor's own limit; one that is refused adds no folders, as a
    // missing one does (the launcher and the editor say why when they read it).
    const std::string text =
        core::ReadRegularFile(paths.project / "projeto.quorin", core::kDescriptorSizeLimit).bytes;
    constexpr std::string_view Key = "mcp_permitidos";
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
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
            if (piece.empty() || !PathFromClientText(piece, entry)) continue;
            if (!Anchored(entry)) entry = paths.project / entry;
            paths.allowed.push_back(Normal(entry));
        }
    }
    return paths;
}

std::string CheckReadable(const IngestPaths& paths, const fs::path& path) {
    std::error_code ec;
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
