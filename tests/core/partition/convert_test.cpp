/*
 * Checks that a single-map scene turns into a folder of 256 m cells that hold the same ground and
 * contents. The helpers build small maps in memory; the tests hand them to ConvertLegacy, which
 * fills a store and a report, and several then read cells back with LoadCell to compare them with
 * the source. The last test covers refusals, where the target folder and the caller's store must
 * stay as they were. Many expected numbers rest on cell k spanning 256k - 128 to 256k + 128 metres
 * along an axis.
 */
#include "core/partition/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/partition/world_store.h"
#include "core/scene/scene_validation.h"
#include "tests/support/test_support.h"

namespace quorin::core::partition {
namespace {

namespace fs = std::filesystem;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

// A square map of `size` metres with `samples` per side centred at the origin,
// its heights from `height` (x, z).
template <class HeightFunction>
Scene MapOf(float size, int samples, HeightFunction&& height) {
    Scene map;
    map.terrain.legacyField = false;
    map.terrain.width = size;
    map.terrain.depth = size;
    map.terrain.samples = samples;
    map.terrain.Fill(height);
    return map;
}

// Two samples per side put the sample step at the full map size, so a 512 m flat map reports a
// step of 512.
Scene FlatMap(float size) {
    return MapOf(size, 2, [](float, float) { return 0.0f; });
}

// Takes the next free id and appends, so ids rise in insertion order. With a parent, x and z are
// relative to it. The returned reference points into the vector and the next Add may invalidate
// it, which is why callers read `.id` or set a field at once.
SceneObject& Add(Scene& map, float x, float z, int parent = 0) {
    SceneObject o;
    o.id = map.nextId++;
    o.asset = "caixa";
    o.x = x;
    o.z = z;
    o.parent = parent;
    map.objects.push_back(o);
    return map.objects.back();
}

// Draws its id from the same counter as objects, so a joint never shares an id with an object of
// the map. Passing 0 for `b` leaves that end without an object.
SceneJoint& Join(Scene& map, int a, int b) {
    SceneJoint j;
    j.id = map.nextId++;
    j.a = a;
    j.b = b;
    map.joints.push_back(j);
    return map.joints.back();
}

bool HasJoint(const std::vector<SceneJoint>& joints, int id) {
    return std::any_of(joints.begin(), joints.end(),
                       [id](const SceneJoint& j) { return j.id == id; });
}

TEST(ConvertLegacy, NineCellsReadBackEqualToTheMap) {
    // 513 samples over 512 m: the cells' 1 m lattice meets every map sample, and
    // eighths of a metre survive the text's three decimals exactly.
    Scene map;
    map.terrain.minHeight = -80.0f;
    map.terrain.maxHeight = 80.0f;
    map.terrain.legacyField = false;
    map.terrain.width = map.terrain.depth = 512.0f;
    map.terrain.samples = 513;
    // Spans -64 to 64 m over the map, inside the -80 to 80 range set above, so no height needs
    // clamping.
    map.terrain.Fill([](float x, float z) { return x / 8.0f - z / 8.0f; });
    const int east = Add(map, 200.0f, -10.0f).id;   // cell 1_0
    const int west = Add(map, -200.0f, 200.0f).id;  // cell -1_1
    const int home = Add(map, 100.0f, 20.0f).id;    // cell 0_0
    // At world x 128 the child stands in cell 1_0, on the border of its root's cell.
    const int child = Add(map, 28.0f, 0.0f, home).id;
    // Ids start at 1 and nothing but objects has taken one yet, so id - 1 is the object's index.
    // Adding a joint or a water body before the objects would break this.
    map.objects[static_cast<std::size_t>(east - 1)].body = SceneObject::BodyDynamic;
    map.objects[static_cast<std::size_t>(home - 1)].body = SceneObject::BodyDynamic;
    // Its ends lie in cells 0_0 and 1_0, so no single cell can own it and it must go to the
    // world's features. The next joint has one object only and stays in that object's cell.
    const int across = Join(map, home, east).id;
    const int toWorld = Join(map, home, 0).id;
    ASSERT_TRUE(Valid(map));

    TempDir dir;
    const fs::path target = dir / "mundo";
    WorldStore store;
    ConvertReport report;
    const Error e = ConvertLegacy(map, target, "Vale", store, report);
    ASSERT_EQ(e.code, 0) << e.message;
    // The map runs from -256 to 256 m, which touches cells -1, 0 and 1 on each axis: 3 x 3 = 9.
    EXPECT_EQ(report.cells, 9);
    EXPECT_EQ(report.objects, 4);
    EXPECT_EQ(report.sourceStep, 1.0f);
    EXPECT_EQ(report.maxHeightError, 0.0f);
    EXPECT_TRUE(report.lossless);
    EXPECT_TRUE(report.notes.empty());

    const WorldManifest& m = store.manifest;
    EXPECT_EQ(m.name, "Vale");
    // The id is the first 16 hex digits of a hash over name, space and target path, so the same
    // map converted into another folder gets another id.
    EXPECT_EQ(m.id, Sha256Hex("Vale " + target.string()).substr(0, 16));
    EXPECT_EQ(m.extent, (std::array<std::int32_t, 4>{-1, -1, 1, 1}));
    EXPECT_EQ(m.revision, 1u);
    // The counter carries over with the objects' ids; restarting it would hand out ids that are
    // already in use.
    EXPECT_EQ(m.nextId, map.nextId);
    ASSERT_EQ(m.cells.size(), 9u);
    for (const CellEntry& entry : m.cells) EXPECT_EQ(entry.revision, 1u);
    EXPECT_TRUE(HasJoint(store.features.joints, across));
    EXPECT_FALSE(HasJoint(store.features.joints, toWorld));
    EXPECT_EQ(store.features.shell.name, "Vale");

    // Reads the world again from disk, so the checks below cover what was written and not just the
    // store left in memory.
    WorldStore opened;
    RecoveryReport recovery;
    const Error o = OpenWorld(target, opened, recovery);
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(opened.manifest, store.manifest);
    EXPECT_TRUE(opened.features == store.features);

    std::vector<int> placed;
    for (int kz = -1; kz <= 1; ++kz) {
        for (int kx = -1; kx <= 1; ++kx) {
            CellData cell;
            ASSERT_EQ(LoadCell(opened, CellKey{kx, kz}, cell).status, CellRead::Loaded);
            const Terrain& t = cell.scene.terrain;
            ASSERT_EQ(t.heights.size(), 257u * 257u);
            // Every cell sample is the map's ground at that world point (the
            // map's edge repeated beyond it).
            for (int r = 0; r < 257; r += 8) {
                // Steps of 8 over 0 .. 256 visit 33 x 33 points per cell and include both borders,
                // where neighbouring cells repeat each other's samples.
                for (int q = 0; q < 257; q += 8) {
                    // Lattice column q of cell kx in world metres. For kx = 1 and q = 256 that is
                    // 256 - 128 + 256 = 384, past the map's edge, and the clamp brings it back to
                    // 256.
                    const float x = std::clamp(256.0f * kx - 128.0f + q, -256.0f, 256.0f);
                    const float z = std::clamp(256.0f * kz - 128.0f + r, -256.0f, 256.0f);
                    ASSERT_EQ(t.heights[static_cast<std::size_t>(r) * 257 + q],
                              map.terrain.Height(x, z))
                        << kx << "," << kz << " " << q << "," << r;
                }
            }
            for (const SceneObject& object : cell.scene.objects) {
                SceneObject back = object;
                // Roots are stored relative to their cell's centre: the object at x 200 sits at
                // -56 in cell 1_0, and -56 + 256 gives 200 again. Children are relative to their
                // parent and must not be shifted.
                if (back.parent == 0) {
                    back.x += 256.0f * kx;
                    back.z += 256.0f * kz;
                }
                const auto source =
                    std::find_if(map.objects.begin(), map.objects.end(),
                                 [&](const SceneObject& s) { return s.id == object.id; });
                ASSERT_NE(source, map.objects.end());
                EXPECT_TRUE(IdenticalObjects(back, *source)) << object.id;
                placed.push_back(object.id);
            }
            if (kx == 0 && kz == 0) {
                ASSERT_EQ(cell.scene.objects.size(), 2u);  // the child stays with its root
                EXPECT_EQ(cell.scene.objects[0].x, 100.0f);
                EXPECT_EQ(cell.scene.objects[1].id, child);
                EXPECT_EQ(cell.scene.objects[1].x, 28.0f);
                EXPECT_TRUE(HasJoint(cell.scene.joints, toWorld));
                EXPECT_FALSE(HasJoint(cell.scene.joints, across));
            }
            if (kx == -1 && kz == 1) {
                ASSERT_EQ(cell.scene.objects.size(), 1u);
                EXPECT_EQ(cell.scene.objects[0].id, west);
            }
        }
    }
    std::sort(placed.begin(), placed.end());
    // Ids were handed out in this order, so the list is already ascending. Equality also proves
    // that each object landed in exactly one cell, since a duplicate or a loss would change the
    // list.
    EXPECT_EQ(placed, (std::vector<int>{east, west, home, child}));
}

TEST(ConvertLegacy, ReportsTheSampleStepAndTheHeightError) {
    struct Case {
        const char* what;
        Scene map;
        std::int32_t cells;
        float step;
        bool lossless;
    };
    // 177 samples over 88 m (0.5 m apart) on a curved ground: the 1 m cells cannot hold it.
    Scene fine;
    // Midway between the 1 m samples at x 0 and 1, with z 0, the ground is 0.000625 m, while a
    // straight line between them gives 0.00125 m. That gap is why this case cannot be lossless.
    fine.terrain.Fill([](float x, float z) { return (x * x + z * z) / 400.0f; });
    ASSERT_TRUE(Valid(fine));
    // The second row expects zero error even though a height such as 1 * 1 / 2000 = 0.0005 needs
    // more than three decimals. The third shows that a step far coarser than 1 m loses nothing on
    // flat ground.
    const Case cases[] = {
        {"88 m, 0.5 m apart", fine, 1, 0.5f, false},
        {"256 m, 1 m apart", MapOf(256.0f, 257, [](float x, float z) { return x * z / 2000.0f; }),
         1, 1.0f, true},
        {"512 m flat", FlatMap(512.0f), 9, 512.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WorldStore store;
        ConvertReport report;
        const Error e = ConvertLegacy(c.map, dir / "mundo", "", store, report);
        ASSERT_EQ(e.code, 0) << e.message;
        EXPECT_EQ(report.cells, c.cells);
        EXPECT_EQ(report.sourceStep, c.step);
        EXPECT_EQ(report.lossless, c.lossless);
        // An empty name passed to ConvertLegacy falls back to this default.
        EXPECT_EQ(store.manifest.name, "Mapa");
        if (c.lossless) {
            EXPECT_EQ(report.maxHeightError, 0.0f);
            EXPECT_TRUE(report.notes.empty());
        } else {
            EXPECT_GT(report.maxHeightError, 0.0f);
            ASSERT_EQ(report.notes.size(), 1u);
            // Stops after "0." so that the exact size of the error is not pinned, only that it is
            // below one metre. The unit at the end is checked separately.
            const std::string prefix =
                "o passo do mapa e 0.500000 m; na grade de 1 m a maior "
                "diferenca de altura e 0.";
            EXPECT_EQ(report.notes[0].substr(0, prefix.size()), prefix) << report.notes[0];
            EXPECT_EQ(report.notes[0].substr(report.notes[0].size() - 2), " m");
        }
    }
}

TEST(ConvertLegacy, WeightsAndPlantCoverageFollowTheGround) {
    // Eighths survive the text's three decimals, so the cell read back must
    // hold the map's own values on the shared lattice.
    Scene map = MapOf(256.0f, 257, [](float x, float) { return 22.0f + x / 8.0f; });
    map.terrain.minHeight = 5.0f;
    map.terrain.maxHeight = 40.0f;
    GridVector<std::array<float, 4>> weights;
    GridVector<float> cover;
    // Rows are the outer loop because the grids are stored row by row, as r * 257 + c. Both
    // weights are eighths that add up to 1, and coverage runs from 0 to 0.5.
    for (int r = 0; r < 257; ++r) {
        for (int c = 0; c < 257; ++c) {
            const float a = static_cast<float>((c + r) % 9) / 8.0f;
            weights.push_back({a, 1.0f - a, 0.0f, 0.0f});
            cover.push_back(static_cast<float>(c % 5) / 8.0f);
        }
    }
    map.terrain.weights.assign(std::move(weights));
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.coverage.assign(std::move(cover));
    TerrainVegetation::PlantSpecies bare;
    bare.name = "pedra";
    map.terrain.species = {grass, bare};
    ASSERT_TRUE(Valid(map));

    TempDir dir;
    WorldStore store;
    ConvertReport report;
    const Error e = ConvertLegacy(map, dir / "mundo", "", store, report);
    ASSERT_EQ(e.code, 0) << e.message;
    EXPECT_TRUE(report.lossless);
    EXPECT_EQ(store.manifest.baseHeight, 5.0f);  // 0 clamped into 5 .. 40
    EXPECT_EQ(store.manifest.minHeight, 5.0f);

    CellData cell;
    ASSERT_EQ(LoadCell(store, CellKey{0, 0}, cell).status, CellRead::Loaded);
    const Terrain& t = cell.scene.terrain;
    // The map is exactly one cell with the same 257 x 257 lattice, so whole grids can be compared
    // instead of picked points.
    EXPECT_TRUE(t.heights == map.terrain.heights);
    EXPECT_TRUE(t.weights == map.terrain.weights);
    ASSERT_EQ(t.species.size(), 2u);
    EXPECT_TRUE(t.species[0].coverage == map.terrain.species[0].coverage);
    // A species without coverage keeps an empty grid and is not filled with zeros, yet it still
    // counts as a species of the cell.
    EXPECT_TRUE(t.species[1].coverage.empty());
}

TEST(ConvertLegacy, MapWideWaterIsNotedAndMovesToTheFeatures) {
    Scene map = FlatMap(88.0f);
    WaterBody lake;
    lake.id = map.nextId++;
    map.terrain.bodies.push_back(lake);
    // Copies the lake before the outline is set, so the two bodies differ only in id and outline.
    // An empty outline means the body covers everything.
    WaterBody pond = lake;
    pond.id = map.nextId++;
    pond.outline = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {5.0f, 5.0f}, {-5.0f, 5.0f}};
    map.terrain.bodies.push_back(pond);
    ASSERT_TRUE(Valid(map));

    TempDir dir;
    WorldStore store;
    ConvertReport report;
    ASSERT_EQ(ConvertLegacy(map, dir / "mundo", "Lagoa", store, report).code, 0);
    // One note only: the pond has an outline, so its extent does not change and there is nothing
    // to tell the user.
    EXPECT_EQ(report.notes, (std::vector<std::string>{
                                "o corpo d'agua 1 cobria o mapa inteiro e passa a cobrir o mundo "
                                "inteiro"}));
    ASSERT_EQ(store.features.water.size(), 2u);
    EXPECT_TRUE(store.features.water[0].outline.empty());

    CellData cell;
    ASSERT_EQ(LoadCell(store, CellKey{0, 0}, cell).status, CellRead::Loaded);
    // Water is held once for the whole world; a copy in the cell as well would give the same body
    // twice.
    EXPECT_TRUE(cell.scene.terrain.bodies.empty());
}

TEST(ConvertLegacy, RefusalsWriteNothingAndLeaveTheStore) {
    TempDir dir;
    const fs::path busy = dir / "ocupada";
    ASSERT_TRUE(WriteFileBytes(busy / "nota.txt", "x"));
    ASSERT_TRUE(WriteFileBytes(dir / "arquivo", "x"));

    Scene crowded = FlatMap(256.0f);
    // The raised limit lets the map itself pass Valid, so the refusal has to come from the cell.
    // All 601 objects stand at x 0 to 49.5, inside cell 0_0.
    crowded.objectLimit = 4800;
    for (int i = 0; i < 601; ++i) Add(crowded, 0.5f * static_cast<float>(i % 100), 0.0f);
    // A cell can only hold what lies on its own ground: a child far into the
    // next cell would make a cell file that no reader accepts.
    Scene straying = FlatMap(512.0f);
    const int root = Add(straying, 100.0f, 0.0f).id;
    // Parent-relative, so the child stands at world x 200, 72 m past its root's cell border at
    // 128. The nine-cell test has a child exactly on that border, which is accepted.
    Add(straying, 100.0f, 0.0f, root);
    ASSERT_TRUE(Valid(straying));
    Scene broken = FlatMap(88.0f);
    // The capital letter is the only change from the name Add gives, and it is enough to fail
    // validation.
    Add(broken, 0.0f, 0.0f).asset = "Caixa";
    // Wider than cells -32 .. 31 allow; without samples such a map is still valid.
    Scene huge = FlatMap(20000.0f);
    huge.terrain.heights.clear();
    ASSERT_TRUE(Valid(huge));
    ASSERT_TRUE(Valid(crowded));
    // Cells read their species back by name: two of one name would come back
    // as one, with the second one's densities.
    Scene twins = FlatMap(88.0f);
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    twins.terrain.species = {grass, grass};
    ASSERT_TRUE(Valid(twins));
    Scene twinLayers = FlatMap(88.0f);
    ASSERT_GE(twinLayers.terrain.layers.size(), 2u);
    twinLayers.terrain.layers[1].name = twinLayers.terrain.layers[0].name;
    ASSERT_TRUE(Valid(twinLayers));

    struct Case {
        const char* what;
        // Some rows bind this reference to a temporary map. Brace initialisation of an aggregate
        // keeps such a temporary alive as long as the array; giving Case a constructor would leave
        // the reference dangling.
        const Scene& map;
        fs::path target;
        ErrorCode code;
        std::string subject;
        std::string message;
    };
    const Case cases[] = {
        {"busy target", FlatMap(88.0f), busy, 5, busy.string(),
         "a pasta de destino " + busy.string() + " ja existe e nao esta vazia"},
        {"invalid map", broken, dir / "a", 5, "mapa",
         "o mapa de origem nao passa na validacao do formato"},
        {"beyond the cells", huge, dir / "b", 5, (dir / "b").string(),
         "o mundo convertido ficaria invalido: extensao fora de -32 a 31 celulas"},
        {"crowded cell", crowded, dir / "c", 5, "0_0", "a celula 0_0 convertida ficaria invalida"},
        {"child beyond its root's cell", straying, dir / "d", 5, "0_0",
         "a celula 0_0 convertida ficaria invalida"},
        {"species sharing a name", twins, dir / "e", 5, "mapa",
         "o mapa nao pode virar um mundo em celulas: duas especies de planta se chamam "
         "\"capim\"; num mundo em celulas cada especie precisa de um nome proprio"},
        {"layers sharing a name", twinLayers, dir / "f", 5, "mapa",
         "o mapa nao pode virar um mundo em celulas: duas camadas do terreno se chamam \"" +
             twinLayers.terrain.layers[0].name +
             "\"; num mundo em celulas cada camada precisa de um nome proprio"},
        {"folder under a file", FlatMap(88.0f), dir / "arquivo" / "mundo", 2,
         (dir / "arquivo" / "mundo").string(), "a pasta do mundo nao pode ser criada: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldStore store;
        // The store and the report start with marks of their own. After a refusal the store must
        // still hold "antes", while the report must have been reset, so 7 becomes 0.
        store.manifest.name = "antes";
        ConvertReport report;
        report.cells = 7;
        const Error e = ConvertLegacy(c.map, c.target, "", store, report);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.subject, c.subject);
        // Here the message goes on after the fixed part with details that are not pinned, so the
        // test checks the prefix and that some text follows it.
        if (c.code == 2) {
            EXPECT_EQ(e.message.substr(0, c.message.size()), c.message);
            EXPECT_GT(e.message.size(), c.message.size());
        } else {
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_EQ(store.manifest.name, "antes");
        EXPECT_EQ(report.cells, 0);
        EXPECT_FALSE(fs::exists(c.target / "world.qrnworld"));
        // Only the busy folder existed beforehand. For the others a refusal must not leave even an
        // empty folder behind.
        if (c.target != busy) {
            EXPECT_FALSE(fs::exists(c.target));
        }
    }
    EXPECT_EQ(quorin::test::ReadFileBytes(busy / "nota.txt"), "x");

    // An existing empty folder is accepted.
    const fs::path empty = dir / "vazia";
    fs::create_directories(empty);
    WorldStore store;
    ConvertReport report;
    EXPECT_EQ(ConvertLegacy(FlatMap(88.0f), empty, "", store, report).code, 0);
    EXPECT_TRUE(fs::exists(empty / "world.qrnworld"));
}

}  // namespace
}  // namespace quorin::core::partition
