#pragma once
// The brush presets file "brushes.settings": a tag line, then one preset a
// line (quoted name, then tool, shape, falloff, radius, strength, terrace step,
// terrace sharpness, erosion and talus angle). Numbers are written and read
// without the C locale. One bad line makes the whole file unreadable.

#include <istream>
#include <string>
#include <vector>

#include "studio/editor_state.h"

namespace quorin::editor {

inline constexpr int kMaxBrushPresets = 16;
inline constexpr int kReliefToolCount = 10;

// Every field within its range and every float finite.
bool ValidBrushPreset(const BrushPreset& preset, int toolCount);
// The whole file text, tag line first, LF line ends.
std::string WriteBrushPresets(const std::vector<BrushPreset>& presets);
// Replaces `out` with the file's presets; false (and `out` empty) when the file
// is unreadable: a wrong tag line, a bad line, a 17th preset or a repeated name.
bool ReadBrushPresets(std::istream& in, int toolCount, std::vector<BrushPreset>& out);

}  // namespace quorin::editor
