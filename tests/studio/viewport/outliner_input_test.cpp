// The hierarchy panel's selection by rows, arrow keys and the row drag machine,
// against the records a draw leaves (set here by hand, 24 pixels a row).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/scene/object_pose.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Drives the hierarchy panel's input by plain calls, with no UI frame. The fixture loads seven
// objects, and Draw() turns the row walk into the row, expander and toggle rectangles that hit
// tests read. SelectRow, StepRow and StepIntoTree act on the selection and the collapsed set,
// while UpdateRowDrag takes a point with pressed, held and cancel flags, so a gesture is a series
// of calls: press, move, hover, release. Edits do not refresh the rectangles here, so a test calls
// Draw() again once the tree has changed and before it aims at a row.
Vector2 Off(Vector2 p, float dx, float dy) { return {p.x + dx, p.y + dy}; }

qc::SceneObject Obj(int id, int parent, float x = 0.0f, float z = 0.0f) {
    qc::SceneObject o;
    o.id = id;
    o.parent = parent;
    o.asset = "caixa";
    o.name = "obj " + std::to_string(id);
    o.x = x;
    o.z = z;
    return o;
}

class OutlinerInputTest : public ::testing::Test {
protected:
    OutlinerInputTest() : world(test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        // 1 > 2 > 3 (grandchild), 4 loose, 5 loose, 6 > 7.
        Scene({Obj(1, 0, 5.0f, 5.0f), Obj(2, 1, 1.0f, 0.0f), Obj(3, 2, 1.0f, 0.0f),
               Obj(4, 0, -5.0f, 3.0f), Obj(5, 0, 8.0f, -8.0f), Obj(6, 0), Obj(7, 6)});
    }
    // Starts from the current scene, so the blank map's terrain and settings stay and just the
    // objects are swapped. nextId 50 keeps ids handed out later clear of the ones written by hand.
    void Scene(std::vector<qc::SceneObject> objects) {
        qc::Scene scene = world.document.scene;
        scene.objects = std::move(objects);
        scene.nextId = 50;
        world.document.Reset(std::move(scene));
    }
    // What a draw records: rows from the walk, 24 pixels each from y 100.
    void Draw() {
        editor.BuildOutlinerRows(ctx(), 1000.0f, false);
        // Emptied first, because RowOf returns the first match and would otherwise find a row's
        // place from an earlier draw.
        editor.outliner.rowRects.clear();
        editor.outliner.expanderRects.clear();
        editor.outliner.toggleRects.clear();
        float y = 100.0f;
        // Row n, counted from 0, starts at 100 + 24n; with nothing collapsed at the start, object
        // 4 is row 3 and covers y 172 to 196.
        for (int id : editor.outliner.rowIds) {
            editor.outliner.rowRects.push_back({id, Rectangle{4.0f, y, 292.0f, 24.0f}});
            editor.outliner.expanderRects.push_back({id, Rectangle{10.0f, y + 2.0f, 18.0f, 20.0f}});
            editor.outliner.toggleRects.push_back(
                {id, Rectangle{244.0f, y, 24.0f, 24.0f}, Rectangle{272.0f, y, 24.0f, 24.0f}});
            y += 24.0f;
        }
        // The list reaches y 500 while seven rows end at 268, which leaves an empty band for drops
        // below the rows.
        editor.outliner.listRect = Rectangle{0.0f, 100.0f, 300.0f, 400.0f};
    }
    Rectangle RowOf(int id) {
        for (const auto& [row, r] : editor.outliner.rowRects) {
            if (row == id) return r;
        }
        // A row that is hidden or gone gives a zero rectangle, and At() then yields a point near y
        // 0, above the list.
        return {};
    }
    // x 150 lies between the expander (10 to 28) and the first toggle (from 244), so the point
    // hits the row itself; fraction 0 is its top edge and 1 its bottom.
    Vector2 At(int id, float fraction) {
        const Rectangle r = RowOf(id);
        return {150.0f, r.y + fraction * r.height};
    }
    EditorContext& ctx() { return editor.Context(world); }
    const qc::SceneObject* Find(int id) { return world.document.Find(id); }

    // Must come before world: members are built in declaration order and world's constructor
    // argument uses dir. Destruction runs the other way, so the folder outlasts the world.
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
};

// SelectRow's flags are Ctrl, then Shift. The selection is compared as an ordered list, because
// the order carries meaning: the clicked row ends up last.
TEST_F(OutlinerInputTest, SelectRowPlainCtrlAndShiftRanges) {
    Draw();  // rows 1 2 3 4 5 6 7
    EditorContext& c = ctx();
    editor.SelectRow(c, 4, false, true);  // no anchor: added and anchored
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{4}));
    EXPECT_EQ(editor.outliner.anchorId, 4);
    // Anchor 4 and a click on 2 span rows 2, 3 and 4. The clicked 2 moves to the end and 4,
    // already selected, is not doubled.
    editor.SelectRow(c, 2, false, true);  // rows in display order, the clicked one last
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{3, 4, 2}));
    EXPECT_EQ(editor.status, "3 objetos selecionados.");
    editor.SelectRow(c, 7, true, false);  // Ctrl adds and moves the anchor
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{3, 4, 2, 7}));
    // The anchor is now 7. Rows 6 and 7 are appended in display order and 5 last, so 7 gives up
    // its earlier place in {3, 4, 2, 7} instead of appearing twice.
    editor.SelectRow(c, 5, true, true);  // Ctrl Shift adds the range 5..7
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{3, 4, 2, 6, 7, 5}));
    editor.SelectRow(c, 3, true, false);  // Ctrl removes a selected one
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{4, 2, 6, 7, 5}));
    // Switched on so that the plain click below has to leave terrain mode.
    editor.terrainMode = true;
    editor.SelectRow(c, 1, false, false);
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1}));
    EXPECT_EQ(editor.status, "1 objeto selecionado. Clique duplo na linha dá nome a ele.");
    EXPECT_FALSE(editor.terrainMode);
    EXPECT_TRUE(editor.outliner.keyboardFocus);
    // Ctrl on the sole selected row takes it out and leaves the selection empty.
    editor.SelectRow(c, 1, true, false);
    EXPECT_EQ(editor.status, "Nada selecionado.");
}

TEST_F(OutlinerInputTest, ArrowKeysStepThroughRowsAndTheTree) {
    // Collapsing 6 hides 7, which makes 6 the last row and gives StepIntoTree something to open.
    editor.outliner.collapsed = {6};
    Draw();  // rows 1 2 3 4 5 6
    EditorContext& c = ctx();
    // With nothing selected a step down starts at the first row, and the step up further below
    // starts at the last.
    editor.StepRow(c, 1, false);
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1}));
    EXPECT_EQ(editor.status, "1 objeto selecionado.");
    editor.selection.ids.clear();
    editor.StepRow(c, -1, false);
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{6}));
    editor.StepRow(c, 1, false);  // the last row stays
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{6}));
    editor.StepIntoTree(c, 1);  // expands
    EXPECT_EQ(editor.outliner.collapsed.count(6), 0u);
    // The records are refreshed as the next frame would do, so 7 has a row before the second step
    // enters it.
    Draw();
    editor.StepIntoTree(c, 1);  // then enters
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{7}));
    editor.StepIntoTree(c, -1);  // a leaf goes to its parent
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{6}));
    editor.StepIntoTree(c, -1);  // collapses
    EXPECT_EQ(editor.outliner.collapsed.count(6), 1u);
    editor.selection.ids = {5};
    editor.StepIntoTree(c, -1);  // a loose leaf: nothing
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{5}));
}

TEST_F(OutlinerInputTest, DropPlacesByTheRowQuarter) {
    Draw();
    // With 1 dragged, its descendants 2 and 3 are forbidden targets, while 4 and 5 are free ones.
    editor.outliner.draggedIds = {1};
    struct Case {
        const char* what;
        Vector2 point;
        int target;
        OutlinerDropPlace place;
        bool valid;
    } cases[] = {
        {"top quarter", At(4, 0.1f), 4, OutlinerDropPlace::Before, true},
        {"at 0.25", At(4, 0.25f), 4, OutlinerDropPlace::Inside, true},
        {"middle", At(5, 0.5f), 5, OutlinerDropPlace::Inside, true},
        {"at 0.75", At(5, 0.75f), 5, OutlinerDropPlace::Inside, true},
        {"bottom quarter", At(5, 0.8f), 5, OutlinerDropPlace::After, true},
        {"on itself", At(1, 0.5f), 1, OutlinerDropPlace::Inside, false},
        {"on a grandchild", At(3, 0.5f), 3, OutlinerDropPlace::Inside, false},
        {"below the rows", {150.0f, 100.0f + 7 * 24.0f + 5.0f}, 0, OutlinerDropPlace::Root, true},
        {"outside the list", {400.0f, 150.0f}, 0, OutlinerDropPlace::None, false},
    };
    // A quarter of a row is 6 pixels: less than 6 from the top means Before, more than 18 means
    // After, and both limits themselves count as Inside. Refused rows still report their target
    // and place; just valid turns false.
    for (const Case& k : cases) {
        const OutlinerDrop d = editor.DropAt(ctx(), k.point);
        EXPECT_EQ(d.target, k.target) << k.what;
        EXPECT_EQ(d.place, k.place) << k.what;
        EXPECT_EQ(d.valid, k.valid) << k.what;
    }
    // A row whose object was deleted since the draw is no target.
    qc::Scene scene = world.document.scene;
    // No Draw() follows, so the rectangle of row 5 is still recorded when the point below hits it.
    std::erase_if(scene.objects, [](const qc::SceneObject& o) { return o.id == 5; });
    world.document.Apply(std::move(scene));
    EXPECT_EQ(editor.DropAt(ctx(), At(5, 0.5f)).place, OutlinerDropPlace::None);
}

TEST_F(OutlinerInputTest, ButtonsNeverStartADragAndAGroupPressKeepsTheGroup) {
    Draw();
    EditorContext& c = ctx();
    const Rectangle row = RowOf(4);
    // The three points fall inside the expander and the two toggles of row 4, all of which overlap
    // the row's own rectangle; a press there must not arm a drag.
    for (Vector2 p : {Vector2{15.0f, row.y + 10.0f}, Vector2{250.0f, row.y + 10.0f},
                      Vector2{280.0f, row.y + 10.0f}}) {
        editor.UpdateRowDrag(c, p, true, true, false);
        EXPECT_EQ(editor.outliner.pressedId, 0);
    }
    // A press inside a group of three, released without moving, keeps only it.
    editor.selection.ids = {4, 5, 6};
    // Set by hand, as a click on an already selected row would: narrowing the group to 5 waits for
    // the release, since the press may yet become a drag of the whole group.
    editor.outliner.pendingId = 5;
    editor.UpdateRowDrag(c, At(5, 0.5f), true, true, false);
    EXPECT_EQ(editor.outliner.pressedId, 5);
    // Three pixels are too few to start a drag; the 10 pixels used in later tests are enough.
    editor.UpdateRowDrag(c, Off(At(5, 0.5f), 3.0f, 0.0f), false, true, false);
    EXPECT_FALSE(editor.outliner.dragging);
    editor.UpdateRowDrag(c, At(5, 0.5f), false, false, false);
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{5}));
    EXPECT_EQ(editor.outliner.pressedId, 0);
}

TEST_F(OutlinerInputTest, DraggingThreeRowsKeepsTheirWorldPlacesInOneStep) {
    Draw();
    EditorContext& c = ctx();
    // Both pose readings use the same ground function, so a difference between them can come only
    // from the move.
    const qc::GroundHeight ground = [&c](float x, float z) { return c.Height(x, z); };
    std::vector<qc::ObjectPose> before;
    for (int id : {4, 5, 7}) {
        qc::ObjectPose pose;
        ASSERT_TRUE(qc::WorldPose(world.document.scene, *Find(id), ground, pose));
        before.push_back(pose);
    }
    // Three objects change parent but the revision may rise by one only, so a single undo brings
    // them all back.
    const std::uint64_t revision = world.document.revision;
    editor.selection.ids = {4, 5, 7};
    // The press is on a member of the group; once it turns into a drag, the pending click must not
    // cut the selection down to 4.
    editor.outliner.pendingId = 4;
    editor.UpdateRowDrag(c, At(4, 0.5f), true, true, false);
    editor.UpdateRowDrag(c, Off(At(4, 0.5f), 0.0f, 30.0f), false, true, false);
    ASSERT_TRUE(editor.outliner.dragging);
    EXPECT_EQ(editor.outliner.draggedIds, (std::vector<int>{4, 5, 7}));
    // The middle of row 1 means Inside, so 1 becomes the parent. Hovering only records the target;
    // the scene changes on release.
    editor.UpdateRowDrag(c, At(1, 0.5f), false, true, false);
    EXPECT_EQ(editor.outliner.dropTarget, 1);
    EXPECT_TRUE(editor.outliner.dropValid);
    editor.UpdateRowDrag(c, At(1, 0.5f), false, false, false);
    EXPECT_FALSE(editor.outliner.dragging);
    EXPECT_EQ(world.document.revision, revision + 1);
    EXPECT_EQ(editor.status, "3 objetos agora dentro de obj 1, no mesmo lugar. Ctrl Z desfaz.");
    // Walks before in step with the ids, which are listed in the same order as when the poses were
    // taken.
    int k = 0;
    for (int id : {4, 5, 7}) {
        ASSERT_NE(Find(id), nullptr);
        EXPECT_EQ(Find(id)->parent, 1);
        qc::ObjectPose pose;
        ASSERT_TRUE(qc::WorldPose(world.document.scene, *Find(id), ground, pose));
        // Object 4 stood at world x -5 and now hangs under object 1 at x 5, so its stored position
        // must be rewritten for the world position to hold.
        EXPECT_NEAR(pose.position.x, before[static_cast<std::size_t>(k)].position.x, 1e-3f);
        EXPECT_NEAR(pose.position.y, before[static_cast<std::size_t>(k)].position.y, 1e-3f);
        EXPECT_NEAR(pose.position.z, before[static_cast<std::size_t>(k)].position.z, 1e-3f);
        ++k;
    }
    // Before and after: under the target's parent, next to it in the list.
    Draw();
    editor.selection.ids = {5};
    editor.UpdateRowDrag(c, At(5, 0.5f), true, true, false);
    editor.UpdateRowDrag(c, Off(At(5, 0.5f), 0.0f, 10.0f), false, true, false);
    // Released over row 6 without a held frame there first: the release point decides the drop,
    // not the last hover.
    editor.UpdateRowDrag(c, At(6, 0.1f), false, false, false);
    EXPECT_EQ(Find(5)->parent, 0);
    std::vector<int> order;
    for (const qc::SceneObject& o : world.document.scene.objects) order.push_back(o.id);
    // The first drop put 4 behind 6, so without 5 the list reads 1 2 3 6 4 7; 5 then goes in just
    // before 6.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5, 6, 4, 7}));
    // It left object 1, so the move says it is loose in the map.
    EXPECT_EQ(editor.status, "Objeto solto no mapa, no mesmo lugar. Ctrl Z desfaz.");
    // Before a row under the same parent: only its place in the list changes.
    Draw();
    editor.selection.ids = {7};
    editor.UpdateRowDrag(c, At(7, 0.5f), true, true, false);
    editor.UpdateRowDrag(c, Off(At(7, 0.5f), 0.0f, -10.0f), false, true, false);
    // Without 7 the list is 1 2 3 5 6 4, and 7 enters just before 4. Both already sit under 1, so
    // the parent is kept and the message speaks of list order.
    editor.UpdateRowDrag(c, At(4, 0.1f), false, false, false);
    EXPECT_EQ(Find(7)->parent, 1);
    order.clear();
    for (const qc::SceneObject& o : world.document.scene.objects) order.push_back(o.id);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5, 6, 7, 4}));
    EXPECT_EQ(editor.status, "Objeto mudou de lugar na lista. Ctrl Z desfaz.");
    // Below the list: loose in the map, at the end.
    Draw();
    editor.selection.ids = {2};
    editor.UpdateRowDrag(c, At(2, 0.5f), true, true, false);
    editor.UpdateRowDrag(c, Off(At(2, 0.5f), 0.0f, 10.0f), false, true, false);
    editor.UpdateRowDrag(c, {150.0f, 480.0f}, false, false, false);
    EXPECT_EQ(Find(2)->parent, 0);
    EXPECT_EQ(world.document.scene.objects.back().id, 2);
    EXPECT_EQ(editor.status, "Objeto solto no mapa, no mesmo lugar. Ctrl Z desfaz.");
}

TEST_F(OutlinerInputTest, RefusedAndCancelledDropsChangeNothing) {
    Draw();
    EditorContext& c = ctx();
    // The whole scene as text is the reference, so a change in any written field shows, not just
    // in parents or order.
    const std::string text = world.document.Text();
    editor.selection.ids = {1};
    editor.UpdateRowDrag(c, At(1, 0.5f), true, true, false);
    editor.UpdateRowDrag(c, Off(At(1, 0.5f), 0.0f, 10.0f), false, true, false);
    editor.UpdateRowDrag(c, At(3, 0.5f), false, false, false);  // its own grandchild
    EXPECT_EQ(editor.status,
              "Um objeto não pode ficar dentro de si mesmo nem de quem está dentro dele.");
    EXPECT_EQ(world.document.Text(), text);

    editor.UpdateRowDrag(c, At(1, 0.5f), true, true, false);
    editor.UpdateRowDrag(c, Off(At(1, 0.5f), 0.0f, 10.0f), false, true, false);
    // Row 4 would be a valid target, so nothing but the cancel flag stops this drop. The call
    // returns true although it leaves the scene alone.
    EXPECT_TRUE(editor.UpdateRowDrag(c, At(4, 0.5f), false, true, true));
    EXPECT_EQ(editor.status, "Arraste cancelado.");
    EXPECT_FALSE(editor.outliner.dragging);
    EXPECT_EQ(world.document.Text(), text);

    qc::Scene scene = world.document.scene;
    scene.objects[3].locked = true;  // object 4
    // No new Draw() is needed: ids and order are unchanged, so the recorded rows still fit.
    world.document.Reset(std::move(scene));
    editor.selection.ids = {4};
    editor.UpdateRowDrag(c, At(4, 0.5f), true, true, false);
    // The lock is reported once the pointer has moved far enough to drag. Clearing pressedId ends
    // the gesture, so holding the button does not try again.
    editor.UpdateRowDrag(c, Off(At(4, 0.5f), 0.0f, 10.0f), false, true, false);
    EXPECT_FALSE(editor.outliner.dragging);
    EXPECT_EQ(editor.outliner.pressedId, 0);
    // rfind from position 0 tests for a prefix, leaving the rest of the sentence free.
    EXPECT_EQ(editor.status.rfind("Um objeto travado na seleção", 0), 0u);
}

TEST_F(OutlinerInputTest, DraggingNearTheEdgesScrolls) {
    Draw();
    EditorContext& c = ctx();
    editor.selection.ids = {4};
    editor.outliner.scroll = 16.0f;
    editor.UpdateRowDrag(c, At(4, 0.5f), true, true, false);
    editor.UpdateRowDrag(c, Off(At(4, 0.5f), 0.0f, 10.0f), false, true, false);
    // y 105 is 5 pixels below the list's top edge. One update scrolls by 8, so 16 becomes 8, then
    // 0, and the third stays at 0 rather than going negative.
    editor.UpdateRowDrag(c, {150.0f, 105.0f}, false, true, false);
    EXPECT_FLOAT_EQ(editor.outliner.scroll, 8.0f);
    editor.UpdateRowDrag(c, {150.0f, 105.0f}, false, true, false);
    editor.UpdateRowDrag(c, {150.0f, 105.0f}, false, true, false);
    EXPECT_FLOAT_EQ(editor.outliner.scroll, 0.0f);
    // y 490 is 10 pixels above the bottom edge and scrolls the other way by the same 8.
    editor.UpdateRowDrag(c, {150.0f, 490.0f}, false, true, false);
    EXPECT_FLOAT_EQ(editor.outliner.scroll, 8.0f);
}

}  // namespace
}  // namespace quorin::editor
