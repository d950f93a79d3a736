// Road baking: stations along the centre line, smoothed ground with anchors,
// ramp and bridge decks, then one pass over the corridor's samples and the
// bridge pieces.

#include "authoring/generators/roads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "authoring/generators/generator_common.h"
#include "core/foundation/libm.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorin::authoring::generators {
namespace {

using detail::Clamp01;
using detail::IndexCeil;
using detail::IndexFloor;
using detail::Smoothstep;

// Checked against the road's whole piece list, which includes ids kept from the previous bake, so
// kept pieces leave less room for new ones.
constexpr int MaxRoadPieces = 256;
// Bytes of the road's name used in a piece's name; the 6 bytes of " ponte" then bring the total to
// 64.
constexpr std::size_t RoadNameBytes = 58;

// One point of the centre line, filled in stages: PlaceStations sets x, z, s and width, and
// BakeRoad adds bridge and y before the corridor pass reads them.
struct Station {
    float x = 0.0f;
    float z = 0.0f;
    // Distance from the first node along the path, in metres. It does not decrease from one
    // station to the next, which the sliding window in Smooth relies on.
    float s = 0.0f;
    float width = 0.0f;
    // Goes through several meanings in turn: raw ground, smoothed ground, corrected to anchors,
    // limited in grade, bridge deck, and last clamped to the terrain's range.
    float y = 0.0f;
    // Index into the road's bridges, or -1. The two end stations of a bridge are not marked by it,
    // so they count as ground.
    int bridge = -1;
    // Set by CorrectAnchors; Ramp then leaves the height as it is.
    bool fixed = false;
};

// A height that one station must have exactly, from a fixed node or from a junction with another
// road.
struct Anchor {
    std::size_t station = 0;
    float height = 0.0f;
};

std::string RoadMetres(float value) { return detail::Fixed(static_cast<double>(value), 1); }

// The working grids of one bake (nearest distance, target height, half
// width, on a bridge), in 64 x 64 tiles allocated on first touch.
class CorridorGrid {
public:
    // Pointers into one tile row. They may be indexed forward up to the tile's right edge and no
    // further, because the next index belongs to the tile's next row.
    struct Sample {
        float* nearest;
        float* target;
        float* half_width;
        std::uint8_t* on_bridge;
    };

    // The tile count per side is rounded up, so n = 100 gives 2 x 2 slots. The slots start null
    // and no tile is allocated here.
    explicit CorridorGrid(int n)
        : n_(n),
          tiles_x_((n + TileSide - 1) / TileSide),
          tiles_(static_cast<std::size_t>(tiles_x_) * static_cast<std::size_t>(tiles_x_)) {}

    // Needs ix and iz in 0 .. n_ - 1. The returned pointers outlive later calls, since tiles sit
    // on the heap and the slot vector keeps its size.
    Sample At(int ix, int iz) {
        std::unique_ptr<Tile>& tile =
            tiles_[static_cast<std::size_t>(iz / TileSide) * static_cast<std::size_t>(tiles_x_) +
                   static_cast<std::size_t>(ix / TileSide)];
        if (!tile) tile = std::make_unique<Tile>();
        // For ix = 70, iz = 130 the tile is column 1, row 2, and k = 2 * 64 + 6 = 134.
        const std::size_t k = static_cast<std::size_t>(iz % TileSide) * TileSide +
                              static_cast<std::size_t>(ix % TileSide);
        return {&tile->nearest[k], &tile->target[k], &tile->half_width[k], &tile->on_bridge[k]};
    }

    // Calls visit(sample index, nearest, half width, target, on bridge) for
    // every sample of every tile made; untouched samples are at infinity.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (std::size_t t = 0; t < tiles_.size(); ++t) {
            const Tile* tile = tiles_[t].get();
            if (!tile) continue;
            // The slot number gives back the tile's first column and row, the reverse of the index
            // computed in At.
            const int bx = static_cast<int>(t % static_cast<std::size_t>(tiles_x_)) * TileSide;
            const int bz = static_cast<int>(t / static_cast<std::size_t>(tiles_x_)) * TileSide;
            // The bounds against n_ cut off the part of the last tiles that hangs over the grid's
            // edge. Samples come tile by tile, so their indices do not rise steadily over the
            // whole walk.
            for (int z = 0; z < TileSide && bz + z < n_; ++z) {
                for (int x = 0; x < TileSide && bx + x < n_; ++x) {
                    const std::size_t k =
                        static_cast<std::size_t>(z) * TileSide + static_cast<std::size_t>(x);
                    visit(static_cast<std::size_t>(bz + z) * static_cast<std::size_t>(n_) +
                              static_cast<std::size_t>(bx + x),
                          tile->nearest[k], tile->half_width[k], tile->target[k],
                          tile->on_bridge[k]);
                }
            }
        }
    }

    static constexpr int TileSide = 64;

private:
    // Each quantity has its own array, so four neighbouring samples of a row lie side by side and
    // load into one SSE register.
    struct Tile {
        // Infinity lets the first segment with a finite distance win, and makes the pass in
        // BakeRoad reject samples that no segment reached.
        Tile() { std::fill(std::begin(nearest), std::end(nearest), Far); }
        static constexpr float Far = std::numeric_limits<float>::infinity();
        float nearest[TileSide * TileSide];
        float target[TileSide * TileSide] = {};
        float half_width[TileSide * TileSide] = {};
        std::uint8_t on_bridge[TileSide * TileSide] = {};
    };
    int n_;
    int tiles_x_;
    std::vector<std::unique_ptr<Tile>> tiles_;
};

// The terrain's sample lattice as the bake reads it.
struct Lattice {
    int n = 0;
    float cell_x = 0.0f, cell_z = 0.0f;
    // World position of sample column 0 and row 0; the terrain's origin is its centre.
    float left = 0.0f, top = 0.0f;
};

// n samples span n - 1 cells, so at least two samples per side are needed for a finite cell. A
// width of 100 with 101 samples gives 1 m cells, and left = -50 for an origin at 0.
Lattice LatticeOf(const core::Terrain& terrain) {
    Lattice g;
    g.n = terrain.samples;
    g.cell_x = terrain.width / static_cast<float>(g.n - 1);
    g.cell_z = terrain.depth / static_cast<float>(g.n - 1);
    g.left = terrain.originX - terrain.width / 2.0f;
    g.top = terrain.originZ - terrain.depth / 2.0f;
    return g;
}

// Stations along the centre line, `step` apart on each pair of nodes, with
// the station where each node starts and the path's length.
std::vector<Station> PlaceStations(const core::SceneRoad& road, float step,
                                   std::vector<std::size_t>& node_start, float& path) {
    std::vector<Station> stations;
    node_start.assign(road.nodes.size(), 0);
    path = 0.0f;
    for (std::size_t p = 0; p + 1 < road.nodes.size(); ++p) {
        const core::RoadNode& a = road.nodes[p];
        const core::RoadNode& b = road.nodes[p + 1];
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        node_start[p] = stations.size();
        // Rounding up keeps the spacing at or below the step: 10 m at a step of 0.75 gives 14
        // stations about 0.71 m apart. The minimum of 1 gives coinciding nodes a station each, so
        // node_start stays distinct.
        const int k = std::max(1, static_cast<int>(std::ceil(length / step)));
        // Stops short of t = 1, because the end of this pair is the first station of the next
        // pair, or the last node's station added after the loop. No node is placed twice.
        for (int j = 0; j < k; ++j) {
            const float t = static_cast<float>(j) / static_cast<float>(k);
            Station station;
            station.x = a.x + t * dx;
            station.z = a.z + t * dz;
            station.s = path + t * length;
            station.width = a.width + t * (b.width - a.width);
            stations.push_back(station);
        }
        path = path + length;
    }
    // The last node starts no pair, so it gets its own station. A road with a single node ends up
    // with just this one, and a road without nodes has none.
    if (!road.nodes.empty()) {
        const core::RoadNode& last = road.nodes.back();
        node_start.back() = stations.size();
        Station station;
        station.x = last.x;
        station.z = last.z;
        station.s = path;
        station.width = last.width;
        stations.push_back(station);
    }
    return stations;
}

// Half the smaller cell, but not below 0.25 m, which bounds the number of stations on fine grids:
// 1 m cells give 0.5, 0.4 m cells give 0.25.
float StationStep(const Lattice& g) { return std::max(0.25f, 0.5f * std::min(g.cell_x, g.cell_z)); }

// The samples whose nearest segment can be a-b: the segment's bounding box
// widened by the road's reach on each side.
struct Box {
    // Both ends are inclusive, so the default with x1 = -1 is empty and loops over it do not run.
    int x0 = 0, x1 = -1, z0 = 0, z1 = -1;
};

Box SegmentBox(const Station& a, const Station& b, const core::SceneRoad& road, const Lattice& g) {
    // The pass in BakeRoad ignores samples at or beyond half width + shoulder + embankment, so
    // nothing farther matters. A 6 m road with shoulder 1 and embankment 3 reaches 7 m. The wider
    // end is used because width varies along the segment.
    const float reach = 0.5f * std::max(a.width, b.width) + road.shoulder + road.embankment;
    Box box;
    box.x0 = IndexFloor((std::min(a.x, b.x) - reach - g.left) / g.cell_x, g.n);
    box.x1 = IndexCeil((std::max(a.x, b.x) + reach - g.left) / g.cell_x, g.n);
    box.z0 = IndexFloor((std::min(a.z, b.z) - reach - g.top) / g.cell_z, g.n);
    box.z1 = IndexCeil((std::max(a.z, b.z) + reach - g.top) / g.cell_z, g.n);
    return box;
}

// One segment between neighbouring stations with what each sample of its box
// reuses: the same values the per-sample expressions would compute.
struct Segment {
    float ax = 0.0f, az = 0.0f;
    float dx = 0.0f, dz = 0.0f;
    // Squared horizontal length, the divisor that turns the dot product into t; used only when
    // `projects` is true.
    float length2 = 0.0f;
    bool projects = false;  // long enough to project onto; else t is 0
    // Height at the start and its change to the end, so the height at t is ay + t * rise. The pair
    // below does the same for the full width.
    float ay = 0.0f, rise = 0.0f;
    float aw = 0.0f, widen = 0.0f;
    // 1 when both ends are bridge interiors, in the byte form the grid stores.
    std::uint8_t bridged = 0;
};

// Nearest segment of the samples ix .. ix + count - 1 of row pz, which lie in
// one tile's row from `row` on: a sample takes the segment when its distance
// is below the nearest so far, with the target height, half width and bridge
// flag at its projection. `along_z` is (pz - a.z) * dz.
//
// Four samples go through SSE at once with the very same operations as the
// scalar loop below, each correctly rounded (no contraction, no reordering),
// so every sample gets the same bits either way. The scalar loop first
// compares the squared distance with the square of the nearest distance in
// double (exact for floats) and skips the square root when it cannot win;
// since sqrt is monotonic and correctly rounded, a square at or above that
// square gives a distance that is not below the nearest, so the vector loop,
// which takes every root and keeps the ones below the nearest, chooses the
// same samples (a NaN square loses in both).
void NearestInStretch(const Segment& s, const Lattice& g, float pz, float along_z, int ix,
                      int count, const CorridorGrid::Sample& row) {
    // Shared by both loops: for count = 10 the vector loop takes 0 to 7 and the scalar loop
    // finishes 8 and 9. Without SSE2 the scalar loop does them all.
    int k = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 left = _mm_set1_ps(g.left);
    const __m128 cell = _mm_set1_ps(g.cell_x);
    const __m128 ax = _mm_set1_ps(s.ax);
    const __m128 az = _mm_set1_ps(s.az);
    const __m128 dx = _mm_set1_ps(s.dx);
    const __m128 dz = _mm_set1_ps(s.dz);
    const __m128 length2 = _mm_set1_ps(s.length2);
    const __m128 along = _mm_set1_ps(along_z);
    const __m128 vpz = _mm_set1_ps(pz);
    const __m128 ay = _mm_set1_ps(s.ay);
    const __m128 rise = _mm_set1_ps(s.rise);
    const __m128 aw = _mm_set1_ps(s.aw);
    const __m128 widen = _mm_set1_ps(s.widen);
    // The arguments run from the highest lane down, so lane 0 holds 0 and matches the first sample
    // in memory.
    const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
    // Repeats the flag in all four bytes: 1 becomes 0x01010101, one byte for each sample.
    const std::uint32_t bridged = 0x01010101u * s.bridged;
    // Byte masks of the four flags from the four lane bits.
    static constexpr std::uint32_t ByteMask[16] = {
        0x00000000u, 0x000000FFu, 0x0000FF00u, 0x0000FFFFu, 0x00FF0000u, 0x00FF00FFu,
        0x00FFFF00u, 0x00FFFFFFu, 0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FFFFu,
        0xFFFF0000u, 0xFFFF00FFu, 0xFFFFFF00u, 0xFFFFFFFFu};
    // Bitwise choice per lane: a where the mask is set, b elsewhere. SSE2 has no blend instruction
    // for this.
    const auto select = [](__m128 mask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    };
    for (; k + 4 <= count; k += 4) {
        // The column number is computed as an integer and converted each time. Adding the cell
        // size step by step would round differently from the scalar loop.
        const __m128 column = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(ix + k), lanes));
        const __m128 px = _mm_add_ps(left, _mm_mul_ps(column, cell));
        __m128 t = zero;
        if (s.projects) {
            const __m128 q =
                _mm_div_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, ax), dx), along), length2);
            // Clamp01: below 0 gives +0, above 1 gives 1, anything else (NaN too) stays.
            const __m128 below = _mm_cmplt_ps(q, zero);
            const __m128 above = _mm_cmpgt_ps(q, one);
            t = _mm_andnot_ps(below, select(above, one, q));
        }
        const __m128 ex = _mm_sub_ps(_mm_add_ps(ax, _mm_mul_ps(t, dx)), px);
        const __m128 ez = _mm_sub_ps(_mm_add_ps(az, _mm_mul_ps(t, dz)), vpz);
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ez, ez)));
        const __m128 nearest = _mm_loadu_ps(row.nearest + k);
        // A strict comparison, so on a tie the earlier segment keeps the sample; this settles
        // which one owns samples nearest to a shared station.
        const __m128 wins = _mm_cmplt_ps(d, nearest);
        const int bits = _mm_movemask_ps(wins);
        if (bits == 0) continue;
        // Unaligned loads and stores are needed because a stretch may begin at any column. Losing
        // lanes are written back with their old values.
        _mm_storeu_ps(row.nearest + k, select(wins, d, nearest));
        const __m128 target = _mm_add_ps(ay, _mm_mul_ps(t, rise));
        _mm_storeu_ps(row.target + k, select(wins, target, _mm_loadu_ps(row.target + k)));
        const __m128 width = _mm_mul_ps(half, _mm_add_ps(aw, _mm_mul_ps(t, widen)));
        _mm_storeu_ps(row.half_width + k, select(wins, width, _mm_loadu_ps(row.half_width + k)));
        std::uint32_t flags = 0;
        // memcpy moves the four flag bytes as one word without alignment or aliasing trouble. With
        // bits = 5 the mask is 0x00FF00FF, so samples 0 and 2 take the new flag and 1 and 3 keep
        // theirs.
        std::memcpy(&flags, row.on_bridge + k, sizeof flags);
        const std::uint32_t mask = ByteMask[bits];
        flags = (flags & ~mask) | (bridged & mask);
        std::memcpy(row.on_bridge + k, &flags, sizeof flags);
    }
#endif
    for (; k < count; ++k) {
        const float px = g.left + static_cast<float>(ix + k) * g.cell_x;
        float& nearest = row.nearest[k];
        const double best = static_cast<double>(nearest);
        float t = 0.0f;
        if (s.projects) t = Clamp01(((px - s.ax) * s.dx + along_z) / s.length2);
        const float ex = s.ax + t * s.dx - px;
        const float ez = s.az + t * s.dz - pz;
        const float d2 = ex * ex + ez * ez;
        if (static_cast<double>(d2) >= best * best) continue;
        const float d = std::sqrt(d2);
        // Still needed after the test on squares: a square slightly below the nearest one can
        // round to the same distance, and a tie must not win.
        if (d < nearest) {
            nearest = d;
            row.target[k] = s.ay + t * s.rise;
            row.half_width[k] = 0.5f * (s.aw + t * s.widen);
            row.on_bridge[k] = s.bridged;
        }
    }
}

// The node starts of a bridge's two ends; false for node indices the road
// does not have (a valid scene has none).
bool SpanStations(const core::RoadBridge& bridge, const std::vector<std::size_t>& node_start,
                  std::size_t& from, std::size_t& to) {
    // On false the outputs are left untouched. The order of the two ends is not checked here, so
    // callers have to cope with `to` before `from`.
    if (bridge.from < 0 || bridge.to < 0 ||
        static_cast<std::size_t>(bridge.from) >= node_start.size() ||
        static_cast<std::size_t>(bridge.to) >= node_start.size()) {
        return false;
    }
    from = node_start[static_cast<std::size_t>(bridge.from)];
    to = node_start[static_cast<std::size_t>(bridge.to)];
    return true;
}

// Smoothed surface heights: the mean ground height of the stations within half
// a window on each side, by running sums over a window that only moves forward.
void Smooth(std::vector<Station>& stations, float window) {
    // The raw heights are copied first because y is overwritten as the loop advances, while later
    // windows still need the unsmoothed values behind them.
    std::vector<float> ground(stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i) ground[i] = stations[i].y;
    const float half = window / 2.0f;
    // Kept in double so that the rounding left by many additions and subtractions stays small
    // along a long road.
    double sum = 0.0;
    std::size_t lo = 0;
    std::size_t hi = 0;  // one past the last station in the window
    for (std::size_t i = 0; i < stations.size(); ++i) {
        // With a window of 8 m, the station at s = 10 averages those from 6 to 14 m. Near the ends
        // of the road the window holds fewer stations, and the count follows.
        const float from = stations[i].s - half;
        const float to = stations[i].s + half;
        while (hi < stations.size() && stations[hi].s <= to) sum += ground[hi++];
        while (lo < hi && stations[lo].s < from) sum -= ground[lo++];
        const std::size_t count = hi - lo;
        stations[i].y =
            count > 0 ? static_cast<float>(sum / static_cast<double>(count)) : ground[i];
    }
}

// Adds a correction curve to the smoothed heights: it equals each anchor's error at its station,
// runs linearly between anchors, and fades out within one window beyond the first and last.
// Anchors must be sorted by station, and the window must be above zero.
void CorrectAnchors(std::vector<Station>& stations, const std::vector<Anchor>& anchors,
                    float window) {
    if (anchors.empty()) return;
    std::vector<float> offsets(anchors.size());
    for (std::size_t a = 0; a < anchors.size(); ++a) {
        // Measured against the smoothed heights, so all offsets must be taken before any y
        // changes.
        offsets[a] = anchors[a].height - stations[anchors[a].station].y;
    }
    std::vector<float> shift(stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i) {
        // The first anchor at or after station i. Where several share a station this finds the
        // lowest, and the loop at the end settles the final height.
        const auto found = std::lower_bound(
            anchors.begin(), anchors.end(), i,
            [](const Anchor& anchor, std::size_t index) { return anchor.station < index; });
        const float s = stations[i].s;
        // Past the last anchor the offset fades with distance: an offset of 2 m is down to 1 m
        // half a window away, and gone at a full window.
        if (found == anchors.end()) {
            const Anchor& last = anchors.back();
            const float u = Clamp01((s - stations[last.station].s) / window);
            shift[i] = (1.0f - Smoothstep(u)) * offsets.back();
            continue;
        }
        const std::size_t a = static_cast<std::size_t>(found - anchors.begin());
        if (found->station == i) {
            shift[i] = offsets[a];
        } else if (a == 0) {
            const float u = Clamp01((stations[found->station].s - s) / window);
            shift[i] = (1.0f - Smoothstep(u)) * offsets[0];
        } else {
            // Between two anchors the offset is interpolated by path distance. Offsets 1 and 3 at
            // s = 100 and 140 give 1.5 at s = 110. The small minimum on the divisor covers nodes
            // that coincide.
            const float sp = stations[anchors[a - 1].station].s;
            const float sa = stations[found->station].s;
            shift[i] = offsets[a - 1] +
                       (s - sp) / std::max(0.000001f, sa - sp) * (offsets[a] - offsets[a - 1]);
        }
    }
    for (std::size_t i = 0; i < stations.size(); ++i) stations[i].y = stations[i].y + shift[i];
    // Sorted by height within a station, so the larger height is written last.
    for (const Anchor& anchor : anchors) {
        // Writes the anchor's exact height, since smoothed height plus offset may miss it by a
        // rounding error.
        stations[anchor.station].y = anchor.height;
        stations[anchor.station].fixed = true;
    }
}

// Limits the slope between neighbours in two passes, each station against the one just visited.
// Fixed stations stay put, so two anchors too far apart in height for their distance still leave a
// steeper stretch.
void Ramp(std::vector<Station>& stations, float max_grade) {
    if (stations.size() < 2) return;
    // max_grade is a percentage: 8 allows 0.04 m of height over stations 0.5 m apart. It must not
    // be negative, because std::clamp needs its lower bound at or below the upper.
    const float g = max_grade / 100.0f;
    const auto limit = [g](Station& station, const Station& visited) {
        if (station.fixed) return;
        const float reach = g * std::fabs(station.s - visited.s);
        station.y = std::clamp(station.y, visited.y - reach, visited.y + reach);
    };
    // This pass carries each height forward along the road; the next one carries it back, so the
    // slope towards an anchor is also spread over the stations before it.
    for (std::size_t i = 1; i < stations.size(); ++i) limit(stations[i], stations[i - 1]);
    // The decrement inside the condition suits the unsigned index: the body runs from size - 2
    // down to 0 and stops without wrapping.
    for (std::size_t i = stations.size() - 1; i-- > 0;) limit(stations[i], stations[i + 1]);
}

}  // namespace

// Computes the whole height profile from the terrain as it stands, then writes the grids, and last
// replaces the bridge pieces. The order matters: profile heights read levelled ground if the grids
// go first, and pieces need the finished ground to know their height above it.
Report BakeRoad(core::Scene& scene, int road_id, const AssetTable& assets) {
    Report report;
    // The size serves as "not found". If an id occurs twice the last road wins, and the lookups in
    // ReachBoxes and DetachRoadGrids choose the same way.
    std::size_t road_index = scene.roads.size();
    for (std::size_t i = 0; i < scene.roads.size(); ++i) {
        if (scene.roads[i].id == road_id) road_index = i;
    }
    if (road_index == scene.roads.size()) {
        report.Fail("not_found", "Nenhuma estrada com id " + std::to_string(road_id) + ".");
        return report;
    }
    if (scene.roads[road_index].generator != detail::GeneratorVersion) {
        report.Fail("unsupported", detail::VersionMessage("A estrada usa o gerador ",
                                                          scene.roads[road_index].generator));
        return report;
    }
    core::Terrain& terrain = scene.terrain;
    if (terrain.heights.empty()) {
        report.Fail("invalid_argument", "O mapa ainda nao tem relevo.");
        return report;
    }
    // A copy, because the piece list of the scene's road is rewritten below while the bake keeps
    // reading the road as it was at the start.
    const core::SceneRoad road = scene.roads[road_index];
    const Lattice lattice = LatticeOf(terrain);
    const int n = lattice.n;

    // Stations along the centre line.
    std::vector<std::size_t> node_start;
    float path = 0.0f;
    std::vector<Station> stations = PlaceStations(road, StationStep(lattice), node_start, path);
    float max_width = 0.0f;
    for (const core::RoadNode& node : road.nodes) max_width = std::max(max_width, node.width);

    // Bridge interiors, the end stations excluded.
    for (std::size_t b = 0; b < road.bridges.size(); ++b) {
        const core::RoadBridge& bridge = road.bridges[b];
        std::size_t a = 0;
        std::size_t e = 0;
        if (!SpanStations(bridge, node_start, a, e)) continue;
        // If the ends are stations 10 and 20, this marks 11 to 19. Segments 10-11 and 19-20 then
        // count as ground and are still levelled, which joins the road to the bridge.
        for (std::size_t i = a + 1; i < e; ++i) stations[i].bridge = static_cast<int>(b);
    }

    for (Station& station : stations)
        station.y = detail::GroundHeight(terrain, station.x, station.z);
    // Three times the widest node, at least 8 m: a 6 m road is smoothed over 18 m, a 2 m road over
    // 8 m.
    const float window = std::max(8.0f, 3.0f * max_width);
    Smooth(stations, window);

    std::vector<Anchor> anchors;
    for (std::size_t i = 0; i < road.nodes.size(); ++i) {
        if (road.nodes[i].fixed) anchors.push_back({node_start[i], road.nodes[i].height});
    }
    // A junction ties the node to the ground at the other road's node. That ground is read as it
    // is now, so the order in which joined roads are baked affects the result.
    for (const core::RoadJunction& junction : road.junctions) {
        if (junction.node < 0 || static_cast<std::size_t>(junction.node) >= road.nodes.size()) {
            continue;
        }
        // A height fixed on the node itself takes precedence over the junction.
        if (road.nodes[static_cast<std::size_t>(junction.node)].fixed) continue;
        for (const core::SceneRoad& other : scene.roads) {
            if (other.id != junction.road || junction.other_node < 0 ||
                static_cast<std::size_t>(junction.other_node) >= other.nodes.size()) {
                continue;
            }
            const core::RoadNode& met = other.nodes[static_cast<std::size_t>(junction.other_node)];
            anchors.push_back({node_start[static_cast<std::size_t>(junction.node)],
                               detail::GroundHeight(terrain, met.x, met.z)});
        }
    }
    // CorrectAnchors searches by station, so that order is required. The second key puts the
    // greatest height last among anchors of one station, and that one is kept.
    std::sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) {
        if (a.station != b.station) return a.station < b.station;
        return a.height < b.height;
    });
    // Comes after smoothing, which would blur the anchors away, and before Ramp, which needs the
    // fixed flags.
    CorrectAnchors(stations, anchors, window);
    if (road.fit == 1) Ramp(stations, road.max_grade);

    for (const core::RoadBridge& bridge : road.bridges) {
        std::size_t a = 0;
        std::size_t e = 0;
        if (!SpanStations(bridge, node_start, a, e)) continue;
        // Equal ends are let through and set a single station; reversed ends would have nothing to
        // fill.
        if (e < a) continue;
        // The end heights are read before the loop, because the loop rewrites both end stations as
        // well.
        const float ya = stations[a].y;
        const float yb = stations[e].y;
        const float sa = stations[a].s;
        const float span = std::max(0.000001f, stations[e].s - sa);
        // A deck of 0 means no height was given, and the deck runs straight between the ends: 4 m
        // and 6 m over a 20 m span give 4.5 m after 5 m. Decks override anchors and the grade
        // limit, since they come last.
        for (std::size_t i = a; i <= e; ++i) {
            stations[i].y =
                bridge.deck != 0.0f ? bridge.deck : ya + (stations[i].s - sa) * (yb - ya) / span;
        }
    }
    for (Station& station : stations) station.y = detail::ClampHeight(terrain, station.y);

    // A fraction, turned into a percentage only for the summary. It is measured after clamping, so
    // it describes the heights the bake uses, and pairs that touch a bridge interior are left out.
    float max_grade = 0.0f;
    for (std::size_t i = 1; i < stations.size(); ++i) {
        if (stations[i].bridge != -1 || stations[i - 1].bridge != -1) continue;
        const float grade = std::fabs(stations[i].y - stations[i - 1].y) /
                            std::max(0.000001f, stations[i].s - stations[i - 1].s);
        max_grade = std::max(max_grade, grade);
    }

    // Nearest segment of every sample near the road, in tiles made when the
    // corridor first reaches them: a road crosses a small part of a large map.
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    CorridorGrid corridor(n);
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
        const Station& a = stations[i];
        const Station& b = stations[i + 1];
        const Box box = SegmentBox(a, b, road, lattice);
        Segment segment;
        segment.ax = a.x;
        segment.az = a.z;
        segment.dx = b.x - a.x;
        segment.dz = b.z - a.z;
        segment.length2 = segment.dx * segment.dx + segment.dz * segment.dz;
        // Segments of a micrometre or less are treated as a point, so the division by length2
        // stays away from zero.
        segment.projects = segment.length2 > 1e-12f;
        segment.ay = a.y;
        segment.rise = b.y - a.y;
        segment.aw = a.width;
        segment.widen = b.width - a.width;
        segment.bridged = a.bridge != -1 && b.bridge != -1 ? 1 : 0;
        for (int iz = box.z0; iz <= box.z1; ++iz) {
            const float pz = lattice.top + static_cast<float>(iz) * lattice.cell_z;
            const float along_z = (pz - segment.az) * segment.dz;
            for (int ix = box.x0; ix <= box.x1;) {
                // One tile's stretch of the row at a time.
                const int stretch =
                    std::min(box.x1, ix - ix % CorridorGrid::TileSide + CorridorGrid::TileSide - 1);
                // At gives pointers for one tile row, so each call must end at the tile's edge.
                // From ix = 70 to 200 the stretches are 70-127, 128-191 and 192-200.
                NearestInStretch(segment, lattice, pz, along_z, ix, stretch - ix + 1,
                                 corridor.At(ix, iz));
                ix = stretch + 1;
            }
        }
    }

    // Any other layer number means the road leaves the surface weights alone.
    const bool paint = road.layer >= 0 && road.layer < 4;
    // Must precede taking the weights' pointer below, since it may have to make the weights first.
    if (paint) detail::EnsureSurfaceWeights(terrain);

    // Levelling, paint and plant clearing in one pass over the grid.
    float* heights = terrain.heights.Edit().data();
    std::array<float, 4>* layer_weights = paint ? terrain.weights.Edit().data() : nullptr;
    // Coverage grids of another size are skipped, because they are indexed with the same k as the
    // heights.
    std::vector<float*> densities;
    if (road.clear_plants) {
        for (auto& species : terrain.species) {
            if (species.coverage.size() == count)
                densities.push_back(species.coverage.Edit().data());
        }
    }
    const float shoulder = road.shoulder;
    const float embankment = road.embankment;
    corridor.ForEach([&](std::size_t k, float d, float half, float level, std::uint8_t bridged) {
        const float edge = half + shoulder;
        const float outer = edge + embankment;
        // Written as a negation so that a NaN distance is rejected too. A bridged sample keeps its
        // ground, paint and plants.
        if (!(d < outer) || bridged) return;
        ++report.samples;
        float w = 0.0f;
        if (d <= edge) {
            w = 1.0f;
        } else if (embankment > 0.0f) {
            // Full weight up to the shoulder's edge, then a smooth fade over the embankment: with
            // edge 4 and embankment 3, a sample at 5.5 m gets 0.5.
            w = Smoothstep(Clamp01(1.0f - (d - edge) / embankment));
        }
        float drop = 0.0f;
        // Profile 1 makes a crowned road that falls with the square of the distance from its
        // centre, by 2% of the half width at the side: 0.06 m for a half width of 3 m. Beyond that
        // the drop stays constant.
        if (road.profile == 1) {
            const float r = std::min(1.0f, d / std::max(0.001f, half));
            drop = 0.02f * half * r * r;
        }
        float h = heights[k];
        h = h + (level - drop - h) * w;
        heights[k] = detail::ClampHeight(terrain, h);
        if (layer_weights) {
            float p = 0.0f;
            // Paint is full on the carriageway and fades to nothing across the shoulder; the
            // embankment is levelled but not painted.
            if (d <= half) {
                p = 1.0f;
            } else if (shoulder > 0.0f && d < edge) {
                p = Smoothstep(Clamp01((edge - d) / shoulder));
            }
            std::array<float, 4>& mix = layer_weights[k];
            // All four layers move towards the road's layer by the same share, which keeps a sum
            // of 1 at 1. With layer 2 and p = 0.5, (0.5, 0.5, 0, 0) becomes (0.25, 0.25, 0.5, 0).
            for (int layer = 0; layer < 4; ++layer) {
                const float wanted = layer == road.layer ? 1.0f : 0.0f;
                mix[static_cast<std::size_t>(layer)] =
                    mix[static_cast<std::size_t>(layer)] +
                    (wanted - mix[static_cast<std::size_t>(layer)]) * p;
            }
        }
        if (!densities.empty()) {
            // Plants go entirely up to the shoulder's edge and thin out over the next metre, as
            // far as the corridor extends.
            float c = 0.0f;
            if (d <= edge) {
                c = 1.0f;
            } else if (d < edge + 1.0f) {
                c = Smoothstep(Clamp01(edge + 1.0f - d));
            }
            for (float* density : densities) density[k] = density[k] * (1.0f - c);
        }
    });
    // Runs after the last grid write and before the pieces, so a failure further down comes with
    // the stamp already renewed.
    detail::RenewStamp(terrain);

    // Pieces of the previous bake.
    std::vector<int> kept_pieces;
    for (int piece : road.pieces) {
        bool exists = false;
        for (const core::SceneObject& object : scene.objects) exists = exists || object.id == piece;
        // On a bounded terrain an id whose object is not in this scene stays listed instead of
        // being dropped. On an unbounded one it simply disappears from the list.
        if (terrain.bounded && !exists) {
            kept_pieces.push_back(piece);
            continue;
        }
        for (const core::SceneObject& object : scene.objects) {
            // Erasing a piece would leave its children with a parent that no longer exists, so the
            // run fails instead. The grids and earlier pieces have changed by then.
            if (object.parent == piece && piece != 0) {
                report.Fail("conflict", "O objeto " + std::to_string(object.id) +
                                            " esta preso a peca de ponte " + std::to_string(piece) +
                                            "; solte-o antes de assar de novo.");
                return report;
            }
        }
        const auto before = scene.objects.size();
        std::erase_if(scene.objects, [piece](const core::SceneObject& o) { return o.id == piece; });
        report.removed += static_cast<std::int32_t>(before - scene.objects.size());
    }
    // Assigned once the old pieces are gone; the new ones are appended to this list.
    scene.roads[road_index].pieces = kept_pieces;

    // New bridge pieces.
    for (const core::RoadBridge& bridge : road.bridges) {
        // Without an asset the bridge creates no objects, but it has already shaped the profile
        // and spared the ground under it.
        if (bridge.asset.empty()) continue;
        const AssetInfo* info = FindAsset(assets, bridge.asset);
        if (!info) {
            report.Fail("not_found",
                        "O asset de ponte '" + bridge.asset + "' nao esta na biblioteca.");
            return report;
        }
        // The loop below reads node i + 1, so `to` itself must be a valid index.
        if (bridge.from >= bridge.to || bridge.from < 0 ||
            static_cast<std::size_t>(bridge.to) >= road.nodes.size()) {
            continue;
        }
        // The model's size at scale 1, length along z and width along x. The minimum keeps a flat
        // model from causing a division by zero.
        const float piece_length = std::max(0.1f, info->max_z - info->min_z);
        const float piece_width = std::max(0.1f, info->max_x - info->min_x);
        for (int i = bridge.from; i < bridge.to; ++i) {
            const core::RoadNode& a = road.nodes[static_cast<std::size_t>(i)];
            const core::RoadNode& b = road.nodes[static_cast<std::size_t>(i) + 1];
            const float dx = b.x - a.x;
            const float dz = b.z - a.z;
            const float span = std::sqrt(dx * dx + dz * dz);
            // As few pieces as fit a stretch of at most 4; the 0.999 keeps the scale just under
            // that limit. A 2 m model over 20 m needs 3 pieces, each scaled by about 3.33.
            const int pieces =
                std::max(1, static_cast<int>(std::ceil(span / (0.999f * 4.0f * piece_length))));
            // Taken from the finished profile, so the pieces follow the same deck heights as the
            // stations.
            const float y0 = stations[node_start[static_cast<std::size_t>(i)]].y;
            const float y1 = stations[node_start[static_cast<std::size_t>(i) + 1]].y;
            // The angle is 0 along +z, which turns the model's z axis along the road. The pitch is
            // positive where the deck falls from a to b.
            const float yaw = quorin_libm_atan2f(dx, dz);
            const float pitch = quorin_libm_atan2f(y0 - y1, span);
            for (int j = 0; j < pieces; ++j) {
                // Pieces are placed by their centres: three of them sit at 1/6, 1/2 and 5/6 of the
                // span.
                const float t = (static_cast<float>(j) + 0.5f) / static_cast<float>(pieces);
                const float cx = a.x + t * dx;
                const float cz = a.z + t * dz;
                const float deck = y0 + t * (y1 - y0);
                const float road_width = a.width + t * (b.width - a.width);
                if (terrain.bounded && !detail::InPlayableArea(terrain, cx, cz)) continue;
                // Puts the model's top at deck height: deck 12, ground 5 and max_y 1 give 6. The
                // ground is read after levelling, and the formula depends on scaleY staying 1.
                const float above = deck - detail::GroundHeight(terrain, cx, cz) - info->max_y;
                if (above < -0.5f || above > 15.0f) {
                    report.Fail("invalid_argument",
                                "Uma peca da ponte ficaria a " + RoadMetres(above) +
                                    " m do chao; um objeto raiz fica de -0,5 a 15 m. Baixe o "
                                    "tabuleiro (deck) ou divida a ponte.");
                    return report;
                }
                if (static_cast<std::int64_t>(scene.objects.size()) >= scene.objectLimit) {
                    report.Fail("limit_exceeded", "As pecas da ponte passariam do limite de " +
                                                      std::to_string(scene.objectLimit) +
                                                      " objetos do mapa.");
                    return report;
                }
                std::vector<int>& listed = scene.roads[road_index].pieces;
                if (listed.size() >= static_cast<std::size_t>(MaxRoadPieces)) {
                    report.Fail("limit_exceeded", "Pecas de ponte demais (maximo " +
                                                      std::to_string(MaxRoadPieces) + ").");
                    return report;
                }
                core::SceneObject object;
                // The id is used up even if a later piece fails the run.
                object.id = scene.nextId++;
                object.asset = bridge.asset;
                object.name = road.name.empty()
                                  ? std::string("Ponte")
                                  : detail::CutAtCharacter(road.name, RoadNameBytes) + " ponte";
                object.x = cx;
                object.y = above;
                object.z = cz;
                object.pitch = pitch;
                object.yaw = yaw;
                object.roll = 0.0f;
                // Fits the model to the road's width at this point: 6 m of road over a 2 m model
                // gives 3. Roads more than four times the model's width stay at 4.
                object.scaleX = std::clamp(road_width / piece_width, 0.1f, 4.0f);
                object.scaleY = 1.0f;
                object.scaleZ =
                    std::clamp(span / static_cast<float>(pieces) / piece_length, 0.1f, 4.0f);
                scene.objects.push_back(std::move(object));
                listed.push_back(scene.objects.back().id);
                ++report.created;
            }
        }
    }

    report.details = "comprimento " + RoadMetres(path) + " m, " + std::to_string(stations.size()) +
                     " estacoes, inclinacao maxima " + RoadMetres(100.0f * max_grade) + "%";
    return report;
}

namespace {

// The boxes the bake of the road sweeps, in station order; none when it
// writes no sample.
std::vector<Box> ReachBoxes(const core::Scene& scene, int road_id) {
    // Uses the same station and box functions as BakeRoad, so the boxes match its sweep exactly. A
    // change to how the bake places stations or sizes boxes has to go through those shared
    // functions.
    std::vector<Box> boxes;
    const core::SceneRoad* road = nullptr;
    for (const core::SceneRoad& r : scene.roads) {
        if (r.id == road_id) road = &r;
    }
    if (road == nullptr || road->generator != detail::GeneratorVersion ||
        scene.terrain.heights.empty()) {
        return boxes;
    }
    const Lattice lattice = LatticeOf(scene.terrain);
    std::vector<std::size_t> node_start;
    float path = 0.0f;
    const std::vector<Station> stations =
        PlaceStations(*road, StationStep(lattice), node_start, path);
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
        const Box box = SegmentBox(stations[i], stations[i + 1], *road, lattice);
        // Empty boxes must go, since their -1 ends would distort the union and give negative
        // shifts in RoadSampleReach.
        if (box.x1 < box.x0 || box.z1 < box.z0) continue;
        boxes.push_back(box);
    }
    return boxes;
}

}  // namespace

// Calls EditAround on the grids that BakeRoad will write, passing the sample ranges the road can
// reach, so it belongs before the bake. `rows` narrows each row to its listed columns; null leaves
// the full width of `reach`.
void DetachRoadGrids(core::Scene& scene, int road_id, const SampleRect& reach,
                     const core::SampleRows* rows) {
    core::Terrain& terrain = scene.terrain;
    const core::SceneRoad* road = nullptr;
    for (const core::SceneRoad& r : scene.roads) {
        if (r.id == road_id) road = &r;
    }
    // The conditions under which BakeRoad writes its grids, as it tests them.
    if (reach.Empty() || road == nullptr || road->generator != detail::GeneratorVersion ||
        terrain.heights.empty() || terrain.samples < 1) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(terrain.samples);
    const std::size_t count = n * n;
    // The corridor's runs, row by row: a small part of the rectangle, which
    // the caches hold whole where the rectangle's rows would push it out.
    const core::SampleRows every;
    const core::SampleRows& listed = rows != nullptr ? *rows : every;
    const std::int32_t last = terrain.samples - 1;
    std::vector<core::GridRange> warm;
    // The rectangle is cut to the grid here, so a reach that extends past the terrain yields no
    // index outside it.
    for (std::int32_t z = std::max(reach.z0, 0); z <= std::min(reach.z1, last); ++z) {
        const std::size_t row = static_cast<std::size_t>(z) * n;
        listed.ForEachPart(z, std::max(reach.x0, 0), std::min(reach.x1, last),
                           [&](std::int32_t first, std::int32_t end) {
                               // Columns come with an inclusive end and become a half-open range:
                               // columns 5 to 9 of row 2 with n = 100 give 205 to 210.
                               warm.push_back({row + static_cast<std::size_t>(first),
                                               row + static_cast<std::size_t>(end) + 1});
                           });
    }
    terrain.heights.EditAround(warm);
    // An empty surface is made whole by the bake; there is nothing to copy.
    if (road->layer >= 0 && road->layer < 4 && !terrain.weights.empty()) {
        terrain.weights.EditAround(warm);
    }
    if (road->clear_plants) {
        for (auto& species : terrain.species) {
            // The same size test as in BakeRoad, so exactly the coverage grids it will edit are
            // prepared.
            if (species.coverage.size() == count) species.coverage.EditAround(warm);
        }
    }
}

SampleRect RoadSampleReach(const core::Scene& scene, int road_id, core::SampleRows* rows) {
    // The union of the boxes the bake sweeps: it writes no sample outside them.
    const std::vector<Box> boxes = ReachBoxes(scene, road_id);
    SampleRect rect;
    for (const Box& box : boxes) {
        // The first box replaces the empty rectangle; taking minima and maxima with its default
        // values could widen the union.
        if (rect.Empty()) {
            rect = {box.x0, box.z0, box.x1, box.z1};
            continue;
        }
        rect.x0 = std::min(rect.x0, box.x0);
        rect.z0 = std::min(rect.z0, box.z0);
        rect.x1 = std::max(rect.x1, box.x1);
        rect.z1 = std::max(rect.z1, box.z1);
    }
    if (rows == nullptr) return rect;
    *rows = core::SampleRows();
    // Each row's stretches are bits of one 32-bit word, 64 columns to a bit, which covers 2048
    // samples per side. For larger maps the caller gets the rectangle and default rows.
    if (rect.Empty() || scene.terrain.samples > 32 * core::SampleRows::Stretch) return rect;
    rows->z0 = rect.z0;
    const std::size_t count = static_cast<std::size_t>(rect.z1 - rect.z0 + 1);
    // The columns of each row that some box covers, a stretch to a word: the
    // word of a stretch is zero exactly when the stretch is not listed.
    static_assert(core::SampleRows::Stretch == 64);
    const std::size_t words = static_cast<std::size_t>(
        (scene.terrain.samples + core::SampleRows::Stretch - 1) / core::SampleRows::Stretch);
    // One bit per column, so overlapping boxes merge by a plain OR, however many segments cross a
    // row.
    std::vector<std::uint64_t> covered(count * words, 0);
    for (const Box& box : boxes) {
        const std::size_t w0 = static_cast<std::size_t>(box.x0) / 64;
        const std::size_t w1 = static_cast<std::size_t>(box.x1) / 64;
        // For columns 70 to 130, head drops bits 0-5 of word 1 and tail keeps bits 0-2 of word 2.
        // Both shifts stay within 0 to 63, as a shift by 64 would be undefined.
        const std::uint64_t head = ~std::uint64_t{0} << (box.x0 % 64);
        const std::uint64_t tail = ~std::uint64_t{0} >> (63 - box.x1 % 64);
        for (int z = box.z0; z <= box.z1; ++z) {
            std::uint64_t* row = covered.data() + static_cast<std::size_t>(z - rect.z0) * words;
            // When both ends fall in one word the masks must be intersected; setting them
            // separately would fill the whole word.
            if (w0 == w1) {
                row[w0] |= head & tail;
                continue;
            }
            row[w0] |= head;
            for (std::size_t w = w0 + 1; w < w1; ++w) row[w] = ~std::uint64_t{0};
            row[w1] |= tail;
        }
    }
    rows->stretches.assign(count, 0);
    rows->starts.reserve(count + 1);
    // May lie past the last sample when the side is no multiple of 64. The bits in between stay
    // zero, since the boxes end inside the grid.
    const std::int32_t end = static_cast<std::int32_t>(words * 64);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t* row = covered.data() + i * words;
        for (std::size_t w = 0; w < words; ++w) {
            if (row[w] != 0) rows->stretches[i] |= std::uint32_t{1} << w;
        }
        // The first column from x on whose bit is `set`; `end` when none.
        const auto next = [&](std::int32_t x, bool set) {
            while (x < end) {
                const std::uint64_t word = set ? row[x / 64] : ~row[x / 64];
                // Shifting puts column x at bit 0, so the count of trailing zeros is the distance
                // to the column sought. When nothing is left, the search jumps to the next word.
                const std::uint64_t rest = word >> (x % 64);
                if (rest != 0) return x + std::countr_zero(rest);
                x = (x / 64 + 1) * 64;
            }
            return end;
        };
        rows->starts.push_back(static_cast<std::uint32_t>(rows->spans.size()));
        // Alternates between the next set and the next clear column, so spans are as long as
        // possible and do not touch. Columns 3-5 and 9 give {3, 5} and {9, 9}.
        for (std::int32_t x = next(0, true); x < end; x = next(x, true)) {
            const std::int32_t after = next(x, false);
            rows->spans.push_back({x, after - 1});
            x = after;
        }
    }
    // A closing entry, so the spans of row i run from starts[i] up to starts[i + 1] for the last
    // row as well.
    rows->starts.push_back(static_cast<std::uint32_t>(rows->spans.size()));
    return rect;
}

}  // namespace quorin::authoring::generators
