// One drawn frame of the asset studio: title bar, menu bar and menus, toolbar,
// the dock with the stage and its panels, the status bar and the dialogs.
// While a menu or dialog is open everything else is drawn with input off.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "core/foundation/path_text.h"
#include "ui/bars.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/small_controls.h"
#include "ui/splash.h"

namespace quorin::editor {

namespace {

// Drawing and input happen in the same calls: each method paints its part, reads the clicks on it
// and changes the editor's state at once, so whatever is drawn later in the frame already sees the
// change. Draw fixes the order, from the canvas up to menus, dialogs and tooltips. DrawMenuBar and
// OpenPopup only record which menu is open; DrawMenus and DrawPopup then draw it, close it and
// pass the chosen action to Run or RunPopupChoice. Window commands leave here as request flags for
// the main loop. Positions are layout units, apart from a few stored rectangles in window pixels.
constexpr const char* kMenuTitles[4] = {"Arquivo", "Editar", "Janela", "Ajuda"};

struct Entry {
    AssetEditor::Action action;
    tk::MenuEntry look;
};

}  // namespace

// The first match wins: an open source hides the selected package, which hides a loose one. An
// open source whose session lists no files falls through to the next case, and with nothing to
// name the label is empty, which DrawTitle leaves out of the title.
std::string AssetEditor::DocumentLabel() const {
    if (sourceOpen && !session.sources.empty()) {
        return core::Utf8Of(session.sources.front().filename()) + " (não compilado)";
    }
    if (const core::SceneAsset* e = SelectedEntry()) return e->name + (FormDirty() ? " *" : "");
    // The index is checked against the current list before use, so one left beyond the end of the
    // list gives an empty label instead of a read out of range.
    if (looseSelected >= 0 &&
        static_cast<std::size_t>(looseSelected) < controller.loose_packages.size()) {
        return controller.loose_packages[looseSelected].name;
    }
    return {};
}

// The title bar acts on nothing itself. Its buttons only raise request flags, and they are not
// lowered here, so whoever carries a request out must clear it. The drag rectangle is replaced
// each time the bar is drawn.
void AssetEditor::DrawTitle(const UI& ui) {
    std::vector<std::string> parts;
    if (!projectName.empty()) parts.push_back(projectName);
    const std::string document = DocumentLabel();
    if (!document.empty()) parts.push_back(document);
    const tk::TitleBarResult r = tk::TitleBar(ui, layoutWidth, renderer.emblem, "Editor de assets",
                                              parts, customFrame, fullscreen);
    if (r.minimize) requestMinimize = true;
    if (r.fullscreen) requestFullscreen = true;
    if (r.close) requestClose = true;
    titleDragRect = r.dragArea;
}

// Builds the list from the state at the time of the call. DrawMenus calls it again for each frame
// with a menu open, so ticks, labels and enabled flags follow the editor while the menu is up. The
// case numbers are positions in kMenuTitles, so both must be reordered together; any other number
// gives an empty list.
std::vector<AssetEditor::MenuItem> AssetEditor::MenuItems(int menu) const {
    std::vector<MenuItem> items;
    // Separators and headings never set an action and so keep MenuItem's default, Quit. DrawMenus
    // runs the action at whatever index comes back, so these rows depend on the menu widget not
    // reporting them as chosen.
    const auto separator = [&] {
        MenuItem m;
        m.separator = true;
        items.push_back(m);
    };
    const auto heading = [&](const char* label) {
        MenuItem m;
        m.label = label;
        m.heading = true;
        items.push_back(m);
    };
    const auto entry = [&](Action a, std::string label, const char* shortcut, int icon) {
        MenuItem m;
        m.action = a;
        m.label = std::move(label);
        m.shortcut = shortcut;
        m.enabled = Enabled(a);
        m.icon = icon;
        items.push_back(m);
    };
    const auto check = [&](Action a, const char* label, bool checked, const char* shortcut) {
        MenuItem m;
        m.action = a;
        m.label = label;
        m.shortcut = shortcut;
        m.enabled = Enabled(a);
        m.checked = checked;
        items.push_back(m);
    };
    const auto shown = [&](const char* name) {
        // A name the dock does not know counts as hidden, so its entry is simply unticked.
        const tk::DockPanel* panel = dock.Find(name);
        return panel != nullptr && panel->shown;
    };
    switch (menu) {
        case 0:
            entry(ImportModel, "Importar modelo 3D…", "Ctrl+O", 54);
            entry(ImportImage, "Importar imagem como textura…", "", 14);
            separator();
            entry(ChooseFolder, "Escolher pasta de trabalho…", "Ctrl+Shift+O", 10);
            entry(RefreshWorkingFolder, "Atualizar pasta de trabalho", "F5", 34);
            entry(RereadLibrary, "Reler a biblioteca do disco", "", 42);
            separator();
            // The wording follows the same test as step 4 of the toolbar: it says recompile only
            // when a library package is selected and no source is open, because an open source
            // takes precedence over the selection.
            entry(CompilePackage,
                  !sourceOpen && SelectedEntry() != nullptr ? "Recompilar para a engine"
                                                            : "Compilar e enviar para a engine",
                  "Ctrl+B", 123);
            separator();
            entry(Quit, "Sair", "Alt+F4", -1);
            break;
        case 1:
            entry(CancelRead, "Cancelar a leitura da fonte", "Esc", -1);
            entry(DiscardAdjustments,
                  sourceOpen ? "Voltar os ajustes ao padrão" : "Descartar ajustes não compilados",
                  "", -1);
            entry(ReleaseSource, "Soltar a fonte aberta", "", -1);
            separator();
            // A non-negative arming time means the first request to delete has been made, so the
            // same entry now reads as the confirmation. A negative time means nothing is armed.
            entry(DeleteSelected,
                  controller.removal_armed_at >= 0.0 ? "Confirmar: mandar para a Lixeira"
                                                     : "Apagar (vai para a Lixeira)…",
                  "Delete", 21);
            separator();
            entry(ResetCamera, "Reiniciar a câmera do palco", "R", 58);
            check(ToggleCollider, "Mostrar a colisão no palco", showCollider, "");
            break;
        case 2: {
            heading("Painéis");
            check(ToggleLibrary, "Biblioteca", shown("biblioteca"), "");
            check(ToggleSources, "Fontes (pasta de trabalho)", shown("fontes"), "");
            check(ToggleProperties, "Propriedades", shown("propriedades"), "");
            check(ToggleTasks, "Tarefas", shown("tarefas"), "");
            check(ToggleLog, "Log", shown("log"), "");
            separator();
            check(EnlargeStage, "Ampliar o palco", dock.focusMode, "");
            entry(RestoreLayout, "Restaurar o layout", "", -1);
            separator();
            heading("Escala da interface");
            static constexpr float kScales[6] = {1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f};
            static constexpr const char* kScaleLabels[6] = {"100 %", "110 %", "125 %",
                                                            "150 %", "175 %", "200 %"};
            for (int i = 0; i < 6; ++i) {
                // Relies on the six scale actions being consecutive in the enum and in the same
                // order as kScales: i = 2 gives 20 + 2 = 22, which is Scale125, next to 1.25 and
                // "125 %". A new scale has to be added to the enum and to both tables.
                check(static_cast<Action>(Scale100 + i), kScaleLabels[i],
                      std::fabs(userScale - kScales[i]) < 0.01f, "");
            }
            separator();
            check(Fullscreen, "Tela cheia", fullscreen, "F11");
            entry(Minimize, "Minimizar", "", -1);
            break;
        }
        case 3:
            entry(ShowShortcuts, "Atalhos do teclado", "F1", 50);
            entry(ShowFormats, "Formatos aceitos e limitações", "", 35);
            separator();
            entry(ShowAbout, "Sobre o Editor de assets", "", -1);
            break;
        default:
            break;
    }
    return items;
}

namespace {

// Gives exactly one look per item in the same order, separators and headings included. The menu
// widget answers with an index into the looks, and callers use it directly on their items, so
// skipping or sorting rows here would run the wrong action.
std::vector<tk::MenuEntry> Looks(const std::vector<AssetEditor::MenuItem>& items) {
    std::vector<tk::MenuEntry> looks;
    for (const AssetEditor::MenuItem& m : items) {
        tk::MenuEntry e;
        e.label = m.label;
        e.detail = m.shortcut;
        e.enabled = m.enabled;
        e.ticked = m.checked;
        e.separator = m.separator;
        e.heading = m.heading;
        e.icon = m.icon;
        looks.push_back(e);
    }
    return looks;
}

// The identity under which open menus hold the keyboard focus.
std::uint64_t MenuFocus() {
    // Hashed once and then reused. The menu bar and the context menu share this identity, which
    // works because opening either one through the code here closes the other.
    static const std::uint64_t id = HashId("asset-studio-menu", 0x14650fb0739d0383ULL);
    return id;
}

// Clears the focus whoever holds it, not only the menu's own, so call it only when a menu that
// took the focus is closing. Without shared state there is no router and nothing to do.
void ReleaseFocus(const UI& ui) {
    if (ui.shared) ui.shared->router.focusId = 0;
}

}  // namespace

void AssetEditor::DrawMenuBar(const UI& ui) {
    ui.Box(0.0f, 30.0f, layoutWidth, 26.0f, tk::TitleBg);
    const std::vector<std::string> titles(std::begin(kMenuTitles), std::end(kMenuTitles));
    // Fills menuRects with the title boxes. DrawMenus reads them to place the open menu and to
    // test the pointer, so the bar has to be drawn before the menus in a frame.
    const tk::MenuBarResult r = tk::MenuBar(ui, titles, openMenu, 4.0f, 30.0f, 26.0f, &menuRects);
    // With a dialog up the titles are still painted, but their clicks are ignored.
    if (dialog != 0) return;
    if (r.clicked >= 0) {
        popup.open = false;
        // A click on the title of the open menu closes it; a click on another title opens that
        // menu and closes the context menu. menuFresh tells DrawMenus later in the frame that the
        // menu is new, and the hover is reset so that no row of the previous menu stays
        // highlighted.
        if (r.clicked == openMenu) {
            openMenu = -1;
            ReleaseFocus(ui);
        } else {
            openMenu = r.clicked;
            menuFresh = true;
            menuHover = -1;
        }
    } else if (openMenu >= 0 && r.switchTo >= 0 && r.switchTo != openMenu) {
        openMenu = r.switchTo;
        menuFresh = true;
        menuHover = -1;
    }
}

void AssetEditor::DrawMenus(const UI& ui) {
    if (openMenu < 0 || openMenu > 3 || openMenu >= static_cast<int>(menuRects.size())) return;
    if (ui.shared) {
        ui.shared->router.Focusable(MenuFocus(), false);
        if (menuFresh) ui.shared->router.focusId = MenuFocus();
    }
    const std::vector<MenuItem> items = MenuItems(openMenu);
    const Rectangle title = menuRects[static_cast<std::size_t>(openMenu)];
    // The title boxes are in window pixels while the menu is placed in layout units, hence the
    // division. At scale 1.25 the bar's bottom edge lies at 70 pixels, and 70 / 1.25 = 56 units,
    // which is 30 + 26. A scale of zero or less is treated as 1 to keep the division valid.
    const float scale = ui.scale > 0.0f ? ui.scale : 1.0f;
    // Remembered before menuFresh is cleared, because the dismissal test below still needs to know
    // whether the menu opened in this frame.
    const bool opened = menuFresh;
    const tk::MenuResult r =
        tk::MenuPopup(ui, Looks(items), title.x / scale, (title.y + title.height) / scale, 230.0f,
                      menuHover, menuFresh, nullptr, layoutWidth, layoutHeight);
    menuFresh = false;
    if (r.chosen >= 0 && r.chosen < static_cast<int>(items.size())) {
        // The menu is closed and the focus released before the action runs, so anything the action
        // opens or focuses is not undone afterwards.
        openMenu = -1;
        ReleaseFocus(ui);
        Run(items[static_cast<std::size_t>(r.chosen)].action);
    } else if (r.dismissed && !opened) {
        bool overTitle = false;
        for (const Rectangle& t : menuRects) overTitle = overTitle || ui.Hover(t);
        if (!overTitle) {
            openMenu = -1;
            ReleaseFocus(ui);
        }
    }
}

// Only records the menu; DrawPopup draws it. The position is in layout units, and subject is an
// index whose meaning depends on target, with -1 for the import menu, which has none. Draw clears
// needsFrame at its start, so setting it here during a frame asks for another one.
void AssetEditor::OpenPopup(Popup::Target target, int subject, Vector2 at,
                            std::vector<MenuItem> items) {
    openMenu = -1;
    popup.open = true;
    popup.fresh = true;
    popup.at = at;
    popup.hover = -1;
    popup.items = std::move(items);
    popup.subject = subject;
    popup.target = target;
    needsFrame = true;
}

void AssetEditor::DrawPopup(const UI& ui) {
    if (!popup.open) return;
    if (ui.shared) {
        ui.shared->router.Focusable(MenuFocus(), false);
        if (popup.fresh) ui.shared->router.focusId = MenuFocus();
    }
    const tk::MenuResult r =
        tk::MenuPopup(ui, Looks(popup.items), popup.at.x, popup.at.y, 200.0f, popup.hover,
                      popup.fresh, nullptr, layoutWidth, layoutHeight);
    popup.fresh = false;
    // No valid choice was made in this frame: the menu stays open unless it was dismissed, and its
    // items are kept for the next frame.
    if (r.chosen < 0 || r.chosen >= static_cast<int>(popup.items.size())) {
        if (r.dismissed) {
            popup.open = false;
            ReleaseFocus(ui);
        }
        return;
    }
    // The action is copied out and the menu closed before the choice is carried out.
    // RunPopupChoice may then open another popup, which replaces the items, without that new one
    // being closed here.
    const Action action = popup.items[static_cast<std::size_t>(r.chosen)].action;
    popup.open = false;
    ReleaseFocus(ui);
    needsFrame = true;
    RunPopupChoice(action, popup.target, popup.subject);
}

namespace {

// Flags for one chip. They may overlap: done wins over current for the badge, while current alone
// decides the bold label and the underline. enabled governs hovering and clicking as well as the
// muted colours.
struct Step {
    const char* label;
    int number;
    bool done;
    bool current;
    bool enabled;
    std::string tooltip;
};

// One numbered step of the workflow guide; true when clicked.
bool StepChip(const UI& ui, const Step& s, float& x, bool compact, bool reading) {
    constexpr float y = 61.0f, h = 28.0f, cy = 61.0f + 14.0f;
    // A compact chip is 36 units wide and shows only its badge. Otherwise the width is the label's
    // plus 44: a label 50 units wide gives 94. It is measured in bold when the step is current, to
    // match how it is drawn below.
    const float width = compact ? 36.0f : ui.Width(s.label, 13.0f, s.current) + 4.0f + 40.0f;
    // Being enabled is part of hovering, so a disabled chip neither lights up nor takes a click,
    // though it keeps its tooltip.
    const bool hovered = s.enabled && ui.Hover(x, y, width, h);
    if (hovered) ui.RBox(x, y, width, h, 2.0f, tk::HoverBg);
    const float cx = x + 18.0f;
    // While a source is being read, step 1 shows the reading badge even if it also counts as done
    // or current, because this test comes first.
    if (s.number == 1 && reading) {
        ui.Ring(cx, cy, 9.0f, 1.5f, tk::Focus);
        ui.Icon(162, cx, cy, 11.0f, tk::Focus);
    } else if (s.done) {
        ui.Circle(cx, cy, 9.0f, tk::Success);
        ui.Icon(24, cx, cy, 11.0f, tk::Canvas);
    } else if (s.current) {
        ui.Circle(cx, cy, 9.0f, tk::Primary);
        ui.Label(std::to_string(s.number), cx - 9.0f, cy - 9.0f, 18.0f, 18.0f, 12.0f, tk::Text, 1,
                 true);
    } else {
        ui.Ring(cx, cy, 9.0f, 1.0f, s.enabled ? tk::TextMuted : tk::TextDisabled);
        ui.Label(std::to_string(s.number), cx - 9.0f, cy - 9.0f, 18.0f, 18.0f, 12.0f,
                 s.enabled ? tk::TextSecondary : tk::TextDisabled, 1, false);
    }
    if (!compact) {
        const Color colour = s.current   ? tk::Text
                             : s.enabled ? tk::TextSecondary
                                         : tk::TextDisabled;
        ui.Label(s.label, x + 32.0f, y, width - 32.0f, h, 13.0f, colour, 0, s.current);
    }
    if (s.current) ui.Box(x + 4.0f, y + h - 2.0f, width - 8.0f, 2.0f, tk::Accent);
    // The compact chip does not draw its label, so the tooltip carries it in front of the
    // explanation.
    ui.Tip(compact ? std::string(s.label) + ": " + s.tooltip : s.tooltip, x, y, width, h);
    tk::NoteControl(ui, "etapa:", s.label, x, y, width, h, s.enabled);
    bool clicked = false;
    if (hovered) {
        tk::SetCursor(4);
        if (ui.LeftPressed()) {
            clicked = true;
            if (ui.shared) ui.shared->router.activity = true;
        }
    }
    // x belongs to the caller and is moved past the chip whether or not it was clicked, so the
    // arrow and the next chip follow on from it.
    x += width;
    return clicked;
}

// Shared by the import button and step 1 of the guide. Unlike the entries of the menu bar, these
// are not passed through Enabled and keep the default of being enabled.
std::vector<AssetEditor::MenuItem> ImportMenu() {
    AssetEditor::MenuItem model;
    model.action = AssetEditor::ImportModel;
    model.label = "Modelo 3D (GLB, glTF, OBJ, FBX, ZIP)…";
    model.shortcut = "Ctrl+O";
    model.icon = 61;
    AssetEditor::MenuItem image;
    image.action = AssetEditor::ImportImage;
    image.label = "Imagem como textura (PNG, JPG, BMP, TGA, ZIP)…";
    image.icon = 14;
    return {model, image};
}

}  // namespace

void AssetEditor::DrawToolbar(const UI& ui) {
    ui.Box(0.0f, 56.0f, layoutWidth, 38.0f, tk::PanelBg);
    // The seam is one window pixel thick at any scale: at scale 2 it is 0.5 units high and starts
    // at 93.5, ending exactly at the toolbar's lower edge, 94. The lower bound on the scale avoids
    // a division by zero.
    ui.Box(0.0f, 94.0f - 1.0f / std::max(ui.scale, 0.01f), layoutWidth,
           1.0f / std::max(ui.scale, 0.01f), tk::Seam);
    float x = 8.0f;
    float w = 0.0f;
    // Read before the button is drawn, so the button looks pressed for as long as its menu stays
    // open.
    const bool importOpen = popup.open && popup.target == Popup::Import;
    if (tk::ToolbarButton(ui, 54, "Importar…", x, 61.0f, 28.0f, w, importOpen, true,
                          "Importar um modelo 3D (Ctrl+O) ou uma imagem como textura. Também dá "
                          "para arrastar arquivos sobre a janela.")) {
        OpenPopup(Popup::Import, -1, Vector2{x, 94.0f}, ImportMenu());
    }
    x += w + 2.0f;
    if (tk::ToolbarButton(ui, 10, "Pasta de trabalho…", x, 61.0f, 28.0f, w, false, true,
                          "Escolha uma pasta (como uma \"assets\" na área de trabalho) para ver, "
                          "importar e apagar tudo o que há nela · Ctrl+Shift+O")) {
        Run(ChooseFolder);
    }
    x += w + 2.0f;
    const bool folder = !controller.source_folder.empty();
    if (tk::ToolbarButton(ui, 34, "", x, 61.0f, 28.0f, w, false, folder,
                          folder ? "Atualizar a pasta de trabalho · F5"
                                 : "Atualizar a pasta de trabalho · F5 (escolha uma pasta "
                                   "primeiro)")) {
        Run(RefreshWorkingFolder);
    }
    x += w + 2.0f;
    x += tk::ToolbarSeparator(ui, x, 61.0f, 28.0f) + 4.0f;

    const bool open = sourceOpen || SelectedEntry() != nullptr;
    // A selected package is ready at once. An open source is ready when its preview has loaded, or
    // straight away if it is an image, since images have no 3D preview to wait for.
    const bool ready =
        sourceOpen ? renderer.previewLoaded || SourceIsImage() : SelectedEntry() != nullptr;
    const bool reading = sourceOpen && session.SourceStage() != ImportSession::Stage::Idle;
    // Whatever is left after the buttons decides the guide's form. With a layout 1000 wide and x
    // at 400, 1000 - 400 - 8 = 592 is below 620, so the steps shrink to badges and the compile
    // button to "4".
    const bool compact = layoutWidth - x - 8.0f < 620.0f;
    const bool compiling = session.Busy() == ImportSession::Stage::Compiling;
    // With nothing open, step 1 is current and the other two are disabled. With a package selected
    // and nothing compiling, step 1 is done, step 2 is current and step 3 can be clicked. During a
    // compile step 2 is no longer current. Steps 2 and 3 are never marked done.
    const Step steps[3] = {
        {"Importar", 1, ready, reading || !open, true,
         reading ? "Lendo a fonte… (Esc cancela a leitura)"
                 : "Importar um modelo ou uma imagem; arrastar sobre a janela também importa."},
        {"Ajustar", 2, false, ready && !compiling, open,
         "Nome, pasta, classe, tamanho, colisão, orçamento e comportamento em Propriedades."},
        {"Conferir", 3, false, false, ready,
         "Confira a prévia no palco (arraste para girar) e o Resultado em Propriedades."},
    };
    const auto arrow = [&] {
        ui.Icon(18, x + 7.0f, 61.0f + 14.0f, 10.0f, tk::TextMuted);
        x += 14.0f;
    };
    if (StepChip(ui, steps[0], x, compact, reading)) {
        OpenPopup(Popup::Import, -1, Vector2{x - 60.0f, 94.0f}, ImportMenu());
    }
    arrow();
    if (StepChip(ui, steps[1], x, compact, reading)) {
        // Leaves the enlarged stage and brings up the properties panel, then opens its first three
        // groups and scrolls to the top, where they are.
        dock.focusMode = false;
        dock.Show("propriedades");
        sectionsOpen[0] = sectionsOpen[1] = sectionsOpen[2] = true;
        scroll[2] = tk::ScrollState{};
    }
    arrow();
    if (StepChip(ui, steps[2], x, compact, reading)) {
        dock.focusMode = false;
        dock.Show("propriedades");
        sectionsOpen[5] = true;
        // The height of the panel's content is not known here, so this asks for a position far
        // beyond its end instead of a measured one.
        scroll[2].scrollTop = 1e9f;
    }
    arrow();
    const bool can = CanCompile();
    const std::string label = compact                                     ? "4"
                              : !sourceOpen && SelectedEntry() != nullptr ? "4  Recompilar"
                                                                          : "4  Compilar e enviar";
    tk::ButtonStyle style;
    style.kind = can ? 1 : 2;
    style.icon = compiling ? 162 : 123;
    style.enabled = can;
    style.clickableWhenDisabled = true;
    style.fontSize = 13.0f;
    const float bw = tk::ButtonWidth(ui, label, style.icon, 13.0f) + 8.0f;
    if (tk::Button(
            ui, label, x + 4.0f, 61.0f, bw, 28.0f, style,
            can ? "Compilar e enviar para a biblioteca · Ctrl+B" : CompileDisabledReason())) {
        Run(CompilePackage);
    }
}

// Serves docked panels and the drawer alike. The names are the dock's identifiers, also used by
// dock.Show and the window menu, so a rename has to reach all of them; an unknown name draws
// nothing.
void AssetEditor::DrawPanel(const UI& ui, const tk::DockView& view) {
    if (view.name == "biblioteca") {
        DrawLibrary(ui, view.content);
    } else if (view.name == "fontes") {
        DrawSources(ui, view.content);
    } else if (view.name == "propriedades") {
        DrawProperties(ui, view.content);
    } else if (view.name == "tarefas") {
        DrawTasks(ui, view.content);
    } else if (view.name == "log") {
        DrawLog(ui, view.content);
    }
}

void AssetEditor::DrawDialog(const UI& ui) {
    // 0 means no dialog. The tables below keep a filler at index 0 so that the dialog number can
    // index them directly.
    if (dialog < 1 || dialog > 3) return;
    static constexpr const char* kTitles[4] = {
        "", "Atalhos do teclado", "Formatos aceitos e limitações", "Sobre o Editor de assets"};
    static constexpr float kSizes[4][2] = {{0, 0}, {620, 470}, {620, 560}, {460, 300}};
    tk::Dialog d =
        tk::BeginDialog(ui, kTitles[dialog], kSizes[dialog][0], kSizes[dialog][1], 52.0f);
    const UI& du = d.ui;
    const float x = d.content.x;
    const float w = d.content.width;
    float y = d.content.y;
    if (dialog == 1) {
        static constexpr const char* kRows[10][2] = {
            {"Ctrl+O", "Importar modelo 3D"},
            {"Ctrl+Shift+O", "Escolher a pasta de trabalho"},
            {"F5", "Atualizar a pasta de trabalho"},
            {"Ctrl+B", "Compilar e enviar para a engine (ou recompilar o pacote)"},
            {"Delete", "Apagar o escolhido: a 2ª vez em até 3 s manda para a Lixeira"},
            {"Esc", "Fecha menu, sai do campo, desarma a exclusão e cancela a leitura"},
            {"↑ ↓", "Andam pela Biblioteca ou pelos arquivos de Fontes"},
            {"R", "Reiniciar a câmera do palco"},
            {"F11", "Tela cheia"},
            {"F1", "Esta lista"},
        };
        for (const auto& row : kRows) {
            // The key cap is at least 64 units wide so that short keys line up. A longer text, 70
            // units for instance, widens it to 86 and pushes its description to the right.
            const float k = std::max(64.0f, du.Width(row[0], 12.0f) + 16.0f);
            du.Frame(x, y + 2.0f, k, 20.0f, 2.0f, tk::Recessed, tk::ControlBorder);
            du.Label(row[0], x + 8.0f, y + 2.0f, k - 8.0f, 20.0f, 12.0f, tk::Text);
            du.Label(row[1], x + k + 12.0f, y, w - 150.0f, 24.0f, 13.0f, tk::TextSecondary);
            y += 26.0f;
        }
        tk::Hint(du,
                 "No palco: arraste para girar e use a roda para aproximar. Os atalhos não valem "
                 "enquanto um campo de texto está em edição.",
                 x, y + 4.0f, w, tk::TextMuted);
    } else if (dialog == 2) {
        // Hint and Notice return the height they used, and y grows by that plus a gap. The blocks
        // therefore stack correctly however the text wraps, and their order in the code is their
        // order on screen.
        y += tk::Hint(du,
                      "Modelos: GLB, glTF (com o .bin e as texturas ao lado, ou embutidos), OBJ "
                      "(com o MTL) e FBX, soltos ou num ZIP. De vários modelos, vale o maior (GLB, "
                      "depois glTF, FBX e OBJ). Imagens soltas (PNG, JPG, BMP, TGA) viram um "
                      "pacote de textura, sem prévia 3D.",
                      x, y, w, tk::TextSecondary) +
             8.0f;
        y += tk::Hint(du,
                      "Limites: até 65.535 vértices por malha (malhas maiores são divididas), "
                      "texturas até 16.384 px, orçamento de 0 a 200.000 triângulos (0 mantém "
                      "tudo), tamanho de 0 a 60 m, pasta de trabalho até 2.000 arquivos. Não lê "
                      "Draco nem meshopt.",
                      x, y, w, tk::TextSecondary) +
             12.0f;
        y += tk::Notice(du, tk::Tone::Warning,
                        "Personagens com esqueleto ainda não compilam no Editor de assets: a "
                        "prévia recusa o modelo todo esqueletado. Importe e anime personagens no "
                        "modo Personagens do Editor de mundos.",
                        x, y, w) +
             8.0f;
        y += tk::Notice(du, tk::Tone::Warning,
                        "Árvores montadas: os ajustes de Montagem valem só nesta sessão — o "
                        "Editor de assets ainda não grava a receita da árvore.",
                        x, y, w) +
             8.0f;
        y += tk::Notice(du, tk::Tone::Information,
                        "Esc cancela a leitura de uma fonte, nunca uma compilação: ela vai até "
                        "gravar o pacote. Fechar a janela durante a compilação espera o fim dela.",
                        x, y, w) +
             8.0f;
        tk::Notice(du, tk::Tone::Information,
                   "Tamanho e Colisão de um pacote da biblioteca são gravados no manifesto na "
                   "hora; nome, classe, orçamento, textura e comportamento só valem ao "
                   "recompilar.",
                   x, y, w);
    } else {
        const Texture mark = renderer.lockup;
        // Checks for a loaded image with a height before dividing by it. The mark is scaled to 48
        // units high with its proportions kept, so 400 by 100 becomes 192 by 48. Without it y does
        // not advance and the text moves up into its place.
        if (mark.id != 0 && mark.height > 0) {
            du.Image(mark,
                     Rectangle{0.0f, 0.0f, static_cast<float>(mark.width),
                               static_cast<float>(mark.height)},
                     x, y, static_cast<float>(mark.width) * 48.0f / mark.height, 48.0f,
                     Color{255, 255, 255, 255});
            y += 60.0f;
        }
        du.Label("Editor de assets", x, y, w, 22.0f, 18.0f, tk::Text, 0, true);
        du.Label(Splash::VersionText(), x, y + 28.0f, w, 20.0f, 13.0f, tk::TextSecondary);
        tk::Hint(du,
                 "Importa modelos e imagens, ajusta orçamento, colisão e comportamento, confere a "
                 "prévia e compila pacotes .qrnasset para a biblioteca do projeto.",
                 x, y + 52.0f, w, tk::TextMuted);
    }
    tk::ButtonStyle primary;
    primary.kind = 1;
    const bool clicked =
        tk::Button(du, "Fechar", d.footer.x + d.width - 16.0f - 100.0f,
                   d.footer.y + (d.footerHeight - 28.0f) / 2.0f, 100.0f, 28.0f, primary);
    const bool closing = clicked || tk::DialogKeys(du) != 0;
    // Ends what BeginDialog started, so it is reached in the closing frame too; the dialog number
    // is reset only afterwards.
    tk::EndDialog(d, closing);
    if (closing) {
        dialog = 0;
        if (ui.shared) ui.shared->router.focusId = 0;
        needsFrame = true;
    }
}

void AssetEditor::DrawStatus(const UI& ui) {
    const float y = layoutHeight - 24.0f;
    ui.Box(0.0f, y, layoutWidth, 24.0f, tk::TitleBg);
    ui.Box(0.0f, y, layoutWidth, 1.0f / std::max(ui.scale, 0.01f), tk::Seam);
    int icon = 4;
    std::string text = "Nada aberto";
    Color colour = tk::TextSecondary;
    // The first match wins. The failure is shown only while no read is running and no model
    // exists, so a new attempt goes back to the ordinary source text, and an open source hides the
    // state of the selected package.
    if (sourceOpen && !session.model && !sourceError.empty() &&
        session.SourceStage() == ImportSession::Stage::Idle) {
        // Nothing was read, so there is no preview waiting for the library.
        icon = 91;
        text = "Nova fonte não lida: " + sourceError;
        colour = tk::Error;
    } else if (sourceOpen) {
        icon = 105;
        text = "Nova fonte: prévia ainda não está na biblioteca";
        colour = tk::Warning;
    } else if (SelectedEntry() != nullptr && FormDirty()) {
        icon = 123;
        text = "Pacote: ajustes pendentes até recompilar";
        colour = tk::Warning;
    } else if (SelectedEntry() != nullptr) {
        icon = 123;
        text = "Pacote salvo na biblioteca";
    }
    float x = 8.0f;
    // A reader's reason can be long: cut here, it is whole in the tooltip
    // and the log, and the task and count items keep their place.
    const std::string fitted = ui.Fit(text, std::max(120.0f, layoutWidth * 0.45f), 12.0f);
    x += tk::StatusItem(ui, x, y, 24.0f, icon, fitted, colour, fitted == text ? "" : text);
    x += 12.0f;
    tk::StatusDivider(ui, x, y, 24.0f);
    x += 12.0f;
    std::string task = "Sem tarefas";
    int taskIcon = 92;
    Color taskColour = tk::TextSecondary;
    const int outstanding = controller.Outstanding();
    // Only one task is shown, in this order: compiling, reading a source, loading library models,
    // making thumbnails. A compile therefore hides the others until it ends.
    if (session.Busy() == ImportSession::Stage::Compiling) {
        taskIcon = 162;
        task = "Compilando: " + session.Label();
        taskColour = tk::Text;
    } else if (session.SourceStage() != ImportSession::Stage::Idle) {
        taskIcon = 162;
        task = session.SourceLabel() + "…";
        taskColour = tk::Text;
    } else if (controller.background_loading && outstanding > 0) {
        taskIcon = 162;
        task = "Carregando " + std::to_string(outstanding) +
               (outstanding == 1 ? " modelo" : " modelos");
        taskColour = tk::Text;
    } else if (!renderer.thumbnails.pending.empty()) {
        taskIcon = 162;
        task = "Miniaturas: " + std::to_string(renderer.thumbnails.pending.size()) + " na fila";
    }
    const float taskX = x;
    const float taskW =
        tk::StatusItem(ui, x, y, 24.0f, taskIcon, task, taskColour, "Abrir Tarefas");
    tk::NoteControl(ui, "estado:tarefas", taskX, y, taskW, 24.0f, true);
    if (ui.Clicked(taskX, y, taskW, 24.0f)) dock.Show("tarefas");
    x += taskW + 12.0f;
    tk::StatusDivider(ui, x, y, 24.0f);
    const float x3 = x + 12.0f;
    int live = 0;
    for (const core::SceneAsset& e : library.entries) {
        // Entries without a manifest and retired ones stay in the catalogue but are left out of
        // the count.
        if (!e.manifestPath.empty() && !e.retired) ++live;
    }
    const std::string count =
        std::to_string(live) + (live == 1 ? " pacote" : " pacotes") + " na biblioteca";
    const float libraryX = layoutWidth - ui.Width(count, 12.0f) - 30.0f;
    tk::StatusItem(ui, libraryX, y, 24.0f, 42, count, tk::TextMuted, "");
    // The count is anchored to the right edge and the message gets what remains between the two.
    // With the count at 1280 and x3 at 700 that is 1280 - 24 - 700 = 556. In a narrow window the
    // difference can be negative, so it stops at 0.
    const float w = std::max(0.0f, libraryX - 24.0f - x3);
    const std::string shown = ui.Fit(status, w, 12.0f);
    ui.Label(shown, x3, y, w, 24.0f, 12.0f, tk::TextSecondary);
    if (shown != status) ui.Tip(status, x3, y, w, 24.0f);
    tk::NoteControl(ui, "estado:mensagem", x3, y, w, 24.0f, true);
    if (ui.Clicked(x3, y, w, 24.0f)) dock.Show("log");
}

void AssetEditor::Draw(const UI& ui) {
    ++framesDrawn;
    renderer.thumbnails.frame = framesDrawn;
    // Cleared at the start, not at the end, so that anything drawn below can set it again and ask
    // for one more frame.
    needsFrame = false;
    if (ui.shared) {
        ui.shared->router.activity = false;
        ui.shared->router.wakeAt = 0.0;
    }
    panelRects.fill(Rectangle{});
    // Filled again by the library panel as it draws. Clearing them first keeps a hidden panel from
    // leaving boxes of an earlier frame behind.
    libraryRowRects.clear();
    libraryRowEntries.clear();
    tk::BeginFrame(ui);
    tk::WidgetsFrameStart(ui, widgets);
    // Taken once, before the menu bar and toolbar handle their clicks, so a menu opened during
    // this frame turns the body's input off from the next frame on.
    const bool modal = openMenu != -1 || popup.open || dialog != 0;
    UI body(ui);
    // The copy differs from ui only in its input, which is off under a menu or dialog. The title
    // bar and menu bar get ui itself, so the window buttons stay usable and another menu title can
    // be clicked while a menu is open.
    body.inputEnabled = ui.inputEnabled && !modal;
    body.Box(0.0f, 0.0f, layoutWidth, layoutHeight, tk::Canvas);
    DrawTitle(ui);
    DrawMenuBar(ui);
    DrawToolbar(body);
    const std::vector<tk::DockView> views = chrome.Draw(body, dock);
    DrawStage(body, dock.viewRect);
    for (const tk::DockView& view : views) {
        if (view.content.width > 0.0f && view.content.height > 0.0f) DrawPanel(body, view);
    }
    // Copied from body, so the drawer also loses its input under a menu or dialog. It comes after
    // the docked panels and on a higher layer because it lies over them.
    UI drawerUi(body);
    drawerUi.layer = 20;
    tk::DockView drawer;
    if (chrome.DrawDrawer(drawerUi, dock, drawer) && drawer.content.width > 0.0f &&
        drawer.content.height > 0.0f) {
        DrawPanel(drawerUi, drawer);
    }
    DrawStatus(body);
    chrome.DrawOverlays(body, dock);
    // These come after the whole body so that they cover it, and they get ui because body has no
    // input while they are open. The toolbar has run by now, so an import menu it opened already
    // appears in this frame.
    DrawMenus(ui);
    DrawPopup(ui);
    DrawDialog(ui);
    tk::DrawPopups(ui);
    tk::DrawTooltip(ui);
    tk::EndFrame(ui);
    tk::WidgetsFrameEnd(ui, widgets);
    // Runs last so that changes made to the dock by clicks in this frame are included.
    SaveLayout();
}

}  // namespace quorin::editor
