// Exact outputs of the bake's pieces. The scatter's plants on a varied
// meadow are pinned (vertex bytes, their order, instance bytes and counts), and
// so are the sector groups cut from them; the ground of a bake with a sea is
// the cells followed by the sea's extras. Patches and sector prints rest on
// these bytes, so a faster piece must reproduce them bit for bit, on one
// thread or spread over workers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/platform/paths.h"
#include "core/render/sector_mesh.h"
#include "core/world/scatter.h"
#include "core/world/sea_rings.h"
#include "core/world/terrain_bake.h"
#include "core/world/terrain_ground.h"
#include "core/world/terrain_shading.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

// 128 m with about 52,000 candidate cells: a tilted, rippled meadow with a
// lake, an object's box, a bank species, a card species with two cut-outs and
// a model species thinned by its triangle budget.
Terrain Meadow() {
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = 128.0f;
    t.samples = 65;
    t.Fill([](float x, float z) {
        return 0.04f * x - 0.03f * z + Terrain::Noise(x * 0.05f, z * 0.05f, 3) * 2.0f;
    });
    WaterBody lake;
    lake.id = 1;
    lake.level = 0.5f;
    lake.outline = {{-40, -30}, {10, -35}, {25, 5}, {-10, 30}, {-45, 10}};
    t.bodies = {lake};
    std::vector<float> cover(65 * 65);
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = static_cast<float>(i % 65) / 64.0f;
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.coverage.assign(cover);
    grass.hueVariation = 0.3f;
    TerrainVegetation::PlantSpecies reed = grass;
    reed.name = "junco";
    reed.margin = true;
    reed.coverage.assign(std::vector<float>(65 * 65, 1.0f));
    TerrainVegetation::PlantSpecies bush = grass;
    bush.name = "arbusto";
    bush.model = "arbusto.glb";
    bush.density = 0.4f;
    t.species = {grass, reed, bush};
    return t;
}

const std::vector<std::vector<PlantCard>> kCards{
    {{0, 0, 0.5f, 1}, {0.5f, 0, 1, 1}}, {{0, 0, 1, 0.5f}}, {}};

std::vector<PlantModel> Models() {
    std::vector<PlantModel> m(3);
    m[2].geometry.Tri({0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {});
    m[2].height = 1.0f;
    m[2].triangles = 2000;  // 24 M triangles hold 12,000 of them: the budget thins
    return m;
}

const std::vector<BoundingBox> kBoxes{{{20, -5, 20}, {32, 5, 26}}};

struct Prints {
    std::int32_t placed = 0;
    std::vector<std::uint64_t> cards;
    std::vector<std::uint64_t> instances;
    std::vector<std::size_t> sizes;

    bool operator==(const Prints&) const = default;
};

Prints Of(const std::vector<Geometry>& cards,
          const std::vector<std::vector<PlantInstance>>& instances, std::int32_t placed) {
    Prints p;
    p.placed = placed;
    for (const Geometry& g : cards) {
        p.cards.push_back(GeometryFingerprint(g));
        p.sizes.push_back(g.vertices.size());
    }
    for (const auto& list : instances) {
        p.instances.push_back(PlantInstanceFingerprint(list));
        p.sizes.push_back(list.size());
    }
    return p;
}

// Taken from the scatter as it stood before it ran on several threads.
const Prints kPinned{23014,
                     {0xb69196733ce60671u, 0x7d83b75d054f398fu, 0xe220a8397b1dcdafu},
                     {0xe220a8397b1dcdafu, 0xe220a8397b1dcdafu, 0xa5b6363938b92d80u},
                     {473616, 35304, 0, 0, 0, 1809}};

TEST(ScatterOutput, TheMeadowsPlantsAreExactlyThePinnedBytesOnAnyNumberOfThreads) {
    World world(ProjectPaths{});
    world.document.scene.terrain = Meadow();
    const Terrain& t = world.document.scene.terrain;
    const std::vector<PlantModel> models = Models();
    const PlantHeight height = [&world, &t](float x, float z) {
        return TerrainHeightOf(world, t, x, z);
    };
    const PlantScatter plain = ScatterPlantCards(t, height, kBoxes, kCards, &models, 0.8f);
    const Prints reference = Of(plain.cards, plain.instances, plain.placed);
    EXPECT_EQ(reference, kPinned);
    ASSERT_GT(reference.sizes[0], 0u);
    ASSERT_GT(reference.sizes[1], 0u) << "the bank species grows by the lake";
    ASSERT_GT(reference.sizes[5], 0u);

    for (std::uint32_t workers : {1u, 4u}) {
        jobs::Scheduler scheduler(jobs::SchedulerLimits{1, workers, 64, 64});
        TerrainGeometry g = ScatterTerrainPlants(world, TerrainGeometry{}, t, kBoxes, kCards,
                                                 models, std::nullopt, 0.8f, &scheduler);
        EXPECT_EQ(Of(g.plantGeometry, g.plantInstances, static_cast<std::int32_t>(g.plantCount)),
                  kPinned)
            << workers << " workers";
    }
}

// The sectors a list is cut into, each key with its group's print, folded in
// the map's order.
std::uint64_t GroupsPrint(const std::map<SectorKey, Geometry>& groups) {
    std::uint64_t h = 0;
    for (const auto& [key, group] : groups) {
        const std::uint64_t packed =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.first)) << 32 |
            static_cast<std::uint32_t>(key.second);
        h = (h * 1000003u) ^ packed ^ (GeometryFingerprint(group) * 31u);
    }
    return h;
}

TEST(ScatterOutput, SectorGroupsOfThePlantsAreThePinnedOnesOnAnyNumberOfThreads) {
    World world(ProjectPaths{});
    world.document.scene.terrain = Meadow();
    const Terrain& t = world.document.scene.terrain;
    const std::vector<PlantModel> models = Models();
    const PlantHeight height = [&world, &t](float x, float z) {
        return TerrainHeightOf(world, t, x, z);
    };
    const Geometry cards = ScatterPlantCards(t, height, kBoxes, kCards, &models, 0.8f).cards[0];
    ASSERT_EQ(cards.vertices.size() % 5, 1u) << "with five a last primitive is cut short";
    struct Case {
        int k;
        float side;
        std::size_t groups;
        std::uint64_t print;
    };
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 4, 64, 64});
    for (const Case& c :
         {Case{3, 4.0f, 937, 0xb13d3ed95857417du}, Case{3, 16.0f, 73, 0xcf28fc8941ca369fu},
          Case{5, 4.0f, 987, 0x21b16b7ed9331f5eu}, Case{5, 16.0f, 72, 0xd6137a54b81df339u},
          Case{24, 4.0f, 922, 0x6c3bc1af6f4b8d05u}, Case{24, 16.0f, 63, 0xa506d6a963af7f6du}}) {
        for (jobs::Scheduler* on : {static_cast<jobs::Scheduler*>(nullptr), &scheduler}) {
            const auto groups = SectorMesh::Group(cards, c.side, c.k, on);
            EXPECT_EQ(groups.size(), c.groups) << c.k << " " << c.side;
            EXPECT_EQ(GroupsPrint(groups), c.print) << c.k << " " << c.side;
        }
    }
}

TEST(BakeOutput, TheGroundOfABakeWithASeaIsTheCellsFollowedByItsExtras) {
    World world(ProjectPaths{});
    Terrain& t = world.document.scene.terrain;
    t = Meadow();
    t.species.clear();
    WaterBody sea;
    sea.id = 2;
    sea.kind = WaterBody::Sea;
    sea.level = -1.0f;
    t.bodies.push_back(sea);
    Geometry ground;
    Geometry water;
    BuildTerrainCells(world, t, 0, 0, t.samples - 1, t.samples - 1, ground, water, std::nullopt);
    Geometry groundExtras;
    Geometry waterExtras;
    Geometry rulesExtras;
    BuildTerrainExtras(world, t, groundExtras, waterExtras, rulesExtras);
    ASSERT_FALSE(groundExtras.vertices.empty()) << "the sea rings its shore with ground";
    Append(ground, groundExtras);
    ShadeTerrain(world, t, ground);
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 4, 64, 64});
    for (jobs::Scheduler* on : {static_cast<jobs::Scheduler*>(nullptr), &scheduler}) {
        const BakedTerrain baked =
            BakeTerrain(world, t, {}, {}, {}, std::nullopt, std::nullopt, 1.0f, on);
        ASSERT_EQ(baked.geometry.ground.vertices.size(), ground.vertices.size());
        EXPECT_EQ(std::memcmp(baked.geometry.ground.vertices.data(), ground.vertices.data(),
                              ground.vertices.size() * sizeof(Vertex)),
                  0);
    }
}

}  // namespace
}  // namespace quorin::core
