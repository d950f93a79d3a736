/*
 * Projects an object's box to a screen rectangle and asks a small software depth buffer whether
 * occluders cover it entirely. Begin comes first in a frame, then the Rasterize calls, then
 * Hidden, because an answer counts only the occluders drawn so far and uses the matrix Begin
 * stored. One flag tells whether this frame has occluders, the other whether the buffer needs
 * clearing. Without a successful Init, Rasterize does nothing and Hidden answers false.
 */
#include "core/render/occlusion_cpu.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/platform/wall_clock.h"
#include "core/render/occlusion_raster.h"

namespace quorin::core {

namespace {

constexpr int kBufferWidth = 320;
constexpr int kBufferHeight = 180;
constexpr float kNearClip = 0.05f;

// Rasterize copies matrices into arrays of 16 floats and reads them row by row, so both the size
// and the field order must hold.
static_assert(sizeof(Matrix) == 16 * sizeof(float), "Matrix is 16 packed floats");

double MillisecondsSince(double start) { return (platform::WallSeconds() - start) * 1000.0; }

}  // namespace

// Defined here, where OcclusionRaster is complete, because the unique_ptr member needs the full
// type to delete it.
CpuOcclusion::CpuOcclusion() = default;
CpuOcclusion::~CpuOcclusion() = default;

bool CpuOcclusion::Init() {
    if (raster_) return true;
    std::unique_ptr<OcclusionRaster> made(new (std::nothrow) OcclusionRaster());
    if (!made || !made->SetResolution(kBufferWidth, kBufferHeight)) return false;
    made->SetNearClip(kNearClip);
    made->Clear();
    // Stored only when fully set up, so a failed Init leaves no half-made buffer and may be tried
    // again.
    raster_ = std::move(made);
    dirty_ = false;
    return true;
}

void CpuOcclusion::Release() {
    raster_.reset();
    hasOccluders_ = false;
    dirty_ = false;
}

void CpuOcclusion::Begin(const Matrix& viewProjection, Vector3 camera) {
    viewProjection_ = viewProjection;
    camera_ = camera;
    meshesRasterized = 0;
    trianglesRasterized = 0;
    boxesTested = 0;
    boxesHidden = 0;
    milliseconds = 0.0;
    hasOccluders_ = false;
    if (raster_ && dirty_) {
        raster_->Clear();
        dirty_ = false;
    }
}

void CpuOcclusion::Rasterize(const float* vertices, const unsigned* indices, int triangleCount,
                             const Matrix& model, bool twoSided) {
    if (!raster_ || triangleCount <= 0) return;
    const double start = platform::WallSeconds();
    // view-projection x model, written column by column.
    float a[16], b[16], columns[16];
    std::memcpy(a, &viewProjection_, sizeof a);
    std::memcpy(b, &model, sizeof b);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
            // The sum for row 0, column 3 lands in columns[12], where RenderTriangles reads the x
            // offset.
            columns[col * 4 + row] = sum;
        }
    }
    raster_->RenderTriangles(vertices, indices, triangleCount, columns, !twoSided);
    hasOccluders_ = true;
    dirty_ = true;
    meshesRasterized += 1;
    trianglesRasterized += triangleCount;
    milliseconds += MillisecondsSince(start);
}

bool CpuOcclusion::Hidden(const BoundingBox& box) {
    if (!raster_ || !hasOccluders_) return false;
    boxesTested += 1;
    const double start = platform::WallSeconds();
    const Vector3 lo = box.min, hi = box.max;
    if (lo.x - 0.5f < camera_.x && camera_.x < hi.x + 0.5f && lo.y - 0.5f < camera_.y &&
        camera_.y < hi.y + 0.5f && lo.z - 0.5f < camera_.z && camera_.z < hi.z + 0.5f)
        return false;

    const Matrix& m = viewProjection_;
    float cw[8], cx[8], cy[8];
    bool usable = true;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: 5 is binary 101, giving hi.x, lo.y and hi.z.
        const float x = (i & 1) ? hi.x : lo.x;
        const float y = (i & 2) ? hi.y : lo.y;
        const float z = (i & 4) ? hi.z : lo.z;
        cw[i] = m.m12 * x + m.m13 * y + m.m14 * z + m.m15;
        cx[i] = m.m0 * x + m.m1 * y + m.m2 * z + m.m3;
        cy[i] = m.m4 * x + m.m5 * y + m.m6 * z + m.m7;
        // A box reaching the near plane (or not a number at all) is visible.
        usable = usable && cw[i] >= kNearClip;
    }
    bool answer = false;
    // A corner behind the camera would flip when divided by w, and the rectangle would no longer
    // enclose the box.
    if (usable) {
        float wMin = cw[0], xMin = 1e30f, xMax = -1e30f, yMin = 1e30f, yMax = -1e30f;
        bool finite = true;
        for (int i = 0; i < 8; ++i) {
            const float nx = cx[i] / cw[i];
            const float ny = cy[i] / cw[i];
            // Infinite or NaN corners make the rectangle meaningless.
            finite = finite && nx - nx == 0.0f && ny - ny == 0.0f;
            // w changes linearly across the box, so its smallest value is at a corner and stands
            // for the nearest point.
            wMin = cw[i] < wMin ? cw[i] : wMin;
            xMin = nx < xMin ? nx : xMin;
            xMax = nx > xMax ? nx : xMax;
            yMin = ny < yMin ? ny : yMin;
            yMax = ny > yMax ? ny : yMax;
        }
        // Only the on-screen part is tested. A box from 1.2 to 1.5 ends with xMax 1.0 below xMin
        // 1.2 and stays visible.
        xMax = xMax < 1.0f ? xMax : 1.0f;
        xMin = xMin > -1.0f ? xMin : -1.0f;
        yMax = yMax < 1.0f ? yMax : 1.0f;
        yMin = yMin > -1.0f ? yMin : -1.0f;
        if (finite && xMax > xMin && yMax > yMin &&
            raster_->RectOccluded(xMin, yMin, xMax, yMax, wMin)) {
            answer = true;
            boxesHidden += 1;
        }
    }
    milliseconds += MillisecondsSince(start);
    return answer;
}

}  // namespace quorin::core
