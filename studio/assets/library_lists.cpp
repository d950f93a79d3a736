// The favourite and recent assets: read once at start-up from the project's
// maps folder, rewritten whole after each change. A list whose file was
// refused lives in memory only for the rest of the run, so a damaged file is
// never overwritten by a guess.

#include <algorithm>
#include <sstream>

#include "studio/documents/item_list.h"
#include "studio/map_editor.h"

namespace quorin::editor {
namespace {

constexpr std::size_t kFavouritesLimit = 256;
// At most 256 quoted ids a list: a file far past this is no list, and is not
// read whole.
constexpr std::uint64_t kAssetListSizeLimit = 1024 * 1024;

// Reads one list; false (list empty, file untouched) when it exists and
// cannot be read or is not a valid list; `refusal` says why when the file was
// no regular file or too large to be one.
bool LoadList(const EditorFiles& files, const std::filesystem::path& path, const char* tag,
              std::size_t limit, std::vector<std::string>& items, std::string& refusal) {
    items.clear();
    std::string text;
    const EditorFiles::TextReadResult read =
        files.ReadText(path, kAssetListSizeLimit, text, &refusal);
    if (read == EditorFiles::TextReadResult::Missing) return true;
    if (read == EditorFiles::TextReadResult::Unreadable) return false;
    std::istringstream in(text);
    std::vector<std::string> loaded;
    if (!ReadItemList(in, tag, limit, loaded)) return false;
    items = std::move(loaded);
    return true;
}

}  // namespace

bool MapEditor::LoadAssetLists(const std::filesystem::path& folder) {
    struct ListPlace {
        std::filesystem::path& path;
        const char* file;
        const char* tag;
        std::size_t limit;
        std::vector<std::string>& items;
        bool& writable;
    };
    ListPlace lists[2] = {
        {library.favouritesPath, "assets-favoritos.settings", kFavoritesTag, kFavouritesLimit,
         library.favourites, library.favouritesReadable},
        {library.recentPath, "assets-recentes.settings", kRecentTag, LibraryState::kRecentsLimit,
         library.recent, library.recentReadable},
    };
    for (ListPlace& list : lists) {
        list.path = folder / list.file;
        std::string refusal;
        list.writable = LoadList(files, list.path, list.tag, list.limit, list.items, refusal);
        if (!list.writable) {
            list.items.clear();
            status += std::string(" ") + list.file +
                      " não pôde ser lido; o arquivo ficou como estava e nada será gravado nele "
                      "nesta sessão.";
            if (!refusal.empty()) status += " " + refusal;
        }
    }
    return library.favouritesReadable && library.recentReadable;
}

void MapEditor::ToggleFavorite(const std::string& id) {
    std::vector<std::string>& favourites = library.favourites;
    const auto found = std::find(favourites.begin(), favourites.end(), id);
    if (found != favourites.end()) {
        favourites.erase(found);
        status = "Tirado dos favoritos.";
    } else if (favourites.size() >= kFavouritesLimit) {
        status = "Favoritos cheios: tire um antes de pôr outro.";
        return;
    } else {
        favourites.push_back(id);
        status = "Nos favoritos: a pasta Favoritos da biblioteca o mostra.";
    }
    StoreAssetList(library.favouritesPath, kFavoritesTag, favourites, library.favouritesReadable);
}

void MapEditor::FavoriteSelectedAssets(EditorContext&) {
    std::vector<std::string>& favourites = library.favourites;
    std::size_t added = 0;
    bool full = false;
    for (const std::string& id : library.selected) {
        if (std::find(favourites.begin(), favourites.end(), id) != favourites.end()) continue;
        if (favourites.size() >= kFavouritesLimit) {
            full = true;
            break;
        }
        favourites.push_back(id);
        ++added;
    }
    status =
        std::to_string(added) + (added == 1 ? " asset nos favoritos." : " assets nos favoritos.");
    if (full) status += " Os favoritos encheram: tire algum antes de pôr outros.";
    StoreAssetList(library.favouritesPath, kFavoritesTag, favourites, library.favouritesReadable);
}

}  // namespace quorin::editor
