// The content panel's header: Importar, new folder, re-read, the folder
// dropdown (narrow form), the breadcrumbs (wide form), the search field, the
// filter button, the thumbnail-size slider and the two view buttons.

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "core/platform/file_pickers.h"
#include "core/platform/window.h"
#include "studio/assets/library.h"
#include "studio/assets/library_layout.h"
#include "studio/map_editor.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/number_field.h"
#include "ui/palette.h"
#include "ui/text_field.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// An index outside the list gives an empty name instead of reading past it. The first three
// entries are shown as they stand; from index 3 on the entry is a folder path, so FolderLeaf
// shortens it.
std::string CategoryName(const std::vector<std::string>& categories, int category) {
    if (category < 0 || static_cast<std::size_t>(category) >= categories.size()) return {};
    const std::string& text = categories[static_cast<std::size_t>(category)];
    return category < 3 ? text : FolderLeaf(text);
}

}  // namespace

// Places, draws and answers each control in the same call. Importar, new folder and re-read are
// laid from the left and end at R; the view buttons, slider and filter are laid from the right.
// The search field and, in the wide form, the breadcrumbs share what is left between them, so the
// order of the computations matters. The narrow form uses two rows: dropdown, search and filter on
// top, the rest below.
void MapEditor::DrawAssetHeader(EditorContext& ctx, const UI& ui, float w,
                                const std::vector<std::string>& categories) {
    const bool narrow = w < 560.0f;
    // One screen pixel in layout units, so separators stay hairlines: at scale 2 it is 0.5. The
    // floor of 0.01 keeps the division finite.
    const float px = 1.0f / std::max(ui.scale, 0.01f);
    // In the narrow form this row moves under the dropdown and search field, which is why
    // LayOutLibrary gives that header 72 units instead of 36.
    const float Y = narrow ? 42.0f : 6.0f;

    tk::ButtonStyle importStyle;
    importStyle.icon = 54;
    const float importWidth = tk::ButtonWidth(ui, "Importar", 54, 13.0f);
    NoteControlTwice(ui, "Conteúdo/Importar", 8.0f, Y, importWidth, 24.0f);
    if (tk::Button(ui, "Importar", 8.0f, Y, importWidth, 24.0f, importStyle,
                   "Importar um modelo (GLB, glTF, OBJ, FBX ou ZIP) para a biblioteca, na pasta "
                   "importados. Soltar o arquivo na vista também importa.")) {
        std::string error;
        void* owner = core::platform::WindowReady() ? core::platform::NativeHandle() : nullptr;
        const std::vector<std::filesystem::path> chosen = core::PickModelFiles(owner, error);
        // An error takes precedence over any returned paths. With neither an error nor a path, the
        // status line keeps its text.
        if (!error.empty()) {
            status = error;
        } else if (!chosen.empty()) {
            ImportModels(ctx, chosen);
        }
    }
    const float folderX = 8.0f + importWidth + 4.0f;
    if (tk::IconButton(ui, 87, folderX, Y - 2.0f, 28.0f, 28.0f,
                       "Nova pasta dentro da pasta aberta (ou na raiz da biblioteca)")) {
        // The button only opens an empty name field; no folder is made here. A pending search
        // focus is dropped because the search field further down would otherwise take the keyboard
        // in this same call.
        library.folderNameOpen = true;
        library.folderName.clear();
        libraryNameMode = 0;
        library.focusSearch = false;
        status = "Digite o nome da pasta nova e tecle Enter.";
    }
    const float refreshX = folderX + 28.0f;
    if (tk::IconButton(ui, 34, refreshX, Y - 2.0f, 28.0f, 28.0f,
                       "Relê a pasta assets/biblioteca: pastas e pacotes criados fora do editor "
                       "entram no catálogo.")) {
        RefreshLibrary(ctx, true);
    }
    // Left limit of the flexible middle: the 28 units of the re-read button plus a gap of 8.
    const float R = refreshX + 36.0f;

    NoteControlTwice(ui, "Conteúdo/Ver em lista", w - 36.0f, Y - 2.0f, 28.0f, 28.0f);
    if (tk::IconButton(ui, 73, w - 36.0f, Y - 2.0f, 28.0f, 28.0f, "Ver em lista",
                       library.listView)) {
        library.listView = true;
    }
    NoteControlTwice(ui, "Conteúdo/Ver em miniaturas", w - 64.0f, Y - 2.0f, 28.0f, 28.0f);
    if (tk::IconButton(ui, 65, w - 64.0f, Y - 2.0f, 28.0f, 28.0f, "Ver em miniaturas",
                       !library.listView)) {
        library.listView = false;
    }

    // The thumbnail size.
    const auto [sliderX, sliderW] = SizeSliderPlace(narrow, w, R);
    const float sliderY = narrow ? 42.0f : 6.0f;
    // The finite test comes first because std::clamp passes a NaN through unchanged. The limits
    // are the same 64 and 160 the slider uses.
    library.tileSize =
        std::clamp(std::isfinite(library.tileSize) ? library.tileSize : 96.0f, 64.0f, 160.0f);
    ui.Icon(14, sliderX - 12.0f, sliderY + 12.0f, 14.0f,
            library.listView ? tk::TextDisabled : tk::TextMuted);
    NoteControlTwice(ui, "Conteúdo/Tamanho das miniaturas", sliderX, sliderY, sliderW, 24.0f,
                     !library.listView);
    // Disabled in the list view, where the thumbnail size has no effect; the icon and the tip
    // follow the same condition.
    tk::Slider(ui, widgets, 790, library.tileSize, 64.0f, 160.0f, sliderX, sliderY, sliderW, 24.0f,
               8.0f, !library.listView);
    ui.Tip(library.listView
               ? std::string("Tamanho das miniaturas (só na vista em miniaturas)")
               : "Tamanho das miniaturas: " +
                     std::to_string(static_cast<int>(std::lround(library.tileSize))) + " px",
           sliderX - 4.0f, sliderY - 4.0f, sliderW + 8.0f, 32.0f);
    // The wide form keeps filter and slider in one row, so a line parts them. With w = 800 the
    // slider starts at 640, the filter button covers 576 to 604 and the line stands at 612.
    if (!narrow) ui.Box(sliderX - 28.0f, 9.0f, px, 18.0f, tk::ControlBorder);

    // The filter button.
    const bool filtersOn = AssetFiltersOn();
    // The narrow form puts the button in the top right corner, above the list button; the wide
    // form puts it left of the slider.
    const float filterX = narrow ? w - 36.0f : sliderX - 64.0f;
    // Stored again on each draw, since the place moves with the panel width.
    library.filterButtonRect = {filterX, 4.0f, 28.0f, 28.0f};
    contentMenuButton = library.filterButtonRect;
    // Stays lit while a filter is on, even with menu 25 closed, so a shortened list can be told
    // from an empty folder.
    if (tk::IconButton(
            ui, 41, filterX, 4.0f, 28.0f, 28.0f,
            filtersOn ? "Filtros ligados: ver ou limpar" : "Filtrar por prontidão, tipo e tamanho",
            filtersOn || menus.openMenu == 25)) {
        Menu(25, filterX, 34.0f, 230.0f);
    }

    // The folder dropdown (narrow form).
    const float D = std::clamp(0.34f * w, 110.0f, 170.0f);
    // The dropdown is built by hand from frame, icons, label and click test. Its width D is 34% of
    // the panel between 110 and 170, for example 136 in a panel of 400, and menu 11 opens right
    // below with the same width.
    if (narrow) {
        const bool open = menus.openMenu == 11;
        const bool hovered = ui.Hover(8.0f, 6.0f, D, 24.0f);
        // The open state wins over hover, so the frame keeps its pressed look while the pointer is
        // on it.
        ui.Frame(8.0f, 6.0f, D, 24.0f, 2.0f,
                 open ? tk::PressedBg : (hovered ? tk::HoverBg : tk::Raised),
                 open ? tk::Focus : tk::ControlBorder);
        // Categories 1 and 2 use the same icons as their texts in LibraryEmptyView; any other
        // category gets the general one.
        const int icon = library.category == 1 ? 107 : (library.category == 2 ? 96 : 9);
        ui.Icon(icon, 22.0f, 18.0f, 14.0f, tk::TextSecondary);
        ui.Label(ui.Fit(CategoryName(categories, library.category), D - 46.0f, 13.0f), 34.0f, 6.0f,
                 D - 46.0f, 24.0f, 13.0f, tk::Text, 0);
        ui.Icon(16, D - 3.0f, 18.0f, 10.0f, tk::TextSecondary);
        ui.Tip("Pasta aberta da biblioteca", 8.0f, 6.0f, D, 24.0f);
        NoteControlTwice(ui, "Conteúdo/Pasta", 8.0f, 6.0f, D, 24.0f);
        if (hovered) tk::SetCursor(tk::kCursorHand);
        if (ui.Clicked(8.0f, 6.0f, D, 24.0f)) Menu(11, 8.0f, 32.0f, D);
    }

    // The search field.
    const float searchEnd = filterX - 4.0f;
    // In the wide form the field is set against the filter button and takes 42% of the free
    // middle, between 160 and 280. With R = 172 and searchEnd = 772 the share is 252, so it starts
    // at 520 and the breadcrumbs get the rest. In the narrow form it begins 8 units after the
    // dropdown.
    const float searchX =
        narrow ? D + 16.0f : searchEnd - std::clamp(0.42f * (searchEnd - R), 160.0f, 280.0f);
    const float searchWidth = narrow ? std::max(80.0f, searchEnd - searchX) : searchEnd - searchX;
    // Kept to notice an edit made by the text field below.
    const std::string before = library.librarySearch;
    const std::uint64_t searchId = HashId("conteudo-busca", ui.idScope);
    // A one-shot request: without the reset the field would take the focus again on every frame.
    if (library.focusSearch) {
        tk::FocusText(ui, searchId, true);
        library.focusSearch = false;
    }
    tk::TextFieldOptions search;
    search.placeholder = "Pesquisar assets...";
    search.icon = 8;
    search.clearButton = true;
    search.selectAllOnFocus = false;
    search.tooltip = "Pesquisa pelo nome e pelo id, dentro da pasta aberta";
    tk::TextField(ui, searchId, library.librarySearch, searchX, 6.0f, searchWidth, 24.0f, search);
    // Other text gives another result list, so the old scroll offset no longer fits and the list
    // starts at its top.
    if (library.librarySearch != before) library.contentScroll = 0.0f;

    // Drawn last because the trail must end before searchX. The narrow form has the folder
    // dropdown instead.
    if (!narrow) DrawAssetCrumbs(ctx, ui, R, searchX, categories);
}

// Draws the path of the open category as links between R and the search field. BreadcrumbTrail
// gives the levels, their text widths are measured here, and CrumbsDropped tells how many leading
// ones must go.
void MapEditor::DrawAssetCrumbs(EditorContext& ctx, const UI& ui, float R, float searchX,
                                const std::vector<std::string>& categories) {
    const float px = 1.0f / std::max(ui.scale, 0.01f);
    ui.Box(R, 9.0f, px, 18.0f, tk::ControlBorder);
    // The cast turns a negative category into a huge index, so the one comparison rejects both
    // ends and leaves the text empty.
    const std::string text = static_cast<std::size_t>(library.category) < categories.size()
                                 ? categories[static_cast<std::size_t>(library.category)]
                                 : std::string();
    const std::vector<Crumb> trail = BreadcrumbTrail(library.category, text);
    std::vector<float> needs;
    for (std::size_t i = 0; i < trail.size(); ++i) {
        // The last crumb is measured with the same flag it is drawn with, as its text style
        // differs. The 12 units are 6 of padding on each side.
        needs.push_back(ui.Width(trail[i].label, 13.0f, i + 1 == trail.size()) + 12.0f);
    }
    const float end = searchX - 12.0f;
    const float available = end - (R + 8.0f);
    const std::size_t dropped = CrumbsDropped(needs, available, ui.Width("…", 13.0f) + 20.0f);
    float x = R + 8.0f;
    // The mark stands for all dropped levels together and takes no click.
    if (dropped > 0) {
        ui.Label("…", x, 6.0f, 16.0f, 24.0f, 13.0f, tk::TextMuted, 0);
        ui.Icon(18, x + 22.0f, 18.0f, 9.0f, tk::TextMuted);
        x += 30.0f;
    }
    for (std::size_t i = dropped; i < trail.size(); ++i) {
        const Crumb& crumb = trail[i];
        const bool last = i + 1 == trail.size();
        // CrumbsDropped keeps the last crumb even when it does not fit, so the width is cut here
        // and Fit shortens the label.
        const float width = std::min(needs[i], end - x);
        if (width < 24.0f) break;
        // The last crumb is the open level, so it is plain text without hover or click.
        if (last) {
            ui.Label(ui.Fit(crumb.label, width - 12.0f, 13.0f, true), x + 6.0f, 6.0f, width - 12.0f,
                     24.0f, 13.0f, tk::Text, 0, true);
            break;
        }
        const bool hovered = ui.Hover(x, 6.0f, width, 24.0f);
        if (hovered) ui.RBox(x, 6.0f, width, 24.0f, 2.0f, tk::HoverBg);
        ui.Label(ui.Fit(crumb.label, width - 12.0f, 13.0f), x + 6.0f, 6.0f, width - 12.0f, 24.0f,
                 13.0f, hovered ? tk::Text : tk::TextSecondary, 0);
        ui.Tip(crumb.category == 0 ? std::string("Todos os assets") : "Abrir " + crumb.folder, x,
               6.0f, width, 24.0f);
        if (hovered) tk::SetCursor(tk::kCursorHand);
        if (ui.Clicked(x, 6.0f, width, 24.0f)) {
            // Folder crumbs carry -1 instead of an index and are opened by their full path.
            // Categories 1 and 2 need no branch: their crumb is the last of its trail and has left
            // the loop above.
            if (crumb.category == 0) {
                library.category = 0;
                library.contentScroll = 0.0f;
            } else if (crumb.category < 0) {
                SelectCategory(ctx.Assets(), crumb.folder);
            }
        }
        // The separator takes 14 units, the same amount CrumbsDropped counts between two crumbs;
        // change both together.
        x += width;
        ui.Icon(18, x + 7.0f, 18.0f, 9.0f, tk::TextMuted);
        x += 14.0f;
    }
}

}  // namespace quorin::editor
