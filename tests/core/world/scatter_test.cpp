/*
 * Tests how the candidate cells of a terrain become plants, drawn as textured cards or as model
 * instances. What grows in a cell depends on its absolute column and row, so scattering part of
 * the grid has to give the same plants as scattering all of it, and the tests compare raw bytes to
 * show this. Small terrains built in code are then varied in coverage, density, slope, exclusion
 * boxes and water. The last tests cover the helpers around the scatter: cached object footprints,
 * water bounds and the snapped areas that follow a focus point.
 */
#include "core/world/scatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/render/sector_mesh.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

// The results are compared exactly, so the wrap at 32 bits is part of the contract: a hash that
// gives other values would move the plants of a map. Negative cells and both ends of the int range
// are included, where signed arithmetic could overflow.
TEST(PlantHash, WrapsInUnsigned32BitArithmetic) {
    EXPECT_EQ(PlantHash(0, 0, 0, 4217), 0.6593181490898132f);
    EXPECT_EQ(PlantHash(1, 0, 0, 4217), 0.5455924868583679f);
    EXPECT_EQ(PlantHash(-5, -7, 20, 4217), 0.9532877802848816f);
    EXPECT_EQ(PlantHash(2147483647, -2147483648, 110, 0xffffffffu), 0.3122478127479553f);
}

// 40 m square with 41 samples, so 1 m apart, on a gentle tilt with a gradient of about 0.054. The
// grass has no model and is drawn as cards, while the bush names one and becomes instances, so a
// scatter takes both paths.
Terrain Meadow() {
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = 40.0f;
    t.samples = 41;
    t.Fill([](float x, float z) { return 0.05f * x + 0.02f * z; });
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.coverage.assign(std::vector<float>(41 * 41, 0.7f));
    TerrainVegetation::PlantSpecies bush = grass;
    bush.name = "arbusto";
    bush.model = "arbusto.glb";
    t.species = {grass, bush};
    return t;
}

const PlantHeight Ground = [](float x, float z) { return 0.05f * x + 0.02f * z; };

// Turns each plant into a string of its raw bytes and sorts them, so two scatters with the same
// plants in a different order compare equal. A card plant is 24 vertices in a row, and the loop
// relies on each card list being a multiple of that.
std::vector<std::string> Plants(const PlantScatter& s) {
    std::vector<std::string> out;
    for (const Geometry& g : s.cards) {
        for (std::size_t i = 0; i < g.vertices.size(); i += 24) {
            out.emplace_back(reinterpret_cast<const char*>(&g.vertices[i]), 24 * sizeof(Vertex));
        }
    }
    for (const auto& list : s.instances) {
        for (const PlantInstance& p : list)
            out.emplace_back(reinterpret_cast<const char*>(&p), sizeof(p));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Runs parallel to the species list: entry 0 stays empty for the grass and entry 1 is the bush's
// model.
std::vector<PlantModel> Models() {
    std::vector<PlantModel> m(2);
    m[1].geometry.Tri({0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {});
    m[1].height = 1.0f;
    m[1].triangles = 1;
    return m;
}

// Four rectangles cut the grid at a third of its columns and half of its rows. Their ends are
// exclusive: neighbours share midC and midR, yet the counts add up to the full scatter. Starts of
// -10 and ends of 9999 have to be clamped to the grid, or cells outside it would add plants.
TEST(PlantScatter, AnySubsetOfCellsGivesTheFullScattersPlants) {
    const Terrain t = Meadow();
    const std::vector<std::vector<PlantCard>> cards{{{0, 0, 0.5f, 1}, {0.5f, 0, 1, 1}}, {}};
    const std::vector<PlantModel> models = Models();
    const PlantScatter full = ScatterPlantCards(t, Ground, {}, cards, &models, 1.0f);
    ASSERT_GT(full.placed, 100);
    EXPECT_FALSE(full.instances[1].empty());
    EXPECT_TRUE(full.instances[0].empty());
    const PlantLattice grid = t.PlantCandidates();
    const std::int32_t midC = grid.countX / 3, midR = grid.countZ / 2;
    std::vector<std::string> pieces;
    int placed = 0;
    for (const PlantCells& cells :
         {PlantCells{-10, -10, midC, midR}, PlantCells{midC, -3, grid.countX + 5, midR},
          PlantCells{0, midR, midC, grid.countZ}, PlantCells{midC, midR, 9999, 9999}}) {
        const PlantScatter part = ScatterPlantCards(t, Ground, {}, cards, cells, &models, 1.0f);
        placed += part.placed;
        const auto plants = Plants(part);
        pieces.insert(pieces.end(), plants.begin(), plants.end());
    }
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(placed, full.placed);
    EXPECT_TRUE(pieces == Plants(full));
    // A single cell alone.
    const PlantScatter one =
        ScatterPlantCards(t, Ground, {}, cards, {midC, midR, midC + 1, midR + 1}, &models, 1.0f);
    for (const std::string& p : Plants(one))
        EXPECT_TRUE(std::binary_search(pieces.begin(), pieces.end(), p));
}

// Two terrains 256 m wide, with origins 72 m apart, show the same world. The rectangle asked for
// lies in their overlap, and its plants must match byte for byte whichever window made them.
TEST(PlantScatter, WindowsOfOneWorldGrowTheSamePlantsWhereTheyOverlap) {
    auto window = [](float originX) {
        Terrain t;
        t.legacyField = false;
        t.width = t.depth = 256.0f;
        t.originX = originX;
        t.originZ = 128.0f;
        t.samples = 33;
        t.plantCellSize = 256.0f;
        t.Fill([](float, float) { return 0.0f; });
        TerrainVegetation::PlantSpecies s;
        s.coverage.assign(std::vector<float>(33 * 33, 1.0f));
        t.species = {s};
        return t;
    };
    const std::vector<std::vector<PlantCard>> cards{{{0, 0, 1, 1}}};
    const PlantHeight flat = [](float, float) { return 0.0f; };
    std::vector<std::string> seen[2];
    int k = 0;
    for (float origin : {128.0f, 200.0f}) {
        const Terrain t = window(origin);
        const PlantLattice grid = t.PlantCandidates();
        const PlantCells cells = CellsOf(grid, 100.0f, 40.0f, 130.0f, 60.0f);
        seen[k++] = Plants(ScatterPlantCards(t, flat, {}, cards, cells, nullptr, 1.0f));
    }
    ASSERT_GT(seen[0].size(), 100u);
    EXPECT_TRUE(seen[0] == seen[1]) << "the hash takes the cell's absolute column and row";
}

TEST(PlantScatter, PresenceFactorAndBudget) {
    Terrain t = Meadow();
    t.species.resize(1);
    t.species[0].coverage.assign(std::vector<float>(41 * 41, 1.0f));
    t.species[0].density = 2.0f;
    const std::vector<std::vector<PlantCard>> cards{{{0, 0, 1, 1}}};
    const PlantLattice grid = t.PlantCandidates();
    const double cells = double(grid.countX) * grid.countZ;
    const PlantScatter capped = ScatterPlantCards(t, Ground, {}, cards, nullptr, 1.0f);
    const double empty = 1.0 - capped.placed / cells;
    EXPECT_GT(empty, 0.035);
    EXPECT_LT(empty, 0.065) << "presence is capped at 0.95";
    EXPECT_EQ(ScatterPlantCards(t, Ground, {}, cards, nullptr, 0.0f).placed, 0);
    EXPECT_EQ(ScatterPlantCards(t, Ground, {}, cards, nullptr, 3.0f).placed, capped.placed);
    const int half = ScatterPlantCards(t, Ground, {}, cards, nullptr, 0.5f).placed;
    EXPECT_NEAR(half, capped.placed / 2, capped.placed / 10);
    EXPECT_EQ(ScatterPlantCards(t, Ground, {}, {}, nullptr, 1.0f).placed, 0)
        << "a card species without cards";

    // A model of 3 million triangles over this grid keeps 24e6 / 3e6 / cells of the cells.
    Terrain m = Meadow();
    m.species = {m.species[1]};
    m.species[0].coverage.assign(std::vector<float>(41 * 41, 1.0f));
    std::vector<PlantModel> models(1);
    models[0].geometry.Tri({0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {});
    models[0].height = 1.0f;
    // Chosen so that 24 million triangles pay for a quarter of the cells. With 1,600 cells, for
    // example, each model would count 60,000 triangles, 400 cells would be kept and about 380
    // would hold a plant at 0.95 presence. The budget goes by this field, not by the one triangle
    // in the geometry.
    models[0].triangles = static_cast<std::int32_t>(24000000.0 / (cells / 4.0));
    const PlantScatter thinned = ScatterPlantCards(m, Ground, {}, {}, &models, 1.0f);
    EXPECT_NEAR(thinned.placed, 0.95 * cells / 4.0, cells / 20.0);
    EXPECT_EQ(ScatterPlantCards(m, Ground, {}, {}, nullptr, 1.0f).placed, 0);
}

// A choice of 1 pins the first card, and the strong variations push some tint channels past their
// limit. Sheet aspects of 1, 2 and 0.5 give widths of 2, 4 and 1 times the height.
TEST(PlantScatter, CardChoiceTintAndShape) {
    Terrain t = Meadow();
    t.species.resize(1);
    t.species[0].choice = 1;
    t.species[0].hueVariation = 1.0f;
    t.species[0].brightnessVariation = 0.5f;
    // A card's width is its share of the sheet's width over its share of the
    // height (0.5 / 0.25) times the sheet's pixel aspect, times its height.
    for (const float sheetAspect : {1.0f, 2.0f, 0.5f}) {
        const std::vector<std::vector<PlantCard>> cards{
            {{0, 0, 0.5f, 0.25f, sheetAspect}, {0.5f, 0, 1, 1, sheetAspect}}};
        const PlantScatter s = ScatterPlantCards(t, Ground, {}, cards, nullptr, 1.0f);
        ASSERT_FALSE(s.cards[0].vertices.empty());
        bool bright = false;
        for (std::size_t i = 0; i < s.cards[0].vertices.size(); i += 24) {
            // The first three vertices are enough to measure a card: 0 to 1 runs along its foot
            // and 1 to 2 up its side.
            const Vertex& c0 = s.cards[0].vertices[i];
            EXPECT_EQ(c0.texcoord.x, 0.0f) << "choice 1 always picks the first card";
            EXPECT_EQ(c0.texcoord.y, 0.25f);
            EXPECT_EQ(c0.color.a, 255);
            bright |= c0.color.r == 255;
            const Vertex& c1 = s.cards[0].vertices[i + 1];
            const Vertex& c2 = s.cards[0].vertices[i + 2];
            const float width =
                std::hypot(c1.position.x - c0.position.x, c1.position.z - c0.position.z);
            EXPECT_NEAR(width, 2.0f * sheetAspect * (c2.position.y - c1.position.y), 1e-4f)
                << sheetAspect;
        }
        EXPECT_TRUE(bright) << "tint channels are clamped to 255";
    }
}

TEST(PlantScatter, SlopeExclusionsWaterAndLegacyField) {
    // Flat meadow of 10 x 10 m, one candidate cell per metre or so.
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = 10.0f;
    t.samples = 11;
    t.Fill([](float x, float) { return 0.5f * x; });
    t.plantSlope = 0.5f;  // exactly the gradient: plants stay
    TerrainVegetation::PlantSpecies s;
    s.coverage.assign(std::vector<float>(121, 1.0f));
    t.species = {s};
    const std::vector<std::vector<PlantCard>> cards{{{0, 0, 1, 1}}};
    auto height = [&t](float x, float z) { return t.Height(x, z); };
    const int all = ScatterPlantCards(t, height, {}, cards, nullptr, 1.0f).placed;
    EXPECT_GT(all, 0);
    t.plantSlope = 0.2f;  // even at the edges, where the probes are clamped, the gradient is 0.25
    EXPECT_EQ(ScatterPlantCards(t, height, {}, cards, nullptr, 1.0f).placed, 0);
    t.plantSlope = 0.9f;

    // A box covering everything removes every plant; a plant exactly on the grown edge stays.
    const BoundingBox everything{{-20, -5, -20}, {20, 5, 20}};
    EXPECT_EQ(ScatterPlantCards(t, height, {everything}, cards, nullptr, 1.0f).placed, 0);
    Terrain modelled = t;
    modelled.species[0].model = "planta.glb";
    std::vector<PlantModel> models(1);
    models[0].geometry.Tri({0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {});
    models[0].height = 1.0f;
    models[0].triangles = 1;
    const PlantScatter ref = ScatterPlantCards(modelled, height, {}, {}, &models, 1.0f);
    ASSERT_FALSE(ref.instances[0].empty());
    // Boxes are grown by 0.15 m. The loops nudge edgeX one float at a time until edgeX - 0.15 is
    // exactly px, so the grown edge lies on the plant, which stays. Moving the box one float
    // further removes it. The box spans the terrain in y and z, so x alone decides.
    const float px = ref.instances[0][0].position.x;
    float edgeX = px + 0.15f;
    while (edgeX - 0.15f < px) edgeX = std::nextafter(edgeX, 100.0f);
    while (edgeX - 0.15f > px) edgeX = std::nextafter(edgeX, -100.0f);
    ASSERT_EQ(edgeX - 0.15f, px);
    auto has = [px](const PlantScatter& s) {
        return std::any_of(s.instances[0].begin(), s.instances[0].end(),
                           [px](const PlantInstance& p) { return p.position.x == px; });
    };
    EXPECT_TRUE(has(ScatterPlantCards(
        modelled, height, {BoundingBox{{edgeX, -5, -20}, {edgeX + 5, 5, 20}}}, {}, &models, 1.0f)));
    const float inside = std::nextafter(edgeX, -100.0f);
    EXPECT_FALSE(has(ScatterPlantCards(modelled, height,
                                       {BoundingBox{{inside, -5, -20}, {inside + 5, 5, 20}}}, {},
                                       &models, 1.0f)));

    // Water: margin plants only at the shore band, others only well above the water.
    WaterBody lake;
    lake.id = 1;
    t.Fill([](float, float) { return 0.0f; });
    t.bodies = {lake};
    // The ground is at 0, so the level alone decides. Margin plants stand from 0.55 m above the
    // water down to 0.12 m under it, but not at 0.6 above or 0.2 under. For other plants 0.04 m
    // above the water is enough and 0.03 is not.
    struct Case {
        bool margin;
        float level;
        bool plants;
    };
    for (const Case& c :
         {Case{true, -0.55f, true}, Case{true, 0.12f, true}, Case{true, -0.6f, false},
          Case{true, 0.2f, false}, Case{false, -0.04f, true}, Case{false, -0.03f, false}}) {
        t.bodies[0].level = c.level;
        t.species[0].margin = c.margin;
        const int placed = ScatterPlantCards(
                               t, [](float, float) { return 0.0f; }, {}, cards, nullptr, 1.0f)
                               .placed;
        EXPECT_EQ(placed > 0, c.plants) << c.margin << " " << c.level;
    }
    t.bodies.clear();
    t.species[0].margin = true;
    EXPECT_EQ(ScatterPlantCards(t, height, {}, cards, nullptr, 1.0f).placed, 0)
        << "margin plants need water";

    // A terrain left at its defaults uses the legacy field, where plants stay within 41 m of the
    // origin. The middle of a card's foot is taken as the plant's place, and the extra millimetre
    // allows for rounding.
    Terrain legacy;
    legacy.Fill([](float, float) { return 0.0f; });
    legacy.species = {s};
    legacy.species[0].coverage.assign(std::vector<float>(177 * 177, 1.0f));
    const PlantScatter old = ScatterPlantCards(
        legacy, [](float, float) { return 0.0f; }, {}, cards, nullptr, 1.0f);
    ASSERT_GT(old.placed, 0);
    for (std::size_t i = 0; i < old.cards[0].vertices.size(); i += 24) {
        const Vertex& a = old.cards[0].vertices[i];
        const Vertex& b = old.cards[0].vertices[i + 1];
        EXPECT_LE(
            std::hypot(0.5f * (a.position.x + b.position.x), 0.5f * (a.position.z + b.position.z)),
            41.0f + 1e-3f);
    }
}

// An area keeps or drops whole sectors, here 8 m wide. The one from 16 to 48 by 16 to 40 is
// aligned to them and covers columns 2 to 5 and rows 2 to 4, so the plants it keeps also lie
// inside its bounds.
TEST(PlantScatter, AreaKeepsWholePlantCellsAndCountsWhatIsKept) {
    World world(ProjectPaths{});
    Terrain t = Meadow();
    t.width = t.depth = 64.0f;
    t.originX = t.originZ = 32.0f;
    t.plantCellSize = 256.0f;
    const std::vector<std::vector<PlantCard>> cards{{{0, 0, 1, 1}}, {}};
    const std::vector<PlantModel> models = Models();
    const PlantRect area{16.0f, 16.0f, 48.0f, 40.0f};
    const TerrainGeometry all =
        ScatterTerrainPlants(world, {}, t, {}, cards, models, std::nullopt, 1.0f);
    const TerrainGeometry some = ScatterTerrainPlants(world, {}, t, {}, cards, models, area, 1.0f);
    const float side = PlantCellSide(t);
    EXPECT_EQ(side, 8.0f);
    ASSERT_GT(some.plantCount, 0u);
    EXPECT_LT(some.plantCount, all.plantCount);
    const Geometry& g = some.plantGeometry[0];
    for (std::size_t i = 0; i < g.vertices.size(); i += 24) {
        EXPECT_TRUE(SectorInArea(SectorMesh::KeyOf(&g.vertices[i], 24, side), side, area));
    }
    for (const PlantInstance& p : some.plantInstances[1]) {
        EXPECT_GE(p.position.x, 16.0f);
        EXPECT_LT(p.position.z, 40.0f);
    }
    EXPECT_EQ(some.plantCount, g.vertices.size() / 24 + some.plantInstances[1].size());
    // Inside the area the plants are exactly the unrestricted ones.
    std::size_t inside = 0;
    for (std::size_t i = 0; i < all.plantGeometry[0].vertices.size(); i += 24) {
        inside += SectorInArea(SectorMesh::KeyOf(&all.plantGeometry[0].vertices[i], 24, side), side,
                               area);
    }
    EXPECT_EQ(inside, g.vertices.size() / 24);
    // Sector 2 spans 16 to 24 m. An area that ends at 23.98 is 2 cm short and leaves it out, while
    // one that starts at 16.01 is 1 cm short and still takes it, so the check has a small
    // tolerance.
    EXPECT_FALSE(SectorInArea({2, 2}, 8.0f, PlantRect{16.0f, 16.0f, 23.98f, 40.0f}));
    EXPECT_TRUE(SectorInArea({2, 2}, 8.0f, PlantRect{16.01f, 16.0f, 24.0f, 40.0f}));
}

// A box is the asset's bounds moved by the object's pose: the rock at x 10 with bounds from -1
// starts at 9, the one at -3 starts at -4. The tree has no entry and adds nothing. Both rocks
// share one cached footprint.
TEST(PlantScatter, ExclusionsFollowObjectPosesAndCachedFootprints) {
    Scene scene;
    SceneObject rock;
    rock.asset = "pedra";
    rock.x = 10.0f;
    rock.z = 5.0f;
    SceneObject again = rock;
    again.x = -3.0f;
    SceneObject tree = rock;
    tree.asset = "arvore";
    scene.objects = {rock, tree, again};
    SceneAsset entry;
    entry.id = "pedra";
    entry.bounds = {{-1, 0, -1}, {1, 2, 1}};
    auto find = [&](const std::string& id) -> const SceneAsset* {
        return id == "pedra" ? &entry : nullptr;
    };
    auto pose = [](const SceneObject& o) {
        Matrix m{};
        m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
        m.m3 = o.x;
        m.m7 = o.y;
        m.m11 = o.z;
        return m;
    };
    PlantFootprints cache;
    const std::vector<BoundingBox> boxes = PlantExclusions(scene, find, pose, cache, 4);
    ASSERT_EQ(boxes.size(), 2u) << "only solid entries exclude plants";
    EXPECT_EQ(boxes[0].min.x, 9.0f);
    EXPECT_EQ(boxes[0].max.z, 6.0f);
    EXPECT_EQ(boxes[0].max.y, 2.0f);
    EXPECT_EQ(boxes[1].min.x, -4.0f);
    EXPECT_EQ(cache.footprints.size(), 1u);
    EXPECT_EQ(cache.footprintRevision, 4);
    // find returns this same entry, so the wider bounds are visible at once, and the old 9 under
    // revision 4 can only come from the cache. Revision 5 measures again and gives 10 - 2 = 8.
    entry.bounds = {{-2, 0, -2}, {2, 2, 2}};
    EXPECT_EQ(PlantExclusions(scene, find, pose, cache, 4)[0].min.x, 9.0f) << "cached per revision";
    EXPECT_EQ(PlantExclusions(scene, find, pose, cache, 5)[0].min.x, 8.0f);
}

// A single node makes no stretch of river, and its box has a maximum below its minimum, so it
// contains nothing. A sea has no bounds. A lake's box is its outline grown by 1 mm, so 1 becomes
// 0.999 and 5 becomes 5.001.
TEST(PlantScatter, WaterBoxes) {
    WaterBody river;
    river.kind = WaterBody::River;
    river.nodes = {{0, 0, 2, 0}};
    const WaterBox one = WaterBodyBox(river);
    EXPECT_EQ(one.minX, 0.0f);
    EXPECT_EQ(one.minZ, 0.0f);
    EXPECT_EQ(one.maxX, -1.0f);
    EXPECT_EQ(one.maxZ, -1.0f);
    EXPECT_FALSE(one.unbounded);
    WaterBody sea;
    sea.kind = WaterBody::Sea;
    EXPECT_TRUE(WaterBodyBox(sea).unbounded);
    WaterBody lake;
    lake.outline = {{1, 2}, {3, 2}, {3, 5}};
    const WaterBox box = WaterBodyBox(lake);
    EXPECT_FLOAT_EQ(box.minX, 0.999f);
    EXPECT_FLOAT_EQ(box.maxZ, 5.001f);
}

// A plant area reaches 96 m to each side of a centre on a 32 m grid. Until a focus is set the
// terrain's origin serves, and 100 snaps to 96. A NaN or infinite coordinate does not count as
// setting one.
TEST(PlantFocus, SnapsAndAreas) {
    PlantFocus focus;
    Terrain t;
    EXPECT_FALSE(focus.PlantArea(t)) << "legacy terrain";
    t.legacyField = false;
    EXPECT_FALSE(focus.PlantArea(t)) << "ordinary map: no plant grid cell";
    t.plantCellSize = 256.0f;
    t.originX = 100.0f;
    auto area = focus.PlantArea(t);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->minX, 96.0f - 96.0f);
    EXPECT_EQ(area->maxX, 96.0f + 96.0f);

    focus.FocusPlants(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    focus.FocusPlants(0.0f, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(focus.plantFocusSet);
    // 16 is halfway on the 32 m grid and rounds away from zero, to 32 and -32. On the 64 m grid of
    // the detail focus it is a quarter of the way and snaps to 0. The y of plantFocus holds the z
    // coordinate.
    focus.FocusPlants(16.0f, -16.0f);
    EXPECT_TRUE(focus.plantFocusSet);
    EXPECT_EQ(focus.plantFocus.x, 32.0f);
    EXPECT_EQ(focus.plantFocus.y, -32.0f);
    EXPECT_EQ(focus.detailFocus.x, 0.0f);
    area = focus.PlantArea(t);
    EXPECT_EQ(area->minX, 32.0f - 96.0f);

    Terrain big;
    big.legacyField = false;
    // A terrain of 513 samples a side still has no detail area; at 514 one appears, 256 m wide
    // around the detail focus.
    big.samples = 513;
    big.heights.assign(std::vector<float>(513 * 513, 0.0f));
    EXPECT_FALSE(focus.TerrainDetailArea(big));
    big.samples = 514;
    big.heights.assign(std::vector<float>(514 * 514, 0.0f));
    const auto detail = focus.TerrainDetailArea(big);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->maxX - detail->minX, 256.0f);
    EXPECT_EQ(detail->minZ, -128.0f);  // z = -16 snaps to 0 on the 64 m grid
}

}  // namespace
}  // namespace quorin::core
