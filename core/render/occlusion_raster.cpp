/*
 * Turns occluder triangles into a grid of nearness values and answers whether a screen rectangle
 * lies behind them on every pixel it touches. RenderTriangles brings corners to clip space, drops
 * unusable or culled triangles, clips the rest and passes each polygon to FillPolygon, which keeps
 * the nearest value per pixel. SetResolution has to succeed first, since a width of zero makes
 * drawing do nothing and tests answer false. Drawing only marks the tile summary stale;
 * RectOccluded, though const, rebuilds it before reading.
 */
#include "core/render/occlusion_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorin::core {

namespace {

// Pixel centres this close (in pixels) outside an edge still count as covered:
// clipping computes the shared edge of two neighbours along separate paths,
// and centres lying exactly on it must not fall between them.
constexpr double kEdgeTolerance = 1e-6;
// Stored nearness is pulled this much towards "far", so that rounding in the
// transform can never bring an occluder nearer than it is.
constexpr double kNearnessShrink = 1.0 - 1.0 / 4096.0;
// Rectangles are widened by this many pixels before choosing the pixels they touch.
constexpr double kRectMargin = 1.0 / 64.0;
// Each plane adds at most one corner to a convex polygon, hence 3 + 5 = 8.
constexpr int kMaxPolygon = 8;  // a triangle clipped by five planes

// Signed distance of a clip-space point (x, y, w) to plane p: inside when >= 0.
double PlaneDistance(const double* v, int plane, double nearW) {
    // Planes 1 to 4 are left, right, bottom and top. With x = 3 and w = 2, plane 2 gives -1:
    // outside on the right.
    switch (plane) {
        case 0:
            return v[2] - nearW;
        case 1:
            return v[2] + v[0];
        case 2:
            return v[2] - v[0];
        case 3:
            return v[2] + v[1];
        default:
            return v[2] - v[1];
    }
}

}  // namespace

bool OcclusionRaster::SetResolution(int width, int height) {
    if (width < 1 || height < 1 || width > 4096 || height > 4096) return false;
    width_ = width;
    height_ = height;
    // Rounds up, so 180 rows make 23 tiles and the last one covers only 4 rows.
    tilesX_ = (width + kTile - 1) / kTile;
    tilesY_ = (height + kTile - 1) / kTile;
    depth_.assign(static_cast<std::size_t>(width) * height, 0.0f);
    tileFar_.assign(static_cast<std::size_t>(tilesX_) * tilesY_, 0.0f);
    tilesStale_ = false;
    return true;
}

void OcclusionRaster::SetNearClip(float nearW) {
    // Zero, negative and non-finite values are ignored; a positive near plane keeps w above zero
    // for the later divisions.
    if (nearW > 0.0f && std::isfinite(nearW)) near_ = nearW;
}

void OcclusionRaster::Clear() {
    std::fill(depth_.begin(), depth_.end(), 0.0f);
    // Zero is the right summary of an empty tile, so no refresh is due.
    std::fill(tileFar_.begin(), tileFar_.end(), 0.0f);
    tilesStale_ = false;
}

void OcclusionRaster::RenderTriangles(const float* vertices, const unsigned* indices, int count,
                                      const float* m, bool cullClockwise) {
    if (width_ == 0 || vertices == nullptr || indices == nullptr || count <= 0) return;
    for (int t = 0; t < count; ++t) {
        double clip[3][3];  // x, y, w; depth along z is not needed
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            // Widened before the multiplication so that large indices do not wrap. The index must
            // lie inside the vertex array, whose length is not passed.
            const float* p = vertices + static_cast<std::size_t>(indices[3 * t + k]) * 3;
            const double x = p[0], y = p[1], z = p[2];
            clip[k][0] = m[0] * x + m[4] * y + m[8] * z + m[12];
            clip[k][1] = m[1] * x + m[5] * y + m[9] * z + m[13];
            clip[k][2] = m[3] * x + m[7] * y + m[11] * z + m[15];
            finite = finite && std::isfinite(clip[k][0]) && std::isfinite(clip[k][1]) &&
                     std::isfinite(clip[k][2]);
        }
        if (!finite) continue;

        // Orientation of the visible part, whatever its w: the sign of the
        // homogeneous determinant (positive is counter-clockwise on screen).
        const double(*v)[3] = clip;
        // Corners (0, 0, 1), (1, 0, 1) and (0, 1, 1) give 1 and count as counter-clockwise.
        const double det = v[0][0] * (v[1][1] * v[2][2] - v[2][1] * v[1][2]) -
                           v[0][1] * (v[1][0] * v[2][2] - v[2][0] * v[1][2]) +
                           v[0][2] * (v[1][0] * v[2][1] - v[2][0] * v[1][1]);
        // Zero means the triangle is seen edge-on or has no area, and the plane below divides by
        // it.
        if (!(det != 0.0) || !std::isfinite(det)) continue;
        const bool clockwise = det < 0.0;
        if (clockwise && cullClockwise) continue;

        // 1/w is affine over the screen: 1/w = a nx + b ny + c solves
        // a x_i + b y_i + c w_i = 1 for the three vertices.
        const double da = (v[1][1] * v[2][2] - v[2][1] * v[1][2]) - v[0][1] * (v[2][2] - v[1][2]) +
                          v[0][2] * (v[2][1] - v[1][1]);
        const double db = v[0][0] * (v[2][2] - v[1][2]) - (v[1][0] * v[2][2] - v[2][0] * v[1][2]) +
                          v[0][2] * (v[1][0] - v[2][0]);
        const double dc = v[0][0] * (v[1][1] - v[2][1]) - v[0][1] * (v[1][0] - v[2][0]) +
                          (v[1][0] * v[2][1] - v[2][0] * v[1][1]);
        const double plane[3] = {da / det, db / det, dc / det};

        // Clip against the near plane and the four sides.
        double polyA[kMaxPolygon + 1][3];
        double polyB[kMaxPolygon + 1][3];
        double(*in)[3] = polyA;
        double(*out)[3] = polyB;
        int n = 3;
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) in[k][c] = v[k][c];
        for (int p = 0; p < 5 && n >= 3; ++p) {
            bool allInside = true;
            for (int k = 0; k < n; ++k)
                allInside = allInside && PlaneDistance(in[k], p, near_) >= 0;
            // The two buffers swap roles only after a plane that cuts; otherwise the input stays
            // in place.
            if (allInside) continue;
            int m2 = 0;
            for (int k = 0; k < n; ++k) {
                const double* a = in[k];
                const double* b = in[(k + 1) % n];
                const double fa = PlaneDistance(a, p, near_);
                const double fb = PlaneDistance(b, p, near_);
                if (fa >= 0 && m2 < kMaxPolygon) {
                    for (int c = 0; c < 3; ++c) out[m2][c] = a[c];
                    ++m2;
                }
                if ((fa >= 0) != (fb >= 0) && m2 < kMaxPolygon) {
                    // Share of the way from a to b where the distance reaches zero: fa = 3 and fb
                    // = -1 give 0.75. One distance is negative and the other is not, so the
                    // divisor cannot be zero.
                    const double s = fa / (fa - fb);
                    for (int c = 0; c < 3; ++c) out[m2][c] = a[c] + (b[c] - a[c]) * s;
                    ++m2;
                }
            }
            n = m2;
            std::swap(in, out);
        }
        if (n < 3) continue;

        // To pixels: x right, y up, row 0 at the bottom.
        double screen[kMaxPolygon][3];
        for (int k = 0; k < n; ++k) {
            const double w = in[k][2];
            screen[k][0] = (in[k][0] / w + 1.0) * 0.5 * width_;
            screen[k][1] = (in[k][1] / w + 1.0) * 0.5 * height_;
            screen[k][2] = 1.0 / w;
        }
        // The plane in pixel coordinates: nx = 2 sx / width - 1.
        const double pa = plane[0] * 2.0 / width_;
        const double pb = plane[1] * 2.0 / height_;
        const double pc = plane[2] - plane[0] - plane[1];
        const double planePixels[3] = {pa, pb, pc};
        FillPolygon(screen, n, clockwise, planePixels);
    }
    tilesStale_ = true;
}

void OcclusionRaster::FillPolygon(const double (*poly)[3], int count, bool clockwise,
                                  const double* plane) {
    double edgeA[kMaxPolygon], edgeB[kMaxPolygon], edgeC[kMaxPolygon];
    int edges = 0;
    double yLow = poly[0][1], yHigh = poly[0][1];
    double nearLow = poly[0][2], nearHigh = poly[0][2];
    for (int k = 0; k < count; ++k) {
        const double* p0 = poly[k];
        const double* p1 = poly[(k + 1) % count];
        yLow = std::min(yLow, p0[1]);
        yHigh = std::max(yHigh, p0[1]);
        nearLow = std::min(nearLow, p0[2]);
        nearHigh = std::max(nearHigh, p0[2]);
        // (a, b) points to the left of the edge, which is inside for counter-clockwise corners;
        // for clockwise ones it is negated to match.
        double a = -(p1[1] - p0[1]);
        double b = p1[0] - p0[0];
        // Clipping can repeat a corner that lies exactly on a plane, leaving an edge with no
        // direction.
        if (a == 0.0 && b == 0.0) continue;
        if (clockwise) {
            a = -a;
            b = -b;
        }
        edgeA[edges] = a;
        edgeB[edges] = b;
        // Inside when a x + b y + c >= 0.
        edgeC[edges] = -(a * p0[0] + b * p0[1]) + kEdgeTolerance * std::sqrt(a * a + b * b);
        ++edges;
    }
    if (edges < 3) return;
    const int rowFirst = std::max(0, static_cast<int>(std::floor(yLow)));
    const int rowLast = std::min(height_ - 1, static_cast<int>(std::floor(yHigh)));
    const double pa = plane[0], pb = plane[1], pc = plane[2];
    for (int row = rowFirst; row <= rowLast; ++row) {
        const double cy = row + 0.5;
        // Starts past both ends of the row and is narrowed by the edges. One span is enough
        // because the polygon is convex.
        double lo = -1.0, hi = width_ + 1.0;
        bool empty = false;
        for (int e = 0; e < edges; ++e) {
            // Dividing by a positive a gives a left bound, by a negative a a right bound. A
            // horizontal edge bounds no x and can only reject the row.
            const double r = -(edgeB[e] * cy + edgeC[e]);  // need a x >= r
            if (edgeA[e] > 0.0) {
                lo = std::max(lo, r / edgeA[e]);
            } else if (edgeA[e] < 0.0) {
                hi = std::min(hi, r / edgeA[e]);
            } else if (r > 0.0) {
                empty = true;
            }
        }
        if (empty || !(lo <= hi)) continue;
        // Pixel x has its centre at x + 0.5.
        const int first = std::max(0, static_cast<int>(std::ceil(lo - 0.5)));
        const int last = std::min(width_ - 1, static_cast<int>(std::floor(hi - 0.5)));
        float* line = depth_.data() + static_cast<std::size_t>(row) * width_;
        const double base = pb * cy + pc;
        for (int x = first; x <= last; ++x) {
            double nearness = pa * (x + 0.5) + base;
            // Centres accepted by the tolerance may lie just outside the polygon, so the plane's
            // value is held within the nearness of the corners.
            nearness = std::min(std::max(nearness, nearLow), nearHigh) * kNearnessShrink;
            const float stored = static_cast<float>(nearness);
            // Keeping the larger value makes the result independent of drawing order.
            line[x] = std::max(line[x], stored);
        }
    }
}

void OcclusionRaster::RefreshTiles() const {
    for (int ty = 0; ty < tilesY_; ++ty) {
        for (int tx = 0; tx < tilesX_; ++tx) {
            float farthest = std::numeric_limits<float>::infinity();
            const int y1 = std::min(height_, (ty + 1) * kTile);
            const int x1 = std::min(width_, (tx + 1) * kTile);
            for (int y = ty * kTile; y < y1; ++y) {
                const float* line = depth_.data() + static_cast<std::size_t>(y) * width_;
                for (int x = tx * kTile; x < x1; ++x) farthest = std::min(farthest, line[x]);
            }
            tileFar_[static_cast<std::size_t>(ty) * tilesX_ + tx] = farthest;
        }
    }
    tilesStale_ = false;
}

bool OcclusionRaster::RectOccluded(float xMin, float yMin, float xMax, float yMax,
                                   float wMin) const {
    if (width_ == 0) return false;
    if (!std::isfinite(xMin) || !std::isfinite(yMin) || !std::isfinite(xMax) ||
        !std::isfinite(yMax) || !std::isfinite(wMin) || !(wMin > 0.0f))
        return false;
    if (tilesStale_) RefreshTiles();
    // A left edge exactly at 160 becomes 159.98, so pixel 159 is tested as well.
    const double sx0 = (xMin + 1.0) * 0.5 * width_ - kRectMargin;
    const double sx1 = (xMax + 1.0) * 0.5 * width_ + kRectMargin;
    const double sy0 = (yMin + 1.0) * 0.5 * height_ - kRectMargin;
    const double sy1 = (yMax + 1.0) * 0.5 * height_ + kRectMargin;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::max(sx0, -1.0))));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::floor(std::min(sx1, width_ + 1.0))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::max(sy0, -1.0))));
    const int y1 =
        std::min(height_ - 1, static_cast<int>(std::floor(std::min(sy1, height_ + 1.0))));
    // A rectangle wholly off screen touches no pixel and must not pass as occluded.
    if (x0 > x1 || y0 > y1) return false;
    // With wMin = 4 each pixel needs more than 0.25; an equal depth or an empty pixel at 0 means
    // visible.
    const double need = 1.0 / static_cast<double>(wMin);
    for (int ty = y0 / kTile; ty <= y1 / kTile; ++ty) {
        for (int tx = x0 / kTile; tx <= x1 / kTile; ++tx) {
            // When even the farthest pixel is nearer than the rectangle, the whole tile passes.
            // Otherwise the low value may belong to a pixel outside the rectangle, so the touched
            // pixels are checked one by one.
            if (tileFar_[static_cast<std::size_t>(ty) * tilesX_ + tx] > need) continue;
            const int ya = std::max(y0, ty * kTile), yb = std::min(y1, ty * kTile + kTile - 1);
            const int xa = std::max(x0, tx * kTile), xb = std::min(x1, tx * kTile + kTile - 1);
            for (int y = ya; y <= yb; ++y) {
                const float* line = depth_.data() + static_cast<std::size_t>(y) * width_;
                for (int x = xa; x <= xb; ++x)
                    if (!(line[x] > need)) return false;
            }
        }
    }
    return true;
}

}  // namespace quorin::core
