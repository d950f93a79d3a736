#pragma once
// Overlay widgets of the kit: popup menus, the combo box whose list is drawn
// later in the frame as a popup menu, and the tooltip. Popups draw on input
// layer 40 and the tooltip on layer 80, after all panels and before the kit's
// frame end, so that they cover the panels and block the pointer below them
// from the next frame on. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "ui/ui.h"

namespace quorin::editor::tk {

// One entry of a popup menu.
struct MenuEntry {
    std::string label;
    std::string detail;      // drawn right aligned (a shortcut)
    bool enabled = true;     // can be highlighted and chosen
    bool ticked = false;     // check mark in the icon column
    bool separator = false;  // a 9-unit line; the other fields are ignored
    bool submenu = false;    // arrow at the right end
    bool heading = false;    // section title, not choosable
    int icon = -1;           // icon column, negative for none
};

struct MenuResult {
    int chosen = -1;         // entry chosen this frame
    bool dismissed = false;  // Escape, or a press outside the menu
    Rectangle rect;          // the menu's box in layout units
};

// Width of the menu: the widest label and detail with their margins, at least `minimum`.
float MenuWidth(const UI& ui, const std::vector<MenuEntry>& entries, float minimum);
// Places the menu at (x, y) inside the limits (0 or less: the canvas), moving
// it left or above y when it would leave them; fills one row box per entry.
Rectangle MenuLayout(const UI& ui, const std::vector<MenuEntry>& entries, float x, float y,
                     float minimum, std::vector<Rectangle>* rects = nullptr,
                     float widthLimit = 0.0f, float heightLimit = 0.0f);
// Draws and runs the menu. The caller keeps `highlighted` and the open state,
// passes `justOpened` in the frame it opened the menu, and closes it when an
// entry was chosen or the menu was dismissed.
MenuResult MenuPopup(const UI& ui, const std::vector<MenuEntry>& entries, float x, float y,
                     float minimum, int& highlighted, bool justOpened,
                     std::vector<Rectangle>* rects = nullptr, float widthLimit = 0.0f,
                     float heightLimit = 0.0f);

// A drop-down choice; its list is drawn by DrawPopups and the choice reaches
// `selected` at the box's next draw. True when the selection changed.
bool ComboBox(const UI& ui, std::uint64_t id, const std::vector<std::string>& labels, int& selected,
              float x, float y, float w, float h, int icon = -1, bool enabled = true,
              const std::string& tooltip = std::string());
bool ComboOpen(const UI& ui, std::uint64_t id);
// Pixel centre of an entry of the open list as last drawn, or (-1, -1).
Vector2 ComboItemPoint(const UI& ui, std::uint64_t id, int index);

// Draws the open combo list; call after the panels, before the tooltip.
void DrawPopups(const UI& ui);
// Draws this frame's tooltip request 0.45 s after the pointer settled on its
// anchor (at once with an injected pointer); call once per frame after the popups.
void DrawTooltip(const UI& ui);

}  // namespace quorin::editor::tk
