#pragma once
// World feature records: roads, regions, scatter rules with the instances they
// placed, door parts of objects and parametric buildings. Plain values copied
// whole with the scene; ranges are enforced by FeatureProblem, not here.

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::core {

struct Scene;

struct FeaturePoint {
    float x = 0.0f;
    float z = 0.0f;
};

struct RoadNode {
    float x = 0.0f;
    float z = 0.0f;
    float width = 6.0f;
    bool fixed = false;
    float height = 0.0f;  // absolute metres, only meaningful when `fixed`

    bool operator==(const RoadNode& other) const;
};

// Node `node` of the owning road meets node `other_node` of road `road`.
struct RoadJunction {
    int node = 0;
    int road = 0;
    int other_node = 0;
};

struct RoadBridge {
    int from = 0;
    int to = 0;
    std::string asset;  // empty: the span only leaves the terrain untouched
    float deck = 0.0f;  // 0 links the heights of the two ends
};

struct SceneRoad {
    int id = 0;
    std::string name;
    std::vector<RoadNode> nodes;
    std::uint8_t profile = 0;  // 0 flat, 1 crowned
    float shoulder = 1.0f;
    float embankment = 4.0f;
    int layer = -1;
    std::uint8_t fit = 0;  // 0 follow, 1 ramp
    float max_grade = 12.0f;
    bool clear_plants = true;
    std::vector<RoadJunction> junctions;
    std::vector<RoadBridge> bridges;
    std::vector<int> pieces;
    std::uint32_t seed = 1;
    int generator = 1;

    bool operator==(const SceneRoad& other) const;
};

struct RegionMaterial {
    int layer = 0;
    float weight = 1.0f;
};

struct RegionPlant {
    int species = 0;
    float cover = 1.0f;
};

struct SceneRegion {
    int id = 0;
    std::string name;
    std::vector<FeaturePoint> polygon;
    int priority = 0;
    float transition = 8.0f;
    std::vector<RegionMaterial> materials;
    std::vector<RegionPlant> plants;
    float amplitude = 0.0f;
    float scale = 64.0f;
    std::uint32_t seed = 1;
    float offset = 0.0f;
    int generator = 1;

    bool operator==(const SceneRegion& other) const;
};

struct ScatterAsset {
    std::string asset;
    float weight = 1.0f;
};

struct SceneScatter {
    int id = 0;
    std::string name;
    int region = 0;  // 0: `polygon` gives the area
    std::vector<FeaturePoint> polygon;
    std::vector<ScatterAsset> assets;
    float density = 1.0f;  // instances per 100 square metres
    std::uint32_t seed = 1;
    int generator = 1;
    float min_distance = 2.0f;
    float max_slope = 30.0f;
    float min_height = -10000.0f;
    float max_height = 10000.0f;
    float water_distance = 0.0f;
    float road_distance = 0.0f;
    std::vector<std::vector<FeaturePoint>> exclusions;
    float align_normal = 0.0f;
    float yaw_min = 0.0f;
    float yaw_max = 360.0f;
    float scale_min = 1.0f;
    float scale_max = 1.0f;
    bool solid = true;

    bool operator==(const SceneScatter& other) const;
};

// One instance placed by a scatter rule; the last five fields record what the
// generator produced so a later run can tell whether the person changed it.
struct SceneScattered {
    int rule = 0;
    std::uint64_t candidate = 0;
    int object = 0;
    std::uint8_t state = 0;  // 0 free, 1 adjusted, 2 removed
    std::string asset;
    float x = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;  // radians, like an object's yaw
    float scale = 1.0f;

    bool operator==(const SceneScattered& other) const;
};

struct SceneDoor {
    std::uint8_t kind = 0;  // 0: a leaf turning about a vertical hinge
    float pivot_x = 0.0f;
    float pivot_z = 0.0f;
    float open_angle = 90.0f;  // degrees; the sign gives the direction
    float speed = 120.0f;      // degrees per second
    bool start_open = false;
    float radius = 1.5f;
    float auto_close = 0.0f;  // seconds; 0 never
    bool locked = false;

    bool operator==(const SceneDoor& other) const;
    // The kind is 0 and every number lies in its range; the two flags are not judged.
    bool Valid() const;
};

struct BuildingOpening {
    int floor = 0;
    int wall = 0;  // 0 north, 1 east, 2 south, 3 west
    float offset = 0.0f;
    float width = 1.0f;
    float height = 2.1f;
    float sill = 0.0f;
    std::uint8_t kind = 0;  // 0 door, 1 window

    bool operator==(const BuildingOpening& other) const;
};

struct BuildingPartition {
    int floor = 0;
    int axis = 0;  // 0 stands at x = at and runs along z; 1 the reverse
    float at = 0.0f;
    float from = 0.0f;
    float to = 0.0f;
    float door_at = 0.0f;
    float door_width = 0.0f;  // 0: no door

    bool operator==(const BuildingPartition& other) const;
};

struct BuildingStairs {
    bool enabled = false;
    float x = 0.0f;
    float z = 0.0f;
    int direction = 0;
    float width = 1.0f;

    bool operator==(const BuildingStairs& other) const;
};

struct SceneBuilding {
    int id = 0;
    int root = 0;
    std::string name;
    float width = 8.0f;
    float depth = 6.0f;
    int floors = 1;
    float floor_height = 2.8f;
    float wall = 0.2f;
    std::vector<BuildingOpening> openings;
    std::vector<BuildingPartition> partitions;
    BuildingStairs stairs;
    std::uint8_t roof = 1;  // 0 flat, 1 gable
    float roof_height = 1.5f;
    std::string kit = "quorin_kit";
    int generator = 1;
    std::vector<int> pieces;

    bool operator==(const SceneBuilding& other) const;
};

// Prunes references that deletions left behind: junctions to missing roads,
// piece ids of missing objects, instances of missing rules, buildings whose
// root is gone. Never removes an object.
void RemoveDanglingFeatures(Scene& scene);

// First problem of the scene's world features as one sentence; empty when valid.
std::string FeatureProblem(const Scene& scene);

}  // namespace quorin::core
