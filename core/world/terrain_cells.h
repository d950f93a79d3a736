#pragma once
// Ground and water triangles from the terrain's samples. Large terrains are
// meshed at a coarser step, except inside an optional detail area meshed at
// full resolution whose seams to coarse neighbours are closed; the water of
// each cell is cut by the water regions so overlapping bodies never draw twice.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/scene/scene.h"
#include "core/world/terrain_shading.h"
#include "core/world/water_regions.h"

namespace quorin::core {

namespace jobs {
class Scheduler;
}

class World;

// A block belongs to the area when its centre c has minX <= c.x < maxX and
// minZ <= c.z < maxZ.
struct TerrainDetail {
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
};

// First and last column and row of sample cells, inclusive: x0, z0, x1, z1.
using SampleRect = std::array<int, 4>;

// Side in metres of the square sectors baked geometry is cut into.
float SectorSize(const Terrain& terrain);
// Samples per mesh quad along each axis: 1 up to 513 samples per side, then
// enough that no side has more than 512 quads.
int MeshStep(int samples);

// Height at (x, z) of the plane through three points; the first point's
// height for a degenerate triangle.
float PlaneHeight(const std::array<Vector3, 3>& p, float x, float z);

// Builds one rectangle of cells into ground and water (appended to), with the
// terrain as this thread's building field for the call. With a scheduler, and
// no terrain rules to call, bands of rows are built on its parallel-for and
// joined in order, to the same result.
void BuildTerrainCells(const World& world, const Terrain& terrain, int x0, int z0, int x1, int z1,
                       Geometry& ground, Geometry& water,
                       const std::optional<TerrainDetail>& detail,
                       jobs::Scheduler* scheduler = nullptr);
// The whole terrain's cells followed by groundExtras, shaded, into ground
// (appended to), and the cells' water into water: the same as building every
// cell, appending the extras and shading the new ground, but with a scheduler
// (and no terrain rules) each band of rows writes its ground, shaded, straight
// into its place in the list.
void BuildShadedGround(const World& world, const Terrain& terrain, const Geometry& groundExtras,
                       Geometry& ground, Geometry& water,
                       const std::optional<TerrainDetail>& detail,
                       jobs::Scheduler* scheduler = nullptr);
// The spread road of BuildShadedGround in steps, so that other work can share
// its parallel-fors: every First(i), then every Second(i), each on any
// thread, then Finish() on one thread. The terrain, extras and lists must
// outlive it.
class ShadedGround {
public:
    // Whether BuildShadedGround takes this road: a scheduler, no terrain rules
    // and rows enough for bands.
    static bool Spread(const World& world, const Terrain& terrain,
                       const jobs::Scheduler* scheduler);

    ShadedGround(const World& world, const Terrain& terrain, const Geometry& groundExtras,
                 Geometry& ground, Geometry& water, const std::optional<TerrainDetail>& detail,
                 std::size_t threads);
    ~ShadedGround();
    ShadedGround(const ShadedGround&) = delete;
    ShadedGround& operator=(const ShadedGround&) = delete;

    // The list's room (task 0, the longest) and the coarse samples' shading.
    std::uint64_t FirstCount() const;
    void First(std::uint64_t task);
    // The bands of cells, then the extras in chunks.
    std::uint64_t SecondCount() const;
    void Second(std::uint64_t task);
    void Finish(jobs::Scheduler* scheduler);

private:
    static constexpr int kSampleRows = 8;
    static constexpr std::size_t kExtrasChunk = 1u << 14;

    const World& world_;
    const Terrain& terrain_;
    const Geometry& extras_;
    Geometry& ground_;
    Geometry& water_;
    std::optional<TerrainDetail> detail_;
    WaterRegions regions_;
    ShadingLattice lattice_;
    int last_ = 0;
    std::vector<int> cuts_;
    std::vector<std::size_t> starts_;
    std::size_t from_ = 0;
    std::vector<Vertex> samples_;
    std::vector<Geometry> waters_;
    std::atomic<bool> mismatch_{false};
};

// Rectangle k into fresh entry k of grounds and waters; one set of water regions.
void BuildTerrainCells(const World& world, const Terrain& terrain,
                       const std::vector<SampleRect>& rects, std::vector<Geometry>& grounds,
                       std::vector<Geometry>& waters, const std::optional<TerrainDetail>& detail);
// The grid walk behind both; the caller has set the building terrain.
void CellsIn(const World& world, const Terrain& terrain, int x0, int z0, int x1, int z1,
             Geometry& ground, Geometry& water, const std::optional<TerrainDetail>& detail);
// One free-standing cell of the field, for the terrain rules' extras.
void TerrainCell(const World& world, Geometry& ground, Geometry& water, float x, float z,
                 float sizeX, float sizeZ, bool withWater);
// The water over one cell; minGround bounds the ground inside it from below
// (+infinity when the corners are all there is).
void CellWater(const World& world, Geometry& water, Vector3 c00, Vector3 c01, Vector3 c11,
               Vector3 c10, float minGround);

}  // namespace quorin::core
