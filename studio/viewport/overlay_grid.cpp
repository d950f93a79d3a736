#include "studio/viewport/overlay_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/rhi/frame_state.h"
#include "ui/palette.h"

namespace quorin::editor {

namespace {

// Lines of one axis beyond this count are not drawn: a grid that would need
// more has a step too fine for what the view can show.
constexpr long kMaxLinesPerAxis = 2048;

// The world length of one pixel at a point, for one camera and view height:
// what does not depend on the point is worked out once, in the order the
// whole expression would take, so every point gets the same bits as ever.
class PixelScale {
public:
    PixelScale(const Camera3D& camera, int viewHeight) {
        const float h = static_cast<float>(std::max(viewHeight, 1));
        if (camera.projection == CAMERA_ORTHOGRAPHIC) {
            orthographic_ = true;
            size_ = camera.fovy / h;
            return;
        }
        position_ = camera.position;
        d_ = {camera.target.x - camera.position.x, camera.target.y - camera.position.y,
              camera.target.z - camera.position.z};
        l_ = std::sqrt(d_.x * d_.x + d_.y * d_.y + d_.z * d_.z);
        size_ = 2.0f * std::tan(camera.fovy * 0.017453292f * 0.5f) / h;
    }

    float At(Vector3 p) const {
        if (orthographic_) return size_;
        float depth = 0.01f;
        if (l_ > 0.0f) {
            depth = ((p.x - position_.x) * d_.x + (p.y - position_.y) * d_.y +
                     (p.z - position_.z) * d_.z) /
                    l_;
        }
        if (!(depth >= 0.01f)) depth = 0.01f;
        return size_ * depth;
    }
    // A pixel's world length per unit of depth (orthographic: the length).
    float PerUnitDepth() const { return size_; }

private:
    bool orthographic_ = false;
    Vector3 position_, d_;
    float l_ = 0.0f;
    float size_ = 0.0f;
};

struct Sample {
    Vector3 p;
    float opacity;
    float pixel;
};

// How far sample s strays from the straight line between a and b, in units
// where 1 means a third of a pixel of height or 1 % of opacity.
float Deviation(const Sample& a, const Sample& s, const Sample& b, float f) {
    const float opacity = a.opacity + (b.opacity - a.opacity) * f;
    const float y = a.p.y + (b.p.y - a.p.y) * f;
    return std::max(std::fabs(s.opacity - opacity) * 100.0f, std::fabs(s.p.y - y) / s.pixel * 3.0f);
}

// Bit for bit, so a parameter that is not a number still matches itself and
// the two zeros count as a change (which costs only a rebuild).
bool Same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool Same(Vector3 a, Vector3 b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }

}  // namespace

float GridStep(float w, float m) {
    float v;
    if (w > 0.25f) {
        v = std::max(m, w);
    } else if (m > 0.25f) {
        v = m;
    } else {
        return 0.5f;
    }
    if (!std::isfinite(v)) return 0.5f;
    const float p = std::pow(10.0f, std::floor(std::log10(v)));
    const float r = v / p;
    if (r <= 1.0f) return p;
    if (r <= 2.0f) return 2.0f * p;
    if (r <= 5.0f) return 5.0f * p;
    return 10.0f * p;
}

std::vector<GridSegment> BuildGrid(const GridParameters& grid, const core::Terrain& terrain,
                                   const std::function<float(float, float)>& height) {
    std::vector<GridSegment> out;
    BuildGrid(grid, terrain, height, out);
    return out;
}

void BuildGrid(const GridParameters& grid, const core::Terrain& terrain,
               const std::function<float(float, float)>& height, std::vector<GridSegment>& out) {
    out.clear();
    const Vector3 t = grid.target;
    if (!std::isfinite(t.x) || !std::isfinite(t.z) || !(terrain.width > 0.0f) ||
        !(terrain.depth > 0.0f)) {
        return;
    }
    const PixelScale scale(grid.camera, grid.viewHeight);
    const float pixel = scale.At(t);
    const float step = GridStep(32.0f * pixel, std::max(terrain.width, terrain.depth) * 0.0078125f);
    if (!(step > 0.0f) || !std::isfinite(step)) return;
    float radius = std::max(16.0f, 1.5f * grid.orbitDistance);
    if (!std::isfinite(radius)) radius = 16.0f;
    const float xMin = std::max(t.x - radius, terrain.originX - 0.5f * terrain.width);
    const float xMax = std::min(t.x + radius, terrain.originX + 0.5f * terrain.width);
    const float zMin = std::max(t.z - radius, terrain.originZ - 0.5f * terrain.depth);
    const float zMax = std::min(t.z + radius, terrain.originZ + 0.5f * terrain.depth);
    const int side = std::max(terrain.samples - 1, 1);
    const float cell = std::min(terrain.width / static_cast<float>(side),
                                terrain.depth / static_cast<float>(side));
    auto ground = [&](float x, float z) { return (height ? height(x, z) : 0.0f) + 0.035f; };

    // One set of buffers for every line.
    std::vector<Sample> samples;
    std::vector<char> keep;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    auto line = [&](Vector3 a, Vector3 b, long index) {
        const float length = std::hypot(b.x - a.x, b.z - a.z);
        if (!(length > 0.0f)) return;
        const Vector3 mid{0.5f * (a.x + b.x), 0.0f, 0.5f * (a.z + b.z)};
        const float pm = scale.At(mid);
        const float byPixels = std::ceil(length / std::max(pm, 0.0001f) / 12.0f);
        const float byCells = std::ceil(length / std::max(cell, 0.0001f));
        const float smaller = std::min(byPixels, byCells);
        const int n = static_cast<int>(std::clamp(smaller, 1.0f, 384.0f));
        const float base = index == 0 ? 0.65f : (index % 5 == 0 ? 0.3f : 0.16f);
        samples.resize(static_cast<std::size_t>(n) + 1);
        for (int k = 0; k <= n; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(n);
            const float x = a.x + (b.x - a.x) * f, z = a.z + (b.z - a.z) * f;
            Sample& s = samples[static_cast<std::size_t>(k)];
            s.p = {x, ground(x, z), z};
            if (!std::isfinite(s.p.y)) s.p.y = 0.035f;
            const float fade = std::clamp(
                (std::hypot(x - t.x, z - t.z) - 0.65f * radius) / (0.35f * radius), 0.0f, 1.0f);
            s.opacity = (1.0f - fade) * base;
            s.pixel = std::max(scale.At(s.p), 0.0001f);
        }
        keep.assign(samples.size(), grid.simplify ? 0 : 1);
        keep.front() = keep.back() = 1;
        if (grid.simplify) {
            if (smaller > 1.0f) {
                for (std::size_t j = 1; j + 1 < samples.size(); ++j) {
                    if (Deviation(samples[j - 1], samples[j], samples[j + 1], 0.5f) > 1.0f) {
                        keep[j] = 1;
                    }
                }
            }
            runs.clear();
            std::size_t last = 0;
            for (std::size_t j = 1; j < samples.size(); ++j) {
                if (!keep[j]) continue;
                if (j - last > 1) runs.emplace_back(last, j);
                last = j;
            }
            while (!runs.empty()) {
                const auto [lo, hi] = runs.back();
                runs.pop_back();
                float worst = 1.0f;
                std::size_t at = 0;
                for (std::size_t j = lo + 1; j < hi; ++j) {
                    const float f = static_cast<float>(j - lo) / static_cast<float>(hi - lo);
                    const float d = Deviation(samples[lo], samples[j], samples[hi], f);
                    if (d > worst) {
                        worst = d;
                        at = j;
                    }
                }
                if (at == 0) continue;
                keep[at] = 1;
                if (at - lo > 1) runs.emplace_back(lo, at);
                if (hi - at > 1) runs.emplace_back(at, hi);
            }
        }
        const float width = index == 0 ? 1.6f : (index % 5 == 0 ? 1.25f : 1.0f);
        const Color colour = index == 0 ? tk::Accent : tk::Text;
        auto alpha = [&](float o) {
            return static_cast<unsigned char>(std::clamp(o, 0.0f, 1.0f) * 255.0f);
        };
        std::size_t previous = 0;
        for (std::size_t j = 1; j < samples.size(); ++j) {
            if (!keep[j]) continue;
            const Sample& p = samples[previous];
            const Sample& q = samples[j];
            out.push_back({p.p, q.p, width, Color{colour.r, colour.g, colour.b, alpha(p.opacity)},
                           Color{colour.r, colour.g, colour.b, alpha(q.opacity)}});
            previous = j;
        }
    };
    const long ix0 = static_cast<long>(std::ceil(xMin / step));
    const long ix1 = static_cast<long>(std::floor(xMax / step));
    const long iz0 = static_cast<long>(std::ceil(zMin / step));
    const long iz1 = static_cast<long>(std::floor(zMax / step));
    if (ix1 - ix0 > kMaxLinesPerAxis || iz1 - iz0 > kMaxLinesPerAxis) return;
    for (long i = ix0; i <= ix1; ++i) {
        const float x = static_cast<float>(i) * step;
        line({x, 0.0f, zMin}, {x, 0.0f, zMax}, i < 0 ? -i : i);
    }
    for (long i = iz0; i <= iz1; ++i) {
        const float z = static_cast<float>(i) * step;
        line({xMin, 0.0f, z}, {xMax, 0.0f, z}, i < 0 ? -i : i);
    }
}

GridView::GridView(const Matrix& view, const Matrix& projection, const Camera3D& camera,
                   int viewHeight) {
    clip_ = core::rhi::ops::Multiply(view, projection);
    // The drawer offsets a line's quads by pixels of this world length per
    // unit of depth (per unit of nothing when orthographic), and the
    // projection turns that length into clip space by its x and y scales.
    const float perPixel = PixelScale(camera, viewHeight).PerUnitDepth();
    pixelX_ = std::fabs(perPixel * projection.m0);
    pixelY_ = std::fabs(perPixel * projection.m5);
}

bool GridView::Shows(const GridSegment& segment) const {
    const Matrix& m = clip_;
    auto project = [&m](Vector3 q, float out[3]) {
        out[0] = m.m0 * q.x + m.m1 * q.y + m.m2 * q.z + m.m3;
        out[1] = m.m4 * q.x + m.m5 * q.y + m.m6 * q.z + m.m7;
        out[2] = m.m12 * q.x + m.m13 * q.y + m.m14 * q.z + m.m15;
    };
    float a[3], b[3];
    project(segment.a, a);
    project(segment.b, b);
    // An end at or behind the eye, or not a number: the drawer decides.
    if (!(a[2] > 0.0f) || !(b[2] > 0.0f)) return true;
    // The quads reach half the width and a feather pixel beyond the line;
    // two more pixels and a hundredth of the view cover rounding here and in
    // the drawer, so only what is plainly outside is left out.
    const float reach = 0.5f * segment.width + 0.5f + 2.0f;
    const float widths[2] = {1.01f + reach * pixelX_, 1.01f + reach * pixelY_};
    for (int k = 0; k < 2; ++k) {
        const float limitA = widths[k] * a[2];
        const float limitB = widths[k] * b[2];
        if (a[k] > limitA && b[k] > limitB) return false;
        if (a[k] < -limitA && b[k] < -limitB) return false;
    }
    return true;
}

GridCache::TerrainKey GridCache::TerrainKey::Of(const core::Terrain& terrain, const void* ground) {
    TerrainKey key;
    key.width = terrain.width;
    key.depth = terrain.depth;
    key.originX = terrain.originX;
    key.originZ = terrain.originZ;
    key.samples = terrain.samples;
    key.legacyField = terrain.legacyField;
    key.owner = terrain.clock.Owner();
    key.revision = terrain.revision;
    key.ground = ground;
    return key;
}

bool GridCache::TerrainKey::operator==(const TerrainKey& other) const {
    return Same(width, other.width) && Same(depth, other.depth) && Same(originX, other.originX) &&
           Same(originZ, other.originZ) && samples == other.samples &&
           legacyField == other.legacyField && owner == other.owner && revision == other.revision &&
           ground == other.ground;
}

bool GridCache::Current(const GridParameters& grid, const core::Terrain& terrain,
                        const void* ground) const {
    const Camera3D& a = grid.camera;
    const Camera3D& b = grid_.camera;
    const bool sameHeights = heights_.SharesStorageWith(terrain.heights) ||
                             (heights_.empty() && terrain.heights.empty());
    return built_ && Same(grid.target, grid_.target) &&
           Same(grid.orbitDistance, grid_.orbitDistance) && Same(a.position, b.position) &&
           Same(a.target, b.target) && Same(a.up, b.up) && Same(a.fovy, b.fovy) &&
           a.projection == b.projection && grid.viewHeight == grid_.viewHeight &&
           grid.simplify == grid_.simplify && sameHeights &&
           TerrainKey::Of(terrain, ground) == key_;
}

const std::vector<GridSegment>& GridCache::Segments(
    const GridParameters& grid, const core::Terrain& terrain, const void* ground,
    const std::function<float(float, float)>& height) {
    if (Current(grid, terrain, ground)) return segments_;
    BuildGrid(grid, terrain, height, segments_);
    built_ = true;
    grid_ = grid;
    key_ = TerrainKey::Of(terrain, ground);
    heights_ = terrain.heights;
    return segments_;
}

}  // namespace quorin::editor
