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

}  // namespace quorin::core
