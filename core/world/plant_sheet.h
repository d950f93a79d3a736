#pragma once
// The cards of a plant sheet as texture rectangles. Kept in its own unit:
// the image library's card record and the scatter's card record share a
// name, so no unit may see both.

#include <array>
#include <vector>

#include "core/rhi/image.h"

namespace quorin::core {

// Each card as (left, top, right, bottom) in texture coordinates of the sheet.
std::vector<std::array<float, 4>> SheetCardRects(const Image& sheet);

}  // namespace quorin::core
