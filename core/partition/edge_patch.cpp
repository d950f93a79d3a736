/*
 * Carries edits on a window's outer border over to the cells just outside it. CoverPairs matches
 * density grids by species name, and CollectEdges uses those pairs while it walks the four sides,
 * compares base and edited samples bit by bit, and files each changed one under the outside cells
 * that share its point. ApplyEdge then writes one patch into one cell, translating the window's
 * layer and species order into the cell's own by name. The terrain it gets as `window` must
 * therefore be the edited one the patch was collected from, since weights and densities in a patch
 * carry only positions, not names.
 */
#include "core/partition/edge_patch.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <map>
#include <tuple>
#include <utility>

namespace quorin::core::partition {
namespace {

// Equals the number of weights stored per sample, so a layer's index is also its weight channel.
constexpr std::size_t MaxLayers = 4;
constexpr std::size_t MaxSpecies = 32;

// Comparing bits makes an unchanged NaN count as equal, where == would report it as changed each
// time. In return, 0.0 and -0.0 count as different.
bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SameBits(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    for (std::size_t k = 0; k < 4; ++k) {
        if (!SameBits(a[k], b[k])) return false;
    }
    return true;
}

// Row first, then column: (5, 0) comes before (0, 1). The map in CollectEdges gets its ascending
// output from this.
struct KeyOrder {
    bool operator()(CellKey a, CellKey b) const { return std::tie(a.z, a.x) < std::tie(b.z, b.x); }
};

// The extent is {min x, min z, max x, max z}, and both ends belong to the world.
bool InsideExtent(const WorldManifest& manifest, std::int32_t x, std::int32_t z) {
    return x >= manifest.extent[0] && x <= manifest.extent[2] && z >= manifest.extent[1] &&
           z <= manifest.extent[3];
}

template <class List>
int IndexOfName(const List& list, const std::string& name) {
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].name == name) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

std::vector<CoverPair> CoverPairs(const Terrain& base, const Terrain& edited) {
    std::vector<CoverPair> pairs;
    for (const auto& species : edited.species) {
        CoverPair pair;
        // The pair borrows raw pointers, so both terrains must keep their grids unchanged while
        // the pairs are in use.
        if (!species.coverage.empty()) pair.edited = species.coverage.data();
        const int match = IndexOfName(base.species, species.name);
        if (match >= 0) {
            const auto& other = base.species[static_cast<std::size_t>(match)].coverage;
            if (!other.empty()) pair.base = other.data();
        }
        if (pair.edited != nullptr || pair.base != nullptr) pairs.push_back(pair);
    }
    return pairs;
}

std::array<float, 4> MaterialOf(const Terrain& terrain, int a, int b) {
    const int s = terrain.samples;
    if (!terrain.weights.empty()) {
        return terrain.weights[static_cast<std::size_t>(b) * static_cast<std::size_t>(s) +
                               static_cast<std::size_t>(a)];
    }
    // Counts steps from the low edge: with origin 0, width 512 and 513 samples, a 0 lies at -256
    // and a 256 at 0.
    const float px = (terrain.originX - terrain.width / 2.0f) +
                     static_cast<float>(a) * (terrain.width / static_cast<float>(s - 1));
    const float pz = (terrain.originZ - terrain.depth / 2.0f) +
                     static_cast<float>(b) * (terrain.depth / static_cast<float>(s - 1));
    return terrain.AutoMaterial(px, pz);
}

std::vector<EdgePatch> CollectEdges(const Scene& base, const Scene& edited,
                                    const WindowSpec& window, const WorldManifest& manifest,
                                    const std::vector<CoverPair>& pairs) {
    const int n = window.size;
    const int S = n * CellSteps + 1;
    const Terrain& from = base.terrain;
    const Terrain& to = edited.terrain;
    // When one side stores weights and the other does not, MaterialOf fills in the automatic ones,
    // so the two can still be compared. When neither does, weights are left out of the patch.
    const bool weighted = !from.weights.empty() || !to.weights.empty();
    std::map<CellKey, EdgePatch, KeyOrder> patches;

    auto visit = [&](int a, int b) {
        const std::size_t w =
            static_cast<std::size_t>(b) * static_cast<std::size_t>(S) + static_cast<std::size_t>(a);
        EdgeSample sample;
        bool changed = !SameBits(from.heights[w], to.heights[w]);
        if (weighted) {
            const std::array<float, 4> now = MaterialOf(to, a, b);
            if (!SameBits(MaterialOf(from, a, b), now)) {
                sample.hasWeights = true;
                sample.weights = now;
                changed = true;
            }
        }
        bool coverChanged = false;
        for (const CoverPair& pair : pairs) {
            const float e = pair.edited != nullptr ? pair.edited[w] : 0.0f;
            const float o = pair.base != nullptr ? pair.base[w] : 0.0f;
            if (!SameBits(e, o)) {
                coverChanged = true;
                break;
            }
        }
        if (!changed && !coverChanged) return;
        // The height goes along even if only weights or densities changed, because ApplyEdge
        // writes it for each sample.
        sample.height = to.heights[w];
        // One changed density sends the values of all species, so that an index in `densities` is
        // an index in the window's species list.
        if (coverChanged) {
            sample.densities.reserve(to.species.size());
            for (const auto& species : to.species) {
                sample.densities.push_back(species.coverage.empty() ? 0.0f : species.coverage[w]);
            }
        }

        // A sample on a multiple of 256 lies on a border and belongs to the cells on both sides.
        // With n 3, a 768 gives columns 3 and 2, and a 0 gives 0 and -1. A window corner thus
        // reaches up to three outside cells, the diagonal one included.
        int columns[2] = {a / CellSteps, a / CellSteps - 1};
        int rows[2] = {b / CellSteps, b / CellSteps - 1};
        const int columnCount = a % CellSteps == 0 ? 2 : 1;
        const int rowCount = b % CellSteps == 0 ? 2 : 1;
        for (int ci = 0; ci < columnCount; ++ci) {
            for (int ri = 0; ri < rowCount; ++ri) {
                const int h = columns[ci];
                const int l = rows[ri];
                if (h >= 0 && h < n && l >= 0 && l < n) continue;  // a window cell
                const CellKey key{window.x + h, window.z + l};
                if (!InsideExtent(manifest, key.x, key.z)) continue;
                EdgePatch& patch = patches[key];
                patch.key = key;
                EdgeSample placed = sample;
                // Turns the window column into the neighbour's own: a 0 in column -1 becomes 256,
                // its last, and a 768 in column 3 becomes 0, its first.
                placed.x = a - CellSteps * h;
                placed.z = b - CellSteps * l;
                patch.samples.push_back(std::move(placed));
            }
        }
    };

    for (int b = 0; b < S; ++b) {
        visit(0, b);
        visit(S - 1, b);
    }
    // Starts at 1 and stops before S - 1 because the loop above already visited the corners; a
    // second visit would put them into the patches twice.
    for (int a = 1; a < S - 1; ++a) {
        visit(a, 0);
        visit(a, S - 1);
    }

    std::vector<EdgePatch> out;
    out.reserve(patches.size());
    for (auto& entry : patches) out.push_back(std::move(entry.second));
    return out;
}

bool ApplyEdge(CellData& cell, const EdgePatch& patch, const Terrain& window, std::string& error) {
    Terrain& t = cell.scene.terrain;
    const std::string name = CellName(cell.key);
    // Weight and density grids of another size would be written out of bounds.
    bool gridsFit = t.weights.empty() || t.weights.size() == CellSampleCount;
    for (const auto& species : t.species) {
        gridsFit =
            gridsFit && (species.coverage.empty() || species.coverage.size() == CellSampleCount);
    }
    if (t.samples != CellSamples || t.heights.size() != CellSampleCount || !gridsFit) {
        error = "a celula " + name + " nao tem a grade de uma celula";
        return false;
    }

    bool anyWeights = false;
    bool anyDensities = false;
    for (const EdgeSample& s : patch.samples) {
        anyWeights = anyWeights || s.hasWeights;
        anyDensities = anyDensities || !s.densities.empty();
    }

    // Every refusal of layers and species comes before the first change, so a
    // refused patch leaves the cell exactly as it was.
    std::vector<TerrainSurface::MaterialLayer> layers = t.layers;
    if (anyWeights) {
        for (std::size_t i = 0; i < window.layers.size() && i < MaxLayers; ++i) {
            if (IndexOfName(layers, window.layers[i].name) >= 0) continue;
            bool needed = false;
            for (const EdgeSample& s : patch.samples) {
                if (s.hasWeights && s.weights[i] != 0.0f) needed = true;
            }
            if (!needed) continue;
            if (layers.size() >= MaxLayers) {
                error = "a celula " + name + " ja tem " + std::to_string(MaxLayers) +
                        " camadas e nao a " + window.layers[i].name;
                return false;
            }
            layers.push_back(window.layers[i]);
        }
    }
    std::vector<TerrainVegetation::PlantSpecies> species = t.species;
    if (anyDensities) {
        for (std::size_t i = 0; i < window.species.size(); ++i) {
            if (IndexOfName(species, window.species[i].name) >= 0) continue;
            bool needed = false;
            for (const EdgeSample& s : patch.samples) {
                // A NaN counts as a value, not as nothing.
                if (i < s.densities.size() && !(s.densities[i] == 0.0f)) needed = true;
            }
            if (!needed) continue;
            if (species.size() >= MaxSpecies) {
                error = "a celula " + name + " ja tem " + std::to_string(MaxSpecies) +
                        " especies e nao a " + window.species[i].name;
                return false;
            }
            species.push_back(window.species[i]);
            // The copied species still carries the window's densities, which do not belong to this
            // cell; its grid is created below on the first nonzero value.
            species.back().coverage.clear();
        }
    }
    t.layers = std::move(layers);
    t.species = std::move(species);

    // Weights are stored for the whole cell or not at all, so changing one border sample means
    // storing the rest as well. They get their automatic values, and the loop below then
    // overwrites just the patched ones.
    if (anyWeights && t.weights.empty()) {
        GridVector<std::array<float, 4>> automatic;
        automatic.resize(CellSampleCount);
        const float stepX = t.width / static_cast<float>(CellSteps);
        const float stepZ = t.depth / static_cast<float>(CellSteps);
        const float left = t.originX - t.width / 2.0f;
        const float top = t.originZ - t.depth / 2.0f;
        for (int r = 0; r < CellSamples; ++r) {
            for (int c = 0; c < CellSamples; ++c) {
                automatic[static_cast<std::size_t>(r) * CellSamples + c] = t.AutoMaterial(
                    static_cast<float>(c) * stepX + left, top + stepZ * static_cast<float>(r));
            }
        }
        t.weights.assign(std::move(automatic));
    }

    // Maps a window index to the cell's index, or -1 if the cell lacks that name. If the window
    // has layers A, B and the cell B, A, the map is {1, 0} and weights {0.25, 0.75} are stored as
    // {0.75, 0.25}.
    std::vector<int> layerMap(std::min(window.layers.size(), MaxLayers), -1);
    for (std::size_t i = 0; i < layerMap.size(); ++i) {
        layerMap[i] = IndexOfName(t.layers, window.layers[i].name);
    }
    std::vector<int> speciesMap(window.species.size(), -1);
    for (std::size_t i = 0; i < speciesMap.size(); ++i) {
        speciesMap[i] = IndexOfName(t.species, window.species[i].name);
    }

    bool failed = false;
    for (const EdgeSample& s : patch.samples) {
        if (s.x < 0 || s.x > CellSteps || s.z < 0 || s.z > CellSteps) {
            error = "uma amostra de borda caiu fora da celula " + name;
            failed = true;
            break;
        }
        const std::size_t k =
            static_cast<std::size_t>(s.z) * CellSamples + static_cast<std::size_t>(s.x);
        float h = s.height;
        // The limits are the cell's own: a height of 120 in a cell whose maximum is 100 is stored
        // as 100.
        if (h < t.minHeight) h = t.minHeight;
        if (h > t.maxHeight) h = t.maxHeight;
        t.heights.Set(k, h);
        if (s.hasWeights) {
            // Starts from zero and replaces the whole sample, so a layer that only the cell has
            // ends with weight 0 here.
            std::array<float, 4> weights{0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t i = 0; i < layerMap.size(); ++i) {
                const int m = layerMap[i];
                if (m >= 0 && m < static_cast<int>(MaxLayers))
                    weights[static_cast<std::size_t>(m)] = s.weights[i];
            }
            t.weights.Set(k, weights);
        }
        for (std::size_t i = 0; i < s.densities.size() && i < speciesMap.size(); ++i) {
            const int m = speciesMap[i];
            if (m < 0) continue;
            auto& coverage = t.species[static_cast<std::size_t>(m)].coverage;
            const float value = s.densities[i];
            if (coverage.empty()) {
                // A zero needs no new grid, since an absent one already reads as 0. In an existing
                // grid it must be written, or the old density would remain.
                if (value == 0.0f) continue;
                coverage = SharedGrid<float>(CellSampleCount, 0.0f);
            }
            coverage.Set(k, value);
        }
    }
    // The samples written before a refusal stay; the revision tells every
    // cached view of the old heights that they are stale either way.
    t.AdvanceRevision();
    return !failed;
}

}  // namespace quorin::core::partition
