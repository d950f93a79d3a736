// Region application by priority: each region takes its weight of what the
// regions above it left, per channel.

#include "authoring/generators/regions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "authoring/generators/generator_common.h"

namespace quorin::authoring::generators {
namespace {

using detail::Clamp01;
using detail::IndexCeil;
using detail::IndexFloor;
using detail::Smoothstep;

// Writes a stack of polygon regions into the terrain's material, plant and height grids.
// ApplyRegions checks the request, sorts all regions by priority and visits the lattice samples
// around the selected ones. For each sample inside a selected region it takes every region's
// RegionWeight, deals out shares from the top of the stack down, and blends the grids by them.
// Relief is added to the stored height, with noise from Fbm: four octaves, each at double the
// frequency and half the amplitude of the last, divided by the amplitude total of 1.875.
float Fbm(const core::SceneRegion& region, float x, float z) {
    float sum = 0.0f;
    float total = 0.0f;
    float frequency = 1.0f;
    float amplitude = 1.0f;
    for (std::uint32_t octave = 0; octave < 4; ++octave) {
        const float v = core::TerrainHeightfield::Noise(x / region.scale * frequency,
                                                        z / region.scale * frequency,
                                                        region.seed + 7919u * octave);
        sum = sum + amplitude * (2.0f * v - 1.0f);
        total = total + amplitude;
        frequency = frequency * 2.0f;
        amplitude = amplitude * 0.5f;
    }
    return sum / total;
}

}  // namespace

// Tests the polygon first, then measures the shortest distance to its outline and eases it over
// the transition width. The fade therefore lies wholly inside the polygon, and neighbouring
// regions never bleed outwards.
float RegionWeight(const core::SceneRegion& region, float x, float z) {
    const auto& polygon = region.polygon;
    if (!detail::InsidePolygon(polygon.data(), polygon.size(), x, z)) return 0.0f;
    // A transition of zero means a hard edge; returning here also keeps the division below from
    // dividing by zero.
    if (region.transition <= 0.0f) return 1.0f;
    float d = std::numeric_limits<float>::infinity();
    // Starting at the last point includes the closing edge. The polygon cannot be empty here,
    // because the inside test has already refused that.
    std::size_t previous = polygon.size() - 1;
    for (std::size_t i = 0; i < polygon.size(); previous = i++) {
        float t = 0.0f;
        d = std::min(d, detail::SegmentDistance(x, z, polygon[previous].x, polygon[previous].z,
                                                polygon[i].x, polygon[i].z, t));
    }
    // With a transition of 4 m, a point 1 m from the outline gets 0.25, smoothed to about 0.16,
    // and one at 2 m gets 0.5.
    return Smoothstep(Clamp01(d / region.transition));
}

// Every failure returns before the terrain is touched. The selection decides which samples are
// rewritten, while their values come from the whole stack, so that applying one region still
// respects those above and below it.
Report ApplyRegions(core::Scene& scene, const std::vector<int>& ids, RegionChannels channels) {
    Report report;
    core::Terrain& terrain = scene.terrain;
    if (terrain.heights.empty()) {
        report.Fail("invalid_argument", "O mapa ainda nao tem relevo.");
        return report;
    }
    std::vector<const core::SceneRegion*> selected;
    for (const core::SceneRegion& region : scene.regions) {
        if (ids.empty() || std::find(ids.begin(), ids.end(), region.id) != ids.end()) {
            selected.push_back(&region);
        }
    }
    // One unknown id refuses the whole request, even when the others exist.
    for (int id : ids) {
        const bool found = std::any_of(scene.regions.begin(), scene.regions.end(),
                                       [id](const core::SceneRegion& r) { return r.id == id; });
        if (!found) {
            report.Fail("not_found", "Nenhuma regiao com id " + std::to_string(id) + ".");
            return report;
        }
    }
    // Reached only with an empty id list on a map without regions, since unknown ids have already
    // failed above.
    if (selected.empty()) {
        report.Fail("not_found", "O mapa nao tem regioes.");
        return report;
    }
    for (const core::SceneRegion* region : selected) {
        if (region->generator != detail::GeneratorVersion) {
            report.Fail(
                "unsupported",
                detail::VersionMessage("A regiao " + std::to_string(region->id) + " usa o gerador ",
                                       region->generator));
            return report;
        }
    }

    std::vector<const core::SceneRegion*> sorted;
    for (const core::SceneRegion& region : scene.regions) sorted.push_back(&region);
    // Highest priority first, and the lower id wins a tie. The shares below depend on this order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const core::SceneRegion* a, const core::SceneRegion* b) {
                         if (a->priority != b->priority) return a->priority > b->priority;
                         return a->id < b->id;
                     });

    const int n = terrain.samples;
    const float cell_x = terrain.width / static_cast<float>(n - 1);
    const float cell_z = terrain.depth / static_cast<float>(n - 1);
    const float left = terrain.originX - terrain.width / 2.0f;
    const float top = terrain.originZ - terrain.depth / 2.0f;
    // The box starts inverted, so if no selected region has points it stays that way and the test
    // before the sample loop skips the work.
    float min_x = std::numeric_limits<float>::infinity();
    float min_z = min_x;
    float max_x = -min_x;
    float max_z = -min_x;
    for (const core::SceneRegion* region : selected) {
        for (const core::FeaturePoint& p : region->polygon) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_z = std::min(min_z, p.z);
            max_z = std::max(max_z, p.z);
        }
    }

    bool material = false;
    bool plants = false;
    // Looks at all regions, not just the selected ones, because any of them can hold a share of a
    // touched sample. Grids are created only when the channel is asked for and some region has
    // content for it.
    for (const core::SceneRegion& region : scene.regions) {
        material = material || (channels.material && !region.materials.empty());
        plants = plants || (channels.plants && !region.plants.empty());
    }
    const bool relief = channels.relief;

    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // The grid must exist before the loop takes a pointer to it; this fills in the automatic
    // materials as the base to blend over.
    if (material) detail::EnsureSurfaceWeights(terrain);
    if (plants) {
        for (const core::SceneRegion& region : scene.regions) {
            for (const core::RegionPlant& plant : region.plants) {
                if (plant.species < 0 ||
                    static_cast<std::size_t>(plant.species) >= terrain.species.size()) {
                    continue;
                }
                auto& grid = terrain.species[static_cast<std::size_t>(plant.species)].coverage;
                // A species without a grid starts at zero cover everywhere. Existing grids are
                // kept.
                if (grid.empty()) grid.assign(core::GridVector<float>(count, 0.0f));
            }
        }
    }
    // Each region's material mix, scaled down to sum 1 when it sums to more.
    std::vector<std::array<float, 4>> mixes(sorted.size(), std::array<float, 4>{});
    for (std::size_t r = 0; r < sorted.size(); ++r) {
        std::array<float, 4>& mix = mixes[r];
        for (const core::RegionMaterial& m : sorted[r]->materials) {
            // Repeated entries for one layer add up, and layers outside 0 to 3 are ignored.
            // Weights of 0.9 and 0.6 sum to 1.5 and are scaled to 0.6 and 0.4.
            if (m.layer >= 0 && m.layer < 4) {
                mix[static_cast<std::size_t>(m.layer)] =
                    mix[static_cast<std::size_t>(m.layer)] + m.weight;
            }
        }
        const float total = mix[0] + mix[1] + mix[2] + mix[3];
        if (total > 1.0f) {
            for (float& w : mix) w = w / total;
        }
    }

    if (min_x <= max_x && min_z <= max_z) {
        // The lower bound rounds down and the upper one up, so the window encloses the box; both
        // are clamped to the lattice.
        const int x0 = IndexFloor((min_x - left) / cell_x, n);
        const int x1 = IndexCeil((max_x - left) / cell_x, n);
        const int z0 = IndexFloor((min_z - top) / cell_z, n);
        const int z1 = IndexCeil((max_z - top) / cell_z, n);
        float* heights = terrain.heights.Edit().data();
        std::array<float, 4>* layer_weights = material ? terrain.weights.Edit().data() : nullptr;
        std::vector<float*> densities(terrain.species.size(), nullptr);
        if (plants) {
            for (std::size_t s = 0; s < terrain.species.size(); ++s) {
                // Only grids of the full lattice size are written; others keep a null pointer and
                // are skipped, since the sample index would not fit them.
                if (terrain.species[s].coverage.size() == count) {
                    densities[s] = terrain.species[s].coverage.Edit().data();
                }
            }
        }
        std::vector<float> weight(sorted.size());
        std::vector<float> relief_share(sorted.size());
        std::vector<float> material_share(sorted.size());
        std::vector<float> plants_share(sorted.size());
        for (int iz = z0; iz <= z1; ++iz) {
            const float z = top + static_cast<float>(iz) * cell_z;
            for (int ix = x0; ix <= x1; ++ix) {
                const float x = left + static_cast<float>(ix) * cell_x;
                bool touched = false;
                // The box also holds samples outside every selected polygon, and these must stay
                // untouched even if another region covers them.
                for (const core::SceneRegion* region : selected) {
                    if (RegionWeight(*region, x, z) > 0.0f) {
                        touched = true;
                        break;
                    }
                }
                if (!touched) continue;
                float relief_left = 1.0f;
                float material_left = 1.0f;
                float plants_left = 1.0f;
                for (std::size_t r = 0; r < sorted.size(); ++r) {
                    const float w = RegionWeight(*sorted[r], x, z);
                    // Each region takes its weight of what is left: weights of 0.5 and then 0.8
                    // give shares of 0.5 and 0.4 and leave 0.1. For relief a region takes its
                    // share even when it has no relief of its own, and so flattens the effect of
                    // those below.
                    relief_share[r] = w * relief_left;
                    relief_left = relief_left - relief_share[r];
                    // A region without materials takes no share, so lower regions show through it.
                    // Plants follow the same rule.
                    material_share[r] = sorted[r]->materials.empty() ? 0.0f : w * material_left;
                    material_left = material_left - material_share[r];
                    plants_share[r] = sorted[r]->plants.empty() ? 0.0f : w * plants_left;
                    plants_left = plants_left - plants_share[r];
                }
                ++report.samples;
                const std::size_t k = static_cast<std::size_t>(iz) * static_cast<std::size_t>(n) +
                                      static_cast<std::size_t>(ix);
                if (layer_weights) {
                    std::array<float, 4>& mix = layer_weights[k];
                    for (std::size_t l = 0; l < 4; ++l) {
                        // The stored mix keeps the part no region claimed, and the shares add
                        // their own mixes on top.
                        float value = mix[l] * material_left;
                        for (std::size_t r = 0; r < sorted.size(); ++r) {
                            value = value + material_share[r] * mixes[r][l];
                        }
                        mix[l] = value;
                    }
                }
                if (plants) {
                    for (std::size_t s = 0; s < densities.size(); ++s) {
                        if (!densities[s]) continue;
                        float value = densities[s][k] * plants_left;
                        for (std::size_t r = 0; r < sorted.size(); ++r) {
                            if (!(plants_share[r] > 0.0f)) continue;
                            float cover = 0.0f;
                            for (const core::RegionPlant& plant : sorted[r]->plants) {
                                // The last entry for a species wins. A region with plants that
                                // does not list this species contributes zero cover, which thins
                                // out what was there.
                                if (plant.species == static_cast<int>(s)) cover = plant.cover;
                            }
                            value = value + plants_share[r] * cover;
                        }
                        densities[s][k] = value;
                    }
                }
                if (relief) {
                    float delta = 0.0f;
                    for (std::size_t r = 0; r < sorted.size(); ++r) {
                        const core::SceneRegion& region = *sorted[r];
                        if (!(relief_share[r] > 0.0f)) continue;
                        // Skips the noise when a region would add nothing; an offset alone is
                        // enough to count.
                        if (!(region.amplitude > 0.0f || region.offset != 0.0f)) continue;
                        delta = delta + relief_share[r] *
                                            (region.amplitude * Fbm(region, x, z) + region.offset);
                    }
                    // A sample without a change is not clamped either, so its stored height stays
                    // exactly as it was.
                    if (delta != 0.0f)
                        heights[k] = detail::ClampHeight(terrain, heights[k] + delta);
                }
            }
        }
    }
    // Comes after the last write, and also runs when no sample was touched.
    detail::RenewStamp(terrain);
    report.details = std::to_string(selected.size()) + " regiao(oes) aplicada(s) sobre " +
                     std::to_string(report.samples) + " amostras";
    return report;
}

}  // namespace quorin::authoring::generators
