// The viewport grid's cache: it builds again exactly when something the grid
// is built from changes (the camera and orbit, the view height, the
// simplification switch, the terrain's extent, resolution and heights, the
// world's terrain rules, the map), never otherwise, and what it hands out is
// always what a fresh BuildGrid gives, through a terrain stroke, its undo and
// its redo.

#include "studio/viewport/overlay_grid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/game_module.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/terrain/terrain_brush.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// An 88 m map of 177 samples a side with a gentle swell, so the grid follows
// the ground with more than the ends of each line.
qc::Scene SwellScene(const std::string& name) {
    qc::Scene scene = qc::BlankScene(name, 88.0f, 88.0f, false);
    qc::Terrain& t = scene.terrain;
    t.legacyField = false;
    // 177 samples over 88 m put one every half metre (88 / 176). The count is set before Fill so
    // that the swell is taken at this resolution.
    t.samples = 177;
    t.Fill([](float x, float z) { return 2.0f * std::sin(0.15f * x) * std::cos(0.11f * z); });
    return scene;
}

// A baseline of its own, so a grid over a terrain without samples shows
// whether the rules were consulted.
class SlopeRules : public qc::TerrainRules {
public:
    // Depends on x so that it cannot be mistaken for flat ground: at x 4 it gives 1.
    float BaselineHeight(float x, float) const override { return 0.25f * x; }
};

// Stricter than ==, which takes 0 and -0 as equal and a NaN as different from itself. A reused
// grid has to be identical, not just close.
bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Empty when the two are the same segment for segment and bit for bit; else
// where they first differ.
std::string Difference(const std::vector<GridSegment>& got, const std::vector<GridSegment>& want) {
    // Checked first, since the loop below indexes want by the length of got.
    if (got.size() != want.size()) {
        return std::to_string(got.size()) + " segmentos em vez de " + std::to_string(want.size());
    }
    // Alpha is compared too, so a line that differs in its fade alone counts as a difference.
    auto colour = [](Color a, Color b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    for (std::size_t i = 0; i < got.size(); ++i) {
        const GridSegment& g = got[i];
        const GridSegment& w = want[i];
        const bool same =
            SameBits(g.a.x, w.a.x) && SameBits(g.a.y, w.a.y) && SameBits(g.a.z, w.a.z) &&
            SameBits(g.b.x, w.b.x) && SameBits(g.b.y, w.b.y) && SameBits(g.b.z, w.b.z) &&
            SameBits(g.width, w.width) && colour(g.colorA, w.colorA) && colour(g.colorB, w.colorB);
        if (!same) return "o segmento " + std::to_string(i) + " difere";
    }
    return "";
}

// Public, so that the table of changes below can reach it.
class GridCacheTest : public ::testing::Test {
public:
    GridCacheTest() : world(test::ScratchPaths(dir)) {
        world.document.Reset(SwellScene("Ondas"));
        // The camera stands 30 units from this target, since 18 and 24 are the short sides of a
        // right triangle with 30 as the long one, in agreement with orbitDistance.
        grid.target = {0.0f, 0.0f, 0.0f};
        grid.orbitDistance = 30.0f;
        grid.camera.position = {0.0f, 18.0f, 24.0f};
        grid.camera.target = grid.target;
        grid.camera.up = {0.0f, 1.0f, 0.0f};
        grid.camera.fovy = 45.0f;
        grid.viewHeight = 720;
    }

    const qc::Terrain& Terrain() const { return world.document.scene.terrain; }

    // The cached grid of this frame, with whether it was built for it.
    const std::vector<GridSegment>& Frame(bool& built) {
        // Zeroed just before the request, so a count above zero afterwards means that this very
        // call built the grid. There is no need to ask the cache itself.
        heightCalls = 0;
        // The result refers to the cache's own segments, and a later Frame may overwrite them.
        // Tests that compare across frames take a copy.
        const std::vector<GridSegment>& s =
            cache.Segments(grid, Terrain(), world.GetTerrainRules(), height);
        built = heightCalls > 0;
        return s;
    }

    // Asks the world for heights directly instead of through the counting function, so making the
    // reference grid leaves heightCalls and the cache untouched.
    std::vector<GridSegment> Fresh() const {
        return BuildGrid(grid, Terrain(), [this](float x, float z) { return world.Height(x, z); });
    }

    test::TempDir dir;
    qc::World world;
    GridParameters grid;
    // Kept for the whole test, so a frame is judged against the state left by the frame before it.
    GridCache cache;
    long heightCalls = 0;
    // Counts its calls: only a build asks the ground for heights.
    std::function<float(float, float)> height = [this](float x, float z) {
        ++heightCalls;
        return world.Height(x, z);
    };
};

TEST_F(GridCacheTest, BuildsAgainOnEachChangeOfWhatTheGridReadsAndOnlyThen) {
    // Lives in the test body while world belongs to the fixture and lasts longer, so the pointer
    // handed to world has to be taken back before the test ends.
    SlopeRules rules;
    // The changes pile up on one fixture, so the order of the entries matters. Going back to an
    // earlier state, as with the projection or the simplified grid, still builds, because the
    // frame in between replaced what was cached.
    struct Case {
        const char* what;
        std::function<void(GridCacheTest&)> change;
        bool builds;
    } cases[] = {
        {"nada", [](GridCacheTest&) {}, false},
        {"a camera orbita",
         [](GridCacheTest& f) {
             // Nearly the same distance from the target as before (14, 18 and 19.5 give about 30),
             // so the direction alone has to trigger the build.
             f.grid.camera.position = {14.0f, 18.0f, 19.5f};
         },
         true},
        {"o alvo da camera",
         [](GridCacheTest& f) {
             f.grid.camera.target = {0.5f, 0.0f, 0.0f};
         },
         true},
        {"o alto da camera",
         [](GridCacheTest& f) {
             f.grid.camera.up = {0.0f, 1.0f, 0.1f};
         },
         true},
        {"o campo de visao", [](GridCacheTest& f) { f.grid.camera.fovy = 60.0f; }, true},
        {"a projecao", [](GridCacheTest& f) { f.grid.camera.projection = CAMERA_ORTHOGRAPHIC; },
         true},
        {"a projecao de volta",
         [](GridCacheTest& f) { f.grid.camera.projection = CAMERA_PERSPECTIVE; }, true},
        {"o alvo da orbita",
         [](GridCacheTest& f) {
             f.grid.target = {3.0f, 0.0f, -2.0f};
         },
         true},
        {"a distancia da orbita", [](GridCacheTest& f) { f.grid.orbitDistance = 12.0f; }, true},
        {"a altura da vista", [](GridCacheTest& f) { f.grid.viewHeight = 1080; }, true},
        {"a grade completa", [](GridCacheTest& f) { f.grid.simplify = false; }, true},
        {"a grade simplificada", [](GridCacheTest& f) { f.grid.simplify = true; }, true},
        {"um objeto novo",
         [](GridCacheTest& f) {
             // Adding an object edits the document but nothing the grid reads, so a rebuild on
             // just any document edit would fail here.
             qc::SceneObject o;
             o.asset = "caixa";
             o.name = "Caixa";
             ASSERT_NE(f.world.document.Add(o), 0);
         },
         false},
        {"a faixa de alturas",
         [](GridCacheTest& f) { f.world.document.scene.terrain.maxHeight = 40.0f; }, false},
        {"uma copia do mesmo terreno",
         [](GridCacheTest& f) {
             // Copying the scene out and back leaves the same terrain values in place, so no build
             // is due.
             qc::Scene copy = f.world.document.scene;
             f.world.document.scene = copy;
         },
         false},
        {"a largura", [](GridCacheTest& f) { f.world.document.scene.terrain.width = 96.0f; }, true},
        {"a profundidade", [](GridCacheTest& f) { f.world.document.scene.terrain.depth = 80.0f; },
         true},
        {"o centro em x", [](GridCacheTest& f) { f.world.document.scene.terrain.originX = 4.0f; },
         true},
        {"o centro em z", [](GridCacheTest& f) { f.world.document.scene.terrain.originZ = -6.0f; },
         true},
        {"a resolucao",
         [](GridCacheTest& f) { ASSERT_TRUE(f.world.document.scene.terrain.SetResolution(89)); },
         true},
        {"o campo antigo",
         [](GridCacheTest& f) { f.world.document.scene.terrain.legacyField = true; }, true},
        {"um pincel de relevo",
         [](GridCacheTest& f) { f.world.document.scene.terrain.Raise(0.0f, 0.0f, 6.0f, 1.5f, {}); },
         true},
        {"alturas trocadas sem nova revisao",
         [](GridCacheTest& f) {
             qc::Terrain& t = f.world.document.scene.terrain;
             // The terrain has 89 samples a side by now, 7921 in all, and index 3960 is the middle
             // one. Its height changes while the revision is left alone, so a cache that trusted
             // the revision would hand out the old grid.
             std::vector<float> h = t.heights.ToVector();
             h[h.size() / 2] += 3.0f;
             t.heights.assign(h);
         },
         true},
        {"alturas editadas no lugar sem nova revisao",
         [](GridCacheTest& f) {
             qc::Terrain& t = f.world.document.scene.terrain;
             // The same demand for a write of one sample in place, where the heights are not
             // reassigned as a whole.
             t.heights.Set(t.heights.size() / 2 + 7, -2.0f);
         },
         true},
        {"so a revisao", [](GridCacheTest& f) { f.world.document.scene.terrain.AdvanceRevision(); },
         true},
        {"outro mapa", [](GridCacheTest& f) { f.world.document.Reset(SwellScene("Outro")); }, true},
        {"um terreno sem amostras",
         [](GridCacheTest& f) { f.world.document.scene.terrain.heights.clear(); }, true},
        {"regras de terreno", [&rules](GridCacheTest& f) { f.world.SetTerrainRules(&rules); },
         true},
        {"sem regras de terreno", [](GridCacheTest& f) { f.world.SetTerrainRules(nullptr); }, true},
    };
    bool built = false;
    // The cache starts empty, so this frame must build. It also gives the first entry, which
    // changes nothing, something to reuse.
    Frame(built);
    ASSERT_TRUE(built);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        // Compared with a fresh grid even where no build is expected, which proves that skipping
        // it was right and not merely that it was skipped.
        const std::vector<GridSegment>& segments = Frame(built);
        EXPECT_EQ(built, c.builds);
        EXPECT_EQ(Difference(segments, Fresh()), "");
        // The next frame with nothing changed reuses it.
        const std::vector<GridSegment>& again = Frame(built);
        // The second request with the same state must not ask for a single height. Without this
        // check, a cache that rebuilt each time would pass every entry that expects a build.
        EXPECT_FALSE(built);
        EXPECT_EQ(Difference(again, Fresh()), "");
    }
    // The rules were seen: over a terrain without samples they lift the grid.
    world.SetTerrainRules(&rules);
    // Taken as a copy, because the frame after the rules are removed may overwrite the cache's
    // segments. The terrain has no samples left at this point, so the baseline decides the
    // heights.
    const std::vector<GridSegment> lifted = Frame(built);
    // Also ends the world's hold on rules before that object goes out of scope.
    world.SetTerrainRules(nullptr);
    const std::vector<GridSegment>& flat = Frame(built);
    EXPECT_NE(Difference(lifted, flat), "");
}

TEST_F(GridCacheTest, AStrokeItsUndoAndItsRedoDrawWhatAFreshGridWould) {
    TerrainBrushController brush;
    const TerrainEffects effects;
    BrushSettings b;
    b.tool = static_cast<int>(ReliefTool::Raise);
    b.radius = 6.0f;
    b.strength = 1.0f;
    bool built = false;
    // A copy, since it is compared again after the stroke and after the undo, many frames later.
    const std::vector<GridSegment> before = Frame(built);
    ASSERT_TRUE(built);
    ASSERT_FALSE(before.empty());

    brush.Begin(world.document, b, {2.0f, 0.0f, 1.0f}, effects);
    // The brush stays on one spot, yet each step raises the ground further, so each needs a build
    // of its own. The second Frame in a step finds nothing new and must reuse the grid.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        brush.Apply(world.document, b, {2.0f, 0.0f, 1.0f}, 0.05f, false, effects);
        const std::vector<GridSegment>& s = Frame(built);
        EXPECT_TRUE(built);
        EXPECT_EQ(Difference(s, Fresh()), "");
        Frame(built);
        EXPECT_FALSE(built);
    }
    brush.End(world.document, effects);
    // Copied for the comparison after the redo. Whether this frame builds is left open; what
    // counts is that it equals a fresh grid and that the stroke left a mark.
    const std::vector<GridSegment> stroked = Frame(built);
    EXPECT_EQ(Difference(stroked, Fresh()), "");
    EXPECT_NE(Difference(stroked, before), "");

    // Undo changes the heights without a brush step, and the cache has to notice that as well.
    ASSERT_TRUE(world.document.Undo());
    const std::vector<GridSegment>& undone = Frame(built);
    EXPECT_TRUE(built);
    EXPECT_EQ(Difference(undone, Fresh()), "");
    // Bit for bit, so undo has to restore the exact heights from before the stroke, not values
    // worked out by lowering the ground again.
    EXPECT_EQ(Difference(undone, before), "");

    ASSERT_TRUE(world.document.Redo());
    const std::vector<GridSegment>& redone = Frame(built);
    EXPECT_TRUE(built);
    EXPECT_EQ(Difference(redone, Fresh()), "");
    // Redo must likewise land on the very heights the stroke ended with, with the grid rebuilt
    // from them rather than left at the undone state.
    EXPECT_EQ(Difference(redone, stroked), "");
}

}  // namespace
}  // namespace quorin::editor
