// Ground heights under a point of the terrain.

#include <algorithm>

#include "core/scene/scene.h"

namespace quorin::core {

float TerrainHeightfield::Height(float x, float z) const {
    const int c = samples;
    if (heights.empty() || c < 2 ||
        heights.size() != static_cast<std::size_t>(c) * static_cast<std::size_t>(c)) {
        return 0.0f;
    }
    const float dx = width / static_cast<float>(c - 1);
    const float dz = depth / static_cast<float>(c - 1);
    const float u = (x - originX + 0.5f * width) / dx;
    const float v = (z - originZ + 0.5f * depth) / dz;
    // Points outside the terrain take the height of the nearest edge.
    auto cell = [&](float t) {
        if (!(t > 0.0f)) return 0;
        if (t >= static_cast<float>(c - 2)) return c - 2;
        return static_cast<int>(t);
    };
    const int i = cell(u);
    const int j = cell(v);
    const float fu = std::clamp(u - static_cast<float>(i), 0.0f, 1.0f);
    const float fv = std::clamp(v - static_cast<float>(j), 0.0f, 1.0f);
    auto h = [&](int col, int row) {
        return heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(c) +
                       static_cast<std::size_t>(col)];
    };
    const float h00 = h(i, j), h10 = h(i + 1, j), h01 = h(i, j + 1), h11 = h(i + 1, j + 1);
    // The cell is cut along its diagonal from (i, j) to (i + 1, j + 1), as the ground mesh is.
    if (fv >= fu) return ((fv - fu) * h01 + (1.0f - fv) * h00) + fu * h11;
    return ((fu - fv) * h10 + (1.0f - fu) * h00) + fv * h11;
}

std::array<float, 4> Terrain::Sample(const SharedGrid<std::array<float, 4>>& grid, float x,
                                     float z, const std::array<float, 4>& fallback) const {
    const int c = samples;
    // A grid that does not match the lattice is treated as absent, never read out of bounds.
    if (grid.empty() || c < 2 ||
        grid.size() != static_cast<std::size_t>(c) * static_cast<std::size_t>(c)) {
        return fallback;
    }
    const float dx = width / static_cast<float>(c - 1);
    const float dz = depth / static_cast<float>(c - 1);
    const float last = static_cast<float>(c - 1);
    const float u = std::clamp((x - originX + 0.5f * width) / dx, 0.0f, last);
    const float v = std::clamp((z - originZ + 0.5f * depth) / dz, 0.0f, last);
    // NaN positions fall to the first cell.
    const int i = std::min(u == u ? static_cast<int>(u) : 0, c - 2);
    const int j = std::min(v == v ? static_cast<int>(v) : 0, c - 2);
    const float fu = u == u ? u - static_cast<float>(i) : 0.0f;
    const float fv = v == v ? v - static_cast<float>(j) : 0.0f;
    auto g = [&](int col, int row) -> const std::array<float, 4>& {
        return grid[static_cast<std::size_t>(row) * static_cast<std::size_t>(c) +
                    static_cast<std::size_t>(col)];
    };
    std::array<float, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        out[k] = (1.0f - fv) * ((1.0f - fu) * g(i, j)[k] + fu * g(i + 1, j)[k]) +
                 fv * ((1.0f - fu) * g(i, j + 1)[k] + fu * g(i + 1, j + 1)[k]);
    }
    return out;
}

}  // namespace quorin::core
