#pragma once
// The log panel's layout: a message shown whole, over as many lines as it
// needs, where the status bar shows only what fits of it. Main thread only.

#include <string>
#include <string_view>
#include <vector>

namespace quorin::editor {

class UI;

// `text` in lines of the regular face no wider than `width` at `size`,
// broken at spaces, and a word longer than a line (a path) broken where it
// stops fitting: every character is on a line, none gives way to an ellipsis.
// One empty line for an empty text.
std::vector<std::string> WrapWhole(const UI& ui, std::string_view text, float width, float size);

// A log row of `lines` lines: 24 units for the first, 17 for each other.
float LogRowHeight(std::size_t lines);

}  // namespace quorin::editor
