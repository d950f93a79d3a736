// The content panel "conteudo": its regions, the name bar and the folder
// column; the header, the content view and the bottom line are drawn from
// here by their own files. Immediate mode: everything is rebuilt each frame
// from the library state, the catalogue and the editor's placement.

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "core/world/world.h"
#include "studio/assets/library.h"
#include "studio/assets/library_layout.h"
#include "studio/map_editor.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// The singular is used only for exactly 1, so 0 gives " assets". Both texts bring their own
// leading space, because nothing is put between the number and the word.
std::string CountText(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

// The search text and the chosen category do not count as filters here, although FilteredAssets
// applies both.
bool MapEditor::AssetFiltersOn() const {
    return libraryFilters.readyOnly || libraryFilters.kind != 0 || libraryFilters.size != 0;
}

// The category list and the filtered assets are computed once, before the drawing. A category
// clicked in the folder column therefore reaches the content view on the next frame.
void MapEditor::DrawAssets(EditorContext& ctx, const UI& given) {
    const Rectangle area = PanelArea("conteudo");
    // The negated comparisons also turn away a NaN size, which a plain `<= 0` test would let
    // through.
    if (!(area.width > 0.0f) || !(area.height > 0.0f) || ctx.world.runtime == nullptr) return;
    core::AssetLibrary& assets = ctx.Assets();
    UI ui = given;
    const float w = area.width, h = area.height;
    const std::vector<std::string> categories = CategoryList(assets);
    // The list can shrink between frames when folders or assets go away, leaving a stale index.
    // CategoryList starts with three fixed rows, so the upper bound is at least 2.
    library.category = std::clamp(library.category, 0, static_cast<int>(categories.size()) - 1);

    // 1. Regions.
    const LibraryLayout l = LayOutLibrary(w, h, library.folderNameOpen);
    // The empty rectangle in the narrow form is what makes TestLibraryFolderRow answer that there
    // is no row to point at.
    library.folderColumnRect =
        l.narrow ? Rectangle{} : Rectangle{0.0f, l.top, l.columnWidth, std::max(0.0f, h - l.top)};
    // These rectangles must be set before the parts below are drawn: the folder column takes its
    // place from the library state, and DrawnTile reads the content view from it.
    library.contentViewRect = {l.left, l.top, l.width, l.viewHeight};
    library.bottomLineRect = {l.left, l.bottomY, l.width, 32.0f};
    // Cleared on each frame so that a row hovered earlier does not stay the target;
    // DrawAssetFolders sets it again while a drag is over a row that takes assets.
    library.dropTarget = -1;

    ui.Box(0.0f, 0.0f, w, h, tk::PanelBg);
    const std::vector<int> filtered = FilteredAssets(assets);
    ui.Box(0.0f, 0.0f, w, l.header, tk::PanelBg);
    tk::Separator(ui, 0.0f, l.header - 1.0f / std::max(ui.scale, 0.01f), w);

    // 2, 3. Header and breadcrumbs.
    DrawAssetHeader(ctx, ui, w, categories);

    // 5. Name bar.
    if (library.folderNameOpen) DrawAssetNameBar(ctx, ui, w, l.header);

    // 4. Folder column.
    if (!l.narrow) DrawAssetFolders(ctx, ui, categories);

    // 6. Content view, then the drag that may have started on it.
    DrawAssetContent(ctx, ui, filtered);
    // Runs after the folder column because the drop target is found there, so the drag works with
    // this frame's row.
    DrawAssetDrag(ctx, ui, categories);

    // 7. Bottom line or the selection bar.
    if (!library.selected.empty() && librarySelecting) {
        DrawAssetSelectionBar(ctx, ui, w, h);
    } else {
        DrawAssetBottomLine(ctx, ui, filtered);
    }
    // Cleared only at the end, so on the frame of the release the content view and the drag can
    // still see which asset was pressed.
    if (!ui.LeftDown() && !ui.LeftPressed()) library.pressedAsset.clear();
}

void MapEditor::DrawAssetNameBar(EditorContext& ctx, const UI& given, float w, float y) {
    core::AssetLibrary& assets = ctx.Assets();
    UI ui = given;
    ui.Box(0.0f, y, w, 36.0f, tk::Raised);
    tk::Separator(ui, 0.0f, y + 36.0f - 1.0f / std::max(ui.scale, 0.01f), w);
    std::string label, placeholder, confirmTip;
    // Null when the asset has left the catalogue while the bar is open; the texts below then fall
    // back to the stored id or to a general word.
    const core::SceneAsset* target =
        libraryNameMode == 3 ? assets.Find(libraryNameTarget) : nullptr;
    switch (libraryNameMode) {
        case 1:
            label = "Renomear a pasta " + FolderLeaf(libraryNameTarget);
            placeholder = "Novo nome para " + FolderLeaf(libraryNameTarget);
            confirmTip = "Renomear a pasta · Enter";
            break;
        case 2:
            label = "Pasta nova para " + CountText(library.selected.size(), " asset", " assets");
            placeholder = "Pasta nova para os selecionados";
            confirmTip = "Criar a pasta e mover os selecionados para ela · Enter";
            break;
        case 3:
            label = "Renomear " + (target ? target->name : libraryNameTarget) + " (o id fica)";
            placeholder = "Novo nome para " + (target ? target->name : std::string("o asset"));
            confirmTip = "Renomear · Enter";
            break;
        default: {
            const std::string folder = LibraryFolderAt(ctx, library.category);
            label = "Nova pasta em " + (folder.empty() ? std::string("biblioteca") : folder);
            placeholder = "Nome da pasta";
            confirmTip = "Criar a pasta · Enter";
        }
    }
    // The label gets at most 34% of the panel. With w = 1000 and a label needing 200, the field
    // starts at 242 and 554 remain, which the clamp cuts to 360. The 204 holds both buttons with
    // their gaps (8 + 96 + 4 + 84) and a margin of 12.
    const float M = std::min(0.34f * w, ui.Width(label, 13.0f) + 12.0f);
    ui.Icon(libraryNameMode == 3 ? 20 : 87, 20.0f, y + 18.0f, 14.0f, tk::TextSecondary);
    ui.Label(ui.Fit(label, M, 13.0f), 34.0f, y, M, 36.0f, 13.0f, tk::TextSecondary, 0);
    const float fx = M + 42.0f;
    const float fw = std::clamp(w - fx - 204.0f, 80.0f, 360.0f);
    ui.Frame(fx, y + 6.0f, fw, 24.0f, 2.0f, tk::Recessed, tk::Focus);
    ui.PushClip(fx + 6.0f, y + 7.0f, fw - 12.0f, 22.0f);
    const float tw = ui.Width(library.folderName, 13.0f);
    // A name wider than the field slides left so its end and the caret stay in view. With fw = 360
    // and tw = 400 the shift is 54, and the caret lands at fx + 353, just inside the clip's edge
    // at fx + 354.
    const float shift = std::max(0.0f, tw - (fw - 14.0f));
    if (library.folderName.empty()) {
        ui.Label(ui.Fit(placeholder, fw - 12.0f, 13.0f), fx + 6.0f, y + 6.0f, fw - 12.0f, 24.0f,
                 13.0f, tk::TextMuted, 0);
    } else {
        ui.Label(library.folderName, fx + 6.0f - shift, y + 6.0f, tw + 4.0f, 24.0f, 13.0f, tk::Text,
                 0);
    }
    ui.Box(library.folderName.empty() ? fx + 6.0f : fx + 6.0f - shift + tw + 1.0f, y + 10.0f,
           1.0f / std::max(ui.scale, 0.01f), 16.0f, tk::Text);
    ui.PopClip();
    folderNameRect = ui.R(fx, y + 6.0f, fw, 24.0f);
    tk::ButtonStyle confirm;
    confirm.kind = 1;
    confirm.icon = 24;
    if (tk::Button(ui, "Confirmar", fx + fw + 8.0f, y + 6.0f, 96.0f, 24.0f, confirm, confirmTip)) {
        CommitFolderName(ctx);
    }
    tk::ButtonStyle cancel;
    cancel.kind = 2;
    // The flag is tested again because the confirm click just above may have changed it within
    // this frame.
    if (library.folderNameOpen && tk::Button(ui, "Cancelar", fx + fw + 108.0f, y + 6.0f, 84.0f,
                                             24.0f, cancel, "Desistir · Esc")) {
        library.folderNameOpen = false;
        status = "Nome não alterado.";
    }
}

void MapEditor::DrawAssetFolders(EditorContext& ctx, const UI& given,
                                 const std::vector<std::string>& categories) {
    core::AssetLibrary& assets = ctx.Assets();
    const Rectangle c = library.folderColumnRect;
    const float C = c.width;
    // The scroll state is a local copy of two library fields; it must be written back after
    // EndScroll or the column would forget its position.
    tk::ScrollState state{library.folderScroll, library.folderScrollSecond};
    given.Box(c.x, c.y, C, c.height, tk::PanelBg);
    given.Box(c.x + C, c.y, 1.0f / std::max(given.scale, 0.01f), c.height, tk::Seam);
    UI ui = tk::BeginScroll(given, state, c.x, c.y, C, c.height);
    const int count = static_cast<int>(categories.size());
    // The 4 is the gap above the first row. At a scroll of 100 the rows start counting from 96,
    // which is the top of row 4.
    const auto [first, last] =
        tk::VisibleRows(std::max(0.0f, state.scrollTop - 4.0f), c.height, 24.0f, count);
    // The list also holds preferred names and parent paths taken from asset categories. Those
    // missing from the catalogue's folders can be opened, but take no drop and no context menu.
    const auto isFolder = [&](const std::string& path) {
        return std::find(assets.folders.begin(), assets.folders.end(), path) !=
               assets.folders.end();
    };
    for (int i = first; i <= last && i < count; ++i) {
        const std::string& path = categories[static_cast<std::size_t>(i)];
        const float y = c.y + 4.0f + 24.0f * static_cast<float>(i);
        // Each slash in the path adds one step, so "a/b/c" is indented by 24.
        const float indent =
            i < 3 ? 0.0f : 12.0f * static_cast<float>(std::count(path.begin(), path.end(), '/'));
        // Fixed rows hash their index and folders hash -1, so a folder named "Recentes" does not
        // share the fixed row's id. A folder also keeps its id when rows inserted above it change
        // its index.
        const std::uint64_t id = HashId(path, HashId(i < 3 ? i : -1, HashId("pasta", ui.idScope)));
        const bool current = i == library.category && !library.assetDrag;
        const bool hovered = ui.Hover(4.0f, y, C - 12.0f, 24.0f);
        // During a drag the hovered row takes the drop when it can hold assets.
        const bool target = library.assetDrag && hovered && (i == 1 || (i >= 3 && isFolder(path)));
        if (target) library.dropTarget = i;
        const std::uint32_t bits = tk::Row(ui, id, 4.0f, y, C - 12.0f, 24.0f, current, false);
        if (target) {
            ui.RBox(4.0f, y, C - 12.0f, 24.0f, 2.0f, tk::HoverBg);
            ui.RBorder(4.0f, y, C - 12.0f, 24.0f, 2.0f, tk::Focus, 2.0f);
        }
        static constexpr int kFixed[3] = {97, 107, 96};
        const int icon = i < 3 ? kFixed[i] : (current || target ? 10 : 9);
        const Color ink = current || target ? tk::Text : tk::TextSecondary;
        ui.Icon(icon, indent + 19.0f, y + 12.0f, 14.0f, ink, i < 3 && current);
        const std::string label = i < 3 ? path : FolderLeaf(path);
        const float labelWidth = std::max(0.0f, C - 44.0f - indent);
        ui.Label(ui.Fit(label, labelWidth, 13.0f), indent + 32.0f, y, labelWidth, 24.0f, 13.0f,
                 tk::Text, 0);
        // A nested row shows only its last path part, so the tooltip gives the whole path to tell
        // equal names apart.
        if (i >= 3 && path.find('/') != std::string::npos) {
            ui.Tip(path, 4.0f, y, C - 12.0f, 24.0f);
        }
        // While dragging, a row is only a place to drop on: clicks on it must not change the
        // category or open the menu.
        if (library.assetDrag) continue;
        if (hovered) tk::SetCursor(tk::kCursorHand);
        // The scroll belongs to the previous category's list. The name bar closes too, since its
        // new-folder mode takes the parent from the current category.
        if (bits & tk::kRowClicked) {
            library.category = i;
            library.contentScroll = 0.0f;
            library.folderNameOpen = false;
        }
        if ((bits & tk::kRowRightClicked) && isFolder(path)) {
            libraryContextCategory = i;
            const Vector2 m = given.LocalMouse();
            Menu(29, m.x, m.y, 230.0f);
        }
    }
    // The height includes the gap of 4 above and below the rows: 10 rows make 248.
    tk::EndScroll(ui, given, state, c.x, c.y, C, c.height,
                  24.0f * static_cast<float>(count) + 8.0f);
    library.folderScroll = state.scrollTop;
    library.folderScrollSecond = state.contentHeight;
}

// Finds the centre of a folder's row from the rectangle and scroll stored by the last drawing, so
// the panel must have been drawn first. The search starts at 3 to skip the fixed rows; (-1, -1)
// means no such row can be pointed at.
Vector2 MapEditor::TestLibraryFolderRow(EditorContext& ctx, const UI& ui,
                                        const std::string& folder) {
    const Vector2 none{-1.0f, -1.0f};
    const Rectangle area = PanelArea("conteudo");
    if (!(area.width > 0.0f) || !(area.height > 0.0f) || ctx.world.runtime == nullptr) return none;
    const Rectangle c = library.folderColumnRect;
    if (!(c.width > 0.0f)) return none;
    const std::vector<std::string> categories = CategoryList(ctx.Assets());
    for (std::size_t i = 3; i < categories.size(); ++i) {
        if (categories[i] != folder) continue;
        // Must follow the row geometry in DrawAssetFolders. Row 5 at a scroll of 48 has its centre
        // 4 + 120 + 12 - 48 = 88 below the column's top.
        const float y = c.y + 4.0f + 24.0f * static_cast<float>(i) + 12.0f - library.folderScroll;
        // A row scrolled out of view is reported as absent; nothing here scrolls to it.
        if (y < c.y + 4.0f || y > c.y + c.height - 4.0f) return none;
        const UI panel = AssetsUI(ui);
        return panel.P(c.x + c.width / 2.0f, y);
    }
    return none;
}

}  // namespace quorin::editor
