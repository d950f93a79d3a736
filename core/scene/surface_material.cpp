// How unpainted ground looks (automatic material) and where plants may grow.

#include <algorithm>
#include <cmath>

#include "core/scene/scene.h"
#include "core/scene/scene_math.h"

namespace quorin::core {

// Works out how ground looks and where plants may stand from the terrain's own data. AutoMaterial
// blends up to four layers by steepness and nearness to water, and Terrain::Paint calls it to seed
// unpainted grids and to erase. PlantCandidates returns only a lattice (origin, step, index
// range), with a spacing floor against huge counts. Both are const and store nothing.
std::array<float, 4> Terrain::AutoMaterial(float x, float z) const {
    std::array<float, 4> out{0.0f, 0.0f, 0.0f, 0.0f};
    int base = -1, slope = -1, shore = -1;
    const int count = std::min(4, static_cast<int>(layers.size()));
    for (int k = 0; k < count; ++k) {
        const int role = layers[static_cast<std::size_t>(k)].role;
        if (role == 1 && base < 0) base = k;
        if (role == 2 && slope < 0) slope = k;
        if (role == 3 && shore < 0) shore = k;
    }
    if (base < 0 && slope < 0 && shore < 0) return out;
    float sw = 0.0f;
    if (slope >= 0) {
        const float x0 = originX - 0.5f * width, x1 = originX + 0.5f * width;
        const float z0 = originZ - 0.5f * depth, z1 = originZ + 0.5f * depth;
        // The shifted coordinates are clamped to the terrain's edges. Inside, the two samples lie
        // 1 apart, so the difference is already rise per unit.
        const float gx = Height(std::min(x1, std::max(x0, x + 0.5f)), z) -
                         Height(std::min(x1, std::max(x0, x - 0.5f)), z);
        const float gz = Height(x, std::min(z1, std::max(z0, z + 0.5f))) -
                         Height(x, std::min(z1, std::max(z0, z - 0.5f)));
        const float g = quorin_libm_hypotf(gx, gz);
        // A gradient of 0.45 or less gives 0, 1.0 gives 0.5, and 1.55 or more gives 1.
        sw = std::clamp((g - 0.45f) / 1.1f, 0.0f, 1.0f);
    }
    float ww = 0.0f;
    if (shore >= 0) {
        const WaterHit hit = WaterAt(x, z);
        if (hit.body != nullptr) {
            const float band =
                hit.body->kind == WaterBody::Sea ? 0.9f * hit.body->swellHeight + 0.4f : 0.4f;
            // With level 2, band 0.4 and height 2.05 this is 0.35 / 0.7 = 0.5. The factor (1 - sw)
            // lets steepness win and keeps sw + ww within 1.
            ww = std::clamp(((hit.level + band) - Height(x, z)) / 0.7f, 0.0f, 1.0f) *
                 (1.0f - sw);
        }
    }
    if (slope >= 0) out[static_cast<std::size_t>(slope)] = sw;
    if (shore >= 0) out[static_cast<std::size_t>(shore)] = ww;
    if (base >= 0) out[static_cast<std::size_t>(base)] = (1.0f - sw) - ww;
    return out;
}

namespace {

std::int32_t RoundCount(float v) {
    // Sizes of valid terrains keep this far below the int range; guard the rest.
    if (!(v > 0.0f)) return 0;
    if (v > 1.0e9f) return 1000000000;
    return static_cast<std::int32_t>(std::lround(v));
}

}  // namespace

PlantLattice Terrain::PlantCandidates() const {
    PlantLattice out;
    const float spacing = 0.56f / std::sqrt(std::max(plantDensity, 0.01f));
    if (legacyField) {
        // The spacing floor keeps n at 447 or less, just under 200000 points in all. Density 1
        // gives 82.88 / 0.56 = 148.
        const std::int32_t n = std::max(1, RoundCount(82.88f / std::max(0.18532531f, spacing)));
        const float step = 82.88f / static_cast<float>(n);
        out.originX = -41.5f;
        out.originZ = -41.5f;
        out.stepX = out.stepZ = step;
        out.countX = out.countZ = n;
        return out;
    }
    if (plantCellSize > 0.0f) {
        const float m = plantCellSize;
        const float s = std::max(std::sqrt(m * m / 200000.0f), spacing);
        // Anchoring at the world origin keeps lattice points in place when the terrain is moved or
        // resized; first indices may be negative.
        out.originX = out.originZ = 0.0f;
        out.stepX = out.stepZ = s;
        out.firstX = static_cast<std::int32_t>(std::floor((originX - 0.5f * width) / s));
        out.firstZ = static_cast<std::int32_t>(std::floor((originZ - 0.5f * depth) / s));
        out.countX = static_cast<std::int32_t>(std::ceil((0.5f * width + originX) / s)) - out.firstX;
        out.countZ = static_cast<std::int32_t>(std::ceil((originZ + 0.5f * depth) / s)) - out.firstZ;
        return out;
    }
    const float s = std::max(std::sqrt(depth * width / 200000.0f), spacing);
    out.countX = std::max(1, RoundCount(width / s));
    out.countZ = std::max(1, RoundCount(depth / s));
    // The step is refitted to the rounded count: width 10 at 0.56 gives 18 cells of about 0.556.
    out.stepX = width / static_cast<float>(out.countX);
    out.stepZ = depth / static_cast<float>(out.countZ);
    out.originX = originX - 0.5f * width;
    out.originZ = originZ - 0.5f * depth;
    return out;
}

}  // namespace quorin::core
