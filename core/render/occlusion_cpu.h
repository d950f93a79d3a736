#pragma once
// Software occlusion culling. Each frame a few large occluder meshes are
// rasterised into a 320 x 180 buffer of depths, then objects ask whether
// their world box is certainly hidden behind them. Every doubt answers
// "visible": the camera inside a box, a box reaching the near plane, a box off
// screen, a frame without occluders or no buffer at all.
// Main thread only.

#include <memory>

#include "core/foundation/math_types.h"

namespace quorin::core {

class OcclusionRaster;

class CpuOcclusion {
public:
    CpuOcclusion();
    ~CpuOcclusion();
    CpuOcclusion(const CpuOcclusion&) = delete;
    CpuOcclusion& operator=(const CpuOcclusion&) = delete;

    // Creates and configures the buffer once; false when it cannot be made.
    bool Init();
    // Drops the buffer and clears both flags.
    void Release();
    // Starts a frame: keeps the matrix (clip = matrix x (x, y, z, 1)) and the
    // camera, zeroes the statistics and clears the buffer when an earlier
    // frame left occluders in it.
    void Begin(const Matrix& viewProjection, Vector3 camera);
    // Adds an occluder mesh: vertices of three floats, three indices a
    // triangle. Clockwise triangles (as seen on screen) are dropped unless
    // twoSided.
    void Rasterize(const float* vertices, const unsigned* indices, int triangleCount,
                   const Matrix& model, bool twoSided);
    // True only when the box is certainly hidden behind this frame's occluders.
    bool Hidden(const BoundingBox& box);

    // Statistics of the current frame.
    int meshesRasterized = 0;
    int trianglesRasterized = 0;
    int boxesTested = 0;
    int boxesHidden = 0;
    double milliseconds = 0.0;  // spent rasterising and testing

    // The buffer, for tools and tests; null before Init.
    const OcclusionRaster* Buffer() const { return raster_.get(); }

private:
    std::unique_ptr<OcclusionRaster> raster_;
    Matrix viewProjection_;
    Vector3 camera_;
    bool hasOccluders_ = false;
    bool dirty_ = false;
};

}  // namespace quorin::core
