// The joint gizmo of the physics mode: its drag readout, the anchor's clamp,
// and the press, drag, click and cancel through the editor on a real document.

#include <gtest/gtest.h>

#include "core/rhi/frame_state.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/lab/physics.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_gizmo.h"
#include "tests/support/test_support.h"
#include "ui/input_router.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

TEST(JointGizmoTextTest, DragReadout) {
    struct Case {
        float delta;
        int handle;
        const char* text;
    };
    const Case cases[] = {
        {0.3f, 0, "Âncora: +0,30 m no eixo X do objeto. Solte para confirmar, Esc cancela."},
        {0.25f, 1, "Âncora: +0,25 m no eixo Y do objeto. Solte para confirmar, Esc cancela."},
        {-0.1f, 2, "Âncora: -0,10 m no eixo Z do objeto. Solte para confirmar, Esc cancela."},
        {0.0f, 0, "Âncora: +0,00 m no eixo X do objeto. Solte para confirmar, Esc cancela."},
        {-0.001f, 0, "Âncora: +0,00 m no eixo X do objeto. Solte para confirmar, Esc cancela."},
        {12.345f, 1, "Âncora: +12,35 m no eixo Y do objeto. Solte para confirmar, Esc cancela."},
    };
    for (const Case& c : cases) EXPECT_EQ(JointDragStatus(c.delta, c.handle), c.text) << c.delta;
}

TEST(JointGizmoTextTest, AnchorMovesAlongOneAxisWithinRange) {
    qc::SceneJoint saved;
    saved.x = 1.0f;
    saved.y = 2.0f;
    saved.z = 3.0f;
    // An object scaled 2: a world drag of 0.3 m moves the anchor 0.15 in its own space.
    const qc::SceneJoint scaled = JointAxisOffset(saved, 0, 0.3f, 2.0f);
    EXPECT_FLOAT_EQ(scaled.x, 1.15f);
    EXPECT_EQ(scaled.y, 2.0f);
    EXPECT_EQ(scaled.z, 3.0f);
    EXPECT_EQ(JointAxisOffset(saved, 1, 5000.0f, 1.0f).y, 1000.0f);
    EXPECT_EQ(JointAxisOffset(saved, 2, -5000.0f, 1.0f).z, -1000.0f);
    // A vanishing scale counts as 0.0001, never a division by zero.
    EXPECT_EQ(JointAxisOffset(saved, 0, 1.0f, 0.0f).x, 1000.0f);
}

constexpr int kEsc = 256;

// The whole editor frame driven with injected input over a map with one door
// and its hinge, seen from above: the joint gizmo's press, drag and release
// go through the viewport's gesture dispatch and the Esc chain.
class JointGizmoFrameTest : public ::testing::Test {
protected:
    JointGizmoFrameTest() : world(Paths()) {
        qc::Scene scene = qc::BlankScene("Teste", 64.0f, 64.0f, false);
        qc::SceneObject door;
        door.id = 1;
        door.asset = "caixa";
        door.body = qc::SceneObject::BodyDynamic;
        scene.objects.push_back(door);
        qc::SceneJoint hinge;
        hinge.id = 2;
        hinge.a = 1;
        hinge.y = 0.5f;
        scene.joints.push_back(hinge);
        scene.nextId = 3;
        world.document.Reset(std::move(scene));
        ui.scale = 1.0f;
        ctx = &editor.Context(world);
        editor.Enter(*ctx);
        editor.viewportRect = editor.viewportPixels = Rectangle{0, 0, 800, 600};
        editor.camera.target = {0, 0, 0};
        editor.camera.distance = 40.0f;
        editor.camera.orthographic = true;
        editor.camera.ChooseView(1);  // from above, +X to the right
        editor.snapping = false;
        editor.physicsMode = true;
        editor.physicsPanel.selectedJoint = 2;
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    void Frame(Vector2 mouse, bool press, bool down, std::vector<int> keys = {}) {
        EditorInput in;
        in.mouse = mouse;
        in.leftPressed = press ? 1 : 0;
        in.leftDown = down ? 1 : 0;
        in.pressed = std::move(keys);
        editor.Update(*ctx, ui, 0.016f, &in);
    }
    // The middle of the X arrow on screen.
    Vector2 XArrow() {
        Vector3 anchor;
        std::array<Vector3, 3> axes;
        EXPECT_TRUE(editor.JointFrame(*ctx, anchor, axes));
        const GizmoView view{editor.Camera(), editor.viewportPixels};
        Vector3 from, to;
        JointSegment(view, anchor, axes[0], from, to);
        const Vector2 a = view.Screen(from), b = view.Screen(to);
        return {0.5f * (a.x + b.x), 0.5f * (a.y + b.y)};
    }
    const qc::SceneJoint& Joint() const { return world.document.scene.joints.at(0); }

    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    UI ui;
    EditorContext* ctx = nullptr;
};

TEST_F(JointGizmoFrameTest, DragMovesTheAnchorAsOneUndoStep) {
    const Vector2 at = XArrow();
    ASSERT_EQ(editor.HitJointHandle(*ctx, at), 0);
    const std::string before = world.document.Text();
    Frame(at, true, true);
    EXPECT_EQ(editor.gesture.kind, Gesture::Joint);
    const Vector2 moved{at.x + 60.0f, at.y};
    // Seen from above with parallel rays, the pointer's metres along +X.
    const GizmoView view{editor.Camera(), editor.viewportPixels};
    const float metres = view.RayAt(moved).position.x - view.RayAt(at).position.x;
    ASSERT_GT(metres, 1.0f);
    Frame(moved, false, true);
    EXPECT_NEAR(Joint().x, metres, 0.01f);  // the live preview
    EXPECT_EQ(editor.status, JointDragStatus(metres, 0));
    Frame(moved, false, false);
    EXPECT_EQ(editor.gesture.kind, Gesture::None);
    EXPECT_NEAR(Joint().x, metres, 0.01f);
    EXPECT_EQ(editor.status, "Âncora movida. Ctrl Z desfaz.");
    const std::string after = world.document.Text();
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(world.document.Text(), before);
    EXPECT_FALSE(world.document.Undo());
    ASSERT_TRUE(world.document.Redo());
    EXPECT_EQ(world.document.Text(), after);
}

TEST_F(JointGizmoFrameTest, EscDuringTheDragPutsTheAnchorBackWithoutAStep) {
    const Vector2 at = XArrow();
    const std::string before = world.document.Text();
    Frame(at, true, true);
    Frame({at.x + 60.0f, at.y}, false, true);
    ASSERT_GT(Joint().x, 1.0f);
    Frame({at.x + 60.0f, at.y}, false, true, {kEsc});
    EXPECT_EQ(editor.gesture.kind, Gesture::None);
    EXPECT_EQ(Joint().x, 0.0f);
    EXPECT_EQ(editor.status, "Cancelado: a âncora voltou.");
    Frame({at.x + 60.0f, at.y}, false, false);
    EXPECT_EQ(world.document.Text(), before);
    EXPECT_FALSE(world.document.Undo());
}

TEST_F(JointGizmoFrameTest, AClickOnAnArrowMakesItTheAxis) {
    const Vector2 at = XArrow();
    Frame(at, true, true);
    Frame(at, false, false);
    EXPECT_EQ(Joint().axisX, 1.0f);
    EXPECT_EQ(Joint().axisY, 0.0f);
    EXPECT_EQ(editor.status, "Eixo de giro: X do objeto. Ctrl Z desfaz.");
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(Joint().axisY, 1.0f);
}

}  // namespace
}  // namespace quorin::editor
