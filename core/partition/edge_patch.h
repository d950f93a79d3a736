#pragma once
// Shared-edge patches. The outer border samples of a window are also border
// samples of the cells just outside it; when an edit changes them, those
// neighbours must take the same values or the ground tears along the window's
// edge. A split collects the changed border samples per neighbour, and the
// caller applies each patch to its copy of that neighbour with ApplyEdge.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/partition/cell_key.h"
#include "core/partition/cell_window.h"
#include "core/partition/world_files.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene.h"

namespace quorin::core::partition {

struct EdgeSample {
    std::int32_t x = 0;  // column in the target cell, 0 .. 256
    std::int32_t z = 0;  // row in the target cell, 0 .. 256
    float height = 0.0f;
    bool hasWeights = false;  // `weights` changed and must be applied
    // The window's weights at the sample (stored or automatic), in its layer order.
    std::array<float, 4> weights{0.0f, 0.0f, 0.0f, 0.0f};
    // One value per species of the window when a density changed; else empty.
    std::vector<float> densities;
};

struct EdgePatch {
    CellKey key;                      // a neighbour outside the window and inside the world
    std::vector<EdgeSample> samples;  // in the order the window border was visited
};

// The density grids of one species of the edited window and of the base
// window's species with the same name; null where a side has none (read as 0).
struct CoverPair {
    const float* edited = nullptr;
    const float* base = nullptr;
};

// Pairs for every species of the edited window that has densities on either side.
std::vector<CoverPair> CoverPairs(const Terrain& base, const Terrain& edited);

// The surface weights of sample (a, b): the stored ones, or the automatic
// weights at the sample's position when the terrain stores none.
std::array<float, 4> MaterialOf(const Terrain& terrain, int a, int b);

// The changed samples of the window's outer border, one patch per neighbour
// cell inside the world, ascending by key (z, then x). Both scenes must have
// the window's grid.
std::vector<EdgePatch> CollectEdges(const Scene& base, const Scene& edited,
                                    const WindowSpec& window, const WorldManifest& manifest,
                                    const std::vector<CoverPair>& pairs);

// Applies a patch to the neighbour cell. Layers and species the patch needs are
// added before any sample is written, so a refusal there leaves the heights as
// they were. False with `error` replaced on refusal.
bool ApplyEdge(CellData& cell, const EdgePatch& patch, const Terrain& window, std::string& error);

}  // namespace quorin::core::partition
