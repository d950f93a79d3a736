#include "core/partition/cell_window.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <string>
#include <utility>

namespace quorin::core::partition {
namespace {

constexpr int Side = CellSamples - 1;  // 256 sample steps per cell
constexpr float BorderTolerance = 0.00051f;

float Clamp(float h, float lo, float hi) { return h < lo ? lo : (h > hi ? hi : h); }

std::int32_t FittingSize(const WorldManifest& manifest, std::int32_t n) {
    const std::int32_t wide = manifest.extent[2] - manifest.extent[0] + 1;
    const std::int32_t deep = manifest.extent[3] - manifest.extent[1] + 1;
    std::int32_t size = std::min(n, std::min(wide, deep));
    return size < 1 ? 1 : size;
}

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

struct PresentCell {
    const CellData* data = nullptr;
    int i = 0;
    int j = 0;
    std::vector<int> layerMap;    // cell layer -> window layer or -1
    std::vector<int> speciesMap;  // cell species -> window species or -1
};

// Samples the cell writes into the window: a cell with an index above 0 leaves
// its first row or column to the neighbour with the lower index.
struct OwnedBlock {
    int firstRow;
    int firstColumn;
};

OwnedBlock OwnedBy(const PresentCell& cell) {
    return OwnedBlock{cell.j == 0 ? 0 : 1, cell.i == 0 ? 0 : 1};
}

void CopyHeights(const PresentCell& cell, int S, float lo, float hi, float* window) {
    const float* source = cell.data->scene.terrain.heights.data();
    const OwnedBlock owned = OwnedBy(cell);
    for (int r = owned.firstRow; r <= Side; ++r) {
        float* to = window + static_cast<std::size_t>(cell.j * Side + r) * S + cell.i * Side;
        const float* from = source + static_cast<std::size_t>(r) * CellSamples;
        for (int c = owned.firstColumn; c <= Side; ++c) to[c] = Clamp(from[c], lo, hi);
    }
}

void CopyWeights(const PresentCell& cell, int S, std::array<float, 4>* window,
                 std::vector<unsigned char>& written) {
    const auto* source = cell.data->scene.terrain.weights.data();
    const std::size_t channels = std::min<std::size_t>(4, cell.layerMap.size());
    const OwnedBlock owned = OwnedBy(cell);
    for (int r = owned.firstRow; r <= Side; ++r) {
        const std::size_t row = static_cast<std::size_t>(cell.j * Side + r) * S + cell.i * Side;
        for (int c = owned.firstColumn; c <= Side; ++c) {
            const std::array<float, 4>& from = source[static_cast<std::size_t>(r) * CellSamples + c];
            std::array<float, 4> to{0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t l = 0; l < channels; ++l) {
                const int target = cell.layerMap[l];
                if (target >= 0 && target < 4) to[static_cast<std::size_t>(target)] = from[l];
            }
            window[row + c] = to;
            written[row + c] = 1;
        }
    }
}

void CopyCoverage(const PresentCell& cell, int S, Terrain& terrain) {
    const auto& cellSpecies = cell.data->scene.terrain.species;
    const OwnedBlock owned = OwnedBy(cell);
    for (std::size_t s = 0; s < cellSpecies.size(); ++s) {
        const int target = cell.speciesMap[s];
        if (target < 0 || cellSpecies[s].coverage.empty()) continue;
        const float* source = cellSpecies[s].coverage.data();
        float* window = terrain.species[static_cast<std::size_t>(target)].coverage.Edit().data();
        for (int r = owned.firstRow; r <= Side; ++r) {
            float* to = window + static_cast<std::size_t>(cell.j * Side + r) * S + cell.i * Side;
            const float* from = source + static_cast<std::size_t>(r) * CellSamples;
            for (int c = owned.firstColumn; c <= Side; ++c) to[c] = from[c];
        }
    }
}

// Counts the cell's own border samples (those a lower neighbour owns) that
// disagree with what the window kept; a shared corner is counted once.
std::int32_t BorderMismatches(const PresentCell& cell, int S, float lo, float hi,
                              const float* window) {
    const float* source = cell.data->scene.terrain.heights.data();
    std::int32_t count = 0;
    auto check = [&](int c, int r) {
        const float kept = window[static_cast<std::size_t>(cell.j * Side + r) * S + cell.i * Side + c];
        const float own = Clamp(source[static_cast<std::size_t>(r) * CellSamples + c], lo, hi);
        if (std::abs(kept - own) > BorderTolerance) ++count;
    };
    if (cell.j > 0) {
        for (int c = 0; c <= Side; ++c) check(c, 0);
    }
    if (cell.i > 0) {
        for (int r = cell.j > 0 ? 1 : 0; r <= Side; ++r) check(0, r);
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
    if (current.size != FittingSize(manifest, n)) return WindowAround(manifest, x, z, n);
    const std::int32_t h = current.size / 2;
    const float cx = static_cast<float>(current.x + h) * static_cast<float>(CellMetres);
    const float cz = static_cast<float>(current.z + h) * static_cast<float>(CellMetres);
    const float reach = margin + 128.0f;
    // Written so that a NaN anywhere fails the test and places the window anew.
    if (std::abs(x - cx) <= reach && std::abs(z - cz) <= reach) return current;
    return WindowAround(manifest, x, z, n);
}

Scene ComposeWindow(const WorldManifest& manifest, const WorldFeatures& features,
                    const CellSource& cells, const WindowSpec& window, ComposeReport& report) {
    const int n = window.size;
    const int S = n * Side + 1;
    const std::size_t count = static_cast<std::size_t>(S) * static_cast<std::size_t>(S);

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
    t.originX = static_cast<float>(window.x * CellMetres - 128) + span / 2.0f;
    t.originZ = static_cast<float>(window.z * CellMetres - 128) + span / 2.0f;
    t.bounded = true;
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

    t.weights.clear();
    for (auto& species : t.species) species.coverage.clear();

    std::vector<PresentCell> present;
    present.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const CellData* data = cells(CellKey{window.x + i, window.z + j});
            if (data == nullptr) continue;
            PresentCell cell;
            cell.data = data;
            cell.i = i;
            cell.j = j;
            const Terrain& own = data->scene.terrain;
            for (const auto& layer : own.layers) cell.layerMap.push_back(IndexByName(t.layers, layer.name));
            for (const auto& species : own.species) {
                cell.speciesMap.push_back(IndexByName(t.species, species.name));
            }
            present.push_back(std::move(cell));
        }
    }

    bool anyWeights = false;
    std::vector<bool> speciesCovered(t.species.size(), false);
    for (const PresentCell& cell : present) {
        const Terrain& own = cell.data->scene.terrain;
        if (!own.weights.empty()) anyWeights = true;
        for (std::size_t s = 0; s < own.species.size(); ++s) {
            if (cell.speciesMap[s] >= 0 && !own.species[s].coverage.empty()) {
                speciesCovered[static_cast<std::size_t>(cell.speciesMap[s])] = true;
            }
        }
    }

    GridVector<float> heights;
    heights.resize(count);
    std::fill(heights.begin(), heights.end(), base);
    GridVector<std::array<float, 4>> weights;
    std::vector<unsigned char> written;
    if (anyWeights) {
        weights.resize(count);
        std::fill(weights.begin(), weights.end(), std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f});
        written.assign(count, 0);
    }
    for (std::size_t s = 0; s < t.species.size(); ++s) {
        if (speciesCovered[s]) t.species[s].coverage = SharedGrid<float>(count, 0.0f);
    }

    for (const PresentCell& cell : present) {
        CopyHeights(cell, S, lo, hi, heights.data());
        if (anyWeights && !cell.data->scene.terrain.weights.empty()) {
            CopyWeights(cell, S, weights.data(), written);
        }
        CopyCoverage(cell, S, t);
    }

    for (const PresentCell& cell : present) {
        report.mismatches += BorderMismatches(cell, S, lo, hi, heights.data());
    }
    if (report.mismatches > 0) {
        report.notes.push_back(std::to_string(report.mismatches) +
                               " amostras de borda nao batiam com a da celula vizinha; valeu a da "
                               "celula de menor indice.");
    }

    t.heights.assign(std::move(heights));
    if (anyWeights) {
        // Automatic weights read the finished ground, so they come after every height.
        const float left = t.originX - t.width / 2.0f;
        const float top = t.originZ - t.depth / 2.0f;
        const float stepX = t.width / static_cast<float>(S - 1);
        const float stepZ = t.depth / static_cast<float>(S - 1);
        for (int b = 0; b < S; ++b) {
            for (int a = 0; a < S; ++a) {
                const std::size_t w = static_cast<std::size_t>(b) * S + a;
                if (written[w]) continue;
                weights[w] = t.AutoMaterial(left + static_cast<float>(a) * stepX,
                                            top + static_cast<float>(b) * stepZ);
            }
        }
        t.weights.assign(std::move(weights));
    }

    std::vector<int> shown;
    for (const PresentCell& cell : present) {
        const Scene& own = cell.data->scene;
        const float dx = static_cast<float>(cell.data->key.x * CellMetres);
        const float dz = static_cast<float>(cell.data->key.z * CellMetres);
        for (const SceneObject& object : own.objects) {
            scene.objects.push_back(object);
            if (object.parent == 0) {
                scene.objects.back().x += dx;
                scene.objects.back().z += dz;
            }
            shown.push_back(object.id);
        }
        scene.buildings.insert(scene.buildings.end(), own.buildings.begin(), own.buildings.end());
        scene.joints.insert(scene.joints.end(), own.joints.begin(), own.joints.end());
    }
    std::sort(shown.begin(), shown.end());
    auto isShown = [&](int id) { return std::binary_search(shown.begin(), shown.end(), id); };
    for (const SceneJoint& joint : features.joints) {
        if (isShown(joint.a) && (joint.b == 0 || isShown(joint.b))) scene.joints.push_back(joint);
    }

    auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
    std::stable_sort(scene.objects.begin(), scene.objects.end(), byId);
    std::stable_sort(scene.joints.begin(), scene.joints.end(), byId);
    std::stable_sort(scene.buildings.begin(), scene.buildings.end(), byId);

    t.AdvanceRevision();
    return scene;
}

}  // namespace quorin::core::partition
