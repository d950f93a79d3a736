// Height, material and ground queries over the field.

#include "core/world/terrain_ground.h"

#include <limits>

#include "core/runtime/game_module.h"
#include "core/world/terrain_cells.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

// Answers height, material and surface queries, which meet in GroundOf and MaterialOf. Two
// thread-local pointers pick the terrain: while a BuildingTerrainScope with a field lives on a
// thread, TerrainField returns that field, otherwise the document's. StandableGround and
// InitializeTerrainMaterials read the document's terrain whatever scope is active, and
// TerrainHeightOf takes its terrain from the caller.
thread_local const Terrain* t_buildingField = nullptr;
thread_local const WaterRegions* t_buildingRegions = nullptr;

// The square is centred on the origin and its edges count as inside: with originX 0 and width 100,
// x = -50 and x = 50 both pass.
bool InSquare(const Terrain& t, float x, float z) {
    return std::fabs(x - t.originX) <= t.width * 0.5f && std::fabs(z - t.originZ) <= t.depth * 0.5f;
}

float GroundOf(const World& world, const Terrain& terrain, float x, float z) {
    return GroundAt(terrain, x, z,
                    [&world](float bx, float bz) { return TerrainBaseline(world, bx, bz); });
}

std::array<float, 4> MaterialOf(const World& world, const Terrain& field, float x, float z) {
    // Outside the square the automatic material is returned as it is, so the rules' AdjustMaterial
    // is not called there.
    if (!InSquare(field, x, z)) return field.AutoMaterial(x, z);
    const std::array<float, 4> automatic = field.AutoMaterial(x, z);
    std::array<float, 4> w =
        field.weights.empty() ? automatic : field.Sample(field.weights, x, z, automatic);
    const float s = w[0] + w[1] + w[2] + w[3];
    // Weights of 0.5, 0.2, 0 and 0 sum to 0.7, so 0.3 of the automatic material is added. The
    // tolerance ignores rounding, and sums above 1 are not scaled down.
    if (s < 0.999f) {
        // The unpainted remainder falls back to the automatic material.
        for (int c = 0; c < 4; ++c)
            w[static_cast<std::size_t>(c)] += (1.0f - s) * automatic[static_cast<std::size_t>(c)];
    }
    if (world.GetTerrainRules()) {
        float adjusted[4] = {w[0], w[1], w[2], w[3]};
        world.GetTerrainRules()->AdjustMaterial(x, z, adjusted);
        w = {adjusted[0], adjusted[1], adjusted[2], adjusted[3]};
    }
    return w;
}

}  // namespace

const Terrain* BuildingField() { return t_buildingField; }
const WaterRegions* BuildingRegions() { return t_buildingRegions; }

// Saving the previous pair lets scopes nest, as long as they end in reverse order on the thread
// that opened them.
BuildingTerrainScope::BuildingTerrainScope(const Terrain* field, const WaterRegions* regions)
    : savedField_(t_buildingField), savedRegions_(t_buildingRegions) {
    t_buildingField = field;
    t_buildingRegions = regions;
}

BuildingTerrainScope::~BuildingTerrainScope() {
    t_buildingField = savedField_;
    t_buildingRegions = savedRegions_;
}

const Terrain& TerrainField(const World& world) {
    return t_buildingField ? *t_buildingField : world.document.scene.terrain;
}

float TerrainBaseline(const World& world, float x, float z) {
    return world.GetTerrainRules() ? world.GetTerrainRules()->BaselineHeight(x, z) : 0.0f;
}

float TerrainHeight(const World& world, float x, float z) {
    return GroundOf(world, TerrainField(world), x, z);
}

float TerrainHeightOf(const World& world, const Terrain& terrain, float x, float z) {
    return GroundOf(world, terrain, x, z);
}

std::array<float, 4> TerrainMaterial(const World& world, float x, float z) {
    return MaterialOf(world, TerrainField(world), x, z);
}

SpatialHit TerrainGround(const World& world, float x, float z) {
    const Terrain& field = TerrainField(world);
    SpatialHit hit;
    // Owner and revision are set before the early returns, so a miss still tells which terrain
    // state was asked.
    hit.terrain = field.clock.Owner();
    hit.revision = field.revision;
    hit.status = SpatialHit::NoSamples;
    if (field.heights.empty()) return hit;
    const float h = GroundOf(world, field, x, z);
    if (!std::isfinite(h)) {
        hit.status = SpatialHit::NotFinite;
        return hit;
    }
    hit.status = SpatialHit::Hit;
    hit.position[0] = x;
    hit.position[1] = h;
    hit.position[2] = z;
    // Height differences across one metre give the slope. Ground rising 0.5 per metre along x
    // gives a = -0.5, b = 0 and l = 1.118, so the normal is about (-0.447, 0.894, 0).
    const float a = GroundOf(world, field, x - 0.5f, z) - GroundOf(world, field, x + 0.5f, z);
    const float b = GroundOf(world, field, x, z - 0.5f) - GroundOf(world, field, x, z + 0.5f);
    const float l = std::sqrt(a * a + 1.0f + b * b);
    hit.normal[0] = a / l;
    hit.normal[1] = 1.0f / l;
    hit.normal[2] = b / l;
    const std::array<float, 4> w = MaterialOf(world, field, x, z);
    float best = 0.0f;
    for (int c = 0; c < 4; ++c) {
        // The strict comparison gives ties to the lower index, and without a positive weight
        // hit.material keeps its initial value.
        if (w[static_cast<std::size_t>(c)] > best) {
            best = w[static_cast<std::size_t>(c)];
            hit.material = c;
        }
    }
    return hit;
}

bool StandableGround(const World& world, float x, float z, float bodyHeight) {
    const Terrain& t = world.document.scene.terrain;
    if (!InSquare(t, x, z)) return false;
    const WaterHit water = t.WaterAt(x, z);
    if (!water.body) return true;
    const float g = t.heights.empty() ? GroundOf(world, t, x, z) : t.Height(x, z);
    // A body 1.8 high may stand in up to 0.9 of water: level 2.0 over ground at 1.2 is 0.8 deep
    // and passes.
    return 0.5f * bodyHeight >= water.level - g;
}

void InitializeTerrainMaterials(World& world) {
    Terrain& t = world.document.scene.terrain;
    // Existing weights are kept, and fewer than two samples would make the spacing below divide by
    // zero.
    if (!t.weights.empty() || t.samples < 2) return;
    const int n = t.samples;
    GridVector<std::array<float, 4>> weights(static_cast<std::size_t>(n) *
                                             static_cast<std::size_t>(n));
    const float ex = t.width / static_cast<float>(n - 1);
    const float ez = t.depth / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float x = t.originX - t.width * 0.5f + static_cast<float>(j) * ex;
            const float z = t.originZ - t.depth * 0.5f + static_cast<float>(i) * ez;
            weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(j)] = MaterialOf(world, t, x, z);
        }
    }
    // Assigned after the loop because MaterialOf must find the weights still empty and so start
    // each sample from the automatic material.
    t.weights.assign(std::move(weights));
}

const Terrain& TerrainBuilder::Field() const { return TerrainField(*world); }
float TerrainBuilder::Height(float x, float z) const { return TerrainHeight(*world, x, z); }
std::array<float, 4> TerrainBuilder::Material(float x, float z) const {
    return TerrainMaterial(*world, x, z);
}
void TerrainBuilder::Cell(Geometry& ground, Geometry& water, float x, float z, float sizeX,
                          float sizeZ, bool withWater) const {
    TerrainCell(*world, ground, water, x, z, sizeX, sizeZ, withWater);
}

}  // namespace quorin::core
