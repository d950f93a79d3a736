// Thermal and hydraulic erosion on the brush weights of the sculpting brushes.

#include "core/scene/terrain_erosion.h"

#include <vector>

#include "core/scene/terrain_brushes.h"

namespace quorin::core {

namespace {

// Wears down the height grid in two ways: material slides off slopes steeper than an angle, and
// water drops carry sediment downhill. Both entry points check the grid first, then build a Frame,
// which divides by samples - 1 and turns grid indices into world positions and flat offsets. Brush
// weights limit where material is taken. ThermalErosion gathers changes per pass before applying
// them, while HydraulicErosion edits heights directly, so each drop meets the ground left by
// earlier ones. Both clamp heights and advance the revision once at the end.
struct Frame {
    int c;
    float dx, dz, left, top;
    explicit Frame(const TerrainHeightfield& hf)
        : c(hf.samples),
          dx(hf.width / static_cast<float>(hf.samples - 1)),
          dz(hf.depth / static_cast<float>(hf.samples - 1)),
          left(hf.originX - 0.5f * hf.width),
          top(hf.originZ - 0.5f * hf.depth) {}
    std::size_t Index(int i, int j) const {
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(c) +
               static_cast<std::size_t>(i);
    }
};

// Brush weight at a world position, 0 outside the shape.
float WeightAt(const TerrainHeightfield& hf, float x, float z, float radius, BrushProfile profile,
               float wx, float wz) {
    // Weight reports -1 outside the shape; raising it to 0 lets callers use the result directly as
    // a factor or a probability.
    return std::max(0.0f, brush_detail::Weight(hf, wx - x, wz - z, radius, profile, wx, wz));
}

}  // namespace

void ThermalErosion(Terrain& terrain, float x, float z, float radius, float angle, float strength,
                    BrushProfile profile) {
    if (!brush_detail::HasSamples(terrain) || !(radius > 0.0f) || !(strength > 0.0f)) return;
    brush_detail::Rect r;
    if (!brush_detail::BrushRect(terrain, x, z, radius, r)) return;
    const Frame f(terrain);
    // Between 1 and 89 degrees the tangent stays positive and finite.
    const float a = std::min(89.0f, std::max(angle, 1.0f));
    const float tanA = quorin_libm_tanf((a * 3.1415927f) / 180.0f);
    const int rw = r.lastI - r.firstI + 1;
    // Weights depend on position, not height, so one table serves all eight passes.
    std::vector<float> weight(static_cast<std::size_t>(rw) *
                              static_cast<std::size_t>(r.lastJ - r.firstJ + 1));
    for (int j = r.firstJ; j <= r.lastJ; ++j) {
        for (int i = r.firstI; i <= r.lastI; ++i) {
            const float wx = f.left + static_cast<float>(i) * f.dx;
            const float wz = f.top + static_cast<float>(j) * f.dz;
            weight[static_cast<std::size_t>(j - r.firstJ) * static_cast<std::size_t>(rw) +
                   static_cast<std::size_t>(i - r.firstI)] =
                WeightAt(terrain, x, z, radius, profile, wx, wz);
        }
    }
    // A sample may give to four neighbours, so each transfer is at most a quarter of the excess.
    // At strength 1 and weight 1, an excess of 2 moves 0.5.
    const float rate = std::min(strength, 1.0f) * 0.25f;
    auto& h = terrain.heights.Edit();
    std::vector<float> change(h.size(), 0.0f);
    // Material can land one row outside the brush rectangle, so the rows cleared and applied are
    // widened by one.
    const int row0 = std::max(0, r.firstJ - 1), row1 = std::min(f.c - 1, r.lastJ + 1);
    // Largest height difference between neighbours that stays at rest: at 45 degrees it equals the
    // sample distance.
    const float stepX = f.dx * tanA, stepZ = f.dz * tanA;
    for (int pass = 0; pass < 8; ++pass) {
        // Index(0, row1 + 1) is the end of row1; on the last grid row it equals the vector's size,
        // a valid end position.
        std::fill(change.begin() + static_cast<std::ptrdiff_t>(f.Index(0, row0)),
                  change.begin() + static_cast<std::ptrdiff_t>(f.Index(0, row1 + 1)), 0.0f);
        for (int j = r.firstJ; j <= r.lastJ; ++j) {
            for (int i = r.firstI; i <= r.lastI; ++i) {
                const float w = weight[static_cast<std::size_t>(j - r.firstJ) *
                                           static_cast<std::size_t>(rw) +
                                       static_cast<std::size_t>(i - r.firstI)];
                // Samples of zero weight give nothing away, but they can still receive material
                // from a neighbour.
                if (!(w > 0.0f)) continue;
                const int ni[4] = {i - 1, i + 1, i, i};
                const int nj[4] = {j, j, j - 1, j + 1};
                for (int k = 0; k < 4; ++k) {
                    if (ni[k] < 0 || ni[k] >= f.c || nj[k] < 0 || nj[k] >= f.c) continue;
                    const float excess =
                        (h[f.Index(i, j)] - h[f.Index(ni[k], nj[k])]) - (k < 2 ? stepX : stepZ);
                    if (excess > 0.0f) {
                        const float amount = (excess * rate) * w;
                        // Heights stay unchanged while a pass is gathered, so visiting order does
                        // not favour a direction. Equal amounts leave and arrive, which keeps the
                        // total until clamping.
                        change[f.Index(i, j)] -= amount;
                        change[f.Index(ni[k], nj[k])] += amount;
                    }
                }
            }
        }
        for (std::size_t k = f.Index(0, row0); k < f.Index(0, row1 + 1); ++k) {
            if (change[k] != 0.0f) {
                h[k] = std::min(std::max(change[k] + h[k], terrain.minHeight), terrain.maxHeight);
            }
        }
    }
    terrain.AdvanceRevision();
}

namespace {

// Shares an amount among the four corners of a cell; a negative amount digs. The shares add up to
// 1: fx = 0.25 and fz = 0.5 give 0.375, 0.125, 0.375 and 0.125. The cell needs ix + 1 and iz + 1
// inside the grid.
void Spread(GridVector<float>& h, const Frame& f, int ix, int iz, float fx, float fz, float a) {
    h[f.Index(ix, iz)] = (1.0f - fz) * (a * (1.0f - fx)) + h[f.Index(ix, iz)];
    h[f.Index(ix + 1, iz)] = (1.0f - fz) * (a * fx) + h[f.Index(ix + 1, iz)];
    h[f.Index(ix, iz + 1)] = fz * (a * (1.0f - fx)) + h[f.Index(ix, iz + 1)];
    h[f.Index(ix + 1, iz + 1)] = fz * (a * fx) + h[f.Index(ix + 1, iz + 1)];
}

// The casts act as floor only because callers pass coordinates of at least 0; both must also lie
// below samples - 1.
float Interpolate(const GridVector<float>& h, const Frame& f, float gx, float gz) {
    const int ix = static_cast<int>(gx), iz = static_cast<int>(gz);
    const float fx = gx - static_cast<float>(ix), fz = gz - static_cast<float>(iz);
    const float h00 = h[f.Index(ix, iz)], h10 = h[f.Index(ix + 1, iz)];
    const float h01 = h[f.Index(ix, iz + 1)], h11 = h[f.Index(ix + 1, iz + 1)];
    return h11 * fx * fz +
           ((h00 * (1.0f - fx) * (1.0f - fz) + h10 * fx * (1.0f - fz)) + h01 * (1.0f - fx) * fz);
}

}  // namespace

void HydraulicErosion(Terrain& terrain, float x, float z, float radius, float strength,
                      std::uint32_t seed, BrushProfile profile) {
    if (!brush_detail::HasSamples(terrain) || !(radius > 0.0f) || !(strength > 0.0f)) return;
    const Frame f(terrain);
    const float edge = static_cast<float>(f.c - 1);
    // The generator's state is local, so equal seeds and inputs repeat the same drops.
    std::uint32_t state = seed * 747796405u + 2891336453u;
    auto draw = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds up to
        // 1.
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    };
    auto weight = [&](float g, float gh) {
        return WeightAt(terrain, x, z, radius, profile, f.left + f.dx * g, f.top + f.dz * gh);
    };
    auto& h = terrain.heights.Edit();
    // Strength 0.5 gives 12 drops, 1 or more gives 24, and very small values still give one.
    const long drops = std::max(1L, std::lround(std::min(strength, 1.0f) * 24.0f));
    for (long drop = 0; drop < drops; ++drop) {
        float gx = 0.0f, gz = 0.0f;
        bool started = false;
        for (int attempt = 0; attempt < 16 && !started; ++attempt) {
            const float u = draw();
            const float v = draw();
            // The start is drawn from the square around the brush, from -radius to +radius, then
            // converted to grid units.
            gx = (((x - terrain.originX) - radius) + 0.5f * terrain.width + (u + u) * radius) / f.dx;
            gz = (((z - terrain.originZ) - radius) + 0.5f * terrain.depth + (v + v) * radius) / f.dz;
            // The negated tests also reject NaN. The strict upper bound leaves room for the ix + 1
            // and iz + 1 reads below.
            if (!(gx >= 0.0f) || !(gz >= 0.0f) || gx >= edge || gz >= edge) continue;
            // A start is accepted with a probability equal to its weight, so drops gather where
            // the brush is strong. After 16 failed attempts the drop is skipped.
            started = draw() < weight(gx, gz);
        }
        if (!started) continue;
        float dirX = 0.0f, dirZ = 0.0f, speed = 1.0f, water = 1.0f, sediment = 0.0f;
        for (int step = 0; step < 40; ++step) {
            const int ix = static_cast<int>(gx), iz = static_cast<int>(gz);
            const float fx = gx - static_cast<float>(ix), fz = gz - static_cast<float>(iz);
            const float h00 = h[f.Index(ix, iz)], h10 = h[f.Index(ix + 1, iz)];
            const float h01 = h[f.Index(ix, iz + 1)], h11 = h[f.Index(ix + 1, iz + 1)];
            const float gradX = (h10 - h00) * (1.0f - fz) + (h11 - h01) * fz;
            const float gradZ = (h01 - h00) * (1.0f - fx) + (h11 - h10) * fx;
            // A tenth of the old direction is kept as inertia; the rest follows the downhill
            // gradient.
            dirX = dirX * 0.1f - gradX * 0.9f;
            dirZ = dirZ * 0.1f - gradZ * 0.9f;
            const float len = quorin_libm_hypotf(dirX, dirZ);
            // On level ground there is no direction to normalise, so the drop stops before
            // dividing by a length near zero.
            if (len < 1e-6f) break;
            const float nx = dirX / len + gx, nz = dirZ / len + gz;
            // Leaving here keeps gx and gz at the last accepted position, where the remaining
            // sediment can still be put down.
            if (!(nx >= 0.0f) || !(nz >= 0.0f) || nx >= edge || nz >= edge ||
                weight(nx, nz) <= 0.0f) {
                break;
            }
            const float oldH = h11 * fx * fz + ((h00 * (1.0f - fx) * (1.0f - fz) +
                                                 h10 * fx * (1.0f - fz)) +
                                                h01 * (1.0f - fx) * fz);
            const float dh = Interpolate(h, f, nx, nz) - oldH;
            // Carrying capacity grows with descent, speed and water: dh = -0.5 with both at 1
            // gives 2. Nearly level or rising steps count as a descent of 0.01.
            const float cap = dh <= -0.01f ? ((speed * (-dh)) * water) * 4.0f
                                           : ((0.01f * speed) * water) * 4.0f;
            if (dh > 0.0f) {
                // When the next point is higher, the drop fills the hollow it leaves, by no more
                // than the rise or its load.
                const float d = std::min(sediment, dh);
                sediment -= d;
                Spread(h, f, ix, iz, fx, fz, d);
            } else if (sediment > cap) {
                const float d = (sediment - cap) * 0.3f;
                sediment -= d;
                Spread(h, f, ix, iz, fx, fz, d);
            } else {
                // Digging is limited to the descent and fades with brush weight. For dh = -0.5,
                // cap 2, no load and weight 1, it takes min(0.5, 0.6) = 0.5.
                const float e = std::min(-dh, weight(gx, gz) * ((cap - sediment) * 0.3f));
                sediment += e;
                Spread(h, f, ix, iz, fx, fz, -e);
            }
            water = 0.98f * water;
            // Descent adds speed and a rise removes it; the floor at 0 keeps the root defined.
            speed = std::sqrt(std::max(0.0f, speed * speed - dh * 4.0f));
            gx = nx;
            gz = nz;
        }
        // The remaining load returns to the ground, so apart from rounding a drop only moves
        // material.
        if (sediment != 0.0f) {
            const int ix = static_cast<int>(gx), iz = static_cast<int>(gz);
            Spread(h, f, ix, iz, gx - static_cast<float>(ix), gz - static_cast<float>(iz),
                   sediment);
        }
    }
    // Drops may push heights past the limits while running, so the whole grid is clamped once
    // after the last one.
    for (float& v : h) v = std::min(std::max(v, terrain.minHeight), terrain.maxHeight);
    terrain.AdvanceRevision();
}

}  // namespace quorin::core
