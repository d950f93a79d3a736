// The content panel "conteudo": the header (import, new folder, re-read,
// search, filter, list or thumbnails), the name bar, the folder column, the
// asset tiles and the bottom line. Immediate mode: everything is rebuilt each
// frame from the library state, the catalogue and the editor's placement.

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "core/platform/file_pickers.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/world/world.h"
#include "studio/library.h"
#include "studio/map_editor.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Lays out one frame of the asset panel and handles its input in the same pass. DrawAssets settles
// the open category, the regions and the filtered list first, then draws from top to bottom, each
// control writing its result into `library` or handing it to another editor method. Because the
// list and regions are fixed before the controls run, a new search, filter or folder reaches the
// tiles on the next frame. The rectangles, tile size, column count and scroll offset must be
// stored in `library` before the tile loop, since DrawnTile is given that state and not the local
// values.
std::string CountText(std::size_t n, const char* one, const char* many) {
    // Zero takes the plural, as in "0 assets"; the words passed in carry their own leading space.
    return std::to_string(n) + (n == 1 ? one : many);
}

// The tile's state word and colour: ready, loading or unavailable.
const char* StateWord(const core::SceneAsset& entry, const std::string& loading) {
    // Loading wins over readiness. The empty test keeps "nothing awaited" from matching an entry
    // whose id is empty.
    if (!loading.empty() && entry.id == loading) return "carregando";
    return AssetReady(entry) ? "pronto" : "indisponível";
}

}  // namespace

// Works in panel coordinates: only the area's size is used and positions start at 0, 0.
void MapEditor::DrawAssets(EditorContext& ctx, const UI& given) {
    const Rectangle area = PanelArea("conteudo");
    // Written as a negated comparison so that a NaN size is rejected too. An early return leaves
    // the rectangles in `library` as the last drawn frame set them.
    if (!(area.width > 0.0f) || !(area.height > 0.0f) || ctx.world.runtime == nullptr) return;
    core::AssetLibrary& assets = ctx.Assets();
    UI ui = given;
    const float w = area.width, h = area.height;
    const bool narrow = w < 560.0f;
    const std::vector<std::string> categories = CategoryList(assets);
    // The category is an index into a list rebuilt each frame, so it may point past the end once
    // folders disappear: 9 with 6 categories becomes 5. The list must not be empty, or the upper
    // bound would fall below 0.
    library.category = std::clamp(library.category, 0, static_cast<int>(categories.size()) - 1);

    // 1. Regions.
    const float header = narrow ? 72.0f : 36.0f;
    // 18% of the width within limits: 1000 gives 180, while 600 would give 108 and is raised to
    // 172. Below 560 there is no column at all.
    const float columnWidth = narrow ? 0.0f : std::round(std::clamp(0.18f * w, 172.0f, 240.0f));
    const float top = header + (library.folderNameOpen ? 36.0f : 0.0f);
    // The extra 1 leaves room for the seam drawn at the column's right edge.
    const float left = narrow ? 0.0f : columnWidth + 1.0f;
    const float width = w - left;
    // In a very short panel the bottom line stops at `top` instead of climbing over the header,
    // and the view keeps a height of 1: h = 60 with a 36 header gives bottomY 36.
    const float bottomY = std::max(h - 32.0f, top);
    const float viewHeight = std::max(1.0f, bottomY - top);
    // Emptied in the narrow layout, so no column area from a wider frame stays behind.
    library.folderColumnRect =
        narrow ? Rectangle{} : Rectangle{0.0f, top, columnWidth, std::max(0.0f, h - top)};
    library.contentViewRect = {left, top, width, viewHeight};
    library.bottomLineRect = {left, bottomY, width, 32.0f};

    ui.Box(0.0f, 0.0f, w, h, tk::PanelBg);
    const std::vector<int> filtered = FilteredAssets(assets);
    ui.Box(0.0f, 0.0f, w, header, tk::PanelBg);
    tk::Separator(ui, 0.0f, header - 1.0f, w);

    // 2. Header.
    const float row = narrow ? 42.0f : 6.0f;
    tk::ButtonStyle importStyle;
    importStyle.icon = 54;
    const float importWidth = tk::ButtonWidth(ui, "Importar", 54, 13.0f);
    tk::NoteControl(ui, "Conteúdo/Importar", 8.0f, row, importWidth, 24.0f, true);
    if (tk::Button(ui, "Importar", 8.0f, row, importWidth, 24.0f, importStyle,
                   "Importar um modelo (GLB, glTF, OBJ, FBX ou ZIP) para a biblioteca, na pasta "
                   "importados. Soltar o arquivo na vista também importa.")) {
        std::string error;
        void* owner = core::platform::WindowReady() ? core::platform::NativeHandle() : nullptr;
        const std::vector<std::filesystem::path> chosen = core::PickModelFiles(owner, error);
        // With neither an error nor a chosen file nothing happens and the previous status text
        // stays.
        if (!error.empty()) {
            status = error;
        } else if (!chosen.empty()) {
            ImportModels(ctx, chosen);
        }
    }
    const float folderX = 8.0f + importWidth + 4.0f;
    if (tk::IconButton(ui, 87, folderX, row - 2.0f, 28.0f, 28.0f,
                       "Nova pasta dentro da pasta aberta (ou na raiz da biblioteca)")) {
        // The regions were laid out before this click and make room for the bar on the next frame.
        library.folderNameOpen = true;
        library.folderName.clear();
        // Mode 0 creates a folder; the name bar's switch handles it in its default branch.
        libraryNameMode = 0;
        // Drops a pending focus request, which would otherwise be served further down in this same
        // frame and send the typing to the search field.
        library.focusSearch = false;
        status = "Digite o nome da pasta nova e tecle Enter.";
    }
    const float refreshX = folderX + 28.0f;
    if (tk::IconButton(ui, 34, refreshX, row - 2.0f, 28.0f, 28.0f,
                       "Relê a pasta assets/biblioteca: pastas e pacotes criados fora do editor "
                       "entram no catálogo.")) {
        RefreshLibrary(ctx, true);
    }
    // Left limit for the title and the search field: the 28 wide refresh button plus a gap of 8.
    const float R = refreshX + 36.0f;
    tk::NoteControl(ui, "Conteúdo/Ver em lista", w - 36.0f, row - 2.0f, 28.0f, 28.0f, true);
    if (tk::IconButton(ui, 73, w - 36.0f, row - 2.0f, 28.0f, 28.0f, "Ver em lista",
                       library.listView)) {
        // The pair sets the mode rather than toggling it, so pressing the active button changes
        // nothing.
        library.listView = true;
    }
    tk::NoteControl(ui, "Conteúdo/Ver em miniaturas", w - 64.0f, row - 2.0f, 28.0f, 28.0f, true);
    if (tk::IconButton(ui, 65, w - 64.0f, row - 2.0f, 28.0f, 28.0f, "Ver em miniaturas",
                       !library.listView)) {
        library.listView = false;
    }
    const bool filtersOn =
        libraryFilters.readyOnly || libraryFilters.kind != 0 || libraryFilters.size != 0;
    // In the narrow layout the filter takes the right end of the first row, since the view buttons
    // sit in the second; otherwise it stays to their left.
    const float filterX = narrow ? w - 36.0f : w - 160.0f - 64.0f;
    library.filterButtonRect = {filterX, 4.0f, 28.0f, 28.0f};
    // Also lit while its own menu is open; the 25 tested here must match the one passed to Menu
    // below.
    if (tk::IconButton(
            ui, 41, filterX, 4.0f, 28.0f, 28.0f,
            filtersOn ? "Filtros ligados: ver ou limpar" : "Filtrar por prontidão, tipo e tamanho",
            filtersOn || menus.openMenu == 25)) {
        Menu(25, filterX, 34.0f, 230.0f);
    }
    // Narrow: everything left of the filter, so w = 400 gives filterX 364, width 352 and a left
    // margin of 8. Wide: 42% of the free room within 160 to 280, so filterX 776 and R 200 give
    // about 240.
    const float searchWidth = narrow ? std::max(80.0f, filterX - 4.0f - 8.0f)
                                     : std::clamp(0.42f * (filterX - 4.0f - R), 160.0f, 280.0f);
    const float searchX = filterX - 4.0f - searchWidth;
    // SearchField edits the string in place, so a copy is needed to notice a change and return the
    // view to its first row.
    const std::string before = library.librarySearch;
    const std::uint64_t searchId = HashId("conteudo-busca", ui.idScope);
    // A one-time request: cleared once served, or the field would take the focus back on every
    // frame.
    if (library.focusSearch) {
        tk::FocusText(ui, searchId, true);
        library.focusSearch = false;
    }
    tk::SearchField(ui, searchId, library.librarySearch, searchX, 6.0f, searchWidth, 24.0f,
                    "Pesquisar assets...");
    if (library.librarySearch != before) library.contentScroll = 0.0f;
    if (!narrow) {
        // The open folder's name where the breadcrumbs go.
        const std::string open = categories[static_cast<std::size_t>(library.category)];
        // The first three categories are fixed lists and show the general title; folders start at
        // index 3. The width is the gap between the buttons and the search field, held at 0 when
        // they meet.
        ui.Label(ui.Fit(library.category >= 3 ? open : std::string("Conteúdo"),
                        std::max(0.0f, searchX - 12.0f - (R + 8.0f)), 13.0f, true),
                 R + 8.0f, 6.0f, std::max(0.0f, searchX - 12.0f - (R + 8.0f)), 24.0f, 13.0f,
                 tk::Text, 0);
    }

    // 3. Name bar.
    if (library.folderNameOpen) {
        const float y = header;
        ui.Box(0.0f, y, w, 36.0f, tk::Raised);
        tk::Separator(ui, 0.0f, y + 35.0f, w);
        const std::string folder = LibraryFolderAt(ctx, library.category);
        std::string label;
        // Modes 1 and 3 name their target through libraryNameTarget and mode 2 counts the
        // selection; the default shows the open folder as parent, or the library root when the
        // folder is empty.
        switch (libraryNameMode) {
            case 1:
                label = "Renomear a pasta " + FolderLeaf(libraryNameTarget);
                break;
            case 2:
                label =
                    "Pasta nova para " + CountText(library.selected.size(), " asset", " assets");
                break;
            case 3:
                label = "Renomear " + libraryNameTarget + " (o id fica)";
                break;
            default:
                label = "Nova pasta em " + (folder.empty() ? std::string("biblioteca") : folder);
        }
        // The label may take at most 34% of the panel, so a long name cannot push the field away.
        const float M = std::min(0.34f * w, ui.Width(label, 13.0f) + 12.0f);
        ui.Icon(libraryNameMode == 3 ? 20 : 87, 20.0f, y + 18.0f, 14.0f, tk::TextSecondary);
        ui.Label(ui.Fit(label, M, 13.0f), 34.0f, y, M, 36.0f, 13.0f, tk::TextSecondary, 0);
        const float fx = M + 42.0f;
        // 204 is the room kept for the buttons: 8 + 96 + 4 + 84, plus 12 of margin. With w = 800
        // and fx = 192 that leaves 404, cut to 360.
        const float fw = std::clamp(w - fx - 204.0f, 80.0f, 360.0f);
        ui.Frame(fx, y + 6.0f, fw, 24.0f, 2.0f, tk::Recessed, tk::Focus);
        ui.PushClip(fx + 6.0f, y + 7.0f, fw - 12.0f, 22.0f);
        const float tw = ui.Width(library.folderName, 13.0f);
        // Slides text that is too long to the left so its end and the caret stay in view: a text
        // of 200 in a field of 180 moves by 200 - 166 = 34.
        const float shift = std::max(0.0f, tw - (fw - 14.0f));
        if (library.folderName.empty()) {
            ui.Label("Nome da pasta", fx + 6.0f, y + 6.0f, fw - 12.0f, 24.0f, 13.0f, tk::TextMuted,
                     0);
        } else {
            ui.Label(library.folderName, fx + 6.0f - shift, y + 6.0f, tw + 4.0f, 24.0f, 13.0f,
                     tk::Text, 0);
        }
        // The caret's width is divided by the scale so it stays one pixel thick, 0.5 units at
        // scale 2; the lower bound avoids dividing by zero.
        ui.Box(library.folderName.empty() ? fx + 6.0f : fx + 6.0f - shift + tw + 1.0f, y + 10.0f,
               1.0f / std::max(ui.scale, 0.01f), 16.0f, tk::Text);
        ui.PopClip();
        folderNameRect = ui.R(fx, y + 6.0f, fw, 24.0f);
        tk::ButtonStyle confirm;
        confirm.kind = 1;
        confirm.icon = 24;
        if (tk::Button(ui, "Confirmar", fx + fw + 8.0f, y + 6.0f, 96.0f, 24.0f, confirm)) {
            CommitFolderName(ctx);
        }
        tk::ButtonStyle cancel;
        cancel.kind = 2;
        // Tested again because Confirmar runs just above: if the commit closed the bar, Cancelar
        // must not appear or replace its status text.
        if (library.folderNameOpen && tk::Button(ui, "Cancelar", fx + fw + 108.0f, y + 6.0f, 84.0f,
                                                 24.0f, cancel, "Desistir · Esc")) {
            library.folderNameOpen = false;
            status = "Nome não alterado.";
        }
    }

    // 4. Folder column.
    if (!narrow) {
        const Rectangle c = library.folderColumnRect;
        ui.Box(c.x + c.width, c.y, 1.0f, c.height, tk::Seam);
        for (std::size_t i = 0; i < categories.size(); ++i) {
            const float y = top + 4.0f + 24.0f * static_cast<float>(i) - library.folderScroll;
            // Skips rows wholly outside the column. With a scroll of 30, row 0 starts at top - 26,
            // ends at top - 2 and is left out.
            if (y + 24.0f < top || y > h) continue;
            const std::string& path = categories[i];
            // Each slash in a folder's path indents by 12, so "a/b/c" moves by 24.
            const float indent =
                i < 3 ? 0.0f
                      : 12.0f * static_cast<float>(std::count(path.begin(), path.end(), '/'));
            // Fixed rows mix in their index and folders mix in 99, so a folder whose path equals a
            // fixed label still gets its own id.
            const std::uint64_t id = HashId(path, HashId("pasta", ui.idScope) + (i < 3 ? i : 99));
            // No row is shown as open while assets are being dragged.
            const bool current = static_cast<int>(i) == library.category && !library.assetDrag;
            const std::uint32_t bits =
                tk::Row(ui, id, 4.0f, y, columnWidth - 12.0f, 24.0f, current, false);
            static constexpr int kFixed[3] = {97, 107, 96};
            const int icon = i < 3 ? kFixed[i] : (current ? 10 : 9);
            ui.Icon(icon, indent + 19.0f, y + 12.0f, 14.0f, current ? tk::Text : tk::TextSecondary,
                    current);
            const std::string label = i < 3 ? path : FolderLeaf(path);
            ui.Label(ui.Fit(label, columnWidth - 44.0f - indent, 13.0f), indent + 32.0f, y,
                     columnWidth - 44.0f - indent, 24.0f, 13.0f, tk::Text, 0);
            if (bits & tk::kRowClicked) {
                library.category = static_cast<int>(i);
                library.contentScroll = 0.0f;
                // The bar's label and parent can depend on the open folder, so it closes rather
                // than carry a half-typed name over to another one.
                library.folderNameOpen = false;
            }
            // Only paths listed in assets.folders get the menu. The row's index is kept apart
            // because a right click does not open the folder.
            if ((bits & tk::kRowRightClicked) &&
                std::find(assets.folders.begin(), assets.folders.end(), path) !=
                    assets.folders.end()) {
                libraryContextCategory = static_cast<int>(i);
                const Vector2 m = ui.LocalMouse();
                Menu(29, m.x, m.y, 230.0f);
            }
        }
    }

    // 5. Content view.
    const Rectangle view = library.contentViewRect;
    // Clamped in place, so readers of library.tileSize get the same size as t.
    const float t = library.tileSize = std::clamp(library.tileSize, 64.0f, 160.0f);
    if (!library.listView) {
        // Whole tiles that fit, each with a gap of 8: width 600 and t = 100 give 584 / 108, so 5.
        // At least 1, because the row count divides by it.
        library.columnCount = std::max(1, static_cast<int>((view.width - 16.0f) / (t + 8.0f)));
    }
    // Rounds up so a part-filled last row counts: 11 assets in 5 columns make 3 rows.
    const int rows =
        library.listView
            ? static_cast<int>(filtered.size())
            : (static_cast<int>(filtered.size()) + library.columnCount - 1) / library.columnCount;
    // A tile row is the name strip of 26, the image at three quarters of t and a gap of 8: t = 100
    // gives 109.
    const float rowHeight = library.listView ? 28.0f : 26.0f + std::round(0.75f * t) + 8.0f;
    const float content = (library.listView ? 24.0f : 8.0f) + rowHeight * static_cast<float>(rows);
    if (ui.Hover(view.x, view.y, view.width, view.height) && ui.Wheel() != 0.0f) {
        library.contentScroll -= 42.0f * ui.Wheel();
    }
    // Clamped on every frame, not just after the wheel, since a filter or a resize can shorten the
    // content. Content of 500 in a view of 300 stops at 200; content that fits stays at 0.
    library.contentScroll =
        std::clamp(library.contentScroll, 0.0f, std::max(0.0f, content - view.height));
    ui.PushClip(view.x, view.y, view.width, view.height);
    if (filtered.empty()) {
        // The narrowest cause is named first: an active search hides the filter message, and both
        // hide the ones about the category.
        const char* empty = !library.librarySearch.empty() ? "Nenhum asset corresponde à pesquisa."
                            : filtersOn                    ? "Nenhum asset passa nos filtros."
                            : library.category == 1        ? "Nenhum favorito ainda."
                            : library.category == 2        ? "Nenhum asset usado ainda."
                                                           : "Nada nesta pasta.";
        ui.Label(empty, view.x + 12.0f, view.y + 12.0f, view.width - 24.0f, 24.0f, 13.0f,
                 tk::TextSecondary, 0);
    }
    const double now = core::platform::WallSeconds();
    for (std::size_t k = 0; k < filtered.size(); ++k) {
        const Rectangle tile = DrawnTile(library, static_cast<int>(k));
        // A tile without a positive width is not drawn and takes no input.
        if (!(tile.width > 0.0f)) continue;
        const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(filtered[k])];
        // `chosen` is membership in the multiple selection, while `current` is the single asset
        // that the bottom line's viewer button opens; an entry can be either or both.
        const bool chosen = std::find(library.selected.begin(), library.selected.end(), entry.id) !=
                            library.selected.end();
        const bool current = entry.id == library.currentAsset;
        const bool hovered =
            !library.assetDrag && ui.Hover(tile.x, tile.y, tile.width, tile.height);
        const Color fill = chosen    ? tk::PressedBg
                           : hovered ? tk::HoverBg
                                     : (library.listView ? tk::PanelBg : tk::Raised);
        if (library.listView) {
            ui.Box(tile.x, tile.y, tile.width, tile.height, fill);
            ui.Icon(entry.kind == 1 ? 118 : 61, tile.x + 18.0f, tile.y + 14.0f, 14.0f,
                    tk::TextSecondary);
            ui.Label(ui.Fit(entry.name, 0.45f * tile.width - 36.0f, 13.0f), tile.x + 34.0f, tile.y,
                     0.45f * tile.width - 36.0f, 28.0f, 13.0f, tk::Text, 0);
            ui.Label(ui.Fit(AssetTypeLabel(assets, entry), 0.35f * tile.width, 12.0f),
                     tile.x + 0.45f * tile.width, tile.y, 0.35f * tile.width, 28.0f, 12.0f,
                     tk::TextMuted, 0);
            ui.Label(StateWord(entry, library.awaitedAsset), tile.x + 0.8f * tile.width, tile.y,
                     0.2f * tile.width, 28.0f, 12.0f,
                     AssetReady(entry) ? tk::TextSecondary : tk::Error, 0);
        } else {
            ui.Frame(tile.x, tile.y, tile.width, tile.height, 2.0f, fill,
                     current || chosen ? tk::Focus : tk::ControlBorder);
            // Must be the same rounded height as in rowHeight, or the name strip and the row
            // spacing drift apart.
            const float image = std::round(0.75f * t);
            ui.Box(tile.x + 1.0f, tile.y + 1.0f, tile.width - 2.0f, image - 1.0f, tk::Recessed);
            ui.Icon(entry.kind == 1 ? 118 : 61, tile.x + tile.width / 2.0f, tile.y + image / 2.0f,
                    24.0f, tk::TextDisabled);
            ui.Label(ui.Fit(entry.name, tile.width - 8.0f, 12.0f), tile.x + 4.0f, tile.y + image,
                     tile.width - 8.0f, 26.0f, 12.0f, AssetReady(entry) ? tk::Text : tk::Error, 0);
        }
        ui.Tip(entry.name +
                   " · clique e depois clique no terreno para colocar; duplo clique abre "
                   "o visualizador",
               tile.x, tile.y, tile.width, tile.height);
        // During a drag the tiles are still drawn, but clicks on them are ignored.
        if (library.assetDrag) continue;
        if (ui.RightClicked(tile.x, tile.y, tile.width, tile.height)) {
            libraryContextAsset = entry.id;
            const Vector2 m = ui.LocalMouse();
            Menu(30, m.x, m.y, 260.0f);
        } else if (ui.Clicked(tile.x, tile.y, tile.width, tile.height)) {
            // k is a position in `filtered`, not an index into assets.entries, which is why the
            // filtered list goes along with it.
            ClickAssetTile(ctx, filtered, static_cast<int>(k), ctrlHeld, shiftHeld,
                           ui.InjectedInput(), now);
        }
    }
    ui.PopClip();

    // 6. Bottom line.
    ui.Box(left, bottomY, width, 32.0f, tk::PanelBg);
    ui.Box(left, bottomY, width, 1.0f, tk::Seam);
    // x moves right past each text drawn, so the count and the hint start where the loading note
    // ends.
    float x = left + 12.0f;
    if (!library.awaitedAsset.empty()) {
        // An awaited id that the catalogue lacks gives no note, and the package count below is not
        // shown in its place.
        if (const core::SceneAsset* awaited = assets.Find(library.awaitedAsset)) {
            const std::string note = "Carregando " + awaited->name + "…";
            ui.Icon(162, x + 6.0f, bottomY + 16.0f, 13.0f, tk::Focus);
            ui.Text(note, x + 18.0f, bottomY + 9.0f, 12.0f, tk::TextSecondary);
            // 34 is the 18 the text is set in from x, plus 16 before the next text.
            x += ui.Width(note, 12.0f) + 34.0f;
        }
    } else if (const std::size_t queued = assets.requests.size() + assets.inFlight.size();
               queued > 0) {
        // Waiting and running requests are added up: 2 queued and 1 in flight read as 3 packages.
        const std::string note = "Carregando " + CountText(queued, " pacote", " pacotes");
        ui.Icon(162, x + 6.0f, bottomY + 16.0f, 13.0f, tk::Focus);
        ui.Text(note, x + 18.0f, bottomY + 9.0f, 12.0f, tk::TextSecondary);
        x += ui.Width(note, 12.0f) + 34.0f;
    }
    std::string count = CountText(filtered.size(), " asset", " assets");
    if (filtersOn) count += " · filtros ligados";
    ui.Text(count, x, bottomY + 9.0f, 12.0f, tk::TextMuted);
    x += ui.Width(count, 12.0f) + 16.0f;
    const int current = AssetIndex(assets, library.currentAsset);
    // A negative index means the current asset is not in the catalogue; the viewer button then
    // gives way to the usage hint.
    if (current >= 0) {
        tk::ButtonStyle flat;
        flat.kind = 2;
        flat.icon = 139;
        const float bw = tk::ButtonWidth(ui, "Visualizar", 139, 13.0f);
        const float bx = left + width - 8.0f - bw;
        tk::NoteControl(ui, "Conteúdo/Visualizar", bx, bottomY + 4.0f, bw, 24.0f, true);
        if (tk::Button(ui, "Visualizar", bx, bottomY + 4.0f, bw, 24.0f, flat,
                       "Abrir no visualizador · duplo clique no asset também abre")) {
            OpenViewer(ctx, current);
        }
    } else if (left + width - x > 200.0f) {
        // Shown only with more than 200 of free width, and shortened to what remains before a
        // right margin of 12.
        ui.Text(ui.Fit("Clique num asset e depois no terreno para colocar · Ctrl ou Shift "
                       "escolhem vários para organizar · arraste para uma pasta",
                       left + width - 12.0f - x, 12.0f),
                x, bottomY + 9.0f, 12.0f, tk::TextMuted);
    }
}

}  // namespace quorin::editor
