// Handle positions and checked point edits of roads, regions and scatter areas.

#include "studio/terrain/feature_points.h"

#include <algorithm>
#include <string>

#include "core/scene/features.h"

namespace quorin::editor::feature_points {

namespace {

// Returns a pointer into scene.roads, so it must not outlive a change to that vector; null when no
// road has the id. Edit changes the road through it.
core::SceneRoad* FindRoad(core::Scene& scene, int id) {
    for (core::SceneRoad& r : scene.roads)
        if (r.id == id) return &r;
    return nullptr;
}

// The outline a region or an own-area scatter rule keeps; null when not found.
std::vector<core::FeaturePoint>* FindOutline(core::Scene& scene, Kind kind, int id) {
    if (kind == Kind::Region) {
        for (core::SceneRegion& r : scene.regions)
            if (r.id == id) return &r.polygon;
        return nullptr;
    }
    for (core::SceneScatter& s : scene.scatters) {
        if (s.id != id) continue;
        return s.region == 0 ? &s.polygon : nullptr;
    }
    return nullptr;
}

// Changes the node list and keeps the node numbers stored in junctions and bridges in step with
// it. Limits on index and count are checked here; whether the resulting road is acceptable is left
// to the validator that Edit runs.
bool EditRoad(core::SceneRoad& road, Change change, std::uint64_t index, float x, float z,
              std::uint64_t& inserted) {
    const std::uint64_t n = road.nodes.size();
    switch (change) {
        case Change::Move:
            if (index >= n) return false;
            road.nodes[index].x = x;
            road.nodes[index].z = z;
            return true;
        case Change::Insert: {
            // The index names the segment from that node to the next, so the last node starts
            // none: with 4 nodes, 0 to 2 pass and 3 is refused. The count test lets a road grow to
            // 256 nodes.
            if (index + 1 >= n || n > 255) return false;
            const core::RoadNode a = road.nodes[index], b = road.nodes[index + 1];
            core::RoadNode middle;
            middle.x = 0.5f * (a.x + b.x);
            middle.z = 0.5f * (a.z + b.z);
            middle.width = 0.5f * (a.width + b.width);
            middle.fixed = false;
            middle.height = a.height;
            const auto at = static_cast<std::ptrdiff_t>(index + 1);
            road.nodes.insert(road.nodes.begin() + at, middle);
            // Nodes from the split on have moved up by one, so stored numbers must follow.
            // Inserting between nodes 1 and 2 gives split 2: a junction at 2 becomes 3, one at 1
            // stays, and a bridge from 1 to 2 now runs from 1 to 3, across the new node.
            const int split = static_cast<int>(index + 1);
            for (core::RoadJunction& j : road.junctions)
                if (j.node >= split) ++j.node;
            for (core::RoadBridge& b2 : road.bridges) {
                if (b2.from >= split) ++b2.from;
                if (b2.to >= split) ++b2.to;
            }
            inserted = index + 1;
            return true;
        }
        case Change::Remove: {
            // At least three nodes are needed before a removal, so two remain.
            if (index >= n || n < 3) return false;
            road.nodes.erase(road.nodes.begin() + static_cast<std::ptrdiff_t>(index));
            // Junctions on the removed node go before the rest are renumbered. In the other order,
            // a junction at the next node would first drop to this number and then be erased too.
            const int gone = static_cast<int>(index);
            std::erase_if(road.junctions,
                          [&](const core::RoadJunction& j) { return j.node == gone; });
            for (core::RoadJunction& j : road.junctions)
                if (j.node > gone) --j.node;
            // A bridge end past the removed node moves down, while an end on it keeps its number.
            // Removing node 2 turns a bridge from 2 to 4 into 2 to 3, and one from 2 to 3 into 2
            // to 2, which spans nothing and is dropped below.
            for (core::RoadBridge& b : road.bridges) {
                if (b.from > gone) --b.from;
                if (b.to > gone) --b.to;
            }
            std::erase_if(road.bridges, [](const core::RoadBridge& b) { return b.to <= b.from; });
            return true;
        }
    }
    return false;
}

bool EditOutline(std::vector<core::FeaturePoint>& points, Change change, std::uint64_t index,
                 float x, float z, std::uint64_t& inserted) {
    const std::uint64_t n = points.size();
    switch (change) {
        case Change::Move:
            if (index >= n) return false;
            points[index] = {x, z};
            return true;
        case Change::Insert: {
            // Unlike a road, an outline has a segment after its last point, the one back to point
            // 0, so every point index is accepted. The outline can grow to 64 points.
            if (index >= n || n > 63) return false;
            // The remainder closes the ring: with 4 points, index 3 takes the middle of points 3
            // and 0, and the new point goes in at the end as number 4.
            const core::FeaturePoint a = points[index], b = points[(index + 1) % n];
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(index + 1),
                          core::FeaturePoint{0.5f * (a.x + b.x), 0.5f * (a.z + b.z)});
            inserted = index + 1;
            return true;
        }
        case Change::Remove:
            // Three points must remain after the removal.
            if (index >= n || n < 4) return false;
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
            return true;
    }
    return false;
}

}  // namespace

float Ground(const core::Terrain& t, float x, float z) {
    if (t.heights.empty()) return 0.0f;
    // The origin is the middle of the map. With origin 0 and width 100, x = 70 is read at 50, so a
    // point beyond the border gets the height of the edge.
    x = std::clamp(x, t.originX - 0.5f * t.width, t.originX + 0.5f * t.width);
    z = std::clamp(z, t.originZ - 0.5f * t.depth, t.originZ + 0.5f * t.depth);
    return t.Height(x, z);
}

bool Points(const core::Scene& scene, Kind kind, int id, std::vector<core::FeaturePoint>& out,
            bool& closed) {
    // Both outputs are reset before the search, so a failed lookup leaves no points from an
    // earlier call.
    closed = true;
    out.clear();
    if (kind == Kind::Road) {
        for (const core::SceneRoad& r : scene.roads) {
            if (r.id != id) continue;
            for (const core::RoadNode& n : r.nodes) out.push_back({n.x, n.z});
            closed = false;
            return true;
        }
        return false;
    }
    // The lookups never change the scene; the cast only shares them with Edit.
    auto* outline = FindOutline(const_cast<core::Scene&>(scene), kind, id);
    if (!outline) return false;
    out = *outline;
    return true;
}

// Handle i belongs to point i, and midpoint i to the segment that starts at point i, so either
// number can go straight to Edit as its index.
std::vector<Vector3> Controls(const core::Scene& scene, Kind kind, int id, bool midpoints) {
    std::vector<core::FeaturePoint> points;
    bool closed = true;
    std::vector<Vector3> handles;
    if (!Points(scene, kind, id, points, closed) || points.empty()) return handles;
    const core::Terrain& t = scene.terrain;
    const std::size_t n = points.size();
    if (!midpoints) {
        for (const core::FeaturePoint& p : points)
            handles.push_back({p.x, Ground(t, p.x, p.z) + Lift, p.z});
        return handles;
    }
    // A ring of 4 points has 4 segments and an open road of 4 nodes has 3. The test for two points
    // below keeps a single point from being paired with itself.
    const std::size_t last = closed ? n : n - 1;
    for (std::size_t i = 1; i <= last && n >= 2; ++i) {
        const core::FeaturePoint a = points[i - 1], b = points[i % n];
        const float mx = 0.5f * (a.x + b.x), mz = 0.5f * (a.z + b.z);
        handles.push_back({mx, Ground(t, mx, mz) + Lift, mz});
    }
    return handles;
}

bool Edit(core::Scene& scene, Kind kind, int id, Change change, std::uint64_t index, float x,
          float z, std::uint64_t& inserted) {
    if (change != Change::Move && change != Change::Insert && change != Change::Remove) {
        return false;
    }
    // Only the edited feature changes, so keeping it alone restores the scene
    // exactly; a drag runs this every frame and the terrain grids stay shared.
    if (kind == Kind::Road) {
        core::SceneRoad* road = FindRoad(scene, id);
        if (!road) return false;
        const core::SceneRoad before = *road;
        // The new index goes to a local first, so the caller's `inserted` is untouched when the
        // validator refuses the insertion.
        std::uint64_t at = inserted;
        // The validator runs after the change is in place, and is skipped when EditRoad has
        // already refused. Either refusal restores the copy, which also brings back junctions and
        // bridges.
        if (!EditRoad(*road, change, index, x, z, at) || !core::FeatureProblem(scene).empty()) {
            *road = before;
            return false;
        }
        inserted = at;
        return true;
    }
    std::vector<core::FeaturePoint>* outline = FindOutline(scene, kind, id);
    if (!outline) return false;
    const std::vector<core::FeaturePoint> before = *outline;
    std::uint64_t at = inserted;
    if (!EditOutline(*outline, change, index, x, z, at) || !core::FeatureProblem(scene).empty()) {
        *outline = before;
        return false;
    }
    inserted = at;
    return true;
}

}  // namespace quorin::editor::feature_points
