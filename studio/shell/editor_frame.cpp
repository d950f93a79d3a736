// The editor's whole 2D pass: which layers of the interface take input this
// frame, the bars, the dock panels with their bodies, the document tabs, the
// viewport chrome, the drawer, the status bar, the floating layers and the
// frame's closing widget bookkeeping; plus the commands the shell and its
// automation run by number.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/path_text.h"
#include "core/platform/application_input.h"
#include "core/rhi/api.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Height of the strip with the mode chooser above the tools body. DrawModeHeader fills it and
// DrawScrolledBody takes it off the visible height, so both must use this one value.
constexpr float kToolHeader = 36.0f;
constexpr float kTabHeight = 26.0f;
const Color kThumb{90, 90, 90, 255};

}  // namespace

void MapEditor::Execute(core::World& world, int command, int argument) {
    Execute(Context(world), static_cast<Command>(command), argument);
}

void MapEditor::Draw(core::World& world, const UI& ui) { Draw(Context(world), ui); }

// Answers in stages: an injected press, an open layer or a field being typed in holds the pointer
// wherever it is. Otherwise the wheel or a mouse button must be active and the pointer outside the
// viewport. A pointer merely resting over a panel therefore gives false, and so does a drag inside
// the view.
bool MapEditor::InterfaceHoldsPointer(const UI& frame) const {
    if (frame.injectedLeft) return true;
    if (session.QuestionOpen() || labOpen || palette.paletteOpen || shortcuts.shortcutsOpen ||
        aboutOpen || mapsDialog.mapsOpen || gesture.renameTarget != 0 ||
        outliner.outlinerSearchTyping || library.librarySearchTyping || terrain.namingPreset ||
        library.folderNameOpen || menus.openMenu >= 0 || textField >= 0 ||
        viewer.viewerIndex >= 0 || widgets.typingId >= 0) {
        return true;
    }
    if (uiTextFocus) return true;
    core::platform::InputDevice& device = core::platform::ApplicationInput();
    bool buttons = frame.Wheel() != 0.0f;
    // A release counts as well as a press, so the frame in which a button goes up over a panel
    // still belongs to the interface.
    for (int b = 0; b < 3 && !buttons; ++b) {
        buttons = device.MouseButtonDown(b) || device.MouseButtonPressed(b) ||
                  device.MouseButtonReleased(b);
    }
    if (buttons) return !Viewport(frame, frame.Mouse());
    return false;
}

// Layers are drawn from back to front, but who takes input is settled before the first of them
// draws. The copies below are taken once, so a menu opened by the menu bar during this pass stops
// the panels from the next frame on.
void MapEditor::Draw(EditorContext& ctx, const UI& frame) {
    // 1. Whether the interface holds the pointer (the panels' scene copy reads it).
    pointerOverPanels = InterfaceHoldsPointer(frame);
    // 2.
    InitDock();
    // The library's awaited loads are followed once a frame in the update.
    tk::BeginFrame(frame);
    // 3. The widgets' per-frame flags and the menus' opening mark.
    widgets.numberHovered = false;
    // Has to be cleared before any panel draws: the bookkeeping at the end ends the typing when
    // this mark is still false.
    widgets.typingShown = false;
    widgets.valueHovered = false;
    widgets.releasedId = -1;
    menuPlace.justOpened = false;
    // 4.
    NoteMessage();
    // DrawDockPanel appends to this list, so without the clearing it would grow each frame and
    // keep the areas of panels no longer shown.
    panelAreas.clear();
    anchors.clear();

    // 5. The copies: each layer takes input only when the layers above it let it.
    const bool modal =
        session.QuestionOpen() || palette.paletteOpen || shortcuts.shortcutsOpen || aboutOpen;
    UI dialogUi = frame;
    // Off exactly while one of the layers counted in modal is open, which is why those layers are
    // drawn with frame itself further down; with this copy they could not be answered or closed.
    dialogUi.inputEnabled = frame.inputEnabled && !modal;
    UI barUi = dialogUi;
    // Each copy starts from the one before, so a block carries down the chain. With the maps
    // dialog open, dialogUi keeps its input while barUi, mainUi and drawerUi lose theirs; with
    // just a menu open, barUi keeps it too and the menu bar can still switch menus.
    barUi.inputEnabled = dialogUi.inputEnabled && !mapsDialog.mapsOpen && !splitterDrag;
    UI mainUi = barUi;
    mainUi.inputEnabled = barUi.inputEnabled && menus.openMenu < 0;
    UI drawerUi = mainUi;
    drawerUi.layer = kLayerDrawer;

    // 6. The bars.
    DrawTitleBar(ctx, barUi);
    DrawMenuBar(ctx, barUi);
    DrawToolbar(ctx, mainUi);

    // 7. The dock: strips and splitters, then each region's front panel.
    const bool focusBefore = dock.focusMode;
    const std::vector<tk::DockView> views = chrome.Draw(mainUi, dock);
    UI panelUi = mainUi;
    // When the dock's own drawing switches focus mode, the panels get no input for the rest of
    // this frame, so the press or key that switched it cannot also act on a panel body.
    if (dock.focusMode != focusBefore) panelUi.inputEnabled = false;
    for (const tk::DockView& view : views) DrawDockPanel(ctx, panelUi, view);

    // 8.
    DrawDocumentTabs(ctx, mainUi);

    // 9. The asset viewer or the physics laboratory cover the viewport while
    // open (each drawn by its own panel with the dialog copy); otherwise the
    // viewport's chrome, unless the maps dialog is over it.
    if (viewer.viewerIndex >= 0) {
        DrawViewer(ctx, dialogUi);
    } else if (labOpen) {
        // The physics laboratory's drawing joins here.
        DrawPhysicsLab(ctx, dialogUi);
    } else if (!mapsDialog.mapsOpen) {
        DrawViewportChrome(ctx, mainUi);
        // The performance readout (F3) over the view's corner.
        if (performanceOpen) PerformancePanel(mainUi, performanceReadout, viewportPixels);
    }

    // 10. The unpinned drawer.
    tk::DockView drawerView;
    // Comes after the docked panels and the viewport so that the drawer lies over them. Its body
    // goes through the same DrawDockPanel, which also records its area.
    if (chrome.DrawDrawer(drawerUi, dock, drawerView)) DrawDockPanel(ctx, drawerUi, drawerView);

    // 11.
    DrawStatusBar(ctx, mainUi);

    // 12. The maps dialog over the panels (dialog copy).
    if (mapsDialog.mapsOpen) DrawMaps(ctx, dialogUi);

    // 13.
    DrawMenus(ctx, dialogUi);
    chrome.DrawOverlays(dialogUi, dock);

    // 14. The modal layers, each with the frame's own copy.
    if (palette.paletteOpen) DrawPalette(ctx, frame);
    if (shortcuts.shortcutsOpen) DrawShortcuts(frame);
    if (aboutOpen) DrawAbout(frame);
    if (session.QuestionOpen()) DrawPrompt(ctx, frame);
    if (dialogHook) dialogHook();

    // 15.
    tk::DrawPopups(frame);
    DrawTooltip(frame);

    // 16. Widget bookkeeping.
    if (widgets.typingId >= 0) {
        // The field being typed in was drawn this frame. A left press that fell on no number field
        // and that no other widget took asks for the text to be committed; typingId stays set,
        // since this is a request and not the commit itself.
        if (widgets.typingShown) {
            if (frame.LeftPressed() && !widgets.numberHovered && frame.shared &&
                !frame.shared->pointerTaken) {
                widgets.commitTyping = true;
            }
        } else {
            // The field was not drawn, for instance because its panel went away. Both requests are
            // dropped along with the id, or a leftover commit or cancel would reach the next field
            // typed in.
            widgets.typingId = -1;
            widgets.commitTyping = false;
            widgets.cancelTyping = false;
        }
    }
    bool dragUnderWay = false;
    if (widgets.draggedId >= 0) {
        if (!frame.LeftDown()) {
            // Keeps the id of the drag that just ended, until the next Draw clears it on its way
            // in.
            widgets.releasedId = widgets.draggedId;
            widgets.draggedId = -1;
        } else if (widgets.dragMoved) {
            // A button held down without movement is not yet a drag under way, so it does not hold
            // back the closing of the stroke below.
            dragUnderWay = true;
        }
    }
    // A slider or number drag in a side panel closes as one undo step in the
    // first frame in which no drag is under way.
    const std::uint64_t revision = ctx.document.revision;
    // The order of the tests matters: Finish must not run during a drag, or one drag would be cut
    // into several undo steps. The revision is compared as well, so a stroke that left the
    // document as it was does not mark it changed.
    if (!dragUnderWay && fieldStroke.Finish(ctx.document) && ctx.document.revision != revision) {
        documentChanged = true;
    }
    // 17.
    tk::EndFrame(frame);
}

// The toolkit draws first and the router is read afterwards, so the members hold the tip of this
// frame. Without shared state they keep their previous values.
void MapEditor::DrawTooltip(const UI& ui) {
    tk::DrawTooltip(ui);
    if (ui.shared) {
        tooltipText = ui.shared->router.tipShownText;
        const Rectangle r = ui.shared->router.tipShownRect;
        tooltipAnchor = Vector2{r.x, r.y};
        tooltipRect = r;
    }
}

// Picks the body by the panel's dock name. A name not in the chain still has its area recorded but
// draws nothing, so a new panel needs a branch here.
void MapEditor::DrawDockPanel(EditorContext& ctx, const UI& ui, const tk::DockView& view) {
    const Rectangle r = view.content;
    // 1. Recorded also when empty, so PanelArea answers with it.
    panelAreas.push_back(PanelView{view.name, r});
    // 2.
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    // 3. Each panel's body.
    const std::string& id = view.name;
    if (id == "log") {
        DrawLogPanel(ctx, ui, r);
    } else if (id == "historico") {
        DrawHistoryPanel(ctx, ui, r);
    } else if (id == "scripts") {
        DrawScriptsPanel(ctx, ui, r);
    } else if (id == "replays") {
        DrawReplaysPanel(ctx, ui, r);
    } else if (id == "hierarquia") {
        DrawOutliner(ctx, ui);
    } else if (id == "detalhes") {
        DrawScrolledBody(ctx, ui, view, false, [&](const UI& body) { DrawInspector(ctx, body); });
    } else if (id == "conteudo") {
        UI assets = AssetsUI(ui);
        // The copy's coordinates start at the panel's corner, hence the clip at zero. The clip
        // must be popped on the same copy before it goes out of use.
        assets.PushClip(0.0f, 0.0f, r.width, r.height);
        DrawAssets(ctx, assets);
        assets.PopClip();
    } else if (id == "ferramentas") {
        // Drawn outside the scrolled body, so the mode chooser stays in place while the tools
        // scroll under it.
        DrawModeHeader(ctx, ui, r);
        DrawScrolledBody(ctx, ui, view, true, [&](const UI& body) { DrawLeftPanel(ctx, body); });
    }
}

// Serves two panels, each with its own scroll position and content height, chosen by tools. Both
// numbers are read before the body runs, so a change the body makes to them reaches the thumb one
// frame later.
void MapEditor::DrawScrolledBody(EditorContext& /*ctx*/, const UI& ui, const tk::DockView& view,
                                 bool tools, const std::function<void(const UI&)>& body) {
    const Rectangle r = view.content;
    const float header = tools ? kToolHeader : 0.0f;
    const float s = tools ? toolScroll : detailsScroll;
    const float content = tools ? toolContentHeight : detailsContentHeight;
    const float k = ui.scale;
    const float visible = r.height - header;
    UI bodyUi = PanelUI(ui, tools);
    // The clip's top is the scroll position in the body's own coordinates, rounded to a whole
    // screen pixel. At scale 1.5 a scroll of 10.5 is 15.75 pixels, rounds to 16 and gives about
    // 10.67. A panel lower than its header gets a height of zero instead of a negative one.
    bodyUi.PushClip(0.0f, std::round(k * s) / k, r.width, std::max(0.0f, visible));
    body(bodyUi);
    bodyUi.PopClip();
    const ScrollThumb thumb = PanelThumb(r, header, s, content);
    // Uses the caller's copy, after the clip is popped, because the thumb's rectangle is in panel
    // coordinates and must not scroll with the body.
    if (thumb.shown) ui.RBox(thumb.rect.x, thumb.rect.y, 3.0f, thumb.rect.height, 1.5f, kThumb);
}

// Places the thumb on a track with 2 units free at each end. With a height of 400, a header of 36
// and a content of 728, 364 are visible and the thumb is 364 * 360 / 728 = 180 high. Scrolled by
// 182 of 364, it starts 36 + 2 + 90 = 128 below the panel's top.
MapEditor::ScrollThumb MapEditor::PanelThumb(Rectangle r, float header, float scroll,
                                             float content) {
    ScrollThumb thumb;
    const float visible = r.height - header;
    // No thumb when the content fits. This also keeps the divisions below sound, since content and
    // travel are then above zero; the negated form turns away a content height that is not a
    // number.
    if (!(visible < content) || visible <= 0.0f) return thumb;
    // Long content would shrink the thumb too far: 364 visible of 10000 gives about 13, raised to
    // 24. The position below subtracts the final height, so the thumb still ends 2 units above the
    // panel's bottom at full scroll.
    const float t = std::max(24.0f, visible * (visible - 4.0f) / content);
    const float travel = content - visible;
    const float y = r.y + header + 2.0f + scroll / travel * (visible - 4.0f - t);
    thumb.shown = true;
    thumb.rect = Rectangle{r.x + r.width - 5.0f, y, 3.0f, t};
    return thumb;
}

void MapEditor::DrawModeHeader(EditorContext& ctx, const UI& ui, Rectangle r) {
    ui.Box(r.x, r.y, r.width, kToolHeader, tk::PanelBg);
    // The order must match the Mode values, because the chosen index is cast straight to Mode.
    static const std::vector<std::string> kNames = {"Objetos",   "Terreno",     "Materiais",
                                                    "Vegetação", "Água",        "Ambiente",
                                                    "Física",    "Personagens", "Traçado"};
    const Mode current = CurrentMode();
    int chosen = static_cast<int>(current);
    const std::uint64_t id = HashId("modo-ferramentas", ui.idScope);
    if (tk::ComboBox(ui, id, kNames, chosen, r.x + 8.0f, r.y + 6.0f, r.width - 16.0f, 24.0f,
                     ModeIcon(current), true, "Modo de edição")) {
        SetMode(ctx, static_cast<Mode>(chosen));
    }
    tk::Separator(ui, r.x, r.y + 35.0f, r.width);
}

// The order is a rule DrawDocumentTabs relies on: the map is first, the viewer follows if it has a
// tab, and the laboratory is last.
std::vector<MapEditor::DocumentTab> MapEditor::DocumentTabs(EditorContext& ctx) const {
    std::vector<DocumentTab> tabs;
    std::string map = core::Utf8Of(mapPath.filename());
    if (ctx.document.Dirty()) map += "*";
    tabs.push_back(DocumentTab{map, 66});
    if (viewer.viewerIndex >= 0 && ctx.world.runtime != nullptr) {
        const core::AssetLibrary& assets = ctx.Assets();
        // The sign was tested above, so the cast cannot turn -1 into a huge index. An index past
        // the library's entries gives no tab.
        if (static_cast<std::size_t>(viewer.viewerIndex) < assets.entries.size()) {
            tabs.push_back(
                DocumentTab{"Visualizador: " +
                                assets.entries[static_cast<std::size_t>(viewer.viewerIndex)].name,
                            61});
        }
    }
    if (labOpen) tabs.push_back(DocumentTab{"Laboratório de física", 117});
    return tabs;
}

void MapEditor::DrawDocumentTabs(EditorContext& ctx, const UI& ui) {
    const std::vector<DocumentTab> tabs = DocumentTabs(ctx);
    std::vector<std::string> titles;
    std::vector<int> icons;
    for (const DocumentTab& tab : tabs) {
        titles.push_back(tab.title);
        icons.push_back(tab.icon);
    }
    int active = 0;
    if (labOpen) {
        // The laboratory is last by construction: index 1 on its own, index 2 when the viewer has
        // a tab as well.
        active = static_cast<int>(tabs.size()) - 1;
    } else if (tabs.size() > 1) {
        // Without the laboratory, a second tab can only be the viewer's.
        active = 1;
    }
    const Rectangle& centre = dock.viewRect;
    documentTabsArea = Rectangle{centre.x, centre.y, centre.width, kTabHeight};
    const tk::TabsResult result =
        tk::Tabs(ui, titles, active, centre.x, centre.y, centre.width, kTabHeight,
                 tk::TabLook::TitleBar, nullptr, &icons, tabs.size() > 1);
    if (result.clicked == 0) {
        // The map's tab was clicked, so whatever covers the viewport is closed to bring the map
        // back.
        if (labOpen) ClosePhysicsLab();
        viewer.viewerIndex = -1;
    }
    // Index 0 is left out because the map's tab cannot be closed here.
    if (result.closed >= 1 && static_cast<std::size_t>(result.closed) < tabs.size()) {
        // The laboratory is told by its title, as its index changes with the viewer. The text must
        // stay equal to the one in DocumentTabs, or closing the laboratory would close the viewer
        // instead.
        if (tabs[static_cast<std::size_t>(result.closed)].title == "Laboratório de física") {
            ClosePhysicsLab();
        } else {
            viewer.viewerIndex = -1;
        }
    }
}

std::string MapEditor::AboutLine() {
    return std::string("Desenho pela camada gráfica da QUORIN, agora em ") +
           core::rhi::GraphicsApiName(core::rhi::ActiveGraphicsApi()) +
           "; interface no Toolkit próprio da QUORIN. Licenças de terceiros em "
           "docs/arquitetura/CODIGO-DE-TERCEIROS.md.";
}

void MapEditor::DrawAbout(const UI& ui) {
    tk::Dialog dialog = tk::BeginDialog(ui, "Sobre a QUORIN", 460.0f, 250.0f, 52.0f);
    const UI& d = dialog.ui;
    const float cx = dialog.content.x, cy = dialog.content.y, cw = dialog.content.width;
    const Texture& emblem = previews.emblem;
    // Without a loaded emblem the image is skipped, and the texts keep their indent of 64.
    if (emblem.id != 0) {
        d.Image(emblem,
                Rectangle{0.0f, 0.0f, static_cast<float>(emblem.width),
                          static_cast<float>(emblem.height)},
                cx, cy + 4.0f, 48.0f, 48.0f, Color{255, 255, 255, 255});
    }
    d.Label("QUORIN Engine", cx + 64.0f, cy + 2.0f, cw - 64.0f, 24.0f, 18.0f, tk::Text, 0, true);
    d.Label("Versão 0.20.0 · Editor de mundos", cx + 64.0f, cy + 28.0f, cw - 64.0f, 20.0f, 13.0f,
            tk::TextSecondary);
    tk::Hint(d, AboutLine(), cx, cy + 64.0f, cw, tk::TextMuted);
    const int keys = tk::DialogKeys(d);
    tk::ButtonStyle style;
    style.kind = 1;
    style.fontSize = 13.0f;
    // In the 460 wide box the button runs from 348 to 444, which leaves 16 to the right edge.
    const bool clicked = tk::Button(d, "Fechar", dialog.frame.x + dialog.width - 112.0f,
                                    dialog.footer.y + 12.0f, 96.0f, 28.0f, style);
    const bool closing = keys != 0 || clicked;
    if (closing) {
        aboutOpen = false;
        if (ui.shared) {
            // The keys that closed the box are used up; a Tab stays for the layers after it.
            KeyFrame& frameKeys = ui.shared->router.keys;
            // Read before the lists are emptied, since the clearing would lose the Tab that has to
            // be put back.
            const bool tab = frameKeys.Pressed(key::Tab);
            frameKeys.pressed.clear();
            frameKeys.characters.clear();
            if (tab) frameKeys.pressed.push_back(key::Tab);
        }
    }
    // Reached on the closing frame too, so each BeginDialog has its EndDialog.
    tk::EndDialog(dialog, closing);
}

}  // namespace quorin::editor
