#pragma once
// The small controls of the widget kit: check box, toggle switch, segmented
// choice, tab strip, collapsible group header, list row, and the static
// decorations (separator, panel header, property label, hint, notice). Each
// draws at once and reports this frame's interaction; the caller owns every
// value it changes. Main thread only, between the kit's frame begin and end.

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "ui/ui.h"

namespace quorin::editor::tk {

enum class Tone : int { Information = 0, Success = 1, Warning = 2, Error = 3 };

// Look of a tab strip.
enum class TabLook : int { Recessed = 0, TitleBar = 1, Underline = 2 };

// Indices of the tab activated, right-clicked or closed this frame; -1 for none.
struct TabsResult {
    int clicked = -1;
    int rightClicked = -1;
    int closed = -1;
};

// Bits of the row result.
inline constexpr std::uint32_t kRowHovered = 0x1u;
inline constexpr std::uint32_t kRowClicked = 0x100u;
inline constexpr std::uint32_t kRowDoubleClicked = 0x10000u;
inline constexpr std::uint32_t kRowRightClicked = 0x1000000u;

// A 20-unit high check box with its label; true when toggled this frame.
bool Checkbox(const UI& ui, const std::string& label, bool& value, float x, float y, float w,
              bool enabled = true, const std::string& tooltip = std::string());
// A 30 by 16 switch; true when toggled this frame.
bool Toggle(const UI& ui, std::uint64_t id, bool& value, float x, float y, bool enabled = true);
// Equal segments, one per label; true when the selection changed.
bool Segmented(const UI& ui, const std::vector<std::string>& labels, int& selected, float x,
               float y, float w, float h, bool enabled = true);
// A strip of tabs from x, each as wide as its label (at least 60 when room is
// short); stops when the next tab would start within 8 units of the right edge.
// `rects` receives the boxes of the tabs drawn; `icons` gives optional leading icons.
TabsResult Tabs(const UI& ui, const std::vector<std::string>& labels, int current, float x, float y,
                float w, float h, TabLook look, std::vector<Rectangle>* rects = nullptr,
                const std::vector<int>* icons = nullptr, bool closable = false);
// A 26-unit header that opens and closes a group; returns whether it is open.
bool Group(const UI& ui, const std::string& label, float x, float y, float w, bool& open,
           const std::string& trailing = std::string(), int icon = -1);
// A list row; returns the kRow* bits. Two clicks on one row within 0.4 s make
// a double click; the memory restarts after it.
std::uint32_t Row(const UI& ui, std::uint64_t id, float x, float y, float w, float h, bool selected,
                  bool showFocus);
// A one-pixel Seam line.
void Separator(const UI& ui, float x, float y, float w);
// A 26-unit panel title with an optional icon and help text.
void PanelHeader(const UI& ui, const std::string& title, float x, float y, float w, int icon = -1,
                 const std::string& help = std::string());
void PropertyLabel(const UI& ui, const std::string& text, float x, float y, float w, float h,
                   const std::string& tooltip = std::string(), bool enabled = true);
// Wrapped secondary text, 16 units a line; returns the height used.
float Hint(const UI& ui, const std::string& text, float x, float y, float w, Color color);
// A framed message with the tone's icon and colour; returns its height (at least 30).
float Notice(const UI& ui, Tone tone, const std::string& text, float x, float y, float w);
int ToneIcon(Tone tone);
Color ToneColor(Tone tone);

}  // namespace quorin::editor::tk
