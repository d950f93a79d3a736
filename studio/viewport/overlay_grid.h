#pragma once
// The viewport's ground grid as line segments: a 1-2-5 step that follows the
// zoom, lines within a radius of the orbit target that fade out at its edge,
// sampled along the ground and simplified where the ground is flat. Pure and
// bounded: at most 384 segments a line, and the step never finer than 32
// pixels at the target nor 1/128 of the map.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/scene/scene.h"

namespace quorin::editor {

struct GridParameters {
    Vector3 target;  // the orbit target
    float orbitDistance = 0.0f;
    Camera3D camera;
    int viewHeight = 1;    // framebuffer height, pixels
    bool simplify = true;  // off with "--grade-completa"
};

struct GridSegment {
    Vector3 a, b;
    float width = 1.0f;
    Color colorA, colorB;
};

// The grid step for a raw length w (32 pixels at the target) and m (1/128 of
// the map's larger side): rounded up to 1, 2 or 5 times a power of ten.
float GridStep(float w, float m);

std::vector<GridSegment> BuildGrid(const GridParameters& grid, const core::Terrain& terrain,
                                   const std::function<float(float, float)>& height);
// The same grid written over `out`, whose storage is kept: while the camera
// moves a grid is built every frame, and its thousands of segments then need
// no allocation once the first frame has sized the vector.
void BuildGrid(const GridParameters& grid, const core::Terrain& terrain,
               const std::function<float(float, float)>& height, std::vector<GridSegment>& out);

// Which grid segments can put a pixel on the screen. The grid reaches well
// beyond the sides of the view, and every segment handed to the line drawer
// costs its camera-facing quads whether or not the clipper then throws them
// away; one whose two ends, widened by the line's width and a margin, lie
// beyond the same side of the view can draw nothing, so it is skipped before
// it is built. The near and far planes are left to the drawer. Takes the
// matrices the batch will be drawn with and the camera and view height the
// line drawer measures its widths with.
class GridView {
public:
    GridView(const Matrix& view, const Matrix& projection, const Camera3D& camera, int viewHeight);

    // False only when nothing of the segment's line can show.
    bool Shows(const GridSegment& segment) const;

private:
    Matrix clip_;  // projection times view
    // Clip-space widening per pixel of line, along x and along y, over w.
    float pixelX_ = 0.0f, pixelY_ = 0.0f;
};

// The last grid built, handed out again while nothing BuildGrid reads has
// changed: the parameters (bit for bit), the terrain's extent, centre,
// resolution and legacy flag, its heights, and `ground`, the identity of
// whatever else the height function consults (the world's terrain rules).
// The heights count as unchanged only under the same lineage and revision
// while still sharing the storage the grid was built from; the cache holds
// that storage, so a write to it detaches first and an address is never
// reused. Main thread only.
class GridCache {
public:
    const std::vector<GridSegment>& Segments(const GridParameters& grid,
                                             const core::Terrain& terrain, const void* ground,
                                             const std::function<float(float, float)>& height);

private:
    // What a build read, besides the parameters; compared field by field,
    // floats bit for bit.
    struct TerrainKey {
        float width = 0.0f, depth = 0.0f, originX = 0.0f, originZ = 0.0f;
        int samples = 0;
        bool legacyField = false;
        std::uint64_t owner = 0, revision = 0;
        const void* ground = nullptr;

        static TerrainKey Of(const core::Terrain& terrain, const void* ground);
        bool operator==(const TerrainKey& other) const;
    };

    bool Current(const GridParameters& grid, const core::Terrain& terrain,
                 const void* ground) const;

    bool built_ = false;
    GridParameters grid_;
    TerrainKey key_;
    core::SharedGrid<float> heights_;
    std::vector<GridSegment> segments_;
};

}  // namespace quorin::editor
