// Terrain cells: coarse blocks, detail blocks and the water over them.

#include "core/world/terrain_cells.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/foundation/jobs.h"
#include "core/world/sea_rings.h"
#include "core/world/terrain_ground.h"
#include "core/world/terrain_shading.h"
#include "core/world/water_regions.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

// Turns a rectangle of terrain samples into ground triangles and the water lying over them, and
// for the full bake also shades the ground. WalkCells is the core: it steps block by block, sends
// water through CellWater and hands the ground to a sink, which either lists plain triangles or
// writes shaded vertices into a reserved place. Large terrains are cut into bands of mesh rows
// that run in parallel, and the vertices of each row are counted before the walk so that room and
// band positions are known. RowVertexCounts and WalkCells therefore have to agree on rounding,
// clamping and the choice of detail blocks. The water regions of the terrain reach CellWater
// through BuildingTerrainScope, so a scope is opened on whichever thread does the walking.
// ShadedGround has to be run in order: the First tasks, the Second tasks, then Finish.
constexpr Color White{255, 255, 255, 255};

bool AnyWater(const Terrain& t) {
    return std::any_of(t.bodies.begin(), t.bodies.end(),
                       [](const WaterBody& b) { return b.enabled; });
}

// The low edges belong to the area and the high edges do not, so a block centre lying exactly on
// the border between two adjoining areas falls in just one of them.
bool InArea(const TerrainDetail& d, float cx, float cz) {
    return d.minX <= cx && cx < d.maxX && d.minZ <= cz && cz < d.maxZ;
}

void WaterVertex(Geometry& water, float x, float w, float z, float depth,
                 const WaterRegions::Surface& s, std::size_t body) {
    Vertex v;
    v.position = {x, w, z};
    // On a sloped surface the normal's x and z carry the flow as given and the vector is not
    // brought to unit length here.
    v.normal = s.flat ? Vector3{0.0f, 1.0f, 0.0f} : Vector3{s.flow[0], 1.0f, s.flow[1]};
    // The red channel carries the body's index counted down from 255: body 0 gives 255, body 3
    // gives 252, and body 256 wraps round to 255 again.
    v.color = {static_cast<unsigned char>(255 - static_cast<int>(body % 256)), 255, 255, 255};
    // The depth is water height minus ground height, so it is negative at a corner where the
    // ground stands above the water.
    v.texcoord = {depth, 0.0f};
    v.sway = 0.0f;
    water.vertices.push_back(v);
}

// Ground vertices of each mesh row the walk over the rectangle makes, in
// order: one quad per coarse block, one per sample cell of a detail block.
std::vector<std::size_t> RowVertexCounts(const Terrain& terrain, int x0, int z0, int x1, int z1,
                                         const std::optional<TerrainDetail>& detail) {
    // Repeats the index arithmetic of WalkCells without reading a height. CellsIn uses the sum to
    // reserve room, but ShadedGround places bands by these counts, so a change to the walk's
    // bounds or its detail test has to be made here too.
    std::vector<std::size_t> rows;
    const int n = terrain.samples;
    if (n < 2) return rows;
    const int last = n - 1;
    const int s = MeshStep(n);
    auto down = [s](int v) { return v / s * s; };
    auto up = [s](int v) { return (v + s - 1) / s * s; };
    // The rectangle grows outward to whole mesh blocks: with a step of 3, rows 4 to 7 become 3 to
    // 9, cut at the last sample. Clamping to 0 comes first because integer division rounds
    // negative numbers towards zero.
    const int zs = down(std::max(z0, 0));
    const int ze = std::min(last, up(std::min(z1, last)));
    const int xs = down(std::max(x0, 0));
    const int xe = std::min(last, up(std::min(x1, last)));
    if (zs >= ze || xs >= xe) return rows;
    const bool samplesOk =
        !terrain.heights.empty() &&
        terrain.heights.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const float ex = terrain.width / static_cast<float>(last);
    const float ez = terrain.depth / static_cast<float>(last);
    const float left = terrain.originX - terrain.width * 0.5f;
    const float bottom = terrain.originZ - terrain.depth * 0.5f;
    auto px = [&](int a) { return left + static_cast<float>(a) * ex; };
    auto pz = [&](int b) { return bottom + static_cast<float>(b) * ez; };
    // With a step of 1 a block already is a single sample cell, so detail has nothing to add.
    // Detail blocks also read the height array directly, which needs a full n by n array.
    const bool useDetail = detail.has_value() && s > 1 && samplesOk;
    for (int z = zs; z < ze; z += s) {
        const int zb = std::min(last, z + s);
        std::size_t count = 0;
        for (int x = xs; x < xe; x += s) {
            const int xb = std::min(last, x + s);
            // The centre is computed with the same expression as in WalkCells, so that a block
            // near the area's border is judged alike in both places.
            const bool fine = useDetail && x >= 0 && z >= 0 && std::max(x, z) < last &&
                              InArea(*detail, (px(x) + px(xb)) * 0.5f, (pz(z) + pz(zb)) * 0.5f);
            // A coarse block is two triangles, 6 vertices. A detail block has two triangles per
            // sample cell: at a step of 2 a whole block gives 2 * 2 * 6 = 24, while a block cut
            // short at the last sample gives fewer.
            count +=
                fine ? static_cast<std::size_t>(xb - x) * static_cast<std::size_t>(zb - z) * 6 : 6;
        }
        rows.push_back(count);
    }
    return rows;
}

}  // namespace

// A sixteenth of the longer side, but at least 8: a terrain 256 wide gets sectors of 16, and one
// 100 wide gets 8 instead of 6.25.
float SectorSize(const Terrain& terrain) {
    return std::max(8.0f, std::max(terrain.width, terrain.depth) * 0.0625f);
}

// This is (samples - 1) / 512 rounded up, which keeps the mesh at 512 blocks a side or fewer. 513
// samples give 1, 514 and 1025 give 2, and 1026 gives 3, where the last block is only 2 samples
// wide.
int MeshStep(int samples) { return samples <= 513 ? 1 : (samples + 510) / 512; }

// Weighs the three corner heights by the barycentric coordinates of (x, z): a belongs to p[0], b
// to p[1] and the rest to p[2]. A point outside the triangle gets the height of the extended
// plane. A triangle with almost no area seen from above would divide by nearly zero, so it answers
// with the first corner's height.
float PlaneHeight(const std::array<Vector3, 3>& p, float x, float z) {
    const float det = (p[0].z - p[2].z) * (p[2].x - p[1].x) + (p[1].z - p[2].z) * (p[0].x - p[2].x);
    if (std::fabs(det) < 1e-12f) return p[0].y;
    const float a = ((p[1].z - p[2].z) * (x - p[2].x) + (p[2].x - p[1].x) * (z - p[2].z)) / det;
    const float b = ((p[2].z - p[0].z) * (x - p[2].x) + (p[0].x - p[2].x) * (z - p[2].z)) / det;
    return (1.0f - a - b) * p[2].y + (p[1].y * b + p[0].y * a);
}

namespace {

// Rows of cells are independent and each band starts on a mesh row, so bands
// built apart and joined in order give the very same lists.
constexpr int kMinBandRows = 8;

// The first sample row of each band, then the end. Bands are cut by their
// vertex count, large enough that a band's fresh list is mostly given large
// pages (where a fault per small page costs more than the walk itself), and
// still a few per worker.
std::vector<int> BandCuts(const std::vector<std::size_t>& perRow, int zs, int ze, int s,
                          std::size_t threads) {
    std::size_t total = 0;
    for (const std::size_t count : perRow) total += count;
    constexpr std::size_t kMinBandVertices = (8u << 20) / sizeof(Vertex);
    // Aims at about two bands per thread, so a thread that finishes early can take another, but
    // never lets the target fall below the minimum size. A thread count of 0 is treated as 1.
    const std::size_t target =
        std::max(total / (2 * std::max<std::size_t>(1, threads)), kMinBandVertices);
    // With no rows at all the result is still one band from zs to ze, so callers can rely on at
    // least two entries.
    std::vector<int> cuts{zs};
    std::size_t filled = 0;
    int inBand = 0;
    for (std::size_t r = 0; r < perRow.size(); ++r) {
        filled += perRow[r];
        inBand += 1;
        // A band closes only with enough vertices and enough rows, and never after the final row,
        // which would leave an empty band at the end.
        if (filled >= target && inBand >= kMinBandRows && r + 1 < perRow.size()) {
            // Cuts fall on whole mesh rows: from zs = 0 with a step of 2, closing after the eighth
            // row cuts at 16. CellsIn rounds its start down and its end up to the step, so a cut
            // between rows would make two bands build the same row.
            cuts.push_back(zs + static_cast<int>(r + 1) * s);
            filled = 0;
            inBand = 0;
        }
    }
    cuts.push_back(ze);
    return cuts;
}

}  // namespace

void BuildTerrainCells(const World& world, const Terrain& terrain, int x0, int z0, int x1, int z1,
                       Geometry& ground, Geometry& water,
                       const std::optional<TerrainDetail>& detail, jobs::Scheduler* scheduler) {
    // The regions are worked out once here and shared by all bands. Without a scope CellWater
    // would work them out again for each cell.
    const WaterRegions regions(terrain);
    BuildingTerrainScope scope(&terrain, &regions);
    const int last = terrain.samples - 1;
    const int s = MeshStep(terrain.samples);
    const int zs = std::max(z0, 0) / s * s;
    // The same rounding as in the walk. Fewer than two samples give an end of 0, hence no rows,
    // which leads to the serial path where CellsIn adds nothing.
    const int ze = last < 1 ? 0 : std::min(last, (std::min(z1, last) + s - 1) / s * s);
    const int rows = ze > zs ? (ze - zs + s - 1) / s : 0;
    // The terrain rules are script code that is never entered from two threads
    // at once: with rules the walk stays on this thread.
    if (scheduler == nullptr || world.GetTerrainRules() || rows < 4 * kMinBandRows) {
        CellsIn(world, terrain, x0, z0, x1, z1, ground, water, detail);
        return;
    }
    const std::vector<int> cuts = BandCuts(RowVertexCounts(terrain, x0, z0, x1, z1, detail), zs, ze,
                                           s, scheduler->CpuThreads());
    const int bands = static_cast<int>(cuts.size()) - 1;
    std::vector<Geometry> grounds(static_cast<std::size_t>(bands));
    std::vector<Geometry> waters(static_cast<std::size_t>(bands));
    scheduler->ParallelFor(static_cast<std::uint64_t>(bands), [&](std::uint64_t b) {
        // CellsIn and CellWater fetch the regions through BuildingRegions() instead of taking them
        // as an argument, so each task opens its own scope around the shared ones.
        BuildingTerrainScope own(&terrain, &regions);
        // A task writes only to the lists of its own index, so no lock is needed. The joining
        // below relies on ParallelFor returning after the last band is done.
        CellsIn(world, terrain, x0, cuts[b], x1, cuts[b + 1], grounds[b], waters[b], detail);
    });
    std::size_t groundCount = 0;
    std::size_t waterCount = 0;
    for (int b = 0; b < bands; ++b) {
        groundCount += grounds[static_cast<std::size_t>(b)].vertices.size();
        waterCount += waters[static_cast<std::size_t>(b)].vertices.size();
    }
    ReserveVertices(ground.vertices, groundCount);
    ReserveVertices(water.vertices, waterCount);
    for (int b = 0; b < bands; ++b) {
        Append(ground, grounds[static_cast<std::size_t>(b)]);
        // Drops a band's ground as soon as it is joined, so the separate lists and the joined one
        // are not both held in full until the end.
        grounds[static_cast<std::size_t>(b)] = Geometry{};
        Append(water, waters[static_cast<std::size_t>(b)]);
    }
}

// Result k belongs to rectangle k, and whatever the two output lists held before is replaced. Each
// rectangle is widened to whole mesh blocks on its own, so neighbours may share blocks: with a
// step of 2, columns 0 to 3 become 0 to 4 and columns 3 to 6 become 2 to 6, and both contain the
// block from 2 to 4.
void BuildTerrainCells(const World& world, const Terrain& terrain,
                       const std::vector<SampleRect>& rects, std::vector<Geometry>& grounds,
                       std::vector<Geometry>& waters, const std::optional<TerrainDetail>& detail) {
    const WaterRegions regions(terrain);
    BuildingTerrainScope scope(&terrain, &regions);
    grounds.assign(rects.size(), Geometry{});
    waters.assign(rects.size(), Geometry{});
    for (std::size_t k = 0; k < rects.size(); ++k) {
        const SampleRect& r = rects[k];
        CellsIn(world, terrain, r[0], r[1], r[2], r[3], grounds[k], waters[k], detail);
    }
}

namespace {

// No body's water can reach either triangle of the cell: what Pieces answers
// for each body without cutting anything.
bool DryCell(const WaterRegions& regions, float wx0, float wz0, float wx1, float wz1) {
    const std::array<float, 4> first =
        BoxOf(WaterTriangle{WaterPoint{wx0, wz0}, {wx0, wz1}, {wx1, wz1}});
    const std::array<float, 4> second =
        BoxOf(WaterTriangle{WaterPoint{wx0, wz0}, {wx1, wz1}, {wx1, wz0}});
    auto apart = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
        // Boxes are laid out as min x, min z, max x, max z. Boxes that merely touch count as
        // meeting, so a doubtful cell goes on to the exact cutting instead of being dropped.
        return !(a[2] >= b[0] && a[0] <= b[2] && a[3] >= b[1] && a[1] <= b[3]);
    };
    for (const WaterRegions::Shape& shape : regions.shapes) {
        if (!shape.enabled) continue;
        // A body covering the whole map reaches each cell, so its box is not consulted.
        if (shape.coversMap) return false;
        if (!apart(first, shape.box) || !apart(second, shape.box)) return false;
    }
    return true;
}

// The grid walk over a rectangle: the water of every cell into `water`, and
// the ground handed to the sink, block by block in the walk's order. A coarse
// block goes as one quad (its corner heights asked for only when needed), a
// detail block as its triangles.
template <class Sink>
void WalkCells(const World& world, const Terrain& terrain, int x0, int z0, int x1, int z1,
               Geometry& water, const std::optional<TerrainDetail>& detail, Sink& sink) {
    const int n = terrain.samples;
    if (n < 2) return;
    const int last = n - 1;
    const int s = MeshStep(n);
    auto down = [s](int v) { return v / s * s; };
    auto up = [s](int v) { return (v + s - 1) / s * s; };
    const int zs = down(std::max(z0, 0));
    const int ze = std::min(last, up(std::min(z1, last)));
    if (zs >= ze) return;
    const int xs = down(std::max(x0, 0));
    const int xe = std::min(last, up(std::min(x1, last)));
    if (xs >= xe) return;
    const bool withWater = AnyWater(terrain);
    // Null when no scope is open. The dry test is then skipped and CellWater makes its own
    // regions, which gives water at a much higher cost per cell.
    const WaterRegions* regions = BuildingRegions();
    // Without a full height array the corners still come from TerrainHeight, but there are no
    // detail blocks and no search for the lowest sample.
    const bool samplesOk =
        !terrain.heights.empty() &&
        terrain.heights.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const float ex = terrain.width / static_cast<float>(last);
    const float ez = terrain.depth / static_cast<float>(last);
    const float left = terrain.originX - terrain.width * 0.5f;
    const float bottom = terrain.originZ - terrain.depth * 0.5f;
    auto px = [&](int a) { return left + static_cast<float>(a) * ex; };
    auto pz = [&](int b) { return bottom + static_cast<float>(b) * ez; };
    auto h = [&](int row, int column) {
        return terrain.heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) +
                               static_cast<std::size_t>(column)];
    };
    auto ground_at = [&](float x, float z) { return TerrainHeight(world, x, z); };
    const bool useDetail = detail.has_value() && s > 1 && samplesOk;

    for (int z = zs; z < ze; z += s) {
        for (int x = xs; x < xe; x += s) {
            const int xb = std::min(last, x + s);
            const int zb = std::min(last, z + s);
            const float wx0 = px(x);
            const float wz0 = pz(z);
            const float wx1 = wx0 + static_cast<float>(xb - x) * ex;
            const float wz1 = wz0 + static_cast<float>(zb - z) * ez;
            // The corners' heights, read once and only when something needs them.
            bool haveHeights = false;
            float h00 = 0.0f, h01 = 0.0f, h11 = 0.0f, h10 = 0.0f;
            // Fills h00 to h10 on the first call and returns them in the order 00, 01, 11, 10. The
            // lambda is also handed to the sink, so a shaded quad made of ready samples in a dry
            // cell never asks for a height.
            auto corners = [&]() {
                if (!haveHeights) {
                    h00 = ground_at(wx0, wz0);
                    h01 = ground_at(wx0, wz1);
                    h11 = ground_at(wx1, wz1);
                    h10 = ground_at(wx1, wz0);
                    haveHeights = true;
                }
                return std::array<float, 4>{h00, h01, h11, h10};
            };
            if (withWater && !(regions && DryCell(*regions, wx0, wz0, wx1, wz1))) {
                corners();
                // A coarse quad can bridge a hollow between its corners. With corners at 10, a
                // sample of 3 inside and water at 5, the corners alone would drop the water, while
                // the lowest sample keeps it. Both borders of the block are searched. At a step of
                // 1 the value stays infinite, because the cell has no samples besides its corners.
                float m = std::numeric_limits<float>::infinity();
                if (s > 1 && samplesOk) {
                    for (int r = z; r <= zb; ++r) {
                        for (int c = x; c <= xb; ++c) m = std::min(m, h(r, c));
                    }
                }
                // Water is cut from the coarse block even where the ground below becomes detail,
                // so its depths are measured against the plane through the coarse corners.
                CellWater(world, water, {wx0, h00, wz0}, {wx0, h01, wz1}, {wx1, h11, wz1},
                          {wx1, h10, wz0}, m);
            }
            const TerrainDetail* area = useDetail ? &*detail : nullptr;
            const float cz = (wz0 + pz(zb)) * 0.5f;
            if (area && x >= 0 && z >= 0 && std::max(x, z) < last &&
                InArea(*area, (wx0 + px(xb)) * 0.5f, cz)) {
                const float cx = (wx0 + px(xb)) * 0.5f;
                // The neighbours are judged by the area and the map, not by the rectangle being
                // walked, so a block comes out the same in a small patch as in a full bake. Beyond
                // the map's edge there is no neighbour and the flag is false, so border samples
                // are straightened there too.
                const bool leftFine =
                    x - s >= 0 && x - s < last && InArea(*area, (px(x - s) + px(x)) * 0.5f, cz);
                const bool rightFine =
                    x + s < last &&
                    InArea(*area, (px(x + s) + px(std::min(last, x + 2 * s))) * 0.5f, cz);
                const bool lowerFine =
                    z - s >= 0 && z - s < last && InArea(*area, cx, (pz(z - s) + pz(z)) * 0.5f);
                const bool upperFine =
                    z + s < last &&
                    InArea(*area, cx, (pz(z + s) + pz(std::min(last, z + 2 * s))) * 0.5f);
                // Takes a column and a row, while h takes the row first. The block's corners keep
                // their sampled height, which is what a coarse neighbour uses as well; moving the
                // samples between them onto the straight edge stops gaps from opening between fine
                // and coarse ground.
                auto vertex = [&](int a, int b) {
                    float d = h(b, a);
                    const bool cornerA = a == x || a == xb;
                    const bool cornerB = b == z || b == zb;
                    // Border samples next to a coarse block sit on the straight edge it draws.
                    if (b == z && !cornerA && !lowerFine) {
                        // Linear interpolation between the two corners of this side: with corner
                        // heights 4 and 8 and a step of 2, the middle sample is drawn at (8 - 4) *
                        // 1 / 2 + 4 = 6, whatever its own height is.
                        d = (h(z, xb) - h(z, x)) * static_cast<float>(a - x) /
                                static_cast<float>(xb - x) +
                            h(z, x);
                    } else if (b == zb && !cornerA && !upperFine) {
                        d = (h(zb, xb) - h(zb, x)) * static_cast<float>(a - x) /
                                static_cast<float>(xb - x) +
                            h(zb, x);
                    } else if (a == xb && !cornerB && !rightFine) {
                        d = (h(zb, xb) - h(z, xb)) * static_cast<float>(b - z) /
                                static_cast<float>(zb - z) +
                            h(z, xb);
                    } else if (a == x && !cornerB && !leftFine) {
                        d = (h(zb, x) - h(z, x)) * static_cast<float>(b - z) /
                                static_cast<float>(zb - z) +
                            h(z, x);
                    }
                    return Vector3{px(a), d, pz(b)};
                };
                for (int j = z; j < zb; ++j) {
                    for (int i = x; i < xb; ++i) {
                        // Each sample cell is split along the same diagonal as a coarse quad, from
                        // its low corner to its high corner.
                        sink.Tri(vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1));
                        sink.Tri(vertex(i, j), vertex(i + 1, j + 1), vertex(i + 1, j));
                    }
                }
                continue;
            }
            // The column is counted in blocks from the start of the rectangle. ShadedSink uses it
            // to find its cached edge values, and ListSink ignores it.
            sink.Quad((x - xs) / s, wx0, wz0, wx1, wz1, corners);
        }
    }
}

// Ground as plain triangles.
struct ListSink {
    Geometry& ground;

    void Tri(Vector3 a, Vector3 b, Vector3 c) { ground.Tri(a, b, c, White); }
    template <class Corners>
    void Quad(int, float wx0, float wz0, float wx1, float wz1, Corners& corners) {
        const std::array<float, 4> hs = corners();
        ground.Tri({wx0, hs[0], wz0}, {wx0, hs[1], wz1}, {wx1, hs[2], wz1}, White);
        ground.Tri({wx0, hs[0], wz0}, {wx1, hs[2], wz1}, {wx1, hs[3], wz0}, White);
    }
};

}  // namespace

// Expects an open BuildingTerrainScope for speed, not for correctness: without one the water
// regions are rebuilt for each cell that is tested. The lists are appended to, not cleared.
void CellsIn(const World& world, const Terrain& terrain, int x0, int z0, int x1, int z1,
             Geometry& ground, Geometry& water, const std::optional<TerrainDetail>& detail) {
    // The exact count first: the walk then fills one allocation instead of
    // copying a list of millions of vertices each time it doubles.
    std::size_t count = 0;
    for (const std::size_t row : RowVertexCounts(terrain, x0, z0, x1, z1, detail)) count += row;
    ReserveVertices(ground.vertices, count);
    ListSink sink{ground};
    WalkCells(world, terrain, x0, z0, x1, z1, water, detail, sink);
}

// Builds one cell at any position and size, off the sample grid. The infinite lowest ground passed
// on for water means that nothing is known between the corners, so the corners alone decide
// whether water is kept.
void TerrainCell(const World& world, Geometry& ground, Geometry& water, float x, float z,
                 float sizeX, float sizeZ, bool withWater) {
    const float h00 = TerrainHeight(world, x, z);
    const float h01 = TerrainHeight(world, x, z + sizeZ);
    const float h11 = TerrainHeight(world, x + sizeX, z + sizeZ);
    const float h10 = TerrainHeight(world, x + sizeX, z);
    ground.Tri({x, h00, z}, {x, h01, z + sizeZ}, {x + sizeX, h11, z + sizeZ}, White);
    ground.Tri({x, h00, z}, {x + sizeX, h11, z + sizeZ}, {x + sizeX, h10, z}, White);
    if (withWater) {
        CellWater(world, water, {x, h00, z}, {x, h01, z + sizeZ}, {x + sizeX, h11, z + sizeZ},
                  {x + sizeX, h10, z}, std::numeric_limits<float>::infinity());
    }
}

void CellWater(const World& world, Geometry& water, Vector3 c00, Vector3 c01, Vector3 c11,
               Vector3 c10, float minGround) {
    // Bodies and regions are matched by index b, so both have to describe the same terrain. That
    // is why the scope is given the terrain together with its regions.
    const Terrain& field = TerrainField(world);
    if (!AnyWater(field)) return;
    std::optional<WaterRegions> own;
    const WaterRegions* regions = BuildingRegions();
    if (!regions) regions = &own.emplace(field);
    // Split along the same diagonal as the ground quad, so a depth is measured to the triangle
    // that is really drawn below.
    const std::array<std::array<Vector3, 3>, 2> cell{{{c00, c01, c11}, {c00, c11, c10}}};
    for (const std::array<Vector3, 3>& t : cell) {
        const WaterTriangle flat{WaterPoint{t[0].x, t[0].z}, {t[1].x, t[1].z}, {t[2].x, t[2].z}};
        for (std::size_t b = 0; b < field.bodies.size(); ++b) {
            const float k = WaterSkirt(field.bodies[b]);
            for (const WaterRegions::Surface& s : regions->Pieces(b, flat)) {
                if (s.points.size() < 3) continue;
                // The cut piece is drawn as a fan around its first point, so five points give
                // three triangles. This suits convex pieces.
                for (std::size_t f = 2; f < s.points.size(); ++f) {
                    const WaterPoint p[3] = {s.points[0], s.points[f - 1], s.points[f]};
                    const float g[3] = {PlaneHeight(t, p[0].x, p[0].z),
                                        PlaneHeight(t, p[1].x, p[1].z),
                                        PlaneHeight(t, p[2].x, p[2].z)};
                    // Twice the triangle's area seen from above. Slivers left over from cutting
                    // are skipped.
                    const float area2 = std::fabs((p[1].x - p[0].x) * (p[2].z - p[0].z) -
                                                  (p[1].z - p[0].z) * (p[2].x - p[0].x));
                    if (area2 < 1e-7f) continue;
                    float w[3];
                    if (s.flat) {
                        w[0] = w[1] = w[2] = s.level;
                        // Level water is dropped only when the lowest known ground reaches the
                        // level plus the margin k. With level 5, k 0.5 and ground at 6, 6 and 5.2
                        // it stays, since 5.2 is below 5.5.
                        if (std::min({minGround, g[0], g[1], g[2]}) >= s.level + k) continue;
                    } else {
                        float d = -std::numeric_limits<float>::infinity();
                        for (int i = 0; i < 3; ++i) {
                            w[i] = s.slope[0] * p[i].x + s.slope[1] * p[i].z + s.level;
                            d = std::max(d, w[i] - g[i]);
                        }
                        // Compares the highest water corner with the lowest ground sample although
                        // they may lie apart, which errs towards keeping water. With water at 4, 5
                        // and 6 over ground at 7, d is -1; a lowest sample of 5.5 gives e = 0.5,
                        // so a margin of 0.5 keeps the triangle that d alone would drop.
                        const float e = std::isinf(minGround)
                                            ? -std::numeric_limits<float>::infinity()
                                            : std::max({w[0], w[1], w[2]}) - minGround;
                        if (std::max(d, e) <= -k) continue;
                    }
                    for (int i = 0; i < 3; ++i)
                        WaterVertex(water, p[i].x, w[i], p[i].z, w[i] - g[i], s, b);
                }
            }
        }
    }
}

namespace {

// Ground shaded as it is written, into a place made for it beforehand. A quad
// whose four corners are coarse samples becomes those samples' vertices, which
// is what shading makes of it; everything else is shaded vertex by vertex.
struct ShadedSink {
    ShadedSink(const World& w, const ShadingLattice& l, const std::vector<Vertex>& s, Vertex* o,
               Vertex* e)
        : world(w), lattice(l), samples(s), out(o), end(e) {}

    const World& world;
    const ShadingLattice& lattice;
    const std::vector<Vertex>& samples;
    Vertex* out;
    Vertex* end;
    ShadingLattice::FineValues fine;
    Geometry scratch;
    bool overflow = false;

    // The place after end belongs to the next band or to the extras, so a surplus vertex is
    // dropped and flagged instead of written. Second turns the flag into a mismatch.
    void Put(const Vertex& v) {
        if (out == end) {
            overflow = true;
            return;
        }
        *out++ = v;
    }
    void Tri(Vector3 a, Vector3 b, Vector3 c) {
        // The scratch list keeps its storage between calls, so after the first triangle no
        // allocation is needed. Going through Geometry::Tri gives the vertices the same starting
        // values as in ListSink.
        scratch.vertices.clear();
        scratch.Tri(a, b, c, White);
        for (Vertex v : scratch.vertices) {
            lattice.Shade(world, samples, fine, v);
            Put(v);
        }
    }
    // The axes of a column's two edges and of the current row's two edges,
    // worked out once: the same coordinates give the same answer.
    struct Edge {
        std::uint32_t key = 0;
        bool known = false;
        ShadingLattice::Axis axis;
    };
    std::vector<std::array<Edge, 2>> columns;
    std::array<Edge, 2> row;

    // Edges are matched by exact bits, not by a tolerance, so a cached answer is reused only for
    // the identical coordinate.
    static std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }
    template <class Along>
    static const ShadingLattice::Axis& Cached(Edge& edge, float v, Along along) {
        // The known flag is needed because a fresh edge has key 0, which is also the bit pattern
        // of 0.0f.
        if (!edge.known || edge.key != Bits(v)) {
            edge.axis = along(v);
            edge.key = Bits(v);
            edge.known = true;
        }
        return edge.axis;
    }

    template <class Corners>
    void Quad(int column, float wx0, float wz0, float wx1, float wz1, Corners& corners) {
        using Spot = ShadingLattice::Spot;
        if (column < 0) column = 0;
        // Growing has to come before the references below are taken, since a resize may move the
        // edges they point to.
        if (static_cast<std::size_t>(column) >= columns.size())
            columns.resize(static_cast<std::size_t>(column) + 1);
        auto alongX = [this](float v) { return lattice.AlongX(v); };
        auto alongZ = [this](float v) { return lattice.AlongZ(v); };
        std::array<Edge, 2>& edges = columns[static_cast<std::size_t>(column)];
        // A column's edges stay the same for each row of the band and a row's edges for each
        // column, so the axis work is done about once per column and once per row. The right edge
        // of one column and the left edge of the next are cached apart because they come from
        // different expressions and may differ in their last bits.
        const ShadingLattice::Axis& x0 = Cached(edges[0], wx0, alongX);
        const ShadingLattice::Axis& x1 = Cached(edges[1], wx1, alongX);
        const ShadingLattice::Axis& z0 = Cached(row[0], wz0, alongZ);
        const ShadingLattice::Axis& z1 = Cached(row[1], wz1, alongZ);
        const ShadingLattice::Place p00 = lattice.Join(x0, z0, wx0, wz0);
        const ShadingLattice::Place p01 = lattice.Join(x0, z1, wx0, wz1);
        const ShadingLattice::Place p11 = lattice.Join(x1, z1, wx1, wz1);
        const ShadingLattice::Place p10 = lattice.Join(x1, z0, wx1, wz0);
        if (p00.spot == Spot::Sample && p01.spot == Spot::Sample && p11.spot == Spot::Sample &&
            p10.spot == Spot::Sample) {
            // The same corner order as the two triangles below, so both ways give the same layout
            // of six vertices. The samples have to be shaded already, which is why the First tasks
            // must be finished before any band is walked.
            Put(samples[p00.at]);
            Put(samples[p01.at]);
            Put(samples[p11.at]);
            Put(samples[p00.at]);
            Put(samples[p11.at]);
            Put(samples[p10.at]);
            return;
        }
        const std::array<float, 4> hs = corners();
        Tri({wx0, hs[0], wz0}, {wx0, hs[1], wz1}, {wx1, hs[2], wz1});
        Tri({wx0, hs[0], wz0}, {wx1, hs[2], wz1}, {wx1, hs[3], wz0});
    }
};

// The plain way: build the cells, append the extras behind them, then shade. It serves terrains
// that are not spread over threads and is also what Finish falls back to.
void CellsThenShade(const World& world, const Terrain& terrain, const Geometry& groundExtras,
                    Geometry& ground, Geometry& water, const std::optional<TerrainDetail>& detail,
                    jobs::Scheduler* scheduler) {
    const int last = terrain.samples - 1;
    const std::size_t from = ground.vertices.size();
    BuildTerrainCells(world, terrain, 0, 0, last, last, ground, water, detail, scheduler);
    if (!groundExtras.vertices.empty()) {
        // Exact room, in a fresh list when it must grow: growing by doubling
        // would copy the cells' whole list again.
        if (ground.vertices.capacity() - ground.vertices.size() < groundExtras.vertices.size()) {
            std::vector<Vertex> joined;
            ReserveVertices(joined, ground.vertices.size() + groundExtras.vertices.size());
            joined.insert(joined.end(), ground.vertices.begin(), ground.vertices.end());
            ground.vertices.swap(joined);
        }
        Append(ground, groundExtras);
    }
    // ShadeTerrain works on a whole geometry. If the list already held vertices, the new tail is
    // copied out, shaded and copied back, so the earlier vertices are not shaded again. The copy
    // back relies on shading keeping their number and order.
    if (from == 0) {
        ShadeTerrain(world, terrain, ground, scheduler);
        return;
    }
    Geometry fresh;
    fresh.Append(ground, from, ground.vertices.size() - from);
    ShadeTerrain(world, terrain, fresh, scheduler);
    std::copy(fresh.vertices.begin(), fresh.vertices.end(),
              ground.vertices.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

// Decides between the two ways of BuildShadedGround. At least 32 mesh rows are needed, so with a
// step of 1 the smallest terrain that is spread has 33 samples a side.
bool ShadedGround::Spread(const World& world, const Terrain& terrain,
                          const jobs::Scheduler* scheduler) {
    const int last = terrain.samples - 1;
    const int s = MeshStep(terrain.samples);
    const int ze = last < 1 ? 0 : std::min(last, (last + s - 1) / s * s);
    const int rows = ze > 0 ? (ze + s - 1) / s : 0;
    // The terrain rules are script code that is never entered from two threads
    // at once: with rules everything stays on one thread.
    return scheduler != nullptr && !world.GetTerrainRules() && rows >= 4 * kMinBandRows;
}

// Keeps references to its arguments, so they have to outlive the steps. Nothing is added to the
// output lists yet; the constructor only fixes the bands and where each one will write.
ShadedGround::ShadedGround(const World& world, const Terrain& terrain, const Geometry& groundExtras,
                           Geometry& ground, Geometry& water,
                           const std::optional<TerrainDetail>& detail, std::size_t threads)
    : world_(world),
      terrain_(terrain),
      extras_(groundExtras),
      ground_(ground),
      water_(water),
      detail_(detail),
      regions_(terrain),
      lattice_(terrain) {
    BuildingTerrainScope scope(&terrain_, &regions_);
    last_ = terrain.samples - 1;
    const int s = MeshStep(terrain.samples);
    const int ze = last_ < 1 ? 0 : std::min(last_, (last_ + s - 1) / s * s);
    const std::vector<std::size_t> perRow = RowVertexCounts(terrain, 0, 0, last_, last_, detail);
    cuts_ = BandCuts(perRow, 0, ze, s, threads);
    // Where each band's ground starts, counted from the first cell vertex.
    starts_ = {0};
    std::size_t row = 0;
    std::size_t at = 0;
    for (std::size_t b = 0; b + 1 < cuts_.size(); ++b) {
        // The number of mesh rows before the cut, rounded up because the final cut may fall inside
        // a step: at a step of 3 with the end at 1025 this gives 342 rows.
        const std::size_t end = static_cast<std::size_t>((cuts_[b + 1] + s - 1) / s);
        for (; row < end && row < perRow.size(); ++row) at += perRow[row];
        starts_.push_back(at);
    }
    // Vertices already in the list stay in front and untouched; band starts are counted from here.
    // The list must not change between this point and the First tasks.
    from_ = ground.vertices.size();
    samples_.resize(lattice_.SampleCount());
    waters_.resize(cuts_.size() - 1);
}

ShadedGround::~ShadedGround() = default;

// One task for the list's room plus the sample rows in chunks, rounded up: 20 rows in chunks of 8
// would make 1 + 3 = 4 tasks.
std::uint64_t ShadedGround::FirstCount() const {
    return 1 + static_cast<std::uint64_t>((lattice_.CoarseSide() + kSampleRows - 1) / kSampleRows);
}

// These tasks may run side by side: task 0 touches only the ground list, and each of the others
// fills its own rows of the samples, which were sized in the constructor.
void ShadedGround::First(std::uint64_t task) {
    if (task == 0) {
        // The list's room, its pages touched once, while other threads shade
        // the coarse samples.
        const std::size_t cells = starts_.back();
        ReserveVertices(ground_.vertices, cells + extras_.vertices.size());
        // The list gets its final length here. Second writes through raw pointers into it, so
        // nothing may resize it until those tasks are done.
        ground_.vertices.resize(from_ + cells + extras_.vertices.size());
        return;
    }
    BuildingTerrainScope own(&terrain_, &regions_);
    const int first = static_cast<int>(task - 1) * kSampleRows;
    lattice_.ShadeSampleRows(world_, first, std::min(lattice_.CoarseSide(), first + kSampleRows),
                             samples_);
}

// Bands come first, then the chunks of extras. Without extras the second term is 0.
std::uint64_t ShadedGround::SecondCount() const {
    return waters_.size() + (extras_.vertices.size() + kExtrasChunk - 1) / kExtrasChunk;
}

// Needs each First task finished, both for the list's storage and for the shaded samples. The
// places written by different tasks do not overlap, so they can run in any order.
void ShadedGround::Second(std::uint64_t task) {
    // Each band writes its ground straight into its place; the extras are
    // copied behind the cells and shaded in chunks beside them.
    BuildingTerrainScope own(&terrain_, &regions_);
    Vertex* const base = ground_.vertices.data() + from_;
    const std::size_t bands = waters_.size();
    if (task < bands) {
        ShadedSink sink(world_, lattice_, samples_, base + starts_[task], base + starts_[task + 1]);
        sink.scratch.vertices.reserve(6);
        WalkCells(world_, terrain_, 0, cuts_[task], last_, cuts_[task + 1], waters_[task], detail_,
                  sink);
        // Catches both directions: overflow means the walk made more vertices than were counted,
        // and out short of end means it made fewer. The flag is atomic because bands finish on
        // different threads.
        if (sink.overflow || sink.out != sink.end) mismatch_.store(true);
        return;
    }
    const std::size_t cells = starts_.back();
    const std::size_t first = static_cast<std::size_t>(task - bands) * kExtrasChunk;
    const std::size_t end = std::min(extras_.vertices.size(), first + kExtrasChunk);
    // Each chunk has its own working values, so no shading state is shared between tasks.
    ShadingLattice::FineValues fine;
    for (std::size_t k = first; k < end; ++k) {
        Vertex v = extras_.vertices[k];
        lattice_.Shade(world_, samples_, fine, v);
        base[cells + k] = v;
    }
}

// Runs once, after the last Second task. Until here the water sits in one list per band, and
// joining them in band order restores the order of the rows.
void ShadedGround::Finish(jobs::Scheduler* scheduler) {
    if (mismatch_.load()) {
        // The count ahead of the walk disagreed with the walk: build it the
        // plain way rather than hand out a list with holes.
        ground_.vertices.resize(from_);
        // The ground has been cut back to its old length and the bands' water was never joined, so
        // building again duplicates neither.
        CellsThenShade(world_, terrain_, extras_, ground_, water_, detail_, scheduler);
        return;
    }
    std::size_t count = 0;
    for (const Geometry& w : waters_) count += w.vertices.size();
    ReserveVertices(water_.vertices, count);
    for (const Geometry& w : waters_) Append(water_, w);
}

void BuildShadedGround(const World& world, const Terrain& terrain, const Geometry& groundExtras,
                       Geometry& ground, Geometry& water,
                       const std::optional<TerrainDetail>& detail, jobs::Scheduler* scheduler) {
    if (!ShadedGround::Spread(world, terrain, scheduler)) {
        CellsThenShade(world, terrain, groundExtras, ground, water, detail, scheduler);
        return;
    }
    ShadedGround steps(world, terrain, groundExtras, ground, water, detail,
                       scheduler->CpuThreads());
    // The two rounds must not be merged: Second reads what First prepares, so this relies on
    // ParallelFor returning only when its tasks are done. Either way the result is laid out as the
    // cells followed by the extras.
    scheduler->ParallelFor(steps.FirstCount(), [&](std::uint64_t i) { steps.First(i); });
    scheduler->ParallelFor(steps.SecondCount(), [&](std::uint64_t i) { steps.Second(i); });
    steps.Finish(scheduler);
}

}  // namespace quorin::core
