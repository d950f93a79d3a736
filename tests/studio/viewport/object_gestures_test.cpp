// The editor's object tools driven through the editor object on a real
// document: picking and click selection, the gizmo's grab points, every
// gesture with its snapping and readout, box selection, the move sets'
// limits, and that each committed change is one undo step.

#include <gtest/gtest.h>

#include <cmath>

#include "core/scene/object_pose.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Objects made here lie on the ground at unit scale unless a test changes them. A parent of 0
// means a root, and a child counts x and z from its parent.
qc::SceneObject Box(int id, float x, float z, int parent = 0) {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.x = x;
    o.z = z;
    o.parent = parent;
    return o;
}

// Goes a number of pixels from the first point towards the second, and beyond it if the number is
// larger than the distance: from (0, 0) towards (3, 4), 10 pixels give (6, 8). The two points must
// differ, since the direction is divided by their distance.
Vector2 Along(Vector2 from, Vector2 to, float pixels) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float l = std::hypot(dx, dy);
    return {from.x + dx / l * pixels, from.y + dy / l * pixels};
}

// No frame is drawn here. Tests call the press and update methods of the editor as the viewport
// would, with pixel positions projected from world points by the current view, and compare the
// document afterwards.
class ObjectGesturesTest : public ::testing::Test {
protected:
    ObjectGesturesTest() : world(test::ScratchPaths(dir)) {
        // Both rectangles are the same, so positions in the interface and pixels of the picture
        // are equal and need no conversion.
        editor.viewportRect = editor.viewportPixels = Rectangle{0, 0, 800, 600};
        editor.camera.target = {0, 0, 0};
        // That is 15 pixels to a metre, at any depth, so pixel distances turn into metres by a
        // plain division.
        editor.camera.distance = 40.0f;  // 40 m over 600 pixels when orthographic
        editor.camera.orthographic = true;
        editor.camera.ChooseView(1);  // from above, +X to the right
        // With snapping off a drag gives exact values. The tests that need snapping turn it on
        // themselves.
        editor.snapping = false;
    }

    void Load(std::vector<qc::SceneObject> objects, float width = 64.0f, float depth = 64.0f) {
        qc::Scene scene = qc::BlankScene("Teste", width, depth, false);
        int next = 1;
        for (const qc::SceneObject& o : objects) next = std::max(next, o.id + 1);
        scene.objects = std::move(objects);
        scene.nextId = next;
        world.document.Reset(std::move(scene));
    }

    EditorContext& Ctx() { return editor.Context(world); }
    // The result of the search is dereferenced without a check, so the id must be in the loaded
    // scene.
    const qc::SceneObject& Object(int id) { return *world.document.Find(id); }
    // The view is worked out anew on each call, so a test that moves the camera has to ask again
    // instead of keeping an older one.
    GizmoView View() const { return editor.ViewNow(); }

    // Drives a press at `from`, one held frame at `to`, and the release there.
    void Drag(Vector2 from, Vector2 to, bool ctrl = false) {
        ASSERT_TRUE(editor.PressGizmo(Ctx(), from));
        // After the pointer, the flags this suite varies are, from the second on, primary pressed,
        // primary held, secondary pressed and Control. The held frame applies the change at `to`,
        // and the next call at the same place, with the button up, commits it.
        editor.UpdateGesture(Ctx(), ui, to, true, false, true, false, ctrl);
        editor.UpdateGesture(Ctx(), ui, to, true, false, false, false, ctrl);
    }

    // One undo gives the text before, one redo the text after.
    void ExpectOneStep(const std::string& before) {
        // Taken after the gesture has ended. If a drag wrote a step for every held frame, one undo
        // would not lead back to the text from before it.
        const std::string after = world.document.Text();
        ASSERT_NE(after, before);
        ASSERT_TRUE(world.document.Undo());
        EXPECT_EQ(world.document.Text(), before);
        ASSERT_TRUE(world.document.Redo());
        EXPECT_EQ(world.document.Text(), after);
    }

    // The order matters: the world is built from paths inside this directory, and since members
    // are destroyed in reverse, the directory outlives it.
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    UI ui;
};

// The order of the ids carries meaning, as the last one is the active object. Adding an id already
// present therefore moves it to the end: {1, 2, 3} with 2 gives {1, 3, 2}. Zero stands for no
// object and is never kept, so adding it to {0, 1, 0} leaves {1}.
TEST(SelectionAdd, RemovesThenAppends) {
    struct Case {
        std::vector<int> start;
        int id;
        std::vector<int> expected;
    } cases[] = {{{}, 4, {4}},  {{1, 2, 3}, 2, {1, 3, 2}}, {{1, 2}, 0, {1, 2}}, {{0, 1, 0}, 0, {1}},
                 {{5}, 5, {5}}, {{1, 2}, 3, {1, 2, 3}}};
    for (const Case& c : cases) {
        Selection s;
        s.ids = c.start;
        s.Add(c.id);
        EXPECT_EQ(s.ids, c.expected);
    }
}

TEST_F(ObjectGesturesTest, PickingTiesLocksAndHiddenObjects) {
    qc::SceneObject high = Box(3, 5, 5);
    // Object 3 hangs above object 4 at the same place, so a ray from above meets it first, and
    // object 4 becomes the answer only when 3 cannot be picked.
    high.y = 3.0f;
    Load({Box(1, 0, 0), Box(2, 0, 0), high, Box(4, 5, 5)});
    const Ray down{{0.0f, 30.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
    EXPECT_EQ(editor.ObjectUnder(Ctx(), down), 1);  // the earlier of two equal hits
    const Ray overPair{{5.0f, 30.0f, 5.0f}, {0.0f, -1.0f, 0.0f}};
    EXPECT_EQ(editor.ObjectUnder(Ctx(), overPair), 3);
    for (int field = 0; field < 2; ++field) {
        qc::Scene scene = world.document.scene;
        // Pass 0 locks the object and pass 1 hides it. Both flags are written each time because
        // the copy comes from the document left by the pass before, and the lock has to be cleared
        // for the hidden flag to be tested alone.
        scene.objects[2].locked = field == 0;
        scene.objects[2].visible = field != 0 ? false : true;
        world.document.Reset(scene);
        EXPECT_EQ(editor.ObjectUnder(Ctx(), overPair), 4) << field;
    }
    const Ray miss{{20.0f, 30.0f, 20.0f}, {0.0f, -1.0f, 0.0f}};
    // Zero is the answer for no object, which fits with Selection::Add ignoring it.
    EXPECT_EQ(editor.ObjectUnder(Ctx(), miss), 0);
    // A box around the eye wins over every box in front of it.
    const Ray inside{{5.0f, 0.2f, 5.0f}, {0.0f, -1.0f, 0.0f}};
    EXPECT_EQ(editor.ObjectUnder(Ctx(), inside), 4);
}

TEST_F(ObjectGesturesTest, ClickSelectionWithModifiers) {
    Load({Box(1, -8, 0), Box(2, 0, 0), Box(3, 8, 0)});
    const GizmoView v = View();
    auto at = [&](int id) { return v.Screen({Object(id).x, 0.5f, Object(id).z}); };
    // The steps build on each other, since the selection carries over. Control toggles an object
    // and starts no drag. Shift adds one and can start a drag, and on an object already selected
    // it makes that one active, turning {1, 2, 3} into {2, 3, 1}.
    struct Step {
        int id;
        bool ctrl, shift;
        std::vector<int> selection;
        std::string status;
        Gesture kind;
    } steps[] = {
        {1,
         false,
         false,
         {1},
         "Objeto selecionado. Arraste para mover; G pega, Q/E giram, F aproxima.",
         Gesture::Press},
        {2,
         true,
         false,
         {1, 2},
         "2 objetos selecionados. Ctrl clique tira de novo.",
         Gesture::None},
        {3,
         true,
         false,
         {1, 2, 3},
         "3 objetos selecionados. Ctrl clique tira de novo.",
         Gesture::None},
        {1,
         false,
         true,
         {2, 3, 1},
         "3 objetos selecionados. Arraste um deles para mover o grupo.",
         Gesture::Press},
        {2,
         true,
         false,
         {3, 1},
         "Objeto tirado da seleção; 2 objetos selecionados.",
         Gesture::None},
        {3, true, false, {1}, "Objeto tirado da seleção; 1 objeto selecionado.", Gesture::None},
        {1, true, false, {}, "Objeto tirado da seleção; nada selecionado.", Gesture::None},
    };
    for (const Step& s : steps) {
        // A plain or Shift press leaves a gesture waiting for its release, which never comes here,
        // so it is cleared before the next press.
        editor.gesture.kind = Gesture::None;
        editor.PressObjects(Ctx(), ui, at(s.id), s.ctrl, s.shift);
        EXPECT_EQ(editor.selection.ids, s.selection) << s.status;
        EXPECT_EQ(editor.status, s.status);
        EXPECT_EQ(editor.gesture.kind, s.kind) << s.status;
    }
    // Empty ground with Control and Shift starts a box that removes.
    editor.gesture.kind = Gesture::None;
    // The point lies near the top left corner, about 25 m left of the centre and far from the
    // three boxes. With both keys held Control decides, which gives the removing mode 2.
    editor.PressObjects(Ctx(), ui, {20, 20}, true, true);
    EXPECT_EQ(editor.gesture.kind, Gesture::Box);
    EXPECT_EQ(editor.gesture.boxMode, 2);
}

TEST_F(ObjectGesturesTest, ReleasingAPressWithoutDragKeepsOnlyThePressedObject) {
    Load({Box(1, -8, 0), Box(2, 0, 0)});
    editor.selection.ids = {1, 2};
    const Vector2 p = View().Screen({0, 0.5f, 0});
    editor.PressObjects(Ctx(), ui, p, false, false);
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1, 2}));  // the group stays for a drag
    // Three pixels of movement are still a click and not a drag, so the gesture stays a Press.
    // Only the release then narrows the group to the object under the pointer.
    editor.UpdateGesture(Ctx(), ui, {p.x + 3, p.y}, true, false, true, false, false);
    EXPECT_EQ(editor.gesture.kind, Gesture::Press);
    editor.UpdateGesture(Ctx(), ui, {p.x + 3, p.y}, true, false, false, false, false);
    EXPECT_EQ(editor.gesture.kind, Gesture::None);
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{2}));
    EXPECT_EQ(Object(2).x, 0.0f);
}

TEST_F(ObjectGesturesTest, GrabPointsAreHiddenWithTheGizmo) {
    qc::SceneObject locked = Box(2, 4, 0);
    locked.locked = true;
    Load({Box(1, 0, 0), locked});
    editor.selection.ids = {1};
    // An x of -1 is the sign for no grab point. Real points lie inside the viewport and are never
    // negative.
    EXPECT_EQ(editor.TestGizmoHandle(Ctx(), GizmoHandle::None).x, -1.0f);
    const Vector2 x = editor.TestGizmoHandle(Ctx(), GizmoHandle::MoveX);
    EXPECT_GE(x.x, 0.0f);
    EXPECT_EQ(editor.HitGizmo(Ctx(), x), GizmoHandle::MoveX);
    // Every grab point of every mode hits its own handle.
    for (int mode = 1; mode <= 3; ++mode) {
        editor.transformTool = mode;
        // These are the handle numbers of each tool: 1 to 4 for moving, 6 for turning and 8 to 11
        // for sizes. Among the turn handles only 6 is tried from above.
        const int first = mode == 1 ? 1 : (mode == 2 ? 6 : 8);
        const int last = mode == 1 ? 4 : (mode == 2 ? 6 : 11);
        for (int h = first; h <= last; ++h) {
            // The Y arrow and the Y stretch handle point at the viewer.
            if ((mode == 1 && h == 2) || (mode == 3 && h == 10)) continue;
            const Vector2 p = editor.TestGizmoHandle(Ctx(), static_cast<GizmoHandle>(h));
            EXPECT_EQ(editor.HitGizmo(Ctx(), p), static_cast<GizmoHandle>(h)) << h;
        }
    }
    editor.transformTool = 1;
    editor.selection.ids = {1, 2};  // a locked object hides the gizmo
    EXPECT_EQ(editor.HitGizmo(Ctx(), x), GizmoHandle::None);
    EXPECT_EQ(editor.TestGizmoHandle(Ctx(), GizmoHandle::MoveX).x, -1.0f);
    // A selection behind the camera offers no grab point and no hit.
    editor.selection.ids = {1};
    editor.camera.orthographic = false;
    editor.camera.flying = true;
    editor.camera.eye = {0, 1, -10};
    editor.camera.yaw = 0.0f;  // looking along -Z, away from the object
    editor.camera.pitch = 0.0f;
    EXPECT_EQ(editor.TestGizmoHandle(Ctx(), GizmoHandle::MoveX).x, -1.0f);
    // In perspective a point behind the eye still projects to a screen position, mirrored through
    // the centre. A hit test that looked at pixels alone would find the gizmo there, so the place
    // is probed on purpose.
    const Vector2 mirrored = View().Screen(editor.SelectionPivot(Ctx()));
    EXPECT_EQ(editor.HitGizmo(Ctx(), mirrored), GizmoHandle::None);
}

TEST_F(ObjectGesturesTest, ArrowDragMovesByThePixelsMetresAndSnaps) {
    // Control reverses the snapping switch for the drag, so the result is whole when exactly one
    // of the two is on.
    struct Case {
        bool snapping, ctrl;
        bool whole;
    } cases[] = {
        {false, false, false}, {true, false, true}, {true, true, false}, {false, true, true}};
    for (const Case& c : cases) {
        // The start at 0.3 tells two kinds of snapping apart. A drag of 100 pixels is about 6.67
        // m, and the object must land on the grid at 7, not at its old offset plus a whole step,
        // which would be 7.3.
        qc::SceneObject o = Box(1, 0.3f, 0.0f);
        Load({o});
        editor.selection.ids = {1};
        editor.snapping = c.snapping;
        editor.steps.move = 1.0f;
        const std::string before = world.document.Text();
        const Vector3 centre = editor.SelectionPivot(Ctx());
        const float metres = View().WorldLength(centre, 100.0f);
        Vector3 from, to;
        AxisSegment(View(), centre, GizmoHandle::MoveX, from, to);
        const Vector2 p0 = editor.TestGizmoHandle(Ctx(), GizmoHandle::MoveX);
        // A distance of 0 returns the starting point, so this is where the arrow begins on the
        // screen.
        const Vector2 p1 = Along(View().Screen(from), View().Screen(to), 0.0f);
        const Vector2 target = Along(p1, View().Screen(to), 0.0f);
        (void)target;
        // The target lies on the arrow line exactly 100 pixels beyond the grab point. Its distance
        // from the arrow's start is the grab point's own distance plus 100, so the move equals
        // `metres`.
        const Vector2 p2 = Along(View().Screen(from), View().Screen(to),
                                 std::hypot(p0.x - p1.x, p0.y - p1.y) + 100.0f);
        Drag(p0, p2, c.ctrl);
        if (c.whole) {
            EXPECT_FLOAT_EQ(Object(1).x, std::round(0.3f + metres));
        } else {
            EXPECT_NEAR(Object(1).x, 0.3f + metres, 1e-4f * metres);
        }
        EXPECT_EQ(Object(1).z, 0.0f);
        EXPECT_EQ(editor.status, "Objeto movido. Ctrl Z desfaz.");
        EXPECT_EQ(editor.gesture.kind, Gesture::None);
        ExpectOneStep(before);
    }
}

TEST_F(ObjectGesturesTest, QuarterTurnOnTheHeadingRingWithSnapping) {
    Load({Box(1, 2, 1)});
    editor.selection.ids = {1};
    editor.transformTool = 2;
    editor.snapping = true;
    const std::string before = world.document.Text();
    const Vector3 c = editor.SelectionPivot(Ctx());
    const Vector2 p0 = editor.TestGizmoHandle(Ctx(), GizmoHandle::TurnY);
    ASSERT_TRUE(editor.PressGizmo(Ctx(), p0));
    EXPECT_EQ(editor.gesture.kind, Gesture::Turn);
    for (int k = 1; k <= 3; ++k) {
        // The ring is grabbed at 45 degrees, and each round goes 30 degrees further, to 75, 105
        // and 135. The turn is measured from the grab point, so it ends at 90. The release below
        // repeats the last angle in radians.
        const float a = 0.7853982f + static_cast<float>(k) * 0.5235988f;
        const Vector2 p = View().Screen(RingPoint(View(), c, {0, 1, 0}, a));
        editor.UpdateGesture(Ctx(), ui, p, true, false, true, false, false);
    }
    EXPECT_EQ(editor.status, "Giro: 90°. Solte para confirmar, Esc cancela.");
    editor.UpdateGesture(Ctx(), ui, View().Screen(RingPoint(View(), c, {0, 1, 0}, 2.3561945f)),
                         true, false, false, false, false);
    EXPECT_NEAR(Object(1).yaw, 1.5707964f, 1e-5);
    EXPECT_EQ(editor.status, "Objeto girado. Ctrl Z desfaz.");
    ExpectOneStep(before);
}

TEST_F(ObjectGesturesTest, TurnReadoutShowsTheAngleThatTookEffect) {
    // A narrow map: turning the pair a quarter turn would carry both objects
    // out of it, so the turn stops short and the readout says how far it went.
    Load({Box(1, 0, -35), Box(2, 0, 35)}, 20.0f, 80.0f);
    // From this distance the picture spans 100 m in height, so both objects, 35 m from the centre,
    // are in view.
    editor.camera.distance = 100.0f;
    editor.selection.ids = {1, 2};
    editor.transformTool = 2;
    const Vector3 c = editor.SelectionPivot(Ctx());
    ASSERT_TRUE(editor.PressGizmo(Ctx(), editor.TestGizmoHandle(Ctx(), GizmoHandle::TurnY)));
    for (int k = 1; k <= 3; ++k) {
        const float a = 0.7853982f + static_cast<float>(k) * 0.5235988f;
        editor.UpdateGesture(Ctx(), ui, View().Screen(RingPoint(View(), c, {0, 1, 0}, a)), true,
                             false, true, false, false);
    }
    // Both objects started with a yaw of 0, so the yaw now stored is the angle that was really
    // applied. The map reaches 10 m to each side, far less than the 35 m that the requested
    // quarter turn would need.
    const float applied = Object(2).yaw;
    EXPECT_GT(applied, 0.2f);
    EXPECT_LT(applied, 0.4f);  // asin(10 / 35) is about 16.6 degrees
    char expected[64];
    // The expected text is built from the stored yaw and not from the pointer, so it would differ
    // if the readout showed the 90 degrees that were asked for.
    std::snprintf(expected, sizeof expected, "Giro: %.0f°. Solte para confirmar, Esc cancela.",
                  static_cast<double>(applied * 57.295776f));
    EXPECT_EQ(editor.status, expected);
    editor.CancelGesture(Ctx());
    EXPECT_EQ(Object(2).yaw, 0.0f);
    EXPECT_EQ(editor.status, "Cancelado: os objetos voltaram a como estavam.");
}

TEST_F(ObjectGesturesTest, FrameDoublesSizesAndStopsAtFour) {
    qc::SceneObject o = Box(1, 0, 0);
    o.scaleX = o.scaleY = o.scaleZ = 1.5f;
    Load({o});
    editor.selection.ids = {1};
    editor.transformTool = 3;
    const std::string before = world.document.Text();
    const Vector2 p0 = editor.TestGizmoHandle(Ctx(), GizmoHandle::ScaleFrame);
    ASSERT_TRUE(editor.PressGizmo(Ctx(), p0));
    const Vector2 s = editor.gesture.pivotScreen;
    // Puts the pointer on the line from the pivot through the grab point, at f times the grab
    // distance. The frame resizes by that same ratio, so f is the factor asked for. The pivot on
    // the screen is known only after the press.
    auto scaled = [&](float f) { return Vector2{s.x + (p0.x - s.x) * f, s.y + (p0.y - s.y) * f}; };
    editor.UpdateGesture(Ctx(), ui, scaled(2.0f), true, false, true, false, false);
    EXPECT_NEAR(Object(1).scaleX, 3.0f, 1e-4);
    // The readout gives the resulting size and not the factor: 1.5 doubled reads 3,00. The next
    // frame asks for 4.5 and stops at 4.
    EXPECT_EQ(editor.status, "Tamanho: 3,00 ×. Solte para confirmar, Esc cancela.");
    editor.UpdateGesture(Ctx(), ui, scaled(3.0f), true, false, true, false, false);
    EXPECT_NEAR(Object(1).scaleX, 4.0f, 1e-4);
    // The check above allows a small error on both sides. This one does not, because rounding must
    // not push a size over the limit.
    EXPECT_LE(Object(1).scaleX, 4.0f);
    EXPECT_EQ(editor.status, "Tamanho: 4,00 ×. Solte para confirmar, Esc cancela.");
    editor.UpdateGesture(Ctx(), ui, scaled(3.0f), true, false, false, false, false);
    EXPECT_EQ(editor.status, "Objeto redimensionado. Ctrl Z desfaz.");
    ExpectOneStep(before);
}

TEST_F(ObjectGesturesTest, StretchAndTiltChangeOnlyTheirOwnValues) {
    Load({Box(1, 1, 1)});
    editor.selection.ids = {1};
    editor.transformTool = 3;
    const std::string before = world.document.Text();
    const Vector2 p0 = editor.TestGizmoHandle(Ctx(), GizmoHandle::StretchX);
    const Vector2 c = View().Screen(editor.SelectionPivot(Ctx()));
    // Twice the grab distance from the centre means twice the width, and only along x.
    Drag(p0, {c.x + 2.0f * (p0.x - c.x), c.y + 2.0f * (p0.y - c.y)});
    EXPECT_NEAR(Object(1).scaleX, 2.0f, 1e-3);
    EXPECT_EQ(Object(1).scaleY, 1.0f);
    EXPECT_EQ(Object(1).scaleZ, 1.0f);
    ExpectOneStep(before);
    // A stretch press nearer than 11 pixels to the centre is declined.
    EXPECT_FALSE(editor.PressGizmo(Ctx(), Along(c, p0, 10.0f)));

    editor.transformTool = 2;
    editor.camera.ChooseView(3);  // from the front the tilt rings face the viewer
    editor.camera.pitch = 0.6f;
    editor.camera.yaw = 0.5f;
    const std::string tiltBefore = world.document.Text();
    // The camera has just been moved, so the pivot, the grab point and the view are all taken
    // again for the tilt.
    const Vector3 centre = editor.SelectionPivot(Ctx());
    const Vector2 t0 = editor.TestGizmoHandle(Ctx(), GizmoHandle::TurnX);
    ASSERT_EQ(editor.HitGizmo(Ctx(), t0), GizmoHandle::TurnX);
    // The grab point of this ring lies at -45 degrees, and the target is 0.4 radians further,
    // which must arrive unchanged as the pitch.
    const Vector2 t1 = View().Screen(RingPoint(View(), centre, {1, 0, 0}, -0.7853982f + 0.4f));
    Drag(t0, t1);
    EXPECT_NEAR(Object(1).pitch, 0.4f, 1e-3);
    EXPECT_FLOAT_EQ(Object(1).x, 1.0f);
    EXPECT_FLOAT_EQ(Object(1).z, 1.0f);
    EXPECT_FLOAT_EQ(Object(1).scaleY, 1.0f);
    ExpectOneStep(tiltBefore);
}

TEST_F(ObjectGesturesTest, GrabFollowsTheGroundAndEscRestores) {
    Load({Box(1, 0, 0), Box(2, 3, 0)});
    editor.selection.ids = {1, 2};
    const std::string before = world.document.Text();
    editor.Execute(Ctx(), Command::GrabAndMove, 0);
    ASSERT_EQ(editor.gesture.kind, Gesture::Grab);
    const Vector2 p = View().Screen({8, 0, 5});
    // A grab follows the pointer with no button held, unlike the gizmo drags, so this frame
    // already moves the objects.
    editor.UpdateGesture(Ctx(), ui, p, true, false, false, false, false);
    // Object 2 is last in the selection and goes from x 3 to 8. Object 1 gets the same shift of 5
    // and keeps its distance.
    EXPECT_NEAR(Object(2).x, 8.0f, 0.05f);  // the active object follows the pointer
    EXPECT_NEAR(Object(1).x, 5.0f, 0.05f);
    EXPECT_EQ(world.document.Text(), before);  // live edits change no revision
    editor.CancelGesture(Ctx());
    EXPECT_EQ(Object(1).x, 0.0f);
    EXPECT_EQ(Object(2).x, 3.0f);
    // A cancelled grab must leave nothing to undo.
    EXPECT_FALSE(world.document.Undo());

    editor.Execute(Ctx(), Command::GrabAndMove, 0);
    editor.UpdateGesture(Ctx(), ui, p, true, false, false, false, false);
    // The first flag set to true after the constant one is the primary press, and that is what
    // confirms a grab.
    editor.UpdateGesture(Ctx(), ui, p, true, true, true, false, false);
    EXPECT_EQ(editor.gesture.kind, Gesture::None);
    EXPECT_EQ(editor.status, "2 objetos movidos. Ctrl Z desfaz.");
    ExpectOneStep(before);
    // A secondary press cancels a grab.
    editor.Execute(Ctx(), Command::GrabAndMove, 0);
    editor.UpdateGesture(Ctx(), ui, View().Screen({-6, 0, -6}), true, false, false, true, false);
    EXPECT_EQ(editor.status, "Cancelado: os objetos voltaram a como estavam.");
}

TEST_F(ObjectGesturesTest, BoxSelectionInThreeModes) {
    Load({Box(1, -10, -10), Box(2, -6, -6), Box(3, 10, 10)});
    const GizmoView v = View();
    const Vector2 a = v.Screen({-14, 0, -14}), b = v.Screen({-3, 0, -3});
    // The keys matter only at the press, which fixes the mode of the box. The later updates pass
    // Control as released and the mode still holds. The box covers objects 1 and 2 and leaves out
    // 3.
    auto box = [&](bool ctrl, bool shift) {
        editor.PressObjects(Ctx(), ui, a, ctrl, shift);
        ASSERT_EQ(editor.gesture.kind, Gesture::Box);
        editor.UpdateGesture(Ctx(), ui, b, true, false, true, false, false);
        editor.UpdateGesture(Ctx(), ui, b, true, false, false, false, false);
        EXPECT_EQ(editor.gesture.kind, Gesture::None);
    };
    editor.selection.ids = {3};
    box(false, false);
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(editor.status, "2 objetos selecionados.");
    editor.selection.ids = {2, 3};
    box(false, true);
    // Shift adds by the rule of Selection::Add: 1 is appended, and 2, already selected, moves to
    // the end, so {2, 3} becomes {3, 1, 2}.
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{3, 1, 2}));
    editor.selection.ids = {1, 3};
    box(true, false);
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{3}));
    // Object 2 was inside the box too but had not been selected, so only one is counted as
    // removed.
    EXPECT_EQ(editor.status, "1 objeto saiu da seleção.");
    // Nothing inside: the replace box empties the selection.
    editor.selection.ids = {3};
    editor.PressObjects(Ctx(), ui, v.Screen({20, 0, -20}), false, false);
    editor.UpdateGesture(Ctx(), ui, v.Screen({25, 0, -25}), true, false, true, false, false);
    editor.UpdateGesture(Ctx(), ui, v.Screen({25, 0, -25}), true, false, false, false, false);
    EXPECT_TRUE(editor.selection.ids.empty());
    EXPECT_EQ(editor.status, "Nenhum objeto na caixa (ocultos e travados não entram).");
    // A click without a drag empties the selection only in replace mode.
    editor.selection.ids = {3};
    editor.PressObjects(Ctx(), ui, v.Screen({20, 0, -20}), false, false);
    editor.UpdateGesture(Ctx(), ui, v.Screen({20, 0, -20}), true, false, false, false, false);
    EXPECT_TRUE(editor.selection.ids.empty());
    EXPECT_EQ(editor.status, "Nada selecionado.");
    // Esc after a drag says so; before one it says nothing.
    editor.PressObjects(Ctx(), ui, a, false, false);
    // A marker text shows whether cancelling writes a message. Before the pointer has moved it
    // must stay as it is.
    editor.status = "antes";
    editor.CancelGesture(Ctx());
    EXPECT_EQ(editor.status, "antes");
    editor.PressObjects(Ctx(), ui, a, false, false);
    editor.UpdateGesture(Ctx(), ui, b, true, false, true, false, false);
    editor.CancelGesture(Ctx());
    EXPECT_EQ(editor.status, "Seleção por caixa cancelada.");
}

TEST_F(ObjectGesturesTest, MoveSetsCarryChildrenAndCutBackTheirMoves) {
    // The 20 counts from the parent, which stands at 0, so the child starts 20 m out on the map.
    qc::SceneObject child = Box(2, 20, 0, 1);
    Load({Box(1, 0, 0), child, Box(3, 5, 5)});
    editor.selection.ids = {2, 1};
    const MoveSet set = editor.PrepareMove(Ctx());
    ASSERT_EQ(set.saved.size(), 1u);  // the child moves with its selected parent
    EXPECT_EQ(set.saved[0].id, 1);
    // The child is left out of `saved` although it is selected, because moving it as well as its
    // parent would shift it twice. It is still kept as attached, so that its position can limit
    // the move.
    ASSERT_EQ(set.attached.size(), 1u);
    EXPECT_EQ(set.checkWorld[0], 1);
    // A move that would carry the child (20 m out) past the edge at 32 m is
    // cut back where the child meets it.
    editor.selection.ids = {1};
    GroupTransform t;
    t.x = 30.0f;
    ASSERT_TRUE(editor.TransformSelection(Ctx(), t));
    // The child may go 12 m further, from 20 to the edge at 32, so the parent gets 12 of the 30 m
    // asked for. A second call finds no room left and returns false.
    EXPECT_NEAR(Object(1).x, 12.0f, 1e-3);
    // Nothing can move: the message says why.
    EXPECT_FALSE(editor.TransformSelection(Ctx(), t));
    EXPECT_EQ(editor.status,
              "O objeto já está no limite: tamanho de 0,1 a 4, altura de -0,5 a 15 m, dentro do "
              "mapa.");
    // Locked objects refuse with the count.
    qc::Scene s = world.document.scene;
    // The locks go on a copy of the scene that is then loaded again. Both selected objects are
    // locked, and the refusal has to name that count.
    s.objects[2].locked = true;
    s.objects[0].locked = true;
    world.document.Reset(s);
    editor.selection.ids = {1, 3};
    EXPECT_FALSE(editor.TransformSelection(Ctx(), t));
    EXPECT_EQ(editor.status,
              "2 objetos travados na seleção: destrave pelo cadeado da hierarquia ou do inspetor "
              "para mover, girar, escalar ou excluir.");
}

TEST_F(ObjectGesturesTest, GroundRayOnARoundField) {
    qc::Scene scene = qc::BlankScene("Teste", 88.0f, 88.0f, false);
    scene.terrain.legacyField = true;
    world.document.Reset(scene);
    // A hit and being inside are separate answers. The point (30, 23) lies 37.8 m from the centre
    // and is inside, while (39, 0) is outside though still on the ground. The corner (40, 40) is
    // also ground, but (50, 0) is beyond the 44 m half width and meets nothing.
    struct Case {
        float x, z;
        bool met, inside;
    } cases[] = {{37.0f, 0.0f, true, true},
                 {30.0f, 23.0f, true, true},
                 {39.0f, 0.0f, true, false},
                 {40.0f, 40.0f, true, false},
                 {50.0f, 0.0f, false, false}};
    for (const Case& c : cases) {
        // The value -99 cannot come from these rays, so an x that is still -99 afterwards shows
        // that no hit was written.
        Vector3 hit{-99, -99, -99};
        const bool inside =
            editor.GroundRay(Ray{{c.x, 20.0f, c.z}, {0.0f, -1.0f, 0.0f}}, hit, Ctx());
        EXPECT_EQ(inside, c.inside) << c.x << ", " << c.z;
        EXPECT_EQ(hit.x != -99.0f, c.met) << c.x << ", " << c.z;
        if (c.met) EXPECT_NEAR(hit.y, 0.0f, 0.01f);
    }
}

}  // namespace
}  // namespace quorin::editor
