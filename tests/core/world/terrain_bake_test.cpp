// Terrain bake, patch and render state: a patched state must equal a fresh full
// bake after every kind of edit, bakes must not depend on the number of
// workers, stale or late results must never reach the screen, and the rules a
// job calls must not be swapped under it.

#include "core/world/terrain_bake.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/paths.h"
#include "core/platform/window.h"
#include "core/render/sector_mesh.h"
#include "core/render/world_render_state.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/image.h"
#include "core/runtime/game_module.h"
#include "core/scene/scene.h"
#include "core/world/content_key.h"
#include "core/world/scatter.h"
#include "core/world/terrain_cells.h"
#include "core/world/terrain_ground.h"
#include "core/world/terrain_patch.h"
#include "core/world/terrain_shading.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

// Mesa and the system's message bus keep allocations past the loaders' window test.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this hook up by its exact name, hence the C linkage and the place
    // outside the namespace. Each line of the string is one suppression, matched against the
    // frames of a leak's stack.
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

namespace quorin::core {
namespace {

using Prints = std::map<SectorKey, std::uint64_t>;

// Everything a render state shows, reduced to hashes, so that two bakes compare with one
// EXPECT_EQ. Cards and models hold one entry per species in the state's own order, so equal
// sectors under swapped species still count as a difference.
struct StatePrints {
    Prints ground;
    Prints water;
    Prints extras;
    std::vector<Prints> cards;
    std::vector<Prints> models;
    // Hashed over the joined water as well as by sector, so that a patch which gets the sectors
    // right but joins the whole differently is caught.
    std::uint64_t wholeWater = 0;
    std::int32_t plantCount = 0;

    // The defaulted comparison takes in every member, so a field added above is checked by all the
    // tests without further work.
    bool operator==(const StatePrints&) const = default;
};

Prints PrintsOf(const SectorMesh& mesh) {
    Prints out;
    for (const auto& [key, sector] : mesh.sectors) out[key] = sector.fingerprint;
    return out;
}

StatePrints PrintsOf(const WorldRenderState& r) {
    StatePrints p;
    p.ground = PrintsOf(r.groundMesh);
    p.water = PrintsOf(r.waterMesh);
    p.extras = PrintsOf(r.extrasMesh);
    for (const SectorMesh& m : r.plantMeshes) p.cards.push_back(PrintsOf(m));
    for (const InstancedPlants& plants : r.instancedPlants) {
        // A species without any instances still adds an empty map, which keeps the index equal to
        // the species index.
        Prints cells;
        for (const auto& [key, cell] : plants.sectors) cells[key] = cell.fingerprint;
        p.models.push_back(cells);
    }
    p.wholeWater = GeometryFingerprint(r.wholeWater);
    p.plantCount = r.plantCount;
    return p;
}

// A project folder holding one opaque plant sheet, removed afterwards.
class Project {
public:
    Project() {
        // The object's address keeps two projects that are alive together in separate folders,
        // whatever rand returns.
        root_ = std::filesystem::temp_directory_path() /
                ("quorin_terrain_bake_" + std::to_string(std::rand()) + "_" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        paths.root = root_;
        std::filesystem::create_directories(paths.Terrain());
        // All texels are alike, alpha included, and the loader tests below rely on exactly one
        // card being cut from this sheet.
        std::vector<unsigned char> pixels(16 * 16 * 4, 200);
        // The image only borrows the vector's memory, so it must not be unloaded and the vector
        // has to live until the file is saved.
        Image sheet{pixels.data(), 16, 16, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
        SaveImageFile(sheet, (paths.Terrain() / "folhas.png").string().c_str());
    }
    ~Project() {
        // The overload with an error code does not throw, as a destructor must not; a folder that
        // can't be removed is simply left behind.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // The destructor deletes the folder, so a copy going out of scope would take the files away
    // from the other one.
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    ProjectPaths paths;

private:
    std::filesystem::path root_;
};

// 64 m of rolling ground with a lake, one card species over most of it and,
// when `withArea`, plant cells that follow the focus.
Scene TestScene(bool withArea) {
    Scene scene;
    Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = 64.0f;
    t.depth = 64.0f;
    // 33 samples over 64 m stand 2 m apart. Coverage and weights below need one value for each of
    // the same 33 x 33 samples.
    t.samples = 33;
    // The slope puts the ground under the lake before noise is added: at x = -28 it gives 0.04 *
    // -28 - 0.3 = -1.42 m, against a water level of 0.2 m. Tests that expect lake water depend on
    // this.
    t.Fill([](float x, float z) {
        return 0.04f * x + 0.5f * TerrainHeightfield::Noise(x * 0.1f, z * 0.1f, 7) - 0.3f;
    });
    WaterBody lake;
    lake.id = 2;
    lake.level = 0.2f;
    lake.outline = {{-28, -28}, {-6, -28}, {-6, -8}, {-28, -8}};
    t.bodies = {lake};
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.sheet = "folhas.png";
    grass.coverage = SharedGrid<float>(33u * 33u, 0.15f);
    t.species = {grass};
    t.weights = SharedGrid<std::array<float, 4>>(33u * 33u, std::array<float, 4>{1, 0, 0, 0});
    t.plantCellSize = withArea ? 2.0f : 0.0f;
    SceneObject rock;
    rock.id = 1;
    rock.asset = "rocha";
    rock.name = "rocha";
    rock.x = 10.0f;
    rock.z = 12.0f;
    scene.objects = {rock};
    // Objects and water bodies draw on the same ids: the rock is 1 and the lake 2, so the next
    // free one is 3.
    scene.nextId = 3;
    return scene;
}

// The id has to equal the asset name of the scene's rock, or the object would find no entry. Its
// bounds, 3 x 2 x 3 m, go into the areas kept free of plants, so moving the rock changes the
// scatter.
SceneAsset Rock() {
    SceneAsset rock;
    rock.id = "rocha";
    rock.solid = true;
    rock.bounds = {{-1.5f, 0.0f, -1.5f}, {1.5f, 2.0f, 1.5f}};
    return rock;
}

// A world and its runtime over the scene, with the rock in the library.
struct TerrainBed {
    // The runtime refers to the world, so the world must stay declared first: it is built before
    // the runtime and destroyed after it. The scheduler is the caller's and has to outlive the
    // bed. Nothing is baked yet; each test picks the synchronous or the background road itself.
    TerrainBed(const ProjectPaths& paths, const Scene& scene, jobs::Scheduler& scheduler)
        : world(paths), runtime(world, scheduler) {
        world.document.Replace(scene);
        runtime.library.entries.push_back(Rock());
        // Fixed here so that a bed and the fresh bake it is compared with scatter plants by the
        // same distance.
        runtime.plantDistance = 20.0f;
    }
    World world;
    WorldRuntime runtime;
};

// Finished jobs wait until the owning thread pumps, so sleeping alone would never end the wait.
// The loop gives up after 20000 rounds, at least 4 seconds of sleep, without failing; the
// assertions after the call then show the missing result. The last pump takes in what arrived as
// the job ended.
void Settle(WorldRuntime& runtime) {
    for (int i = 0; i < 20000 && runtime.TerrainJobPending(); ++i) {
        runtime.Pump(8);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    runtime.Pump(8);
}

// The reference for the patch tests: a second world over the same scene, baked in full on the
// calling road and reduced to its prints. It shares nothing with the patched runtime but the files
// and the scheduler. The focus must be set before the rebuild, because the plant area and the
// detail area are placed around it.
StatePrints FreshBake(const ProjectPaths& paths, const Scene& scene, jobs::Scheduler& scheduler,
                      Vector2 focus) {
    TerrainBed fresh(paths, scene, scheduler);
    fresh.runtime.FocusPlants(focus.x, focus.y);
    fresh.world.RebuildTerrain();
    return PrintsOf(fresh.runtime.render);
}

// Runs the same scene through a background bake with one worker, one with four, and the
// synchronous rebuild. The three results are collected in that order and compared with the first,
// after checks that it holds ground, water and cards, since empty states would also be equal.
TEST(TerrainBake, BakesAreIdenticalOnOneAndFourWorkersAndOnTheSynchronousRoad) {
    Project project;
    const Scene scene = TestScene(false);
    std::vector<StatePrints> results;
    for (std::uint32_t workers : {1u, 4u}) {
        jobs::Scheduler scheduler(jobs::SchedulerLimits{1, workers, 64, 64});
        TerrainBed s(project.paths, scene, scheduler);
        ASSERT_TRUE(s.runtime.RequestTerrainRebuild());
        Settle(s.runtime);
        ASSERT_TRUE(s.runtime.render.published);
        EXPECT_TRUE(s.runtime.Remembered().valid);
        results.push_back(PrintsOf(s.runtime.render));
        // Release comes before the count is read because it submits the second of the two expected
        // jobs. Taking the prints has to happen earlier still, as it empties the state.
        s.runtime.Release();
        // The bake, then the job that lets go of its leftovers on a worker.
        EXPECT_EQ(scheduler.Metrics().submitted, 2u);
    }
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 2, 64, 64});
    results.push_back(FreshBake(project.paths, scene, scheduler, {0, 0}));
    EXPECT_FALSE(results[0].ground.empty());
    EXPECT_FALSE(results[0].water.empty()) << "the lake has water";
    ASSERT_EQ(results[0].cards.size(), 1u);
    EXPECT_FALSE(results[0].cards[0].empty()) << "the sheet's card is scattered";
    EXPECT_GT(results[0].plantCount, 0);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(TerrainBake, BakedWaterPiecesMatchTheWholeWaterAndTheExtraPrints) {
    Project project;
    World world(project.paths);
    world.document.Replace(TestScene(false));
    const Terrain& t = world.document.scene.terrain;
    const BakedTerrain baked = BakeTerrain(world, t, {}, {}, {}, std::nullopt, std::nullopt, 1.0f);
    Geometry joined;
    ASSERT_FALSE(baked.waterPieces.empty());
    // Joining the pieces in the container's own order must give the whole water again. The
    // fingerprint covers the vertices in sequence, so a piece that was lost, repeated or moved
    // would change it.
    for (const auto& [key, piece] : baked.waterPieces) {
        ASSERT_TRUE(baked.waterPrints.contains(key));
        EXPECT_EQ(baked.waterPrints.at(key), GeometryFingerprint(piece));
        Append(joined, piece);
    }
    // With each piece's key found among the prints, equal sizes mean there are no prints for
    // sectors without water.
    EXPECT_EQ(baked.waterPrints.size(), baked.waterPieces.size());
    EXPECT_EQ(GeometryFingerprint(joined), GeometryFingerprint(baked.geometry.water));
    EXPECT_TRUE(ExtraPrints(Geometry{}, Geometry{}, 16.0f).empty());
    Geometry water;
    // All three corners lie between 0 and 2 m, which puts the triangle in sector (0, 0) of a 16 m
    // grid.
    water.Tri({1, 0, 1}, {2, 0, 1}, {1, 0, 2}, Color{1, 2, 3, 4});
    const SectorPrints onlyWater = ExtraPrints(Geometry{}, water, 16.0f);
    ContentHash h;
    h.Value(std::uint64_t{0}).Value(GeometryFingerprint(water));
    EXPECT_EQ(onlyWater.at({0, 0}), h.Finish()) << "a water-only sector hashes (0, its print)";
}

// Each edit of the series goes through the patch roads; after each the shown
// sectors, cards and water equal a fresh full bake of the same document.
TEST(TerrainPatch, PatchedStateEqualsAFreshBakeAfterEveryEdit) {
    Project project;
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 2, 64, 64});
    TerrainBed s(project.paths, TestScene(true), scheduler);
    Vector2 focus{0, 0};
    s.runtime.FocusPlants(focus.x, focus.y);
    s.world.RebuildTerrain();
    ASSERT_TRUE(s.runtime.render.published);
    // The starting point is compared too, so that a mismatch inside the loop can be blamed on the
    // edit and not on the first bake.
    ASSERT_EQ(PrintsOf(s.runtime.render),
              FreshBake(project.paths, s.world.document.scene, scheduler, focus));

    struct Edit {
        const char* name;
        std::function<void(Scene&)> change;
        bool background;  // samples unchanged: the background road takes it
    };
    const std::vector<Edit> edits = {
        {"height stroke", [](Scene& n) { n.terrain.Raise(8, -4, 5, 1.5f, {}); }, false},
        {"surface paint", [](Scene& n) { n.terrain.Paint(-12, 20, 4, 2, 1.0f, false, {}); }, false},
        {"coverage", [](Scene& n) { n.terrain.PaintSpecies(20, 20, 6, 0, 1.0f, true, {}); }, false},
        {"stroke into the lake", [](Scene& n) { n.terrain.Raise(-18, -18, 4, 3.0f, {}); }, false},
        {"object moved among plants", [](Scene& n) { n.objects[0].x = -2.0f; }, true},
    };
    // Runs on across the edits, so each one must add exactly one patch: two patches for one stroke
    // fail just as none does.
    std::uint64_t applied = 0;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // The edit is made on a copy and handed to the document, which gives it a new revision.
        // What is shown stays behind until one of the two roads below catches up.
        Scene next = s.world.document.scene;
        edit.change(next);
        ASSERT_TRUE(s.world.document.Apply(next));
        const std::uint64_t rebuilds = s.runtime.statistics.rebuilds;
        if (edit.background) {
            // The object's move leaves the terrain's samples alone, so the per-frame upkeep may
            // start a job and show the result later. The strokes change samples and are patched at
            // once by UpdateTerrain.
            s.runtime.KeepTerrainCurrent();
            EXPECT_TRUE(s.runtime.TerrainJobPending());
            Settle(s.runtime);
        } else {
            s.world.UpdateTerrain();
        }
        EXPECT_EQ(s.runtime.statistics.rebuilds, rebuilds) << "patched, not rebuilt";
        EXPECT_EQ(s.runtime.statistics.patchesApplied, ++applied);
        // The patch must also carry the new revision, or the next upkeep would take the shown
        // state for an old one.
        EXPECT_EQ(s.runtime.render.shown.revision, s.world.document.revision);
        EXPECT_EQ(PrintsOf(s.runtime.render),
                  FreshBake(project.paths, s.world.document.scene, scheduler, focus));
    }
    EXPECT_EQ(s.runtime.statistics.backgroundPatches, 1u);
    EXPECT_GT(s.runtime.statistics.sectorsPatched, 0u);

    // The focus moves by one plant cell: only the area's edges are scattered
    // again, in the background, and no sector is touched.
    focus = {32, 0};
    s.runtime.FocusPlants(focus.x, focus.y);
    // Read before the upkeep runs, so the check below compares against the count left by the edits
    // alone.
    const std::uint64_t sectors = s.runtime.statistics.sectorsPatched;
    s.runtime.KeepTerrainCurrent();
    Settle(s.runtime);
    EXPECT_EQ(s.runtime.statistics.backgroundPatches, 2u);
    EXPECT_EQ(s.runtime.statistics.sectorsPatched, sectors);
    EXPECT_EQ(s.runtime.statistics.patchesWithoutSectors, 3u) << "coverage, object, focus";
    EXPECT_EQ(PrintsOf(s.runtime.render),
              FreshBake(project.paths, s.world.document.scene, scheduler, focus));

    // Nothing changed: the next frame starts nothing.
    s.runtime.KeepTerrainCurrent();
    EXPECT_FALSE(s.runtime.TerrainJobPending());
}

// Above 513 samples a side the full-resolution detail area follows the focus;
// moving it re-meshes only the sectors along its old and new borders.
TEST(TerrainPatch, MovingTheDetailAreaEqualsAFreshBake) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "one thread only, and the 514-sample bakes are slow under ThreadSanitizer";
#endif
#endif
    Project project;
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 2, 64, 64});
    Scene scene;
    Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = t.depth = 1026.0f;
    // 514 is the first size above the limit of 513, and 1026 m over 513 intervals gives an even 2
    // m between samples. The smallest such map keeps the test quick.
    t.samples = 514;
    t.Fill(
        [](float x, float z) { return 8.0f * TerrainHeightfield::Noise(x * 0.02f, z * 0.02f, 3); });
    TerrainBed s(project.paths, scene, scheduler);
    s.world.RebuildTerrain();
    // Without a detail area the move below would have nothing to mesh again and the test would
    // show nothing.
    ASSERT_TRUE(s.runtime.TerrainDetailArea().has_value());
    const Vector2 focus{130.0f, -70.0f};
    s.runtime.FocusPlants(focus.x, focus.y);
    s.world.UpdateTerrain();
    // Still the single rebuild from the start: the focus move was handled as a patch.
    EXPECT_EQ(s.runtime.statistics.rebuilds, 1u);
    EXPECT_EQ(s.runtime.statistics.patchesApplied, 1u);
    EXPECT_GT(s.runtime.statistics.sectorsPatched, 0u);
    EXPECT_EQ(PrintsOf(s.runtime.render), FreshBake(project.paths, scene, scheduler, focus));
}

// The bake's parallel roads (cell bands, shading chunks, sector grouping) must
// give the very bytes of the one-thread walk, detail blocks and water included.
TEST(TerrainBake, ParallelBakeEqualsTheOneThreadBakeByteForByte) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the 520-sample bakes are slow under ThreadSanitizer";
#endif
#endif
    Project project;
    World world(project.paths);
    Scene scene;
    Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = t.depth = 1040.0f;
    t.samples = 520;
    t.Fill([](float x, float z) {
        return 8.0f * TerrainHeightfield::Noise(x * 0.02f, z * 0.02f, 3) - 2.0f;
    });
    WaterBody lake;
    lake.id = 1;
    lake.level = 0.5f;
    lake.outline = {{-300, -200}, {50, -250}, {120, 40}, {-80, 220}, {-320, 60}};
    t.bodies = {lake};
    // A grass whose cards the scatter writes beside the ground's work, sparse
    // enough to stay quick and still in many bands of rows.
    t.plantDensity = 0.02f;
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.sheet = "folhas.png";
    // The cast comes first so that the product is worked out in size_t; the grid needs all 520 *
    // 520 = 270400 values.
    grass.coverage = SharedGrid<float>(static_cast<std::size_t>(t.samples) * t.samples, 0.4f);
    t.species = {grass};
    scene.nextId = 2;
    world.document.Replace(scene);
    // A reference into the document, taken after Replace. Both bakes and the plain walk read this
    // one terrain, and nothing changes the document while it is in use.
    const Terrain& field = world.document.scene.terrain;
    const TerrainDetail detail{-100.0f, -60.0f, 180.0f, 150.0f};
    const std::vector<std::vector<PlantCard>> cards = {{PlantCard{0, 0, 0.5f, 1}}};
    // Compares bits and not values: 0 and -0 would differ here though they are equal as floats.
    // The results are wrapped in EXPECT_TRUE, so a failure does not try to print millions of
    // bytes.
    auto bytes = [](const Geometry& g) {
        const auto* b = reinterpret_cast<const unsigned char*>(g.vertices.data());
        return std::vector<unsigned char>(b, b + g.vertices.size() * sizeof(Vertex));
    };
    // Left without a scheduler, the bake stays on the calling thread and serves as the reference.
    // The second call differs in nothing but the four workers.
    BakedTerrain one = BakeTerrain(world, field, {}, cards, {}, std::nullopt, detail, 1.0f);
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 4, 64, 64});
    BakedTerrain many =
        BakeTerrain(world, field, {}, cards, {}, std::nullopt, detail, 1.0f, &scheduler);
    ASSERT_GT(one.geometry.ground.vertices.size(), 400000u) << "big enough to be split";
    ASSERT_FALSE(one.geometry.water.vertices.empty()) << "the lake has water";
    ASSERT_EQ(one.geometry.plantGeometry.size(), 1u);
    ASSERT_GT(one.geometry.plantGeometry[0].vertices.size(), 24000u) << "plants in many bands";
    EXPECT_TRUE(bytes(one.geometry.ground) == bytes(many.geometry.ground));
    EXPECT_TRUE(bytes(one.geometry.water) == bytes(many.geometry.water));
    EXPECT_TRUE(bytes(one.geometry.plantGeometry[0]) == bytes(many.geometry.plantGeometry[0]));
    EXPECT_EQ(one.geometry.plantCount, many.geometry.plantCount);
    EXPECT_EQ(one.waterPrints, many.waterPrints);
    // The plain road: every cell, then shading.
    Geometry ground;
    Geometry water;
    // The last cell index is one below the sample count: 520 samples a side enclose 519 cells.
    // Shading has to follow, since it works on the finished vertices.
    BuildTerrainCells(world, field, 0, 0, field.samples - 1, field.samples - 1, ground, water,
                      detail);
    ShadeTerrain(world, field, ground);
    EXPECT_TRUE(bytes(ground) == bytes(many.geometry.ground));
    // Grouping into sectors is split up as well, so its fingerprints and boxes are compared in
    // their own right; equal vertices alone would not prove them.
    PrepareBake(one.geometry);
    PrepareBake(many.geometry, &scheduler);
    EXPECT_EQ(one.geometry.groundPrepared.fingerprints, many.geometry.groundPrepared.fingerprints);
    EXPECT_EQ(one.geometry.waterPrepared.fingerprints, many.geometry.waterPrepared.fingerprints);
    // Equal sizes are asserted first. As at() throws for a missing key, the loop then proves that
    // both maps have the same sectors.
    ASSERT_EQ(one.geometry.groundPrepared.bounds.size(),
              many.geometry.groundPrepared.bounds.size());
    for (const auto& [key, box] : one.geometry.groundPrepared.bounds) {
        const BoundingBox& other = many.geometry.groundPrepared.bounds.at(key);
        EXPECT_TRUE(std::memcmp(&box, &other, sizeof(BoundingBox)) == 0);
    }
}

// Two changes that must not be patched, for different reasons: one touches too much of the map,
// the other alters a parameter behind the whole water. The rebuild counter goes from 1 to 2 and
// then 3, while no patch is counted.
TEST(TerrainPatch, SizeLimitAndChangedParametersFallBackToAFullBake) {
    Project project;
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 1, 64, 64});
    TerrainBed s(project.paths, TestScene(false), scheduler);
    s.world.RebuildTerrain();
    // A stroke over the whole map dirties more than half the sector grid.
    Scene next = s.world.document.scene;
    // The corners lie about 45.3 m from the centre (32 * 1.414), so a radius of 90 m leaves no
    // sector untouched.
    next.terrain.Raise(0, 0, 90, 1.0f, {});
    ASSERT_TRUE(s.world.document.Apply(next));
    s.world.UpdateTerrain();
    EXPECT_EQ(s.runtime.statistics.patchesApplied, 0u);
    EXPECT_EQ(s.runtime.statistics.rebuilds, 2u);
    // A changed water level is no patch either.
    next = s.world.document.scene;
    next.terrain.bodies[0].level = 0.4f;
    ASSERT_TRUE(s.world.document.Apply(next));
    // Asked directly, the patch road refuses and leaves the full bake to its caller, so the
    // counter moves only with the UpdateTerrain below.
    EXPECT_FALSE(s.runtime.PatchTerrain(s.runtime.RenderSource()));
    s.world.UpdateTerrain();
    EXPECT_EQ(s.runtime.statistics.rebuilds, 3u);
    EXPECT_EQ(PrintsOf(s.runtime.render),
              FreshBake(project.paths, s.world.document.scene, scheduler, {0, 0}));
}

// The map is replaced after a bake was requested and before its result could be pumped in. However
// far the job had come, the old map must not appear, and the refused result must also clear the
// pending request, or no later bake could start.
TEST(TerrainJobs, AResetDuringABakePublishesNothingAndTheNextFrameBakesAgain) {
    Project project;
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 2, 64, 64});
    TerrainBed s(project.paths, TestScene(false), scheduler);
    ASSERT_TRUE(s.runtime.RequestTerrainRebuild());
    Scene other = TestScene(false);
    other.terrain.bodies.clear();
    // The result is taken in by Settle on this same thread, so the reset is sure to come first
    // even when the job has already finished.
    s.world.document.Reset(other);
    Settle(s.runtime);
    EXPECT_FALSE(s.runtime.render.published);
    EXPECT_EQ(s.runtime.render.publishCount, 0u);
    s.runtime.KeepTerrainCurrent();
    EXPECT_TRUE(s.runtime.TerrainJobPending()) << "the dropped request no longer blocks";
    Settle(s.runtime);
    ASSERT_TRUE(s.runtime.render.published);
    EXPECT_EQ(s.runtime.render.shown.resetGeneration, s.world.document.resetGeneration);
    // The first scene had a lake and this one has none, so water left here would come from the
    // dropped bake.
    EXPECT_TRUE(s.runtime.render.waterMesh.sectors.empty()) << "the new map has no lake";
}

// Two patches of one edit race, with the order forced: the background job finishes first but waits
// to be pumped, and a synchronous patch is applied meanwhile. Its base has then moved on, so
// applying the waiting result as well would patch a state it was not computed from.
TEST(TerrainJobs, ABackgroundPatchAfterASynchronousOneIsDropped) {
    Project project;
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 2, 64, 64});
    TerrainBed s(project.paths, TestScene(false), scheduler);
    s.world.RebuildTerrain();
    Scene next = s.world.document.scene;
    next.objects[0].x = -3.0f;
    ASSERT_TRUE(s.world.document.Apply(next));
    // Taken once and used by both patches, so they carry the same revision and keys and differ
    // only in the base they started from.
    const DerivedSource source = s.runtime.RenderSource();
    ASSERT_TRUE(s.runtime.RequestTerrainPatch(source));
    // Wait until the job has handed its publication over.
    for (int i = 0; i < 20000 && scheduler.Metrics().publicationsPending == 0; ++i) {
        // Sleeps without pumping on purpose: a pump would take in the publication that has to stay
        // waiting.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(scheduler.Metrics().publicationsPending, 1u);
    // A synchronous patch of the same edit lands first.
    PatchInput input;
    // The input points into the live document and render state, which must stay unchanged until
    // the patch is computed and applied.
    input.terrain = &s.world.document.scene.terrain;
    input.resetGeneration = s.world.document.resetGeneration;
    input.exclusions = s.runtime.PlantExclusions();
    input.plantCards = &s.runtime.render.plantCards;
    input.plantModels = &s.runtime.render.plantModels;
    PatchResult result;
    ASSERT_TRUE(s.runtime.ComputePatch(s.runtime.Remembered(), input, result));
    ASSERT_TRUE(s.runtime.ApplyPatch(std::move(result), source, input.terrain));
    // Read after the synchronous patch. If the waiting one were applied too, this number and the
    // patch count would move once more.
    const std::uint64_t generation = s.runtime.Remembered().generation;
    Settle(s.runtime);
    EXPECT_FALSE(s.runtime.TerrainJobPending());
    EXPECT_EQ(s.runtime.statistics.backgroundPatches, 0u);
    EXPECT_EQ(s.runtime.statistics.patchesApplied, 1u);
    EXPECT_EQ(s.runtime.Remembered().generation, generation);
}

// Feeds empty geometry to a render state and varies only the source: world, reset generation and
// revision. The state follows world a at generation 3, revision 10. A full bake must come before
// any patch, another world or an older generation is refused, and so is a revision below the one
// shown. The worlds serve only as identities.
TEST(RenderState, SourceTestsRefuseAndCountStaleResults) {
    World a(ProjectPaths{});
    World b(ProjectPaths{});
    WorldRenderState r;
    r.followed = {&a, 3, 10};
    auto source = [](const World* w, std::uint64_t generation, std::uint64_t revision) {
        DerivedSource s;
        s.world = w;
        s.resetGeneration = generation;
        s.revision = revision;
        return s;
    };
    EXPECT_FALSE(r.PublishPatch(TerrainPatch{}, source(&a, 3, 10))) << "no full bake yet";
    EXPECT_FALSE(r.Publish(TerrainGeometry{}, source(&b, 3, 10))) << "another world";
    EXPECT_FALSE(r.Publish(TerrainGeometry{}, source(&a, 2, 10))) << "an older map";
    EXPECT_EQ(r.refusedCount, 3u);
    EXPECT_FALSE(r.published);
    ASSERT_TRUE(r.Publish(TerrainGeometry{}, source(&a, 3, 10)));
    const std::uint64_t waterGeneration = r.waterGeneration;
    EXPECT_FALSE(r.Publish(TerrainGeometry{}, source(&a, 3, 9))) << "older than what is shown";
    // The same revision may be published again; only 9, below the 10 already shown, was refused.
    EXPECT_TRUE(r.Publish(TerrainGeometry{}, source(&a, 3, 10)));
    EXPECT_EQ(r.waterGeneration, waterGeneration) << "the same water keeps its generation";
    EXPECT_FALSE(r.PublishPatch(TerrainPatch{}, source(&a, 3, 9)));
    TerrainPatch patch;
    patch.waterReplaced = true;
    EXPECT_TRUE(r.PublishPatch(std::move(patch), source(&a, 3, 11)));
    EXPECT_EQ(r.waterGeneration, waterGeneration + 1) << "replaced water always counts";
    // Accepted were two full bakes and the patch. The five refusals are the three before the first
    // bake and the two at revision 9.
    EXPECT_EQ(r.publishCount, 3u);
    EXPECT_EQ(r.refusedCount, 5u);
    EXPECT_EQ(r.PlantReach(0), 0.0f);
    // A release also forgets that there was a full bake, so a patch is refused again, even with a
    // newer revision, until Publish has run.
    r.Release();
    EXPECT_FALSE(r.published);
    EXPECT_FALSE(r.PublishPatch(TerrainPatch{}, source(&a, 3, 12)));
    EXPECT_TRUE(r.Publish(TerrainGeometry{}, source(&a, 3, 12)));
}

// KeepCopy reuses the kept terrain when nobody else holds it, which saves an allocation, and
// otherwise makes a new one. A job reading through its own shared pointer therefore goes on seeing
// the values it started with.
TEST(TerrainBake, KeepCopyNeverWritesATerrainSomeoneElseHolds) {
    Terrain source;
    source.width = 50.0f;
    auto kept = std::make_shared<Terrain>();
    Terrain* place = kept.get();
    KeepCopy(kept, source);
    EXPECT_EQ(kept.get(), place) << "sole owner: assigned in place";
    EXPECT_EQ(kept->width, 50.0f);
    std::shared_ptr<Terrain> job = kept;
    source.width = 60.0f;
    KeepCopy(kept, source);
    // The job still owns the old terrain, so its address can't have been given out again and a
    // different pointer really means a different object.
    EXPECT_NE(kept.get(), place);
    EXPECT_EQ(job->width, 50.0f) << "the job's terrain is untouched";
    EXPECT_EQ(kept->width, 60.0f);
}

// The plants' content key keeps its object exclusions from frame to frame.
// Whatever they are made of changes, in place (as a gesture moves objects,
// with no new document revision) or through the document, the key must be
// the one a fresh computation gives, and undoing the change gives back the
// first key.
TEST(TerrainKeys, PlantsKeyFollowsEveryChangeToTheExcludedObjects) {
    Project project;
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 1, 64, 64});
    Scene scene = TestScene(true);
    // A copy of the rock with its own id and the rock as parent, so the exclusions also depend on
    // a chain of two objects. In the table below o[0] is the rock and o[1] this child.
    SceneObject child = scene.objects[0];
    child.id = 5;  // 2 is the lake's
    child.parent = 1;
    child.x = 2.0f;
    child.z = 0.0f;
    scene.objects.push_back(child);
    // Set past the highest id used here, which is the 9 of the object that one of the changes
    // adds.
    scene.nextId = 10;
    TerrainBed s(project.paths, scene, scheduler);
    // Works the key out from current inputs, asking for the exclusions anew, and serves as the
    // answer the remembered key must match. It captures the bed by reference, so each call sees
    // the scene as it is then.
    const auto fresh = [&s] {
        return PlantsKey(s.world.document.scene.terrain, s.runtime.library.revision,
                         s.runtime.Samples().speciesHashes, s.runtime.PlantExclusions(),
                         s.runtime.plantFactor, s.runtime.PlantArea());
    };
    const std::uint64_t start = s.runtime.PlantsKey();
    ASSERT_EQ(start, fresh());
    ASSERT_EQ(s.runtime.RenderSource().plantsKey, start);
    // A full copy of the list, because the changes also add and remove objects; assigning it back
    // undoes any of them.
    const std::vector<SceneObject> before = s.world.document.scene.objects;
    struct InPlace {
        const char* what;
        std::function<void(std::vector<SceneObject>&)> change;
    };
    // Each entry alters one thing the exclusions are made of: place, height, turn, size, parent,
    // asset or the list's length. Parent 7 names no object in the scene, and neither does the
    // library have an asset called "nada".
    const InPlace changes[] = {
        {"moved", [](std::vector<SceneObject>& o) { o[0].x += 3.0f; }},
        {"raised", [](std::vector<SceneObject>& o) { o[0].y += 0.5f; }},
        {"turned", [](std::vector<SceneObject>& o) { o[0].yaw += 0.7f; }},
        {"tilted", [](std::vector<SceneObject>& o) { o[1].pitch += 0.4f; }},
        {"stretched", [](std::vector<SceneObject>& o) { o[0].scaleZ *= 2.0f; }},
        {"child moved", [](std::vector<SceneObject>& o) { o[1].z += 2.0f; }},
        {"unparented", [](std::vector<SceneObject>& o) { o[1].parent = 0; }},
        {"renumbered parent", [](std::vector<SceneObject>& o) { o[1].parent = 7; }},
        {"another asset", [](std::vector<SceneObject>& o) { o[0].asset = "nada"; }},
        {"removed", [](std::vector<SceneObject>& o) { o.pop_back(); }},
        {"added",
         [](std::vector<SceneObject>& o) {
             // Pushing a vector's own element is allowed even if the storage has to grow; the
             // reference is not used after that.
             o.push_back(o[0]);
             o.back().id = 9;
             o.back().x = -20.0f;
         }},
    };
    for (const InPlace& c : changes) {
        const std::uint64_t revision = s.world.document.revision;
        c.change(s.world.document.scene.objects);
        // Confirms that the change went past the document, so the revision gives the runtime no
        // hint that its remembered exclusions are out of date.
        ASSERT_EQ(s.world.document.revision, revision);
        // A remembered key that was not refreshed fails here; one refreshed from only some of its
        // inputs fails on the next line.
        EXPECT_NE(s.runtime.PlantsKey(), start) << c.what;
        EXPECT_EQ(s.runtime.PlantsKey(), fresh()) << c.what;
        s.world.document.scene.objects = before;
        EXPECT_EQ(s.runtime.PlantsKey(), start) << c.what << ", undone";
    }
    // The ground under the objects, through the document.
    Scene higher = s.world.document.scene;
    // The stroke is centred on the rock's own place at (10, 12), so the ground under an excluded
    // object rises.
    higher.terrain.Raise(10.0f, 12.0f, 6.0f, 2.0f, {});
    ASSERT_TRUE(s.world.document.Apply(higher));
    EXPECT_NE(s.runtime.PlantsKey(), start);
    EXPECT_EQ(s.runtime.PlantsKey(), fresh());
    // The library: a larger rock.
    const std::uint64_t onHigherGround = s.runtime.PlantsKey();
    s.runtime.library.entries[0].bounds.max.x = 4.0f;
    // The key is given the library's revision, so whoever edits an entry in place has to raise it
    // as well.
    ++s.runtime.library.revision;
    EXPECT_NE(s.runtime.PlantsKey(), onHigherGround);
    EXPECT_EQ(s.runtime.PlantsKey(), fresh());
}

// A terrain may arrive without heights, weights or coverage, and SyncTerrain then fills in the
// samples. That gives a new revision, yet the document must count as unsaved only if it did so
// before. Both starting states are tried, since always marking it saved or always unsaved would
// pass one of them.
TEST(TerrainUpkeep, FillingMissingHeightsKeepsTheDocumentsSavedState) {
    Project project;
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 1, 64, 64});
    for (const bool dirtyBefore : {false, true}) {
        SCOPED_TRACE(dirtyBefore ? "unsaved edits" : "clean");
        Scene scene = TestScene(false);
        scene.terrain.heights = SharedGrid<float>();
        scene.terrain.weights = {};
        scene.terrain.species[0].coverage = SharedGrid<float>();
        TerrainBed s(project.paths, scene, scheduler);
        if (dirtyBefore) {
            Scene next = s.world.document.scene;
            next.objects[0].x = 1.0f;
            ASSERT_TRUE(s.world.document.Apply(next));
        }
        ASSERT_EQ(s.world.document.Dirty(), dirtyBefore);
        const std::uint64_t revision = s.world.document.revision;
        s.world.SyncTerrain();
        // One height for each of the 33 x 33 samples, 1089 in all, and flat at zero: sample 100
        // stands for the rest.
        EXPECT_EQ(s.world.document.scene.terrain.heights.size(), 33u * 33u);
        EXPECT_EQ(s.world.document.scene.terrain.heights[100], 0.0f);
        EXPECT_EQ(s.world.document.revision, revision + 1);
        EXPECT_EQ(s.world.document.Dirty(), dirtyBefore)
            << "generated heights neither add nor hide an unsaved edit";
        EXPECT_TRUE(s.runtime.render.published);
    }
}

// Rules that note whether a job is inside them; swapping them must wait.
class SlowRules : public TerrainRules {
public:
    // The call count rises before the inside count falls, so from the moment a job enters, at
    // least one of the two is above zero. A thread polling both can't miss the visit. The 20 ms
    // pause gives the test time to swap the rules while the job is still in here.
    void BuildExtras(const TerrainBuilder&, Geometry&, Geometry&, Geometry&) const override {
        inside.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        calls.fetch_add(1);
        inside.fetch_sub(1);
    }
    // Mutable because BuildExtras is const, and atomic because a worker writes them while the test
    // thread reads.
    mutable std::atomic<int> inside{0};
    mutable std::atomic<int> calls{0};
};

// The world keeps a bare pointer to the rules, and a job may be calling through it when they are
// replaced. SetTerrainRules must therefore not return before that job has left, after which the
// owner may destroy them. The interrupted request is dropped, and the next upkeep bakes without
// rules.
TEST(TerrainJobs, ChangingTheTerrainRulesWaitsForRunningJobs) {
    Project project;
    jobs::Scheduler scheduler(jobs::SchedulerLimits{1, 2, 64, 64});
    TerrainBed s(project.paths, TestScene(false), scheduler);
    auto rules = std::make_unique<SlowRules>();
    s.world.SetTerrainRules(rules.get());
    ASSERT_TRUE(s.runtime.RequestTerrainRebuild());
    // Ends as soon as the job is inside the rules or has already been through, or after 20000
    // rounds. Swapping sooner could pass without ever testing the wait.
    for (int i = 0; i < 20000 && rules->inside.load() == 0 && rules->calls.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    s.world.SetTerrainRules(nullptr);
    EXPECT_EQ(rules->inside.load(), 0) << "no job is inside the old rules any more";
    // Copied out now, because the counters go away with the rules on the next line.
    const int calls = rules->calls.load();
    rules.reset();  // the module behind the rules goes
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(s.runtime.TerrainJobPending());
    s.runtime.KeepTerrainCurrent();
    Settle(s.runtime);
    EXPECT_TRUE(s.runtime.render.published);
    EXPECT_EQ(s.world.GetTerrainRules(), nullptr);
}

// Loads twice under unchanged names and reads the log to see whether files were touched. The layer
// map does not exist, so a second attempt to read it would be reported again. With no window open
// every texture id stays 0, while the work done on the processor, cutting cards and reducing the
// sky, still has to happen.
TEST(TerrainLoaders, NamesAreComparedBeforeAnyFileIsReadAndNoTextureWithoutAWindow) {
    Project project;
    WorldRenderState r;
    Terrain t = TestScene(false).terrain;
    t.layers.resize(4);
    for (auto& layer : t.layers) layer.maps = {"falta.png", "", "", ""};
    testing::internal::CaptureStdout();
    r.LoadSurfaces(t, project.paths.Terrain());
    const std::string first = testing::internal::GetCapturedStdout();
    EXPECT_NE(first.find("TERRAIN: "), std::string::npos) << first;
    EXPECT_EQ(r.layerColour[0].id, 0u);
    // A negative x marks a layer without an average colour.
    EXPECT_EQ(r.layerAverage[0].x, -1.0f);
    // Takes effect with the second load: slots 2 and 3 then have no layer, and a colour left in
    // one of them has to be cleared.
    t.layers.resize(2);
    ASSERT_EQ(r.plantCards.size(), 1u);
    EXPECT_EQ(r.plantCards[0].size(), 1u) << "cards are cut without a window";
    EXPECT_EQ(r.plantTextures[0].id, 0u);
    EXPECT_EQ(r.waterMap.id, 0u);
    EXPECT_FALSE(r.uniformWaterOnly);
    EXPECT_EQ(r.uniformWaterLevel, -1000.0f) << "the lake has an outline";
    // A false colour is planted so that the check below can tell a slot that was reset from one
    // that was never written.
    r.layerAverage[2] = {0, 0, 0};
    testing::internal::CaptureStdout();
    r.LoadSurfaces(t, project.paths.Terrain());
    // Only the sheet is read again: its texture could not be made without a window.
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("TERRAIN: "), std::string::npos)
        << "unchanged names read no file";
    EXPECT_EQ(r.layerAverage[2].x, -1.0f) << "a slot left without layer has no colour";
    testing::internal::CaptureStdout();
    r.SyncSky("ceu.hdr", project.paths.Terrain());
    r.SyncSky("ceu.hdr", project.paths.Terrain());
    const std::string sky = testing::internal::GetCapturedStdout();
    // The first and last match coincide if the text appears once, but also if it is missing
    // altogether; the next line rules that out.
    EXPECT_EQ(sky.find("SKYBOX: "), sky.rfind("SKYBOX: ")) << "the same sky is read once";
    EXPECT_NE(sky.find("SKYBOX: "), std::string::npos);
    // The name is remembered although the file could not be read, which is what stops the second
    // call from trying again.
    EXPECT_EQ(r.loadedSky, "ceu.hdr");
    EXPECT_TRUE(r.skyLow.texels.empty());
    r.SyncSky("folhas.png", project.paths.Terrain());
    EXPECT_TRUE(r.skyLow.Usable()) << "panoramas are reduced without a window";
    EXPECT_EQ(r.skyHigh.width, 512);
    EXPECT_EQ(r.sky.id, 0u);
}

// Writes an RGBA file of a single colour, going through the four channels with i % 4. It returns
// nothing because ASSERT_TRUE needs a void function; a failure leaves this helper, not the test
// that called it.
void WriteSolid(const std::filesystem::path& file, int w, int h, std::array<unsigned char, 4> c) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = c[i % 4];
    Image image{pixels.data(), w, h, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    ASSERT_TRUE(SaveImageFile(image, file.string().c_str()));
}

// Cards cut from a wide or tall sheet keep the plants' proportions in pixels:
// the loaded cards carry the sheet's aspect and the scatter sizes them by it.
TEST(TerrainLoaders, CardsOfAnOblongSheetKeepThePlantsProportions) {
    Project project;
    // One sheet twice as wide as tall, aspect 2, and one three times as tall as wide, aspect 1/3,
    // so a swapped division can't pass.
    for (const auto& [w, h] : {std::pair{32, 16}, std::pair{16, 48}}) {
        WriteSolid(project.paths.Terrain() / "oblonga.png", w, h, {40, 160, 40, 255});
        Terrain t = TestScene(false).terrain;
        t.species[0].sheet = "oblonga.png";
        // New for each size: the file name stays the same, and a state that had loaded it before
        // could keep the earlier cards.
        WorldRenderState r;
        r.LoadSurfaces(t, project.paths.Terrain());
        ASSERT_EQ(r.plantCards.size(), 1u);
        ASSERT_EQ(r.plantCards[0].size(), 1u);
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        EXPECT_EQ(r.plantCards[0][0].sheetAspect, aspect);
        const PlantScatter s = ScatterPlantCards(
            t, [](float, float) { return 0.0f; }, {}, r.plantCards, nullptr, 1.0f);
        ASSERT_FALSE(s.cards[0].vertices.empty());
        // Corners 0 and 1 span the first plane's width, corner 2 stands above 1.
        const Vertex* card = s.cards[0].vertices.data();
        // Measured along the ground in x and z, so the way the card is turned about the vertical
        // does not matter.
        const float width = std::hypot(card[1].position.x - card[0].position.x,
                                       card[1].position.z - card[0].position.z);
        EXPECT_NEAR(width / (card[2].position.y - card[1].position.y), aspect, 1e-4f) << w;
        r.Release();
    }
}

// Closed window: the maps are read and checked, no texture is made. Opened:
// what could not be made before (the sheet, the water map) is made on the
// next call with unchanged names, the rest once their names are loaded again.
TEST(TerrainLoaders, TexturesAreMadeOnlyWhileTheWindowIsOpen) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "Mesa's rasteriser threads are not instrumented";
#endif
#endif
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
    // The first half depends on no window being open yet, so a window left over from another test
    // is caught here.
    ASSERT_FALSE(platform::WindowReady());
    Project project;
    const std::filesystem::path folder = project.paths.Terrain();
    WriteSolid(folder / "grama.png", 8, 4, {255, 188, 0, 255});
    WriteSolid(folder / "relevo.png", 8, 4, {100, 150, 255, 255});
    WriteSolid(folder / "aspereza.png", 4, 2, {60, 0, 0, 255});
    WriteSolid(folder / "agua.png", 4, 4, {20, 60, 90, 255});
    Terrain t = TestScene(false).terrain;
    // The first map makes the colour texture, the next two are packed into one data texture. They
    // differ in size, 8 x 4 and 4 x 2, and the packed texture must take the larger.
    t.layers[0].maps = {"grama.png", "relevo.png", "aspereza.png", ""};
    t.bodies[0].maps = {"agua.png", "", "", ""};
    WaterBody pond = t.bodies[0];
    pond.id = 3;
    t.bodies.push_back(pond);  // same names: one shared set

    WorldRenderState r;
    testing::internal::CaptureStdout();
    r.LoadSurfaces(t, folder);
    r.SyncSky("folhas.png", folder);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("TERRAIN: "), std::string::npos)
        << "every map was read";
    EXPECT_EQ(r.layerColour[0].id, 0u);
    EXPECT_EQ(r.layerAverage[0].x, -1.0f) << "no average without an upload";
    EXPECT_EQ(r.layerData[0].id, 0u);
    ASSERT_EQ(r.waterSets.size(), 1u);
    EXPECT_EQ(r.waterSetOf[1], 0);
    EXPECT_EQ(r.waterSets[0].colour.id, 0u);
    ASSERT_EQ(r.plantCards.size(), 1u);
    EXPECT_EQ(r.plantCards[0].size(), 1u);
    EXPECT_EQ(r.plantTextures[0].id, 0u);
    EXPECT_EQ(r.waterMap.id, 0u);
    EXPECT_EQ(r.sky.id, 0u);
    EXPECT_TRUE(r.skyLow.Usable());

    // The flag has to be asked for before the window is opened.
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    ASSERT_TRUE(platform::OpenAppWindow(32, 32, "carregadores"));
    {
        // The inner block closes the graphics scope before the window goes away.
        DeviceScope scope(Device::Graphics);
        r.LoadSurfaces(t, folder);
        r.SyncSky("folhas.png", folder);
        EXPECT_EQ(r.layerColour[0].id, 0u) << "unchanged layer names load nothing";
        EXPECT_EQ(r.waterSets[0].colour.id, 0u) << "the set is carried over by its names";
        EXPECT_EQ(r.sky.id, 0u) << "the same sky is not read again";
        // A reference into the state, good only until the Release further down.
        const Texture& sheet = r.plantTextures[0];
        EXPECT_NE(sheet.id, 0u) << "a sheet without a texture is made again";
        EXPECT_EQ(sheet.width, 16);
        EXPECT_EQ(sheet.height, 16);
        EXPECT_EQ(sheet.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        EXPECT_EQ(sheet.mipmaps, 5) << "16, 8, 4, 2 and 1 texels";
        // Swaying cards pass through edge-on: no anisotropic footprint to walk.
        EXPECT_EQ(rhi::SamplerAnisotropy(sheet.id), 1.0f);
        EXPECT_NE(r.waterMap.id, 0u) << "the same key builds the map once a window is open";
        EXPECT_EQ(r.waterMap.width, 256);
        EXPECT_EQ(r.waterMap.height, 256);
        EXPECT_EQ(r.waterMap.format, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
        EXPECT_EQ(r.waterMap.mipmaps, 1);

        // Everything loads again after a release, now with textures.
        r.Release();
        r.LoadSurfaces(t, folder);
        r.SyncSky("folhas.png", folder);
        const Texture& colour = r.layerColour[0];
        EXPECT_NE(colour.id, 0u);
        EXPECT_EQ(colour.width, 8);
        EXPECT_EQ(colour.height, 4);
        EXPECT_EQ(colour.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        EXPECT_EQ(colour.mipmaps, 4) << "8 x 4 down to 1 x 1";
        EXPECT_EQ(rhi::SamplerAnisotropy(colour.id), 8.0f) << "the ground keeps its anisotropy";
        // The 1 x 1 level of a solid map is its colour, made linear.
        EXPECT_FLOAT_EQ(r.layerAverage[0].x, 1.0f);
        // Green 188 is 0.737 of full scale, and the sRGB curve turns that into ((0.737 + 0.055) /
        // 1.055) ^ 2.4, about 0.503. Red and blue sit at the ends of the curve and come out as
        // exactly 1 and 0.
        EXPECT_NEAR(r.layerAverage[0].y, 0.5029f, 0.002f);
        EXPECT_FLOAT_EQ(r.layerAverage[0].z, 0.0f);
        const Texture& data = r.layerData[0];
        EXPECT_NE(data.id, 0u);
        EXPECT_EQ(data.width, 8) << "the largest data map's size";
        EXPECT_EQ(data.height, 4);
        EXPECT_EQ(data.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        EXPECT_EQ(data.mipmaps, 4);
        EXPECT_EQ(r.layerColour[1].id, 0u) << "a layer without maps gets no texture";
        ASSERT_EQ(r.waterSets.size(), 1u);
        EXPECT_NE(r.waterSets[0].colour.id, 0u);
        EXPECT_EQ(r.waterSets[0].colour.width, 4);
        EXPECT_EQ(r.waterSets[0].data.id, 0u) << "a body without data maps has no packed texture";
        EXPECT_NE(r.sky.id, 0u);
        EXPECT_EQ(r.sky.width, 16);
        EXPECT_GT(r.sky.mipmaps, 1);
        EXPECT_NE(r.plantTextures[0].id, 0u);
        EXPECT_NE(r.waterMap.id, 0u);
        // Textures are given back while the window and its device still exist, and the ids return
        // to 0, the mark for no texture.
        r.Release();
        EXPECT_EQ(r.layerColour[0].id, 0u);
        EXPECT_EQ(r.sky.id, 0u);
        scope.Close();
    }
    platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::core
