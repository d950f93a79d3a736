#pragma once
// Layout pieces of the widget kit: the vertical scroll area, the progress bar
// and the drag handle between panes. Main thread only, between the kit's frame
// begin and end; sizes are layout units.

#include <cstdint>
#include <utility>

#include "core/foundation/math_types.h"
#include "ui/ui.h"

namespace quorin::editor::tk {

// Kept by the caller across frames.
struct ScrollState {
    float scrollTop = 0.0f;      // how far the content is scrolled up
    float contentHeight = 0.0f;  // content height measured in the previous frame
};

// Clamps the offset to the previous frame's content and returns a copy of `ui`
// clipped to the area and shifted up by the offset (whole pixels); draw the
// content through it with its own top at y.
UI BeginScroll(const UI& ui, ScrollState& state, float x, float y, float w, float h);
// Pops the copy's clip, stores the height the content took, scrolls with the
// wheel when the area is hovered (innermost area first) and draws the position bar.
void EndScroll(UI& inner, const UI& outer, ScrollState& state, float x, float y, float w, float h,
               float contentHeight);
// Brings the content span top..bottom into a view `view` high.
void ScrollTo(ScrollState& state, float top, float bottom, float view);
// First and last row (inclusive) of `count` rows `row` high seen from `offset`
// through a view `view` high; (0, -1) when there are none.
std::pair<int, int> VisibleRows(float offset, float view, float row, int count);

// A rounded track with the done part; a negative fraction sweeps a segment
// across every 1.6 s in 0.1 s steps and keeps the program redrawing.
void Progress(const UI& ui, float x, float y, float w, float h, float fraction);

// A pane divider handle: a real press on it holds the router's drag id until
// the button is up. Drawn only while hovered or dragged. True while it is dragged.
bool SplitterHandle(const UI& ui, std::uint64_t id, float x, float y, float w, float h,
                    bool horizontalDivider);

}  // namespace quorin::editor::tk
