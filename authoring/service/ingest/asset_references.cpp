// The files a model names: a glTF's buffers and images, an OBJ's material
// libraries and their textures. A model's dependencies must exist and lie in
// its own folder or below it; one that climbs out is refused even when the
// file exists, and one found only outside the readable folders counts as
// missing.

#include <algorithm>

#include "asset_pipeline/import_helpers.h"
#include "authoring/service/ingest/asset_ingest.h"
#include "authoring/service/ingest/ingest_internal.h"
#include "core/foundation/json.h"
#include "core/foundation/path_text.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using namespace ingest_detail;

void GltfReferences(std::string_view text, std::vector<std::string>& out) {
    core::Json document;
    std::string error;
    if (!core::ParseJson(text, document, error)) return;
    for (const char* member : {"buffers", "images"}) {
        const core::Json& list = document.At(member);
        for (std::uint64_t i = 0; i < list.items.size(); ++i) {
            const std::string uri = list[i].At("uri").TextOr("");
            if (uri.empty() || uri.rfind("data:", 0) == 0 || uri.find("://") != std::string::npos) {
                continue;
            }
            out.push_back(core::import_detail::DecodeUri(uri));
        }
    }
}

// Each line split at line feeds, trimmed; a view into `text`, so a model of
// many lines is walked without a copy of each.
template <typename Visit>
void EachLine(const std::string& text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
        while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
        visit(line);
        start = end + 1;
    }
}

bool TextureKeyword(const std::string& keyword) {
    return keyword.rfind("map_", 0) == 0 || keyword == "bump" || keyword == "disp" ||
           keyword == "decal" || keyword == "norm" || keyword == "refl";
}

// The names of the "mtllib" lines. Only where the word stands is a line
// looked at: a model's vertex and face lines, nearly all of it, are passed
// over by the search instead of being split and trimmed one by one.
std::vector<std::string> MaterialLibraries(std::string_view text) {
    std::vector<std::string> libraries;
    const std::string_view all(text);
    std::size_t at = all.find("mtllib");
    while (at != std::string_view::npos) {
        const std::size_t newline = at == 0 ? std::string_view::npos : all.rfind('\n', at - 1);
        const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        bool first = true;
        for (std::size_t i = start; i < at && first; ++i) first = Blank(all[i]);
        std::string_view line = all.substr(at, end - at);
        while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
        if (first && line.size() > 6 && Blank(line[6])) libraries.push_back(Trim(line.substr(6)));
        at = end == all.size() ? std::string_view::npos : all.find("mtllib", end + 1);
    }
    return libraries;
}

// The libraries' textures are read from their files: a library may be
// written after the model that names it.
void ObjReferences(const fs::path& file, const std::vector<std::string>& libraries,
                   std::vector<std::string>& out) {
    for (const std::string& name : libraries) {
        out.push_back(name);
        const fs::path library = file.parent_path() / core::PathFromUtf8(name);
        std::error_code ec;
        if (!fs::is_regular_file(library, ec)) continue;
        EachLine(ReadText(library), [&](std::string_view line) {
            const std::size_t blank = line.find_first_of(" \t");
            if (blank == std::string_view::npos) return;
            if (!TextureKeyword(Lower(line.substr(0, blank)))) return;
            const std::size_t last = line.find_last_of(" \t");
            const std::string texture = Trim(line.substr(last + 1));
            out.push_back("@" + name + "@" + texture);
        });
    }
}

std::vector<std::string> References(const fs::path& file, const std::vector<std::string>& named) {
    if (KindOf(file) != "obj") return named;
    std::vector<std::string> out;
    ObjReferences(file, named, out);
    return out;
}

std::vector<std::string> References(const fs::path& file) {
    const std::string kind = KindOf(file);
    if (kind != "gltf" && kind != "obj") return {};
    return References(file, NamedInModel(file, ReadText(file)));
}

bool MaterialTexture(const std::string& reference) {
    return reference.size() > 1 && reference[0] == '@';
}

fs::path Resolve(const fs::path& file, const std::string& reference) {
    const fs::path folder = file.parent_path();
    if (MaterialTexture(reference)) {
        const std::size_t second = reference.find('@', 1);
        const std::string library =
            reference.substr(1, second == std::string::npos ? std::string::npos : second - 1);
        const std::string texture =
            second == std::string::npos ? std::string() : reference.substr(second + 1);
        return (folder / core::PathFromUtf8(library)).parent_path() / core::PathFromUtf8(texture);
    }
    return folder / core::PathFromUtf8(reference);
}

std::string Shown(const std::string& reference) {
    if (!MaterialTexture(reference)) return reference;
    const std::size_t second = reference.find('@', 1);
    return second == std::string::npos ? std::string() : reference.substr(second + 1);
}

bool Readable(const IngestPaths* gate, const fs::path& file) {
    return gate == nullptr || CheckReadable(*gate, file).empty();
}

std::vector<std::string> Unmet(const fs::path& file, const std::vector<std::string>& references,
                               const IngestPaths* gate) {
    std::vector<std::string> out;
    const fs::path folder = file.parent_path();
    for (const std::string& reference : references) {
        const fs::path target = Resolve(file, reference);
        std::error_code ec;
        const bool regular = fs::is_regular_file(target, ec) && !ec;
        const bool inside = Inside(target, folder);
        if (regular) {
            if (!inside || !Readable(gate, target)) {
                out.push_back(Shown(reference) + " (fora da pasta da fonte)");
            }
            continue;
        }
        if (MaterialTexture(reference)) {
            // The import looks for a lost texture beside the model and in the
            // folder above it; one found only outside the readable folders
            // would carry a file the client may not read into the library.
            const fs::path found = core::FindNearbyTexture(folder, Shown(reference));
            if (!found.empty() && Readable(gate, found)) continue;
        }
        out.push_back(Shown(reference) + (inside ? " (nao existe)" : " (fora da pasta da fonte)"));
    }
    return out;
}

}  // namespace

std::vector<std::string> NamedInModel(const fs::path& file, std::string_view text) {
    std::vector<std::string> out;
    const std::string kind = KindOf(file);
    if (kind == "gltf") GltfReferences(text, out);
    if (kind == "obj") out = MaterialLibraries(text);
    return out;
}

std::vector<std::string> OutsideDependencies(const fs::path& file, const IngestPaths* gate) {
    return Unmet(file, References(file), gate);
}

std::vector<std::string> OutsideDependencies(const fs::path& file,
                                             const std::vector<std::string>& named,
                                             const IngestPaths* gate) {
    return Unmet(file, References(file, named), gate);
}

std::vector<fs::path> SourceResources(const fs::path& file, const IngestPaths* gate) {
    std::vector<fs::path> out;
    const fs::path folder = file.parent_path();
    for (const std::string& reference : References(file)) {
        const fs::path target = Resolve(file, reference);
        std::error_code ec;
        if (!Inside(target, folder) || !fs::is_regular_file(target, ec) || ec) continue;
        if (!Readable(gate, target)) continue;
        const fs::path relative = Normal(target).lexically_relative(Normal(folder));
        if (relative.empty()) continue;
        if (std::find(out.begin(), out.end(), relative) == out.end()) out.push_back(relative);
    }
    return out;
}

}  // namespace quorin::authoring
