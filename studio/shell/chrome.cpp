// The editor's frame layout: the eight dock panels, the per-frame layout pass
// with the side panels' wheel scrolling, the panel drawing copies of the UI and
// the editor modes.

#include <algorithm>
#include <cmath>

#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// One dock panel as InitDock registers it. The id is the key that PanelArea and the dock calls
// look up, so its spelling has to match everywhere.
struct PanelRow {
    const char* id;
    const char* title;
    int icon;
    tk::Region region;
};

// Keep the ids in the same order as MapEditor::PanelIds below, which commands index by number.
constexpr PanelRow kPanels[8] = {
    {"ferramentas", "Ferramentas", 86, tk::Region::Left},
    {"hierarquia", "Hierarquia", 127, tk::Region::RightTop},
    {"detalhes", "Detalhes", 35, tk::Region::RightBottom},
    {"conteudo", "Conteúdo", 9, tk::Region::Drawer},
    {"log", "Log", 136, tk::Region::Drawer},
    {"scripts", "Scripts", 104, tk::Region::Drawer},
    {"replays", "Replays", 95, tk::Region::Drawer},
    {"historico", "Histórico de autoria", 96, tk::Region::Drawer},
};

// These sizes are in interface units, before ui.scale; ui.R turns them into pixels.
constexpr float kTopInset = 94.0f;
constexpr float kBottomInset = 24.0f;
constexpr float kTabStrip = 26.0f;
constexpr float kToolHeader = 36.0f;
constexpr float kWheelStep = 42.0f;

// Keeps a mode usable as an index into the nine-entry tables of names and icons.
int ClampMode(MapEditor::Mode mode) { return std::clamp(static_cast<int>(mode), 0, 8); }

// One wheel step over the area moves its offset; the offset is then kept
// inside the content.
void ScrollArea(const UI& ui, Rectangle area, float& offset, float contentHeight, bool wheel) {
    // A panel that is not laid out has no width; returning here keeps its offset for when it comes
    // back.
    if (area.width <= 0.0f) return;
    if (wheel && ui.Hover(ui.R(area.x, area.y, area.width, area.height))) {
        offset -= ui.Wheel() * kWheelStep;
    }
    // The clamp runs without any wheel movement too, so shrinking content pulls the offset back.
    // With content 500 and height 300 the most is 200: an offset of 190 plus one step of 42 stops
    // at 200, not 232.
    const float most = std::max(0.0f, contentHeight - area.height);
    offset = std::clamp(offset, 0.0f, most);
}

}  // namespace

const char* const MapEditor::PanelIds[8] = {"ferramentas", "hierarquia", "detalhes", "conteudo",
                                            "log",         "scripts",    "replays",  "historico"};

// Does nothing once the dock has panels, so callers can run it before each dock operation without
// undoing the user's arrangement.
void MapEditor::InitDock() {
    if (!dock.panels.empty()) return;
    for (const PanelRow& row : kPanels) dock.Add(row.id, row.title, row.icon, row.region, true);
    dock.top = kTopInset;
    dock.bottom = kBottomInset;
}

void MapEditor::ShowPanel(const char* id) {
    InitDock();
    dock.Show(id);
}

// An id with no area this frame gives a zero rectangle; callers test its width to tell the panel
// is absent.
Rectangle MapEditor::PanelArea(const char* id) const {
    for (const PanelView& view : panelAreas) {
        if (view.id == id) return view.rect;
    }
    return Rectangle{};
}

float MapEditor::ToolWidth() const {
    const Rectangle r = PanelArea("ferramentas");
    return r.width > 0.0f ? r.width : dock.leftWidth;
}

// The flags are read in a fixed order, so physics wins over environment, terrain and characters if
// several are set. Objects is what remains when none is.
MapEditor::Mode MapEditor::CurrentMode() const {
    if (physicsMode) return Mode::Physics;
    if (environmentMode) return Mode::Environment;
    if (terrainMode) {
        static constexpr Mode kTools[5] = {Mode::Terrain, Mode::Materials, Mode::Vegetation,
                                           Mode::Water, Mode::Layout};
        return kTools[std::clamp(terrainTool, 0, 4)];
    }
    if (charactersMode) return Mode::Characters;
    return Mode::Objects;
}

const char* MapEditor::ModeName(Mode mode) {
    static const char* const kNames[9] = {"Objetos",  "Terreno", "Materiais",   "Vegetação", "Água",
                                          "Ambiente", "Física",  "Personagens", "Traçado"};
    return kNames[ClampMode(mode)];
}

int MapEditor::ModeIcon(Mode mode) {
    static constexpr int kIcons[9] = {61, 60, 98, 119, 64, 145, 99, 100, 101};
    return kIcons[ClampMode(mode)];
}

// Choosing the mode already active changes no state and only brings up the tools panel. Otherwise
// the change goes through the toggle or opener of that mode, or clears the flags directly for
// objects and characters.
void MapEditor::SetMode(EditorContext& ctx, Mode mode) {
    const int m = static_cast<int>(mode);
    if (mode != CurrentMode() && m >= 0 && m <= 8) {
        if (mode == Mode::Objects || mode == Mode::Characters) {
            // The stroke and the gesture end while the old mode's flags still stand.
            FinishStroke(ctx);
            Cancel();
            // A layer or plant rename leaves with the terrain panel that shows it.
            textField = -1;
            physicsMode = false;
            environmentMode = false;
            terrainMode = false;
            charactersMode = mode == Mode::Characters;
            toolScroll = 0.0f;
            status = mode == Mode::Objects
                         ? "Objetos: clique num objeto para selecioná-lo; a biblioteca, em "
                           "Conteúdo, coloca novos."
                         : "Personagens: importe ou escolha um personagem para colocar no mapa.";
        } else if (mode == Mode::Environment) {
            ToggleEnvironment(ctx);
        } else if (mode == Mode::Physics) {
            OpenPhysics(ctx);
        } else {
            // The terrain tabs: entering one never leaves the terrain mode.
            ToggleTerrain(ctx, mode == Mode::Layout ? 4 : m - 1);
        }
    }
    InitDock();
    dock.Show("ferramentas");
}

// Sets the scale first, then the dock and the viewport computed from it, and last the panels'
// scrolling.
void MapEditor::Resize(UI& ui) {
    InitDock();
    // A setting of 0 means automatic and counts as 1. A setting of 1.5 on a monitor at 1.25 gives
    // 1.875; the product is held between 0.75 and 4.
    float scale = uiScaleSetting > 0.0f ? uiScaleSetting : 1.0f;
    scale *= SystemDpiScale();
    scale = std::clamp(scale, 0.75f, 4.0f);
    ui.scale = scale;
    ui.offset = Vector2{0.0f, 0.0f};
    effectiveScale = scale;
    dock.top = kTopInset;
    dock.bottom = kBottomInset;
    const Vector2 canvas = tk::CanvasSize(ui);
    dock.Compute(std::round(canvas.x), std::round(canvas.y));
    screenSize = Vector2{std::round(canvas.x), std::round(canvas.y)};
    const Rectangle& centre = dock.viewRect;
    viewportRect = Rectangle{centre.x, centre.y + kTabStrip, centre.width,
                             std::max(40.0f, centre.height - kTabStrip)};
    viewportPixels = ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    // The dock's splitter counts as dragged only while the shared router also holds a drag.
    splitterDrag =
        dock.dragSplitter != tk::DockLayout::None && ui.shared && ui.shared->router.dragId != 0;
    // The layout above still applies under a dialog, an open menu or a splitter drag; only the
    // scrolling is skipped.
    if (session.QuestionOpen() || mapsDialog.mapsOpen || menus.openMenu >= 0 || splitterDrag) {
        return;
    }
    // With this false the areas are still clamped to their content, but the wheel does not move
    // them.
    const bool wheel = ui.inputEnabled && widgets.draggedId < 0;
    if (viewer.viewerIndex >= 0) {
        Rectangle area = viewerPanelRect;  // below its 26-unit header
        area.y += kTabStrip;
        area.height = std::max(0.0f, area.height - kTabStrip);
        ScrollArea(ui, area, viewer.panelScroll, viewerContentHeight, wheel);
    }
    for (const PanelView& view : panelAreas) {
        if (view.id == "ferramentas") {
            Rectangle area = view.rect;
            area.y += kToolHeader;
            area.height = std::max(0.0f, area.height - kToolHeader);
            ScrollArea(ui, area, toolScroll, toolContentHeight, wheel);
        } else if (view.id == "detalhes") {
            ScrollArea(ui, view.rect, detailsScroll, detailsContentHeight, wheel);
        } else if (view.id == "hierarquia") {
            ScrollArea(ui, OutlinerListArea(), outliner.scroll, outliner.contentHeight, wheel);
        }
    }
}

// Gives a panel its own origin, so its content can be drawn from 0,0. The scroll is rounded to
// whole pixels by itself: at scale 1.5, y 100, header 36 and scroll 42 the offset is 204 - 63 =
// 141.
UI MapEditor::PanelUI(const UI& ui, bool tools) const {
    UI copy = ui;
    const Rectangle r = PanelArea(tools ? "ferramentas" : "detalhes");
    const float header = tools ? kToolHeader : 0.0f;
    const float scroll = tools ? toolScroll : detailsScroll;
    const float k = ui.scale;
    copy.offset.x = std::round(r.x * k + ui.offset.x);
    copy.offset.y = std::round(ui.offset.y + k * (r.y + header) - std::round(scroll * k));
    copy.clipping = true;
    // Computed from the caller's ui, not the copy, so the clip stays on the panel while the
    // content scrolls.
    copy.clip = ui.R(r.x, r.y + header, r.width, std::max(0.0f, r.height - header));
    return copy;
}

UI MapEditor::AssetsUI(const UI& ui) const {
    UI copy = ui;
    const Rectangle r = PanelArea("conteudo");
    const float k = ui.scale;
    copy.offset.x = std::round(r.x * k + ui.offset.x);
    copy.offset.y = std::round(r.y * k + ui.offset.y);
    copy.clipping = true;
    copy.clip = ui.R(r.x, r.y, r.width, r.height);
    return copy;
}

void MapEditor::FinishFieldStroke(EditorContext& ctx) {
    const std::uint64_t before = ctx.document.revision;
    // The change is reported only when the revision really moved, so a stroke that ends without an
    // edit does not mark the document.
    if (fieldStroke.Finish(ctx.document) && ctx.document.revision != before) {
        documentChanged = true;
    }
}

}  // namespace quorin::editor
