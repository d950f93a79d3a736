// The editor object: its context per world, the viewport geometry, the ground
// ray, the lifecycle and the stroke ends.

#include "studio/map_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/foundation/path_text.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Checks a MapEditor by calling its methods directly on one scratch world and reading back the
// fields they change. Several tests put a scene with a known shape into the document and compare
// ground hits, camera targets or heights with values worked out by hand. The document and its undo
// list are the state shared by the stroke and gesture tests, which edit the live scene in place
// and count the steps that FinishStroke adds. The map entry tests set the path and the writable
// flags first, because Enter and the saves choose their status texts from them.
class MapEditorTest : public ::testing::Test {
protected:
    // The world is built from dir, so dir has to stay declared ahead of it.
    MapEditorTest() : world(test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 128.0f, 128.0f, false));
    }
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
};

TEST_F(MapEditorTest, ContextIsKeptForOneWorldAndRebuiltForAnother) {
    EditorContext& first = editor.Context(world);
    EXPECT_EQ(&editor.Context(world), &first);
    EXPECT_EQ(&first.document, &world.document);
    // Both worlds use the same scratch folder, so only the identity of the World object can tell
    // the contexts apart.
    qc::World other(test::ScratchPaths(dir));
    // The checks on first all come before this call, since asking for another world rebuilds the
    // context.
    EditorContext& second = editor.Context(other);
    EXPECT_EQ(&second.world, &other);
    EXPECT_EQ(&second.document, &other.document);
    EXPECT_EQ(&editor.Context(other), &second);
}

TEST_F(MapEditorTest, DefaultsOfTheEditorObject) {
    EXPECT_EQ(editor.mapPath, std::filesystem::path("maps/mundo.scene"));
    EXPECT_EQ(editor.status, "Selecione um objeto ou escolha um asset no catálogo.");
    EXPECT_FLOAT_EQ(editor.camera.distance, 34.0f);
    EXPECT_FLOAT_EQ(editor.camera.yaw, 0.45f);
    EXPECT_FLOAT_EQ(editor.camera.pitch, 0.78f);
    EXPECT_FLOAT_EQ(editor.camera.target.y, 1.0f);
    EXPECT_FLOAT_EQ(editor.dock.top, 94.0f);
    EXPECT_FLOAT_EQ(editor.dock.leftWidth, 272.0f);
    EXPECT_FLOAT_EQ(editor.walkerBody.radius, 0.3f);
    EXPECT_FLOAT_EQ(editor.walkerBody.jumpSpeed, 6.5f);
    // This is 15 degrees in radians, pi / 12.
    EXPECT_FLOAT_EQ(editor.steps.turn, 0.2617994f);
    EXPECT_EQ(editor.viewer.viewerIndex, -1);
    EXPECT_EQ(editor.transformTool, 1);
    EXPECT_TRUE(editor.shellRequests.customFrame);
    EXPECT_FALSE(editor.shellRequests.quit);
    EXPECT_DOUBLE_EQ(editor.lastMessageTime, -10.0);
    EXPECT_TRUE(editor.mapWritable);
    EXPECT_TRUE(editor.thinGrid);
    EXPECT_EQ(editor.textField, -1);
    EXPECT_EQ(editor.menus.openMenu, -1);
    EXPECT_EQ(editor.mapsDialog.mapsFocus, -1);
}

TEST_F(MapEditorTest, GizmoAreaAndViewportPoints) {
    UI ui;
    ui.scale = 1.0f;
    // Each view is paired with one probe point. In the third case the gizmo starts at x 10 + 800 -
    // 82 = 728 and y 20 + 40 = 60, so the point (738, 70) lies on it and does not count as
    // viewport. The first two views are too low or too narrow for a gizmo, so the same corner
    // belongs to the viewport.
    struct Case {
        Rectangle view;
        bool gizmo;
        Vector2 point;
        bool inViewport;
    };
    const Case cases[] = {
        // 220 high: no gizmo, its corner counts as viewport.
        {{0, 0, 800, 220}, false, {800 - 82 + 10, 40 + 10}, true},
        {{0, 0, 420, 400}, false, {420 - 82 + 10, 40 + 10}, true},
        {{10, 20, 800, 400}, true, {10 + 800 - 82 + 10, 20 + 40 + 10}, false},
        {{10, 20, 800, 400}, true, {10, 20}, true},          // left and top edges inside
        {{10, 20, 800, 400}, true, {10 + 800, 100}, false},  // right edge outside
        {{10, 20, 800, 400}, true, {100, 20 + 400}, false},  // bottom edge outside
        {{0, 0, 800, 0}, false, {0, 0}, false},              // no height
    };
    for (const Case& c : cases) {
        // GizmoArea and Viewport both work from this rectangle, so it is set before either is
        // called.
        editor.viewportRect = c.view;
        const Rectangle g = editor.GizmoArea();
        // A width of zero is how GizmoArea reports that there is no gizmo.
        EXPECT_EQ(g.width > 0.0f, c.gizmo) << c.view.width << "x" << c.view.height;
        if (c.gizmo) {
            EXPECT_FLOAT_EQ(g.x, c.view.x + c.view.width - 82.0f);
            EXPECT_FLOAT_EQ(g.y, c.view.y + 40.0f);
            EXPECT_FLOAT_EQ(g.width, 76.0f);
            EXPECT_FLOAT_EQ(g.height, 76.0f);
        }
        EXPECT_EQ(editor.Viewport(ui, c.point), c.inViewport)
            << c.point.x << "," << c.point.y << " in " << c.view.width << "x" << c.view.height;
    }
}

// A ramp that rises along x only, from 0 at x -32 through 8 in the middle to 16 at x 32. Being
// linear, it has the same height between samples as the formula gives, so the expected values do
// not depend on the resolution.
qc::Scene Slope(int samples) {
    qc::Scene scene = qc::BlankScene("rampa", 64.0f, 64.0f, false);
    qc::Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = 64.0f;
    t.depth = 64.0f;
    t.SetResolution(samples);
    t.Fill([](float x, float) { return 0.25f * x + 8.0f; });
    return scene;
}

TEST_F(MapEditorTest, GroundRayFindsTheGroundAndMissesWhereItShould) {
    struct Case {
        const char* what;
        int samples;  // 0: no height samples at all
        Ray ray;
        bool hit;
        Vector3 at;  // checked when hit
    };
    // On the slope, x 4 gives 0.25 * 4 + 8 = 9. In the last case the ray falls 10 m while moving
    // 0.1 m along x per metre, so it lands at x 3 + 1 = 4. The start at x 50 is beyond the map's
    // half width of 32.
    const Case cases[] = {
        {"straight down on a slope", 65, {{4, 60, -3}, {0, -1, 0}}, true, {4, 9, -3}},
        {"slanted onto a slope", 65, {{-20, 40, 0}, {0.6f, -0.8f, 0}}, true, {0, 0, 0}},
        {"parallel below the lowest height", 65, {{-40, -30, 0}, {1, 0, 0}}, false, {}},
        {"pointing up", 65, {{0, 20, 0}, {0, 1, 0}}, false, {}},
        {"outside the map", 65, {{50, 60, 0}, {0, -1, 0}}, false, {}},
        {"flat map without samples", 0, {{3, 10, 5}, {0, -1, 0}}, true, {3, 0, 5}},
        {"one sample a side", 1, {{3, 10, 5}, {0.1f, -1, 0}}, true, {4, 0, 5}},
    };
    for (const Case& c : cases) {
        qc::Scene scene;
        // Fewer than two samples a side leave no cell to interpolate in, so these cases take a
        // blank map and set the sample fields directly.
        if (c.samples >= 2) {
            scene = Slope(c.samples);
        } else {
            scene = qc::BlankScene("plano", 64.0f, 64.0f, false);
            scene.terrain.legacyField = false;
            // The heights are emptied even for the case that claims one sample, so the ray has to
            // treat the ground as flat at 0 without reading them.
            scene.terrain.heights = {};
            scene.terrain.samples = c.samples;
        }
        world.document.Reset(scene);
        EditorContext& ctx = editor.Context(world);
        Vector3 hit{};
        const bool found = editor.GroundRay(c.ray, hit, ctx);
        // A wrong result ends the test here, before the hit point is compared.
        ASSERT_EQ(found, c.hit) << c.what;
        if (!found) continue;
        // The height is compared with the map's own height under the hit, not with at.y.
        EXPECT_NEAR(hit.y, ctx.Height(hit.x, hit.z), 0.01f) << c.what;
        // An expected point with x and z both zero turns this check off, as for the slanted ray.
        // That one meets the ground where 40 - 0.8t = 0.25(-20 + 0.6t) + 8, so t is about 38.95
        // and the hit is near x 3.37, height 8.84.
        if (c.at.x != 0.0f || c.at.z != 0.0f) {
            EXPECT_NEAR(hit.x, c.at.x, 0.01f) << c.what;
            EXPECT_NEAR(hit.z, c.at.z, 0.01f) << c.what;
        }
    }
}

TEST_F(MapEditorTest, GroundRayOnTheOldRoundFieldStopsAtItsEdge) {
    qc::Scene scene = qc::BlankScene("redondo", 88.0f, 88.0f, false);
    scene.terrain.legacyField = true;
    scene.terrain.width = 88.0f;
    scene.terrain.depth = 88.0f;
    world.document.Reset(scene);
    EditorContext& ctx = editor.Context(world);
    Vector3 hit{};
    // The square reaches 44 m from the centre, so both x 30 and x 40 are within it; the field's
    // edge lies between the two.
    EXPECT_TRUE(editor.GroundRay({{30, 10, 0}, {0, -1, 0}}, hit, ctx));
    EXPECT_FALSE(
        editor.GroundRay({{40, 10, 0}, {0, -1, 0}}, hit, ctx));  // in the square, off the field
}

TEST_F(MapEditorTest, FocusViewClampsIntoTheMapOneMetreAboveTheGround) {
    world.document.Reset(Slope(65));
    editor.camera.distance = 50.0f;
    editor.FocusView(world, 10.0f, 500.0f);
    EXPECT_FLOAT_EQ(editor.camera.target.x, 10.0f);
    // The requested 500 is cut to half the 64 m depth, while x 10 is already inside and stays.
    EXPECT_FLOAT_EQ(editor.camera.target.z, 32.0f);
    // The ground height is taken at the clamped point: 2.5 + 8 + 1 = 11.5.
    EXPECT_NEAR(editor.camera.target.y, 0.25f * 10.0f + 8.0f + 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(editor.camera.distance, 50.0f);
    EXPECT_FALSE(editor.PartitionedWorld());
}

TEST_F(MapEditorTest, FinishStrokeEndsBrushRampAndGestureAsThreeUndoSteps) {
    EditorContext& ctx = editor.Context(world);
    // A relief with a bump in the middle, for the ramp to level.
    {
        qc::Scene s = ctx.document.scene;
        const int n = s.terrain.samples;
        std::vector<float> heights(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
        // The heights are stored row by row, so this index is the middle sample of the middle row,
        // the one that Height(0, 0) reads below.
        heights[static_cast<std::size_t>(n / 2) * static_cast<std::size_t>(n) +
                static_cast<std::size_t>(n / 2)] = 5.0f;
        s.terrain.heights = heights;
        s.terrain.AdvanceRevision();
        // This step goes on the undo list before the count is taken, so it is not one of the
        // three.
        ASSERT_TRUE(ctx.document.Apply(std::move(s)));
    }
    // The brush stroke and the object gesture edit the document in place.
    editor.brushes.stroke.Begin(ctx.document);
    // The edit comes after Begin, so the stroke still has the earlier state to go back to.
    ctx.document.scene.environment.hour = 7.0f;
    editor.terrain.rampActive = true;
    // Both ends stand on ground at height 0 and the line between them passes over the bump, so
    // levelling must bring the centre below 5.
    editor.terrain.rampStart = {-6.0f, 0.0f, 0.0f};
    editor.terrain.rampEnd = {6.0f, 0.0f, 0.0f};
    const std::size_t before = ctx.document.undoScenes.size();
    // This call closes two things, the brush stroke and then the ramp, and adds a step for each;
    // the second call below adds the third.
    editor.FinishStroke(world);
    editor.brushes.stroke.Begin(ctx.document);
    ctx.document.scene.environment.hour = 9.0f;
    editor.FinishStroke(world);
    EXPECT_EQ(ctx.document.undoScenes.size(), before + 3);
    EXPECT_FLOAT_EQ(ctx.document.scene.environment.hour, 9.0f);
    EXPECT_FALSE(editor.brushes.stroke.open);
    EXPECT_FALSE(editor.terrain.rampActive);
    // Undoing the last stroke brings the hour from 9 back to 7 and leaves the ramp in place.
    ASSERT_TRUE(ctx.document.Undo());
    EXPECT_FLOAT_EQ(ctx.document.scene.environment.hour, 7.0f);
    EXPECT_LT(ctx.document.scene.terrain.Height(0.0f, 0.0f), 5.0f);  // the ramp levelled it
    // The ramp is undone alone: the bump returns while the hour stays 7, which shows that the
    // brush step was recorded before the ramp step.
    ASSERT_TRUE(ctx.document.Undo());
    EXPECT_FLOAT_EQ(ctx.document.scene.terrain.Height(0.0f, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(ctx.document.scene.environment.hour, 7.0f);
    ASSERT_TRUE(ctx.document.Redo());
    // An object gesture under way (its live edit in the scene) ends as one step too.
    qc::Scene withBox = ctx.document.scene;
    qc::SceneObject box;
    box.id = withBox.nextId++;
    box.asset = "caixa";
    withBox.objects.push_back(box);
    ASSERT_TRUE(ctx.document.Apply(withBox));
    // The gesture acts on the selected objects, so the selection is set before it begins.
    editor.selection.ids = {box.id};
    editor.BeginGesture(ctx, Gesture::Drag, Vector3{0, 0, 0});
    ASSERT_EQ(editor.gesture.kind, Gesture::Drag);
    GroupTransform shift;
    shift.x = 3.0f;
    editor.MoveGesture(ctx, shift);
    // The count is taken after the move, so the one extra step can come only from FinishStroke and
    // not from the live edit.
    const std::size_t beforeGesture = ctx.document.undoScenes.size();
    editor.FinishStroke(world);
    EXPECT_EQ(ctx.document.undoScenes.size(), beforeGesture + 1);
    EXPECT_EQ(editor.gesture.kind, Gesture::None);
    EXPECT_FLOAT_EQ(ctx.document.Find(box.id)->x, 3.0f);
    // One undo takes the box from x 3 back to 0 but does not remove it, since adding it was a
    // separate step.
    ASSERT_TRUE(ctx.document.Undo());
    EXPECT_FLOAT_EQ(ctx.document.Find(box.id)->x, 0.0f);
    // Nothing open: nothing more.
    const std::size_t after = ctx.document.undoScenes.size();
    // With no stroke, ramp or gesture open, the call must not add an empty step to the undo list.
    editor.FinishStroke(world);
    EXPECT_EQ(ctx.document.undoScenes.size(), after);
}

TEST_F(MapEditorTest, EnterOnAnUnreadableMapBlocksSavingAndLoadsTheMapsViews) {
    editor.mapPath = dir / "maps" / "a.scene";
    // mapUnreadable stays empty here, and that selects the text for a broken map instead of the
    // one for a map that could not be read.
    editor.mapWritable = false;
    editor.playRequested = true;
    editor.gesture.placing.push_back(qc::SceneObject{});
    world.document.Apply(qc::BlankScene("x", 64, 64, false));
    editor.Enter(world);
    EXPECT_EQ(editor.status, "Mapa inválido: salvamento bloqueado para preservar o arquivo.");
    EXPECT_FALSE(editor.playRequested);
    EXPECT_TRUE(editor.gesture.placing.empty());
    // Enter has to catch up with the revision left by the Apply above.
    EXPECT_EQ(editor.syncedRevision, world.document.revision);
    EXPECT_EQ(editor.bookmarksPath, editor.mapPath);
    ASSERT_FALSE(editor.recentMaps.empty());
    // The recent list keeps paths as UTF-8 text, so the path is converted before comparing.
    EXPECT_EQ(editor.recentMaps.front(), core::Utf8Of(editor.mapPath));
}

// A map that could not be read is intact: entering it says so and why, ahead
// of what the project's lists noted, and a save is refused in those words
// with the file left as it was; a map read and found broken keeps its words.
TEST_F(MapEditorTest, AMapNotReadIsSaidSoAndNeverSavedOver) {
    const std::filesystem::path map = dir / "maps" / "a.scene";
    ASSERT_TRUE(test::WriteFileBytes(map, "QUORIN_SCENE_37 1 0 MAP"));
    // The leading space lets the note be joined straight to the end of another sentence.
    const std::string listNote = " recentes.settings não pôde ser lido.";
    struct Case {
        std::string unreadable;
        bool folder;
        std::string entered;
        std::string refused;
    };
    const std::string file = "O a.scene não pôde ser lido: sem permissão de leitura.";
    const std::string folder = "A pasta de mapas maps do projeto não pôde ser lida.";
    // An empty reason stands for a map that was read and found broken. The folder flag changes the
    // wording to speak of the folder, and its refusal does not suggest opening another map.
    const Case cases[] = {
        {"", false, "Mapa inválido: salvamento bloqueado para preservar o arquivo.",
         "Arquivo inválido: abra outro mapa ou crie um novo por Projeto > Abrir mapas."},
        {file, false,
         file + " O arquivo ficou como estava e nada será gravado nele nesta sessão; o editor "
                "mostra um mapa vazio em seu lugar.",
         file + " Nada foi gravado sobre ele; abra outro mapa por Projeto > Abrir mapas."},
        {folder, true,
         folder + " Nada será gravado nela nesta sessão; o editor mostra um mapa vazio.",
         folder + " Nada foi gravado nela."},
    };
    for (const Case& c : cases) {
        // A new editor for each case keeps the flags and status of one from reaching the next; the
        // world is shared.
        MapEditor e;
        e.mapPath = map;
        e.mapWritable = false;
        e.mapUnreadable = c.unreadable;
        e.mapFolderUnreadable = c.folder;
        // The status now holds the default text followed by the note. Enter must replace the first
        // part and keep the note behind its own message.
        e.status += listNote;
        world.document.Apply(qc::BlankScene("x", 64, 64, false));
        e.Enter(world);
        EXPECT_EQ(e.status, c.entered + listNote);
        EXPECT_FALSE(e.Save(world));
        EXPECT_EQ(e.status, c.refused);
        // Saving under another name is refused too, with the same words, and must not create the
        // new file.
        EXPECT_FALSE(e.SaveAs(world, dir / "maps" / "b.scene"));
        EXPECT_EQ(e.status, c.refused);
        EXPECT_EQ(test::ReadFileBytes(map), "QUORIN_SCENE_37 1 0 MAP");
        EXPECT_FALSE(std::filesystem::exists(dir / "maps" / "b.scene"));
    }
}

TEST_F(MapEditorTest, CancelDropsPlacementOnlyAndLeavesTheRest) {
    // Cancel takes no world, so the context is made beforehand.
    editor.Context(world);
    editor.selection.ids = {4, 5};
    const std::uint64_t revision = world.document.revision;
    editor.Cancel();  // nothing in progress: nothing changes
    EXPECT_EQ(editor.selection.ids.size(), 2u);
    EXPECT_EQ(world.document.revision, revision);
    editor.orbiting = true;
    editor.library.awaitedAsset = "pedra";
    editor.library.awaitingAsset = true;
    editor.waterfallPanel.placingWaterfall = true;
    editor.gesture.placementPending = true;
    editor.Cancel();
    EXPECT_FALSE(editor.orbiting);
    EXPECT_TRUE(editor.library.awaitedAsset.empty());
    EXPECT_FALSE(editor.library.awaitingAsset);
    EXPECT_FALSE(editor.waterfallPanel.placingWaterfall);
    EXPECT_FALSE(editor.gesture.placementPending);
    // The selection is not part of a placement, so both ids outlive the second Cancel as well.
    EXPECT_EQ(editor.selection.ids.size(), 2u);
}

TEST_F(MapEditorTest, NumberHasTwoDecimals) {
    // The float nearest to 1.005 is slightly below it, about 1.004999995, so it rounds down to
    // 1.00.
    EXPECT_EQ(MapEditor::Number(1.005f), "1.00");
    EXPECT_EQ(MapEditor::Number(-2.5f), "-2.50");
}

}  // namespace
}  // namespace quorin::editor
