// Kit pieces of one building: slabs with stair holes, outer walls cut around
// their openings, door leaves that turn, interior walls, steps and a gable
// roof. Runs are cut into tiles of at most 3.996 m so no piece is scaled
// beyond four times its kit size along a run.

#include "authoring/generators/building_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "authoring/generators/generator_common.h"
#include "core/foundation/libm.h"

namespace quorin::authoring::generators {
namespace detail {
namespace {

// On a kit piece 1 m long this gives a scale of 3.996, just under the 4.0 where ScaleFor stops. A
// longer tile would be held at 4.0 and leave gaps between neighbours.
constexpr float LongestTile = 3.996f;
// Matches ScaleFor's lower limit of 0.1 on a 1 m piece: a shorter run would come out longer than
// asked, so it is left out instead.
constexpr float ShortestRun = 0.1f;
// Smallest wall height worth a piece, and also the narrowest slab strip that Subtract keeps.
constexpr float LowestWall = 0.05f;
constexpr float QuarterTurn = 1.5707964f;
constexpr float Tread = 0.28f;
// Distance the roof reaches past the walls, at the eaves (measured along the slope) and at both
// gable ends.
constexpr float Overhang = 0.3f;
constexpr std::size_t NameBytes = 40;

// Turns a wanted size in metres into a scale for an asset spanning low to high. An interior wall
// 0.1 thick on a kit wall 0.2 thick gets 0.5. The 0.001 floor keeps a flat asset from dividing by
// zero. Results outside 0.1 to 4.0 are clamped silently, so callers that need an exact size must
// stay within that range.
float ScaleFor(float wanted, float low, float high) {
    const float extent = std::max(high - low, 0.001f);
    return std::clamp(wanted / extent, 0.1f, 4.0f);
}

// Holds only references, so the scene, building, assets and output lists must outlive it. Every
// object is added through Piece, and each method passes on its false at once. Nothing is rolled
// back then: objects already placed stay in the scene with their ids in pieces_. Counters rise
// before Piece is called, so after a failure they include the piece that was refused.
class Builder {
public:
    Builder(core::Scene& scene, const core::SceneBuilding& building, const AssetTable& assets,
            Report& report, std::vector<int>& pieces, LayoutCounts& counts)
        : scene_(scene),
          building_(building),
          assets_(assets),
          report_(report),
          pieces_(pieces),
          counts_(counts) {}

    // Places one kit piece as a child of the building's root, so x, y and z are relative to that
    // root. The kit origin is the centre of the bottom face, so y is the underside, not the
    // middle. sx, sy and sz are wanted sizes in metres along the piece's own axes, before yaw and
    // pitch; the asset's bounds turn them into scales. A missing asset or a full scene is reported
    // before anything changes, and no id is used up.
    bool Piece(const char* piece, float x, float y, float z, float sx, float sy, float sz,
               float yaw, float pitch, std::optional<core::SceneDoor> door = std::nullopt) {
        const std::string package = KitAsset(building_, piece);
        const AssetInfo* info = FindAsset(assets_, package);
        if (!info) {
            report_.Fail("not_found", "A peca '" + package + "' do kit nao esta na biblioteca.");
            return false;
        }
        if (static_cast<std::int64_t>(scene_.objects.size()) >= scene_.objectLimit) {
            report_.Fail("limit_exceeded", "A construcao passaria do limite de " +
                                               std::to_string(scene_.objectLimit) +
                                               " objetos do mapa.");
            return false;
        }
        core::SceneObject object;
        object.asset = package;
        object.name = (building_.name.empty() ? std::string("Casa")
                                              : CutAtCharacter(building_.name, NameBytes)) +
                      " \xc2\xb7 " + piece;
        object.x = x;
        object.y = y;
        object.z = z;
        object.pitch = pitch;
        object.yaw = yaw;
        object.roll = 0.0f;
        object.scaleX = ScaleFor(sx, info->min_x, info->max_x);
        object.scaleY = ScaleFor(sy, info->min_y, info->max_y);
        object.scaleZ = ScaleFor(sz, info->min_z, info->max_z);
        object.solid = true;
        object.visible = true;
        object.locked = false;
        object.parent = building_.root;
        object.door = door;
        object.id = scene_.nextId++;
        scene_.objects.push_back(std::move(object));
        // The local object was moved into the scene, so the id is read from the stored one.
        pieces_.push_back(scene_.objects.back().id);
        return true;
    }

    // Cuts a run into equal tiles, as few as the longest length allows: 10 m gives ceil(10 /
    // 3.996) = 3 tiles of 3.33 m. A run under ShortestRun, including a negative one, places
    // nothing and still counts as success. False from the callback stops the run.
    template <class Tile>
    static bool Tiles(float from, float to, float longest, Tile&& tile) {
        const float span = to - from;
        if (span < ShortestRun) return true;
        const int n = std::max(1, static_cast<int>(std::ceil(span / longest)));
        for (int i = 0; i < n; ++i) {
            // Both ends are computed from the index rather than summed up, so one tile's end is
            // the same value as the next tile's start and rounding cannot build up along the run.
            const float start = (static_cast<float>(i) * span) / static_cast<float>(n) + from;
            const float end = (static_cast<float>(i + 1) * span) / static_cast<float>(n) + from;
            if (!tile(start, end)) return false;
        }
        return true;
    }

    // Covers a rectangle with a grid of floor tiles 0.1 thick whose underside is at y. Storeys
    // therefore start 0.1 above their level.
    bool Slab(const Rect& r, float y) {
        return Tiles(r.min_x, r.max_x, LongestTile, [&](float x0, float x1) {
            if (r.max_z - r.min_z < ShortestRun) return true;
            return Tiles(r.min_z, r.max_z, LongestTile, [&](float z0, float z1) {
                ++counts_.slabs;
                return Piece("piso", (x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f, x1 - x0, 0.1f, z1 - z0,
                             0.0f, 0.0f);
            });
        });
    }

    // Builds a stretch of outer wall. Side 0 faces -z, 1 +x, 2 +z and the rest -x; from and to run
    // along x for sides 0 and 2, along z for the others. The wall's centre line lies half a
    // thickness inside the footprint: with depth 8 and thickness 0.2, side 0 stands at z = -3.9.
    bool Wall(int side, float from, float to, float y, float h, float t, float w, float d) {
        if (h < LowestWall) return true;
        return Tiles(from, to, LongestTile, [&](float a, float b) {
            const float m = (a + b) * 0.5f;
            // Both start at the tile's middle; the switch then overwrites the coordinate that
            // crosses the wall. Length is passed as the piece's own x size, so walls running along
            // z need the quarter turn.
            float x = m;
            float z = m;
            float yaw = 0.0f;
            switch (side) {
                case 0:
                    z = t * 0.5f - d * 0.5f;
                    break;
                case 1:
                    x = w * 0.5f - t * 0.5f;
                    yaw = QuarterTurn;
                    break;
                case 2:
                    z = d * 0.5f - t * 0.5f;
                    break;
                default:
                    x = t * 0.5f - w * 0.5f;
                    yaw = QuarterTurn;
                    break;
            }
            ++counts_.walls;
            return Piece("parede", x, y, z, b - a, h, t, yaw, 0.0f);
        });
    }

    bool InteriorRun(const core::BuildingPartition& p, float a, float b, float y, float h,
                     float thickness) {
        // Written as a negated test so that a NaN height or length is skipped too. Negative
        // heights, as over a doorway in a low storey, also end here.
        if (!(h >= LowestWall && b - a >= ShortestRun)) return true;
        return Tiles(a, b, LongestTile, [&](float u, float v) {
            ++counts_.walls;
            // Axis 0 is a partition standing at a fixed x and running along z; otherwise it stands
            // at a fixed z and runs along x.
            if (p.axis == 0) {
                return Piece("parede", p.at, y, (u + v) * 0.5f, v - u, h, thickness, QuarterTurn,
                             0.0f);
            }
            return Piece("parede", (u + v) * 0.5f, y, p.at, v - u, h, thickness, 0.0f, 0.0f);
        });
    }

    // The leaf of a door opening, hinged at its own edge.
    bool DoorLeaf(int side, const core::BuildingOpening& o, float left, float right, float y0) {
        const float W = building_.width;
        const float D = building_.depth;
        const float T = building_.wall;
        const float c = (left + right) * 0.5f;
        float x = c;
        float z = c;
        float yaw = 0.0f;
        switch (side) {
            case 0:
                z = -D / 2.0f + T / 2.0f;
                break;
            case 1:
                x = W / 2.0f - T / 2.0f;
                yaw = QuarterTurn;
                break;
            case 2:
                z = D / 2.0f - T / 2.0f;
                break;
            default:
                x = -W / 2.0f + T / 2.0f;
                yaw = QuarterTurn;
                break;
        }
        // Leaves 2 cm free on each side of the opening.
        const float leaf = o.width - 0.04f;
        // A leaf wider than four kit leaves is held at that scale; its hinge
        // goes on the edge of the leaf as placed, not of the opening.
        float shown = leaf;
        // With the kit leaf 0.9 wide the limit is 3.6 m: a 4 m opening asks for 3.96 but shows
        // 3.6. If the asset is missing, the width is left alone and Piece reports the failure
        // below.
        if (const AssetInfo* info = FindAsset(assets_, KitAsset(building_, "porta"))) {
            const float extent = std::max(info->max_x - info->min_x, 0.001f);
            if (leaf / extent > 4.0f) shown = 4.0f * extent;
        }
        core::SceneDoor door;
        door.kind = 0;
        // Measured from the leaf's centre at its placed size, 1 cm in from its edge: a 0.9 m
        // opening has a 0.86 m leaf and its hinge at -0.42.
        door.pivot_x = 0.01f - shown * 0.5f;
        door.pivot_z = 0.0f;
        // Opposite walls share the same yaw, so with equal signs one leaf would turn into the
        // building and the other out of it.
        door.open_angle = (side == 0 || side == 1) ? -90.0f : 90.0f;
        door.speed = 120.0f;
        door.start_open = false;
        door.radius = 1.6f;
        door.auto_close = 0.0f;
        door.locked = false;
        ++counts_.doors;
        return Piece("porta", x, y0, z, leaf, o.height - 0.02f, 0.05f, yaw, 0.0f, door);
    }

    // Builds the outer walls, door leaves and partitions of one storey. Walls stand on the slab
    // and stop under the next one: with a floor height of 2.8, storey 1 starts at 2.9 and its 2.7
    // m walls end at 5.6, the underside of the slab above.
    bool Storey(int storey) {
        const float W = building_.width;
        const float D = building_.depth;
        const float T = building_.wall;
        const float FH = building_.floor_height;
        const float y0 = static_cast<float>(storey) * FH + 0.1f;
        const float H = FH - 0.1f;
        for (int side = 0; side < 4; ++side) {
            const bool across = side == 0 || side == 2;
            // Sides 0 and 2 take the full width with the corners; sides 1 and 3 stop one wall
            // thickness short at each end, so the corners are not built twice.
            const float start = across ? -W / 2.0f : -D / 2.0f + T;
            const float end = across ? W / 2.0f : D / 2.0f - T;
            std::vector<const core::BuildingOpening*> openings;
            for (const core::BuildingOpening& o : building_.openings) {
                if (o.floor == storey && o.wall == side) openings.push_back(&o);
            }
            // The cursor below moves from start to end, so openings must come in order of offset.
            // Equal offsets keep the building's own order.
            std::stable_sort(openings.begin(), openings.end(),
                             [](const core::BuildingOpening* a, const core::BuildingOpening* b) {
                                 return a->offset < b->offset;
                             });
            // Everything before the cursor is done. Each opening adds the full-height wall up to
            // its left edge, then the pieces below and above it. For a window 0.9 above the floor
            // and 1.2 high in a 2.7 m wall, these are a 0.9 m sill and a 0.6 m piece starting at
            // 2.1.
            float cursor = start;
            for (const core::BuildingOpening* o : openings) {
                const float hw = o->width * 0.5f;
                // An opening that reaches past the end of the wall is cut off there, here and at
                // its right edge.
                const float left = std::max(o->offset - hw, start);
                if (H >= LowestWall && left - cursor >= ShortestRun) {
                    if (!Wall(side, cursor, left, y0, H, T, W, D)) return false;
                }
                const float right = std::min(o->offset + hw, end);
                if (o->sill > 0.0f && o->sill >= LowestWall && right - left >= ShortestRun) {
                    if (!Wall(side, left, right, y0, o->sill, T, W, D)) return false;
                }
                const float top = o->sill + o->height;
                if (top < H && H - top >= LowestWall && right - left >= ShortestRun) {
                    if (!Wall(side, left, right, y0 + top, H - top, T, W, D)) return false;
                }
                if (o->kind == 0 && !DoorLeaf(side, *o, left, right, y0)) return false;
                cursor = right;
            }
            // Closes the rest of the side, or the whole side when it has no openings. Nothing is
            // placed if the last opening reaches the end.
            if (!Wall(side, cursor, end, y0, H, T, W, D)) return false;
        }
        // Partitions are half as thick as the outer walls but at least 0.1: 0.3 gives 0.15, and
        // 0.15 gives 0.1.
        const float pt = T * 0.5f > 0.1f ? T * 0.5f : 0.1f;
        for (const core::BuildingPartition& p : building_.partitions) {
            if (p.floor != storey) continue;
            if (!(p.door_width > 0.0f)) {
                if (!InteriorRun(p, p.from, p.to, y0, H, pt)) return false;
                continue;
            }
            const float dl = p.door_at - p.door_width * 0.5f;
            const float dr = p.door_at + p.door_width * 0.5f;
            if (!InteriorRun(p, p.from, dl, y0, H, pt)) return false;
            if (!InteriorRun(p, dr, p.to, y0, H, pt)) return false;
            // Doorways in partitions are 2.1 high and get no leaf; this fills the wall above them,
            // 0.6 m in a 2.7 m storey.
            if (!InteriorRun(p, dl, dr, y0 + 2.1f, H - 2.1f, pt)) return false;
        }
        return true;
    }

    // Each step is a solid block from the slab up to its own tread, not a thin board. The flight's
    // x and z mark the front edge of its first step: with a rise of 0.18, step 3 is centred 2.5 *
    // 0.28 = 0.7 m along and is 0.54 high.
    bool Steps(const std::vector<Flight>& flights, int steps, float rise) {
        const float FH = building_.floor_height;
        const float width = building_.stairs.width;
        for (const Flight& f : flights) {
            for (int k = 1; k <= steps; ++k) {
                const float d = (static_cast<float>(k - 1) + 0.5f) * Tread;
                const float height = static_cast<float>(k) * rise;
                // Steps are not turned, only sized, so a flight must run straight along x or z,
                // and one along z needs a direction_x of exactly 0.
                const bool along_z = f.direction_x == 0.0f;
                ++counts_.steps;
                if (!Piece("degrau", f.x + f.direction_x * d,
                           static_cast<float>(f.floor) * FH + 0.1f, f.z + f.direction_z * d,
                           along_z ? width : Tread, height, along_z ? Tread : width, 0.0f, 0.0f)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Builds two slopes that meet in a ridge along x, above the middle of the depth. Other roof
    // kinds, or a height that is not positive, add nothing and leave the top slab as the cover.
    bool Roof() {
        const float RH = building_.roof_height;
        if (building_.roof != 1 || !(RH > 0.0f)) return true;
        const float W = building_.width;
        const float half_depth = building_.depth / 2.0f;
        const float angle = quorin_libm_atan2f(RH, half_depth);
        // Rafter length from eave to ridge plus the overhang. With depth 8 and height 3 that is 5
        // + 0.3, which the code below cuts into two rows of 2.65.
        const float slope = std::sqrt(half_depth * half_depth + RH * RH) + Overhang;
        const float base = static_cast<float>(building_.floors) * building_.floor_height + 0.1f;
        const float run = (slope - Overhang) + Overhang;
        if (run < ShortestRun) return true;
        const float sine = quorin_libm_sinf(angle);
        const float cosine = quorin_libm_cosf(angle);
        const int m = std::max(1, static_cast<int>(std::ceil(run / LongestTile)));
        // The second half mirrors z and turns the tile by half a circle, so the same pitch slopes
        // the other way.
        for (const std::pair<float, float>& half :
             {std::pair{1.0f, 0.0f}, std::pair{-1.0f, 3.1415927f}}) {
            const float sign = half.first;
            const float yaw = half.second;
            const bool done = Tiles(
                -W / 2.0f - Overhang, W / 2.0f + Overhang, LongestTile, [&](float x0, float x1) {
                    for (int j = 0; j < m; ++j) {
                        // Distances along the slope count from the wall line: they start at -0.3,
                        // beyond the eave, and end at the ridge. In the example above the first
                        // row spans -0.3 to 2.35, so its centre at 1.025 lies 0.615 above the base
                        // and at z = -3.18.
                        const float v =
                            (static_cast<float>(j) * run) / static_cast<float>(m) - Overhang;
                        const float w =
                            (static_cast<float>(j + 1) * run) / static_cast<float>(m) - Overhang;
                        const float c = (v + w) * 0.5f;
                        ++counts_.roof;
                        if (!Piece("telhado", (x0 + x1) * 0.5f, c * sine + base,
                                   sign * (cosine * c - half_depth), x1 - x0, 0.1f, w - v, yaw,
                                   -angle)) {
                            return false;
                        }
                    }
                    return true;
                });
            if (!done) return false;
        }
        return true;
    }

private:
    core::Scene& scene_;
    const core::SceneBuilding& building_;
    const AssetTable& assets_;
    Report& report_;
    std::vector<int>& pieces_;
    LayoutCounts& counts_;
};

}  // namespace

// Returns what is left of r around the hole, as up to four strips that do not overlap. A hole that
// is absent, outside or merely touching an edge gives r back whole.
std::vector<Rect> Subtract(const Rect& r, const std::optional<Rect>& hole) {
    if (!hole) return {r};
    const float hx0 = std::max(hole->min_x, r.min_x);
    const float hx1 = std::min(hole->max_x, r.max_x);
    if (hx0 >= hx1) return {r};
    const float hz0 = std::max(hole->min_z, r.min_z);
    const float hz1 = std::min(hole->max_z, r.max_z);
    if (hz0 >= hz1) return {r};
    // The first two strips take the full width before and after the hole; the other two fill only
    // the hole's own z range. For x -4 to 4 and z -3 to 3 with a hole at x 1 to 2 and z -1 to 2,
    // the areas are 16, 8, 15 and 6, which is 48 less the hole's 3.
    const Rect strips[] = {
        {r.min_x, r.min_z, r.max_x, hz0},
        {r.min_x, hz1, r.max_x, r.max_z},
        {r.min_x, hz0, hx0, hz1},
        {hx1, hz0, r.max_x, hz1},
    };
    std::vector<Rect> kept;
    for (const Rect& strip : strips) {
        // Also drops the empty strips that appear when the hole reaches an edge of r.
        if (strip.max_x - strip.min_x < LowestWall || strip.max_z - strip.min_z < LowestWall) {
            continue;
        }
        kept.push_back(strip);
    }
    return kept;
}

// Lays out the whole building centred on its root: slabs, storeys, stairs, then roof. It stops at
// the first piece that fails, with the reason in report, and whatever was placed before stays in
// scene and pieces for the caller to deal with.
bool LayOutBuilding(core::Scene& scene, const core::SceneBuilding& building,
                    const AssetTable& assets, const std::vector<std::optional<Rect>>& holes,
                    const std::vector<Flight>& flights, int steps, float rise, Report& report,
                    std::vector<int>& pieces, LayoutCounts& counts) {
    Builder builder(scene, building, assets, report, pieces, counts);
    const Rect footprint{-building.width / 2.0f, -building.depth / 2.0f, building.width / 2.0f,
                         building.depth / 2.0f};
    // One slab more than there are storeys, since the last one covers the top storey. Levels
    // beyond the end of holes get an uncut slab.
    for (int level = 0; level <= building.floors; ++level) {
        const std::optional<Rect> hole = static_cast<std::size_t>(level) < holes.size()
                                             ? holes[static_cast<std::size_t>(level)]
                                             : std::nullopt;
        for (const Rect& r : Subtract(footprint, hole)) {
            if (!builder.Slab(r, static_cast<float>(level) * building.floor_height)) return false;
        }
    }
    for (int storey = 0; storey < building.floors; ++storey) {
        if (!builder.Storey(storey)) return false;
    }
    if (!builder.Steps(flights, steps, rise)) return false;
    return builder.Roof();
}

}  // namespace detail

// Must give the same id that InstallBuildingKit writes, kit name, "_" and piece id, or the lookup
// in Piece finds nothing: kit "casa" and "piso" make "casa_piso".
std::string KitAsset(const core::SceneBuilding& building, const std::string& piece) {
    return building.kit + "_" + piece;
}

}  // namespace quorin::authoring::generators
