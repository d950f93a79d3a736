// What the content panel lists: the category column (three fixed rows, the
// preferred folders, then every other folder in byte order), the filters, the
// ASCII-only search, the filtered asset list, the type labels and the place
// of a tile. Nothing is cached: every call walks the catalogue anew, so a
// change of the library, the lists or the filters shows on the next frame.

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "asset_pipeline/asset_library.h"
#include "studio/assets/library.h"
#include "studio/map_editor.h"

namespace quorin::editor {

bool AssetLoaded(const core::SceneAsset& entry) { return entry.loaded; }

bool AssetLoadable(const core::SceneAsset& entry) {
    // A listed package (never loaded, or unloaded to save memory); a load that
    // failed clears the listed mark, so the entry is then neither.
    return !entry.loaded && entry.listedOnly && !entry.retired;
}

bool AssetReady(const core::SceneAsset& entry) {
    return AssetLoaded(entry) || AssetLoadable(entry);
}

bool LibraryPackage(const core::SceneAsset& entry) { return !entry.manifestPath.empty(); }

bool InFolder(std::string_view path, std::string_view folder) {
    if (path == folder) return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::string FolderLeaf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Color Blend(Color from, Color to, float t) {
    const auto mix = [t](unsigned char a, unsigned char b) {
        const float value =
            static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t;
        const float rounded = std::round(value);
        return static_cast<unsigned char>(std::clamp(rounded, 0.0f, 255.0f));
    };
    return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string AssetTypeLabel(const core::AssetLibrary& assets, const core::SceneAsset& entry) {
    std::string label;
    if (!entry.behaviour.empty()) {
        const core::AssetBehaviour* profile = assets.Behaviour(entry.behaviour);
        label = profile && !profile->label.empty() ? profile->label : entry.behaviour;
    } else {
        label = LibraryPackage(entry) ? "Objeto da biblioteca" : "Objeto do cenário";
    }
    if (entry.treeIndex >= 0) label = "Árvore montada · " + label;
    return label;
}

std::string AssetTypeLabel(const EditorContext& ctx, const core::SceneAsset& entry) {
    return AssetTypeLabel(ctx.Assets(), entry);
}

Rectangle DrawnTile(const LibraryState& library, int position) {
    const Rectangle view = library.contentViewRect;
    if (view.width <= 0.0f || position < 0) return {};
    const float s = library.contentScroll;
    Rectangle tile;
    float centre = 0.0f;
    float top = view.y;
    if (library.listView) {
        tile = {view.x, view.y + 24.0f + 28.0f * static_cast<float>(position) - s,
                view.width - 8.0f, 28.0f};
        centre = tile.y + 14.0f;
        top = view.y + 24.0f;
    } else {
        const float t = library.tileSize;
        const float c = 26.0f + std::round(0.75f * t);
        const int k = std::max(1, static_cast<int>((view.width - 16.0f) / (t + 8.0f)));
        tile = {view.x + 8.0f + static_cast<float>(position % k) * (t + 8.0f),
                view.y + 8.0f + static_cast<float>(position / k) * (c + 8.0f) - s, t, c};
        centre = tile.y + c / 2.0f;
    }
    if (centre < top || centre > view.y + view.height) return {};
    return tile;
}

namespace {

constexpr const char* kPreferred[4] = {"Casas", "Natureza", "Objetos", "Equipamentos"};

bool Shown(const MapEditor& editor, const core::SceneAsset& entry, const std::string& query) {
    if (!editor.PassesAssetFilters(entry)) return false;
    if (query.empty()) return true;
    return AsciiLower(entry.name).find(query) != std::string::npos ||
           AsciiLower(entry.id).find(query) != std::string::npos;
}

}  // namespace

std::vector<std::string> MapEditor::CategoryList(const core::AssetLibrary& assets) const {
    std::vector<std::string> list = {"Todos", "Favoritos", "Recentes"};
    for (const char* preferred : kPreferred) {
        for (const core::SceneAsset& entry : assets.entries) {
            if (entry.category == preferred) {
                list.emplace_back(preferred);
                break;
            }
        }
    }
    const std::size_t fixed = list.size();
    // Each text is kept once as it comes: a catalogue repeats a few folders
    // thousands of times, and sorting every repeat cost several times the
    // walk itself. The views point into the catalogue, unchanged during the call.
    std::set<std::string_view> rest;
    const auto add = [&](std::string_view text) {
        if (text.empty()) return;
        for (std::size_t i = 3; i < fixed; ++i) {
            if (list[i] == text) return;
        }
        rest.insert(text);
    };
    for (const std::string& folder : assets.folders) add(folder);
    for (const core::SceneAsset& entry : assets.entries) {
        if (entry.retired || entry.category.empty()) continue;
        const std::string& folder = entry.category;
        for (std::size_t slash = folder.find('/'); slash != std::string::npos;
             slash = folder.find('/', slash + 1)) {
            add(std::string_view(folder).substr(0, slash));
        }
        add(folder);
    }
    // The set's order is the byte order of the UTF-8 text: upper-case ASCII
    // before lower case, accented letters after every ASCII letter.
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
}

std::vector<std::string> MapEditor::CategoryList(const EditorContext& ctx) const {
    return CategoryList(ctx.Assets());
}

void MapEditor::SelectCategory(const EditorContext& ctx, const std::string& folder) {
    SelectCategory(ctx.Assets(), folder);
}

int MapEditor::AssetIndex(const EditorContext& ctx, const std::string& id) const {
    return AssetIndex(ctx.Assets(), id);
}

bool MapEditor::PassesAssetFilters(const core::SceneAsset& entry) const {
    if (libraryFilters.readyOnly && !AssetReady(entry)) return false;
    const bool tree = entry.kind == 1;
    const bool behaviour = !entry.behaviour.empty();
    switch (libraryFilters.kind) {
        case 1:
            if (!tree) return false;
            break;
        case 2:
            if (!entry.gameControlled) return false;
            break;
        case 3:
            if (!behaviour) return false;
            break;
        case 4:
            if (tree || entry.gameControlled || behaviour) return false;
            break;
        default:
            break;
    }
    const float extent =
        std::max({entry.bounds.max.x - entry.bounds.min.x, entry.bounds.max.y - entry.bounds.min.y,
                  entry.bounds.max.z - entry.bounds.min.z});
    const int size = libraryFilters.size;
    if (!(extent > 0.0f)) {
        // Unknown size: a loaded model really is empty, so it counts as small;
        // a listed one may be anything until it loads.
        return !(AssetLoaded(entry) && (size == 2 || size == 3));
    }
    switch (size) {
        case 1:
            return extent <= 2.0f;
        case 2:
            return extent > 2.0f && extent <= 8.0f;
        case 3:
            return extent > 8.0f;
        default:
            return true;
    }
}

std::vector<int> MapEditor::FilteredAssets(const core::AssetLibrary& assets) const {
    std::vector<int> shown;
    const std::string query = AsciiLower(library.librarySearch);
    if (library.category == 2) {
        for (const std::string& id : library.recent) {
            const int index = AssetIndex(assets, id);
            if (index < 0) continue;
            if (Shown(*this, assets.entries[static_cast<std::size_t>(index)], query)) {
                shown.push_back(index);
            }
        }
        return shown;
    }
    std::string folder;
    if (library.category >= 3) {
        const std::vector<std::string> list = CategoryList(assets);
        if (static_cast<std::size_t>(library.category) < list.size()) {
            folder = list[static_cast<std::size_t>(library.category)];
        }
    }
    const bool favourites = library.category == 1;
    for (std::size_t i = 0; i < assets.entries.size(); ++i) {
        const core::SceneAsset& entry = assets.entries[i];
        if (entry.retired) continue;
        if (favourites && std::find(library.favourites.begin(), library.favourites.end(),
                                    entry.id) == library.favourites.end()) {
            continue;
        }
        if (!folder.empty() && !InFolder(entry.category, folder)) continue;
        if (Shown(*this, entry, query)) shown.push_back(static_cast<int>(i));
    }
    return shown;
}

std::vector<int> MapEditor::FilteredAssets(const EditorContext& ctx) const {
    return FilteredAssets(ctx.Assets());
}

}  // namespace quorin::editor
