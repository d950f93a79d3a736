#pragma once
// Draws what the dock layout computed and turns pointer input on it into
// layout changes: region backgrounds and gaps, a tab strip per region, the
// unpinned drawer's strip and its sliding drawer, splitter handles, dragging
// a tab to another region and a tab's context menu. Per frame the host calls
// Draw, draws each returned view's panel, then DrawDrawer and the drawer's
// panel, and DrawOverlays late in the frame. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "ui/dock_layout.h"
#include "ui/ui.h"

namespace quorin::editor::tk {

// Where the host draws a region's front panel.
struct DockView {
    int region = 0;
    std::string name;   // the region's front panel
    Rectangle content;  // the region below its 26-high tab strip or header
};

struct DockChrome {
    struct Tab {
        std::string name;
        Rectangle rect;
    };

    std::string menuPanel;  // panel whose context menu is open; empty = none
    std::vector<Tab> tabs;  // the tabs drawn in this frame
    Rectangle pinRect;      // the drawer's pin button in this frame
    Vector2 menuPos;
    bool menuOpening = false;  // the menu opened in this frame
    int menuHover = -1;
    std::vector<Rectangle> menuRects;
    std::string dragPanel;  // panel whose tab was pressed; empty = none
    Vector2 pressPos;       // pointer in pixels at that press
    bool dragging = false;  // the press became a drag

    // Layer 0: regions, strips and splitters; returns a view per region shown.
    std::vector<DockView> Draw(const UI& ui, DockLayout& layout);
    // The open unpinned drawer on layer 20; false (view untouched) when there
    // is nothing to draw.
    bool DrawDrawer(const UI& ui, DockLayout& layout, DockView& view);
    // Layer 40: drag feedback, the drop on release and the context menu.
    void DrawOverlays(const UI& ui, DockLayout& layout);
    void TabStrip(const UI& ui, DockLayout& layout, Region region, Rectangle rect, bool strip);
    // The panel's tab in this frame; zero when it has none.
    Rectangle TabBox(std::string_view name) const;

private:
    // Follows one splitter handle; true when it holds the pointer.
    bool DriveSplitter(const UI& ui, DockLayout& layout, DockLayout::Splitter splitter,
                       std::uint64_t id);
};

}  // namespace quorin::editor::tk
