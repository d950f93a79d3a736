#pragma once
// The brush frame shared by the sculpting, painting and erosion brushes: which
// samples a brush touches and with what weight.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/scene/scene.h"
#include "core/scene/scene_math.h"

namespace quorin::core {

namespace brush_detail {

// Weight of a normalised distance t in [0, 1] before the legacy fade.
inline float Falloff(std::int32_t falloff, float t) {
    switch (falloff) {
        case 1: return 1.0f - t;
        case 2: return 1.0f - ((t * t) * t) * t;
        case 3: return t < 0.98f ? 1.0f : 0.0f;
        default: return 0.5f * quorin_libm_cosf(3.1415927f * t) + 0.5f;
    }
}

// Old round maps fade every brush out between 40 m and 42 m from the origin.
inline float LegacyFade(float wx, float wz) {
    return std::clamp((42.0f - quorin_libm_hypotf(wx, wz)) * 0.5f, 0.0f, 1.0f);
}

// Brush weight of the offset (dx, dz) from the centre, -1 outside the shape
// (a sample inside may still weigh 0); `wx`, `wz` is the world position for the
// legacy fade.
inline float Weight(const TerrainHeightfield& hf, float dx, float dz, float radius,
                    BrushProfile profile, float wx, float wz) {
    float t;
    if (profile.shape == 1 || profile.shape == 2) {
        const float e = profile.shape == 1 ? std::max(std::fabs(dz), std::fabs(dx))
                                           : std::fabs(dx) + std::fabs(dz);
        if (e >= radius) return -1.0f;
        t = e / radius;
    } else {
        if (dx * dx + dz * dz >= radius * radius) return -1.0f;
        const float d = quorin_libm_hypotf(dx, dz);
        if (d >= radius) return -1.0f;
        t = d / radius;
        if (profile.shape == 3) t = std::min(1.0f, std::fabs(t - 0.6f) / 0.4f);
    }
    t = std::clamp(t, 0.0f, 1.0f);
    float w = Falloff(profile.falloff, t);
    if (hf.legacyField) w *= LegacyFade(wx, wz);
    return w;
}

// Sample rectangle of a brush; false when it misses the grid.
struct Rect {
    int firstI = 0, lastI = -1, firstJ = 0, lastJ = -1;
};

inline bool BrushRect(const TerrainHeightfield& hf, float x, float z, float radius, Rect& out) {
    const int c = hf.samples;
    const float dx = hf.width / static_cast<float>(c - 1);
    const float dz = hf.depth / static_cast<float>(c - 1);
    auto lo = [](float v) { return std::max(0.0f, std::trunc(v)); };
    auto hi = [c](float v) { return std::min(static_cast<float>(c - 1), std::trunc(v) + 1.0f); };
    const float fi = lo((x - hf.originX - radius + 0.5f * hf.width) / dx);
    const float li = hi((x - hf.originX + radius + 0.5f * hf.width) / dx);
    const float fj = lo((z - hf.originZ - radius + 0.5f * hf.depth) / dz);
    const float lj = hi((z - hf.originZ + radius + 0.5f * hf.depth) / dz);
    // NaN or a rectangle beyond the grid: nothing to do.
    if (!(fi <= li) || !(fj <= lj)) return false;
    out.firstI = static_cast<int>(fi);
    out.lastI = static_cast<int>(li);
    out.firstJ = static_cast<int>(fj);
    out.lastJ = static_cast<int>(lj);
    return true;
}

inline bool HasSamples(const TerrainHeightfield& hf) {
    const int c = hf.samples;
    return c >= 2 && !hf.heights.empty() &&
           hf.heights.size() == static_cast<std::size_t>(c) * static_cast<std::size_t>(c);
}

}  // namespace brush_detail

template <class Apply>
void TerrainHeightfield::Brush(float x, float z, float radius, BrushProfile profile,
                               Apply&& apply) {
    if (!brush_detail::HasSamples(*this) || !(radius > 0.0f)) return;
    brush_detail::Rect r;
    if (!brush_detail::BrushRect(*this, x, z, radius, r)) return;
    const int c = samples;
    const float dx = width / static_cast<float>(c - 1);
    const float dz = depth / static_cast<float>(c - 1);
    const float left = originX - 0.5f * width;
    const float top = originZ - 0.5f * depth;
    const bool round = !(profile.shape == 1 || profile.shape == 2);
    auto& h = heights.Edit();
    for (int j = r.firstJ; j <= r.lastJ; ++j) {
        const float wz = top + static_cast<float>(j) * dz;
        const float oz = wz - z;
        int first = r.firstI, last = r.lastI;
        if (round) {
            const float s2 = radius * radius - oz * oz;
            if (!(s2 > 0.0f)) continue;
            const float s = std::sqrt(s2);
            const float cf = static_cast<float>(c);
            first = std::max(first, static_cast<int>(
                                        std::clamp(std::ceil((x - s - left) / dx), -1.0f, cf)));
            last = std::min(last, static_cast<int>(
                                      std::clamp(std::floor((x + s - left) / dx), -1.0f, cf)));
            if (first > last) continue;
        }
        for (int i = first; i <= last; ++i) {
            const float wx = left + static_cast<float>(i) * dx;
            const float w = brush_detail::Weight(*this, wx - x, oz, radius, profile, wx, wz);
            if (w < 0.0f) continue;
            apply(h[static_cast<std::size_t>(j) * static_cast<std::size_t>(c) +
                    static_cast<std::size_t>(i)],
                  w, i, j);
        }
    }
    AdvanceRevision();
}

}  // namespace quorin::core
