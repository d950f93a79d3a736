/*
 * Builds one continuous scene from a square block of world cells. WindowAround and FollowFocus
 * choose the block; ComposeWindow then fetches its cells, merges their ground samples into shared
 * grids and gathers their objects, buildings and joints. Neighbouring cells both store the samples
 * on their common border, so a fixed ownership rule decides which copy is written, and differing
 * copies are counted in the report. Layers and species are matched between cell and window by
 * name, not by position, which is why SharedName looks for names used twice.
 */
#include "core/partition/cell_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

namespace quorin::core::partition {
namespace {

// Largest height difference at a shared border sample that still counts as agreement.
constexpr float BorderTolerance = 0.00051f;

float Clamp(float h, float lo, float hi) { return h < lo ? lo : (h > hi ? hi : h); }

// Limits the window to the shorter side of the world, so it stays square and fits inside the
// extent; the result is at least 1. With an extent 10 cells wide and 4 deep, a request for 7 gives
// 4.
std::int32_t FittingSize(const WorldManifest& manifest, std::int32_t n) {
    const std::int32_t wide = manifest.extent[2] - manifest.extent[0] + 1;
    const std::int32_t deep = manifest.extent[3] - manifest.extent[1] + 1;
    std::int32_t size = std::min(n, std::min(wide, deep));
    return size < 1 ? 1 : size;
}

// Puts the key in the middle of the window, then slides the window back inside lo .. hi. Key 10
// with size 3 in 0 .. 10 starts at 9, is pulled to 8 and covers 8 .. 10. The last clamp cannot
// push it below lo because FittingSize keeps the size within the extent.
std::int32_t PlaceAxis(std::int32_t key, std::int32_t size, std::int32_t lo, std::int32_t hi) {
    // Keys from CellAt stay within +-1e6, so this never overflows.
    std::int32_t first = key - size / 2;
    first = std::max(first, lo);
    first = std::min(first, hi - size + 1);
    return first;
}

// Index of the first layer or species called `name`, or -1.
template <class List>
int IndexByName(const List& list, const std::string& name) {
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].name == name) return static_cast<int>(k);
    }
    return -1;
}

// One cell of the window, with its data or without (null).
struct Slot {
    // Borrowed from the cell source and read until ComposeWindow returns; the slot does not own
    // it.
    const CellData* data = nullptr;
    int i = 0;
    int j = 0;
    // For each window weight channel, the cell channel that fills it, or -1 for 0.
    std::array<int, 4> channelFrom{-1, -1, -1, -1};
    // For each window species, the cell species whose densities fill it, or -1.
    std::vector<int> speciesFrom;
};

// Calls row(window index, cell index, count, window column, window row) for
// each row of samples the cell writes. A cell with an index above 0 leaves its
// first row or column to the neighbour with the lower index, so the blocks of
// all the window's cells cover every window sample exactly once.
template <class RowFunction>
void ForOwnedRows(const Slot& slot, int S, RowFunction&& row) {
    // With two cells per side the window has 513 columns: the cell at i = 0 writes columns 0 ..
    // 256, and the one at i = 1 skips its own column 0 and writes 257 .. 512. Rows follow the same
    // rule with j.
    const int r0 = slot.j == 0 ? 0 : 1;
    const int c0 = slot.i == 0 ? 0 : 1;
    const int a0 = slot.i * CellSteps + c0;
    for (int r = r0; r <= CellSteps; ++r) {
        const int b = slot.j * CellSteps + r;
        const std::size_t w = static_cast<std::size_t>(b) * static_cast<std::size_t>(S) +
                              static_cast<std::size_t>(a0);
        const std::size_t k =
            static_cast<std::size_t>(r) * CellSamples + static_cast<std::size_t>(c0);
        row(w, k, static_cast<std::size_t>(CellSamples - c0), a0, b);
    }
}

// A cell without data becomes flat ground at the base height. Otherwise the cell must hold a full
// block of CellSamples by CellSamples heights, which are clamped to the window's range while
// copying.
void CopyHeights(const Slot& slot, int S, float lo, float hi, float base, float* window) {
    if (slot.data == nullptr) {
        ForOwnedRows(slot, S, [&](std::size_t w, std::size_t, std::size_t count, int, int) {
            std::fill_n(window + w, count, base);
        });
        return;
    }
    const float* source = slot.data->scene.terrain.heights.data();
    ForOwnedRows(slot, S, [&](std::size_t w, std::size_t k, std::size_t count, int, int) {
        for (std::size_t c = 0; c < count; ++c) window[w + c] = Clamp(source[k + c], lo, hi);
    });
}

// The slot must have data with weights; ComposeWindow checks this before calling.
void CopyWeights(const Slot& slot, int S, std::array<float, 4>* window) {
    const std::array<float, 4>* source = slot.data->scene.terrain.weights.data();
    // When all four channels already line up, whole rows can be copied. A cell with fewer than
    // four matched layers has a -1 in the map and takes the path below, which writes 0 to the
    // unmatched channels.
    if (slot.channelFrom == std::array<int, 4>{0, 1, 2, 3}) {
        ForOwnedRows(slot, S, [&](std::size_t w, std::size_t k, std::size_t count, int, int) {
            std::copy_n(source + k, count, window + w);
        });
        return;
    }
    const std::array<int, 4> from = slot.channelFrom;
    ForOwnedRows(slot, S, [&](std::size_t w, std::size_t k, std::size_t count, int, int) {
        for (std::size_t c = 0; c < count; ++c) {
            const std::array<float, 4>& cell = source[k + c];
            std::array<float, 4>& to = window[w + c];
            for (std::size_t ch = 0; ch < 4; ++ch) {
                to[ch] = from[ch] >= 0 ? cell[static_cast<std::size_t>(from[ch])] : 0.0f;
            }
        }
    });
}

void CopyCoverage(const Slot& slot, int S, std::size_t species, float* window) {
    // Zero density is written both for a cell without data and for one that lacks this species,
    // because the window's grid needs a value at each sample.
    const int from = slot.data == nullptr ? -1 : slot.speciesFrom[species];
    if (from < 0) {
        ForOwnedRows(slot, S, [&](std::size_t w, std::size_t, std::size_t count, int, int) {
            std::fill_n(window + w, count, 0.0f);
        });
        return;
    }
    const float* source =
        slot.data->scene.terrain.species[static_cast<std::size_t>(from)].coverage.data();
    ForOwnedRows(slot, S, [&](std::size_t w, std::size_t k, std::size_t count, int, int) {
        std::copy_n(source + k, count, window + w);
    });
}

// Counts the cell's own border samples (those a lower neighbour owns) that
// disagree with what the window kept; a shared corner is counted once.
std::int32_t BorderMismatches(const Slot& cell, int S, float lo, float hi, const float* window) {
    const float* source = cell.data->scene.terrain.heights.data();
    std::int32_t count = 0;
    // Compares the cell's sample (c, r) with the one the window kept at the same place. The cell's
    // value is clamped first, as the window's were, so heights outside the range do not count as
    // differences.
    auto check = [&](int c, int r) {
        const float kept =
            window[static_cast<std::size_t>(cell.j * CellSteps + r) * S + cell.i * CellSteps + c];
        const float own = Clamp(source[static_cast<std::size_t>(r) * CellSamples + c], lo, hi);
        if (std::abs(kept - own) > BorderTolerance) ++count;
    };
    if (cell.j > 0) {
        for (int c = 0; c <= CellSteps; ++c) check(c, 0);
    }
    // The row loop above has already checked the corner when j > 0, so the column starts at 1. A
    // cell with neighbours on both lower sides checks 257 + 256 = 513 samples.
    if (cell.i > 0) {
        for (int r = cell.j > 0 ? 1 : 0; r <= CellSteps; ++r) check(0, r);
    }
    return count;
}

}  // namespace

WindowSpec WindowAround(const WorldManifest& manifest, float x, float z, std::int32_t n) {
    const std::int32_t size = FittingSize(manifest, n);
    const CellKey focus = CellAt(x, z);
    WindowSpec out;
    out.x = PlaceAxis(focus.x, size, manifest.extent[0], manifest.extent[2]);
    out.z = PlaceAxis(focus.z, size, manifest.extent[1], manifest.extent[3]);
    out.size = size;
    return out;
}

WindowSpec FollowFocus(const WorldManifest& manifest, const WindowSpec& current, float x, float z,
                       std::int32_t n, float margin) {
    // A changed window size, or an extent that no longer fits the old one, places the window anew
    // whatever the distance.
    if (current.size != FittingSize(manifest, n)) return WindowAround(manifest, x, z, n);
    // For an even size this is the cell just past the middle, the same one in which PlaceAxis puts
    // the focus.
    const std::int32_t h = current.size / 2;
    const float cx = static_cast<float>(current.x + h) * static_cast<float>(CellMetres);
    const float cz = static_cast<float>(current.z + h) * static_cast<float>(CellMetres);
    // Half a cell plus the margin, so small movements back and forth over a cell border do not
    // switch windows. A window starting at column 4 with size 3 has its middle cell centred at x =
    // 1280; with a margin of 32 it is kept while x lies in 1120 .. 1440.
    const float reach = margin + 128.0f;
    // Written so that a NaN anywhere fails the test and places the window anew.
    if (std::abs(x - cx) <= reach && std::abs(z - cz) <= reach) return current;
    return WindowAround(manifest, x, z, n);
}

// Returns a message about the first repeated name, layers before species, or an empty string when
// the names are distinct. IndexByName stops at the first match, so a second entry with the same
// name could not be reached when cells are matched to the window.
std::string SharedName(const Terrain& terrain) {
    if (const std::string* name = FirstSharedName(terrain.layers)) {
        return "duas camadas do terreno se chamam \"" + *name +
               "\"; num mundo em celulas cada camada precisa de um nome proprio";
    }
    if (const std::string* name = FirstSharedName(terrain.species)) {
        return "duas especies de planta se chamam \"" + *name +
               "\"; num mundo em celulas cada especie precisa de um nome proprio";
    }
    return {};
}

// The order of the passes matters: all slots are mapped first, then heights, coverage, weights and
// finally objects. Pointers returned by `cells` must stay valid together until the function
// returns, and a null one means a cell without data. Mismatches are added to what `report` already
// holds.
Scene ComposeWindow(const WorldManifest& manifest, const WorldFeatures& features,
                    const CellSource& cells, const WindowSpec& window, ComposeReport& report) {
    const int n = window.size;
    // Adjacent cells share their border samples, so three cells per side give 769 samples, not
    // 771.
    const int S = n * CellSteps + 1;
    const std::size_t count = static_cast<std::size_t>(S) * static_cast<std::size_t>(S);

    // The shell supplies the remaining scene settings and the window's lists of layers and
    // species. Its objects, joints and buildings are dropped here and filled from the cells and
    // features below.
    Scene scene = features.shell;
    scene.objects.clear();
    scene.joints.clear();
    scene.buildings.clear();
    scene.nextId = manifest.nextId;
    scene.objectLimit = MaxWindowObjects;

    Terrain& t = scene.terrain;
    const float span = static_cast<float>(n * CellMetres);
    t.legacyField = false;
    t.width = span;
    t.depth = span;
    t.samples = S;
    // The origin is the centre of the window. A window starting at column -1 with three cells has
    // its left edge at -384 and a span of 768, so its origin is 0.
    t.originX = static_cast<float>(window.x * CellMetres - 128) + span / 2.0f;
    t.originZ = static_cast<float>(window.z * CellMetres - 128) + span / 2.0f;
    t.bounded = true;
    // The bounds describe the whole world, not the window; an extent of -32 .. 31 gives -8320 ..
    // 8064.
    t.boundsMinX = static_cast<float>(manifest.extent[0] * CellMetres - 128);
    t.boundsMinZ = static_cast<float>(manifest.extent[1] * CellMetres - 128);
    t.boundsMaxX = static_cast<float>(manifest.extent[2] * CellMetres + 128);
    t.boundsMaxZ = static_cast<float>(manifest.extent[3] * CellMetres + 128);
    t.plantCellSize = static_cast<float>(CellMetres);

    float lo = 0.0f;
    float hi = 0.0f;
    RangeHeights(manifest.minHeight, manifest.maxHeight, lo, hi);
    t.minHeight = lo;
    t.maxHeight = hi;
    const float base = Clamp(manifest.baseHeight, manifest.minHeight, manifest.maxHeight);
    t.skirt = true;
    t.skirtHeight = base;

    t.bodies = features.water;
    scene.waterfalls = features.waterfalls;
    scene.roads = features.roads;
    scene.regions = features.regions;
    scene.scatters = features.scatters;
    scene.scattered = features.scattered;

    // Samples from the shell would not fit the new grid. A species that no cell covers keeps its
    // empty coverage, as does the weight grid when no cell brings weights.
    t.weights.clear();
    for (auto& species : t.species) species.coverage.clear();

    std::vector<Slot> slots;
    slots.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    bool anyWeights = false;
    std::vector<bool> speciesCovered(t.species.size(), false);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            Slot slot;
            slot.i = i;
            slot.j = j;
            slot.data = cells(CellKey{window.x + i, window.z + j});
            slot.speciesFrom.assign(t.species.size(), -1);
            if (slot.data != nullptr) {
                const Terrain& own = slot.data->scene.terrain;
                // A sample has four weights, so only the first four layers of a cell can have a
                // channel, and the same limit applies to the window's index below. If the cell
                // lists "b", "a" and the window "a", "b", channelFrom becomes {1, 0, -1, -1}.
                const std::size_t channels = std::min<std::size_t>(4, own.layers.size());
                for (std::size_t l = 0; l < channels; ++l) {
                    const int m = IndexByName(t.layers, own.layers[l].name);
                    if (m >= 0 && m < 4)
                        slot.channelFrom[static_cast<std::size_t>(m)] = static_cast<int>(l);
                }
                for (std::size_t s = 0; s < own.species.size(); ++s) {
                    const int m = IndexByName(t.species, own.species[s].name);
                    // A species unknown to the window, or one without densities, leaves its entry
                    // at -1, and CopyCoverage writes zeros.
                    if (m < 0 || own.species[s].coverage.empty()) continue;
                    slot.speciesFrom[static_cast<std::size_t>(m)] = static_cast<int>(s);
                    speciesCovered[static_cast<std::size_t>(m)] = true;
                }
                if (!own.weights.empty()) anyWeights = true;
            }
            slots.push_back(std::move(slot));
        }
    }

    GridVector<float> heights;
    heights.resize(count);
    for (const Slot& slot : slots) CopyHeights(slot, S, lo, hi, base, heights.data());
    // Runs after all heights are written, because each check reads samples that belong to a
    // neighbouring cell.
    for (const Slot& slot : slots) {
        if (slot.data != nullptr)
            report.mismatches += BorderMismatches(slot, S, lo, hi, heights.data());
    }
    if (report.mismatches > 0) {
        report.notes.push_back(std::to_string(report.mismatches) +
                               " amostras de borda nao batiam com a da celula vizinha; valeu a da "
                               "celula de menor indice.");
    }
    t.heights.assign(std::move(heights));

    for (std::size_t s = 0; s < t.species.size(); ++s) {
        if (!speciesCovered[s]) continue;
        GridVector<float> coverage;
        coverage.resize(count);
        for (const Slot& slot : slots) CopyCoverage(slot, S, s, coverage.data());
        t.species[s].coverage.assign(std::move(coverage));
    }

    if (anyWeights) {
        GridVector<std::array<float, 4>> weights;
        weights.resize(count);
        // Automatic weights read the finished ground, so they come after every height.
        const float left = t.originX - t.width / 2.0f;
        const float top = t.originZ - t.depth / 2.0f;
        const float stepX = t.width / static_cast<float>(S - 1);
        const float stepZ = t.depth / static_cast<float>(S - 1);
        // Once one cell has weights, the grid must be filled everywhere. Cells with no weights, or
        // no data at all, get the terrain's automatic material at each sample they own.
        for (const Slot& slot : slots) {
            if (slot.data != nullptr && !slot.data->scene.terrain.weights.empty()) {
                CopyWeights(slot, S, weights.data());
                continue;
            }
            ForOwnedRows(slot, S, [&](std::size_t w, std::size_t, std::size_t run, int a0, int b) {
                const float pz = top + static_cast<float>(b) * stepZ;
                for (std::size_t c = 0; c < run; ++c) {
                    const float px = left + static_cast<float>(a0 + static_cast<int>(c)) * stepX;
                    weights[w + c] = t.AutoMaterial(px, pz);
                }
            });
        }
        t.weights.assign(std::move(weights));
    }

    std::vector<int> shown;
    for (const Slot& slot : slots) {
        if (slot.data == nullptr) continue;
        const Scene& own = slot.data->scene;
        // Cell coordinates are measured from the cell's centre, so the shift is the key times 256:
        // an object at x = 10 in column 3 lands at 778.
        const float dx = static_cast<float>((window.x + slot.i) * CellMetres);
        const float dz = static_cast<float>((window.z + slot.j) * CellMetres);
        for (const SceneObject& object : own.objects) {
            scene.objects.push_back(object);
            // Only objects without a parent are shifted. A child keeps its stored position;
            // shifting it as well would apply the cell's offset twice if it follows its parent.
            if (object.parent == 0) {
                scene.objects.back().x += dx;
                scene.objects.back().z += dz;
            }
            shown.push_back(object.id);
        }
        scene.buildings.insert(scene.buildings.end(), own.buildings.begin(), own.buildings.end());
        scene.joints.insert(scene.joints.end(), own.joints.begin(), own.joints.end());
    }
    // The binary search in isShown needs the ids sorted.
    std::sort(shown.begin(), shown.end());
    auto isShown = [&](int id) { return std::binary_search(shown.begin(), shown.end(), id); };
    for (const SceneJoint& joint : features.joints) {
        // A joint from the features is kept only if the objects it names are in the window; a `b`
        // of 0 names no object and passes without a lookup.
        if (isShown(joint.a) && (joint.b == 0 || isShown(joint.b))) scene.joints.push_back(joint);
    }

    // Sorting by id makes the order independent of where each cell sits in the window. The sort is
    // stable, so entries with equal ids stay in the order they were gathered, row by row.
    auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
    std::stable_sort(scene.objects.begin(), scene.objects.end(), byId);
    std::stable_sort(scene.joints.begin(), scene.joints.end(), byId);
    std::stable_sort(scene.buildings.begin(), scene.buildings.end(), byId);

    // Comes last, after the final change to the terrain's heights, coverage and weights.
    t.AdvanceRevision();
    return scene;
}

}  // namespace quorin::core::partition
