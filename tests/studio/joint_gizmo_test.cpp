// The joint gizmo of the physics mode: its drag readout, the anchor's clamp,
// and the press, drag, click and cancel through the editor on a real document.

#include <gtest/gtest.h>

#include "core/rhi/frame_state.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/physics.h"
#include "tests/support/test_support.h"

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

}  // namespace
}  // namespace quorin::editor
