// Library content the editor throws away goes to the desktop's trash, never
// away for good: a library folder once no package is left in it, and the
// package folders of the assets selected in the library panel. The map is
// never changed; objects of a removed asset stay as missing-asset markers.

#include <algorithm>
#include <system_error>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/durable_write.h"
#include "core/platform/recycle_bin.h"
#include "core/world/world.h"
#include "studio/map_editor.h"

namespace quorin::editor {
namespace {

#ifdef _WIN32
// Moves library folders and selected packages to the trash, then brings the panel's state in line
// with what is left. Each of the two operations has a thin overload that takes the editor context
// and forwards to one working on the library directly. The trash move comes first, and the library
// is updated only after it succeeds, so a refusal leaves the entry as it was. The outcome goes to
// the status text, to which storing the favourites and recent lists may append a warning.
constexpr const char* kTrash = "Lixeira do Windows";
#else
constexpr const char* kTrash = "Lixeira do Linux";
#endif

// The item-list text: the tag line, then each item quoted with its double
// quotes and backslashes escaped.
std::string ItemListText(const char* tag, const std::vector<std::string>& items) {
    // Tag T with the one item a"b gives the line T and then the line "a\"b"; an empty list gives
    // the tag line alone.
    std::string text = std::string(tag) + "\n";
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

// Going through u8string marks the bytes as UTF-8; a path built from a plain string is read in the
// native narrow encoding, which on Windows can garble accented names.
std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

void MapEditor::SelectCategory(const core::AssetLibrary& assets, const std::string& name) {
    const std::vector<std::string> list = CategoryList(assets);
    library.category = 0;
    // The first three rows are fixed ones, not folders, so a folder that shares a fixed row's name
    // cannot select that row. A name not found leaves row 0 selected.
    for (std::size_t i = 3; i < list.size(); ++i) {
        if (list[i] == name) {
            library.category = static_cast<int>(i);
            break;
        }
    }
    libraryFilters.scroll = 0.0f;
    library.contentScroll = 0.0f;
}

int MapEditor::AssetIndex(const core::AssetLibrary& assets, const std::string& id) {
    if (id.empty()) return -1;
    for (std::size_t i = 0; i < assets.entries.size(); ++i) {
        // Retired entries stay in the list but no longer resolve, so a later live entry with the
        // same id can still be found.
        if (assets.entries[i].id == id && !assets.entries[i].retired) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> MapEditor::AssetMenuTargets() const {
    if (libraryContextAsset.empty()) return {};
    const std::vector<std::string>& chosen = library.selected;
    // With a and b selected, a menu opened on a targets both, while one opened on c targets c
    // alone.
    if (librarySelecting && chosen.size() > 1 &&
        std::find(chosen.begin(), chosen.end(), libraryContextAsset) != chosen.end()) {
        return chosen;
    }
    return {libraryContextAsset};
}

void MapEditor::StoreAssetList(const std::filesystem::path& file, const char* tag,
                               const std::vector<std::string>& ids, bool readable) {
    if (file.empty()) return;
    // Writing a list that could not be read would replace contents this session does not hold, so
    // the change stays in memory only.
    if (!readable) {
        status +=
            " Vale só nesta sessão: o arquivo " + file.filename().string() + " não pôde ser lido.";
        return;
    }
    std::string error;
    if (!core::WriteFileReplacing(file, ItemListText(tag, ids), error)) {
        status += " Não foi gravado: " + error;
    }
}

void MapEditor::RecycleFolder(EditorContext& ctx, const std::string& folder) {
    RecycleFolder(ctx.Assets(), folder);
}

void MapEditor::RecycleFolder(core::AssetLibrary& assets, const std::string& folder) {
    // An empty name would resolve to the library folder itself and send the whole library to the
    // trash.
    if (folder.empty()) return;
    const std::filesystem::path path = assets.LibraryFolder() / Utf8Path(folder);
    // Count the packages anywhere below. A walk that cannot read every
    // sub-folder could hide packages, so it refuses instead of guessing.
    std::error_code error;
    // A folder that cannot be opened sets the error here, and a failed increment sets it and ends
    // the loop, so both reach the check below the loop.
    std::filesystem::recursive_directory_iterator walk(path, error), end;
    int packages = 0;
    for (; !error && walk != end; walk.increment(error)) {
        if (walk->path().filename() == "asset.quorin") ++packages;
    }
    if (error) {
        status = "Não foi possível ler toda a pasta " + folder +
                 ": uma parte dela não pôde ser aberta, então ela não foi para a " + kTrash + ".";
        return;
    }
    if (packages != 0) {
        status = "A pasta " + folder + " tem " + std::to_string(packages) +
                 (packages == 1 ? " pacote" : " pacotes") + ": mova ou mande para a Lixeira antes.";
        return;
    }
    std::string reason;
    if (!core::MoveToRecycleBin(path, reason)) {
        status = "Não foi possível mandar a pasta " + folder + " para a Lixeira: " + reason;
        return;
    }
    // The selection is an index into a list that the refresh may shorten, so the name is taken
    // first.
    const std::vector<std::string> before = CategoryList(assets);
    const std::string selected =
        library.category >= 0 && library.category < static_cast<int>(before.size())
            ? before[static_cast<std::size_t>(library.category)]
            : std::string();
    assets.Refresh();
    assets.ScanFolders();
    // The added slash limits the prefix test to sub-folders: recycling props matches props/wood
    // but not props2.
    if (selected == folder || selected.rfind(folder + "/", 0) == 0) {
        library.category = 0;
        libraryFilters.scroll = 0.0f;
        library.contentScroll = 0.0f;
    } else if (library.category > 2) {
        // Finds the folder again by name: one at row 5 sits at row 4 once a row above it is gone.
        SelectCategory(assets, selected);
    }
    status = "Pasta " + folder + " enviada para a " + kTrash + ".";
}

void MapEditor::RecycleSelectedAssets(EditorContext& ctx) {
    RecycleSelectedAssets(ctx.Assets(), ctx.document.scene);
}

void MapEditor::RecycleSelectedAssets(core::AssetLibrary& assets, const core::Scene& scene) {
    int recycled = 0, placements = 0, kept = 0;
    std::vector<std::string> gone, failures;
    for (const std::string& id : library.selected) {
        const long long index = AssetIndex(assets, id);
        if (index < 0) continue;
        if (!assets.InLibrary(index)) {
            ++kept;
            continue;
        }
        core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
        const std::string name = entry.name.empty() ? entry.id : entry.name;
        std::string reason;
        // The manifest's parent is the package folder, so everything beside the manifest goes
        // along.
        if (!core::MoveToRecycleBin(entry.manifestPath.parent_path(), reason)) {
            failures.push_back(name + ": " + reason);
            continue;
        }
        // Counted only after the move succeeded, so placements of packages that stayed are left
        // out.
        placements += static_cast<int>(
            std::count_if(scene.objects.begin(), scene.objects.end(),
                          [&id](const core::SceneObject& o) { return o.asset == id; }));
        assets.RetirePackage(index);
        gone.push_back(id);
        ++recycled;
    }
    // Returns whether the list shrank, so that an unchanged list is not written again.
    auto prune = [&gone](std::vector<std::string>& list) {
        const std::size_t size = list.size();
        std::erase_if(list, [&gone](const std::string& id) {
            return std::find(gone.begin(), gone.end(), id) != gone.end();
        });
        return list.size() != size;
    };
    const bool favouritesChanged = prune(library.favourites);
    const bool recentChanged = prune(library.recent);
    // The whole selection is dropped, including assets that failed or were kept.
    library.selected.clear();
    librarySelecting = false;
    if (recycled > 0) syncRequested = true;

    std::string text = std::to_string(recycled) +
                       (recycled == 1 ? " asset foi para a " : " assets foram para a ") + kTrash +
                       ".";
    if (placements != 0) {
        text +=
            " " + std::to_string(placements) +
            (placements == 1 ? " colocação neste mapa ficou" : " colocações neste mapa ficaram") +
            " como marcador de asset ausente.";
    }
    if (kept != 0) {
        text += " " + std::to_string(kept) +
                (kept == 1 ? " é do jogo e ficou." : " são do jogo e ficaram.");
    }
    if (!failures.empty()) {
        // Only the first reason is spelled out; three failures show one and "(e mais 2)".
        text += " Não foram: " + failures.front();
        if (failures.size() > 1) {
            text += " (e mais " + std::to_string(failures.size() - 1) + ")";
        }
    }
    // Must precede the stores below, which append their warnings to this text.
    status = text;
    if (favouritesChanged) {
        StoreAssetList(library.favouritesPath, "QUORIN_FAVORITES_1", library.favourites,
                       library.favouritesReadable);
    }
    if (recentChanged) {
        StoreAssetList(library.recentPath, "QUORIN_RECENT_1", library.recent,
                       library.recentReadable);
    }
}

}  // namespace quorin::editor
