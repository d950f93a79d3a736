// Scatter candidates and runs. Every number that decides a point comes from
// the cell's own PCG32 stream, so a cell keeps its point when the area, the
// other cells or the thread count change.

#include "authoring/generators/scatter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "authoring/generators/generator_common.h"
#include "core/foundation/libm.h"
#include "core/scene/water_bodies.h"

namespace quorin::authoring::generators {
namespace {

// Turns a scatter rule into points and brings the scene's objects in line with them.
// ScatterCandidates walks a world-anchored grid, draws one point per cell and drops those that
// fail the area, height, slope, water or road tests. RunScatter then matches the survivors to
// stored instances by cell key, spaces them out, and removes, updates or creates objects. An
// instance's state carries the history between runs: 0 is still the generator's, 1 was adjusted
// and stays put, 2 lost its object and blocks its cell. States must be refreshed before spacing,
// and removals must precede creation, because each step reads what the one before it settled.
constexpr float Pi = 3.1415927f;
constexpr int MaxRuleInstances = 600;
// Counts the stored instances of all rules, including those in state 2, whereas the per-rule limit
// counts only instances whose state is not 2.
constexpr std::size_t MaxSceneInstances = 4096;
// Bounds the work before the grid is walked; a 2000 by 2000 cell rectangle is exactly at the limit
// and still passes.
constexpr double MaxCells = 4000000.0;

// The order of draws is part of the result: a cell takes x, z, asset pick, yaw and scale in turn,
// so inserting or reordering a draw changes the later values of existing maps.
class CellStream {
public:
    // Mixes seed and key through a SplitMix64 step so that neighbouring cells, whose keys differ
    // by little, start far apart. The last line condenses the usual PCG32 seeding (step from zero,
    // add the seed, step again) into one expression.
    CellStream(std::uint64_t key, std::uint32_t seed) {
        std::uint64_t z = static_cast<std::uint64_t>(seed) + key + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z = z ^ (z >> 31);
        state_ = (Increment + z) * Multiplier + Increment;
    }

    // Advances the state and returns a float in [0, 1). Keeping the top 24 bits makes the
    // conversion exact, so the largest result is 16777215/16777216 and 1 cannot come out by
    // rounding.
    float Next() {
        const std::uint64_t old = state_;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
        const auto rotation = static_cast<std::uint32_t>(old >> 59);
        // The mask covers rotation 0, where a plain shift by 32 would be undefined; both halves
        // then equal the input and the OR leaves it unchanged.
        const std::uint32_t output =
            (xorshifted >> rotation) | (xorshifted << ((32u - rotation) & 31u));
        state_ = old * Multiplier + Increment;
        return static_cast<float>(output >> 8) * (1.0f / 16777216.0f);
    }

private:
    static constexpr std::uint64_t Multiplier = 6364136223846793005ull;
    static constexpr std::uint64_t Increment = 5;  // sequence 2
    std::uint64_t state_ = 0;
};

// Casting through uint32 first stops a negative iz from sign-extending over the ix half. Cell (-1,
// 2) gives 0xFFFFFFFF00000002, so negative indices sort after the non-negative ones.
std::uint64_t CellKey(std::int32_t ix, std::int32_t iz) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(iz));
}

// The cross product is the distance to the line times the edge length, hence a tolerance that
// grows with the edge. For an edge from (0, 0) to (10, 0) the limit is 1e-4: a point at z =
// 0.000005 gives 5e-5 and counts as on it. A NaN coordinate fails the negated test.
bool OnEdge(const core::WaterPoint& p, const core::WaterPoint& c, float x, float z) {
    const float cross = std::fabs((z - c.z) * (p.x - c.x) - (x - c.x) * (p.z - c.z));
    const float tolerance = 1e-5f * std::max(1.0f, std::fabs(p.x - c.x) + std::fabs(p.z - c.z));
    if (!(cross <= tolerance)) return false;
    // The cross product is also near zero on the line beyond the edge's ends, so the point must
    // lie within the edge's slightly widened box too.
    return std::min(p.x, c.x) - 1e-5f <= x && x <= std::max(p.x, c.x) + 1e-5f &&
           std::min(p.z, c.z) - 1e-5f <= z && z <= std::max(p.z, c.z) + 1e-5f;
}

// A body without an outline covers every point. Otherwise the border is tested first, so that
// points on it count as covered whatever the polygon test answers there.
bool Covers(const core::WaterBody& body, float x, float z) {
    if (body.outline.empty()) return true;
    const auto& outline = body.outline;
    std::size_t previous = outline.size() - 1;
    for (std::size_t i = 0; i < outline.size(); previous = i++) {
        if (OnEdge(outline[previous], outline[i], x, z)) return true;
    }
    return detail::InsidePolygon(outline.data(), outline.size(), x, z);
}

// Picks a single body for the point and compares its surface with the ground. The highest rank
// wins and equal ranks go to the lower id, so the order of the bodies does not matter. Points
// outside the terrain rectangle are dry, and so is water exactly level with the ground.
bool Wet(const core::Terrain& terrain, float x, float z) {
    if (!(std::fabs(x - terrain.originX) <= terrain.width / 2.0f &&
          std::fabs(z - terrain.originZ) <= terrain.depth / 2.0f)) {
        return false;
    }
    const core::WaterBody* chosen = nullptr;
    float chosen_level = 0.0f;
    float chosen_rank = 0.0f;
    for (const core::WaterBody& body : terrain.bodies) {
        if (!body.enabled) continue;
        float level = body.level;
        float rank = body.level;
        if (body.kind == core::WaterBody::River) {
            // A river supplies its own level and rank at this point, so the two can differ; for
            // other kinds both are the body's fixed level.
            if (!core::RiverAt(body, x, z, level, rank)) continue;
        } else if (!Covers(body, x, z)) {
            continue;
        }
        if (!chosen || rank > chosen_rank || (rank == chosen_rank && body.id < chosen->id)) {
            chosen = &body;
            chosen_level = level;
            chosen_rank = rank;
        }
    }
    if (!chosen) return false;
    const float ground = terrain.heights.empty() ? 0.0f : detail::GroundHeight(terrain, x, z);
    return chosen_level > ground;
}

// Distance from the point to the nearest road edge, negative on the road itself and infinite when
// no road has two nodes. The half width is interpolated along the segment: widths 4 and 8 at t =
// 0.25 give width 5, so a point 3 from the centre line has clearance 0.5.
float RoadClearance(const core::Scene& scene, float x, float z) {
    float least = std::numeric_limits<float>::infinity();
    for (const core::SceneRoad& road : scene.roads) {
        if (road.nodes.size() < 2) continue;
        for (std::size_t i = 0; i + 1 < road.nodes.size(); ++i) {
            const core::RoadNode& a = road.nodes[i];
            const core::RoadNode& b = road.nodes[i + 1];
            float t = 0.0f;
            const float d = detail::SegmentDistance(x, z, a.x, a.z, b.x, b.z, t);
            least = std::min(least, d - 0.5f * (a.width + (b.width - a.width) * t));
        }
    }
    return least;
}

using SpacingGrid =
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::pair<float, float>>>;

// Floor rather than truncation keeps cells equal in size across zero: with cell 1, x = -0.3 falls
// in cell -1, not in cell 0 together with 0.3.
std::pair<std::int64_t, std::int64_t> SpacingCell(float x, float z, float cell) {
    return {static_cast<std::int64_t>(std::floor(x / cell)),
            static_cast<std::int64_t>(std::floor(z / cell))};
}

// Holds positions in scene.objects, so the map is stale once objects are erased; RunScatter
// rebuilds it after its removals. If an id repeats, the last object wins.
std::map<int, std::size_t> ObjectsById(const core::Scene& scene) {
    std::map<int, std::size_t> byId;
    for (std::size_t i = 0; i < scene.objects.size(); ++i) byId[scene.objects[i].id] = i;
    return byId;
}

// Leaves out instances whose generated point lies outside the playable area of a bounded terrain.
// RunScatter therefore neither updates, removes nor re-examines them, though they still count
// towards the rule's live total. The values are positions in scene.scattered and go stale when
// entries are erased.
std::map<std::uint64_t, std::size_t> InstancesByKey(const core::Scene& scene, int rule) {
    std::map<std::uint64_t, std::size_t> byKey;
    for (std::size_t i = 0; i < scene.scattered.size(); ++i) {
        const core::SceneScattered& instance = scene.scattered[i];
        if (instance.rule != rule) continue;
        if (scene.terrain.bounded &&
            !detail::InPlayableArea(scene.terrain, instance.x, instance.z)) {
            continue;
        }
        byKey[instance.candidate] = i;
    }
    return byKey;
}

// The tolerance is absolute up to magnitude 1 and relative above it: at 1000 a difference up to
// 0.1 is accepted. NaN needs its own test, since comparing it would be false and pass for no
// change.
bool Drifted(float object_value, float instance_value) {
    if (std::isnan(object_value) || std::isnan(instance_value)) return true;
    return std::fabs(object_value - instance_value) >
           1e-4f * std::max(1.0f, std::fabs(object_value));
}

// Writes the candidate's pose into the object (at height 0 above the ground)
// and what was generated into its instance.
void Place(const ScatterCandidate& candidate, bool solid, core::SceneObject& object,
           core::SceneScattered& instance) {
    // Object and instance receive the same asset, position, yaw and scale, so AdjustedByPerson
    // finds no difference straight after a placement. Height, pitch and roll are not recorded in
    // the instance.
    object.asset = candidate.asset;
    object.x = candidate.x;
    object.y = 0.0f;
    object.z = candidate.z;
    object.pitch = candidate.pitch;
    object.yaw = candidate.yaw;
    object.roll = candidate.roll;
    object.scaleX = object.scaleY = object.scaleZ = candidate.scale;
    object.solid = solid;
    instance.asset = candidate.asset;
    instance.x = candidate.x;
    instance.z = candidate.z;
    instance.yaw = candidate.yaw;
    instance.scale = candidate.scale;
}

}  // namespace

// Compares only what the instance records, plus the parent. A change to height, pitch or roll
// alone does not count, and the next Place of that instance overwrites it.
bool AdjustedByPerson(const core::SceneScattered& instance, const core::SceneObject& object) {
    if (object.asset != instance.asset) return true;
    if (Drifted(object.x, instance.x) || Drifted(object.z, instance.z) ||
        Drifted(object.yaw, instance.yaw) || Drifted(object.scaleX, instance.scale)) {
        return true;
    }
    return object.parent != 0;
}

// Fills `error` only on failure and leaves it untouched otherwise, so the caller must pass an
// empty string to tell the two apart. An empty result without an error means that no cell passed
// the filters.
std::vector<ScatterCandidate> ScatterCandidates(const core::Scene& scene,
                                                const core::SceneScatter& rule,
                                                std::string& error) {
    std::vector<ScatterCandidate> candidates;
    const core::Terrain& terrain = scene.terrain;
    if (terrain.heights.empty()) {
        error = "O mapa ainda nao tem relevo.";
        return candidates;
    }
    const std::vector<core::FeaturePoint>* area = &rule.polygon;
    // A non-zero region replaces the rule's own polygon; if no region has that id, the area stays
    // null and the rule is refused below.
    if (rule.region != 0) {
        area = nullptr;
        for (const core::SceneRegion& region : scene.regions) {
            if (region.id == rule.region) {
                area = &region.polygon;
                break;
            }
        }
    }
    if (!area || area->size() < 3) {
        error = "A regra nao tem area (regiao ou poligono).";
        return candidates;
    }
    float min_x = (*area)[0].x, max_x = min_x, min_z = (*area)[0].z, max_z = min_z;
    for (const core::FeaturePoint& p : *area) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
    }
    // Cell side that yields `density` cells per 100 square units: density 4 gives h = 5, one
    // candidate per 25 square units before filtering.
    const float h = std::sqrt(100.0f / rule.density);
    // Indices are kept as doubles until they pass the range checks, because converting an
    // out-of-range value to int32 is undefined.
    const double ix0 = std::floor(static_cast<double>(min_x / h));
    const double ix1 = std::floor(static_cast<double>(max_x / h));
    const double iz0 = std::floor(static_cast<double>(min_z / h));
    const double iz1 = std::floor(static_cast<double>(max_z / h));
    // Cell indices must also fit the 32-bit halves of the key.
    const double lowest = -2147483648.0;
    // One below the int32 maximum, so that the loop's final increment past the last index does not
    // overflow.
    const double highest = 2147483646.0;
    // The tests are written as negated comparisons so that NaN, for instance from a negative
    // density, lands in the error branch.
    if (!(h > 0.0f) || !((ix1 - ix0 + 1.0) * (iz1 - iz0 + 1.0) <= MaxCells) ||
        !(ix0 >= lowest && iz0 >= lowest && ix1 <= highest && iz1 <= highest)) {
        error = "A area tem candidatos demais para esta densidade; diminua a densidade ou a area.";
        return candidates;
    }
    float total_weight = 0.0f;
    for (const core::ScatterAsset& asset : rule.assets) total_weight = total_weight + asset.weight;

    const int n = terrain.samples;
    // Half the finer sample spacing, but at least 0.25, is the reach of the slope probe to each
    // side. A terrain 100 wide and deep with 101 samples gives e = 0.5.
    const float e = std::max(0.25f, 0.5f * std::min(terrain.depth / static_cast<float>(n - 1),
                                                    terrain.width / static_cast<float>(n - 1)));
    const float slope_limit = rule.max_slope * Pi / 180.0f;
    for (auto ix = static_cast<std::int32_t>(ix0); ix <= static_cast<std::int32_t>(ix1); ++ix) {
        for (auto iz = static_cast<std::int32_t>(iz0); iz <= static_cast<std::int32_t>(iz1); ++iz) {
            const std::uint64_t key = CellKey(ix, iz);
            CellStream stream(key, rule.seed);
            // The cell index plus a fraction below 1 puts the point in its own cell, measured from
            // the world origin. Moving the area's border thus changes which cells are visited, not
            // where their points fall.
            const float x = (static_cast<float>(ix) + stream.Next()) * h;
            const float z = (static_cast<float>(iz) + stream.Next()) * h;
            if (!detail::InsidePolygon(area->data(), area->size(), x, z)) continue;
            if (!detail::InPlayableArea(terrain, x, z)) continue;
            bool excluded = false;
            for (const auto& exclusion : rule.exclusions) {
                excluded =
                    excluded || detail::InsidePolygon(exclusion.data(), exclusion.size(), x, z);
            }
            if (excluded) continue;
            const float ground = detail::GroundHeight(terrain, x, z);
            if (!(rule.min_height <= ground && ground <= rule.max_height)) continue;
            // Height differences across 2e in x and in z give the surface normal (-dx, 2e, -dz),
            // normalised below. With e = 0.5 and a rise of 1 along x, ny is about 0.707, a slope
            // of 45 degrees.
            const float dx =
                detail::GroundHeight(terrain, x + e, z) - detail::GroundHeight(terrain, x - e, z);
            const float dz =
                detail::GroundHeight(terrain, x, z + e) - detail::GroundHeight(terrain, x, z - e);
            const float length = std::sqrt((2.0f * e) * (2.0f * e) + dx * dx + dz * dz);
            const float nx = -dx / length;
            const float ny = 2.0f * e / length;
            const float nz = -dz / length;
            // ny is the cosine of the slope angle. The clamp keeps rounding from pushing it
            // outside the domain of acos, and the negated test also rejects a NaN slope.
            if (!(quorin_libm_acosf(std::clamp(ny, -1.0f, 1.0f)) <= slope_limit)) continue;
            if (Wet(terrain, x, z)) continue;
            // Probes eight directions at half and at full distance, sixteen points at most. The
            // half ring catches narrow water that the full ring would step over; a water_distance
            // of 4 probes at 2 and 4.
            if (rule.water_distance > 0.0f) {
                bool near_water = false;
                for (int k = 0; k < 8 && !near_water; ++k) {
                    const float angle = static_cast<float>(k) * Pi / 4.0f;
                    const float c = quorin_libm_cosf(angle);
                    const float s = quorin_libm_sinf(angle);
                    for (float r : {0.5f * rule.water_distance, rule.water_distance}) {
                        near_water = near_water || Wet(terrain, x + r * c, z + r * s);
                    }
                }
                if (near_water) continue;
            }
            // Clearance is negative on a road, so a road_distance of 0 still keeps points off the
            // surface. Without roads the infinite clearance passes.
            if (!(RoadClearance(scene, x, z) >= rule.road_distance)) continue;

            ScatterCandidate candidate;
            candidate.key = key;
            candidate.x = x;
            candidate.z = z;
            // Drawn even when the rule has no assets, so yaw and scale keep their places in the
            // stream.
            const float pick = stream.Next() * total_weight;
            if (!rule.assets.empty()) {
                // The last asset is the default for when no running total exceeds the pick, as
                // when all weights are zero.
                candidate.asset = rule.assets.back().asset;
                float running = 0.0f;
                for (const core::ScatterAsset& asset : rule.assets) {
                    running = running + asset.weight;
                    // Strictly greater, so each asset owns a half-open range: with weights 1 and
                    // 3, a draw of 0.25 gives pick 1.0, which passes over the first asset and
                    // takes the second. An asset of zero weight adds no range of its own.
                    if (running > pick) {
                        candidate.asset = asset.asset;
                        break;
                    }
                }
            }
            candidate.yaw =
                (stream.Next() * (rule.yaw_max - rule.yaw_min) + rule.yaw_min) * Pi / 180.0f;
            candidate.scale = stream.Next() * (rule.scale_max - rule.scale_min) + rule.scale_min;
            const float a = rule.align_normal;
            if (a > 0.0f) {
                // Blends straight up with the ground normal by `a` and renormalises, since the
                // blend is shorter than 1. For normal (0.6, 0.8, 0) and a = 0.5 it is (0.3, 0.9,
                // 0) before scaling.
                float bx = a * nx;
                float by = 1.0f + a * (ny - 1.0f);
                float bz = a * nz;
                const float norm = std::sqrt(bx * bx + by * by + bz * bz);
                bx = bx / norm;
                by = by / norm;
                bz = bz / norm;
                const float cy = quorin_libm_cosf(candidate.yaw);
                const float sy = quorin_libm_sinf(candidate.yaw);
                // Expresses the tilted up vector in axes turned by the yaw, so that pitch and roll
                // give the wanted lean whichever way the object faces. With yaw 0 and up (0.6,
                // 0.8, 0), p = 0.6 and q = 0, giving roll of about -0.64 and pitch 0.
                const float p = bx * cy - bz * sy;
                const float q = bx * sy + bz * cy;
                candidate.roll = quorin_libm_asinf(-std::clamp(p, -1.0f, 1.0f));
                candidate.pitch = quorin_libm_atan2f(q, by);
            }
            candidates.push_back(std::move(candidate));
        }
    }
    // The loops run in signed order, which differs from key order once indices are negative. The
    // order matters because RunScatter accepts greedily and an earlier candidate crowds out a
    // later one; keys are unique, so there are no ties.
    std::sort(candidates.begin(), candidates.end(),
              [](const ScatterCandidate& a, const ScatterCandidate& b) { return a.key < b.key; });
    return candidates;
}

// The failures up to the candidate step return before anything in the scene is written. After
// that, instance states, objects and ids change as the run proceeds.
Report RunScatter(core::Scene& scene, int rule_id, const AssetTable& assets) {
    Report report;
    const core::SceneScatter* found = nullptr;
    for (const core::SceneScatter& rule : scene.scatters) {
        if (rule.id == rule_id) found = &rule;
    }
    if (!found) {
        report.Fail("not_found",
                    "Nenhuma regra de distribuicao com id " + std::to_string(rule_id) + ".");
        return report;
    }
    const core::SceneScatter rule = *found;
    if (rule.generator != detail::GeneratorVersion) {
        report.Fail("unsupported",
                    detail::VersionMessage("A regra usa o gerador ", rule.generator));
        return report;
    }
    for (const core::ScatterAsset& asset : rule.assets) {
        if (!FindAsset(assets, asset.asset)) {
            report.Fail("not_found",
                        "O asset '" + asset.asset + "' da regra nao esta na biblioteca.");
            return report;
        }
    }
    std::string error;
    const std::vector<ScatterCandidate> candidates = ScatterCandidates(scene, rule, error);
    if (!error.empty()) {
        report.Fail("invalid_argument", error);
        return report;
    }

    std::map<int, std::size_t> objects = ObjectsById(scene);
    std::map<std::uint64_t, std::size_t> instances = InstancesByKey(scene, rule.id);
    for (const auto& [key, index] : instances) {
        // Refreshes the states before anything relies on them. A missing object turns state 0 or 1
        // into 2, an adjusted one turns 0 into 1, and nothing here leads back to 0.
        core::SceneScattered& instance = scene.scattered[index];
        if (instance.state == 2) continue;
        const auto object = objects.find(instance.object);
        if (object == objects.end()) {
            instance.state = 2;
        } else if (instance.state == 0 &&
                   AdjustedByPerson(instance, scene.objects[object->second])) {
            instance.state = 1;
        }
    }

    // At least min_distance, so any point too close lies in the same cell or one of its eight
    // neighbours; the floor of 0.5 avoids dividing by zero when no spacing is asked for.
    const float cell = std::max(0.5f, rule.min_distance);
    SpacingGrid grid;
    // Adjusted instances claim their room first, at the object's current position rather than the
    // generated one, so new points keep clear of where it stands now. The lookup finds its object
    // because the pass above turned instances without one into state 2.
    for (const auto& [key, index] : instances) {
        const core::SceneScattered& instance = scene.scattered[index];
        if (instance.state != 1) continue;
        const core::SceneObject& object = scene.objects[objects.at(instance.object)];
        grid[SpacingCell(object.x, object.z, cell)].push_back({object.x, object.z});
    }
    // Points into `candidates`, which is const and outlives these lists, so erasing or adding
    // scene entries does not disturb the pointers.
    std::vector<const ScatterCandidate*> accepted;
    std::set<std::uint64_t> accepted_keys;
    const float spacing2 = rule.min_distance * rule.min_distance;
    for (const ScatterCandidate& candidate : candidates) {
        const auto instance = instances.find(candidate.key);
        // A cell whose instance is in state 1 or 2 gives no new point: the adjusted object already
        // stands for it, and a deleted one must not come back.
        if (instance != instances.end() && scene.scattered[instance->second].state != 0) continue;
        const auto home = SpacingCell(candidate.x, candidate.z, cell);
        if (rule.min_distance > 0.0f) {
            bool crowded = false;
            for (std::int64_t i = -1; i <= 1 && !crowded; ++i) {
                for (std::int64_t j = -1; j <= 1 && !crowded; ++j) {
                    const auto near = grid.find({home.first + i, home.second + j});
                    if (near == grid.end()) continue;
                    for (const auto& [px, pz] : near->second) {
                        const float dx = px - candidate.x;
                        const float dz = pz - candidate.z;
                        // Strictly less, so points exactly min_distance apart are both kept: with
                        // distance 3, an offset of (3, 0) gives 9, which is not below 9.
                        if (dx * dx + dz * dz < spacing2) {
                            crowded = true;
                            break;
                        }
                    }
                }
            }
            if (crowded) continue;
        }
        grid[home].push_back({candidate.x, candidate.z});
        accepted.push_back(&candidate);
        accepted_keys.insert(candidate.key);
    }

    // Only state 0 instances whose cell was not accepted this time are taken away, whether through
    // a filter, the spacing or a changed area.
    std::set<int> removal;
    for (const auto& [key, index] : instances) {
        const core::SceneScattered& instance = scene.scattered[index];
        if (instance.state == 0 && !accepted_keys.count(key)) removal.insert(instance.object);
    }
    // Checked before any erasure, so an object attached to one that would go stops the run instead
    // of being left with a missing parent.
    for (const core::SceneObject& object : scene.objects) {
        if (object.parent != 0 && removal.count(object.parent)) {
            report.Fail("conflict", "O objeto " + std::to_string(object.id) +
                                        " esta preso a instancia " + std::to_string(object.parent) +
                                        ", que a regra tiraria; solte-o antes.");
            return report;
        }
    }
    report.removed = static_cast<std::int32_t>(removal.size());
    std::erase_if(scene.objects,
                  [&removal](const core::SceneObject& o) { return removal.count(o.id) > 0; });
    std::erase_if(scene.scattered, [&](const core::SceneScattered& s) {
        return s.rule == rule.id && s.state == 0 && removal.count(s.object) > 0;
    });

    // The erasures shifted positions in both vectors, so the old indices could point at other
    // entries.
    objects = ObjectsById(scene);
    instances = InstancesByKey(scene, rule.id);
    // Counts states 0 and 1 after the removals, so room freed in this run can be used by new
    // instances.
    int live = 0;
    for (const core::SceneScattered& instance : scene.scattered) {
        if (instance.rule == rule.id && instance.state != 2) ++live;
    }
    std::vector<const ScatterCandidate*> fresh;
    for (const ScatterCandidate* candidate : accepted) {
        const auto found_instance = instances.find(candidate->key);
        if (found_instance == instances.end()) {
            fresh.push_back(candidate);
            continue;
        }
        core::SceneScattered& instance = scene.scattered[found_instance->second];
        const auto found_object = objects.find(instance.object);
        if (found_object == objects.end()) continue;
        core::SceneObject& object = scene.objects[found_object->second];
        // Must be read before Place overwrites the object. The comparison is exact, unlike
        // Drifted, so even a tiny difference is reported as an update.
        const bool changed = object.asset != candidate->asset || object.x != candidate->x ||
                             object.z != candidate->z || object.yaw != candidate->yaw ||
                             object.scaleX != candidate->scale ||
                             object.pitch != candidate->pitch || object.roll != candidate->roll ||
                             object.solid != rule.solid;
        Place(*candidate, rule.solid, object, instance);
        if (changed) {
            ++report.updated;
        } else {
            ++report.kept;
        }
    }

    for (const ScatterCandidate* candidate : fresh) {
        // The limits are tested before each creation: with 599 live the next one is made and
        // brings the rule to 600, and the one after that fails.
        if (live > MaxRuleInstances - 1) {
            report.Fail("limit_exceeded", "A regra passaria de " +
                                              std::to_string(MaxRuleInstances) +
                                              " instancias; diminua a densidade ou a area.");
            return report;
        }
        if (static_cast<std::int64_t>(scene.objects.size()) >= scene.objectLimit) {
            report.Fail("limit_exceeded",
                        "A distribuicao passaria do limite de " +
                            std::to_string(scene.objectLimit) + " objetos do mapa (" +
                            std::to_string(accepted.size()) + " candidatos aceitos).");
            return report;
        }
        if (scene.scattered.size() > MaxSceneInstances - 1) {
            report.Fail("limit_exceeded", "Instancias distribuidas demais no mapa.");
            return report;
        }
        core::SceneObject object;
        // The id is taken first because the instance stores it as its link to the object, and the
        // object is moved from below.
        object.id = scene.nextId++;
        core::SceneScattered instance;
        instance.rule = rule.id;
        instance.candidate = candidate->key;
        instance.object = object.id;
        instance.state = 0;
        Place(*candidate, rule.solid, object, instance);
        scene.objects.push_back(std::move(object));
        scene.scattered.push_back(std::move(instance));
        ++report.created;
        ++live;
    }
    // Adjusted instances were skipped in the update loop, so they are added to the kept count
    // here.
    for (const core::SceneScattered& instance : scene.scattered) {
        if (instance.rule == rule.id && instance.state == 1) ++report.kept;
    }
    report.details = std::to_string(candidates.size()) + " candidatos, " +
                     std::to_string(accepted.size()) + " aceitos";
    return report;
}

}  // namespace quorin::authoring::generators
