#pragma once
// A deliberately plain occlusion buffer that the software occlusion is checked
// and timed against: for every pixel centre in a triangle's screen box it
// solves where the viewing ray meets the triangle in homogeneous space, in
// double precision, with no clipping code, spans or tiles. A box counts as
// hidden when every pixel its screen rectangle touches sees an occluder
// strictly nearer than the box's nearest corner.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::test {

// Matrices of the tests: rows in memory, clip = M (x, y, z, 1).
inline Matrix MatrixFromRows(const double r[16]) {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(r[i]);
    Matrix m;
    std::memcpy(&m, f, sizeof f);
    return m;
}

inline Matrix Multiply(const Matrix& a, const Matrix& b) {
    float x[16], y[16], r[16];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += static_cast<double>(x[4 * i + k]) * y[4 * k + j];
            r[4 * i + j] = static_cast<float>(s);
        }
    Matrix m;
    std::memcpy(&m, r, sizeof r);
    return m;
}

inline Matrix Identity() {
    const double r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return MatrixFromRows(r);
}

inline Matrix Translation(double x, double y, double z) {
    const double r[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
    return MatrixFromRows(r);
}

// A camera at `eye` turned by `yaw` radians about y, looking down its -z,
// with a vertical field of view `fovY` radians and a 16:9 screen.
inline Matrix ViewProjection(Vector3 eye, double yaw, double fovY) {
    const double f = 1.0 / std::tan(fovY / 2), aspect = 16.0 / 9.0, n = 0.1, fa = 1000.0;
    const double proj[16] = {
        f / aspect, 0, 0,  0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), 2 * fa * n / (n - fa),
        0,          0, -1, 0};
    const double c = std::cos(yaw), s = std::sin(yaw);
    const double rot[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    return Multiply(MatrixFromRows(proj),
                    Multiply(MatrixFromRows(rot), Translation(-eye.x, -eye.y, -eye.z)));
}

class ReferenceOcclusion {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 180;
    static constexpr double kNear = 0.05;

    ReferenceOcclusion() { Clear(); }
    void Clear() { nearest_.assign(kWidth * kHeight, std::numeric_limits<double>::infinity()); }

    void Rasterize(const float* vertices, const unsigned* indices, int count,
                   const Matrix& viewProjection, const Matrix& model, bool twoSided) {
        double a[16], b[16], m[16];
        Load(viewProjection, a);
        Load(model, b);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                m[4 * i + j] = 0;
                for (int k = 0; k < 4; ++k) m[4 * i + j] += a[4 * i + k] * b[4 * k + j];
            }
        for (int t = 0; t < count; ++t) {
            double v[3][3];  // x, y, w
            for (int k = 0; k < 3; ++k) {
                const float* p = vertices + 3 * static_cast<size_t>(indices[3 * t + k]);
                for (int r = 0; r < 3; ++r) {
                    const int row = r == 2 ? 3 : r;
                    v[k][r] = m[4 * row] * p[0] + m[4 * row + 1] * p[1] + m[4 * row + 2] * p[2] +
                              m[4 * row + 3];
                }
            }
            const double det = Det(v[0], v[1], v[2]);
            if (det == 0 || (det < 0 && !twoSided)) continue;
            int x0 = 0, x1 = kWidth - 1, y0 = 0, y1 = kHeight - 1;
            if (v[0][2] >= kNear && v[1][2] >= kNear && v[2][2] >= kNear) {
                double lx = 1e30, hx = -1e30, ly = 1e30, hy = -1e30;
                for (auto& p : v) {
                    lx = std::min(lx, ToPixelX(p[0] / p[2]));
                    hx = std::max(hx, ToPixelX(p[0] / p[2]));
                    ly = std::min(ly, ToPixelY(p[1] / p[2]));
                    hy = std::max(hy, ToPixelY(p[1] / p[2]));
                }
                x0 = std::max(x0, static_cast<int>(std::floor(std::max(lx, -2.0))));
                x1 = std::min(x1, static_cast<int>(std::floor(std::min(hx, 1e6))));
                y0 = std::max(y0, static_cast<int>(std::floor(std::max(ly, -2.0))));
                y1 = std::min(y1, static_cast<int>(std::floor(std::min(hy, 1e6))));
            }
            for (int py = y0; py <= y1; ++py)
                for (int px = x0; px <= x1; ++px) {
                    const double nx = (px + 0.5) / kWidth * 2 - 1;
                    const double ny = (py + 0.5) / kHeight * 2 - 1;
                    // Weights b with sum 1 whose homogeneous point projects on (nx, ny).
                    double r[3][3];
                    for (int k = 0; k < 3; ++k) {
                        r[k][0] = v[k][0] - nx * v[k][2];
                        r[k][1] = v[k][1] - ny * v[k][2];
                        r[k][2] = 1;
                    }
                    const double d = Det(r[0], r[1], r[2]);
                    if (d == 0) continue;
                    // Cramer on the columns: r^T b = (0, 0, 1).
                    const double b0 = (r[1][0] * r[2][1] - r[2][0] * r[1][1]) / d;
                    const double b1 = (r[2][0] * r[0][1] - r[0][0] * r[2][1]) / d;
                    const double b2 = (r[0][0] * r[1][1] - r[1][0] * r[0][1]) / d;
                    // Centres on an edge belong to both neighbours; the tolerance
                    // absorbs rounding (far below a pixel for the sizes tested).
                    constexpr double kOnEdge = -1e-4;
                    if (b0 < kOnEdge || b1 < kOnEdge || b2 < kOnEdge) continue;
                    const double w = b0 * v[0][2] + b1 * v[1][2] + b2 * v[2][2];
                    if (w < kNear) continue;
                    double& kept = nearest_[py * kWidth + px];
                    kept = std::min(kept, w);
                }
        }
    }

    bool Hidden(const BoundingBox& box, const Matrix& viewProjection, Vector3 camera) const {
        const Vector3 lo = box.min, hi = box.max;
        if (lo.x - 0.5 < camera.x && camera.x < hi.x + 0.5 && lo.y - 0.5 < camera.y &&
            camera.y < hi.y + 0.5 && lo.z - 0.5 < camera.z && camera.z < hi.z + 0.5)
            return false;
        double m[16];
        Load(viewProjection, m);
        double wMin = 1e300, xl = 1e300, xh = -1e300, yl = 1e300, yh = -1e300;
        for (int i = 0; i < 8; ++i) {
            const double x = (i & 1) ? hi.x : lo.x, y = (i & 2) ? hi.y : lo.y,
                         z = (i & 4) ? hi.z : lo.z;
            const double w = m[12] * x + m[13] * y + m[14] * z + m[15];
            if (w < kNear) return false;
            const double cx = (m[0] * x + m[1] * y + m[2] * z + m[3]) / w;
            const double cy = (m[4] * x + m[5] * y + m[6] * z + m[7]) / w;
            wMin = std::min(wMin, w);
            xl = std::min(xl, cx);
            xh = std::max(xh, cx);
            yl = std::min(yl, cy);
            yh = std::max(yh, cy);
        }
        xh = std::min(xh, 1.0);
        xl = std::max(xl, -1.0);
        yh = std::min(yh, 1.0);
        yl = std::max(yl, -1.0);
        if (xh <= xl || yh <= yl) return false;
        const int x0 = std::max(0, static_cast<int>(std::floor(ToPixelX(xl))));
        const int x1 = std::min(kWidth - 1, static_cast<int>(std::floor(ToPixelX(xh))));
        const int y0 = std::max(0, static_cast<int>(std::floor(ToPixelY(yl))));
        const int y1 = std::min(kHeight - 1, static_cast<int>(std::floor(ToPixelY(yh))));
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px)
                if (!(nearest_[py * kWidth + px] < wMin)) return false;
        return true;
    }

    // Nearest occluder w seen at a pixel centre (infinity when none); row 0 is the bottom.
    double NearestW(int x, int y) const { return nearest_[y * kWidth + x]; }

private:
    static double ToPixelX(double nx) { return (nx + 1) * 0.5 * kWidth; }
    static double ToPixelY(double ny) { return (ny + 1) * 0.5 * kHeight; }
    static void Load(const Matrix& m, double out[16]) {
        float f[16];
        std::memcpy(f, &m, sizeof f);
        for (int i = 0; i < 16; ++i) out[i] = f[i];
    }
    static double Det(const double* a, const double* b, const double* c) {
        return a[0] * (b[1] * c[2] - c[1] * b[2]) - a[1] * (b[0] * c[2] - c[0] * b[2]) +
               a[2] * (b[0] * c[1] - c[0] * b[1]);
    }

    std::vector<double> nearest_;
};

}  // namespace quorin::test
