// One drawn frame of the asset studio: title bar, menu bar and menus, toolbar,
// the dock with the stage and its panels, the status bar and the dialogs.
// While a menu or dialog is open everything else is drawn with input off.
#include <algorithm>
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

void AssetEditor::DrawMenuBar(const UI& ui) {
    const std::vector<std::string> titles(std::begin(kMenuTitles), std::end(kMenuTitles));
    const tk::MenuBarResult r = tk::MenuBar(ui, titles, openMenu, 4.0f, 30.0f, 26.0f, &menuRects);
    if (r.clicked >= 0) {
        openMenu = openMenu == r.clicked ? -1 : r.clicked;
        menuHover = -1;
        menuFresh_ = true;
    } else if (r.switchTo >= 0 && openMenu >= 0 && r.switchTo != openMenu) {
        openMenu = r.switchTo;
        menuHover = -1;
        menuFresh_ = true;
    }
}

void AssetEditor::DrawMenus(const UI& ui) {
    if (openMenu < 0 || openMenu >= static_cast<int>(menuRects.size())) {
        menuFresh_ = false;
        return;
    }
    std::vector<Entry> entries;
    const auto add = [&](Action a, const char* label, const char* shortcut, bool ticked = false) {
        tk::MenuEntry look;
        look.label = label;
        look.detail = shortcut;
        look.enabled = Enabled(a);
        look.ticked = ticked;
        entries.push_back(Entry{a, look});
    };
    const auto separator = [&] {
        tk::MenuEntry look;
        look.separator = true;
        entries.push_back(Entry{Quit, look});
    };
    switch (openMenu) {
        case 0:
            add(ImportModel, "Importar modelo 3D...", "Ctrl+O");
            add(ImportImage, "Importar imagem como textura...", "");
            add(ChooseFolder, "Escolher pasta de trabalho...", "Ctrl+Shift+O");
            add(RefreshWorkingFolder, "Atualizar pasta de trabalho", "F5");
            add(RereadLibrary, "Reler biblioteca", "");
            separator();
            add(CompilePackage, "Compilar para a biblioteca", "Ctrl+B");
            separator();
            add(Quit, "Sair", "");
            break;
        case 1:
            add(CancelRead, "Cancelar leitura", "Esc");
            add(DeleteSelected, "Mandar para a Lixeira", "Delete");
            add(DiscardAdjustments, "Descartar ajustes", "");
            add(ReleaseSource, "Soltar fonte", "");
            separator();
            add(ResetCamera, "Recentralizar câmera", "R");
            add(ToggleCollider, "Mostrar colisor", "", showCollider);
            break;
        case 2:
            add(ToggleLibrary, "Biblioteca", "", dock.Showing("biblioteca"));
            add(ToggleSources, "Fontes", "", dock.Showing("fontes"));
            add(ToggleProperties, "Propriedades", "", dock.Showing("propriedades"));
            add(ToggleTasks, "Tarefas", "", dock.Showing("tarefas"));
            add(ToggleLog, "Log", "", dock.Showing("log"));
            add(RestoreLayout, "Restaurar layout", "");
            add(EnlargeStage, "Ampliar palco", "", dock.focusMode);
            separator();
            add(Scale100, "Escala da interface 100 %", "", userScale == 1.0f);
            add(Scale110, "Escala da interface 110 %", "", userScale == 1.1f);
            add(Scale125, "Escala da interface 125 %", "", userScale == 1.25f);
            add(Scale150, "Escala da interface 150 %", "", userScale == 1.5f);
            add(Scale175, "Escala da interface 175 %", "", userScale == 1.75f);
            add(Scale200, "Escala da interface 200 %", "", userScale == 2.0f);
            separator();
            add(Fullscreen, "Tela cheia", "F11", fullscreen);
            add(Minimize, "Minimizar", "");
            break;
        default:
            add(ShowShortcuts, "Atalhos do teclado", "F1");
            add(ShowFormats, "Formatos aceitos", "");
            add(ShowAbout, "Sobre o Editor de assets", "");
            break;
    }
    std::vector<tk::MenuEntry> looks;
    for (const Entry& e : entries) looks.push_back(e.look);
    const Rectangle title = menuRects[openMenu];
    const float x = title.x / ui.scale;
    const float y = (title.y + title.height) / ui.scale;
    const tk::MenuResult r = tk::MenuPopup(ui, looks, x, y, 220.0f, menuHover, menuFresh_);
    menuFresh_ = false;
    if (r.chosen >= 0) {
        openMenu = -1;
        Run(entries[r.chosen].action);
    } else if (r.dismissed) {
        openMenu = -1;
    }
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
    const bool modal = openMenu != -1 || dialog != 0;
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
    DrawDialog(ui);
    tk::DrawPopups(ui);
    tk::DrawTooltip(ui);
    tk::EndFrame(ui);
    tk::WidgetsFrameEnd(ui, widgets);
    SaveLayout();
}

}  // namespace quorin::editor
