// The terrain brush stroke: one frame at a time on the document's terrain, in
// place, with the world following every twentieth of a second of stroke time.

#include "studio/terrain/terrain_brush.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/scene/scene_file.h"
#include "core/scene/terrain_brushes.h"
#include "core/scene/terrain_erosion.h"

namespace quorin::editor {

RadiusBounds BrushRadiusBounds(const core::Terrain& terrain) {
    RadiusBounds b;
    const float w = terrain.width, d = terrain.depth;
    b.upper = std::max(14.0f, std::max(w, d) * 0.5f);
    // At least one gap is assumed, so a terrain with no samples or a single one doesn't divide by
    // zero.
    const float gaps = static_cast<float>(std::max(1, terrain.samples - 1));
    // The spacing is taken on each axis and the wider one counts. With 65 samples over 128 by 64 m
    // there are 64 gaps of 2 m and 1 m, so the lower bound is 3 m.
    b.lower = std::max(1.0f, 1.5f * std::max(w / gaps, d / gaps));
    return b;
}

// Weights that already exist are left alone, so repeated calls during a stroke cost one check.
// Fewer than two samples return early, because the spacing below divides by n - 1.
void FillAutomaticWeights(core::Terrain& terrain) {
    const int n = terrain.samples;
    if (n < 2 || !terrain.weights.empty()) return;
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<std::array<float, 4>> filled(count);
    // The origin is the centre of the terrain, so the first sample sits on the left and top edges
    // and sample n - 1 on the opposite ones.
    const float left = terrain.originX - 0.5f * terrain.width;
    const float top = terrain.originZ - 0.5f * terrain.depth;
    const float dx = terrain.width / static_cast<float>(n - 1);
    const float dz = terrain.depth / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
        const float z = top + static_cast<float>(i) * dz;
        for (int j = 0; j < n; ++j) {
            const float x = left + static_cast<float>(j) * dx;
            filled[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                   static_cast<std::size_t>(j)] = terrain.AutoMaterial(x, z);
        }
    }
    terrain.weights = std::move(filled);
}

// Consecutive counts give consecutive seeds on one terrain, and a terrain seed of 0 leaves the
// count itself. Unsigned arithmetic makes the overflow of the product well defined.
std::uint32_t ErosionSeed(int count, std::uint32_t terrainSeed) {
    return static_cast<std::uint32_t>(count) + terrainSeed * 0x9E3779B1u;
}

void TerrainBrushController::Begin(core::SceneDocument& document, const BrushSettings& settings,
                                   Vector3 point, const TerrainEffects& effects) {
    stroke.Begin(document);
    sinceUpdate = 0.0f;
    // After the copy, so that undoing the stroke also undoes the filled weights.
    if (settings.mode == 1 && effects.initializeMaterials) effects.initializeMaterials();
    if (effects.height) {
        // Taken once for the whole stroke: the flatten tool keeps pulling towards this height
        // however far the pointer travels.
        startHeight = effects.height(point.x, point.z);
    } else {
        startHeight = document.scene.terrain.Height(point.x, point.z);
    }
}

// Runs one frame of an open stroke and edits the document's terrain directly. The mode picks
// layer, species or relief; `invert` reaches painting, raise, lower and noise, while the other
// relief tools ignore it.
void TerrainBrushController::Apply(core::SceneDocument& document, const BrushSettings& settings,
                                   Vector3 point, float dt, bool invert,
                                   const TerrainEffects& effects) {
    if (!stroke.open) return;
    const float x = point.x, z = point.z;
    // A negative frame time counts as zero and a long one as a tenth of a second, so a stall of 2
    // s doesn't land as one huge change.
    const float step = std::min(std::max(dt, 0.0f), 0.1f);
    const float work = settings.strength * step;
    // The exponential makes the share independent of the frame rate: two steps of 0.05 s leave the
    // same remainder as one of 0.1 s. Strength 0.5 over 0.1 s gives work 0.05 and a blend of about
    // 0.26.
    const float blend = 1.0f - quorin_libm_expf(-6.0f * work);
    core::Terrain& terrain = document.scene.terrain;
    const int n = terrain.samples;
    const bool hasSamples = n >= 2 && terrain.heights.size() ==
                                          static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const bool positive = settings.radius > 0.0f;
    if (settings.mode == 1) {
        const int layers = static_cast<int>(terrain.layers.size());
        if (hasSamples && settings.layer >= 0 && settings.layer < layers && positive) {
            // The callback given to Begin may be empty, so the weights are filled here too before
            // the layer is painted.
            FillAutomaticWeights(terrain);
            terrain.Paint(x, z, settings.radius, settings.layer, blend, invert, settings.profile);
        }
    } else if (settings.mode == 2) {
        const int count = static_cast<int>(terrain.species.size());
        if (hasSamples && settings.species >= 0 && settings.species < count && positive) {
            auto& coverage = terrain.species[static_cast<std::size_t>(settings.species)].coverage;
            // A species without coverage gets one zero per sample first, matching the height
            // grid's size.
            if (coverage.empty()) {
                coverage = std::vector<float>(
                    static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
            }
            terrain.PaintSpecies(x, z, settings.radius, settings.species, blend, invert,
                                 settings.profile);
        }
    } else {
        // The speed follows the terrain's height range, taken as at least 4 m. A range of 30 m at
        // strength 0.5 over 0.1 s gives 30 * 0.05 / 3 = 0.5 m.
        const float rate = std::max(4.0f, terrain.maxHeight - terrain.minHeight) * work / 3.0f;
        const float r = settings.radius;
        const core::BrushProfile p = settings.profile;
        switch (static_cast<ReliefTool>(settings.tool)) {
            case ReliefTool::Raise:
                terrain.Raise(x, z, r, invert ? -rate : rate, p);
                break;
            case ReliefTool::Lower:
                terrain.Raise(x, z, r, invert ? rate : -rate, p);
                break;
            case ReliefTool::Smooth:
                terrain.Smooth(x, z, r, blend, p);
                break;
            case ReliefTool::Flatten:
                terrain.Flatten(x, z, r, startHeight, blend, p);
                break;
            case ReliefTool::DigWater: {
                core::WaterBody& water = core::EnsureMapWater(document.scene);
                water.enabled = true;
                // The bed is pulled to 0.6 m under the surface: a water level of 5 m digs towards
                // 4.4 m.
                const float target = water.level - 0.6f;
                document.scene.terrain.Flatten(x, z, r, target, blend, p);
                break;
            }
            case ReliefTool::Noise:
                terrain.NoiseBrush(x, z, r, invert ? -rate : rate, p);
                break;
            case ReliefTool::Terrace: {
                const auto& base = stroke.working.terrain.heights;
                // The base heights come from the scene held by the stroke, not from the live
                // terrain, and must match it in size. A step of zero or less does nothing.
                if (settings.terraceStep > 0.0f && base.size() == terrain.heights.size()) {
                    const float sharp = std::clamp(settings.terraceSharpness, 0.0f, 0.95f);
                    // std::clamp lets a NaN through, since its comparisons fail, so NaN is turned
                    // into 0 here.
                    terrain.Terrace(x, z, r, settings.terraceStep, std::isnan(sharp) ? 0.0f : sharp,
                                    blend, base.ToVector(), p);
                }
                break;
            }
            case ReliefTool::Erosion: {
                // Full strength at 60 frames per second gives exactly 1, and longer frames are
                // capped there; strength 0.5 at that rate gives 0.5.
                const float amount = std::min(1.0f, 60.0f * work);
                if (settings.erosion != 0) {
                    // Counted before use, so each hydraulic application gets another seed; Begin
                    // doesn't restart the count.
                    ++erosionCount;
                    core::HydraulicErosion(terrain, x, z, r, amount,
                                           ErosionSeed(erosionCount, terrain.seed), p);
                } else {
                    core::ThermalErosion(terrain, x, z, r, settings.talusAngle, amount, p);
                }
                break;
            }
            default:
                break;  // the ramp and the water level are gestures of their own
        }
    }
    sinceUpdate += step;
    // With frames of 0.02 s the third one reaches 0.06 and updates the world. The excess is
    // dropped, not carried over.
    if (sinceUpdate >= kTerrainFollowSeconds) {
        if (effects.updateTerrain) effects.updateTerrain();
        sinceUpdate = 0.0f;
    }
}

bool TerrainBrushController::End(core::SceneDocument& document, const TerrainEffects& effects) {
    const bool finished = stroke.Finish(document);
    // Brings the world up to date with changes made since the last timed update; skipped when the
    // stroke reports nothing finished.
    if (finished && effects.updateTerrain) effects.updateTerrain();
    return finished;
}

void TerrainBrushController::Drop() { stroke.Drop(); }

}  // namespace quorin::editor
