#pragma once
// The small depth rasteriser under CpuOcclusion: occluder triangles go in,
// screen rectangles are tested against them.
//
// Each pixel keeps, as 1/w (larger is nearer, 0 is empty), a far bound of the
// nearest occluder seen at the pixel's centre. Coverage is decided at pixel
// centres, in double precision, with edges inclusive so that the triangles of
// a mesh leave no gaps along their shared edges; the stored depth is pushed
// slightly away from the camera, so rounding can only make an occluder look
// farther. A rectangle is reported occluded only when every pixel it touches
// holds an occluder nearer than the rectangle. Rows are filled as
// spans found per edge, and an 8 x 8 tile summary lets the rectangle test skip
// whole tiles; both are shortcuts that never change an answer.

#include <cstddef>
#include <vector>

namespace quorin::core {

class OcclusionRaster {
public:
    // Pixel size of the buffer; false for a size below 1 x 1 or above 4096 x 4096.
    bool SetResolution(int width, int height);
    // Smallest w kept by the near clip plane (positive).
    void SetNearClip(float nearW);
    // Empties every pixel.
    void Clear();

    // Adds count triangles of indices (three a triangle) into vertices (three
    // floats a vertex). modelToClip holds 16 floats column by column: clip =
    // M (x, y, z, 1). Seen from the camera with x right and y up, clockwise
    // triangles are dropped when cullClockwise is true. Triangles are clipped
    // against the near plane and the four sides of the view.
    void RenderTriangles(const float* vertices, const unsigned* indices, int count,
                         const float* modelToClip, bool cullClockwise);

    // True when the rectangle (normalised device coordinates, y up) at the
    // nearest depth wMin lies behind occluders on every pixel it touches.
    bool RectOccluded(float xMin, float yMin, float xMax, float yMax, float wMin) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Stored nearness (1/w, 0 when empty) of one pixel; row 0 is the bottom.
    float PixelNearness(int x, int y) const {
        return depth_[static_cast<std::size_t>(y) * width_ + x];
    }

private:
    static constexpr int kTile = 8;

    // Fills a convex polygon of pixel points (x, y, 1/w) whose 1/w follows
    // plane[0] x + plane[1] y + plane[2].
    void FillPolygon(const double (*poly)[3], int count, bool clockwise, const double* plane);
    void RefreshTiles() const;

    int width_ = 0;
    int height_ = 0;
    int tilesX_ = 0;
    int tilesY_ = 0;
    double near_ = 0.05;
    std::vector<float> depth_;
    // Per tile: the farthest (smallest) nearness of its pixels.
    mutable std::vector<float> tileFar_;
    mutable bool tilesStale_ = true;
};

}  // namespace quorin::core
