// The content panel's geometry and texts that need no frame (see
// library_layout.h). Every size is in the panel's layout units.

#include "studio/assets/library_layout.h"

#include <algorithm>
#include <cmath>

#include "studio/assets/library.h"

namespace quorin::editor {

// Splits the panel into header, optional name bar, folder column, content and a foot of 32. A
// panel of 1000 by 300 without the name bar gets a header of 36, a column of 180, content from x =
// 181 with width 819, and a view height of 232.
LibraryLayout LayOutLibrary(float width, float height, bool nameBarOpen) {
    LibraryLayout l;
    // A NaN or infinite size counts as 0, so no later value becomes non-finite.
    const float w = std::isfinite(width) ? std::max(0.0f, width) : 0.0f;
    const float h = std::isfinite(height) ? std::max(0.0f, height) : 0.0f;
    l.narrow = w < 560.0f;
    l.header = l.narrow ? 72.0f : 36.0f;
    l.columnWidth = l.narrow ? 0.0f : std::round(std::clamp(0.18f * w, 172.0f, 240.0f));
    l.top = l.header + (nameBarOpen ? 36.0f : 0.0f);
    l.left = l.narrow ? 0.0f : l.columnWidth + 1.0f;
    l.width = w - l.left;
    // In a very low panel the foot stops at the content's top instead of crossing it, and the view
    // height stays at least 1.
    l.bottomY = std::max(h - 32.0f, l.top);
    l.viewHeight = std::max(1.0f, l.bottomY - l.top);
    return l;
}

// The root comes first with category 0. Categories 1 and 2 add one crumb; a folder adds one per
// level, each holding its full path from the root: "a/b" gives the folders "a" and "a/b". The -1
// tells the click code to open by path.
std::vector<Crumb> BreadcrumbTrail(int category, const std::string& categoryText) {
    std::vector<Crumb> trail;
    trail.push_back({"Conteúdo", "", 0});
    if (category == 1 || category == 2) {
        trail.push_back({categoryText, "", category});
    } else if (category >= 3 && !categoryText.empty()) {
        std::size_t start = 0;
        // The last level has no slash after it, so the end of the text stands in for one; start
        // then passes the size and the loop ends.
        while (start <= categoryText.size()) {
            std::size_t slash = categoryText.find('/', start);
            if (slash == std::string::npos) slash = categoryText.size();
            const std::string prefix = categoryText.substr(0, slash);
            // Empty levels ("a//b") give no crumb of their own.
            if (slash > start) trail.push_back({FolderLeaf(prefix), prefix, -1});
            start = slash + 1;
        }
    }
    return trail;
}

// Finds the fewest leading crumbs to drop. With needs of 60, 50 and 70, 170 available and 30 for
// the ellipsis, the whole trail needs 208; without the first crumb it needs 120 + 14 + 30 = 164,
// so the answer is 1.
std::size_t CrumbsDropped(const std::vector<float>& needs, float available, float ellipsisNeed) {
    if (needs.size() <= 1) return 0;
    const auto need = [&](std::size_t from) {
        float total = 0.0f;
        for (std::size_t i = from; i < needs.size(); ++i) total += needs[i];
        return total + 14.0f * static_cast<float>(needs.size() - from - 1);
    };
    // The full trail is tested without the ellipsis, which is drawn only when something is
    // dropped.
    if (need(0) <= available) return 0;
    for (std::size_t dropped = 1; dropped + 1 < needs.size(); ++dropped) {
        if (need(dropped) + ellipsisNeed <= available) return dropped;
    }
    // The last crumb always remains, even if it is too wide; DrawAssetCrumbs shortens it.
    return needs.size() - 1;
}

// Returns x and width, with the slider ending 8 units before the view buttons. The wide form has a
// fixed width of 88. The narrow form takes the room after R, held between 48 and 96: a panel of
// 400 with R = 172 has 124 free, so the slider is 96 wide at x = 232.
std::pair<float, float> SizeSliderPlace(bool narrow, float panelWidth, float R) {
    if (!narrow) return {panelWidth - 160.0f, 88.0f};
    const float room = (panelWidth - 64.0f) - R - 40.0f;
    const float width = room <= 48.0f ? 48.0f : (room < 96.0f ? room : 96.0f);
    return {(panelWidth - 64.0f) - (width + 8.0f), width};
}

float ThumbnailPictureHeight(float size) { return std::round(0.75f * size); }

float ThumbnailTileHeight(float size) { return ThumbnailPictureHeight(size) + 26.0f; }

// Takes off 16 for the side margins and counts 8 of gap per tile: width 819 at size 96 gives 803 /
// 104, so 7 columns.
int ThumbnailColumns(float width, float size) {
    const float columns = (width - 16.0f) / (size + 8.0f);
    // A NaN or a width below one tile still holds one column.
    if (!(columns >= 1.0f)) return 1;
    // The cap comes before the cast, because a float beyond the int range cannot be converted.
    return static_cast<int>(std::min(columns, 4096.0f));
}

// Returns the first and last index to draw, both inclusive; {0, -1} means none. With size 96, 7
// columns, 100 assets, scroll 300 and view height 232, a row takes 106, rows 2 to 5 are touched
// and the range is 14 to 41.
std::pair<int, int> ThumbnailRange(float scroll, float viewHeight, float size, int columns,
                                   int count) {
    if (count <= 0 || columns <= 0) return {0, -1};
    const float step = ThumbnailTileHeight(size) + 8.0f;
    const float s = std::isfinite(scroll) ? std::max(0.0f, scroll) : 0.0f;
    const float h = std::isfinite(viewHeight) ? std::max(0.0f, viewHeight) : 0.0f;
    // The 8 is the padding above the first row. At scroll 0 the floor gives -1, which the maximum
    // brings back to row 0.
    const long long firstRow = std::max(0LL, static_cast<long long>(std::floor((s - 8.0f) / step)));
    const long long lastRow = static_cast<long long>(std::floor((h + s) / step)) + 1;
    // Computed in long long and limited by the count before narrowing, so a huge scroll cannot
    // overflow an int.
    const long long first = std::min<long long>(columns * firstRow, count);
    const long long last = std::min<long long>(columns * lastRow - 1, count - 1);
    if (first > last) return {0, -1};
    return {static_cast<int>(first), static_cast<int>(last)};
}

// Rounds the rows up and counts no gap after the last one, then adds 16 of padding: 100 assets in
// 7 columns at size 96 make 15 rows and a height of 1598.
float ThumbnailContentHeight(int count, int columns, float size) {
    if (count <= 0) return 0.0f;
    const int cols = std::max(1, columns);
    const int rows = (count + cols - 1) / cols;
    return static_cast<float>(rows) * (ThumbnailTileHeight(size) + 8.0f) - 8.0f + 16.0f;
}

// Type and folder stand at shares of the width, while the state keeps a fixed 130 at the right
// edge. Positions are filled in even for hidden columns, so callers must look at the show flags.
ListColumns LibraryListColumns(float left, float width) {
    ListColumns c;
    c.typeX = left + std::round(0.4f * width);
    c.folderX = left + std::round(0.62f * width);
    c.stateX = left + width - 130.0f;
    c.showType = width >= 420.0f;
    c.showFolder = width >= 600.0f;
    return c;
}

// The order sets which cause is told: filters first, then the search, then the category, because
// an active filter or search can empty any folder.
EmptyView LibraryEmptyView(bool filtersOn, bool searching, int category) {
    if (filtersOn) {
        return {41, "Nenhum asset passa nos filtros.",
                "O botão de filtro, ao lado da pesquisa, mostra os filtros ligados e limpa "
                "todos."};
    }
    if (searching) {
        return {8, "Nenhum asset corresponde à pesquisa.",
                "A pesquisa olha o nome e o id dos assets da pasta aberta."};
    }
    if (category == 1) {
        return {107, "Nenhum favorito ainda.",
                "A estrela no canto de um asset o põe aqui; clicar de novo tira."};
    }
    if (category == 2) {
        return {96, "Nenhum asset usado ainda.",
                "Os assets escolhidos para colocar no mapa aparecem aqui, o último primeiro."};
    }
    return {10, "Nada nesta pasta.",
            "Importe um modelo pelo botão Importar, ou compile no Editor de assets (Ferramentas "
            "> Editor de assets): o que entra na biblioteca aparece aqui."};
}

std::string AssetTileTip(const std::string& name, TileState state) {
    std::string tip = name;
    if (state == TileState::Loading) tip += " (carregando o modelo)";
    if (state == TileState::Unavailable) tip += " (indisponível)";
    return tip +
           " · clique e depois clique no terreno para colocar; duplo clique abre o "
           "visualizador";
}

const char* TileStateWord(TileState state) {
    switch (state) {
        case TileState::Loading:
            return "carregando";
        case TileState::Ready:
            return "pronto";
        default:
            return "indisponível";
    }
}

// A negative target means no destination, so only the name or the count is shown. Target 1 is
// tested before the general case because it has a fixed label and does not use the folder.
std::string DragTagText(const std::string* singleName, std::size_t count, int target,
                        const std::string& folder) {
    std::string text =
        count == 1 && singleName != nullptr ? *singleName : std::to_string(count) + " assets";
    if (target == 1) {
        text += "  →  Favoritos";
    } else if (target >= 0) {
        text += "  →  " + FolderLeaf(folder);
    }
    return text;
}

const char* TrashName() {
#ifdef _WIN32
    return "Lixeira do Windows";
#else
    return "Lixeira do Linux";
#endif
}

// The warning about placements is added only when the map has some, and both counts choose their
// own singular or plural.
std::string RecycleArmText(std::size_t count, std::size_t placements) {
    std::string text = "Clique em Confirmar para mandar " + std::to_string(count) +
                       (count == 1 ? " asset" : " assets") + " para a " + TrashName();
    if (placements == 0) return text + ".";
    return text + " (" + std::to_string(placements) +
           (placements == 1 ? " colocação" : " colocações") +
           " neste mapa vira marcador de asset ausente).";
}

// A negative time means not armed. The confirmation lasts just under 4 seconds: armed at 10.0, it
// still holds at 13.9 and has lapsed at 14.0.
bool RecycleArmed(double armedAt, double now) { return armedAt >= 0.0 && now - armedAt < 4.0; }

}  // namespace quorin::editor
