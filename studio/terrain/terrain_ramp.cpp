// The two gesture tools of the relief tab: the ramp joining two ground
// heights across the brush width, and the map water placed at a level. Each is
// one copy of the scene handed to the document as one undo step.

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "studio/terrain/terrain_brush.h"

namespace quorin::editor {

// Turns finished gestures into terrain edits. Ramp copies the scene, raises or lowers the height
// samples around the dragged segment towards the straight slope between its two end heights, and
// returns 0 for a drag too short, 1 when the document takes the copy and 2 when it does not.
// SetWaterLevel does the same copy, edit and apply for the map water. Both set `refused` from the
// validity of the copy before moving it into the document, and both write their out parameter even
// when nothing is applied.
int TerrainBrushController::Ramp(core::SceneDocument& document, Vector3 start, Vector3 end,
                                 float radius, int falloff,
                                 const std::function<float(float, float)>& height, float& length) {
    const float x0 = start.x, z0 = start.z, x1 = end.x, z1 = end.z;
    const float dx = x1 - x0, dz = z1 - z0;
    length = std::hypot(dx, dz);
    const core::Terrain& current = document.scene.terrain;
    const int n = current.samples;
    // At least one gap, so a terrain with 0 or 1 samples does not divide by zero here.
    const float gaps = static_cast<float>(std::max(1, n - 1));
    // A drag must span one and a half cells of the coarser axis and never less than 1. With 101
    // samples over 100 units the limit is 1.5; with 201 samples it would be 0.75 and is raised to
    // 1.
    const float shortest =
        std::max(1.0f, 1.5f * std::max(current.width / gaps, current.depth / gaps));
    // A NaN length (a point off every surface) is as good as no drag at all.
    refused = false;
    if (!(length >= shortest)) return 0;

    core::Scene next = document.scene;
    core::Terrain& t = next.terrain;
    // Both end heights are read before the loop writes any sample, so the ramp cannot feed on its
    // own result.
    const float hEnd = height ? height(x1, z1) : t.Height(x1, z1);
    const float hStart = height ? height(x0, z0) : t.Height(x0, z0);
    // The loop indexes a square grid of n by n, so a height array of another size is left alone.
    const bool hasSamples =
        n >= 2 && t.heights.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    if (hasSamples && radius > 0.0f && std::isfinite(hStart) && std::isfinite(hEnd)) {
        const float W = t.width, D = t.depth, cx = t.originX, cz = t.originZ;
        const float sx = W / gaps, sz = D / gaps;
        const float last = static_cast<float>(n - 1);
        // The bounds are clamped as floats, so only values already inside the grid are cast to
        // int. With depth 100, 101 samples, origin 0, radius 5 and a drag from z 10 to 20, the
        // rows run from 55 to 76.
        auto first = [](float v) { return std::max(0.0f, std::trunc(v)); };
        auto final = [last](float v) { return std::min(last, std::trunc(v) + 1.0f); };
        const float i0 = first((std::min(z0, z1) - cz - radius + D / 2.0f) / sz);
        const float i1 = final((std::max(z0, z1) - cz + radius + D / 2.0f) / sz);
        const float j0 = first((std::min(x0, x1) - cx - radius + W / 2.0f) / sx);
        const float j1 = final((std::max(x0, x1) - cx + radius + W / 2.0f) / sx);
        const float len2 = dx * dx + dz * dz;
        const float half = radius / 2.0f;
        // A drag wholly beside the map gives an empty range, for example first row 125 against
        // last row 100, and the heights are not opened for editing.
        if (i0 <= i1 && j0 <= j1) {
            auto& h = t.heights.Edit();
            for (int i = static_cast<int>(i0); i <= static_cast<int>(i1); ++i) {
                const float z = cz - D / 2.0f + static_cast<float>(i) * sz;
                for (int j = static_cast<int>(j0); j <= static_cast<int>(j1); ++j) {
                    const float x = cx - W / 2.0f + static_cast<float>(j) * sx;
                    // Position of the sample along the drag, 0 at the start and 1 at the end.
                    // Clamping it makes d the distance to the segment, so the ramp has round ends
                    // that keep the end heights.
                    float u = len2 > 0.0f ? ((x - x0) * dx + (z - z0) * dz) / len2 : 0.0f;
                    const float along = std::clamp(u, 0.0f, 1.0f);
                    const float d =
                        quorin_libm_hypotf(x - (x0 + along * dx), z - (z0 + along * dz));
                    if (!(d < radius)) continue;
                    float w = 1.0f;
                    // Full weight up to half the radius, then the falloff over the outer half.
                    // With radius 8 and d 6, u is 0.5: the linear case gives 0.5, the quartic
                    // 0.9375, the hard edge 1 and the cosine 0.5.
                    if (d > half) {
                        u = std::clamp((d - half) / half, 0.0f, 1.0f);
                        switch (falloff) {
                            case 1:
                                w = 1.0f - u;
                                break;
                            case 2:
                                w = 1.0f - u * u * u * u;
                                break;
                            case 3:
                                w = u < 0.98f ? 1.0f : 0.0f;
                                break;
                            default:
                                w = 0.5f + 0.5f * quorin_libm_cosf(3.1415927f * u);
                                break;
                        }
                    }
                    // Fades the edit out near 42 units from the world origin: full weight up to
                    // 40, half at 41, none from 42 on.
                    if (t.legacyField) {
                        w *= std::clamp((42.0f - quorin_libm_hypotf(x, z)) * 0.5f, 0.0f, 1.0f);
                    }
                    float& sample = h[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                                      static_cast<std::size_t>(j)];
                    // With ends at 2 and 6 and along at 0.25 the target is 3; a sample at 1 with
                    // weight 0.5 moves to 2.
                    const float target = hStart + (hEnd - hStart) * along;
                    sample = sample + (target - sample) * w;
                    sample = std::min(t.maxHeight, std::max(t.minHeight, sample));
                }
            }
        }
        t.AdvanceRevision();
    }
    // Told apart from "unchanged" so the person hears why nothing happened.
    refused = !core::Valid(next);
    return document.Apply(std::move(next)) ? 1 : 2;
}

bool TerrainBrushController::SetWaterLevel(core::SceneDocument& document, float level,
                                           float& placed) {
    core::Scene next = document.scene;
    // With limits -10 and 40, a level of 55 is placed at 40. A NaN level lands on minHeight,
    // because std::max keeps its first argument when the comparison fails.
    placed = std::min(next.terrain.maxHeight, std::max(next.terrain.minHeight, level));
    // The reference points into `next`, so it must not be used after the move below.
    core::WaterBody& water = core::EnsureMapWater(next);
    water.enabled = true;
    water.level = placed;
    next.terrain.AdvanceRevision();
    refused = !core::Valid(next);
    return document.Apply(std::move(next));
}

}  // namespace quorin::editor
