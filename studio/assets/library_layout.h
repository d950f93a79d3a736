#pragma once
// The content panel's geometry and texts that do not need a frame: the two
// layout forms, the breadcrumb trail and how much of it fits, the header's
// slider place, the thumbnail grid, the empty views, the tile tooltips, the
// drag tag and the recycle confirmation. Pure functions; the panel draws with
// them and the suites check them directly.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::editor {

// The regions of the panel for a width, a height and an open name bar.
struct LibraryLayout {
    bool narrow = false;       // below 560: two header rows, no folder column
    float header = 36.0f;      // header height
    float columnWidth = 0.0f;  // folder column; 0 in the narrow form
    float top = 36.0f;         // content top T
    float left = 0.0f;         // content left L
    float width = 0.0f;        // content width W
    float bottomY = 0.0f;      // the bottom line's top
    float viewHeight = 1.0f;   // content view height H
};
LibraryLayout LayOutLibrary(float width, float height, bool nameBarOpen);

// One element of the breadcrumb trail.
struct Crumb {
    std::string label;
    std::string folder;  // library-relative path; empty for the root and the fixed rows
    int category = 0;    // 0 root, 1 "Favoritos", 2 "Recentes", -1 a folder
};
// The trail for a category index and its category-list text: "Conteúdo",
// then the fixed row or one crumb per level of the folder path.
std::vector<Crumb> BreadcrumbTrail(int category, const std::string& categoryText);
// How many crumbs to drop from the front so the rest fits `available`, given
// each crumb's need (text + 12) and the leading "…"'s need; the last crumb
// always stays.
std::size_t CrumbsDropped(const std::vector<float>& needs, float available, float ellipsisNeed);

// The thumbnail-size slider's x and width: wide, the fixed place left of the
// view buttons; narrow, what room the second header row leaves after `R`.
std::pair<float, float> SizeSliderPlace(bool narrow, float panelWidth, float R);

// Thumbnail tiles: picture height round(0.75 s), tile height picture + 26,
// and the columns a view `width` wide holds (at least one).
float ThumbnailPictureHeight(float size);
float ThumbnailTileHeight(float size);
int ThumbnailColumns(float width, float size);
// The first and last filtered positions the grid may show at a scroll, clamped
// to `count`; (0, -1) when none.
std::pair<int, int> ThumbnailRange(float scroll, float viewHeight, float size, int columns,
                                   int count);
// The grid's content height: rows × (tile + 8) − 8 + 16, or 0 with no assets.
float ThumbnailContentHeight(int count, int columns, float size);

// The list view's column places from its left and width.
struct ListColumns {
    float typeX = 0.0f, folderX = 0.0f, stateX = 0.0f;
    bool showType = false, showFolder = false;
};
ListColumns LibraryListColumns(float left, float width);

// The empty content view's icon, title and hint, first case that holds.
struct EmptyView {
    int icon = 10;
    const char* title = "";
    const char* hint = "";
};
EmptyView LibraryEmptyView(bool filtersOn, bool searching, int category);

// A tile's readiness for the tooltip and the state column.
enum class TileState { Ready, Loading, Unavailable };
// The tooltip over a tile (not over its star).
std::string AssetTileTip(const std::string& name, TileState state);
// The state column's word.
const char* TileStateWord(TileState state);

// The drag tag: one asset's name, or the count; then the target's name.
// `target` is -1 none, 1 "Favoritos", other values a folder named `folder`.
std::string DragTagText(const std::string* singleName, std::size_t count, int target,
                        const std::string& folder);

// The first recycle click's sentence for a selection and the placements of
// its assets on the open map.
std::string RecycleArmText(std::size_t count, std::size_t placements);
// The desktop's trash as the texts name it ("Lixeira do Windows", "Lixeira do Linux").
const char* TrashName();
// Armed while the first click is at least 0 and less than 4 s ago.
bool RecycleArmed(double armedAt, double now);

}  // namespace quorin::editor
