#pragma once
// Windows of cells: a square block of n x n cells turned into one ordinary
// scene, so that the editor, validation, undo and the renderer work on a part
// of a large world as on any map. WindowAround and FollowFocus place the
// window; ComposeWindow builds its scene. Splitting it back is window_split.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/partition/cell_key.h"
#include "core/partition/shell_files.h"
#include "core/partition/world_files.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene.h"

namespace quorin::core::partition {

// The cells (x + i, z + j) for 0 <= i, j < size. The window scene covers
// x * 256 - 128 to (x + size) * 256 - 128 on each axis with size * 256 + 1
// samples per side, in world metres.
struct WindowSpec {
    std::int32_t x = 0;     // key x of the first column of cells
    std::int32_t z = 0;     // key z of the first row of cells
    std::int32_t size = 1;  // cells per side, at least 1

    friend bool operator==(const WindowSpec&, const WindowSpec&) = default;
};

// Filled by ComposeWindow, which only adds to it.
struct ComposeReport {
    // Shared border samples at which a cell disagreed with the height the window kept.
    std::int32_t mismatches = 0;
    std::vector<std::string> notes;
};

// A read-only view of a loaded cell, or null when the cell has no data; the
// pointer must stay valid until ComposeWindow returns.
using CellSource = std::function<const CellData*(CellKey)>;

// The window of about n x n cells, never larger than the world, that holds the
// focus in its column and row n / 2, pushed back inside the world at its edges.
WindowSpec WindowAround(const WorldManifest& manifest, float x, float z, std::int32_t n);

// The current window while the focus stays within `margin` metres of its middle
// cell (and the size still fits), else a new WindowAround.
WindowSpec FollowFocus(const WorldManifest& manifest, const WindowSpec& current, float x, float z,
                       std::int32_t n, float margin);

// The first name that two entries of `list` (surface layers or plant species)
// share, or null.
template <class List>
const std::string* FirstSharedName(const List& list) {
    for (std::size_t k = 0; k < list.size(); ++k) {
        for (std::size_t e = 0; e < k; ++e) {
            if (list[e].name == list[k].name) return &list[k].name;
        }
    }
    return nullptr;
}

// The first name that two of the terrain's surface layers or two of its plant
// species share, as a Portuguese sentence ("duas especies ..."), or empty. A
// window reads each cell's layers and species by name, so of two with one
// name the cells would give back only one, with the other's samples.
std::string SharedName(const Terrain& terrain);

// The window scene from the shell, the world features and the window's cells.
// A missing cell leaves flat ground at the base height; on a shared border the
// cell with the lower index wins, and disagreements are counted in `report`.
Scene ComposeWindow(const WorldManifest& manifest, const WorldFeatures& features,
                    const CellSource& cells, const WindowSpec& window, ComposeReport& report);

}  // namespace quorin::core::partition
