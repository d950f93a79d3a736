// The terrain brush stroke without a window: the frame formula of the relief
// brushes, the time step's limits, Flatten's target, the erosion seeds, the
// world following the stroke, the one-step edit, the radius steps, entering
// the terrain mode, and the ramp and water-level gestures with their messages.

#include "studio/terrain/terrain_brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/foundation/libm.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// An 88 m map of 177 samples a side, flat at `height`.
qc::Scene ReliefScene(float height = 0.0f) {
    qc::Scene scene = qc::BlankScene("Relevo", 88.0f, 88.0f, false);
    qc::Terrain& t = scene.terrain;
    t.width = t.depth = 88.0f;
    // 177 samples leave 176 gaps over 88 m, so the spacing is 0.5 m. The odd count also puts one
    // sample exactly at the origin, where these tests press the brush and read the result.
    t.samples = 177;
    t.legacyField = false;
    t.minHeight = -12.0f;
    t.maxHeight = 30.0f;
    t.heights = std::vector<float>(177u * 177u, height);
    // No weights are stored at the start, so the painting test can tell that a material stroke
    // made them.
    t.weights.clear();
    t.AdvanceRevision();
    return scene;
}

// Heights lie row after row, so for 177 samples the centre is 88 x 177 + 88 = 15664. Only an odd
// side has a sample at the exact middle.
std::size_t Centre(const qc::Terrain& t) {
    const std::size_t n = static_cast<std::size_t>(t.samples);
    return (n / 2) * n + n / 2;
}

// Mode 0 selects the relief tools. Modes 1 and 2, set by hand in later tests, paint materials and
// plants with the same radius and strength.
BrushSettings Relief(ReliefTool tool, float strength = 1.0f) {
    BrushSettings b;
    b.mode = 0;
    b.tool = static_cast<int>(tool);
    b.radius = 4.0f;
    b.strength = strength;
    return b;
}

// GoogleTest builds a new fixture for each test, so the controller's open stroke and erosion count
// never leak from one test to the next. The effects start with no callbacks set, so strokes must
// also work without them.
class BrushTest : public ::testing::Test {
protected:
    BrushTest() { document.Reset(ReliefScene()); }
    // Reads the stored sample directly, without interpolation, so that results can be compared
    // exactly.
    float CentreHeight() const {
        return document.scene.terrain.heights[Centre(document.scene.terrain)];
    }
    qc::SceneDocument document;
    TerrainBrushController brush;
    TerrainEffects effects;
};

TEST_F(BrushTest, RaiseAddsTheRateAtTheCentreAndTheTimeStepIsHeldToATenth) {
    struct Case {
        float dt;
        float expected;  // centre gain in metres
    } cases[] = {
        {0.1f, 1.4f},   // a 42 m range at full strength: 42 x 0.1 / 3
        {0.5f, 1.4f},   // counted as 0.1 s
        {-1.0f, 0.0f},  // counted as no time
        {0.0f, 0.0f},  {0.05f, 0.7f},
    };
    for (const Case& c : cases) {
        // Each case starts from flat ground again, otherwise the gains would add up. For 0.05 s
        // the gain is 42 x 0.05 / 3 = 0.7 m.
        document.Reset(ReliefScene());
        brush.Begin(document, Relief(ReliefTool::Raise), {0, 0, 0}, effects);
        brush.Apply(document, Relief(ReliefTool::Raise), {0, 0, 0}, c.dt, false, effects);
        EXPECT_NEAR(CentreHeight(), c.expected, 1e-5f) << c.dt;
        // Nothing near the centre rose more than the centre.
        for (float h : document.scene.terrain.heights) EXPECT_LE(h, CentreHeight() + 1e-6f);
        // The stroke has to be closed before the next case, because a Begin during an open stroke
        // keeps the earlier start.
        brush.End(document, effects);
    }
}

// The expected value repeats the brush's arithmetic in the same order, since float results depend
// on it: strength times step first, then the range, then the division by 3. Regrouping the terms
// here or in the brush can change the last bit and fail the exact comparison.
TEST_F(BrushTest, SixFramesOfASixtiethMatchTheFormulaFloatForFloat) {
    BrushSettings b = Relief(ReliefTool::Raise, 0.5f);
    brush.Begin(document, b, {0, 0, 0}, effects);
    float expected = 0.0f;
    const float dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 6; ++frame) {
        brush.Apply(document, b, {0, 0, 0}, dt, false, effects);
        // At 1/60 s neither limit takes effect; the clamp is there to mirror the whole formula.
        // Each frame adds 42 x (0.5 / 60) / 3, about 0.117 m, so six frames reach about 0.7 m.
        const float step = std::min(std::max(dt, 0.0f), 0.1f);
        const float work = b.strength * step;
        const float rate = std::max(4.0f, 30.0f - -12.0f) * work / 3.0f;
        expected = 1.0f * rate + expected;  // the centre's weight is 1
        // The height is held to the map's range after every frame, not once at the end of the
        // stroke.
        expected = std::min(std::max(expected, -12.0f), 30.0f);
    }
    EXPECT_EQ(CentreHeight(), expected);
    // Shift lowers by the same amounts.
    brush.Apply(document, b, {0, 0, 0}, dt, true, effects);
    // One inverted frame takes the centre from about 0.7 m back to about 0.583 m.
    const float rate = 42.0f * (0.5f * dt) / 3.0f;
    EXPECT_EQ(CentreHeight(), -rate + expected);
    // A terrain whose range is under 4 m still moves 4 x work / 3 a frame.
    qc::Scene narrow = ReliefScene();
    // The range is only 2 m here, so the floor of 4 m sets the speed: 4 x 0.05 / 3 is about 0.067
    // m, where the bare range would give half of that.
    narrow.terrain.minHeight = -1.0f;
    narrow.terrain.maxHeight = 1.0f;
    document.Reset(narrow);
    brush.Begin(document, b, {0, 0, 0}, effects);
    brush.Apply(document, b, {0, 0, 0}, 0.1f, false, effects);
    EXPECT_NEAR(CentreHeight(), 4.0f * 0.05f / 3.0f, 1e-6f);
}

TEST_F(BrushTest, FlattenPullsTowardsTheHeightUnderTheFirstPress) {
    qc::Scene scene = ReliefScene();
    // A slope along x: the press at x = -10 is 5 m up.
    const int n = scene.terrain.samples;
    // Row i runs along z and column j along x, so every row holds the same slope.
    std::vector<float> h(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Column 68 lies at x = -10 and gets 5 m; column 108 lies at x = 10 and gets -5 m. The
            // brush therefore has to lift the ground by 10 m to reach the first press's height.
            const float x = -44.0f + static_cast<float>(j) * 0.5f;
            h[static_cast<std::size_t>(i * n + j)] = -x / 2.0f;
        }
    }
    scene.terrain.heights = h;
    document.Reset(scene);
    BrushSettings b = Relief(ReliefTool::Flatten);
    // Begin fixes the target from the press point. The Apply calls below use another point, which
    // must not change that target.
    brush.Begin(document, b, {-10.0f, 0.0f, 0.0f}, effects);
    EXPECT_FLOAT_EQ(brush.startHeight, 5.0f);
    // Flatten closes the gap gradually, so the test gives it 60 frames of 0.1 s, six seconds in
    // all, before it expects the ground within 1 cm of the target.
    for (int i = 0; i < 60; ++i)
        brush.Apply(document, b, {10.0f, 0.0f, 0.0f}, 0.1f, false, effects);
    // Under the later pointer the ground went to the first press's height.
    EXPECT_NEAR(document.scene.terrain.Height(10.0f, 0.0f), 5.0f, 0.01f);
    // The callback, when given, decides the start height.
    effects.height = [](float, float) { return 2.5f; };
    // The open stroke must end first, or the next Begin would keep the old start height of 5 m.
    brush.End(document, effects);
    // The ground at x = -10 was out of the 4 m brush around x = 10 and is still 5 m high, so a
    // start height of 2.5 can only come from the callback.
    brush.Begin(document, b, {-10.0f, 0.0f, 0.0f}, effects);
    EXPECT_FLOAT_EQ(brush.startHeight, 2.5f);
}

TEST_F(BrushTest, HydraulicSeedsNeverRepeatAndWrap) {
    std::set<std::uint32_t> seeds;
    BrushSettings b = Relief(ReliefTool::Erosion);
    // Erosion kind 1 is the hydraulic one, which uses a new seed at each Apply; kind 0 is thermal.
    b.erosion = 1;
    brush.Begin(document, b, {0, 0, 0}, effects);
    for (int i = 0; i < 50; ++i) {
        brush.Apply(document, b, {0, 0, 0}, 0.02f, false, effects);
        // The seed is computed after Apply has raised the count, so the first one collected
        // belongs to count 1. The terrain's seed stays fixed, and the count is simply added, so
        // different counts give different seeds.
        seeds.insert(ErosionSeed(brush.erosionCount, document.scene.terrain.seed));
    }
    EXPECT_EQ(brush.erosionCount, 50);
    EXPECT_EQ(seeds.size(), 50u);
    brush.End(document, effects);
    // The count keeps going across strokes.
    brush.Begin(document, b, {0, 0, 0}, effects);
    brush.Apply(document, b, {0, 0, 0}, 0.02f, false, effects);
    EXPECT_EQ(brush.erosionCount, 51);
    // Unsigned 32-bit arithmetic, wrapping: seed x 0x9E3779B1 + count.
    EXPECT_EQ(ErosionSeed(1, 4217u), static_cast<std::uint32_t>(1u + 4217u * 2654435761u));
    // 0xFFFFFFFF acts as -1 in 32-bit arithmetic, so the product is the negated multiplier. Adding
    // 3 gives 1640531538 after the wrap.
    EXPECT_EQ(ErosionSeed(3, 0xFFFFFFFFu), static_cast<std::uint32_t>(3u - 2654435761u));
    // Thermal erosion counts nothing.
    b.erosion = 0;
    // The stroke is still the hydraulic one opened above. Settings are passed to each Apply, so
    // the kind of erosion can change in the middle of a stroke.
    brush.Apply(document, b, {0, 0, 0}, 0.02f, false, effects);
    EXPECT_EQ(brush.erosionCount, 51);
}

TEST_F(BrushTest, TheWorldFollowsEveryTwentiethOfASecondAndOnceAtTheEnd) {
    int updates = 0, fills = 0;
    // The callbacks count their calls in local variables taken by reference, so they may only run
    // while this test body is active, although the effects object belongs to the fixture.
    effects.updateTerrain = [&] { ++updates; };
    effects.initializeMaterials = [&] { ++fills; };
    BrushSettings b = Relief(ReliefTool::Raise);
    // Apply without a stroke does nothing at all.
    brush.Apply(document, b, {0, 0, 0}, 0.1f, false, effects);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(CentreHeight(), 0.0f);
    brush.Begin(document, b, {0, 0, 0}, effects);
    EXPECT_EQ(fills, 0);  // only a material stroke fills weights
    // Three frames make 0.06 s, the first sum to reach 0.05 s. Ten frames hold three such groups,
    // and the tenth frame is left over for End to pass on.
    for (int i = 0; i < 10; ++i) brush.Apply(document, b, {0, 0, 0}, 0.02f, false, effects);
    EXPECT_EQ(updates, 3);  // after the 3rd, 6th and 9th frame of 0.02 s
    // End reports whether a stroke was open, and updates the world once more so that the last
    // frames are not missing from it.
    EXPECT_TRUE(brush.End(document, effects));
    EXPECT_EQ(updates, 4);
    EXPECT_FALSE(brush.End(document, effects));  // nothing open: no update
    EXPECT_EQ(updates, 4);
    BrushSettings paint = b;
    paint.mode = 1;
    // The weights are filled by Begin, before any paint is applied, and the callback runs once for
    // the stroke.
    brush.Begin(document, paint, {0, 0, 0}, effects);
    EXPECT_EQ(fills, 1);
    brush.End(document, effects);
}

TEST_F(BrushTest, AStrokeIsOneUndoStepAndAnUnchangedOneIsNone) {
    const std::size_t before = document.undoScenes.size();
    BrushSettings b = Relief(ReliefTool::Raise);
    brush.Begin(document, b, {0, 0, 0}, effects);
    for (int i = 0; i < 5; ++i) brush.Apply(document, b, {0, 0, 0}, 0.05f, false, effects);
    // A second Begin keeps the first start.
    brush.Begin(document, b, {0, 0, 0}, effects);
    // Five frames raised the centre by 3.5 m and this sixth brings it to 4.2 m, all within the
    // same stroke.
    brush.Apply(document, b, {0, 0, 0}, 0.05f, false, effects);
    const float after = CentreHeight();
    EXPECT_TRUE(brush.End(document, effects));
    EXPECT_EQ(document.undoScenes.size(), before + 1);
    // Undo must lead back to 0 m. Had the second Begin replaced the start, it would stop at the
    // 3.5 m reached by then.
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(CentreHeight(), 0.0f);
    ASSERT_TRUE(document.Redo());
    EXPECT_EQ(CentreHeight(), after);
    // Wholly outside the terrain: nothing changes, no step, yet a stroke was open.
    brush.Begin(document, b, {500.0f, 0.0f, 500.0f}, effects);
    // The map ends 44 m from its centre, so a 4 m brush at 500 m touches no sample.
    brush.Apply(document, b, {500.0f, 0.0f, 500.0f}, 0.1f, false, effects);
    // The return value tells that a stroke was open, not that anything changed; only the history
    // size shows the latter.
    EXPECT_TRUE(brush.End(document, effects));
    EXPECT_EQ(document.undoScenes.size(), before + 1);
}

TEST_F(BrushTest, DigWaterMakesTheMapWaterAndTerraceStopsWhenTheGridChanges) {
    // A body without an outline is the map's own water, and there must be none yet, so that the
    // one found below was made by the brush.
    ASSERT_TRUE(std::none_of(document.scene.terrain.bodies.begin(),
                             document.scene.terrain.bodies.end(),
                             [](const qc::WaterBody& w) { return w.outline.empty(); }));
    BrushSettings dig = Relief(ReliefTool::DigWater);
    brush.Begin(document, dig, {0, 0, 0}, effects);
    // A single frame both creates the water body and starts lowering the bed, here from 0 m
    // towards -0.77 m.
    brush.Apply(document, dig, {0, 0, 0}, 0.1f, false, effects);
    ASSERT_EQ(document.scene.terrain.bodies.size(), 1u);
    EXPECT_TRUE(document.scene.terrain.bodies[0].enabled);
    EXPECT_LT(CentreHeight(), 0.0f);  // towards 0.6 m below the water's -0.17
    brush.End(document, effects);

    BrushSettings terrace = Relief(ReliefTool::Terrace);
    brush.Begin(document, terrace, {0, 0, 0}, effects);
    // The grid shrinks from 177 to 89 samples a side while the stroke is open. Terrace heights
    // remembered from the start no longer match it by index, so Apply has to leave the ground
    // alone.
    ASSERT_TRUE(document.scene.terrain.SetResolution(89));
    // The copy is taken after the resampling, which itself changes the heights array; comparing
    // with an earlier copy would fail for that reason alone.
    const qc::Terrain resized = document.scene.terrain;
    brush.Apply(document, terrace, {0, 0, 0}, 0.1f, false, effects);
    EXPECT_TRUE(document.scene.terrain.heights == resized.heights);
    brush.Drop();
}

TEST_F(BrushTest, PaintingFillsTheAutomaticWeightsAndMakesCoverage) {
    qc::Scene scene = ReliefScene();
    scene.terrain.layers = qc::TerrainSurface::ClassicLayers(true);
    qc::TerrainVegetation::PlantSpecies grass;
    grass.name = "Grama";
    scene.terrain.species.push_back(grass);
    document.Reset(scene);
    BrushSettings paint = Relief(ReliefTool::Raise);
    paint.mode = 1;
    paint.layer = 2;
    // No material callback is set in this test, yet a full weight array is expected below, so the
    // stroke must supply the weights without the callback's help.
    brush.Begin(document, paint, {0, 0, 0}, effects);
    brush.Apply(document, paint, {0, 0, 0}, 0.1f, false, effects);
    const qc::Terrain& t = document.scene.terrain;
    ASSERT_EQ(t.weights.size(), t.heights.size());
    EXPECT_GT(t.weights[Centre(t)][2], 0.0f);
    brush.End(document, effects);
    // A layer outside the list paints nothing.
    paint.layer = 7;
    // This must be a copy: a reference would follow the document and compare the weights with
    // themselves.
    const auto weights = document.scene.terrain.weights;
    brush.Begin(document, paint, {0, 0, 0}, effects);
    brush.Apply(document, paint, {0, 0, 0}, 0.1f, false, effects);
    EXPECT_TRUE(document.scene.terrain.weights == weights);
    brush.End(document, effects);
    // The copied settings still carry layer 7. Mode 2 goes by the species index, so the bad layer
    // must not stop the plants.
    BrushSettings plant = paint;
    plant.mode = 2;
    plant.species = 0;
    brush.Begin(document, plant, {0, 0, 0}, effects);
    brush.Apply(document, plant, {0, 0, 0}, 0.1f, false, effects);
    const auto& coverage = document.scene.terrain.species[0].coverage;
    ASSERT_EQ(coverage.size(), t.heights.size());
    EXPECT_GT(coverage[Centre(t)], 0.0f);
    // Sample 0 is the corner at (-44, -44), about 62 m from the press and far outside the 4 m
    // radius.
    EXPECT_EQ(coverage[0], 0.0f);
    brush.End(document, effects);
}

// The directory is declared before the world that uses its paths, so it is built first and
// destroyed last. The context pointer refers to an object obtained from the editor and is not
// owned here.
class EditorBrushTest : public ::testing::Test {
protected:
    EditorBrushTest() : world(test::ScratchPaths(dir)) {
        world.document.Reset(ReliefScene());
        ctx = &editor.Context(world);
    }
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
};

TEST_F(EditorBrushTest, RadiusStepsByQuartersWithinTheMapsBounds) {
    const qc::Terrain& t = world.document.scene.terrain;
    EXPECT_FLOAT_EQ(editor.terrain.radius, 4.0f);
    // One step up multiplies the radius by 1.25, from 4 m to 5 m.
    editor.StepBrushRadius(t, 1.0f);
    EXPECT_FLOAT_EQ(editor.terrain.radius, 5.0f);
    // Ten steps from 5 m already pass 44 m, half the map's side; the remaining ones check that the
    // radius stays at the limit.
    for (int i = 0; i < 20; ++i) editor.StepBrushRadius(t, 1.0f);
    EXPECT_FLOAT_EQ(editor.terrain.radius, 44.0f);
    for (int i = 0; i < 40; ++i) editor.StepBrushRadius(t, -1.0f);
    EXPECT_FLOAT_EQ(editor.terrain.radius, 1.0f);
    // A radius outside the bounds comes inside with any step; NaN to the lower bound.
    editor.terrain.radius = 900.0f;
    // The result is the limit itself, not one step below it.
    editor.StepBrushRadius(t, -1.0f);
    EXPECT_FLOAT_EQ(editor.terrain.radius, 44.0f);
    editor.terrain.radius = std::nanf("");
    // NaN fails every comparison, so an ordinary clamp could let it through. It has to land on the
    // lower bound even though the step goes up.
    editor.StepBrushRadius(t, 1.0f);
    EXPECT_FLOAT_EQ(editor.terrain.radius, 1.0f);
    // Four samples on a 30 m map: the lower bound passes the upper one.
    qc::Terrain coarse = t;
    coarse.width = coarse.depth = 30.0f;
    coarse.samples = 4;
    // Four samples leave three gaps of 10 m. The upper bound is half the side, 15 m, and the lower
    // bound is held to it so that the two never cross.
    const RadiusBounds b = BrushRadiusBounds(coarse);
    EXPECT_FLOAT_EQ(b.lower, 15.0f);
    EXPECT_FLOAT_EQ(b.upper, 15.0f);
}

TEST_F(EditorBrushTest, ToggleTerrainEntersOnAClampedTabAndNeverLeaves) {
    struct Case {
        int tab;
        int opened;
        const char* hint;
    } cases[] = {
        {-3, 0, "Relevo: arraste para esculpir; Shift inverte; [ ] mudam o raio."},
        {1, 1,
         "Materiais: crie camadas, dê a cada uma um papel e pinte; Shift devolve o automático."},
        {2, 2, "Plantas: crie uma planta e pinte onde ela cresce; Shift apaga."},
        {3, 3, "Água: estilo visual, nível, transparência, ondas e material da superfície."},
        {9, 4, "Traçado: estradas, regiões e distribuição; arraste os pontos na vista e aplique."},
    };
    for (const Case& c : cases) {
        // Selection, text field and physics mode are set again for each case, so that every entry
        // into the mode has something to clear.
        editor.selection.ids = {3};
        editor.textField = 0;
        editor.physicsMode = true;
        editor.ToggleTerrain(*ctx, c.tab);
        // Despite its name the call does not switch the mode off again when it is already on.
        editor.ToggleTerrain(*ctx, c.tab);  // a second call keeps the mode
        EXPECT_TRUE(editor.terrainMode) << c.tab;
        EXPECT_FALSE(editor.physicsMode);
        EXPECT_EQ(editor.terrainTool, c.opened);
        EXPECT_EQ(editor.status, c.hint);
        EXPECT_TRUE(editor.selection.ids.empty());
        EXPECT_EQ(editor.textField, -1);
    }
    UI ui;
    // No panel has been drawn, so there is no tab to locate, and (-1, -1) is the answer for valid
    // and invalid indices alike.
    for (int tab = -1; tab < 6; ++tab) {
        const Vector2 p = editor.TestTerrainTab(ui, tab);
        EXPECT_EQ(p.x, -1.0f);
        EXPECT_EQ(p.y, -1.0f);
    }
    // The water probe finds the recorded plus control of a row.
    EXPECT_EQ(editor.TestWaterPlus(ui, 0).x, -1.0f);
    // Record 301 answers for row 1. The point found is 9 px in from the right edge, 100 + 80 - 9 =
    // 171, and halfway down, 40 + 12 = 52.
    editor.terrain.records.push_back({301, Rectangle{100.0f, 40.0f, 80.0f, 24.0f}});
    const Vector2 plus = editor.TestWaterPlus(ui, 1);
    EXPECT_FLOAT_EQ(plus.x, 171.0f);
    EXPECT_FLOAT_EQ(plus.y, 52.0f);
}

TEST_F(EditorBrushTest, EscLeavingTheModeEndsAnOpenStrokeAsItsOwnStep) {
    editor.ToggleTerrain(*ctx, 0);
    // The brush point is placed by hand, since no pointer is projected onto the ground here.
    editor.brushPoint = {0.0f, 0.0f, 0.0f};
    editor.BeginStroke(*ctx);
    editor.ApplyBrush(*ctx, 0.1f, false);
    // Taken after the brush has already moved the ground, so a higher number later must come from
    // closing the stroke.
    const std::uint64_t revision = world.document.revision;
    EditorInput esc;
    esc.pressed = {256};
    UI ui;
    editor.viewportRect = Rectangle{0.0f, 0.0f, 800.0f, 600.0f};
    editor.Update(*ctx, ui, 0.016f, &esc);
    EXPECT_FALSE(editor.terrainMode);
    EXPECT_FALSE(editor.brushes.stroke.open);
    // The partly raised ground is a step of the history, seen by the autosave.
    EXPECT_GT(world.document.revision, revision);
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(world.document.scene.terrain.Height(0.0f, 0.0f), 0.0f);
}

// Ramps on the 88 m map: start and end 20 m apart along x.
TEST_F(EditorBrushTest, RampCases) {
    auto heightAt = [&](float x, float z) { return world.document.scene.terrain.Height(x, z); };
    struct Case {
        const char* name;
        float startHeight, endHeight;
        int falloff;
        bool legacy;
        Vector3 a, b;
        int result;
        const char* status;
    } cases[] = {
        {"short",
         0,
         0,
         0,
         false,
         {0, 0, 0},
         {0.5f, 0, 0},
         0,
         "Rampa: arraste do começo ao fim dela."},
        {"flat band",
         3,
         3,
         0,
         false,
         {-10, 0, 0},
         {10, 0, 0},
         1,
         "Rampa de 20.00 m aplicada. Ctrl Z desfaz."},
        {"same shape",
         0,
         0,
         0,
         false,
         {-10, 0, 0},
         {10, 0, 0},
         2,
         "A rampa não mudou o relevo: o chão já tinha essa forma."},
        {"rise",
         0,
         6,
         3,
         false,
         {-10, 0, 0},
         {10, 0, 0},
         1,
         "Rampa de 20.00 m aplicada. Ctrl Z desfaz."},
        {"far on a legacy map",
         5,
         5,
         0,
         true,
         {25, 0, 42},
         {40, 0, 42},
         2,
         "A rampa não mudou o relevo: o chão já tinha essa forma."},
        {"above the top",
         50,
         50,
         0,
         false,
         {-10, 0, 0},
         {10, 0, 0},
         1,
         "Rampa de 20.00 m aplicada. Ctrl Z desfaz."},
    };
    for (const Case& c : cases) {
        // Every case runs on flat ground at 0 m.
        qc::Scene scene = ReliefScene();
        scene.terrain.legacyField = c.legacy;
        world.document.Reset(scene);
        const float h0 = c.startHeight, h1 = c.endHeight;
        const float x0 = c.a.x, dx = c.b.x - c.a.x;
        // Stands in for the ground heights that the ramp reads at its ends: linear from h0 to h1
        // between them and constant beyond. In the "rise" case x = 0 is halfway, which gives 3 m.
        const std::function<float(float, float)> ground = [&](float x, float) {
            const float t = dx != 0.0f ? std::clamp((x - x0) / dx, 0.0f, 1.0f) : 0.0f;
            return h0 + (h1 - h0) * t;
        };
        editor.terrain.radius = 4.0f;
        editor.terrain.profile.falloff = c.falloff;
        float length = 0.0f;
        const std::size_t steps = world.document.undoScenes.size();
        // Returns 0 for a drag that is too short, 1 when the ground changed and 2 when it did not.
        // The length is filled in for all three, and only result 1 may add an undo step.
        const int result =
            editor.brushes.Ramp(world.document, c.a, c.b, 4.0f, c.falloff, ground, length);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_NEAR(length, std::hypot(c.b.x - c.a.x, c.b.z - c.a.z), 1e-4f) << c.name;
        EXPECT_EQ(world.document.undoScenes.size(), steps + (result == 1 ? 1u : 0u)) << c.name;
        if (std::string(c.name) == "flat band") {
            // Flat within r/2 (exactly at 2 m too), untouched from r on.
            EXPECT_FLOAT_EQ(heightAt(0.0f, 2.0f), 3.0f);
            EXPECT_FLOAT_EQ(heightAt(0.0f, 0.0f), 3.0f);
            EXPECT_FLOAT_EQ(heightAt(0.0f, 4.0f), 0.0f);
            EXPECT_GT(heightAt(0.0f, 3.0f), 0.0f);
            EXPECT_LT(heightAt(0.0f, 3.0f), 3.0f);
            // Past the end the band closes in a half disc, flat within r/2.
            EXPECT_FLOAT_EQ(heightAt(11.5f, 0.0f), 3.0f);
            // This point lies 3 m past the end at x = 10, halfway through the blend from 2 m to 4
            // m, so half of the 3 m height remains.
            EXPECT_NEAR(heightAt(13.0f, 0.0f), 1.5f, 1e-5f);
        }
        // With a 4 m radius the blend covers 2 m to 4 m from the axis. Constant falloff keeps full
        // effect for 98 % of it, up to 3.96 m, so a point at 3.5 m still gets the whole height.
        if (std::string(c.name) == "rise") {
            EXPECT_NEAR(heightAt(0.0f, 0.0f), 3.0f, 1e-4f);
            // Constant falloff: 98 % of the outer half moves fully.
            EXPECT_NEAR(heightAt(0.0f, 3.5f), 3.0f, 1e-4f);
        }
        if (std::string(c.name) == "above the top") EXPECT_FLOAT_EQ(heightAt(0.0f, 0.0f), 30.0f);
        // The map editor's form says the outcome.
        world.document.Reset(scene);
        editor.terrain.rampActive = true;
        editor.terrain.rampStart = c.a;
        editor.terrain.rampEnd = c.b;
        // The form has no such callback and works on the map, which is flat at 0 m. Only a case
        // whose two ends are also at 0 m can expect the same outcome there.
        if (c.result != 0 && h0 == h1 && h0 == 0.0f) {
            editor.EndRamp(*ctx);
            EXPECT_EQ(editor.status, c.status) << c.name;
            EXPECT_FALSE(editor.terrain.rampActive);
        }
        if (c.result == 0) {
            editor.EndRamp(*ctx);
            EXPECT_EQ(editor.status, c.status) << c.name;
        }
    }
}

TEST_F(EditorBrushTest, WaterLevelPlacesTheMapWaterAndSaysWhenNothingChanged) {
    ASSERT_TRUE(world.document.scene.terrain.bodies.empty());
    editor.SetWaterLevel(*ctx, 0.3f);
    EXPECT_EQ(editor.status,
              "Água do mapa colocada em 0.30 m. Use Cavar água para abrir o leito. "
              "Ctrl Z desfaz.");
    ASSERT_EQ(world.document.scene.terrain.bodies.size(), 1u);
    EXPECT_EQ(world.document.scene.terrain.bodies[0].name, "\xc3\x81gua");
    editor.SetWaterLevel(*ctx, 0.3f);
    EXPECT_EQ(editor.status, "A água do mapa já está em 0.30 m.");
    // The message must show the level after clamping, 30 m, not the 100 m asked for.
    editor.SetWaterLevel(*ctx, 100.0f);  // held to the map's range
    EXPECT_EQ(editor.status,
              "Água do mapa colocada em 30.00 m. Use Cavar água para abrir o "
              "leito. Ctrl Z desfaz.");
    // A switched-off map water is switched on.
    qc::Scene off = world.document.scene;
    off.terrain.bodies[0].enabled = false;
    ASSERT_TRUE(world.document.Apply(std::move(off)));
    // The level is already 30 m, so switching the water on is the only change, and it must count
    // as one.
    editor.SetWaterLevel(*ctx, 30.0f);
    EXPECT_TRUE(world.document.scene.terrain.bodies[0].enabled);
    // A map the level would leave invalid is told so, not "already there".
    qc::Scene full = world.document.scene;
    full.terrain.bodies.clear();
    // Sixteen outlined lakes still make a valid map, but none of them is the map water, so setting
    // a level would have to add a seventeenth body.
    for (int i = 0; i < 16; ++i) {
        qc::WaterBody lake;
        lake.id = full.nextId++;
        // Each triangle is 0.5 m wide and starts 1 m after the previous one, so the lakes do not
        // overlap.
        lake.outline = {{-1.0f + i, -1.0f}, {-0.5f + i, -1.0f}, {-0.5f + i, -0.5f}};
        full.terrain.bodies.push_back(lake);
    }
    // Checked first, so that the refusal below is due to the added water and not to a map that was
    // already invalid.
    ASSERT_TRUE(qc::Valid(full));
    world.document.Reset(full);
    editor.SetWaterLevel(*ctx, 1.0f);
    EXPECT_EQ(editor.status, "A mudança deixaria o mapa inválido; nada mudou.");
}

}  // namespace
}  // namespace quorin::editor
