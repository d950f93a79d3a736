#pragma once
// The window chrome the programs draw themselves: the 30-high title bar with
// the window buttons and the caption area the window is dragged by, the menu
// bar of titles, tool bar buttons and separators, status bar items and
// dividers. Each call draws at once and reports what was clicked. Main thread
// only, between tk::BeginFrame and tk::EndFrame.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace quorin::editor::tk {

struct TitleBarResult {
    bool minimize = false;
    bool fullscreen = false;
    bool close = false;
    Rectangle dragArea;                // free part of the bar in pixels; zero below 40 units
    std::array<Rectangle, 3> buttons;  // minimise, fullscreen, close; zero when not drawn
};

struct MenuBarResult {
    int clicked = -1;   // title pressed this frame
    int switchTo = -1;  // another title under the pointer while a menu is open
};

// The bar is (0, 0, width, 30) in layout units.
TitleBarResult TitleBar(const UI& ui, float width, Texture icon, std::string_view title,
                        const std::vector<std::string>& captions, bool windowButtons,
                        bool fullscreen);
// `open` is the index of the open menu, -1 for none; `rects`, when given,
// receives each title's box.
MenuBarResult MenuBar(const UI& ui, const std::vector<std::string>& titles, int open, float x,
                      float y, float height, std::vector<Rectangle>* rects = nullptr);
// A flat button; an empty label makes it square. `width` receives its width.
bool ToolbarButton(const UI& ui, int icon, std::string_view label, float x, float y, float height,
                   float& width, bool active, bool enabled, std::string_view tooltip);
// Returns the advance, 9.
float ToolbarSeparator(const UI& ui, float x, float y, float height);
// An icon (negative for none) and a text; returns the width taken.
float StatusItem(const UI& ui, float x, float y, float height, int icon, std::string_view text,
                 Color color, std::string_view tooltip);
void StatusDivider(const UI& ui, float x, float y, float height);

}  // namespace quorin::editor::tk
