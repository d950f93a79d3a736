// Terrain patches: the computation (any thread) and the two roads that run
// it, in the background when only the plant area, the detail area or the
// exclusions moved, at once on the main thread when samples changed.

#include "core/world/terrain_patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/world/content_key.h"
#include "core/world/sea_rings.h"
#include "core/world/terrain_ground.h"
#include "core/world/terrain_shading.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::core {

void PatchArea::Add(float x0, float z0, float x1, float z1) {
    if (empty) {
        minX = x0;
        minZ = z0;
        maxX = x1;
        maxZ = z1;
        empty = false;
        return;
    }
    minX = std::min(minX, x0);
    minZ = std::min(minZ, z0);
    maxX = std::max(maxX, x1);
    maxZ = std::max(maxZ, z1);
}

// Both ends are inclusive, so an area that just touches a border also takes the sector beyond it.
// With side 16, x from -1 to 32 gives columns -1 to 2; floor rather than truncation keeps negative
// coordinates in the right sector.
std::set<SectorKey> PatchArea::Keys(float side) const {
    std::set<SectorKey> keys;
    if (empty) return keys;
    const auto z0 = static_cast<std::int32_t>(std::floor(minZ / side));
    const auto z1 = static_cast<std::int32_t>(std::floor(maxZ / side));
    const auto x0 = static_cast<std::int32_t>(std::floor(minX / side));
    const auto x1 = static_cast<std::int32_t>(std::floor(maxX / side));
    for (std::int32_t z = z0; z <= z1; ++z) {
        for (std::int32_t x = x0; x <= x1; ++x) keys.emplace(x, z);
    }
    return keys;
}

// Adds one rectangle around the samples that differ, widened by margin. Arrays of unequal or
// unexpected length add nothing, so a caller must check the sizes itself, as ComputePatch does, or
// a resize would look like no change.
template <class T>
void Differences(const T* before, std::size_t beforeCount, const T* after, std::size_t afterCount,
                 const Terrain& terrain, float margin, PatchArea& area) {
    const int n = terrain.samples;
    if (n < 1 || beforeCount != afterCount ||
        beforeCount != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
        return;
    }
    const std::size_t row = static_cast<std::size_t>(n);
    // Bytes are compared, not values: 0.0 and -0.0 count as different, while a NaN with the same
    // bits counts as equal.
    auto same = [&](std::size_t i) { return std::memcmp(&before[i], &after[i], sizeof(T)) == 0; };
    int first = -1;
    int lastRow = -1;
    int f = n;
    int e = -1;
    for (int r = 0; r < n; ++r) {
        const std::size_t base = static_cast<std::size_t>(r) * row;
        // Comparing the whole row first means columns are searched just in rows that changed.
        if (std::memcmp(before + base, after + base, row * sizeof(T)) == 0) continue;
        if (first < 0) first = r;
        lastRow = r;
        int c = 0;
        while (c < n && same(base + static_cast<std::size_t>(c))) ++c;
        // The column range is the union over the changed rows: if row 3 differs in columns 5 to 7
        // and row 4 in column 2, the result is rows 3 to 4 and columns 2 to 7.
        f = std::min(f, c);
        int d = n - 1;
        while (d >= 0 && same(base + static_cast<std::size_t>(d))) --d;
        e = std::max(e, d);
    }
    if (first < 0) return;
    const float w = terrain.width;
    const float dep = terrain.depth;
    const float stepX = w / static_cast<float>(n - 1);
    const float stepZ = dep / static_cast<float>(n - 1);
    const float left = terrain.originX - w / 2;
    const float bottom = terrain.originZ - dep / 2;
    // Sample indices become world coordinates here. With width 100, 101 samples, origin 0 and
    // margin 2.5, columns 2 to 7 span -48 to -43 and are added as -50.5 to -40.5.
    area.Add(left + static_cast<float>(f) * stepX - margin,
             bottom + static_cast<float>(first) * stepZ - margin,
             left + static_cast<float>(e) * stepX + margin,
             bottom + static_cast<float>(lastRow) * stepZ + margin);
}

// The template's body is in this source file, so other files can link just the instantiations
// named here; a new element type needs its own line.
template void Differences<float>(const float*, std::size_t, const float*, std::size_t,
                                 const Terrain&, float, PatchArea&);
template void Differences<std::array<float, 4>>(const std::array<float, 4>*, std::size_t,
                                                const std::array<float, 4>*, std::size_t,
                                                const Terrain&, float, PatchArea&);

namespace {

// Two absent rectangles are the same, while an absent and a present one differ.
template <class Rect>
bool SameRect(const std::optional<Rect>& a, const std::optional<Rect>& b) {
    if (!a || !b) return !a && !b;
    return a->minX == b->minX && a->minZ == b->minZ && a->maxX == b->maxX && a->maxZ == b->maxZ;
}

bool SameBox(const BoundingBox& a, const BoundingBox& b) {
    return std::memcmp(&a.min, &b.min, sizeof(Vector3)) == 0 &&
           std::memcmp(&a.max, &b.max, sizeof(Vector3)) == 0;
}

// Exclusions are matched bit for bit, so a box that moved at all appears as one removed and one
// added.
bool Contains(const std::vector<BoundingBox>& boxes, const BoundingBox& box) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const BoundingBox& b) { return SameBox(b, box); });
}

struct Rect4 {
    float minX, minZ, maxX, maxZ;
};

template <class Rect>
std::optional<Rect4> AsRect(const std::optional<Rect>& r) {
    if (!r) return std::nullopt;
    return Rect4{r->minX, r->minZ, r->maxX, r->maxZ};
}

// Touching borders still count as inside, and an absent outer rectangle contains nothing.
bool Inside(const Rect4& r, const std::optional<Rect4>& of) {
    return of && r.minX >= of->minX && r.minZ >= of->minZ && r.maxX <= of->maxX &&
           r.maxZ <= of->maxZ;
}

// Strict comparisons mean that rectangles sharing just an edge do not overlap; an absent one
// overlaps nothing.
bool Overlaps(const Rect4& r, const std::optional<Rect4>& of) {
    return of && r.minX < of->maxX && of->minX < r.maxX && r.minZ < of->maxZ && of->minZ < r.maxZ;
}

// Lists the cells of side c that the rectangle reaches, or with whole just those entirely within
// it. For c = 16 and x from 8 to 40, columns 0, 1 and 2 are reached, but only column 1, from 16 to
// 32, is whole.
std::set<SectorKey> PlantCellKeys(const std::optional<PlantRect>& r, float c, bool whole) {
    std::set<SectorKey> keys;
    if (!r) return keys;
    const auto z0 = static_cast<std::int32_t>(std::floor(r->minZ / c));
    const auto z1 = static_cast<std::int32_t>(std::ceil(r->maxZ / c));
    const auto x0 = static_cast<std::int32_t>(std::floor(r->minX / c));
    const auto x1 = static_cast<std::int32_t>(std::ceil(r->maxX / c));
    for (std::int32_t z = z0; z < z1; ++z) {
        for (std::int32_t x = x0; x < x1; ++x) {
            const float cx = static_cast<float>(x) * c;
            const float cz = static_cast<float>(z) * c;
            if (whole &&
                !(r->minX <= cx && cx + c <= r->maxX && r->minZ <= cz && cz + c <= r->maxZ))
                continue;
            keys.emplace(x, z);
        }
    }
    return keys;
}

// Takes the cells of P out of one scatter, per species.
void TakeCells(PlantScatter& scatter, const std::set<SectorKey>& cells, float c, TerrainPatch& p) {
    // The lists grow but are not cleared, because ComputePatch may call this once per cell with
    // the same patch and the pieces must add up.
    if (p.plantGeometry.size() < scatter.cards.size()) {
        p.plantGeometry.resize(scatter.cards.size());
        p.plantPrints.resize(scatter.cards.size());
    }
    if (p.plantInstances.size() < scatter.instances.size()) {
        p.plantInstances.resize(scatter.instances.size());
    }
    for (std::size_t i = 0; i < scatter.cards.size(); ++i) {
        auto groups = SectorMesh::Group(scatter.cards[i], c, 24);
        // The scatter covers a wider window than the cells asked for, so groups under other keys
        // are dropped here. A requested cell where nothing grew gets no entry, though p.plantCells
        // still names it.
        for (const SectorKey& key : cells) {
            auto found = groups.find(key);
            if (found == groups.end()) continue;
            // The fingerprint has to be taken before the move on the next line empties the group.
            p.plantPrints[i][key] = GeometryFingerprint(found->second);
            p.plantGeometry[i][key] = std::move(found->second);
        }
    }
    for (std::size_t i = 0; i < scatter.instances.size(); ++i) {
        auto groups = GroupPlantInstances(scatter.instances[i], c);
        for (const SectorKey& key : cells) {
            auto found = groups.find(key);
            if (found != groups.end()) p.plantInstances[i][key] = std::move(found->second);
        }
    }
}

}  // namespace

// Works in two halves: first it finds the dirty ground sectors and plant cells, then it rebuilds
// them. On false the result may already be partly filled and must be discarded; built is not
// changed in either case.
bool ComputePatch(const World& world, const BuiltTerrain& built, const PatchInput& input,
                  PatchResult& result) {
    if (!built.valid || !built.terrain || input.terrain == nullptr) return false;
    const Terrain& t = *input.terrain;
    const Terrain& k = *built.terrain;
    // These checks rule out changes that cannot be confined to a few sectors. They also guarantee
    // equal grid sizes, which Differences and the per-species loops below rely on.
    if (input.resetGeneration != built.resetGeneration) return false;
    const float s = SectorSize(t);
    if (s != built.sectorSize) return false;
    if (GroundKey(t, input.rules, nullptr) != built.groundKey) return false;
    if (t.heights.size() != k.heights.size() || t.weights.size() != k.weights.size()) return false;
    if (PlantParams(t) != built.plantKey) return false;
    if (t.species.size() != k.species.size()) return false;
    for (std::size_t i = 0; i < t.species.size(); ++i) {
        if (t.species[i].coverage.size() != k.species[i].coverage.size()) return false;
    }
    const int n = t.samples;
    if (n < 2) return false;
    const float w = t.width;
    const float d = t.depth;
    const float ox = t.originX;
    const float oz = t.originZ;
    // The larger of the two spacings is used, so that margins counted in steps are wide enough on
    // both axes.
    const float step = std::max(w / static_cast<float>(n - 1), d / static_cast<float>(n - 1));
    // Plant cells follow the sector size but stay between 8 and 32: sectors of 4 give cells of 8,
    // 16 gives 16, and 64 gives 32.
    const float c = std::min(32.0f, std::max(8.0f, s));
    // RequestTerrainPatch passes the built terrain itself as input, so the addresses match and the
    // sample comparisons are skipped.
    const bool differ = &t != &k;

    PatchArea terrainArea;
    if (differ) {
        // With samples 1 apart, a changed height dirties 2.5 around it and a changed weight 2.
        // Both go into one rectangle, so two distant edits also dirty the sectors between them.
        Differences(k.heights.data(), k.heights.size(), t.heights.data(), t.heights.size(), t,
                    2 * step + 0.5f, terrainArea);
        Differences(k.weights.data(), k.weights.size(), t.weights.data(), t.weights.size(), t,
                    2 * step, terrainArea);
    }

    Geometry groundExtras;
    Geometry waterExtras;
    Geometry rulesExtras;
    // The rules' extras cannot be derived from sample differences, so they are built in full for
    // each patch and compared with the last build by fingerprint per sector.
    BuildTerrainExtras(world, t, groundExtras, waterExtras, rulesExtras);
    result.extraPrints = ExtraPrints(groundExtras, waterExtras, s);

    std::set<SectorKey> sectors = terrainArea.Keys(s);
    for (const auto& [key, print] : result.extraPrints) {
        auto old = built.extraPrints.find(key);
        if (old == built.extraPrints.end() || old->second != print) sectors.insert(key);
    }
    // The loop above sees just sectors that have extras now; this one catches those whose extras
    // have disappeared, which must be rebuilt to lose them.
    for (const auto& [key, print] : built.extraPrints) {
        if (!result.extraPrints.contains(key)) sectors.insert(key);
    }

    if (!SameRect(input.detailArea, built.detailArea)) {
        // Samples per mesh quad, rounded up so that a side has at most 512 quads: 513 samples give
        // 1, 1025 give 2 and 1026 give 3. At 1025 samples spaced 1 apart, the margin m is then 6.
        const int kStep = n <= 513 ? 1 : (n + 510) >> 9;
        const float m = 3.0f * static_cast<float>(kStep) * step;
        const std::optional<Rect4> oldRect = AsRect(built.detailArea);
        const std::optional<Rect4> newRect = AsRect(input.detailArea);
        // The rectangles differ, so at least one exists, and newRect can be read when oldRect is
        // absent.
        Rect4 u = oldRect ? *oldRect : *newRect;
        if (oldRect && newRect) {
            u = {std::min(oldRect->minX, newRect->minX), std::min(oldRect->minZ, newRect->minZ),
                 std::max(oldRect->maxX, newRect->maxX), std::max(oldRect->maxZ, newRect->maxZ)};
        }
        const auto z0 = static_cast<std::int32_t>(std::floor((u.minZ - m) / s));
        const auto z1 = static_cast<std::int32_t>(std::floor((u.maxZ + m) / s));
        const auto x0 = static_cast<std::int32_t>(std::floor((u.minX - m) / s));
        const auto x1 = static_cast<std::int32_t>(std::floor((u.maxX + m) / s));
        for (std::int32_t z = z0; z <= z1; ++z) {
            for (std::int32_t x = x0; x <= x1; ++x) {
                // The sector is tested with its margin, since seams at the area's border reach
                // past it: with s = 16 and m = 6, column 0 is tested as -6 to 22.
                const Rect4 r{static_cast<float>(x) * s - m, static_cast<float>(z) * s - m,
                              static_cast<float>(x + 1) * s + m, static_cast<float>(z + 1) * s + m};
                // A widened sector inside both areas has full resolution before and after, and one
                // that meets neither stays coarse, so both kinds are left alone.
                if (oldRect && newRect && Inside(r, oldRect) && Inside(r, newRect)) continue;
                if (Overlaps(r, oldRect) || Overlaps(r, newRect)) sectors.emplace(x, z);
            }
        }
    }

    // Plants get their own dirty area from heights, coverage and exclusions. Changed material
    // weights are not compared here, so painting the ground does not by itself scatter plants
    // again.
    PatchArea plantArea;
    if (differ) {
        Differences(k.heights.data(), k.heights.size(), t.heights.data(), t.heights.size(), t,
                    2 * step + 0.5f, plantArea);
        for (std::size_t i = 0; i < t.species.size(); ++i) {
            const SharedGrid<float>& before = k.species[i].coverage;
            const SharedGrid<float>& after = t.species[i].coverage;
            Differences(before.data(), before.size(), after.data(), after.size(), t, 2 * step,
                        plantArea);
        }
    }
    auto addBox = [&](const BoundingBox& b) {
        plantArea.Add(b.min.x - 0.5f, b.min.z - 0.5f, b.max.x + 0.5f, b.max.z + 0.5f);
    };
    // Boxes that vanished free ground for plants and new ones take it away, so both directions
    // dirty their surroundings.
    for (const BoundingBox& b : built.exclusions) {
        if (!Contains(input.exclusions, b)) addBox(b);
    }
    for (const BoundingBox& b : input.exclusions) {
        if (!Contains(built.exclusions, b)) addBox(b);
    }

    const PlantLattice grid = t.PlantCandidates();
    std::set<SectorKey> cells;
    if (!plantArea.empty) {
        // The area grows by one candidate spacing plus 1 on each side before it becomes cells:
        // with stepX = 2, x from 10 to 20 becomes 7 to 23.
        PatchArea widened = plantArea;
        widened.minX -= grid.stepX + 1.0f;
        widened.maxX += grid.stepX + 1.0f;
        widened.minZ -= grid.stepZ + 1.0f;
        widened.maxZ += grid.stepZ + 1.0f;
        cells = widened.Keys(c);
    }
    // A cell wholly inside both the old and the new area keeps its plants. Cells cut by either
    // border, or reached by just one area, are scattered again.
    if (!SameRect(input.plantArea, built.plantArea)) {
        const std::set<SectorKey> oldWhole = PlantCellKeys(built.plantArea, c, true);
        const std::set<SectorKey> newWhole = PlantCellKeys(input.plantArea, c, true);
        for (const auto* area : {&built.plantArea, &input.plantArea}) {
            for (const SectorKey& key : PlantCellKeys(*area, c, false)) {
                if (!(oldWhole.contains(key) && newWhole.contains(key))) cells.insert(key);
            }
        }
    }

    // More than half the sector grid dirty: a full bake is cheaper.
    const auto gx = static_cast<std::uint64_t>(std::ceil(w / s)) + 1;
    const auto gz = static_cast<std::uint64_t>(std::ceil(d / s)) + 1;
    if (gx * gz < 2 * static_cast<std::uint64_t>(sectors.size())) return false;

    TerrainPatch& p = result.patch;
    p.sectorSize = s;
    p.plantCell = c;
    p.sectors = sectors;
    p.plantCells = cells;

    if (!sectors.empty()) {
        std::map<SectorKey, Geometry> groundByKey = SectorMesh::Group(groundExtras, s, 3);
        std::map<SectorKey, Geometry> waterByKey = SectorMesh::Group(waterExtras, s, 3);
        const float ex = w / static_cast<float>(n - 1);
        const float ez = d / static_cast<float>(n - 1);
        std::vector<SampleRect> rects;
        for (const SectorKey& key : sectors) {
            // Sector corners are moved into the terrain's own frame, then divided into sample
            // cells with one spare cell per side. With s = 16, origin 0, width 100 and spacing 1,
            // column 0 spans 50 to 66 and asks for cells 49 to 67.
            const float x0 = static_cast<float>(key.first) * s - ox + w / 2;
            const float z0 = static_cast<float>(key.second) * s - oz + d / 2;
            const float x1 = static_cast<float>(key.first + 1) * s - ox + w / 2;
            const float z1 = static_cast<float>(key.second + 1) * s - oz + d / 2;
            rects.push_back({static_cast<int>(std::floor(x0 / ex)) - 1,
                             static_cast<int>(std::floor(z0 / ez)) - 1,
                             static_cast<int>(std::ceil(x1 / ex)) + 1,
                             static_cast<int>(std::ceil(z1 / ez)) + 1});
        }
        std::vector<Geometry> grounds;
        std::vector<Geometry> waters;
        BuildTerrainCells(world, t, rects, grounds, waters, input.detailArea);
        Geometry shading;
        std::vector<std::pair<SectorKey, std::pair<std::size_t, std::size_t>>> ranges;
        std::map<SectorKey, Geometry> waterPieces;
        std::size_t i = 0;
        // Walks the set in the same order that filled rects, so entry i of grounds and waters
        // belongs to key.
        for (const SectorKey& key : sectors) {
            std::map<SectorKey, Geometry> groundGroups = SectorMesh::Group(grounds[i], s, 3);
            std::map<SectorKey, Geometry> waterGroups = SectorMesh::Group(waters[i], s, 3);
            grounds[i] = Geometry{};
            waters[i] = Geometry{};
            ++i;
            Geometry ground;
            // Just this sector's own group is kept; what the spare cells added under neighbouring
            // keys is dropped. The extras follow the cells, as in a full build.
            if (auto found = groundGroups.find(key); found != groundGroups.end())
                ground = std::move(found->second);
            if (auto found = groundByKey.find(key); found != groundByKey.end())
                Append(ground, found->second);
            Geometry water;
            if (auto found = waterGroups.find(key); found != waterGroups.end())
                water = std::move(found->second);
            if (auto found = waterByKey.find(key); found != waterByKey.end())
                Append(water, found->second);
            if (!ground.vertices.empty()) {
                // The range is recorded before appending, so its start is the current length: with
                // 300 vertices already there, a piece of 120 is stored as 300 and 120.
                ranges.push_back({key, {shading.vertices.size(), ground.vertices.size()}});
                Append(shading, ground);
            }
            if (!water.vertices.empty()) waterPieces[key] = std::move(water);
        }
        // The pieces are shaded together in one call and then cut apart again by ranges, which
        // relies on the shading keeping the number and order of vertices.
        ShadeTerrain(world, t, shading);
        for (const auto& [key, range] : ranges) {
            Geometry piece;
            piece.Append(shading, range.first, range.second);
            p.groundPrints[key] = GeometryFingerprint(piece);
            p.ground[key] = std::move(piece);
        }
        // Goes over the sectors rather than the new pieces, so that water which has dried up since
        // the last build is noticed too.
        for (const SectorKey& key : sectors) {
            auto found = waterPieces.find(key);
            if (found == waterPieces.end()) {
                if (built.waterPrints.contains(key)) result.waterChanged = true;
                continue;
            }
            const std::uint64_t print = GeometryFingerprint(found->second);
            auto old = built.waterPrints.find(key);
            if (old == built.waterPrints.end() || old->second != print) result.waterChanged = true;
            // Copied because the patch's piece is moved on to the renderer, while ApplyPatch keeps
            // this one in waterPieces_ for joining the whole water later.
            result.waterPieces[key] = found->second;
            p.waterPrints[key] = print;
            result.waterPrintsKept[key] = print;
            p.water[key] = std::move(found->second);
        }
    }

    if (input.rules != nullptr) {
        // Unlike ground and water, the rules' separate extras are replaced as a whole, even when
        // no sector is dirty.
        p.rulesExtras = true;
        p.extras = SectorMesh::Prepare(rulesExtras, s, 3, false);
    }

    if (!cells.empty()) {
        // Heights are read from t explicitly, because TerrainHeight would use the document's
        // terrain on a thread without a building scope.
        const PlantHeight height = [&world, &t](float x, float z) {
            return TerrainHeightOf(world, t, x, z);
        };
        static const std::vector<std::vector<PlantCard>> kNoCards;
        const std::vector<std::vector<PlantCard>>& cards =
            input.plantCards != nullptr ? *input.plantCards : kNoCards;
        // Without a plant area, one scatter covers the rectangle around the dirty cells, plus two
        // candidates per side, and TakeCells picks out the cells. Widely spaced cells therefore
        // also cost the ground between them.
        if (!input.plantArea) {
            PatchArea u;
            for (const SectorKey& key : cells) {
                u.Add(static_cast<float>(key.first) * c, static_cast<float>(key.second) * c,
                      static_cast<float>(key.first + 1) * c,
                      static_cast<float>(key.second + 1) * c);
            }
            PlantCells window = CellsOf(grid, u.minX, u.minZ, u.maxX, u.maxZ);
            window = {window.beginColumn - 2, window.beginRow - 2, window.endColumn + 2,
                      window.endRow + 2};
            PlantScatter scatter = ScatterPlantCards(t, height, input.exclusions, cards, window,
                                                     input.plantModels, input.plantFactor);
            TakeCells(scatter, cells, c, p);
        } else {
            const PlantRect& r = *input.plantArea;
            const PlantCells a = CellsOf(grid, r.minX, r.minZ, r.maxX, r.maxZ);
            // Sized up front so that the lists have one entry per species even if the loop skips
            // all its cells.
            p.plantGeometry.resize(t.species.size());
            p.plantPrints.resize(t.species.size());
            p.plantInstances.resize(t.species.size());
            for (const SectorKey& key : cells) {
                // A cell outside the area gets no geometry but stays in p.plantCells.
                if (!SectorInArea(key, c, r)) continue;
                const float x0 = static_cast<float>(key.first) * c;
                const float z0 = static_cast<float>(key.second) * c;
                const PlantCells wc = CellsOf(grid, x0, z0, x0 + c, z0 + c);
                // The window is the cell plus two candidates, clipped to the area plus one: cell
                // columns 10 to 26 in an area of 0 to 20 give 8 to 21.
                const PlantCells window{std::max(wc.beginColumn - 2, a.beginColumn - 1),
                                        std::max(wc.beginRow - 2, a.beginRow - 1),
                                        std::min(wc.endColumn + 2, a.endColumn + 1),
                                        std::min(wc.endRow + 2, a.endRow + 1)};
                if (window.beginColumn >= window.endColumn || window.beginRow >= window.endRow)
                    continue;
                PlantScatter scatter = ScatterPlantCards(t, height, input.exclusions, cards, window,
                                                         input.plantModels, input.plantFactor);
                TakeCells(scatter, {key}, c, p);
            }
        }
    }

    result.plantArea = input.plantArea;
    result.detailArea = input.detailArea;
    result.exclusions = input.exclusions;
    // Also true when just an exclusion box changed, since plantArea then is not empty.
    result.samplesChanged = !(terrainArea.empty && plantArea.empty);
    return true;
}

// ---- the two roads ----

namespace {

// The background patch's record, shared by the job and its publication.
struct PatchJob {
    // The job's own copy of the build record; its generation later tells whether the result still
    // applies.
    BuiltTerrain built;
    std::vector<std::vector<PlantCard>> plantCards;
    std::vector<PlantModel> plantModels;
    // Holds raw pointers into this same record, to the terrain, cards and models, so the record
    // must stay at one address while the job uses it.
    PatchInput input;
    PatchResult result;
    bool ok = false;
};

}  // namespace

bool WorldRuntime::ComputePatch(const Built& built, const PatchInput& input,
                                PatchResult& result) const {
    return quorin::core::ComputePatch(world_, built, input, result);
}

// A job already running is not waited for; it notices through context.Stale() and drops its
// result.
void WorldRuntime::CancelTerrainPatch() {
    if (!patchRequest_) return;
    patchOwner_.Advance();
    patchRequest_.reset();
}

// Covers changes of areas and exclusions. The job works on a copy of the terrain as last built, so
// samples edited in the document since then are not picked up here. False means that no job was
// started.
bool WorldRuntime::RequestTerrainPatch(const DerivedSource& source) {
    const Terrain& terrain = world_.document.scene.terrain;
    if (!built_.valid || !built_.terrain ||
        built_.resetGeneration != world_.document.resetGeneration ||
        !(ShapeOf(terrain) == built_.shape) ||
        GroundKey(terrain, world_.GetTerrainRules(), nullptr) != built_.groundKey ||
        PlantParams(terrain) != built_.plantKey) {
        return false;
    }
    render.LoadSurfaces(terrain, TerrainFolder());
    auto job = std::make_shared<PatchJob>();
    job->built = built_;
    // The job reads its own copy (the sample grids stay shared and are
    // copied on write), so the kept terrain is never read off the main thread.
    job->built.terrain = std::make_shared<Terrain>(*built_.terrain);
    job->plantCards = render.plantCards;
    job->plantModels = render.plantModels;
    job->input.terrain = job->built.terrain.get();
    job->input.resetGeneration = world_.document.resetGeneration;
    job->input.rules = world_.GetTerrainRules();
    job->input.exclusions = PlantExclusions();
    job->input.plantArea = PlantArea();
    job->input.detailArea = TerrainDetailArea();
    // Pointing at the job's copies lets the lists in render change while the job runs.
    job->input.plantCards = &job->plantCards;
    job->input.plantModels = &job->plantModels;
    job->input.plantFactor = plantFactor;
    auto request = std::make_shared<Request>();
    WorldRuntime* self = this;
    // The runtime drains this owner before it goes, so `self` outlives the job.
    const bool accepted = scheduler_->Submit(
        jobs::Queue::Compute, patchOwner_, 1000,
        [self, job, source, request](const jobs::JobContext& context) {
            // Checked before the work to avoid starting it in vain, and again afterwards because a
            // cancellation may arrive meanwhile. The request is marked finished on each way out.
            if (context.Stale()) return void(request->finished.exchange(true));
            job->ok = quorin::core::ComputePatch(self->world_, job->built, job->input, job->result);
            if (context.Stale()) return void(request->finished.exchange(true));
            auto publication = [self, job, source, request] {
                request->finished.exchange(true);
                // A patch applied since the job was made raises the generation, say from 7 to 8;
                // this result was measured against 7 and is dropped.
                if (job->built.generation != self->built_.generation) return;
                if (!job->ok) {
                    self->RequestTerrainRebuild();
                    return;
                }
                // The null terrain tells ApplyPatch that the samples did not move, so the kept
                // terrain and shape stay as they are.
                if (self->ApplyPatch(std::move(job->result), source, nullptr)) {
                    self->statistics.backgroundPatches += 1;
                }
            };
            // A refused publication will not run, so the request has to be marked finished here.
            if (!self->scheduler_->Publish(context, std::move(publication))) {
                request->finished.exchange(true);
            }
        });
    if (accepted) patchRequest_ = std::move(request);
    return accepted;
}

bool WorldRuntime::PatchTerrain(const DerivedSource& source) {
    // Cancelled first so that a background result computed from the older state cannot land after
    // this patch.
    CancelTerrainPatch();
    const Terrain& terrain = world_.document.scene.terrain;
    render.LoadSurfaces(terrain, TerrainFolder());
    PatchInput input;
    input.terrain = &terrain;
    input.resetGeneration = world_.document.resetGeneration;
    input.rules = world_.GetTerrainRules();
    input.exclusions = PlantExclusions();
    input.plantArea = PlantArea();
    input.detailArea = TerrainDetailArea();
    input.plantCards = &render.plantCards;
    input.plantModels = &render.plantModels;
    input.plantFactor = plantFactor;
    PatchResult result;
    // On failure built_ is left as it was.
    if (!ComputePatch(built_, input, result)) return false;
    return ApplyPatch(std::move(result), source, &terrain);
}

bool WorldRuntime::ApplyPatch(PatchResult&& result, const DerivedSource& source,
                              const Terrain* terrain) {
    // Taken before PublishPatch, which consumes result.patch, because the bookkeeping afterwards
    // still needs both.
    const std::set<SectorKey> sectors = result.patch.sectors;
    const std::size_t plantCells = result.patch.plantCells.size();
    if (result.waterChanged) {
        Geometry whole;
        // Kept pieces outside the patched sectors are joined with the new ones. The map sorts them
        // by key, so the whole water has the same order whichever sectors were patched; its
        // pointers stay valid because neither source changes until the join is done.
        std::map<SectorKey, const Geometry*> pieces;
        for (const auto& [key, piece] : waterPieces_) {
            if (!sectors.contains(key)) pieces[key] = &piece;
        }
        for (const auto& [key, piece] : result.waterPieces) pieces[key] = &piece;
        for (const auto& [key, piece] : pieces) Append(whole, *piece);
        result.patch.wholeWater = std::move(whole);
        result.patch.waterReplaced = true;
    }
    // The records below change only after the renderer has accepted the patch, so a refusal leaves
    // them describing the last published build.
    if (!render.PublishPatch(std::move(result.patch), source)) return false;
    for (const SectorKey& key : sectors) {
        auto piece = result.waterPieces.find(key);
        if (piece == result.waterPieces.end()) {
            // A patched sector without water loses both its piece and its print, or the next patch
            // would join stale water and compare against it.
            waterPieces_.erase(key);
            built_.waterPrints.erase(key);
        } else {
            waterPieces_[key] = std::move(piece->second);
            auto print = result.waterPrintsKept.find(key);
            built_.waterPrints[key] = print != result.waterPrintsKept.end() ? print->second : 0;
        }
    }
    if (terrain != nullptr) {
        // The next patch finds edits by comparing with this copy, so it must follow the samples
        // just published.
        if (result.samplesChanged) KeepCopy(built_.terrain, *terrain);
        built_.shape = ShapeOf(*terrain);
    }
    // groundKey, plantKey and sectorSize need no update, because ComputePatch accepts an input
    // only when they are equal.
    built_.exclusions = std::move(result.exclusions);
    built_.extraPrints = std::move(result.extraPrints);
    built_.plantArea = result.plantArea;
    built_.detailArea = result.detailArea;
    // Raising the generation makes a background patch computed from the previous record drop
    // itself when it is published.
    built_.generation += 1;
    statistics.patchesApplied += 1;
    statistics.sectorsPatched += sectors.size();
    statistics.plantCellsPatched += plantCells;
    if (sectors.empty()) statistics.patchesWithoutSectors += 1;
    return true;
}

}  // namespace quorin::core
