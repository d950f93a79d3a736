#pragma once
// The sums the properties panel and its tree section lay out and store by,
// kept apart from the drawing so they read (and test) on their own: the count
// text with dots, the panel's two columns, the footer's height, and what a
// tree row stores for the value its field shows.

#include <cstdint>
#include <string>

#include "asset_pipeline/asset_library.h"

namespace quorin::editor {

// The decimal text of `n` with "." between groups of three digits from the
// right (1234567 gives 1.234.567); a minus sign stays in front. The whole
// 64-bit range is taken, the most negative value included.
std::string Dots(std::int64_t n);

// The label and field columns of the panel's body, in layout units.
struct PropertyColumns {
    float inner = 0.0f;    // panel width less the scroll bar's room
    float labelX = 0.0f;   // left edge of the labels and of full-width rows
    float labelW = 0.0f;   // 84 to 140
    float fieldX = 0.0f;   // left edge of the controls
    float fieldW = 0.0f;   // at least 60
    float rowW = 0.0f;     // from labelX to the rows' right edge
};
PropertyColumns ColumnsFor(float panelX, float panelWidth);

// The footer reserved under the scroll area: with a package folder 84 (102
// when compiling is not possible, for the reason under the button); else 40
// or 58, 32 more for a working-folder file's delete button, and 12.
float FooterHeight(bool packageFolder, bool canCompile, bool fileDelete);

// A tree row's field shows its recipe value times `factor`; `shown` is what
// the field holds now. The value stored is shown / factor clamped to lo..hi;
// true when it differs from `stored` (or `stored` is not a number), which
// then takes it.
bool StoreTreeValue(float shown, float factor, float lo, float hi, float& stored);
// The seed row: rounded to the nearest whole number, 0 for a negative one;
// true when it differs from `seed`, which then takes it.
bool StoreTreeSeed(float shown, std::uint32_t& seed);

// Whether an entry's model is on its way: requested or being prepared.
bool EntryArriving(const core::AssetLibrary& library, const core::SceneAsset& entry);

}  // namespace quorin::editor
