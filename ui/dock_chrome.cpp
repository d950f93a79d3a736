/*
 * Paints the rectangles held by a DockLayout and turns the pointer's work on them into calls that
 * change that layout. Draw paints the regions, their tab strips and the splitters; DrawDrawer then
 * lays the unpinned drawer over them, and DrawOverlays finishes what a tab press began. TabStrip
 * only records a pressed or right-clicked tab in the DockChrome fields, and DrawOverlays later
 * moves the panel or runs the menu from them. Show, Hide and MoveTo change flags and not
 * rectangles, so their effect appears after the layout's next Compute.
 */
#include "ui/dock_chrome.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"

namespace quorin::editor::tk {

namespace {

constexpr float kPinRoom = 30.0f;  // right end of the drawer's tab strip
constexpr int kCursorMove = 9;
constexpr float kDragStart = 10.0f;  // pixels per unit of scale before a press becomes a drag

// Drawer button icons.
constexpr int kIconCollapse = 16;
constexpr int kIconPin = 106;
constexpr int kIconUnpin = 131;

constexpr const char* kPinTip = "Fixar a gaveta no layout";
constexpr const char* kUnpinTip = "Recolher para a gaveta";
constexpr const char* kCollapseTip = "Recolher a gaveta · Esc";

bool HasArea(const Rectangle& r) { return r.width > 0.0f && r.height > 0.0f; }

// The right and bottom edges are outside, so a point on the edge between two touching boxes
// belongs to one of them only.
bool Inside(const Rectangle& r, Vector2 p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// The index is the numeric value of a Region; an index other than 0 to 2 gives the drawer.
const Rectangle& RegionRect(const DockLayout& layout, int region) {
    switch (region) {
        case 0:
            return layout.leftRect;
        case 1:
            return layout.rightTopRect;
        case 2:
            return layout.rightBottomRect;
        default:
            return layout.drawerRect;
    }
}

// True while the drawer overlaps the view instead of taking room from it. Draw leaves the drawer's
// body and splitter to DrawDrawer in that state.
bool DrawerSlidesOver(const DockLayout& layout) {
    return layout.drawerOpen && !layout.drawerPinned;
}

// Where a tab dropped at p (layout units) goes; -1 for nowhere.
int DropTarget(const DockLayout& layout, Vector2 p) {
    // The strip is tested first, so a collapsed drawer, which has no rectangle of its own, can
    // still receive a tab.
    if (Inside(layout.stripRect, p)) return static_cast<int>(Region::Drawer);
    int target = -1;
    // The loop goes on after a hit so that the highest index wins: where the open drawer (3)
    // covers a column, the drop goes to the drawer.
    for (int r = 0; r < 4; ++r)
        if (Inside(RegionRect(layout, r), p)) target = r;
    if (target >= 0) return target;
    const Rectangle& v = layout.viewRect;
    if (!Inside(v, p)) return -1;
    // Over the bare view the edges stand for regions. With v.x 300 and a width of 1000, a drop
    // left of 500 goes left and one from 1100 on goes to the upper right; between them only the
    // lowest quarter goes to the drawer. The sides are tested first, so they own the bottom
    // corners.
    if (p.x < v.x + 0.2f * v.width) return static_cast<int>(Region::Left);
    if (p.x >= v.x + 0.8f * v.width) return static_cast<int>(Region::RightTop);
    if (p.y > v.y + 0.75f * v.height) return static_cast<int>(Region::Drawer);
    return -1;
}

}  // namespace

// Compares who held the drag before and after SplitterHandle runs, which tells the start, the
// continuation and the end of a drag apart. On release only dragSplitter is reset; the size set by
// the last Drag stays.
bool DockChrome::DriveSplitter(const UI& ui, DockLayout& layout, DockLayout::Splitter splitter,
                               std::uint64_t id) {
    const Rectangle h = layout.Handle(splitter);
    if (!HasArea(h)) return false;
    const bool before = ui.shared && ui.shared->router.dragId == id;
    const bool held =
        SplitterHandle(ui, id, h.x, h.y, h.width, h.height,
                       splitter == DockLayout::RightSplit || splitter == DockLayout::DrawerEdge);
    // BeginDrag must come before the first Drag, because Drag subtracts the grab offset that
    // BeginDrag stores.
    if (!before && held) {
        layout.BeginDrag(splitter, ui.LocalMouse());
        layout.Drag(ui.LocalMouse());
    } else if (before && held) {
        layout.Drag(ui.LocalMouse());
    } else if (before && !held) {
        layout.dragSplitter = DockLayout::None;
    }
    return held;
}

std::vector<DockView> DockChrome::Draw(const UI& ui, DockLayout& layout) {
    tabs.clear();
    // Reset here and set in DrawDrawer, so the host can read it from that call until the next
    // Draw.
    layout.drawerDismissed = false;
    std::vector<DockView> views;

    // The gaps: regions are painted over these, so only 2-unit seams remain.
    const float W = layout.canvas.x;
    const Rectangle& v = layout.viewRect;
    ui.Box(0, layout.top, W, v.y - layout.top, Seam);
    ui.Box(0, v.y + v.height, W, (layout.canvas.y - layout.bottom) - (v.y + v.height), Seam);
    ui.Box(0, v.y, v.x, v.height, Seam);
    ui.Box(v.x + v.width, v.y, W - v.x - v.width, v.height, Seam);

    for (int r = 0; r < 4; ++r) {
        const Rectangle rect = RegionRect(layout, r);
        if (!HasArea(rect)) continue;
        if (r == static_cast<int>(Region::Drawer) && DrawerSlidesOver(layout)) continue;
        ui.Box(rect.x, rect.y, rect.width, rect.height, PanelBg);
        // A click in this strip may change flags while the loop runs, but the rectangles stay as
        // they were, so the remaining regions are painted where this frame placed them.
        TabStrip(ui, layout, static_cast<Region>(r), rect, false);
        views.push_back(
            {r,
             layout.Active(static_cast<Region>(r)),
             {rect.x, rect.y + kDockStrip, rect.width, std::max(0.0f, rect.height - kDockStrip)}});
    }
    if (layout.stripRect.height > 0.0f) {
        const Rectangle strip = layout.stripRect;
        ui.Box(strip.x, strip.y, strip.width, strip.height, TitleBg);
        TabStrip(ui, layout, Region::Drawer, strip, true);
    }

    // The splitters come after the views were collected. A drag recomputes the layout at once, yet
    // the returned views keep the boxes painted in this frame.
    const std::uint64_t seed = HashId("dock-splitter", kDefaultIdScope);
    for (int s = 1; s <= 4; ++s) {
        if (s == DockLayout::DrawerEdge && DrawerSlidesOver(layout)) continue;
        DriveSplitter(ui, layout, static_cast<DockLayout::Splitter>(s), HashId(s, seed));
    }
    return views;
}

// Draws the tabs of one region and acts on the press they report. `strip` marks the bar of the
// unpinned drawer, where the tabs also open and collapse it.
void DockChrome::TabStrip(const UI& ui, DockLayout& layout, Region region, Rectangle rect,
                          bool strip) {
    const bool isDrawer = region == Region::Drawer;
    std::vector<std::string> names, titles;
    std::vector<int> icons;
    const std::string front = layout.Active(region);
    int selected = -1;
    // names, titles and icons are filled in step, so an index reported by Tabs finds the panel in
    // names.
    for (const DockPanel* panel : layout.InRegion(region)) {
        if (panel->name == front) selected = static_cast<int>(names.size());
        names.push_back(panel->name);
        titles.push_back(panel->title);
        icons.push_back(panel->icon);
    }
    // With the drawer collapsed no panel is in view, so no tab is shown as selected.
    const bool collapsed = strip && !layout.drawerOpen;
    if (collapsed) selected = -1;

    std::vector<Rectangle> rects;
    const TabsResult result =
        Tabs(ui, titles, selected, rect.x, rect.y, rect.width - (isDrawer ? kPinRoom : 0.0f),
             kDockStrip, TabLook::Recessed, &rects, &icons, true);
    for (size_t i = 0; i < rects.size() && i < names.size(); ++i)
        tabs.push_back({names[i], rects[i]});

    if (isDrawer) {
        pinRect = {rect.x + rect.width - kPinRoom + 2, rect.y + 1, 24, 24};
        const bool pinned = layout.drawerPinned;
        if (IconButton(ui, pinned ? kIconUnpin : kIconPin, pinRect.x, pinRect.y, pinRect.width,
                       pinRect.height, pinned ? kUnpinTip : kPinTip, false, true, 16.0f)) {
            // Pinning also opens the drawer and unpinning also collapses it to its strip.
            layout.drawerPinned = !pinned;
            layout.drawerOpen = !pinned;
        }
    }

    auto valid = [&](int i) { return i >= 0 && i < static_cast<int>(names.size()); };
    // Returning here keeps the press that closes a tab from also showing the panel or starting a
    // drag.
    if (valid(result.closed)) {
        layout.Hide(names[result.closed]);
        return;
    }
    if (valid(result.clicked)) {
        const std::string& name = names[result.clicked];
        // Pressing the front tab of an open sliding drawer collapses it; another tab, or any tab
        // while it is collapsed, goes through Show, which opens the drawer.
        if (strip && DrawerSlidesOver(layout) && name == front)
            layout.drawerOpen = false;
        else
            layout.Show(name);
        // Each tab press is a possible drag. DrawOverlays decides later, from the distance moved,
        // whether it becomes one.
        dragPanel = name;
        pressPos = ui.Mouse();
        dragging = false;
    }
    if (valid(result.rightClicked)) {
        menuPanel = names[result.rightClicked];
        menuPos = ui.LocalMouse();
        menuOpening = true;
        menuHover = -1;
    }
}

bool DockChrome::DrawDrawer(const UI& ui, DockLayout& layout, DockView& view) {
    if (!layout.RegionShown(Region::Drawer) || !DrawerSlidesOver(layout)) return false;
    const Rectangle d = layout.drawerRect;
    UI top = ui;
    top.layer = kLayerDrawer;

    top.Box(d.x, d.y - 2, d.width, 2, Color{0, 0, 0, 120});
    top.Box(d.x, d.y, d.width, d.height, PanelBg);
    // Claims the pointer over the drawer's box on its layer, since the regions and the view lie
    // underneath.
    top.Block(d.x, d.y, d.width, d.height);

    const float line = 1.0f / ui.scale;
    top.Box(d.x, d.y, d.width, kDockStrip, Raised);
    top.Box(d.x, d.y + kDockStrip - line, d.width, line, Seam);
    const std::string front = layout.Active(Region::Drawer);
    if (const DockPanel* panel = layout.Find(front)) {
        if (panel->icon >= 0) top.Icon(panel->icon, d.x + 19, d.y + 13, 14, TextSecondary);
        top.Label(panel->title, d.x + (panel->icon >= 0 ? 34.0f : 12.0f), d.y, d.width / 2,
                  kDockStrip, 13, Text, 0, true);
    }

    pinRect = {d.x + d.width - 54, d.y + 1, 24, 24};
    if (IconButton(top, kIconPin, pinRect.x, pinRect.y, 24, 24, kPinTip, false, true, 16.0f)) {
        layout.drawerPinned = true;
        layout.drawerOpen = true;
    }
    if (IconButton(top, kIconCollapse, d.x + d.width - 26, d.y + 1, 24, 24, kCollapseTip, false,
                   true, 16.0f))
        layout.drawerOpen = false;

    const std::uint64_t id = HashId("dock-drawer-splitter", kDefaultIdScope);
    // Read before DriveSplitter, which may release the drag; the collapse test below needs to know
    // that a drag was under way.
    const bool draggedBefore = ui.shared && ui.shared->router.dragId == id;
    // Driving the handle can recompute drawerRect. `d` is a copy taken earlier, so the view and
    // the test below match the drawer as painted.
    const bool held = DriveSplitter(top, layout, DockLayout::DrawerEdge, id);

    view = {static_cast<int>(Region::Drawer),
            layout.Active(Region::Drawer),
            {d.x, d.y + kDockStrip, d.width, std::max(0.0f, d.height - kDockStrip)}};

    // A click elsewhere collapses the drawer; the host ignores that click.
    const Vector2 p = ui.LocalMouse();
    // The handle reaches 3 units above the drawer, so a press there is outside `d` and only `held`
    // keeps it from collapsing the drawer. Presses on the strip are excluded because TabStrip has
    // already handled them.
    if (ui.LeftPressed() && !Inside(d, p) && !Inside(layout.stripRect, p) && !held &&
        !draggedBefore && !ui.injectedMouseSet) {
        layout.drawerOpen = false;
        layout.drawerDismissed = true;
    }
    return true;
}

void DockChrome::DrawOverlays(const UI& ui, DockLayout& layout) {
    if (!dragPanel.empty()) {
        if (ui.LeftDown()) {
            if (!dragging) {
                const Vector2 m = ui.Mouse();
                // The distance is the sum of both axes, in pixels. At scale 1.5 the limit is 15,
                // so a move of 8 across and 8 down (16) starts the drag.
                const float moved = std::fabs(m.x - pressPos.x) + std::fabs(m.y - pressPos.y);
                if (moved > kDragStart * ui.scale) dragging = true;
            }
            if (dragging) {
                UI top = ui;
                top.layer = kLayerPopups;
                const Rectangle& v = layout.viewRect;
                // These outlines use the same shares of the view as DropTarget and must change
                // together with it. The bottom one spans only the middle 0.6 because the sides own
                // the corners.
                top.Border(v.x, v.y, 0.2f * v.width, v.height, Focus, 1);
                top.Border(v.x + 0.8f * v.width, v.y, 0.2f * v.width, v.height, Focus, 1);
                top.Border(v.x + 0.2f * v.width, v.y + 0.75f * v.height, 0.6f * v.width,
                           0.25f * v.height, Focus, 1);
                if (const DockPanel* panel = layout.Find(dragPanel)) {
                    const Vector2 p = ui.LocalMouse();
                    const float tw = ui.Width(panel->title, 13);
                    top.Frame(p.x + 12, p.y + 8, tw + 24, kDockStrip, 2, Raised, Focus);
                    top.Label(panel->title, p.x + 24, p.y + 8, tw, kDockStrip, 13, Text, 0, false);
                }
                SetCursor(kCursorMove);
            }
        } else {
            // A release without a drag was a plain click, which TabStrip has already served, so
            // only the pending press is cleared.
            if (dragging) {
                const int target = DropTarget(layout, ui.LocalMouse());
                if (target >= 0) layout.MoveTo(dragPanel, static_cast<Region>(target));
            }
            dragPanel.clear();
            dragging = false;
        }
    }

    if (menuPanel.empty()) return;
    // Looked up anew in each frame, so the menu closes by itself if its panel no longer exists.
    const DockPanel* panel = layout.Find(menuPanel);
    if (!panel) {
        menuPanel.clear();
        return;
    }
    std::vector<MenuEntry> entries(6);
    entries[0].label = "Mover para a esquerda";
    entries[1].label = "Mover para a direita, acima";
    entries[2].label = "Mover para a direita, abaixo";
    entries[3].label = "Mover para a gaveta";
    // The first four entries stand in the order of the region numbers, which lets the chosen index
    // be cast to a Region below. The panel's present region is greyed out.
    for (int r = 0; r < 4; ++r) entries[r].enabled = panel->region != r;
    entries[4].separator = true;
    entries[5].label = "Fechar painel";
    entries[5].detail = "Janela reabre";
    // A copy, because menuPanel is cleared before the name is passed to MoveTo or Hide.
    const std::string name = menuPanel;
    const MenuResult result = MenuPopup(ui, entries, menuPos.x, menuPos.y, 210.0f, menuHover,
                                        menuOpening, &menuRects, layout.canvas.x, layout.canvas.y);
    // Only the first MenuPopup call after the right click sees this as true.
    menuOpening = false;
    if (result.chosen >= 0) {
        menuPanel.clear();
        if (result.chosen <= 3)
            layout.MoveTo(name, static_cast<Region>(result.chosen));
        else if (result.chosen == 5)
            layout.Hide(name);
    } else if (result.dismissed) {
        menuPanel.clear();
    }
}

Rectangle DockChrome::TabBox(std::string_view name) const {
    for (const Tab& tab : tabs)
        if (tab.name == name) return tab.rect;
    return {};
}

}  // namespace quorin::editor::tk
