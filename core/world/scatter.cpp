// Plant scatter over the candidate grid.

#include "core/world/scatter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "core/foundation/jobs.h"
#include "core/foundation/libm.h"
#include "core/gpu_assets/package_geometry.h"
#include "core/render/sector_mesh.h"
#include "core/scene/water_bodies.h"
#include "core/world/terrain_ground.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

constexpr float Pi = 3.1415927f;

// Reads a square grid of samples at a world position, blending the four samples around it. A
// missing grid, or one whose size is not n by n, counts as no coverage.
float Coverage(const Terrain& t, const SharedGrid<float>& samples, float x, float z) {
    const int n = t.samples;
    if (samples.empty() || n < 2 ||
        samples.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
        return 0.0f;
    }
    const float last = static_cast<float>(n - 1);
    auto axis = [&](float p, float origin, float extent, int& index, float& fraction) {
        // Turns a world coordinate into a sample position. With origin 0, an extent of 100 and 101
        // samples, p = 12.25 gives u = 62.25, so index 62 and fraction 0.25.
        float u = (p - origin + extent * 0.5f) / (extent / last);
        // The u == u test fails for NaN and turns it into 0, since converting NaN to an integer is
        // undefined. Positions outside the terrain take the border's value.
        u = std::clamp(u == u ? u : 0.0f, 0.0f, last);
        // Stopping at n - 2 keeps index + 1 inside the grid: the far border, u = 100, becomes
        // index 99 with fraction 1.
        index = std::min(static_cast<int>(u), n - 2);
        fraction = u - static_cast<float>(index);
    };
    int a = 0, b = 0;
    float fu = 0.0f, fv = 0.0f;
    axis(x, t.originX, t.width, a, fu);
    axis(z, t.originZ, t.depth, b, fv);
    auto s = [&](int col, int row) {
        return samples[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) +
                       static_cast<std::size_t>(col)];
    };
    return (s(a, b) * (1.0f - fu) + s(a + 1, b) * fu) * (1.0f - fv) +
           (s(a, b + 1) * (1.0f - fu) + s(a + 1, b + 1) * fu) * fv;
}

// Tells whether the point lies on the border of a closed outline. The walk starts from the last
// point, so the edge back to the first is tested too. The outline must not be empty.
bool OnOutlineEdge(const std::vector<WaterPoint>& outline, float x, float z) {
    const WaterPoint* p = &outline.back();
    for (const WaterPoint& q : outline) {
        const float dx = p->x - q.x;
        const float dz = p->z - q.z;
        // The cross product is near zero all along the edge's infinite line, so the range tests
        // that follow limit the hit to the segment itself. The tolerance grows with the edge's
        // length because the product does too.
        if (std::fabs((z - q.z) * dx - (x - q.x) * dz) <=
                0.00001f * std::max(1.0f, std::fabs(dx) + std::fabs(dz)) &&
            x >= std::min(p->x, q.x) - 0.00001f && x <= std::max(p->x, q.x) + 0.00001f &&
            z >= std::min(p->z, q.z) - 0.00001f && z <= std::max(p->z, q.z) + 0.00001f) {
            return true;
        }
        p = &q;
    }
    return false;
}

// Even-odd test: counts the edges that a ray towards +x crosses, and an odd count means inside. In
// a square from 0 to 4, a ray from (1, 1) crosses only the side at x = 4. The outline must not be
// empty.
bool InsideOutline(const std::vector<WaterPoint>& outline, float x, float z) {
    bool inside = false;
    const WaterPoint* p = &outline.back();
    for (const WaterPoint& q : outline) {
        // One end is tested strictly, so a corner shared by two edges is not counted twice. It
        // also guarantees that dz is not zero in the division below.
        if ((p->z > z) != (q.z > z)) {
            const float dx = p->x - q.x;
            const float dz = p->z - q.z;
            if ((z - q.z) * dx / dz + q.x > x) inside = !inside;
        }
        p = &q;
    }
    return inside;
}

// Finds the river surface at a point. Where triangles overlap, the one with the highest mean level
// wins; rank returns that mean and level the height interpolated at the point. Both are left
// untouched when nothing is hit.
bool RiverCovers(const RiverCache& cache, float x, float z, float& level, float& rank) {
    bool hit = false;
    for (std::size_t span = 0; span < cache.spanBoxes.size(); ++span) {
        const SpanRect& box = cache.spanBoxes[span];
        if (x < box[0] || z < box[1] || x > box[2] || z > box[3]) continue;
        for (const RiverTriangle& t : cache.strips[span]) {
            // Twice the signed area of the triangle. Dividing by it makes the weights positive
            // inside for either winding, and near-zero triangles are skipped to avoid the
            // division.
            const float det = (t.z1 - t.z2) * (t.x0 - t.x2) + (t.x2 - t.x1) * (t.z0 - t.z2);
            if (std::fabs(det) < 1e-12f) continue;
            const float w0 = ((t.z1 - t.z2) * (x - t.x2) + (t.x2 - t.x1) * (z - t.z2)) / det;
            const float w1 = ((t.z2 - t.z0) * (x - t.x2) + (t.x0 - t.x2) * (z - t.z2)) / det;
            const float w2 = 1.0f - w0 - w1;
            // The small negative allowance keeps points on an edge shared by two triangles from
            // being missed by both.
            if (w0 < -0.00001f || w1 < -0.00001f || w2 < -0.00001f) continue;
            if (hit && !(t.meanLevel > rank)) continue;
            hit = true;
            rank = t.meanLevel;
            level = w0 * t.level0 + w1 * t.level1 + w2 * t.level2;
        }
    }
    return hit;
}

struct WaterLookup {
    const WaterBody* body = nullptr;
    float level = 0.0f;
};

// Picks the water body at a point: the highest rank wins, and for equal ranks the smaller id, so
// the result does not depend on the list's order. A river ranks by its triangle's mean level,
// other water by its flat level. The rivers list runs parallel to t.bodies.
WaterLookup WaterAtPoint(const Terrain& t, const std::vector<std::unique_ptr<RiverCache>>& rivers,
                         float x, float z) {
    WaterLookup best;
    float bestRank = 0.0f;
    for (std::size_t i = 0; i < t.bodies.size(); ++i) {
        const WaterBody& b = t.bodies[i];
        if (!b.enabled) continue;
        float level = b.level;
        float rank = b.level;
        if (b.kind == WaterBody::River) {
            // Other kinds of water with an empty outline cover the whole map and skip both outline
            // tests. The edge test runs first so that points on the border count as inside.
            if (!rivers[i] || !RiverCovers(*rivers[i], x, z, level, rank)) continue;
        } else if (!b.outline.empty() && !OnOutlineEdge(b.outline, x, z) &&
                   !InsideOutline(b.outline, x, z)) {
            continue;
        }
        if (!best.body || rank > bestRank || (rank == bestRank && b.id < best.body->id)) {
            best = {&b, level};
            bestRank = rank;
        }
    }
    return best;
}

}  // namespace

// Gives a repeatable value from 0 to 1 for a lattice cell, a channel and a seed. Since it has no
// state, cells can be visited in any order or on any thread. Changing any constant moves the
// plants of existing maps.
float PlantHash(std::int32_t column, std::int32_t row, std::int32_t channel, std::uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so negative cells and overflowing products are well
    // defined.
    const std::uint32_t c = static_cast<std::uint32_t>(column);
    const std::uint32_t r = static_cast<std::uint32_t>(row);
    const std::uint32_t k = static_cast<std::uint32_t>(channel);
    const std::uint32_t a = 7u * c + 13u * k;
    const std::uint32_t b = 11u * r + 3u * k;
    std::uint32_t h = seed * 144269u + a * 374761393u + b * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The largest hashes round up to 2^32 when converted to float, so the result can be exactly 1.
    return static_cast<float>(h) * (1.0f / 4294967296.0f);
}

// A rectangle around a body's water, used to rule out distant water cheaply before the exact
// tests. A body other than a river with no outline is marked unbounded.
WaterBox WaterBodyBox(const WaterBody& body) {
    WaterBox box;
    if (body.kind != WaterBody::River) {
        if (body.outline.empty()) {
            box.unbounded = true;
            return box;
        }
        box.minX = box.maxX = body.outline.front().x;
        box.minZ = box.maxZ = body.outline.front().z;
        for (const WaterPoint& p : body.outline) {
            box.minX = std::min(box.minX, p.x);
            box.minZ = std::min(box.minZ, p.z);
            box.maxX = std::max(box.maxX, p.x);
            box.maxZ = std::max(box.maxZ, p.z);
        }
        // This margin is wider than the tolerance of OnOutlineEdge, so a point accepted there is
        // not first ruled out by the box.
        box.minX -= 0.001f;
        box.minZ -= 0.001f;
        box.maxX += 0.001f;
        box.maxZ += 0.001f;
        return box;
    }
    // A river needs two nodes to have a span. The maximum lies below the minimum here, so no point
    // falls inside the box.
    if (body.nodes.size() < 2) return {0.0f, 0.0f, -1.0f, -1.0f, false};
    const river_detail::Curve curve(body);
    for (std::size_t span = 0; span + 1 < body.nodes.size(); ++span) {
        const SpanRect r = curve.SpanBox(span);
        box.minX = std::min(box.minX, r[0]);
        box.minZ = std::min(box.minZ, r[1]);
        box.maxX = std::max(box.maxX, r[2]);
        box.maxZ = std::max(box.maxZ, r[3]);
    }
    return box;
}

// Decides the plants of a range of lattice cells, then writes them out. Bands of rows first
// collect cards and model instances; the cards are counted, room is made, and the bands write
// their vertices into place. The caller's side work runs in three stages beside these steps, each
// stage finished before the next begins. The result is the same with or without a scheduler.
PlantScatter ScatterPlantCards(const Terrain& t, const PlantHeight& height,
                               const std::vector<BoundingBox>& exclusions,
                               const std::vector<std::vector<PlantCard>>& cards, PlantCells cells,
                               const std::vector<PlantModel>* models, float plantFactor,
                               jobs::Scheduler* scheduler, const SideWork* side) {
    PlantScatter out;
    const std::size_t species = t.species.size();
    out.cards.resize(species);
    out.instances.resize(species);
    const PlantLattice grid = t.PlantCandidates();
    double candidates = 0.0;
    if (t.plantCellSize > 0.0f && !t.legacyField) {
        // Estimates how many candidates compete for the triangle budget: those of one plant cell
        // area when the map uses such areas, otherwise the whole lattice. An area of side 64 with
        // steps of 2 holds 32 x 32 = 1024.
        candidates = static_cast<double>(t.plantCellSize / grid.stepX) *
                     static_cast<double>(t.plantCellSize / grid.stepZ);
    } else {
        candidates = static_cast<double>(grid.countX) * static_cast<double>(grid.countZ);
    }
    std::vector<float> keep(species, 1.0f);
    for (std::size_t i = 0; i < species; ++i) {
        if (t.species[i].model.empty() || !models || i >= models->size()) continue;
        const PlantModel& m = (*models)[i];
        if (m.geometry.vertices.empty() || !(m.height > 0.0f) || m.triangles < 1) continue;
        // Caps a model species at 24 million triangles. A model of 2400 triangles may stand 10000
        // times, so with 40000 candidates keep becomes 0.25 and about a quarter of them survive
        // the thinning.
        const double budget = 24000000.0 / static_cast<double>(m.triangles);
        if (candidates > budget) keep[i] = static_cast<float>(budget / candidates);
    }
    // The requested range may reach past the lattice, as the widened one from ScatterTerrainPlants
    // can, so it is cut to the cells that exist.
    const std::int32_t c0 = std::max(0, cells.beginColumn);
    const std::int32_t r0 = std::max(0, cells.beginRow);
    const std::int32_t c1 = std::min(cells.endColumn, grid.countX);
    const std::int32_t r1 = std::min(cells.endRow, grid.countZ);
    // World bounds of the requested cells with one unit to spare, used below to drop obstacles and
    // water that cannot touch any candidate.
    const float minX = static_cast<float>(grid.firstX + c0) * grid.stepX + grid.originX - 1.0f;
    const float maxX = static_cast<float>(grid.firstX + c1) * grid.stepX + grid.originX + 1.0f;
    const float minZ = static_cast<float>(grid.firstZ + r0) * grid.stepZ + grid.originZ - 1.0f;
    const float maxZ = static_cast<float>(grid.firstZ + r1) * grid.stepZ + grid.originZ + 1.0f;

    std::vector<BoundingBox> blockers;
    for (const BoundingBox& b : exclusions) {
        // Uses the same 0.15 margin as the test on each candidate, so no box that could exclude a
        // plant is dropped here.
        if (b.max.x + 0.15f > minX && b.min.x - 0.15f < maxX && b.max.z + 0.15f > minZ &&
            b.min.z - 0.15f < maxZ) {
            blockers.push_back(b);
        }
    }
    std::vector<WaterBox> water;
    for (const WaterBody& b : t.bodies) {
        if (!b.enabled) continue;
        const WaterBox box = WaterBodyBox(b);
        if (box.unbounded ||
            (box.maxX >= minX && box.minX <= maxX && box.maxZ >= minZ && box.minZ <= maxZ)) {
            water.push_back(box);
        }
    }
    // One slot per body, filled just for enabled rivers, so that WaterAtPoint can use the same
    // index for both lists. With no water nearby the caches are not built at all.
    std::vector<std::unique_ptr<RiverCache>> rivers(t.bodies.size());
    if (!water.empty()) {
        for (std::size_t i = 0; i < t.bodies.size(); ++i) {
            if (t.bodies[i].enabled && t.bodies[i].kind == WaterBody::River) {
                rivers[i] = std::make_unique<RiverCache>(t.bodies[i]);
            }
        }
    }
    const float left = t.originX - t.width * 0.5f, right = t.originX + t.width * 0.5f;
    const float front = t.originZ - t.depth * 0.5f, back = t.originZ + t.depth * 0.5f;
    // The slope samples reach half a unit past the candidate, so they are clamped to the terrain's
    // borders.
    auto field = [&](float x, float z) {
        return t.Height(std::clamp(x, left, right), std::clamp(z, front, back));
    };
    const std::uint32_t seed = t.seed;
    struct PendingCard {
        std::uint32_t species;
        Vector3 base;
        float width;
        float height;
        float rotation;
        Color tint;
        // Points into the caller's card lists, which therefore must stay unchanged until the
        // vertices are written.
        const PlantCard* card;
    };
    // What one band of rows decides. Every decision is a hash of the cell, so
    // bands decided apart and joined in row order give the very same plants.
    struct Band {
        std::vector<PendingCard> pending;
        std::vector<std::vector<PlantInstance>> instances;
        std::int32_t placed = 0;
    };
    auto decide = [&](std::int32_t rowBegin, std::int32_t rowEnd, Band& band) {
        band.instances.resize(species);
        std::vector<PendingCard>& pending = band.pending;
        for (std::int32_t r = rowBegin; r < rowEnd; ++r) {
            for (std::int32_t c = c0; c < c1; ++c) {
                // The hash takes the lattice's absolute cell and not the position within the
                // requested range. With firstX at -10, c = 3 is cell -7 whatever range was asked
                // for, so a partial scatter gives the same plants as a full one.
                const std::int32_t C = grid.firstX + c;
                const std::int32_t R = grid.firstZ + r;
                const float x =
                    (static_cast<float>(C) + PlantHash(C, R, 0, seed)) * grid.stepX + grid.originX;
                const float z =
                    (static_cast<float>(R) + PlantHash(C, R, 1, seed)) * grid.stepZ + grid.originZ;
                if (t.legacyField && quorin_libm_hypotf(x, z) > 41.0f) continue;
                const float h = height(x, z);
                // Height differences across one unit in both directions, so their length is the
                // slope: 0.3 and 0.4 give 0.5. It is measured on the terrain samples, while h
                // comes from the caller's height function.
                const float dx = field(x + 0.5f, z) - field(x - 0.5f, z);
                const float dz = field(x, z + 0.5f) - field(x, z - 0.5f);
                if (quorin_libm_hypotf(dx, dz) > t.plantSlope) continue;
                // Tests the ground plan only; the height of an obstacle plays no part.
                const bool excluded =
                    std::any_of(blockers.begin(), blockers.end(), [&](const BoundingBox& b) {
                        return x > b.min.x - 0.15f && x < b.max.x + 0.15f && z > b.min.z - 0.15f &&
                               z < b.max.z + 0.15f;
                    });
                if (excluded) continue;
                WaterLookup wet;
                if (!water.empty()) {
                    const bool near_water =
                        std::any_of(water.begin(), water.end(), [&](const WaterBox& w) {
                            return w.unbounded ||
                                   (x >= w.minX && x <= w.maxX && z >= w.minZ && z <= w.maxZ);
                        });
                    // The outline and river tests are costly, so they run only when some body's
                    // box holds the point.
                    if (near_water) wet = WaterAtPoint(t, rivers, x, z);
                }
                for (std::size_t i = 0; i < species; ++i) {
                    const TerrainVegetation::PlantSpecies& sp = t.species[i];
                    const bool card = sp.model.empty();
                    // A species without a model is drawn with cards. Either kind is skipped when
                    // it has nothing to draw.
                    if (card) {
                        if (i >= cards.size() || cards[i].empty()) continue;
                    } else {
                        if (!models || i >= models->size()) continue;
                        const PlantModel& m = (*models)[i];
                        if (m.geometry.vertices.empty() || !(m.height > 0.0f)) continue;
                    }
                    // Margin species grow only at the waterline: with water at 10, on ground from
                    // 9.88 to 10.55. Others are refused in the water and need ground at 10.04 or
                    // more; without water at the point they are free to grow.
                    if (sp.margin) {
                        if (!wet.body || !(wet.level - 0.12f <= h && h <= wet.level + 0.55f))
                            continue;
                    } else if (wet.body && h < wet.level + 0.04f) {
                        continue;
                    }
                    // Presence, budget and plantFactor each get their own 40 channels, starting at
                    // 20, 70 and 110, so the three draws do not repeat one another. Species 40
                    // apart share the same draws.
                    const auto lane = static_cast<std::int32_t>(i % 40);
                    // Coverage 0.5 with density 0.8 gives 0.4, so about 40% of the candidates get
                    // this species. The cap of 0.95 leaves some gaps even at full density.
                    const float presence =
                        std::min(0.95f, Coverage(t, sp.coverage, x, z) * sp.density);
                    if (PlantHash(C, R, 20 + lane, seed) >= presence) continue;
                    if (keep[i] < 1.0f && PlantHash(C, R, 70 + lane, seed) >= keep[i]) continue;
                    // The hash stays the same while the factor changes, so a lower factor removes
                    // plants without moving the others: those left at 0.5 are all present at 0.8.
                    if (plantFactor < 1.0f && PlantHash(C, R, 110 + lane, seed) >= plantFactor)
                        continue;
                    ++band.placed;
                    // These channels do not depend on the species, so two species in one cell
                    // share their draws for size, turn and tint.
                    const float s = PlantHash(C, R, 8, seed);
                    const float turn = PlantHash(C, R, 9, seed);
                    const float u = PlantHash(C, R, 10, seed);
                    const float v = PlantHash(C, R, 11, seed);
                    // With full variation the factor runs from 0 to 0.62, and with none it stays
                    // at 0.31. The species' size and the terrain's plant scale multiply it.
                    const float size =
                        sp.size * (((s - 0.5f) * 0.62f * sp.sizeVariation + 0.31f) * t.plantScale);
                    // spin is in degrees: 360 allows any direction, and 0 leaves all plants facing
                    // the same way.
                    const float rotation = sp.spin * turn * Pi / 180.0f;
                    const float q = 2.0f * (v - 0.5f) * sp.hueVariation;
                    const float bright = 1.0f + 2.0f * (u - 0.5f) * sp.brightnessVariation;
                    auto channel = [](float value) {
                        // The value is limited before the cast, since converting a float outside
                        // the range of unsigned char is undefined.
                        return static_cast<unsigned char>(
                            std::trunc(std::min(255.0f, std::max(0.0f, value * 255.0f))));
                    };
                    // A positive q warms the colour and a negative one cools it. With bright 1 and
                    // q 0.4, red and green stay at 255 and blue falls to 214.
                    const Color tint{channel(bright * (1.0f + 0.25f * q)),
                                     channel(bright * (1.0f + 0.06f * q)),
                                     channel(bright * (1.0f - 0.4f * q)), 255};
                    if (card) {
                        const std::vector<PlantCard>& list = cards[i];
                        const auto count = static_cast<std::int32_t>(list.size());
                        std::int32_t pick = 0;
                        // choice counts from 1. Zero, or a number beyond the sheet's cards, lets
                        // the hash pick.
                        if (sp.choice >= 1 && sp.choice <= count) {
                            pick = sp.choice - 1;
                        } else {
                            // The hash can be exactly 1, which with four cards would give index 4,
                            // so the pick is limited to the last card.
                            pick = std::min(
                                static_cast<std::int32_t>(std::trunc(PlantHash(C, R, 12, seed) *
                                                                     static_cast<float>(count))),
                                count - 1);
                        }
                        const PlantCard& pc = list[static_cast<std::size_t>(pick)];
                        // The card's shares of the sheet are turned into pixels by the
                        // sheet's aspect; a square sheet multiplies by exactly 1.
                        const float w =
                            (((pc.right - pc.left) / std::max(0.0001f, pc.bottom - pc.top)) *
                             pc.sheetAspect) *
                            size;
                        pending.push_back({static_cast<std::uint32_t>(i),
                                           {x, h, z},
                                           w,
                                           size,
                                           rotation,
                                           tint,
                                           &pc});
                    } else {
                        // Dividing by 0.31 cancels the middle of the size range: a plant with no
                        // variation gets a scale of sp.size times plantScale.
                        band.instances[i].push_back({{x, h, z}, rotation, size / 0.31f, tint});
                    }
                }
            }
        }
    };

    // Bands of rows on the parallel-for when there are enough of them; the
    // per-cell work is reading only, the plants' order is the rows' order.
    // The caller's side work shares the same parallel-fors.
    constexpr std::int32_t kBandRows = 16;
    // An empty or reversed range gives no rows, not a negative number that would upset the band
    // count.
    const std::int32_t rows = std::max(0, r1 - r0);
    // Fewer than 64 rows are decided as a single band.
    const bool spread = scheduler != nullptr && c1 > c0 && rows >= 4 * kBandRows;
    // Rounds up, so 70 rows make five bands, the last with 6 rows.
    std::vector<Band> bands(spread ? static_cast<std::size_t>((rows + kBandRows - 1) / kBandRows)
                                   : 1);
    auto decideBand = [&](std::uint64_t b) {
        if (!spread) return decide(r0, r1, bands[0]);
        const std::int32_t from = r0 + static_cast<std::int32_t>(b) * kBandRows;
        decide(from, std::min(r1, from + kBandRows), bands[b]);
    };
    const std::uint64_t sideFirst = side ? side->firstCount : 0;
    const std::uint64_t sideSecond = side ? side->secondCount : 0;
    // A lone band still goes through the parallel-for when there are side tasks, so they run
    // beside it. A band task writes only its own element of bands, which needs no lock.
    if (scheduler != nullptr && (spread || sideFirst > 0)) {
        // The side tasks first: the longest of them come first.
        scheduler->ParallelFor(sideFirst + bands.size(), [&](std::uint64_t i) {
            if (i < sideFirst) return side->first(i);
            decideBand(i - sideFirst);
        });
    } else {
        for (std::uint64_t i = 0; i < sideFirst; ++i) side->first(i);
        for (std::uint64_t b = 0; b < bands.size(); ++b) decideBand(b);
    }
    std::vector<std::size_t> cardCount(species, 0);
    for (Band& band : bands) {
        out.placed += band.placed;
        for (const PendingCard& c : band.pending) ++cardCount[c.species];
    }
    for (std::size_t i = 0; i < species; ++i) {
        // A single band's lists are moved as they are. Several are joined in band order, which is
        // row order, so the result matches an undivided scatter.
        if (bands.size() == 1) {
            out.instances[i] = std::move(bands[0].instances[i]);
            continue;
        }
        std::size_t total = 0;
        for (const Band& band : bands) total += band.instances[i].size();
        out.instances[i].reserve(total);
        for (const Band& band : bands) {
            out.instances[i].insert(out.instances[i].end(), band.instances[i].begin(),
                                    band.instances[i].end());
        }
    }
    // Cards are written once their number is known: growing the vertex lists
    // as they fill would copy most of a large scatter's output again. Bands
    // write their cards straight into their places, so the lists' room is made
    // (and its pages touched) first, beside the side work.
    constexpr std::size_t kCardVertices = 24;  // two planes, both faces
    auto room = [&]() {
        for (std::size_t i = 0; i < species; ++i) {
            ReserveVertices(out.cards[i].vertices, cardCount[i] * kCardVertices);
            // Several bands write by position and need the elements to exist. A single band
            // appends, so for it the reserved capacity is enough and the size must stay 0.
            if (bands.size() > 1) out.cards[i].vertices.resize(cardCount[i] * kCardVertices);
        }
    };
    // Task 0 makes the room, so the side tasks are shifted by one.
    if (scheduler != nullptr && sideSecond > 0) {
        scheduler->ParallelFor(1 + sideSecond, [&](std::uint64_t i) {
            if (i == 0) return room();
            side->second(i - 1);
        });
    } else {
        room();
        for (std::uint64_t i = 0; i < sideSecond; ++i) side->second(i);
    }
    const std::uint64_t sideThird = side ? side->thirdCount : 0;
    if (bands.size() < 2) {
        for (const Band& band : bands) {
            for (const PendingCard& c : band.pending) {
                out.cards[c.species].PlantCard(c.base, c.width, c.height, c.rotation, c.tint,
                                               Vector2{c.card->left, c.card->top},
                                               Vector2{c.card->right, c.card->bottom}, 2);
            }
        }
        if (scheduler != nullptr && sideThird > 0) {
            scheduler->ParallelFor(sideThird, [&](std::uint64_t i) { side->third(i); });
        } else {
            for (std::uint64_t i = 0; i < sideThird; ++i) side->third(i);
        }
        return out;
    }
    // Every card is its own 24 vertices, so the lists are the same as written in order.
    std::vector<std::vector<std::size_t>> firstCard(bands.size(),
                                                    std::vector<std::size_t>(species));
    {
        // Running totals give each band its first card slot per species. If three bands hold 3, 2
        // and 4 cards of a species, they start at 0, 3 and 5.
        std::vector<std::size_t> running(species, 0);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            firstCard[b] = running;
            for (const PendingCard& c : bands[b].pending) ++running[c.species];
        }
    }
    std::atomic<bool> mismatch{false};
    // The scheduler cannot be null here: more than one band exists only when spread was true,
    // which requires it.
    scheduler->ParallelFor(sideThird + bands.size(), [&](std::uint64_t task) {
        if (task < sideThird) return side->third(task);
        const std::uint64_t b = task - sideThird;
        // PlantCard appends to a geometry, so a task builds each card in a scratch one of its own
        // and copies it to the card's slot.
        Geometry one;
        one.vertices.reserve(kCardVertices);
        std::vector<std::size_t> at = firstCard[b];
        for (const PendingCard& c : bands[b].pending) {
            one.vertices.clear();
            one.PlantCard(c.base, c.width, c.height, c.rotation, c.tint,
                          Vector2{c.card->left, c.card->top},
                          Vector2{c.card->right, c.card->bottom}, 2);
            // A card of another length would run into the next slot or leave a hole, so the band
            // stops and the flag sends all cards to the rewrite below.
            if (one.vertices.size() != kCardVertices) {
                mismatch.store(true);
                return;
            }
            // The slots of different bands do not overlap, so they can be filled at the same time
            // without a lock.
            std::copy(one.vertices.begin(), one.vertices.end(),
                      out.cards[c.species].vertices.begin() +
                          static_cast<std::ptrdiff_t>(at[c.species] * kCardVertices));
            ++at[c.species];
        }
    });
    if (mismatch.load()) {
        // A card of another size than counted: write them all in order instead.
        for (Geometry& g : out.cards) g.vertices.clear();
        for (const Band& band : bands) {
            for (const PendingCard& c : band.pending) {
                out.cards[c.species].PlantCard(c.base, c.width, c.height, c.rotation, c.tint,
                                               Vector2{c.card->left, c.card->top},
                                               Vector2{c.card->right, c.card->bottom}, 2);
            }
        }
    }
    return out;
}

PlantScatter ScatterPlantCards(const Terrain& terrain, const PlantHeight& height,
                               const std::vector<BoundingBox>& exclusions,
                               const std::vector<std::vector<PlantCard>>& cards,
                               const std::vector<PlantModel>* models, float plantFactor) {
    const PlantLattice grid = terrain.PlantCandidates();
    // Covers the whole lattice and passes no scheduler or side work.
    return ScatterPlantCards(terrain, height, exclusions, cards, {0, 0, grid.countX, grid.countZ},
                             models, plantFactor);
}

// Converts a world rectangle to cells counted from the lattice's first one, with exclusive ends.
// With origin 0, step 2 and firstX -10, x from 3 to 7 gives columns 11 up to but not including 14.
// The result is not limited to the lattice; ScatterPlantCards does that.
PlantCells CellsOf(const PlantLattice& grid, float minX, float minZ, float maxX, float maxZ) {
    return {static_cast<std::int32_t>(std::floor((minX - grid.originX) / grid.stepX)) - grid.firstX,
            static_cast<std::int32_t>(std::floor((minZ - grid.originZ) / grid.stepZ)) - grid.firstZ,
            static_cast<std::int32_t>(std::ceil((maxX - grid.originX) / grid.stepX)) - grid.firstX,
            static_cast<std::int32_t>(std::ceil((maxZ - grid.originZ) / grid.stepZ)) - grid.firstZ};
}

// True when the whole sector lies in the area, give or take 0.01 for rounding. With side 32, key 1
// covers 32 to 64: an area ending at 64 takes it, one ending at 60 does not.
bool SectorInArea(std::pair<std::int32_t, std::int32_t> key, float side, const PlantRect& area) {
    const float x = static_cast<float>(key.first) * side;
    const float z = static_cast<float>(key.second) * side;
    return x >= area.minX - 0.01f && x + side <= area.maxX + 0.01f && z >= area.minZ - 0.01f &&
           z + side <= area.maxZ + 0.01f;
}

float PlantCellSide(const Terrain& terrain) {
    return std::min(32.0f, std::max(8.0f, SectorSize(terrain)));
}

// Adds the plants to a terrain geometry and hands it back. With an area, candidates around it are
// scattered and then cut to the sectors lying wholly inside, so no sector comes out half planted.
// Without one the whole lattice is used.
TerrainGeometry ScatterTerrainPlants(const World& world, TerrainGeometry geometry,
                                     const Terrain& terrain,
                                     const std::vector<BoundingBox>& exclusions,
                                     const std::vector<std::vector<PlantCard>>& cards,
                                     const std::vector<PlantModel>& models,
                                     const std::optional<PlantRect>& area, float plantFactor,
                                     jobs::Scheduler* scheduler, const SideWork* side) {
    const PlantLattice grid = terrain.PlantCandidates();
    const PlantHeight height = [&world, &terrain](float x, float z) {
        return TerrainHeightOf(world, terrain, x, z);
    };
    // The terrain rules are script code that is never entered from two
    // threads at once: with rules the scatter stays on this thread.
    jobs::Scheduler* const spread = world.GetTerrainRules() ? nullptr : scheduler;
    PlantScatter scatter;
    std::uint32_t count = 0;
    if (area) {
        PlantCells cells = CellsOf(grid, area->minX, area->minZ, area->maxX, area->maxZ);
        // One cell more on each side guards against rounding at the border; what falls outside is
        // filtered out below.
        cells = {cells.beginColumn - 1, cells.beginRow - 1, cells.endColumn + 1, cells.endRow + 1};
        scatter = ScatterPlantCards(terrain, height, exclusions, cards, cells, &models, plantFactor,
                                    spread, side);
        const float side = PlantCellSide(terrain);
        for (Geometry& g : scatter.cards) {
            const std::size_t n = g.vertices.size();
            if (n == 0 || n % 24 != 0) continue;
            std::size_t kept = 0;
            for (std::size_t first = 0; first < n; first += 24) {
                // A card is kept or dropped whole, by the sector key taken from its 24 vertices.
                if (!SectorInArea(SectorMesh::KeyOf(g.vertices.data() + first, 24, side), side,
                                  *area))
                    continue;
                // Kept cards are moved forward over the dropped ones within the same list. The
                // target lies at least one whole card before the source, so the two ranges do not
                // overlap.
                if (kept != first)
                    std::copy_n(g.vertices.begin() + static_cast<std::ptrdiff_t>(first), 24,
                                g.vertices.begin() + static_cast<std::ptrdiff_t>(kept));
                kept += 24;
            }
            g.vertices.resize(kept);
            count += static_cast<std::uint32_t>(kept / 24);
        }
        for (std::vector<PlantInstance>& list : scatter.instances) {
            std::erase_if(list, [&](const PlantInstance& p) {
                // Model plants have no vertices here, so their sector comes from their position.
                const std::pair<std::int32_t, std::int32_t> key{SectorIndex(p.position.x / side),
                                                                SectorIndex(p.position.z / side)};
                return !SectorInArea(key, side, *area);
            });
            count += static_cast<std::uint32_t>(list.size());
        }
    } else {
        scatter =
            ScatterPlantCards(terrain, height, exclusions, cards, {0, 0, grid.countX, grid.countZ},
                              &models, plantFactor, spread, side);
        // Nothing was filtered, so the scatter's own count holds.
        count = static_cast<std::uint32_t>(scatter.placed);
    }
    geometry.plantGeometry = std::move(scatter.cards);
    geometry.plantInstances = std::move(scatter.instances);
    geometry.plantCount = count;
    return geometry;
}

// Keeps one footprint per asset id and discards them all when the library revision differs, since
// any asset may have changed by then.
BoundingBox PlantFootprints::Footprint(const SceneAsset& entry, std::uint64_t libraryRevision) {
    if (footprintRevision != static_cast<std::int64_t>(libraryRevision)) {
        footprints.clear();
        footprintRevision = static_cast<std::int64_t>(libraryRevision);
    }
    auto found = footprints.find(entry.id);
    if (found != footprints.end()) return found->second;
    const BoundingBox f = GroundFootprint(entry.model, entry.bounds, entry.transform);
    footprints.emplace(entry.id, f);
    return f;
}

// Gives one world box for each scene object whose asset is found. The asset's cached footprint is
// placed by the object's pose, so many objects of one asset compute it once per library revision.
std::vector<BoundingBox> PlantExclusions(
    const Scene& scene, const std::function<const SceneAsset*(const std::string&)>& find,
    const std::function<Matrix(const SceneObject&)>& pose, PlantFootprints& cache,
    std::uint64_t libraryRevision) {
    std::vector<BoundingBox> out;
    for (const SceneObject& object : scene.objects) {
        const SceneAsset* entry = find(object.asset);
        if (!entry) continue;
        const Matrix m = pose(object);
        const BoundingBox f = cache.Footprint(*entry, libraryRevision);
        BoundingBox box;
        // The three bits of corner choose the maximum or minimum on each axis: corner 5 is max x,
        // min y, max z. All eight are needed, because a rotation can make any of them the
        // outermost.
        for (int corner = 0; corner < 8; ++corner) {
            const float x = (corner & 1) ? f.max.x : f.min.x;
            const float y = (corner & 2) ? f.max.y : f.min.y;
            const float z = (corner & 4) ? f.max.z : f.min.z;
            const Vector3 p{m.m0 * x + m.m1 * y + m.m2 * z + m.m3,
                            m.m4 * x + m.m5 * y + m.m6 * z + m.m7,
                            m.m8 * x + m.m9 * y + m.m10 * z + m.m11};
            if (corner == 0) {
                // The first corner sets both ends, so the box does not stretch to include the
                // origin.
                box.min = box.max = p;
                continue;
            }
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y),
                       std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y),
                       std::max(box.max.z, p.z)};
        }
        out.push_back(box);
    }
    return out;
}

void PlantFocus::FocusPlants(float x, float z) {
    // A position that is not finite is ignored and the last focus stays in force.
    if (!std::isfinite(x) || !std::isfinite(z)) return;
    plantFocusSet = true;
    // The focus snaps to multiples of 32 for plants and 64 for detail, so small moves leave both
    // areas as they were. x = 40 gives 32 for plants and 64 for detail.
    plantFocus = {std::roundf(x * 0.03125f) * 32.0f, std::roundf(z * 0.03125f) * 32.0f};
    detailFocus = {std::roundf(x * 0.015625f) * 64.0f, std::roundf(z * 0.015625f) * 64.0f};
}

// The square of ground around the focus that gets plants, or nothing when the terrain is to be
// planted as a whole. Before any focus is set, the terrain's centre is used, snapped the same way.
std::optional<PlantRect> PlantFocus::PlantArea(const Terrain& t) const {
    if (t.legacyField || !(t.plantCellSize > 0.0f)) return std::nullopt;
    const Vector2 centre = plantFocusSet ? plantFocus
                                         : Vector2{std::roundf(t.originX * 0.03125f) * 32.0f,
                                                   std::roundf(t.originZ * 0.03125f) * 32.0f};
    // Rounds up to a multiple of 32, which keeps the square's edges on that grid: a distance of 60
    // gives 76, then 96. Distances under 10 count as 10 and give 32.
    const float half = std::ceil((16.0f + std::max(10.0f, plantDistance)) * 0.03125f) * 32.0f;
    return PlantRect{centre.x - half, centre.y - half, centre.x + half, centre.y + half};
}

std::optional<TerrainDetail> PlantFocus::TerrainDetailArea(const Terrain& t) const {
    // Terrains of up to 513 samples a side, or without heights, get no separate detail area.
    if (t.heights.empty() || t.samples <= 513) return std::nullopt;
    const Vector2 centre = plantFocusSet ? detailFocus
                                         : Vector2{std::roundf(t.originX * 0.015625f) * 64.0f,
                                                   std::roundf(t.originZ * 0.015625f) * 64.0f};
    // A square of side 256 around the snapped centre, so its edges also fall on multiples of 64.
    return TerrainDetail{centre.x - 128.0f, centre.y - 128.0f, centre.x + 128.0f,
                         centre.y + 128.0f};
}

}  // namespace quorin::core
