// The sculpting and painting brushes on the common brush frame.

#include "core/scene/terrain_brushes.h"

#include <vector>

namespace quorin::core {

namespace {

// Applies sculpting and painting strokes to grids of samples x samples values. Each stroke hands a
// lambda to Brush, which picks the touched samples, passes height, weight and grid indices, and
// advances the revision afterwards. The sculpting lambdas change the height they are given, while
// the painting ones use the indices to edit a material or coverage grid. Each lambda ends by
// holding the height within the terrain's limits. Noise supplies the repeatable pattern behind
// NoiseBrush.
void ClampHeight(const TerrainHeightfield& hf, float& h) {
    h = std::max(h, hf.minHeight);
    h = std::min(h, hf.maxHeight);
}

// Unsigned arithmetic wraps by definition, so the same input gives the same bits everywhere. The
// shifts fold high bits into low ones; input 0 stays 0.
std::uint32_t Hash(std::uint32_t m) {
    const std::uint32_t p = (m ^ (m >> 13)) * 1274126177u;
    return p ^ (p >> 16);
}

}  // namespace

// Blends hashed values of the four surrounding lattice corners, so the result depends on nothing
// but position and seed.
float TerrainHeightfield::Noise(float x, float z, std::uint32_t seed) {
    const float fx = std::floor(x);
    const float fz = std::floor(z);
    // Taking the floor first, rather than casting directly, keeps the fraction in range for
    // negative input: x = -0.25 gives ix = -1 and ax = 0.75.
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iz = static_cast<std::int32_t>(fz);
    const float ax = x - static_cast<float>(ix);
    const float az = z - static_cast<float>(iz);
    const std::uint32_t n = seed * 144269u + static_cast<std::uint32_t>(ix) * 374761393u +
                            static_cast<std::uint32_t>(iz) * 668265263u;
    constexpr float k = 2.3283064e-10f;
    const float a = static_cast<float>(Hash(n)) * k;
    // Adding a multiplier once more equals hashing ix + 1 or iz + 1, and 1043026656 is the sum of
    // both. Neighbouring cells thus get equal values at shared corners, which keeps the noise
    // continuous.
    const float b = static_cast<float>(Hash(n + 374761393u)) * k;
    const float c = static_cast<float>(Hash(n + 668265263u)) * k;
    const float d = static_cast<float>(Hash(n + 1043026656u)) * k;
    // This curve is flat at 0 and 1, so no crease shows at cell borders; 0.25 becomes 0.15625.
    const float sx = ax * ax * (3.0f - 2.0f * ax);
    const float sz = az * az * (3.0f - 2.0f * az);
    const float r = (a * (1.0f - sx) + b * sx) * (1.0f - sz) + (c * (1.0f - sx) + d * sx) * sz;
    // A corner hash near 2^32 rounds to 1.0 in float; keep the promise of [0, 1).
    return std::min(r, 0.99999994f);
}

void TerrainHeightfield::Raise(float x, float z, float radius, float amount,
                               BrushProfile profile) {
    Brush(x, z, radius, profile, [&](float& h, float w, int, int) {
        // A negative amount lowers the ground. The amount is added anew on every call, so strokes
        // pile up until a height limit stops them.
        h = w * amount + h;
        ClampHeight(*this, h);
    });
}

void TerrainHeightfield::Flatten(float x, float z, float radius, float target, float strength,
                                 BrushProfile profile) {
    Brush(x, z, radius, profile, [&](float& h, float w, int, int) {
        // At full weight, strength 0.5 takes height 2 halfway to target 6, giving 4; strength 1
        // lands on the target.
        h = ((target - h) * strength) * w + h;
        ClampHeight(*this, h);
    });
}

void TerrainHeightfield::Smooth(float x, float z, float radius, float strength,
                                BrushProfile profile) {
    // Brush makes the same checks, but the copy below is taken before Brush runs and needs a valid
    // grid and rectangle itself.
    if (!brush_detail::HasSamples(*this) || !(radius > 0.0f)) return;
    brush_detail::Rect r;
    if (!brush_detail::BrushRect(*this, x, z, radius, r)) return;
    const int c = samples;
    // Neighbours are read as they were before the call.
    const int wi0 = std::max(0, r.firstI - 1), wi1 = std::min(c - 1, r.lastI + 1);
    const int wj0 = std::max(0, r.firstJ - 1), wj1 = std::min(c - 1, r.lastJ + 1);
    const int ww = wi1 - wi0 + 1;
    std::vector<float> copy(static_cast<std::size_t>(ww) * static_cast<std::size_t>(wj1 - wj0 + 1));
    for (int j = wj0; j <= wj1; ++j) {
        for (int i = wi0; i <= wi1; ++i) {
            copy[static_cast<std::size_t>(j - wj0) * static_cast<std::size_t>(ww) +
                 static_cast<std::size_t>(i - wi0)] =
                heights[static_cast<std::size_t>(j) * static_cast<std::size_t>(c) +
                        static_cast<std::size_t>(i)];
        }
    }
    Brush(x, z, radius, profile, [&](float& h, float w, int i, int j) {
        float sum = 0.0f;
        int n = 0;
        const int ni[4] = {i - 1, i + 1, i, i};
        const int nj[4] = {j, j, j - 1, j + 1};
        for (int k = 0; k < 4; ++k) {
            // Neighbours beyond the grid are left out of the mean instead of counting as 0, so a
            // grid corner averages two values.
            if (ni[k] < wi0 || ni[k] > wi1 || nj[k] < wj0 || nj[k] > wj1) continue;
            sum += copy[static_cast<std::size_t>(nj[k] - wj0) * static_cast<std::size_t>(ww) +
                        static_cast<std::size_t>(ni[k] - wi0)];
            ++n;
        }
        if (n > 0) h = ((sum / static_cast<float>(n) - h) * strength) * w + h;
        ClampHeight(*this, h);
    });
}

// Steps are derived from base, not from the height being edited, so repeated strokes pull towards
// the same terraces. Both step and 1 - flat are divisors and must not be zero.
void TerrainHeightfield::Terrace(float x, float z, float radius, float step, float flat,
                                 float strength, const std::vector<float>& base,
                                 BrushProfile profile) {
    const std::size_t c = static_cast<std::size_t>(samples);
    // A base of the wrong size would be read out of bounds.
    if (base.size() != c * c) return;
    Brush(x, z, radius, profile, [&](float& h, float w, int i, int j) {
        const float b = base[static_cast<std::size_t>(j) * c + static_cast<std::size_t>(i)];
        const float q = b / step;
        const float level = std::floor(q) * step;
        // The first flat share of each step stays level and the rest ramps up to the next. With
        // step 2, flat 0.5 and b = 5.5, level is 4, t is 0.5 and target is 5.
        const float t = std::clamp(((b - level) / step - flat) / (1.0f - flat), 0.0f, 1.0f);
        const float target = step * t + level;
        h = ((target - h) * strength) * w + h;
        ClampHeight(*this, h);
    });
}

void Terrain::NoiseBrush(float x, float z, float radius, float amount, BrushProfile profile) {
    const int c = samples;
    const float dx = width / static_cast<float>(c - 1);
    const float dz = depth / static_cast<float>(c - 1);
    const float left = originX - 0.5f * width;
    const float top = originZ - 0.5f * depth;
    Brush(x, z, radius, profile, [&](float& h, float w, int i, int j) {
        const float xi = left + static_cast<float>(i) * dx;
        const float zj = top + static_cast<float>(j) * dz;
        // Sampling by world position fixes the pattern to the ground, so repeated strokes at one
        // place strengthen the same bumps.
        const float coarse = Noise(0.23f * xi, 0.23f * zj, seed);
        const float fine = Noise(0.65f * xi, 0.65f * zj, seed + 1u);
        // Subtracting 0.5 centres the mix, so ground both rises and sinks. Coarse 0.8 and fine 0.4
        // give 0.18 of amount at full weight.
        h = ((fine * 0.3f + 0.7f * coarse) - 0.5f) * amount * w + h;
        ClampHeight(*this, h);
    });
}

void Terrain::Paint(float x, float z, float radius, int layer, float strength, bool erase,
                    BrushProfile profile) {
    // Each cell holds four weights, so a layer index above 3 has no channel even if the layer
    // exists.
    if (!brush_detail::HasSamples(*this) || layer < 0 ||
        layer >= static_cast<int>(layers.size()) || layer > 3 || !(radius > 0.0f)) {
        return;
    }
    const int c = samples;
    const float dx = width / static_cast<float>(c - 1);
    const float dz = depth / static_cast<float>(c - 1);
    const float left = originX - 0.5f * width;
    const float top = originZ - 0.5f * depth;
    const std::size_t count = static_cast<std::size_t>(c) * static_cast<std::size_t>(c);
    if (weights.size() != count) {
        // Unpainted ground keeps its look: start from the automatic material.
        GridVector<std::array<float, 4>> filled(count);
        for (int j = 0; j < c; ++j) {
            for (int i = 0; i < c; ++i) {
                filled[static_cast<std::size_t>(j) * static_cast<std::size_t>(c) +
                       static_cast<std::size_t>(i)] =
                    AutoMaterial(left + static_cast<float>(i) * dx, top + static_cast<float>(j) * dz);
            }
        }
        weights.assign(std::move(filled));
    }
    // Take this reference only after the fill above, which replaces the grid's contents.
    auto& wgrid = weights.Edit();
    Brush(x, z, radius, profile, [&](float& h, float w, int i, int j) {
        const float k = std::clamp(strength * w, 0.0f, 1.0f);
        std::array<float, 4> target{0.0f, 0.0f, 0.0f, 0.0f};
        if (erase) {
            // Erasing blends back to the automatic look for the current heights, not to an earlier
            // painted state.
            target = AutoMaterial(left + static_cast<float>(i) * dx, top + static_cast<float>(j) * dz);
        } else {
            target[static_cast<std::size_t>(layer)] = 1.0f;
        }
        auto& cell = wgrid[static_cast<std::size_t>(j) * static_cast<std::size_t>(c) +
                           static_cast<std::size_t>(i)];
        // All four channels share one k, so weights that sum to 1 still do so: {1, 0, 0, 0}
        // painted on layer 1 with k = 0.25 becomes {0.75, 0.25, 0, 0}.
        for (std::size_t ch = 0; ch < 4; ++ch) cell[ch] = k * (target[ch] - cell[ch]) + cell[ch];
        ClampHeight(*this, h);
    });
}

void Terrain::PaintSpecies(float x, float z, float radius, int index, float strength, bool erase,
                           BrushProfile profile) {
    if (!brush_detail::HasSamples(*this) || index < 0 ||
        index >= static_cast<int>(species.size()) || !(radius > 0.0f)) {
        return;
    }
    const std::size_t c = static_cast<std::size_t>(samples);
    auto& density = species[static_cast<std::size_t>(index)].coverage;
    // Coverage of a missing or wrong size restarts at zero for the whole grid, even when the
    // stroke then misses it.
    if (density.size() != c * c) density.assign(GridVector<float>(c * c, 0.0f));
    auto& grid = density.Edit();
    const float goal = erase ? 0.0f : 1.0f;
    Brush(x, z, radius, profile, [&](float& h, float w, int i, int j) {
        const float k = std::clamp(strength * w, 0.0f, 1.0f);
        float& d = grid[static_cast<std::size_t>(j) * c + static_cast<std::size_t>(i)];
        // With k clamped to [0, 1] the value cannot pass its goal: 0.2 with k = 0.5 becomes 0.6
        // when painting and 0.1 when erasing.
        d = (goal - d) * k + d;
        ClampHeight(*this, h);
    });
}

}  // namespace quorin::core
