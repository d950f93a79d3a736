// The physics panel drawn frame by frame over a real document: entering the
// mode, the gravity hint, the bodies list, world settings as one undo step
// (also while a refused joint edit waits in the panel), and the joints
// section's creation, list, editor, refusals and deletion.

#include <gtest/gtest.h>

#include <algorithm>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/lab/physics.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Drives the physics panel through injected clicks and checks what reaches the map document, the
// status line and the drawn texts. A fixture test draws a frame, finds a control by the anchor
// that frame recorded, clicks its middle and reads the result back from the document or the panel
// state. The document, the selection and the anchors are shared between these steps, so a test
// that changes the document or the selection directly draws again before it looks for a control.
// Undo and the document's revision tell a committed edit from a refused or empty one.
const char* const kInvalidJoint =
    "Esse valor não vale para a junta: os limites vão do menor ao maior, dentro de ±180° ou "
    "±100 m.";

// Spaces the bodies by id, 3 m apart along x (id 1 at 3, id 2 at 6), so the one-metre crates do
// not overlap. A kind of 0 gives an object without a body, as the wall uses.
qc::SceneObject Body(int id, const char* name, qc::SceneObject::Body kind, float mass = 1.0f) {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.name = name;
    o.x = static_cast<float>(id) * 3.0f;
    o.body = kind;
    o.mass = mass;
    return o;
}

// Holds a small map with one dynamic named body, one kinematic, one dynamic without a name and one
// plain wall, so the tests can refer to ids 1 to 4 by these roles.
class PhysicsPanelTest : public ::testing::Test {
protected:
    PhysicsPanelTest() : world(quorin::test::ScratchPaths(dir)), runtime(world, scheduler) {
        qc::SceneAsset crate;
        crate.id = "caixa";
        crate.name = "Caixote";
        // The box runs from 0 to 1 in height, so its centre lies at 0.5. The new joint test
        // expects its anchor there; changing these bounds changes that number.
        crate.bounds = BoundingBox{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
        world.Assets().entries.push_back(crate);
        qc::Scene scene = qc::BlankScene("Teste", 64.0f, 64.0f, false);
        scene.objects = {Body(1, "Porta", qc::SceneObject::BodyDynamic, 2.5f),
                         Body(2, "Prateleira", qc::SceneObject::BodyKinematic),
                         Body(3, "", qc::SceneObject::BodyDynamic), Body(4, "Muro", 0)};
        // Leaves a gap above the four objects: the first joint made in a test gets id 10 and the
        // next one 11.
        scene.nextId = 10;
        // Reset leaves nothing to undo, so a test that counts undo steps sees only its own edits.
        world.document.Reset(std::move(scene));
        ctx = &editor.Context(world);
        // Sets the mode directly instead of through OpenPhysics, so the tests begin without that
        // call's status message.
        editor.physicsMode = true;
        editor.measuring = true;
        h.ui.shared->canvasSize = {800.0f, 2000.0f};
    }
    // A destructor body runs before the members are destroyed, so the runtime is released while
    // the world and the scheduler it was built on still exist.
    ~PhysicsPanelTest() override { runtime.Release(); }

    void Draw() {
        // Without this, a control drawn in an earlier frame would still be found, and the checks
        // that a control has disappeared could not work.
        editor.anchors.clear();
        h.Frame([&](UI& ui) { editor.DrawPhysicsPanel(*ctx, ui); });
    }
    // Matches a whole drawn text, not a part of one. A test that knows only the start of a longer
    // message has to search h.texts itself.
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    // The index picks one option of a control that records several under one name, such as the
    // joint types under "Tipo"; -1 is for a control without options.
    const ControlAnchor* Anchor(const std::string& name, int index = -1) const {
        return quorin::test::FindAnchor(editor.anchors, name, index);
    }
    // An injected click at a window point (as the editor's probes click),
    // then a quiet frame; a second later, so two clicks never make a double.
    void ClickAt(Vector2 point) {
        h.InjectedClick(point, [&] { Draw(); });
        h.clock.now += 1.0;
    }
    // Clicks the control recorded under that name in the last frame.
    void Click(const std::string& name, int index = -1) {
        const ControlAnchor* a = Anchor(name, index);
        // A fatal assertion returns only from this helper, so the calling test goes on after a
        // missing control and may report further failures.
        ASSERT_NE(a, nullptr) << "no control " << name << " " << index;
        // The point is worked out before ClickAt draws, because drawing clears the anchors that a
        // points into.
        ClickAt({a->rect.x + 0.5f * a->rect.width, a->rect.y + 0.5f * a->rect.height});
    }
    // Replaces the selection without a click. The order counts: the last id is the primary object,
    // so {1, 2} makes the shelf primary.
    void Select(std::vector<int> ids) {
        editor.selection.ids = std::move(ids);
        Draw();
    }
    // Searches the committed document, not the panel's working copy, which may hold a refused
    // edit. Look the joint up again after an edit instead of keeping the pointer, since it points
    // into the document's joint list.
    const qc::SceneJoint* DocumentJoint(int id) const {
        for (const qc::SceneJoint& j : world.document.scene.joints) {
            if (j.id == id) return &j;
        }
        return nullptr;
    }
    // A hinge of the door with the world, as if made and committed earlier.
    void MapWithHinge(float lower = 0.0f, float upper = 0.0f) {
        // Works on a copy and puts it back with Reset, so the hinge is part of the starting map
        // and not an undo step of the test.
        qc::Scene scene = world.document.scene;
        qc::SceneJoint j;
        j.id = scene.nextId++;
        // Only the door is named. The other end keeps its default of 0, which means the world.
        j.a = 1;
        // The limits are stored but not switched on, so a range such as -150 to 150 can wait in
        // the joint until a test turns limiting on.
        j.lower = lower;
        j.upper = upper;
        scene.joints.push_back(j);
        world.document.Reset(std::move(scene));
        // Selecting the joint makes the panel show its editor at the next draw. A test that calls
        // this twice ends with the second hinge selected.
        editor.physicsPanel.selectedJoint = j.id;
    }

    // Declaration order matters from here on: the world takes its paths from dir and the runtime
    // is built from world and scheduler, and destruction runs the other way.
    quorin::test::TempDir dir;
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;
    MapEditor editor;
    test::UiHarness h{1.0f};
    EditorContext* ctx = nullptr;
};

// The cases sit on both edges of the middle range: 15 and 25 still count as the default, while
// 14.5 and 25.5, one arrow step outside, do not. Zero has its own sentence instead of the one for
// light gravity.
TEST(PhysicsPanelTextTest, GravityHintReadsTheValue) {
    struct Case {
        float g;
        const char* hint;
    } cases[] = {
        {0.0f, "Sem gravidade: os corpos flutuam."},
        {14.5f, "Mais leve que o padrão (20): quedas lentas."},
        {15.0f, "O padrão da engine: um pouco mais que a real, como se sente num jogo."},
        {25.0f, "O padrão da engine: um pouco mais que a real, como se sente num jogo."},
        {25.5f, "Pesada: tudo cai rápido e para logo."},
    };
    for (const Case& c : cases) EXPECT_STREQ(GravityHint(c.g), c.hint) << c.g;
}

TEST_F(PhysicsPanelTest, EnteringTheModeStopsWalkingAndAgainOnlyShowsThePanel) {
    editor.physicsMode = false;
    editor.walking = true;
    editor.OpenPhysics(*ctx);
    EXPECT_TRUE(editor.physicsMode);
    EXPECT_FALSE(editor.walking);
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Physics);
    EXPECT_EQ(editor.status,
              "Física: a configuração do mundo, os corpos do mapa e a simulação. Simular anda a "
              "física aqui mesmo; o mapa não muda. Esc volta aos objetos.");
    // Emptied so that a message written by entering the mode a second time would show. Both ways
    // in, SetMode and OpenPhysics, have to stay silent when the mode is already on.
    editor.status.clear();
    editor.SetMode(*ctx, MapEditor::Mode::Physics);
    editor.OpenPhysics(*ctx);
    EXPECT_EQ(editor.status, "");
}

TEST_F(PhysicsPanelTest, BodiesListShowsKindsMassesAndSelectsOne) {
    Draw();
    // The mass of 2.5 is drawn with a decimal comma, as the interface's language writes it.
    EXPECT_TRUE(Drawn("dinâmico · 2,5 kg"));
    EXPECT_TRUE(Drawn("cinemático"));
    EXPECT_TRUE(Drawn("Caixote"));  // no own name: the asset's
    EXPECT_TRUE(Drawn("3"));        // the header's count leaves out the wall
    EXPECT_EQ(Anchor("corpo:4"), nullptr);
    // Starts from three selected bodies to show that a click on a row replaces the selection
    // instead of adding to it.
    editor.selection.ids = {1, 2, 3};
    Draw();
    Click("corpo:2");
    EXPECT_EQ(editor.selection.ids, std::vector<int>{2});
    EXPECT_EQ(editor.status,
              "Massa, atrito e quique ficam em Detalhes do objeto, no grupo de física.");
}

TEST_F(PhysicsPanelTest, AMapWithoutBodiesSaysHowToMakeOne) {
    world.document.Reset(qc::BlankScene("Vazio", 64.0f, 64.0f, false));
    Draw();
    EXPECT_TRUE(Drawn("0"));
    // Looks for a part of the text, because the drawn message goes on after this sentence and
    // Drawn would need the whole of it.
    EXPECT_TRUE(std::any_of(h.texts.begin(), h.texts.end(), [](const std::string& t) {
        return t.find("Nenhum objeto com corpo.") != std::string::npos;
    }));
}

TEST_F(PhysicsPanelTest, SimulationButtonsRunAndResetAndRefuseApplyingBeforeAStep) {
    Draw();
    // Applying comes first, while no step has run, so the refusal is what the status must show.
    Click("Aplicar poses ao mapa");
    EXPECT_EQ(editor.status,
              "Simule antes: Aplicar poses grava no mapa onde a simulação deixou os corpos.");
    Click("Simular");
    EXPECT_TRUE(editor.physicsPanel.simulating);
    // The button changes its name while the simulation runs, so finding "Pausar" shows that the
    // frame after the click already drew the new state.
    ASSERT_NE(Anchor("Pausar"), nullptr);
    Click("Reiniciar");
    EXPECT_FALSE(editor.physicsPanel.simulating);
    EXPECT_EQ(editor.status, "Os corpos voltaram às poses do mapa.");
    EXPECT_TRUE(Drawn("Corpos"));
    EXPECT_TRUE(Drawn("Contatos"));
}

// The step arrows at either end of the gravity field.
Vector2 GravityArrow(const test::UiHarness& h, bool up) {
    for (const auto& note : h.notes) {
        if (note.name != "numero:470") continue;
        // Aims 3 units inside the left or right edge at half height. For a field at x 100 with
        // width 80, up gives 177 and down gives 103.
        return {up ? note.rect.x + note.rect.width - 3.0f : note.rect.x + 3.0f,
                note.rect.y + 0.5f * note.rect.height};
    }
    // The function returns a value, so a fatal assertion cannot be used here. The failure is
    // recorded and the caller clicks at the origin instead.
    ADD_FAILURE() << "no gravity field";
    return {};
}

TEST_F(PhysicsPanelTest, AGravityChangeIsOneUndoStepAndAnUnchangedValueNone) {
    editor.physicsPanel.simulationOpen = false;
    Draw();
    // Comparing the whole text of the map shows that undo restores everything it stores, not just
    // gravity.
    const std::string before = world.document.Text();
    ClickAt(GravityArrow(h, true));
    EXPECT_EQ(world.document.scene.physics.gravity, 20.5f);
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(world.document.Text(), before);
    // The second undo has to fail: one click on the arrow, from 20 to 20.5, made exactly one step.
    EXPECT_FALSE(world.document.Undo());

    // At the field's minimum the arrow down changes nothing and makes no step.
    qc::Scene still = world.document.scene;
    still.physics.gravity = 0.0f;
    // Reset empties the history again, so the failing undo at the end speaks only about the click
    // that follows.
    world.document.Reset(std::move(still));
    Draw();
    EXPECT_TRUE(Drawn("Sem gravidade: os corpos flutuam."));
    // An unchanged revision shows that nothing was committed, which comparing gravity alone could
    // not tell from writing the same value again.
    const std::uint64_t revision = world.document.revision;
    ClickAt(GravityArrow(h, false));
    EXPECT_EQ(world.document.revision, revision);
    EXPECT_FALSE(world.document.Undo());
}

// While a joint edit the map refuses waits in the panel's copy, a settings
// change still lands alone, and the pending joint edit is kept, not committed.
TEST_F(PhysicsPanelTest, ASettingsChangeLandsWhileAJointEditIsRefused) {
    MapWithHinge(-150.0f, 150.0f);
    const int id = editor.physicsPanel.selectedJoint;
    editor.physicsPanel.simulationOpen = false;
    editor.pointerOverPanels = false;  // the panel keeps its copy between frames
    Draw();
    // A reference to the panel's own copy, so the loop below changes the pending edit in place,
    // without a click that would try to commit it.
    qc::Scene& panel = editor.PanelScene(*ctx);
    for (qc::SceneJoint& j : panel.joints) {
        if (j.id != id) continue;
        j.type = 2;
        j.limited = true;  // -150..150 is out of a slider's range
    }
    // The test rests on this: if the copy were valid, the joint edit could be committed along with
    // gravity and nothing would be shown.
    ASSERT_FALSE(qc::Valid(panel));
    ClickAt(GravityArrow(h, true));
    EXPECT_EQ(world.document.scene.physics.gravity, 20.5f);
    ASSERT_NE(DocumentJoint(id), nullptr);
    // The document still holds a hinge without limits, so only the setting was committed and not
    // the whole copy.
    EXPECT_EQ(DocumentJoint(id)->type, 1);
    EXPECT_FALSE(DocumentJoint(id)->limited);
    bool kept = false;
    for (const qc::SceneJoint& j : editor.PanelScene(*ctx).joints) {
        kept |= j.id == id && j.type == 2 && j.limited;
    }
    EXPECT_TRUE(kept);
    // The panel's copy has to take the new gravity as well, or its next commit would put the old
    // value back.
    EXPECT_EQ(editor.PanelScene(*ctx).physics.gravity, world.document.scene.physics.gravity);
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(world.document.scene.physics.gravity, 20.0f);
}

TEST_F(PhysicsPanelTest, NewJointFromOneDynamicBodyIsAHingeWithTheWorld) {
    editor.physicsPanel.simulationOpen = false;
    Select({1});
    const int next = world.document.scene.nextId;
    Click("Nova junta");
    ASSERT_EQ(world.document.scene.joints.size(), 1u);
    // The reference is last used before the undo below, which takes the joint out of the list it
    // points into.
    const qc::SceneJoint& j = world.document.scene.joints[0];
    EXPECT_EQ(j.id, next);
    // The joint takes its id from the map's counter and moves it on: id 10 is used and 11 is next.
    EXPECT_EQ(world.document.scene.nextId, next + 1);
    EXPECT_EQ(j.a, 1);
    EXPECT_EQ(j.b, 0);
    EXPECT_EQ(j.type, 1);
    EXPECT_EQ(j.axisY, 1.0f);
    // The door stands at x 3 but the anchor's x is 0, so the anchor is kept relative to the body
    // and not to the world.
    EXPECT_EQ(j.x, 0.0f);
    EXPECT_EQ(j.y, 0.5f);  // the centre of the asset's box
    EXPECT_EQ(j.z, 0.0f);
    EXPECT_EQ(editor.physicsPanel.selectedJoint, j.id);
    EXPECT_EQ(editor.status,
              "Junta criada: Porta com mundo. Ajuste o tipo, a âncora e o eixo abaixo; Simular "
              "mostra o resultado.");
    ASSERT_TRUE(world.document.Undo());
    EXPECT_TRUE(world.document.scene.joints.empty());
}

TEST_F(PhysicsPanelTest, NewJointFollowsTheSelectionOrder) {
    editor.physicsPanel.simulationOpen = false;
    // The kinematic shelf is primary: no joint.
    Select({1, 2});
    Click("Nova junta");
    EXPECT_TRUE(world.document.scene.joints.empty());
    EXPECT_EQ(editor.status,
              "Selecione um objeto com corpo dinâmico: a junta pertence a ele. Com um segundo "
              "objeto com corpo selecionado, ela liga os dois; sem, liga ao mundo.");
    // The crate primary binds the shelf; with three, the last other body.
    struct Case {
        std::vector<int> selection;
        int a, b;
    } cases[] = {{{2, 1}, 1, 2}, {{1, 2, 3}, 3, 2}, {{4, 3}, 3, 0}};
    // With {1, 2, 3} the primary is 3 and the last other body is 2. With {4, 3} the wall has no
    // body, so the joint binds 3 to the world and b is 0.
    for (const Case& c : cases) {
        // The scene keeps the joints of the earlier cases, so a case counts from n and looks at
        // the last joint.
        world.document.Reset(world.document.scene);
        const std::size_t n = world.document.scene.joints.size();
        Select(c.selection);
        Click("Nova junta");
        ASSERT_EQ(world.document.scene.joints.size(), n + 1);
        EXPECT_EQ(world.document.scene.joints.back().a, c.a);
        EXPECT_EQ(world.document.scene.joints.back().b, c.b);
    }
}

TEST_F(PhysicsPanelTest, LimitsAndMotorTakeTheirKindsDefaults) {
    MapWithHinge();
    const int id = editor.physicsPanel.selectedJoint;
    editor.physicsPanel.simulationOpen = false;
    Draw();
    // The hinge starts with both limits at 0, an empty range, and turning the limit on replaces it
    // with 0 to 90.
    Click("Limitar giro");
    EXPECT_TRUE(DocumentJoint(id)->limited);
    EXPECT_EQ(DocumentJoint(id)->lower, 0.0f);
    EXPECT_EQ(DocumentJoint(id)->upper, 90.0f);
    // With the limit on, a change of type also replaces the range, since 0 to 90 degrees makes no
    // sense as metres: it becomes -1 to 1.
    Click("Tipo", 2);
    EXPECT_EQ(DocumentJoint(id)->type, 2);
    EXPECT_EQ(DocumentJoint(id)->lower, -1.0f);
    EXPECT_EQ(DocumentJoint(id)->upper, 1.0f);
    Click("Motor");
    EXPECT_TRUE(DocumentJoint(id)->motor);
    EXPECT_EQ(DocumentJoint(id)->motorSpeed, 1.0f);
    EXPECT_EQ(DocumentJoint(id)->motorMaxForce, 500.0f);
    Click("Motor");
    Click("Motor");  // off and on again keeps the values
    EXPECT_EQ(DocumentJoint(id)->motorMaxForce, 500.0f);
    // Picks X, and the old Y component has to go back to 0, or the axis would point between the
    // two.
    Click("Eixo", 0);
    EXPECT_EQ(DocumentJoint(id)->axisX, 1.0f);
    EXPECT_EQ(DocumentJoint(id)->axisY, 0.0f);
    // A fixed joint has no axis, limit or motor controls.
    Click("Tipo", 0);
    EXPECT_EQ(Anchor("Eixo", 0), nullptr);
    EXPECT_EQ(Anchor("Motor"), nullptr);
    ASSERT_NE(Anchor("Colidem"), nullptr);
}

TEST_F(PhysicsPanelTest, AnOutOfRangeEditIsRefusedAndTheMapKeepsItsJoint) {
    MapWithHinge(-150.0f, 150.0f);
    const int id = editor.physicsPanel.selectedJoint;
    editor.physicsPanel.simulationOpen = false;
    Draw();
    Click("Tipo", 2);  // the limit is off: the old limits stay
    EXPECT_EQ(DocumentJoint(id)->type, 2);
    // Taken after the type change, which is accepted and counts as an edit of its own, so the
    // comparison covers only the refused click.
    const std::uint64_t revision = world.document.revision;
    // Turning the limit on makes the stored -150 to 150 count, and a slider's range ends at 100 m
    // on either side.
    Click("Limitar curso");
    EXPECT_EQ(editor.status, kInvalidJoint);
    EXPECT_EQ(world.document.revision, revision);
    EXPECT_FALSE(DocumentJoint(id)->limited);
}

TEST_F(PhysicsPanelTest, RowsSelectAndDeselectAndDeleteIsUndone) {
    MapWithHinge();
    const int first = editor.physicsPanel.selectedJoint;
    MapWithHinge();
    const int second = editor.physicsPanel.selectedJoint;
    // MapWithHinge left the second joint selected; clearing it makes the first row click a plain
    // selection.
    editor.physicsPanel.selectedJoint = 0;
    editor.physicsPanel.simulationOpen = false;
    // Two other bodies are selected so the check below shows that a joint's row also selects the
    // body the joint belongs to.
    editor.selection.ids = {2, 3};
    Draw();
    Click("junta:" + std::to_string(first));
    EXPECT_EQ(editor.physicsPanel.selectedJoint, first);
    EXPECT_EQ(editor.selection.ids, std::vector<int>{1});
    ASSERT_NE(Anchor("Excluir junta"), nullptr);
    Click("junta:" + std::to_string(first));
    EXPECT_EQ(editor.physicsPanel.selectedJoint, 0);
    EXPECT_EQ(Anchor("Excluir junta"), nullptr);

    Click("junta:" + std::to_string(first));
    Click("Excluir junta");
    ASSERT_EQ(world.document.scene.joints.size(), 1u);
    EXPECT_EQ(world.document.scene.joints[0].id, second);
    EXPECT_EQ(editor.physicsPanel.selectedJoint, 0);
    EXPECT_EQ(editor.status, "Junta excluída. Ctrl Z desfaz.");
    ASSERT_TRUE(world.document.Undo());
    Draw();
    ASSERT_EQ(world.document.scene.joints.size(), 2u);
    // Undo puts the joint back in its old place in the list, not at the end.
    EXPECT_EQ(world.document.scene.joints[0].id, first);
    // The deleted joint returns to the map, but the panel does not select it again.
    EXPECT_EQ(editor.physicsPanel.selectedJoint, 0);
    // A selected joint that leaves the map is no longer selected.
    editor.physicsPanel.selectedJoint = second;
    world.document.Reset(qc::BlankScene("Vazio", 64.0f, 64.0f, false));
    // The panel drops the stale id while drawing; right after the reset it still names a joint the
    // map no longer has.
    Draw();
    EXPECT_EQ(editor.physicsPanel.selectedJoint, 0);
}

TEST_F(PhysicsPanelTest, ToTheSelectedBodyNeedsAnotherBody) {
    MapWithHinge();
    const int id = editor.physicsPanel.selectedJoint;
    editor.physicsPanel.simulationOpen = false;
    Select({4});  // the wall has no body
    // The refusal leaves the joint bound to the world, and the status says what to select.
    Click("Ao selecionado");
    EXPECT_EQ(DocumentJoint(id)->b, 0);
    EXPECT_EQ(editor.status,
              "Selecione na vista ou na lista o outro objeto com corpo e clique de novo: a junta "
              "passa a ligar os dois.");
    Select({2});
    Click("Ao selecionado");
    EXPECT_EQ(DocumentJoint(id)->b, 2);
    Click("Ao mundo");
    EXPECT_EQ(DocumentJoint(id)->b, 0);
}

}  // namespace
}  // namespace quorin::editor
