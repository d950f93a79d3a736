// One drawn frame of the asset studio: title bar, menu bar and menus, toolbar,
// the dock with the stage and its panels, the status bar and the dialogs.
// While a menu or dialog is open everything else is drawn with input off.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "ui/bars.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/menus.h"

namespace quorin::editor {

namespace {

constexpr const char* kMenuTitles[4] = {"Arquivo", "Editar", "Janela", "Ajuda"};

struct Entry {
    AssetEditor::Action action;
    tk::MenuEntry look;
};

std::string Utf8Name(const std::filesystem::path& p) {
    const auto text = p.filename().u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string AssetEditor::DocumentLabel() const {
    if (sourceOpen && !session.sources.empty()) {
        return Utf8Name(session.sources.front()) + " (não compilado)";
    }
    if (const core::SceneAsset* e = SelectedEntry()) return e->name + (FormDirty() ? " *" : "");
    if (looseSelected >= 0 &&
        static_cast<std::size_t>(looseSelected) < controller.loose_packages.size()) {
        return controller.loose_packages[looseSelected].name;
    }
    return {};
}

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

std::vector<AssetEditor::MenuItem> AssetEditor::MenuItems(int menu) const {
    std::vector<MenuItem> items;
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
    static const std::uint64_t id = HashId("asset-studio-menu", 0x14650fb0739d0383ULL);
    return id;
}

void ReleaseFocus(const UI& ui) {
    if (ui.shared) ui.shared->router.focusId = 0;
}

}  // namespace

void AssetEditor::DrawMenuBar(const UI& ui) {
    ui.Box(0.0f, 30.0f, layoutWidth, 26.0f, tk::TitleBg);
    const std::vector<std::string> titles(std::begin(kMenuTitles), std::end(kMenuTitles));
    const tk::MenuBarResult r = tk::MenuBar(ui, titles, openMenu, 4.0f, 30.0f, 26.0f, &menuRects);
    if (dialog != 0) return;
    if (r.clicked >= 0) {
        popup.open = false;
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
    const float scale = ui.scale > 0.0f ? ui.scale : 1.0f;
    const bool opened = menuFresh;
    const tk::MenuResult r =
        tk::MenuPopup(ui, Looks(items), title.x / scale, (title.y + title.height) / scale, 230.0f,
                      menuHover, menuFresh, nullptr, layoutWidth, layoutHeight);
    menuFresh = false;
    if (r.chosen >= 0 && r.chosen < static_cast<int>(items.size())) {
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
    if (r.chosen < 0 || r.chosen >= static_cast<int>(popup.items.size())) {
        if (r.dismissed) {
            popup.open = false;
            ReleaseFocus(ui);
        }
        return;
    }
    const Action action = popup.items[static_cast<std::size_t>(r.chosen)].action;
    popup.open = false;
    ReleaseFocus(ui);
    needsFrame = true;
    RunPopupChoice(action, popup.target, popup.subject);
}

void AssetEditor::DrawToolbar(const UI& ui) {
    ui.Box(0.0f, 56.0f, layoutWidth, 38.0f, tk::PanelBg);
    ui.Box(0.0f, 93.0f, layoutWidth, 1.0f, tk::Seam);
    float x = 8.0f;
    float w = 0.0f;
    const auto button = [&](Action a, int icon, const char* label, const char* tip) {
        if (tk::ToolbarButton(ui, icon, label, x, 60.0f, 30.0f, w, false, Enabled(a), tip)) Run(a);
        x += w + 4.0f;
    };
    button(ImportModel, 10, "Importar", "Importar modelo 3D · Ctrl+O");
    button(ChooseFolder, 42, "Pasta", "Escolher pasta de trabalho · Ctrl+Shift+O");
    x += tk::ToolbarSeparator(ui, x, 60.0f, 30.0f);
    button(CompilePackage, 162, "Compilar", "Compilar para a biblioteca · Ctrl+B");
    button(DeleteSelected, 4, "Apagar", "Mandar para a Lixeira · Delete");
    x += tk::ToolbarSeparator(ui, x, 60.0f, 30.0f);
    button(ToggleCollider, 108, "Colisor", "Mostrar ou esconder o colisor");
    button(ResetCamera, 94, "Câmera", "Recentralizar câmera · R");
}

void AssetEditor::DrawStage(const UI& ui, Rectangle area) {
    if (area.width <= 0.0f || area.height <= 0.0f) return;
    const Texture stage = renderer.stageTarget.texture;
    if (stage.id != 0 && renderer.stageValid) {
        ui.Image(stage,
                 Rectangle{0.0f, 0.0f, static_cast<float>(stage.width),
                           -static_cast<float>(stage.height)},
                 area.x, area.y, area.width, area.height, Color{255, 255, 255, 255});
    } else {
        ui.Box(area.x, area.y, area.width, area.height, tk::Recessed);
    }
    if (!sourceOpen && SelectedEntry() == nullptr) {
        ui.Center("Arraste um modelo ou uma imagem para cá", area.x + area.width / 2.0f,
                  area.y + area.height / 2.0f - 8.0f, 14.0f, tk::TextMuted);
    } else if (Busy() && session.SourceStage() != ImportSession::Stage::Idle) {
        ui.Center(session.SourceLabel() + "…", area.x + area.width / 2.0f,
                  area.y + area.height / 2.0f - 8.0f, 14.0f, tk::TextSecondary);
    }
}

void AssetEditor::DrawPanel(const UI& ui, const tk::DockView& view) {
    // The panels' own contents come with the panels; till then each frame is empty.
    (void)ui;
    (void)view;
}

void AssetEditor::DrawDialog(const UI& ui) {
    if (dialog == 0) return;
    static constexpr const char* kTitles[4] = {"", "Atalhos do teclado", "Formatos aceitos",
                                               "Sobre o Editor de assets"};
    tk::Dialog d = tk::BeginDialog(ui, kTitles[dialog], 480.0f, 300.0f, 52.0f);
    std::vector<std::string> lines;
    if (dialog == 1) {
        lines = {"Ctrl+O  importar modelo 3D", "Ctrl+Shift+O  escolher pasta de trabalho",
                 "Ctrl+B  compilar",           "Delete  mandar para a Lixeira (duas vezes)",
                 "R  recentralizar câmera",    "F5  atualizar pasta",
                 "Esc  cancelar leitura"};
    } else if (dialog == 2) {
        lines = {"GLB e glTF, OBJ com MTL, FBX", "Imagens PNG, JPG, BMP, TGA",
                 "ZIP com um modelo e suas texturas"};
    } else {
        lines = {"QUORIN Engine | Editor de assets", "Importa modelos e imagens e compila",
                 "pacotes para a biblioteca do projeto."};
    }
    float y = d.content.y;
    for (const std::string& line : lines) {
        d.ui.Text(line, d.content.x, y, 13.0f, tk::TextSecondary);
        y += 22.0f;
    }
    const int keys = tk::DialogKeys(d.ui);
    const bool closing = tk::Button(d.ui, "Fechar", d.frame.x + d.frame.width - 100.0f,
                                    d.footer.y + 12.0f, 84.0f, 28.0f) ||
                         keys != 0;
    tk::EndDialog(d, closing);
    if (closing) dialog = 0;
}

void AssetEditor::DrawStatus(const UI& ui) {
    const float y = layoutHeight - 24.0f;
    ui.Box(0.0f, y, layoutWidth, 24.0f, tk::TitleBg);
    ui.Box(0.0f, y, layoutWidth, 1.0f / std::max(ui.scale, 0.01f), tk::Seam);
    int icon = 4;
    std::string text = "Nada aberto";
    Color colour = tk::TextSecondary;
    if (sourceOpen) {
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
    x += tk::StatusItem(ui, x, y, 24.0f, icon, text, colour, "");
    x += 12.0f;
    tk::StatusDivider(ui, x, y, 24.0f);
    x += 12.0f;
    std::string task = "Sem tarefas";
    int taskIcon = 92;
    Color taskColour = tk::TextSecondary;
    const int outstanding = controller.Outstanding();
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
        if (!e.manifestPath.empty() && !e.retired) ++live;
    }
    const std::string count =
        std::to_string(live) + (live == 1 ? " pacote" : " pacotes") + " na biblioteca";
    const float libraryX = layoutWidth - ui.Width(count, 12.0f) - 30.0f;
    tk::StatusItem(ui, libraryX, y, 24.0f, 42, count, tk::TextMuted, "");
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
    needsFrame = false;
    if (ui.shared) {
        ui.shared->router.activity = false;
        ui.shared->router.wakeAt = 0.0;
    }
    panelRects.fill(Rectangle{});
    tk::BeginFrame(ui);
    tk::WidgetsFrameStart(ui, widgets);
    const bool modal = openMenu != -1 || popup.open || dialog != 0;
    UI body(ui);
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
    UI drawerUi(body);
    drawerUi.layer = 20;
    tk::DockView drawer;
    if (chrome.DrawDrawer(drawerUi, dock, drawer) && drawer.content.width > 0.0f &&
        drawer.content.height > 0.0f) {
        DrawPanel(drawerUi, drawer);
    }
    DrawStatus(body);
    chrome.DrawOverlays(body, dock);
    DrawMenus(ui);
    DrawPopup(ui);
    DrawDialog(ui);
    tk::DrawPopups(ui);
    tk::DrawTooltip(ui);
    tk::EndFrame(ui);
    tk::WidgetsFrameEnd(ui, widgets);
    SaveLayout();
}

}  // namespace quorin::editor
