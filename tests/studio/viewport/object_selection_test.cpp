// Selection services, rename, flags, hierarchy moves and placement driven
// through the editor object on a real document: their texts, refusals and
// that each change is one undo step.

#include <gtest/gtest.h>

#include <cmath>

#include "core/scene/object_pose.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Parent 0 means a top-level object. y, the angles and the scales keep the defaults of
// SceneObject, so tests that need other values set them after this call.
qc::SceneObject Box(int id, float x, float z, int parent = 0) {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.x = x;
    o.z = z;
    o.parent = parent;
    return o;
}

// Runs the editor against a document in a temporary directory, without a window or a frame loop:
// tests call the editor's methods directly, then read its status text, selection and document.
class ObjectSelectionTest : public ::testing::Test {
protected:
    ObjectSelectionTest() : world(test::ScratchPaths(dir)) {
        // Both rectangles get the same size, so screen points map one to one onto viewport pixels
        // when a view is projected.
        editor.viewportRect = editor.viewportPixels = Rectangle{0, 0, 800, 600};
    }

    // Replaces the whole document, so a test starts from exactly these objects and joints. Ids are
    // the caller's and must be unique, because later lookups go by id.
    void Load(std::vector<qc::SceneObject> objects, std::vector<qc::SceneJoint> joints = {}) {
        qc::Scene scene = qc::BlankScene("Teste", 64.0f, 64.0f, false);
        int next = 1;
        // Objects and joints share one id counter, so nextId must lie above both. Objects 1 to 4
        // with joint 10 give 11. This has to run before the vectors are moved from.
        for (const qc::SceneObject& o : objects) next = std::max(next, o.id + 1);
        for (const qc::SceneJoint& j : joints) next = std::max(next, j.id + 1);
        scene.objects = std::move(objects);
        scene.joints = std::move(joints);
        scene.nextId = next;
        world.document.Reset(std::move(scene));
    }

    EditorContext& Ctx() { return editor.Context(world); }
    // Gives null for an unknown id. The tests ask again after an edit instead of keeping the
    // pointer, since an edit or undo may replace the objects.
    const qc::SceneObject* Find(int id) { return world.document.Find(id); }

    // Takes the text saved before the change. A single undo must bring back exactly that text,
    // which fails if the change was split into two steps. It finishes on the redo, so the changed
    // document is still there for the checks that follow.
    void ExpectOneStep(const std::string& before) {
        const std::string after = world.document.Text();
        // Without a change there would be no step of its own, and the undo below would take back
        // something earlier.
        ASSERT_NE(after, before);
        ASSERT_TRUE(world.document.Undo());
        EXPECT_EQ(world.document.Text(), before);
        ASSERT_TRUE(world.document.Redo());
        EXPECT_EQ(world.document.Text(), after);
    }

    // The id must exist, because the result of Find is dereferenced. A failed pose is reported
    // with EXPECT, as ASSERT cannot be used in a function that returns a value.
    qc::ObjectPose WorldOf(int id) {
        qc::ObjectPose pose;
        EXPECT_TRUE(qc::WorldPose(
            world.document.scene, *Find(id),
            [this](float x, float z) { return world.Height(x, z); }, pose));
        return pose;
    }

    // The order matters: world is built from paths inside dir, so dir must be constructed first,
    // and it is destroyed after world.
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    UI ui;
};

TEST(Descendants, EightPassesInAnyOrder) {
    qc::Scene scene;
    // 5 is below 4 which is below 3 (listed later), which is below 1.
    scene.objects = {Box(5, 0, 0, 4), Box(1, 0, 0), Box(4, 0, 0, 3),
                     Box(3, 0, 0, 1), Box(2, 0, 0), Box(6, 0, 0, 2)};
    // The requested ids are left out of the result and an unknown id gives nothing. Nearer
    // generations come first: for {1, 2} the direct children 3 and 6 precede 4, and 4 precedes 5,
    // although 5 is listed first in the scene.
    struct Case {
        std::vector<int> ids;
        std::vector<int> expected;
    } cases[] = {{{1}, {3, 4, 5}}, {{3}, {4, 5}},          {{2}, {6}},
                 {{99}, {}},       {{1, 2}, {3, 6, 4, 5}}, {{5}, {}}};
    for (const Case& c : cases) EXPECT_EQ(Descendants(scene, c.ids), c.expected);
}

TEST_F(ObjectSelectionTest, SelectionWithDescendantsAndTheCopiedHierarchy) {
    Load({Box(1, 2, 2), Box(2, 1, 0, 1), Box(3, -1, 0, 1), Box(4, 9, 9)});
    // Object 2 is both selected and a child of the selected 1. It must appear once, at its place
    // in the selection, with just 3 appended.
    editor.selection.ids = {2, 1};
    EXPECT_EQ(editor.SelectionWithDescendants(world.document.scene), (std::vector<int>{2, 1, 3}));
    editor.selection.ids = {1};
    const std::vector<qc::SceneObject> copied = editor.CopiedHierarchy(Ctx());
    ASSERT_EQ(copied.size(), 3u);
    // Descendants reversed, then the top object's proxy (the anchor).
    EXPECT_EQ(copied[0].id, 3);
    EXPECT_EQ(copied[1].id, 2);
    EXPECT_EQ(copied[2].id, 1);
    // The copy still names its parent by the old id. Pasting relies on this to find the parent's
    // copy and link the new child to it.
    EXPECT_EQ(copied[0].parent, 1);
}

TEST_F(ObjectSelectionTest, CopyPasteInPlaceBringsChildrenAndTheJoint) {
    qc::SceneObject child = Box(2, 1, 0, 1);
    child.body = qc::SceneObject::BodyDynamic;
    qc::SceneJoint joint;
    joint.id = 10;
    // The joint hangs on the child, which is not selected itself. It must be copied because 2
    // comes along below 1.
    joint.a = 2;
    Load({Box(1, 2, 2), child, Box(3, -1, 0, 1), Box(4, 9, 9)}, {joint});
    editor.selection.ids = {1};
    editor.Execute(Ctx(), Command::Copy, 0);
    EXPECT_EQ(editor.status,
              "3 objetos copiados. Ctrl V cola onde clicar; Ctrl Shift V, no mesmo lugar.");
    ASSERT_EQ(editor.gesture.copiedJoints.size(), 1u);
    const std::string before = world.document.Text();
    // Joint 10 is the highest id, so this is 11. The copied order 3, 2, 1 then gives the new ids
    // 11, 12 and 13.
    const int next = world.document.scene.nextId;
    editor.Execute(Ctx(), Command::PasteInPlace, 0);
    EXPECT_EQ(editor.status, "3 objetos colocados. Ctrl Z desfaz. 1 junta veio junto.");
    EXPECT_TRUE(editor.gesture.placing.empty());
    ASSERT_EQ(world.document.scene.objects.size(), 7u);
    // New consecutive ids in preview order: the two children, then their parent.
    const qc::SceneObject* newParent = Find(next + 2);
    ASSERT_NE(newParent, nullptr);
    EXPECT_EQ(newParent->parent, 0);
    EXPECT_FLOAT_EQ(newParent->x, 2.0f);
    EXPECT_EQ(Find(next)->parent, next + 2);
    EXPECT_EQ(Find(next + 1)->parent, next + 2);
    // Just the new top object ends up selected; its children follow through the hierarchy.
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{next + 2}));
    ASSERT_EQ(world.document.scene.joints.size(), 2u);
    // The new joint must point at the copy of 2, which is id 12, and not at the original.
    EXPECT_EQ(world.document.scene.joints[1].a, next + 1);
    // Three objects and a joint were added, yet one undo has to remove them all.
    ExpectOneStep(before);
}

TEST_F(ObjectSelectionTest, DuplicateFollowsThePointAndTurnsAboutIt) {
    Load({Box(1, 2, 2), Box(2, 1, 0, 1)});
    editor.selection.ids = {1};
    editor.Execute(Ctx(), Command::Duplicate, 0);
    // The child is part of the preview but keeps its place relative to its parent. The top object
    // comes last and serves as the anchor.
    ASSERT_EQ(editor.gesture.placing.size(), 2u);
    EXPECT_EQ(editor.gesture.placeX, 2.0f);
    EXPECT_EQ(editor.gesture.placing.back().x, 0.0f);  // the anchor at the point
    GroupTransform turn;
    // 15 degrees in radians.
    turn.yaw = 0.2617994f;
    editor.NudgePlacement(turn);
    EXPECT_NEAR(editor.gesture.placing.back().yaw, 0.2617994f, 1e-6);
    EXPECT_EQ(editor.gesture.placing[0].yaw, 0.0f);  // the child follows through its parent
    // "=" on a largest size of 3.95 reaches 4 and no further.
    editor.gesture.placing.back().scaleX = 3.95f;
    GroupTransform grow;
    // The factor is about 1.519 and would take 3.95 to 6. The nudge is shortened to what the size
    // limit of 4 allows instead of being dropped.
    grow.scale = 4.0f / 3.95f * 1.5f;
    editor.NudgePlacement(grow);
    EXPECT_NEAR(editor.gesture.placing.back().scaleX, 4.0f, 1e-4);
    // Stands in for moving the pointer. The anchor sits at offset 0 from the point and turning
    // left it there, so it must land exactly on these coordinates.
    editor.gesture.placeX = -10.0f;
    editor.gesture.placeZ = 5.0f;
    editor.PlaceNow(Ctx());
    EXPECT_EQ(editor.status, "2 objetos colocados. Ctrl Z desfaz.");
    const qc::SceneObject& placed = world.document.scene.objects.back();
    EXPECT_FLOAT_EQ(placed.x, -10.0f);
    EXPECT_FLOAT_EQ(placed.z, 5.0f);
}

TEST_F(ObjectSelectionTest, PlacementRefusals) {
    Load({Box(1, 2, 2), Box(2, 4, 4)});
    qc::Scene s = world.document.scene;
    // Two objects exist and three are to be placed, which makes 5 against a limit of 4. The limit
    // lives in the scene, so the edited copy has to be loaded back with Reset.
    s.objectLimit = 4;
    world.document.Reset(s);
    editor.BeginPlacement({Box(7, 0, 0), Box(8, 1, 0), Box(9, 2, 0)}, {});
    EXPECT_FALSE(editor.PlacementFits(Ctx()));
    // PlacementFits has just said no. Setting the flag by hand lets the commit run into its own
    // count check, whose text is expected below.
    editor.gesture.placeFits = true;
    editor.CommitPlacement(Ctx());
    EXPECT_EQ(editor.status, "Limite de 4 objetos por mapa: não cabem mais 3.");
    EXPECT_EQ(editor.gesture.placing.size(), 3u);  // the preview stays for another try
    // One more object makes 3 of 4, so the limit is no longer in the way and the position alone
    // causes the next refusal.
    editor.BeginPlacement({Box(7, 0, 0)}, {});
    editor.gesture.placeX = 40.0f;  // past the edge at 32 m
    EXPECT_FALSE(editor.PlacementFits(Ctx()));
    editor.PlaceNow(Ctx());
    EXPECT_EQ(editor.status, "Fora da área do mapa: aproxime do centro para colocar.");
    EXPECT_TRUE(editor.gesture.placing.empty());  // place-now drops a refused preview
    // A preview of children only stays empty.
    editor.BeginPlacement({Box(7, 0, 0, 3)}, {});
    EXPECT_TRUE(editor.gesture.placing.empty());
}

TEST_F(ObjectSelectionTest, ReparentingKeepsWorldPosesAndRefusesCycles) {
    qc::SceneObject a = Box(1, 5, 0), b = Box(2, -3, 4), c = Box(3, 1, 1, 2);
    a.name = "Torre";
    a.yaw = 0.5f;
    // The scale is equal on all axes, so the world pose of 2 can be expressed inside the turned
    // parent without shear.
    a.scaleX = a.scaleY = a.scaleZ = 2.0f;
    a.y = 1.0f;
    b.yaw = -0.3f;
    b.y = 0.5f;
    Load({a, b, c, Box(4, 0, -6)});
    const qc::ObjectPose before = WorldOf(2);
    const std::string text = world.document.Text();
    editor.SetParent(Ctx(), {2}, 1);
    EXPECT_EQ(editor.status, "Objeto agora dentro de Torre, no mesmo lugar. Ctrl Z desfaz.");
    EXPECT_EQ(Find(2)->parent, 1);
    const qc::ObjectPose after = WorldOf(2);
    EXPECT_NEAR(after.position.x, before.position.x, 1e-4);
    EXPECT_NEAR(after.position.y, before.position.y, 1e-4);
    EXPECT_NEAR(after.position.z, before.position.z, 1e-4);
    // Position alone would not show a wrong turn or size; the axes carry both.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(after.axes[k].x, before.axes[k].x, 1e-4);
        EXPECT_NEAR(after.axes[k].z, before.axes[k].z, 1e-4);
    }
    ExpectOneStep(text);
    // The grandchild cannot hold its grandparent.
    editor.SetParent(Ctx(), {1}, 3);
    // By now 3 is inside 2 and 2 is inside 1, so putting 1 into 3 would close a loop.
    EXPECT_EQ(editor.status,
              "Um objeto não pode ficar dentro de si mesmo nem de quem está dentro dele.");
    // The same parent again: no step, no text.
    editor.status = "antes";
    // The step count is compared as well as the text, because an empty undo step would leave no
    // trace in the status.
    const std::size_t steps = world.document.undoScenes.size();
    editor.SetParent(Ctx(), {2}, 1);
    EXPECT_EQ(editor.status, "antes");
    EXPECT_EQ(world.document.undoScenes.size(), steps);
    // Loose again, in the same place.
    editor.SetParent(Ctx(), {2}, 0);
    EXPECT_EQ(editor.status, "Objeto solto no mapa, no mesmo lugar. Ctrl Z desfaz.");
    EXPECT_NEAR(WorldOf(2).position.x, before.position.x, 1e-4);
    // A top-level y is a height above the ground, so returning to the same place must give back
    // the original 0.5.
    EXPECT_NEAR(Find(2)->y, 0.5f, 1e-4);
    // Reorder before a sibling; a locked object refuses.
    editor.MoveInHierarchy(Ctx(), {4, 2}, 0, 1, MapEditor::ListPlace::Before);
    EXPECT_EQ(editor.status, "2 objetos mudaram de lugar na lista. Ctrl Z desfaz.");
    // The moved objects land ahead of 1 in the order they were passed, 4 and then 2.
    EXPECT_EQ(world.document.scene.objects[0].id, 4);
    EXPECT_EQ(world.document.scene.objects[1].id, 2);
    // Locks just one of the two objects moved next. That is enough to refuse the move for both.
    editor.SetObjectFlag(Ctx(), {4}, MapEditor::ObjectFlag::Locked, true);
    editor.MoveInHierarchy(Ctx(), {4, 2}, 0, 0, MapEditor::ListPlace::End);
    EXPECT_EQ(editor.status,
              "Um objeto travado não troca de pai nem de lugar na lista: destrave primeiro.");
}

TEST_F(ObjectSelectionTest, FlagsRenameAndLockRefusal) {
    qc::SceneObject locked = Box(3, 0, 4);
    locked.locked = true;
    Load({Box(1, 0, 0), Box(2, 3, 0), locked});
    // The rows build on one another, so their order matters. Counts cover the objects that really
    // change: the first row names three, but 3 is already locked, so the text says 2. Likewise {1,
    // 2} shown again speaks of one object, as 2 was not hidden.
    struct Case {
        std::vector<int> ids;
        MapEditor::ObjectFlag flag;
        bool value;
        std::string status;
    } cases[] = {
        {{1, 2, 3},
         MapEditor::ObjectFlag::Locked,
         true,
         "2 objetos travados: a vista não os pega e nada os move."},
        {{1}, MapEditor::ObjectFlag::Locked, false, "Objeto destravado."},
        {{1},
         MapEditor::ObjectFlag::Shown,
         false,
         "Objeto oculto: continua no mapa, sem aparecer. H mostra de novo."},
        {{1, 2}, MapEditor::ObjectFlag::Shown, true, "Objeto visível de novo."},
        {{2, 3}, MapEditor::ObjectFlag::Locked, false, "2 objetos destravados."},
    };
    for (const Case& c : cases) {
        const std::string before = world.document.Text();
        editor.SetObjectFlag(Ctx(), c.ids, c.flag, c.value);
        EXPECT_EQ(editor.status, c.status);
        ExpectOneStep(before);
    }
    // Nothing changes: no step, no text.
    editor.status = "antes";
    // Object 1 is already visible after the rows above.
    editor.SetObjectFlag(Ctx(), {1}, MapEditor::ObjectFlag::Shown, true);
    EXPECT_EQ(editor.status, "antes");

    editor.BeginRename(Ctx(), 2, false);
    EXPECT_EQ(editor.status,
              "Digite o nome e Enter para confirmar; Esc desiste. Vazio volta a mostrar o asset.");
    // Trailing spaces are cut and leading ones stay, which is why the status shows three spaces
    // before the name.
    editor.textBuffer = "  Ponte  ";
    editor.CommitRename(Ctx());
    EXPECT_EQ(Find(2)->name, "  Ponte");
    EXPECT_EQ(editor.status, "Objeto renomeado para   Ponte. Ctrl Z desfaz.");
    EXPECT_EQ(editor.TestHierarchyRow(2).x, -1.0f);

    editor.selection.ids = {1, 2};
    // Sets the lock on a copy and reloads it, bypassing SetObjectFlag. One locked object among the
    // two selected must block the whole edit.
    qc::Scene s = world.document.scene;
    s.objects[0].locked = true;
    world.document.Reset(s);
    EXPECT_TRUE(editor.RefuseLocked(world.document));
    EXPECT_EQ(editor.status,
              "Um objeto travado na seleção: destrave pelo cadeado da hierarquia ou do inspetor "
              "para mover, girar, escalar ou excluir.");
    EXPECT_EQ(editor.LockedInSelection(world.document), 1);
}

TEST_F(ObjectSelectionTest, ContextMenuOnObjectsAndGround) {
    Load({Box(1, -8, 0), Box(2, 0, 0), Box(3, 8, 0)});
    editor.camera.target = {0, 0, 0};
    editor.camera.distance = 40.0f;
    editor.camera.orthographic = true;
    editor.camera.ChooseView(1);
    // Taken after the camera is set, because the view turns world points into the screen points
    // clicked below.
    const GizmoView v = editor.ViewNow();
    editor.selection.ids = {1, 3};
    // Object 2 is outside the selection {1, 3}, so opening the menu on it selects it alone. On
    // object 3 further down, already selected, the group is kept.
    editor.OpenContextMenu(Ctx(), ui, v.Screen({0, 0.5f, 0}));
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{2}));
    EXPECT_EQ(editor.menus.openMenu, 17);
    // Closes the menu, so that a later check sees a fresh opening.
    editor.menus.openMenu = -1;
    editor.selection.ids = {1, 2, 3};
    editor.OpenContextMenu(Ctx(), ui, v.Screen({8, 0.5f, 0}));
    EXPECT_EQ(editor.selection.ids.size(), 3u);
    editor.menus.openMenu = -1;
    // A point away from all three boxes. It opens the ground menu, 18 instead of 17, and stores
    // where the ground was hit for pasting.
    editor.OpenContextMenu(Ctx(), ui, v.Screen({10, 0, 10}));
    EXPECT_EQ(editor.menus.openMenu, 18);
    EXPECT_TRUE(editor.contextGroundHit);
    EXPECT_NEAR(editor.contextGround.x, 10.0f, 0.1f);
    // Paste here needs that point.
    editor.contextGroundHit = false;
    // Something must be copied, so that the missing ground point is what stops the paste.
    editor.gesture.copied = {Box(1, -8, 0)};
    editor.Execute(Ctx(), Command::PasteHere, 0);
    EXPECT_EQ(editor.status, "Colar aqui precisa de um ponto no terreno.");
}

TEST_F(ObjectSelectionTest, FramingTheSelectionOrTheWholeMap) {
    Load({Box(1, 10, 10)});
    editor.selection.ids.clear();
    editor.FrameSelection(Ctx());
    EXPECT_TRUE(editor.shellRequests.wholeMap);
    // With nothing selected the distance follows the map size: 0.95 times 64 is 60.8.
    EXPECT_FLOAT_EQ(editor.camera.distance, 0.95f * 64.0f);
    EXPECT_FLOAT_EQ(editor.camera.target.y, world.Height(0, 0) + 1.0f);
    // Id 99 does not exist and must be passed over, leaving the frame to object 1 at x = 10.
    editor.selection.ids = {1, 99};
    editor.FrameSelection(Ctx());
    EXPECT_FALSE(editor.shellRequests.wholeMap);
    EXPECT_NEAR(editor.camera.target.x, 10.0f, 0.6f);
}

}  // namespace
}  // namespace quorin::editor
