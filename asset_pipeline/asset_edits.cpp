/*
 * Checks folder and file names and carries out edits of packages and folders, on disk and in the
 * catalogue. The edits that touch the disk share one order: check the entry, write or rename on
 * disk, and only then change the entry, so a refused disk step returns false with the entry as it
 * was. Moves and folder renames hand each affected entry to Relocate, which brings its paths and
 * category up to date. Describe and RetirePackage change an entry with no disk step of their own.
 */
#include "asset_pipeline/asset_edits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "asset_pipeline/asset_library.h"
#include "core/gpu_assets/model.h"
#include "core/gpu_assets/package_geometry.h"
#include "core/platform/log.h"

namespace quorin::core {
namespace {

// Strict decoder: the lead byte fixes how many continuation bytes follow, and the low six bits of
// each are shifted into `code`. For C3 A9, `code` starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
// Empty text is valid.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence sits at i + extra, so a sequence cut off by the end of the
        // text is refused before it is read.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Refuses spellings longer than a character needs, surrogate halves and values past
        // 0x10FFFF. E0 80 AF decodes to 0x2F, a '/' that the separator search in SafePackageFile
        // would not see as one.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool ValidLibraryFolderName(std::string_view name) {
    if (name.empty() || name.size() > 120) return false;
    // Refusing a dot in front also rules out "." and "..", so joining the name to a parent cannot
    // stay there or climb.
    if (name.front() == ' ' || name.front() == '.' || name.back() == ' ' || name.back() == '.') {
        return false;
    }
    if (name == "asset.quorin") return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) return false;
        if (std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) return false;
    }
    std::string lowered(name);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* reserved : {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4", "lpt1",
                                 "lpt2", "lpt3", "lpt4"}) {
        if (lowered == reserved) return false;
    }
    return true;
}

bool CreateLibraryFolder(const std::filesystem::path& parent, const std::string& name,
                         std::string& error) {
    if (!ValidLibraryFolderName(name)) {
        error = "Nome de pasta inválido: evite / \\ : * ? \" < > | e pontos no início.";
        return false;
    }
    const std::filesystem::path target =
        parent / std::filesystem::path(std::u8string(name.begin(), name.end()));
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as a name
    // already taken.
    const auto status = std::filesystem::symlink_status(target, ec);
    if (status.type() != std::filesystem::file_type::not_found &&
        status.type() != std::filesystem::file_type::none) {
        error = "Já existe uma pasta chamada " + name + " aqui.";
        return false;
    }
    std::filesystem::create_directories(target, ec);
    if (ec || !std::filesystem::is_directory(target)) {
        error = "Não foi possível criar a pasta " + name + ".";
        return false;
    }
    return true;
}

// Both slashes count as separators on every system, so a manifest is judged the same wherever it
// is read. Only a whole part equal to ".." is refused: "a/../b" fails, "a..b" passes.
bool SafePackageFile(std::string_view name) {
    if (name.empty() || !ValidUtf8(name)) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive, on any system
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The kind in "tipo" picks the keys; any other kind gives an empty list. An object without
// "modelo" lists modelo.glb, whereas a collision mesh or a trunk needs its key present and a stump
// needs a value.
std::vector<std::string> PackageDependencies(const Manifest& manifest) {
    std::vector<std::string> files;
    const std::string kind = manifest.Text("tipo", "");
    if (kind == "objeto") {
        // A key present with no value still lists its empty name, which names
        // no file; only names that lead out of the package are left out.
        std::string model = manifest.Text("modelo", "modelo.glb");
        if (model.empty() || SafePackageFile(model)) files.push_back(std::move(model));
        if (manifest.Has("colisao_malha")) {
            std::string mesh = manifest.Text("colisao_malha", "");
            if (mesh.empty() || SafePackageFile(mesh)) files.push_back(std::move(mesh));
        }
    } else if (kind == "arvore") {
        if (manifest.Has("tronco")) files.push_back(manifest.Text("tronco", ""));
        const std::string stump = manifest.Text("toco", "");
        if (!stump.empty()) files.push_back(stump);
        for (std::string& sheet : manifest.Words("folhas")) files.push_back(std::move(sheet));
    }
    return files;
}

}  // namespace quorin::core

// ---------------------------------------------------------------------------
// Package and folder edits: the disk changes first, then the catalogue follows
// without a rescan, so entries keep their slots and handles.

namespace quorin::core {
namespace {

std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Inverse of TextOf: both go through char8_t, so names outside the system's narrow encoding
// survive the round trip.
std::filesystem::path PathOfText(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Generic form, A-Z lowered where the file system ignores letter case, no
// trailing slashes.
std::string FoldedPath(const std::filesystem::path& path) {
    const std::u8string generic = path.generic_u8string();
    std::string text(generic.begin(), generic.end());
#if defined(_WIN32)
    // One byte replaces one byte, so an offset in the folded text also holds in the unfolded one;
    // RenameFolder cuts paths that way.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Both texts must come from FoldedPath. The '/' test keeps "lib/pedras2" out of "lib/pedras". A
// folder is not inside itself, so MovePackage, which accepts the library folder, also compares for
// equality.
bool Inside(const std::string& folded, const std::string& folder) {
    return folded.size() > folder.size() + 1 && folded.compare(0, folder.size(), folder) == 0 &&
           folded[folder.size()] == '/';
}

// Reads the file afresh instead of using the entry's copy, so an edit starts from what the disk
// holds now. Without a matching header the edit stops before writing.
bool EditableManifest(const std::filesystem::path& path, Manifest& manifest) {
    return LoadManifest(path, manifest) &&
           (manifest.header == "QUORIN_ASSET_1" ||
            AssetLibrary::SameFileHeader(manifest.header, "QUORIN_ASSET_1"));
}

bool EntryPresent(const std::filesystem::path& path) {
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(path, ec).type();
    return type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

Vector3 Transformed(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

}  // namespace

// Trees and entries without a manifest file are refused. The entry then takes over the whole
// manifest just saved, not only the changed key.
bool AssetLibrary::SetObjectCollision(long long index, AssetCollision kind) {
    if (index < 0 || static_cast<unsigned long long>(index) >= entries.size()) return false;
    SceneAsset& entry = entries[static_cast<std::size_t>(index)];
    if (entry.manifestPath.empty() || entry.treeIndex >= 0) return false;
    Manifest manifest;
    if (!EditableManifest(entry.manifestPath, manifest)) return false;
    manifest.Set("colisao", AssetCollisionId(kind));
    if (!SaveManifest(entry.manifestPath, manifest)) return false;
    entry.manifest = std::move(manifest);
    entry.collision = kind;
    ++revision;
    return true;
}

bool AssetLibrary::SetObjectSize(long long index, float size) {
    if (index < 0 || static_cast<unsigned long long>(index) >= entries.size()) return false;
    SceneAsset& entry = entries[static_cast<std::size_t>(index)];
    if (entry.manifestPath.empty() || entry.treeIndex >= 0) return false;
    if (!entry.loaded && !entry.listedOnly) return false;
    // A NaN or an infinity would fill the transform and bounds with NaN.
    if (!std::isfinite(size) || size < 0.0f) size = 0.0f;
    // The file first: a refused write leaves catalogue and package in agreement.
    Manifest manifest;
    if (!EditableManifest(entry.manifestPath, manifest)) return false;
    if (size > 0.0f) {
        manifest.Set("tamanho", size);
    } else {
        manifest.Remove("tamanho");
    }
    if (!SaveManifest(entry.manifestPath, manifest)) return false;
    entry.size = size;
    if (entry.loaded) {
        const BoundingBox b = ModelBounds(entry.model);
        entry.transform = FitToMetres(b, size, entry.pivotOriginal);
        bool first = true;
        // Bits 0, 1 and 2 of `corner` choose max or min on x, y and z: corner 5 is max x, min y,
        // max z. The box around all eight transformed corners encloses the model even if the
        // transform turns it.
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 p = Transformed(
                entry.transform, {corner & 1 ? b.max.x : b.min.x, corner & 2 ? b.max.y : b.min.y,
                                  corner & 4 ? b.max.z : b.min.z});
            if (first) {
                entry.bounds = {p, p};
                first = false;
                continue;
            }
            entry.bounds.min = {std::min(entry.bounds.min.x, p.x),
                                std::min(entry.bounds.min.y, p.y),
                                std::min(entry.bounds.min.z, p.z)};
            entry.bounds.max = {std::max(entry.bounds.max.x, p.x),
                                std::max(entry.bounds.max.y, p.y),
                                std::max(entry.bounds.max.z, p.z)};
        }
    } else {
        BoundingBox& b = entry.bounds;
        // With no model loaded, the stored box is scaled about the origin until its longest side
        // equals `size`: sides 2, 4 and 1 with size 2 give scale 0.5 and sides 1, 2 and 0.5. The
        // box may already be scaled, so it cannot give back the model's own size; size 0 therefore
        // leaves an empty box.
        const float extent = std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
        if (size > 0.0f && extent > 0.000001f) {
            const float scale = size / extent;
            b = {{b.min.x * scale, b.min.y * scale, b.min.z * scale},
                 {b.max.x * scale, b.max.y * scale, b.max.z * scale}};
        } else {
            b = BoundingBox{};
        }
    }
    ++revision;
    entry.manifest = std::move(manifest);
    if (listFromIndex) RememberBounds(entry);
    return true;
}

// `text` holds manifest lines without the header, which is put in front before reading. Text that
// does not read leaves the entry's former manifest in place, and Resolve runs either way.
void AssetLibrary::Describe(SceneAsset& entry, const std::string& text) {
    Manifest manifest;
    std::istringstream in("QUORIN_ASSET_1\n" + text + "\n");
    if (ReadManifest(in, manifest)) {
        entry.manifest = std::move(manifest);
    } else {
        platform::LogMessage(platform::LogLevel::Warning,
                             "SCENE: %s: descrição de comportamento inválida", entry.id.c_str());
    }
    Resolve(entry);
}

bool AssetLibrary::RenamePackage(long long index, const std::string& name, std::string& error) {
    if (!InLibrary(index)) {
        error =
            "Só assets da biblioteca podem ser renomeados; os do jogo têm o nome que o jogo dá.";
        return false;
    }
    SceneAsset& entry = entries[static_cast<std::size_t>(index)];
    std::size_t start = 0;
    std::size_t end = name.size();
    while (start < end && std::isspace(static_cast<unsigned char>(name[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(name[end - 1]))) --end;
    const std::string trimmed = name.substr(start, end - start);
    if (trimmed.empty()) {
        error = "O nome não pode ficar vazio.";
        return false;
    }
    if (trimmed.find_first_of("\r\n") != std::string::npos) {
        error = "O nome é uma linha só.";
        return false;
    }
    Manifest manifest;
    if (!EditableManifest(entry.manifestPath, manifest)) {
        error = "O manifesto de " + entry.name + " não pôde ser lido.";
        return false;
    }
    manifest.Set("nome", trimmed);
    if (!SaveManifest(entry.manifestPath, manifest)) {
        error = "Não foi possível gravar o nome no pacote de " + entry.name + ".";
        return false;
    }
    entry.name = trimmed;
    entry.manifest.Set("nome", trimmed);
    Changed();
    return true;
}

// Expects the files to be at `path` already, since it reads and saves the manifest there; call it
// after the rename on disk. A manifest that cannot be read or saved is not reported to the caller.
void AssetLibrary::Relocate(SceneAsset& entry, const std::filesystem::path& path) {
    if (!entry.characterModel.empty()) {
        entry.characterModel = path.parent_path() / entry.characterModel.filename();
    }
    entry.manifestPath = path;
    entry.sourceLabel = SourceLabel(path);
    // `deferred` and `requests` hold their own copies of the manifest path under the entry's id;
    // left alone they would still name the old folder.
    if (const auto it = deferred.find(entry.id); it != deferred.end()) it->second = path;
    for (auto& request : requests) {
        if (request.first == entry.id) request.second = path;
    }
    Manifest manifest;
    // A category written in the manifest would outrank the new folder, so it is removed and
    // CategoryOf decides. If the save fails, the entry keeps its key as the file does, and with it
    // the written category.
    if (EditableManifest(path, manifest) && manifest.Has("categoria")) {
        manifest.Remove("categoria");
        if (SaveManifest(path, manifest)) entry.manifest.Remove("categoria");
    }
    entry.category =
        entry.manifest.Has("categoria") ? entry.manifest.Text("categoria", "") : CategoryOf(path);
}

bool AssetLibrary::MovePackage(long long index, const std::filesystem::path& target,
                               std::string& error) {
    if (!InLibrary(index)) {
        const bool inside = index >= 0 && static_cast<unsigned long long>(index) < entries.size();
        error =
            (inside ? entries[static_cast<std::size_t>(index)].name : std::string("A entrada")) +
            " não é um pacote da biblioteca: vem do jogo ou de outra pasta.";
        return false;
    }
    SceneAsset& entry = entries[static_cast<std::size_t>(index)];
    const std::filesystem::path dest = Canonical(target);
    // Canonical resolves links first, so a destination that leads out of the library through one
    // is refused. The library folder itself is a valid destination.
    const std::string library = FoldedPath(Canonical(LibraryFolder()));
    const std::string foldedDest = FoldedPath(dest);
    if (foldedDest != library && !Inside(foldedDest, library)) {
        error = "A pasta de destino fica fora da biblioteca.";
        return false;
    }
    const std::filesystem::path folder = Canonical(entry.manifestPath.parent_path());
    // Already in that folder: success with nothing moved. Without this the package would find its
    // own folder as the name already taken.
    if (FoldedPath(folder.parent_path()) == foldedDest) return true;
    const std::filesystem::path moved = dest / folder.filename();
    // Checked beforehand because a rename can replace an existing empty directory on some systems.
    if (EntryPresent(moved)) {
        error = "Já existe uma pasta " + TextOf(folder.filename()) + " em " + SourceLabel(dest) +
                "; " + entry.name + " ficou onde estava.";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dest, ec);
    if (!ec) std::filesystem::rename(folder, moved, ec);
    if (ec) {
        error = "Não foi possível mover " + entry.name + " (" + ec.message() +
                "): algum programa está usando os arquivos dele?";
        return false;
    }
    Relocate(entry, moved / entry.manifestPath.filename());
    ScanFolders();
    Changed();
    return true;
}

bool AssetLibrary::RenameFolder(const std::string& folder, const std::string& name,
                                std::string& error) {
    if (folder.empty()) {
        error = "Escolha uma pasta da biblioteca.";
        return false;
    }
    if (!ValidLibraryFolderName(name)) {
        error = "Nome de pasta inválido: evite / \\ : * ? \" < > | e pontos no início.";
        return false;
    }
    const std::filesystem::path old = Canonical(LibraryFolder() / PathOfText(folder));
    std::error_code ec;
    if (!std::filesystem::is_directory(old, ec)) {
        error = "A pasta " + folder + " não existe mais.";
        return false;
    }
    const std::filesystem::path renamed = old.parent_path() / PathOfText(name);
    const std::string foldedOld = FoldedPath(old);
    // When only letter case changes, folding makes both paths equal on Windows, where the folder
    // would find itself as the name taken; the first test lets "Pedras" become "pedras".
    if (FoldedPath(renamed) != foldedOld && EntryPresent(renamed)) {
        error = "Já existe uma pasta chamada " + name + " aqui.";
        return false;
    }
    // Collected before the rename, while Canonical can still resolve the old paths on disk. The
    // entries themselves stay unchanged until the rename has succeeded.
    std::vector<std::pair<std::size_t, std::filesystem::path>> moving;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SceneAsset& entry = entries[i];
        if (entry.manifestPath.empty() || entry.retired) continue;
        const std::filesystem::path canonical = Canonical(entry.manifestPath);
        if (!Inside(FoldedPath(canonical), foldedOld)) continue;
        const std::u8string generic = canonical.generic_u8string();
        const std::string text(generic.begin(), generic.end());
        // Keeps the part below the folder in its own letter case: with the old folder
        // "lib/pedras", "lib/pedras/musgo/asset.quorin" leaves "musgo/asset.quorin" to go after
        // the new one. The 1 skips the slash.
        moving.emplace_back(i, renamed / PathOfText(text.substr(foldedOld.size() + 1)));
    }
    std::filesystem::rename(old, renamed, ec);
    if (ec) {
        error = "Não foi possível renomear " + folder + " (" + ec.message() +
                "): algum programa está usando os arquivos dela?";
        return false;
    }
    for (const auto& [i, path] : moving) Relocate(entries[i], path);
    ScanFolders();
    Changed();
    return true;
}

// Empties the slot but keeps it in `entries`: a handle carries its entry's position, and erasing
// would shift the entries that follow.
void AssetLibrary::RetirePackage(long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= entries.size()) return;
    SceneAsset& entry = entries[static_cast<std::size_t>(index)];
    // treeIndex decides whether the model is released here, so it must be read before the reset to
    // -1 below.
    if (entry.treeIndex < 0) {
        std::set<unsigned> released;
        ReleaseAssetModel(entry, released);
    } else {
        entry.model = Model{};  // the assembled tree owns it
    }
    // Looks up by id, so it has to come before the id is cleared.
    deferred.erase(entry.id);
    entry.loaded = false;
    entry.listedOnly = false;
    entry.gameControlled = false;
    entry.behaviour.clear();
    entry.id.clear();
    entry.manifestPath.clear();
    entry.retired = true;
    entry.treeIndex = -1;
    entry.loadGeneration = NextLoadGeneration();
    ++revision;
    Changed();
}

}  // namespace quorin::core
