// Lake and river edits under the terrain's own validators.

#include "studio/terrain/lakes.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"

namespace quorin::editor::lakes {

namespace {

// The lower bound first, so the upper one wins when the range is empty.
float ClampInto(float v, float low, float high) { return std::min(std::max(v, low), high); }

// Uses the same order as ClampInto: with an inverted height range the result is maxHeight, where
// std::clamp would be undefined.
float ClampLevel(const core::Terrain& t, float level) {
    return std::min(std::max(level, t.minHeight), t.maxHeight);
}

}  // namespace

float GroundOf(const core::Terrain& t, float x, float z) {
    if (t.heights.empty()) return 0.0f;
    // The comparisons are negated so that a NaN coordinate also counts as outside. With origin 0
    // and width 100, x = 50 is still inside, while 50.1 gives 0.
    if (!(std::fabs(x - t.originX) <= 0.5f * t.width) ||
        !(std::fabs(z - t.originZ) <= 0.5f * t.depth)) {
        return 0.0f;
    }
    return t.Height(x, z);
}

std::string FreeName(const std::vector<core::WaterBody>& bodies, const std::string& base) {
    // Gaps are filled first: with "Lago 1" and "Lago 3" taken, the result is "Lago 2". The loop
    // ends because a finite list cannot hold every number.
    for (long long n = 1;; ++n) {
        const std::string candidate = base + " " + std::to_string(n);
        const bool taken = std::any_of(bodies.begin(), bodies.end(), [&](const core::WaterBody& b) {
            return b.name == candidate;
        });
        if (!taken) return candidate;
    }
}

// Checks only the number of bodies, not whether the lake fits the map. DrawLakesPanel therefore
// runs core::Valid afterwards and puts the old scene back on refusal.
bool Create(core::Scene& scene, float x, float z, float ground, int& id) {
    core::Terrain& t = scene.terrain;
    if (t.bodies.size() >= MaxBodies) return false;
    // Half the side of the square. A 256 by 128 map gives 256 * 0.0625 = 16, so a lake 32 wide;
    // the bounds keep every lake between 4 and 64 wide.
    const float e = std::clamp(std::max(t.width, t.depth) * 0.0625f, 2.0f, 32.0f);
    // On a map narrower than 2 * e the range is empty and the upper bound wins. With origin 0,
    // width 3 and e = 2 the bounds are 0.5 and -0.5, so x becomes -0.5 and the lake reaches past
    // the map's edge.
    x = ClampInto(x, t.originX - 0.5f * t.width + e, t.originX + 0.5f * t.width - e);
    z = ClampInto(z, t.originZ - 0.5f * t.depth + e, t.originZ + 0.5f * t.depth - e);
    core::WaterBody lake;
    lake.name = FreeName(t.bodies, "Lago");
    lake.kind = core::WaterBody::Lake;
    lake.enabled = true;
    lake.outline = {{x - e, z - e}, {x + e, z - e}, {x + e, z + e}, {x - e, z + e}};
    lake.level = ClampLevel(t, ground + 0.5f);
    lake.flow = 0.0f;
    lake.id = scene.nextId++;
    id = lake.id;
    t.bodies.push_back(std::move(lake));
    return true;
}

bool CreateRiver(core::Scene& scene, float x, float z, const GroundSampler& ground, int& id) {
    core::Terrain& t = scene.terrain;
    if (t.bodies.size() >= MaxBodies) return false;
    const float m = std::max(t.width, t.depth);
    // Half the river's length. For a map 256 across this is 32, with a width of 8 on the next
    // line: a river 64 long and 8 wide.
    const float half = std::clamp(m / 8.0f, 3.0f, 64.0f);
    const float width = std::clamp(m / 32.0f, 1.0f, 16.0f);
    x = ClampInto(x, t.originX - 0.5f * t.width + half, t.originX + 0.5f * t.width - half);
    // The margin is the full width, twice what half a river needs on either side of its centre
    // line.
    z = ClampInto(z, t.originZ - 0.5f * t.depth + width, t.originZ + 0.5f * t.depth - width);
    core::WaterBody river;
    river.name = FreeName(t.bodies, "Rio");
    river.kind = core::WaterBody::River;
    river.enabled = true;
    river.flow = 1.0f;
    for (float nx : {x - half, x, x + half}) {
        // Each node takes its level from the ground under it, so the river follows the slope from
        // node to node. An empty sampler counts as ground at 0.
        const float level = ClampLevel(t, (ground ? ground(nx, z) : 0.0f) + 0.3f);
        river.nodes.push_back({nx, z, width, level});
    }
    // The river is still a local value here, so a refusal leaves both the list and nextId as they
    // were.
    if (!t.ValidRiver(river)) return false;
    river.id = scene.nextId++;
    id = river.id;
    t.bodies.push_back(std::move(river));
    return true;
}

bool ValidOutline(const core::Terrain& terrain, const core::WaterBody& lake) {
    return terrain.ValidLakeOutline(lake);
}

// Writes the new position first and then has the whole outline judged, because moving one vertex
// can make two edges cross elsewhere. This runs for each step of a drag, so a refusal must restore
// the last accepted position.
bool MoveVertex(const core::Terrain& terrain, core::WaterBody& lake, std::size_t index, float x,
                float z) {
    if (index >= lake.outline.size()) return false;
    const core::WaterPoint before = lake.outline[index];
    lake.outline[index] = {x, z};
    if (terrain.ValidLakeOutline(lake)) return true;
    lake.outline[index] = before;
    return false;
}

bool MoveNode(const core::Terrain& terrain, core::WaterBody& river, std::size_t index, float x,
              float z) {
    if (index >= river.nodes.size()) return false;
    const core::WaterBody::Node before = river.nodes[index];
    // Only the position changes; the node keeps its width and level. The whole node is saved all
    // the same, so the rollback is a plain assignment.
    river.nodes[index].x = x;
    river.nodes[index].z = z;
    if (terrain.ValidRiver(river)) return true;
    river.nodes[index] = before;
    return false;
}

bool InsertVertex(const core::Terrain& terrain, core::WaterBody& lake, std::size_t index,
                  std::size_t& inserted) {
    const std::size_t n = lake.outline.size();
    // The index names the edge from that vertex to the next one, and the last edge leads back to
    // vertex 0. With four vertices, index 3 inserts between vertices 3 and 0, at the end of the
    // list as index 4.
    if (index >= n || n >= MaxOutline) return false;
    const core::WaterPoint a = lake.outline[index], b = lake.outline[(index + 1) % n];
    const auto at = lake.outline.begin() + static_cast<std::ptrdiff_t>(index + 1);
    lake.outline.insert(at, {0.5f * (a.x + b.x), 0.5f * (a.z + b.z)});
    if (!terrain.ValidLakeOutline(lake)) {
        // The position is computed again, since the insert may have reallocated the list and made
        // the earlier iterator invalid.
        lake.outline.erase(lake.outline.begin() + static_cast<std::ptrdiff_t>(index + 1));
        return false;
    }
    inserted = index + 1;
    return true;
}

bool RemoveVertex(const core::Terrain& terrain, core::WaterBody& lake, std::size_t index) {
    // An outline needs three vertices to enclose any area, so a triangle refuses every removal.
    if (index >= lake.outline.size() || lake.outline.size() <= 3) return false;
    const auto at = lake.outline.begin() + static_cast<std::ptrdiff_t>(index);
    const core::WaterPoint removed = *at;
    lake.outline.erase(at);
    if (terrain.ValidLakeOutline(lake)) return true;
    // Joining the two neighbours directly can give an outline the terrain refuses. The vertex then
    // returns to its old index, so indexes held by the caller still fit.
    lake.outline.insert(lake.outline.begin() + static_cast<std::ptrdiff_t>(index), removed);
    return false;
}

bool InsertNode(const core::Terrain& terrain, core::WaterBody& river, std::size_t index,
                std::size_t& inserted) {
    const std::size_t n = river.nodes.size();
    // Spans are open, unlike a lake's edges: three nodes accept only index 0 or 1. Adding 1 on the
    // left side also covers an empty river without unsigned wrap.
    if (index + 1 >= n || n >= MaxNodes) return false;
    const core::WaterBody::Node a = river.nodes[index], b = river.nodes[index + 1];
    // Width and level are averaged along with the position: neighbours of width 4 and 8 at levels
    // 10 and 9 give a node of width 6 at 9.5.
    const core::WaterBody::Node middle{0.5f * (a.x + b.x), 0.5f * (a.z + b.z),
                                       0.5f * (a.width + b.width), 0.5f * (a.level + b.level)};
    river.nodes.insert(river.nodes.begin() + static_cast<std::ptrdiff_t>(index + 1), middle);
    if (!terrain.ValidRiver(river)) {
        river.nodes.erase(river.nodes.begin() + static_cast<std::ptrdiff_t>(index + 1));
        return false;
    }
    inserted = index + 1;
    return true;
}

bool RemoveNode(const core::Terrain& terrain, core::WaterBody& river, std::size_t index) {
    // Two nodes are the least that form a span, so the last two cannot be removed.
    if (index >= river.nodes.size() || river.nodes.size() <= 2) return false;
    const auto at = river.nodes.begin() + static_cast<std::ptrdiff_t>(index);
    const core::WaterBody::Node removed = *at;
    river.nodes.erase(at);
    if (terrain.ValidRiver(river)) return true;
    river.nodes.insert(river.nodes.begin() + static_cast<std::ptrdiff_t>(index), removed);
    return false;
}

// Walks the closed outline in short pieces, samples the ground at the middle of each and divides
// the hanging length by the total. Weighting by length keeps an edge with many vertices from
// counting more than a long straight one.
float HangingShore(const core::WaterBody& lake, const GroundSampler& ground) {
    const std::size_t n = lake.outline.size();
    if (n < 3 || !ground) return 0.0f;
    double total = 0.0, hanging = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const core::WaterPoint a = lake.outline[i], b = lake.outline[(i + 1) % n];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float length = quorin_libm_hypotf(dx, dz);
        // An edge without a finite length would spoil both sums, so it is left out of the share.
        if (!std::isfinite(length)) continue;
        // About one sample every half metre; an outline inside the map keeps
        // this far below a million samples an edge.
        const double wanted = std::ceil(2.0 * static_cast<double>(length));
        // A length of 3.2 gives ceil(6.4) = 7 pieces of about 0.457. A zero-length edge still gets
        // one piece, which adds nothing to either sum. The cap comes before the cast, so the cast
        // stays in range.
        const long long k = std::max(1LL, static_cast<long long>(std::min(wanted, 1.0e6)));
        const double piece = static_cast<double>(length) / static_cast<double>(k);
        for (long long j = 0; j < k; ++j) {
            // Sampling at the middle of a piece, 0.5 / 7 for the first of seven, keeps shared
            // corners from being counted by two edges.
            const float f =
                static_cast<float>((static_cast<double>(j) + 0.5) / static_cast<double>(k));
            const float g = ground(a.x + dx * f, a.z + dz * f);
            total += piece;
            // At level 10, ground at 9.94 counts as hanging and 9.96 does not. With GroundOf as
            // the sampler, a place outside the map reads as 0 and so counts for any level clearly
            // above 0.
            if (g < lake.level - 0.05f) hanging += piece;
        }
    }
    // The total stays 0 when every edge has zero length or was skipped, and the division would
    // then give NaN.
    if (total <= 0.0) return 0.0f;
    return static_cast<float>(hanging / total);
}

}  // namespace quorin::editor::lakes
