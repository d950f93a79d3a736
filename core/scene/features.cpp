// Equality of the feature records and the pruning of dangling references.

#include "core/scene/features.h"

#include <algorithm>

#include "core/scene/scene.h"

namespace quorin::core {

namespace {

// Two point lists match when they have the same length and equal coordinates at each index. The
// test is exact and depends on order: the same outline started from another corner counts as
// different, and a NaN coordinate makes a list unequal even to its own copy. Regions and scatters
// use it for their polygons, and SceneScatter also hands it to SameList to compare exclusion
// zones.
bool SamePoints(const std::vector<FeaturePoint>& a, const std::vector<FeaturePoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].x == b[i].x) || !(a[i].z == b[i].z)) return false;
    }
    return true;
}

// Compares two lists index by index with the caller's test. Records such as RoadJunction and
// RegionMaterial have no operator==, so their owners pass a lambda that names the fields. A field
// added to such a record must be added to its lambda too, or a change in it goes unnoticed.
template <class T, class Same>
bool SameList(const std::vector<T>& a, const std::vector<T>& b, Same same) {
    // Lengths are settled first because the loop indexes b with the size of a. Two empty lists
    // count as equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}

// For elements that do have an operator==, such as nodes, openings and partitions; it passes that
// operator on to the three-argument form.
template <class T>
bool SameList(const std::vector<T>& a, const std::vector<T>& b) {
    return SameList(a, b, [](const T& x, const T& y) { return x == y; });
}

// Sorted object ids, so that pruning large piece lists stays n log n.
std::vector<int> ObjectIds(const Scene& scene) {
    std::vector<int> ids;
    ids.reserve(scene.objects.size());
    for (const SceneObject& o : scene.objects) ids.push_back(o.id);
    // RemoveDanglingFeatures looks ids up with std::binary_search, which needs this order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// The height takes part even when fixed is false, so two free nodes that differ only in height are
// unequal.
bool RoadNode::operator==(const RoadNode& o) const {
    return x == o.x && z == o.z && width == o.width && fixed == o.fixed && height == o.height;
}

// Lists are compared in order, so pieces 4, 7 and pieces 7, 4 make two different roads.
bool SceneRoad::operator==(const SceneRoad& o) const {
    return id == o.id && name == o.name && SameList(nodes, o.nodes) && profile == o.profile &&
           shoulder == o.shoulder && embankment == o.embankment && layer == o.layer &&
           fit == o.fit && max_grade == o.max_grade && clear_plants == o.clear_plants &&
           SameList(junctions, o.junctions,
                    [](const RoadJunction& a, const RoadJunction& b) {
                        return a.node == b.node && a.road == b.road && a.other_node == b.other_node;
                    }) &&
           SameList(bridges, o.bridges,
                    [](const RoadBridge& a, const RoadBridge& b) {
                        return a.from == b.from && a.to == b.to && a.asset == b.asset &&
                               a.deck == b.deck;
                    }) &&
           pieces == o.pieces && seed == o.seed && generator == o.generator;
}

bool SceneRegion::operator==(const SceneRegion& o) const {
    return id == o.id && name == o.name && SamePoints(polygon, o.polygon) &&
           priority == o.priority && transition == o.transition &&
           SameList(materials, o.materials,
                    [](const RegionMaterial& a, const RegionMaterial& b) {
                        return a.layer == b.layer && a.weight == b.weight;
                    }) &&
           SameList(plants, o.plants,
                    [](const RegionPlant& a, const RegionPlant& b) {
                        return a.species == b.species && a.cover == b.cover;
                    }) &&
           amplitude == o.amplitude && scale == o.scale && seed == o.seed && offset == o.offset &&
           generator == o.generator;
}

// Numbers are compared as stored, with no tolerance and no wrapping of angles: a yaw_max of 360
// differs from one of 0. The polygon counts even when region is not 0.
bool SceneScatter::operator==(const SceneScatter& o) const {
    return id == o.id && name == o.name && region == o.region && SamePoints(polygon, o.polygon) &&
           SameList(assets, o.assets,
                    [](const ScatterAsset& a, const ScatterAsset& b) {
                        return a.asset == b.asset && a.weight == b.weight;
                    }) &&
           density == o.density && seed == o.seed && generator == o.generator &&
           min_distance == o.min_distance && max_slope == o.max_slope &&
           min_height == o.min_height && max_height == o.max_height &&
           water_distance == o.water_distance && road_distance == o.road_distance &&
           SameList(exclusions, o.exclusions, SamePoints) && align_normal == o.align_normal &&
           yaw_min == o.yaw_min && yaw_max == o.yaw_max && scale_min == o.scale_min &&
           scale_max == o.scale_max && solid == o.solid;
}

bool SceneScattered::operator==(const SceneScattered& o) const {
    return rule == o.rule && candidate == o.candidate && object == o.object && state == o.state &&
           asset == o.asset && x == o.x && z == o.z && yaw == o.yaw && scale == o.scale;
}

// The sign of open_angle matters, so leaves opening to 90 and to -90 degrees are different doors.
bool SceneDoor::operator==(const SceneDoor& o) const {
    return kind == o.kind && pivot_x == o.pivot_x && pivot_z == o.pivot_z &&
           open_angle == o.open_angle && speed == o.speed && start_open == o.start_open &&
           radius == o.radius && auto_close == o.auto_close && locked == o.locked;
}

bool BuildingOpening::operator==(const BuildingOpening& o) const {
    return floor == o.floor && wall == o.wall && offset == o.offset && width == o.width &&
           height == o.height && sill == o.sill && kind == o.kind;
}

bool BuildingPartition::operator==(const BuildingPartition& o) const {
    return floor == o.floor && axis == o.axis && at == o.at && from == o.from && to == o.to &&
           door_at == o.door_at && door_width == o.door_width;
}

bool BuildingStairs::operator==(const BuildingStairs& o) const {
    return enabled == o.enabled && x == o.x && z == o.z && direction == o.direction &&
           width == o.width;
}

// Root and pieces are object ids. The test covers which objects belong to the building, not what
// state those objects are in.
bool SceneBuilding::operator==(const SceneBuilding& o) const {
    return id == o.id && root == o.root && name == o.name && width == o.width && depth == o.depth &&
           floors == o.floors && floor_height == o.floor_height && wall == o.wall &&
           SameList(openings, o.openings) && SameList(partitions, o.partitions) &&
           stairs == o.stairs && roof == o.roof && roof_height == o.roof_height && kit == o.kit &&
           generator == o.generator && pieces == o.pieces;
}

// Works in passes over roads, scattered instances and buildings, erasing entries in place. The
// object list is not changed on the way, so the ids collected at the start hold for each pass.
void RemoveDanglingFeatures(Scene& scene) {
    const std::vector<int> objectIds = ObjectIds(scene);
    auto HasObject = [&](const Scene&, int id) {
        return std::binary_search(objectIds.begin(), objectIds.end(), id);
    };
    // Returns the first road with this id, or null. The pointer leads into scene.roads and stays
    // good because no road is added or erased in this function.
    auto roadById = [&](int id) -> const SceneRoad* {
        for (const SceneRoad& r : scene.roads) {
            if (r.id == id) return &r;
        }
        return nullptr;
    };
    // Junction targets are judged against the roads as they stand before any
    // junction is dropped; dropping junctions changes no node counts.
    for (SceneRoad& road : scene.roads) {
        std::erase_if(road.junctions, [&](const RoadJunction& j) {
            const SceneRoad* other = roadById(j.road);
            // A junction of a road with itself goes as well. The null test must come before the
            // node count of other is read below.
            if (other == nullptr || j.road == road.id) return true;
            // With a target road of 3 nodes, other_node 0 to 2 stays, while -1 and 3 are dropped.
            return j.other_node < 0 ||
                   static_cast<std::size_t>(j.other_node) >= other->nodes.size();
        });
    }
    for (SceneRoad& road : scene.roads) {
        std::erase_if(road.pieces, [&](int id) { return !HasObject(scene, id); });
    }
    // Only the rule decides. A record whose object is gone stays while its rule exists, so entries
    // in state 2 (removed) are kept.
    std::erase_if(scene.scattered, [&](const SceneScattered& s) {
        return std::none_of(scene.scatters.begin(), scene.scatters.end(),
                            [&](const SceneScatter& rule) { return rule.id == s.rule; });
    });
    for (SceneBuilding& b : scene.buildings) {
        std::erase_if(b.pieces, [&](int id) { return !HasObject(scene, id); });
    }
    // Only the building record is erased; objects listed in its pieces stay in the scene.
    std::erase_if(scene.buildings,
                  [&](const SceneBuilding& b) { return !HasObject(scene, b.root); });
}

}  // namespace quorin::core
