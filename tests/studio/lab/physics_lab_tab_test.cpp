// The physics laboratory's tab drawn frame by frame without a window: the
// split of the map view, the stage's target size, the badge and hint, the
// buttons and fields the probes find, the orbit's limits, and apply, revert
// and close through the editor.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/lab/physics_lab.h"
#include "studio/map_editor.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Tests the tab's size arithmetic with plain tables, and the rest through a fixture that draws the
// tab in a UI harness and reads back texts, control positions and state. The probes answer from
// the last frame drawn, so a test draws before it asks for a button or field, and draws again
// after changing what is shown. A click runs from the probe's point through the harness, which
// draws the tab while the input is injected. Results are then read from the lab, the editor's
// status line and the map document.
TEST(PhysicsLabTabTest, PanelWidthAndTargetSize) {
    // The three widths cover the upper limit, the lower limit and the range between: 272 is 34
    // percent of 800, while the same share of 1000 (340) and of 600 (204) falls outside 240 to
    // 320.
    EXPECT_EQ(PhysicsLab::PanelWidth(1000.0f), 320.0f);
    EXPECT_EQ(PhysicsLab::PanelWidth(600.0f), 240.0f);
    EXPECT_EQ(PhysicsLab::PanelWidth(800.0f), 272.0f);
    struct Case {
        Rectangle pixels;
        bool supersample;
        int width, height;
    } cases[] = {
        {{0, 0, 1800, 1000}, true, 3600, 2000},
        {{0, 0, 2100, 1000}, true, 2100, 1000},
        {{0, 0, 1800, 1000}, false, 1800, 1000},
        {{0, 0, 0, 0}, true, 2, 2},  // never a side of 0
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        PhysicsLab::TargetSize(c.pixels, c.supersample, w, h);
        EXPECT_EQ(w, c.width) << c.pixels.width;
        EXPECT_EQ(h, c.height) << c.pixels.width;
    }
}

// The world is declared before the editor and so outlives it, since the editor's context is made
// from that world. The constructor leaves the lab open, so tests may use editor.lab at once, but
// nothing is drawn yet.
class LabTabTest : public ::testing::Test {
protected:
    LabTabTest() : world(qc::ProjectPaths{}) {
        world.document.Reset(qc::BlankScene("Vila", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
        editor.viewportRect = Rectangle{0.0f, 0.0f, 1000.0f, 700.0f};
        editor.measuring = true;
        editor.OpenPhysicsLab(*ctx);
        h.ui.shared->canvasSize = {1000.0f, 700.0f};
    }
    // Clearing the anchors first means a search by name finds controls from the latest frame, not
    // leftovers.
    void Draw() {
        editor.anchors.clear();
        h.Frame([&](UI& ui) { editor.DrawPhysicsLab(*ctx, ui); });
    }
    // Matches a whole text, so a label that merely contains the words does not count.
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    // The clock moves on a second afterwards, so two clicks on the same spot are not close
    // together in time.
    void ClickAt(Vector2 point) {
        h.InjectedClick(point, [&] { Draw(); });
        h.clock.now += 1.0;
    }
    // A negative x means the button was not drawn. The assertion leaves this helper alone, and the
    // calling test goes on.
    void ClickButton(int index) {
        const Vector2 at = editor.lab->TestButton(index);
        ASSERT_GE(at.x, 0.0f) << index;
        ClickAt(at);
    }

    qc::World world;
    MapEditor editor;
    test::UiHarness h{1.0f};
    EditorContext* ctx = nullptr;
};

TEST_F(LabTabTest, BadgeAndHintFollowTheRunAndTheSpeed) {
    editor.lab->speed = 0.25f;
    Draw();
    EXPECT_TRUE(Drawn("Queda · rodando · 0,25×"));
    EXPECT_TRUE(Drawn("mapa: Vila"));
    ClickButton(1);  // "Passo"
    EXPECT_FALSE(editor.lab->running);
    // Exactly 1 also shows that the frames drawn while the lab was running added no steps of their
    // own.
    EXPECT_EQ(editor.lab->steps, 1u);
    EXPECT_TRUE(Drawn("Queda · pausado · 0,25×"));
    EXPECT_TRUE(Drawn("Pausado · Espaço: continuar · Passo avança um tique · R: reiniciar"));
    // The speed choice stores the value picked.
    const Rectangle speed = editor.lab->buttonRects[5];
    ASSERT_GT(speed.width, 0.0f);
    // Four pixels in from the right edge falls on the last choice, 2×.
    ClickAt({speed.x + speed.width - 4.0f, speed.y + speed.height / 2.0f});
    EXPECT_EQ(editor.lab->speed, 2.0f);
    EXPECT_TRUE(Drawn("Queda · pausado · 2×"));
}

TEST_F(LabTabTest, ButtonsAndFieldsAreFoundByTheProbes) {
    Draw();
    for (int i = 0; i <= 8; ++i) {
        const Vector2 at = editor.lab->TestButton(i);
        EXPECT_GE(at.x, 0.0f) << i;
        EXPECT_GE(at.y, 0.0f) << i;
    }
    // Numbers outside 0 to 8 give -1, the same answer as for a button that is not drawn.
    EXPECT_EQ(editor.lab->TestButton(9).x, -1.0f);
    EXPECT_EQ(editor.lab->TestButton(-1).x, -1.0f);
    // The close button sits in the stage's top right, the panel on the right.
    EXPECT_GT(editor.lab->TestButton(8).x, 600.0f);
    // The panel takes 320 of the 1000 pixels, so the stage ends at 680 and the close button must
    // lie between 600 and 680.
    EXPECT_LT(editor.lab->TestButton(8).x, 1000.0f - 320.0f);
    EXPECT_GT(editor.lab->TestButton(6).x, 1000.0f - 320.0f);
    // The second argument picks the part of the field: -1 the left arrow, 0 the middle, 1 the
    // right arrow.
    const Vector2 left = editor.lab->TestField(440, -1), right = editor.lab->TestField(440, 1),
                  middle = editor.lab->TestField(440, 0);
    ASSERT_GE(left.x, 0.0f);
    EXPECT_LT(left.x, middle.x);
    EXPECT_LT(middle.x, right.x);
    EXPECT_EQ(editor.lab->TestField(443, 0).x, -1.0f);  // "Avançado" starts closed
    ASSERT_TRUE(std::any_of(editor.anchors.begin(), editor.anchors.end(),
                            [](const ControlAnchor& a) { return a.name == "Contatos"; }));
    // A closed "Experimento" group hides the buttons 0 to 5.
    editor.lab->experimentOpen = false;
    // Changing the flag alone does not move the probes; they follow once a new frame is drawn.
    Draw();
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(editor.lab->TestButton(i).x, -1.0f) << i;
    EXPECT_GE(editor.lab->TestButton(6).x, 0.0f);
}

TEST_F(LabTabTest, ApplyRevertAndClose) {
    Draw();
    // The gravity field's arrow: 20.5, a change the map does not hold.
    const Vector2 up = editor.lab->TestField(440, 1);
    ClickAt(up);
    EXPECT_EQ(editor.lab->settings.gravity, 20.5f);
    // Taken before applying, so the checks below count the undo steps added by the button alone.
    const std::size_t undo = world.document.undoScenes.size();
    ClickButton(6);
    EXPECT_EQ(editor.status, "Configuração da física gravada no mapa. Ctrl Z desfaz.");
    EXPECT_EQ(world.document.scene.physics.gravity, 20.5f);
    EXPECT_EQ(world.document.undoScenes.size(), undo + 1);
    ClickButton(6);
    EXPECT_EQ(editor.status, "O mapa já tem esta configuração.");
    EXPECT_EQ(world.document.undoScenes.size(), undo + 1);
    // Friction is the lab's own: nothing to write.
    editor.lab->friction = 0.1f;
    ClickButton(6);
    EXPECT_EQ(editor.status, "O mapa já tem esta configuração.");
    // Back to the map: the applied settings, not those of the opening.
    ClickAt(editor.lab->TestField(440, 1));
    EXPECT_EQ(editor.lab->settings.gravity, 21.0f);
    ClickButton(7);
    EXPECT_EQ(editor.lab->settings.gravity, 20.5f);
    ClickButton(8);
    EXPECT_FALSE(editor.labOpen);
    EXPECT_EQ(editor.status, "Laboratório fechado.");
}

TEST_F(LabTabTest, OrbitStaysWithinItsLimits) {
    Draw();
    h.input.MoveMouse({200.0f, 300.0f});
    h.Press();
    Draw();
    EXPECT_TRUE(editor.lab->orbiting);
    // The drag goes on far outside the canvas while the button is held. The jump is large enough
    // to reach the pitch limit from any start within the range.
    h.input.MoveMouse({260.0f, 100000.0f});
    Draw();
    EXPECT_EQ(editor.lab->pitch, 1.4f);
    // Moving 60 pixels to the right lowers the yaw by 0.36, from 0.7 to 0.34; yaw is not clamped
    // here.
    EXPECT_NEAR(editor.lab->yaw, 0.7f - 0.006f * 60.0f, 1e-4f);
    h.input.MoveMouse({260.0f, -100000.0f});
    Draw();
    EXPECT_EQ(editor.lab->pitch, -0.2f);
    h.Release();
    // The release takes effect in the next frame drawn.
    Draw();
    EXPECT_FALSE(editor.lab->orbiting);
    h.ui.injectedMouse = {200.0f, 300.0f};
    // Forty notches are enough to reach the near limit of 4, and forty back reach the far one of
    // 60. The distance must stop exactly there.
    for (int i = 0; i < 40; ++i) {
        h.ui.injectedWheel = 1.0f;
        Draw();
    }
    EXPECT_EQ(editor.lab->distance, 4.0f);
    for (int i = 0; i < 40; ++i) {
        h.ui.injectedWheel = -1.0f;
        Draw();
    }
    h.ui.injectedWheel = 0.0f;
    EXPECT_EQ(editor.lab->distance, 60.0f);
}

}  // namespace
}  // namespace quorin::editor
