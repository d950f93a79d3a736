// The water and layout tabs' viewport handles driven through the editor
// object in a top orthographic view: drags land where the pointer points,
// a press on a middle handle and its drag are one undo step, refusals say
// why, and a drag never outlives its tab.

#include <gtest/gtest.h>

#include <cmath>

#include "core/rhi/frame_state.h"
#include "core/scene/scene_format.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/terrain/lakes.h"
#include "studio/terrain/viewport_handles.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Plays pointer gestures against the water and layout handles, one update call per frame: a press
// with both flags set, moves with only `held`, then a release with neither. Handle positions come
// from the editor's own test queries and drag targets from Screen, so no pixel is written by hand.
// Edits go to the world's document, which lets the tests count undo steps and compare the whole
// scene as text. The last test leaves the editor out and checks projection and picking with a
// perspective camera.
class ShapeHandlesTest : public ::testing::Test {
protected:
    ShapeHandlesTest() : world(test::ScratchPaths(dir)) {
        qc::Scene scene;
        // Tilted ground, so heights differ from place to place: at (-10, -30) it is -0.2 + 0.3 =
        // 0.1. Drag targets therefore take their height from the body or the editor and do not
        // assume zero.
        scene.terrain.Fill([](float x, float z) { return 0.02f * x - 0.01f * z; });
        int id = 0;
        lakes::Create(scene, 0.0f, 0.0f, 0.0f, id);
        // The same variable receives the river's id next, so the lake's is copied out first.
        lakeId = id;
        lakes::CreateRiver(
            scene, 0.0f, 20.0f, [](float, float) { return 1.0f; }, id);
        riverId = id;
        qc::SceneRoad road;
        road.id = scene.nextId++;
        road.name = "Estrada 1";
        // Two nodes 20 m apart give the road a single span, with its middle at x = -20.
        for (float x : {-30.0f, -10.0f}) {
            qc::RoadNode n;
            n.x = x;
            n.z = -30.0f;
            road.nodes.push_back(n);
        }
        scene.roads.push_back(road);
        qc::SceneRegion region;
        region.id = scene.nextId++;
        region.name = "Região 1";
        region.polygon = {{20.0f, -35.0f}, {35.0f, -35.0f}, {30.0f, -20.0f}};
        scene.regions.push_back(region);
        // Resetting with the finished scene leaves nothing to undo, which the tests rely on when
        // they expect a second Undo to fail.
        world.document.Reset(scene);
        ui.scale = 1.0f;
        // Starts at the origin and matches the 800 by 600 used in Screen; with another offset or
        // size the computed pixels would miss the handles.
        editor.viewportRect = {0.0f, 0.0f, 800.0f, 600.0f};
        editor.camera.target = {0.0f, 0.0f, 0.0f};
        editor.camera.distance = 80.0f;
        // Seen from straight above and without perspective, a pixel stands for one x and z
        // whatever the height.
        editor.ChooseCameraView(1);
        editor.SetOrthographic(true);
        editor.terrainMode = true;
        // Tool 3 is the water tab and 4 the layout tab; tests of roads and regions switch it
        // themselves.
        editor.terrainTool = 3;
        editor.terrain.selectedWater = lakeId;
    }

    EditorContext& Ctx() { return editor.Context(world); }
    Vector2 Screen(Vector3 p) const { return qc::rhi::WorldToScreen(p, editor.Camera(), 800, 600); }
    // One frame of the water tab's gesture.
    void Lake(Vector2 at, bool pressed, bool held, bool erase = false) {
        editor.UpdateLakeEditing(Ctx(), ui, at, true, pressed, held, erase);
    }
    void Feature(Vector2 at, bool pressed, bool held, bool erase = false) {
        editor.UpdateFeatureEditing(Ctx(), ui, at, true, pressed, held, erase);
    }
    // Looks the body up on every call, because edits and undo may replace the stored bodies. Keep
    // a returned reference only until the next edit. An unknown id throws, as there is nothing to
    // refer to.
    const qc::WaterBody& Body(int id) const {
        for (const qc::WaterBody& b : world.document.scene.terrain.bodies)
            if (b.id == id) return b;
        throw std::logic_error("ShapeHandlesTest::Body: no such body");
    }

    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    UI ui;
    int lakeId = 0, riverId = 0;
};

TEST_F(ShapeHandlesTest, AVertexDraggedLandsUnderThePointerAndOneUndoRestoresTheMap) {
    const std::string before = qc::SceneText(world.document.scene);
    const float level = Body(lakeId).level;
    const Vector2 grab = editor.TestLakeHandle(Ctx(), ui, 0, false);
    // A handle that does not exist is reported with x = -1, so this stops the test before it
    // presses at a meaningless point.
    ASSERT_GE(grab.x, 0.0f);
    Lake(grab, true, true);
    EXPECT_EQ(editor.terrain.waterDragged, 0);
    EXPECT_TRUE(editor.waterStroke.open);
    // The target lies at the lake's own level, the height at which its outline is dragged.
    const Vector3 target{-9.0f, level, -7.5f};
    Lake(Screen(target), false, true);
    Lake(Screen(target), false, false);
    EXPECT_FALSE(editor.waterStroke.open);
    EXPECT_EQ(editor.status, "Contorno do lago alterado. Ctrl Z desfaz.");
    EXPECT_NEAR(Body(lakeId).outline[0].x, -9.0f, 1e-3f);
    EXPECT_NEAR(Body(lakeId).outline[0].z, -7.5f, 1e-3f);
    // The first undo brings back the exact scene text and the second finds nothing, so press, move
    // and release made a single step.
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(qc::SceneText(world.document.scene), before);
    EXPECT_FALSE(world.document.Undo());
}

TEST_F(ShapeHandlesTest, AClickThatMovesNothingMakesNoStepAndSaysNothing) {
    editor.status = "antes";
    const Vector2 grab = editor.TestLakeHandle(Ctx(), ui, 1, false);
    // Press and release on the same pixel open and close a stroke without a change, which must
    // leave neither a status message nor an undo step.
    Lake(grab, true, true);
    Lake(grab, false, false);
    EXPECT_EQ(editor.status, "antes");
    EXPECT_FALSE(world.document.Undo());
}

TEST_F(ShapeHandlesTest, PicksReachUnderTenPixelsAndPreferVertices) {
    const Vector2 vertex = editor.TestLakeHandle(Ctx(), ui, 2, false);
    struct Case {
        float dx;
        int hovered;
    };
    // The reach is strictly under ten pixels: 9.9 still picks vertex 2, while 10.0 picks nothing
    // and resets the hover to -1.
    for (const Case& c : {Case{9.9f, 2}, Case{10.0f, -1}, Case{0.0f, 2}}) {
        Lake({vertex.x + c.dx, vertex.y}, false, false);
        EXPECT_EQ(editor.terrain.waterHovered, c.hovered) << c.dx;
    }
    // A middle handle is tried only when no vertex is in reach.
    const Vector2 middle = editor.TestLakeHandle(Ctx(), ui, 1, true);
    Lake(middle, false, false);
    EXPECT_EQ(editor.terrain.waterHovered, -1);
    EXPECT_EQ(editor.terrain.waterHoveredMidpoint, 1);
    // The square has vertices 0 to 3, so asking for 4 gives the missing-handle answer.
    EXPECT_EQ(editor.TestLakeHandle(Ctx(), ui, 4, false).x, -1.0f);
}

TEST_F(ShapeHandlesTest, AMiddlePressInsertsAndDragsAsOneUndoStep) {
    const std::string before = qc::SceneText(world.document.scene);
    // Middle 3 lies on the edge that closes the outline, from vertex 3 back to 0. Its new vertex
    // goes after 3 and becomes index 4, which the drag then holds.
    const Vector2 middle = editor.TestLakeHandle(Ctx(), ui, 3, true);
    Lake(middle, true, true);
    ASSERT_EQ(Body(lakeId).outline.size(), 5u);
    EXPECT_EQ(editor.terrain.waterDragged, 4);
    const Vector3 target{-8.0f, Body(lakeId).level, 1.0f};
    Lake(Screen(target), false, true);
    Lake(Screen(target), false, false);
    EXPECT_NEAR(Body(lakeId).outline[4].x, -8.0f, 1e-3f);
    // One undo must take back both the insertion and the move; a separate step for each would
    // leave the fifth vertex behind.
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(qc::SceneText(world.document.scene), before);
}

TEST_F(ShapeHandlesTest, DeleteRemovesAPointOrSaysWhyNot) {
    // A square loses a vertex, then the triangle refuses to.
    const Vector2 v = editor.TestLakeHandle(Ctx(), ui, 0, false);
    // Press and erase arrive in the same frame: the vertex goes and no drag starts, as the closed
    // stroke shows.
    Lake(v, true, true, true);
    EXPECT_EQ(editor.status, "Vértice apagado. Ctrl Z desfaz.");
    EXPECT_EQ(Body(lakeId).outline.size(), 3u);
    EXPECT_FALSE(editor.waterStroke.open);
    const std::string triangle = qc::SceneText(world.document.scene);
    Lake(editor.TestLakeHandle(Ctx(), ui, 0, false), false, false, true);
    EXPECT_EQ(editor.status,
              "O lago precisa de pelo menos três vértices, sem cruzar o próprio contorno.");
    // A refusal must leave the scene text identical, not merely keep the number of vertices.
    EXPECT_EQ(qc::SceneText(world.document.scene), triangle);

    // The river starts with three nodes, so erasing node 1 succeeds and leaves two, and erasing
    // node 0 is then refused.
    editor.terrain.selectedWater = riverId;
    Lake(editor.TestLakeHandle(Ctx(), ui, 1, false), false, false, true);
    EXPECT_EQ(editor.status, "Nó apagado. Ctrl Z desfaz.");
    Lake(editor.TestLakeHandle(Ctx(), ui, 0, false), false, false, true);
    EXPECT_EQ(editor.status, "O rio precisa de pelo menos dois nós.");
    EXPECT_EQ(Body(riverId).nodes.size(), 2u);
}

TEST_F(ShapeHandlesTest, ADragEndsWhenItsTabIsNoLongerShown) {
    const Vector2 grab = editor.TestLakeHandle(Ctx(), ui, 0, false);
    Lake(grab, true, true);
    // Moves the vertex for real, so that closing the stroke has something to record.
    Lake(Screen({-8.0f, Body(lakeId).level, -8.0f}), false, true);
    ASSERT_TRUE(editor.waterStroke.open);
    editor.terrainTool = 4;
    // No release frame is sent; this call alone has to notice the change of tab and end the drag.
    // What was moved so far stays as an undoable step.
    editor.UpdateShapeTools(Ctx(), ui);
    EXPECT_FALSE(editor.waterStroke.open);
    EXPECT_EQ(editor.terrain.waterDragged, -1);
    EXPECT_TRUE(world.document.Undo());
}

TEST_F(ShapeHandlesTest, RoadAndRegionPointsDragInsertAndRefuse) {
    editor.terrainTool = 4;
    editor.features.kind = FeaturesPanelState::Kind::Road;
    editor.features.selected = world.document.scene.roads[0].id;
    const std::string before = qc::SceneText(world.document.scene);
    // A two-node road keeps both nodes.
    Feature(editor.TestFeatureHandle(Ctx(), ui, 0, false), false, false, true);
    // Checked before the insertion below, while the road still has the minimum of two nodes.
    EXPECT_EQ(editor.status, "A estrada precisa de pelo menos dois nós.");
    // The middle of its only span: inserted, picked and dragged at once.
    EXPECT_EQ(editor.TestFeatureHandle(Ctx(), ui, 1, true).x, -1.0f);
    // An open path has one middle fewer than nodes, so two nodes give only middle 0. Pressing it
    // inserts the new node at index 1, between the old ends.
    Feature(editor.TestFeatureHandle(Ctx(), ui, 0, true), true, true);
    EXPECT_EQ(editor.features.dragged, 1);
    EXPECT_EQ(editor.features.pickedPoint, 1);
    // The drag keeps a height of its own; building the target from it makes the pointer land on
    // the intended x and z.
    const float h = editor.features.dragHeight;
    Feature(Screen({-20.0f, h, -25.0f}), false, true);
    Feature(Screen({-20.0f, h, -25.0f}), false, false);
    EXPECT_EQ(editor.status, "Traçado da estrada alterado; Assar aplica ao relevo. Ctrl Z desfaz.");
    // Taken after the drag and not used past the Undo below, which may replace the road it refers
    // to.
    const qc::SceneRoad& road = world.document.scene.roads[0];
    ASSERT_EQ(road.nodes.size(), 3u);
    EXPECT_NEAR(road.nodes[1].z, -25.0f, 1e-3f);
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(qc::SceneText(world.document.scene), before);

    // A region vertex dragged off the map stops at its last allowed place.
    editor.features.kind = FeaturesPanelState::Kind::Region;
    editor.features.selected = world.document.scene.regions[0].id;
    Feature(editor.TestFeatureHandle(Ctx(), ui, 1, false), true, true);
    const float rh = editor.features.dragHeight;
    // Vertex 1 goes from x = 35 to 38, which is accepted. The next frame asks for 60, outside the
    // map, and the release there must not move the vertex from 38.
    Feature(Screen({38.0f, rh, -36.0f}), false, true);
    Feature(Screen({60.0f, rh, -36.0f}), false, true);
    Feature(Screen({60.0f, rh, -36.0f}), false, false);
    EXPECT_EQ(editor.status, "Área alterada. Ctrl Z desfaz.");
    EXPECT_NEAR(world.document.scene.regions[0].polygon[1].x, 38.0f, 1e-3f);
}

TEST(ViewportHandlesTest, HandlesBehindTheCameraAreNeitherShownNorPicked) {
    Camera3D camera;
    camera.position = {0.0f, 0.0f, 0.0f};
    camera.target = {0.0f, 0.0f, -1.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 60.0f;
    // In order: five units ahead, five behind, ahead but only 0.04 away, and not a number. Only
    // the first may be shown.
    const std::vector<Vector3> points = {{0.0f, 0.0f, -5.0f},
                                         {0.0f, 0.0f, 5.0f},
                                         {0.0f, 0.0f, -0.04f},
                                         {std::nanf(""), 0.0f, -5.0f}};
    // The viewport is offset, so the point straight ahead lands at its centre plus that offset: 10
    // + 200 = 210 and 20 + 150 = 170.
    const auto list = handles::Project(points, camera, {10.0f, 20.0f, 400.0f, 300.0f});
    EXPECT_TRUE(list[0].shown);
    EXPECT_NEAR(list[0].at.x, 210.0f, 1e-3f);
    EXPECT_NEAR(list[0].at.y, 170.0f, 1e-3f);
    EXPECT_FALSE(list[1].shown);
    EXPECT_FALSE(list[2].shown);
    EXPECT_FALSE(list[3].shown);
    // The point behind projects onto the same pixel, mirrored, yet is not picked.
    EXPECT_EQ(handles::Pick({list[1], list[0]}, {210.0f, 170.0f}), 1);
    // With only the hidden handle in the list nothing is picked, and -1 says so. Otherwise the
    // result is a position in the list passed in, which is why the swapped pair above gives 1.
    EXPECT_EQ(handles::Pick({list[1]}, {210.0f, 170.0f}), -1);
    // Equal distances: the lower index.
    handles::ScreenHandle a{{0.0f, 0.0f}, true}, b{{6.0f, 0.0f}, true};
    // The pointer at x = 3 is three pixels from both handles, at 0 and 6, so only the tie rule
    // decides.
    EXPECT_EQ(handles::Pick({a, b}, {3.0f, 0.0f}), 0);
}

}  // namespace
}  // namespace quorin::editor
