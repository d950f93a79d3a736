// The inspector without a window: the rules behind its rows, then the panel
// drawn frame by frame over a real document and library, its fields typed
// and its buttons clicked, each change checked in the document as one undo
// step (or in the placement preview, leaving the document alone).

#include "studio/viewport/inspector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/scene/scene_file.h"
#include "studio/map_editor.h"
#include "tests/studio/library_fixture.h"
#include "tests/ui/ui_test_support.h"
#include "ui/number_field.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Free functions over plain values are tested here, so no fixture or document is built. Each table
// row holds its input next to the expected result, and a new rule is best pinned by adding a row.
TEST(InspectorRules, GridViewsAndTransformValues) {
    // The expected labels fit 40 % of the panel width held between 96 and 140: 200 gives 80 and is
    // raised to 96, 300 gives 120, and 400 gives 160 and is cut to 140. The field starts 12 past
    // the label and takes what remains after 24 of margin, so the three fields are 80, 156 and 236
    // wide.
    struct Width {
        float w, label;
    } widths[] = {{200.0f, 96.0f}, {300.0f, 120.0f}, {400.0f, 140.0f}};
    for (const Width& c : widths) {
        const InspectorGrid g = InspectorGridFor(c.w);
        EXPECT_FLOAT_EQ(g.label, c.label) << c.w;
        EXPECT_FLOAT_EQ(g.fieldX, c.label + 12.0f);
        EXPECT_FLOAT_EQ(g.fieldW, c.w - 24.0f - c.label);
    }
    // The rows pin an order of precedence. Environment beats everything, terrain beats a placement
    // while nothing is selected, and a placement beats a group of two. One selected id is not
    // enough for the object view: with active false, the same count of 1 gives Nothing.
    struct View {
        bool environment, terrain;
        std::size_t selected;
        bool placing, active;
        InspectorView view;
    } views[] = {
        {true, true, 3, true, true, InspectorView::Environment},  // wins over everything
        {false, true, 0, true, false, InspectorView::Terrain},
        {false, true, 1, false, true, InspectorView::Object},  // terrain mode, one selected
        {false, false, 2, true, true, InspectorView::Placement},
        {false, false, 2, false, true, InspectorView::Group},
        {false, false, 1, false, false, InspectorView::Nothing},  // the id left the document
        {false, false, 0, false, false, InspectorView::Nothing},
    };
    for (const View& c : views) {
        EXPECT_EQ(ChooseInspectorView(c.environment, c.terrain, c.selected, c.placing, c.active),
                  c.view);
    }
    // Degrees go in and radians come out, wrapped into the half turn on either side of zero: 200
    // becomes -160 and -190 becomes 170. The factor 0.017453292 is pi / 180.
    EXPECT_NEAR(InspectorAngle(200.0f), -160.0f * 0.017453292f, 1e-5f);
    EXPECT_NEAR(InspectorAngle(-190.0f), 170.0f * 0.017453292f, 1e-5f);
    EXPECT_NEAR(InspectorAngle(45.0f), 0.7853982f, 1e-6f);

    // With the lock on, the axis that differs from the old value sets a ratio for the other two.
    // In the first row x goes from 1 to 3, a ratio of 3, so z becomes 1.5 and y would be 6 but
    // stops at 4. In the third row z doubles, so x and y double too. Without the lock the edited
    // values pass unchanged.
    struct Scale {
        std::array<float, 3> old, edited;
        bool lock;
        std::array<float, 3> out;
    } scales[] = {
        {{1, 2, 0.5f}, {3, 2, 0.5f}, true, {3, 4, 1.5f}},  // 6 clamped to 4
        {{1, 1, 1}, {1, 1, 0.1f}, true, {0.1f, 0.1f, 0.1f}},
        {{1, 2, 0.5f}, {1, 2, 1.0f}, true, {2, 4, 1}},
        {{1, 2, 0.5f}, {3, 2, 0.5f}, false, {3, 2, 0.5f}},
    };
    for (const Scale& c : scales) {
        const std::array<float, 3> out = InspectorScale(c.old, c.edited, c.lock);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], c.out[i]) << i;
    }
    // Below zero only -1 is ever stored. Going down from 0.3 to -0.1 jumps to -1, while a small
    // step up from -1 to -0.98 jumps to 0. This lets a field that moves in small steps cross the
    // gap both ways, and values above zero are kept as typed.
    struct Variation {
        float stored, edited, out;
    } variations[] = {{0.3f, -0.1f, -1.0f},  {-1.0f, -0.98f, 0.0f}, {-1.0f, -1.0f, -1.0f},
                      {0.0f, -0.02f, -1.0f}, {0.2f, 0.3f, 0.3f},    {-1.0f, 0.1f, 0.1f}};
    for (const Variation& c : variations) {
        EXPECT_FLOAT_EQ(InspectorColourVariation(c.stored, c.edited), c.out)
            << c.stored << " " << c.edited;
    }
}

TEST(InspectorRules, DoorLeavesAndSummaryTexts) {
    // The hinge sits 0.01 inside the left edge: half of 1.2 is 0.6, which gives -0.59. A width of
    // -1 cannot be halved into an edge, and the 0.44 expected for it further down is what a leaf
    // 0.9 wide would give.
    const qc::SceneDoor door = NewDoorLeaf(1.2f);
    EXPECT_NEAR(door.pivot_x, -0.59f, 1e-6f);
    EXPECT_EQ(door.pivot_z, 0.0f);
    EXPECT_EQ(door.open_angle, 90.0f);
    EXPECT_EQ(door.speed, 120.0f);
    EXPECT_EQ(door.radius, 1.5f);
    EXPECT_EQ(door.auto_close, 0.0f);
    EXPECT_FALSE(door.start_open);
    EXPECT_FALSE(door.locked);
    EXPECT_TRUE(door.Valid());
    EXPECT_NEAR(NewDoorLeaf(-1.0f).pivot_x, -0.44f, 1e-6f);
    EXPECT_NEAR(DoorHingeX(1, 1.2f), 0.59f, 1e-6f);
    EXPECT_NEAR(DoorHingeX(-1, 1.2f), -0.59f, 1e-6f);
    EXPECT_NEAR(DoorHingeX(1, -1.0f), 0.44f, 1e-6f);
    // An opening angle keeps its sign but never gets smaller than one degree, so 0.5 becomes 1 and
    // -0.5 becomes -1. Zero has no sign to keep and opens the positive way. Larger angles such as
    // -35 pass through.
    EXPECT_EQ(DoorOpening(0.5f), 1.0f);
    EXPECT_EQ(DoorOpening(-0.5f), -1.0f);
    EXPECT_EQ(DoorOpening(0.0f), 1.0f);
    EXPECT_EQ(DoorOpening(-35.0f), -35.0f);

    // The phase runs in a circle, so both ends read "nova". The values sit on or near the borders:
    // 0.1 and 0.4 already belong to the next text, while 0.6 and 0.9 still belong to the one
    // before.
    struct Moon {
        float phase;
        const char* text;
    } moons[] = {{0.05f, "nova"}, {0.1f, "crescente"}, {0.39f, "crescente"}, {0.4f, "cheia"},
                 {0.6f, "cheia"}, {0.7f, "minguante"}, {0.9f, "minguante"},  {0.95f, "nova"}};
    for (const Moon& m : moons) EXPECT_EQ(MoonText(m.phase), m.text) << m.phase;
    // Rain is a share rounded to a whole percentage, so 0.257 reads 26 %. Zero is shown as a word
    // for both rain and fog, and numbers use a decimal comma.
    EXPECT_EQ(RainText(0.257f), "26 %");
    EXPECT_EQ(RainText(0.0f), "não");
    EXPECT_EQ(FogText(0.0f), "desligada");
    EXPECT_EQ(FogText(1.3f), "1,30 ×");
}

// A parent of 0 makes a root object. With a parent id, x and z count from that parent instead of
// from the map. Fields not set here keep the defaults of the scene object.
qc::SceneObject Thing(int id, const std::string& asset, float x, float z, int parent = 0) {
    qc::SceneObject o;
    o.id = id;
    o.asset = asset;
    o.x = x;
    o.z = z;
    o.parent = parent;
    return o;
}

// Input and output both pass through the harness: a frame leaves the drawn texts in h.texts and
// the controls with their rectangles in h.notes, and the next click is aimed from those notes. A
// test must therefore draw a frame after changing the selection or the document directly, or it
// clicks and checks what was there before.
class InspectorPanelTest : public ::testing::Test {
protected:
    InspectorPanelTest() {
        // The areas and the canvas are 3000 high, far more than a real window, so that long
        // content still has room and a click on the centre of a low row lands inside the panel.
        w.editor.panelAreas = {{"detalhes", Rectangle{0.0f, 0.0f, 300.0f, 3000.0f}},
                               {"ferramentas", Rectangle{0.0f, 0.0f, 280.0f, 3000.0f}}};
        // Every group open, so that every row is drawn.
        w.editor.inspector.mapOpen = true;
        h.ui.shared->canvasSize = {1200.0f, 3000.0f};
    }

    void Load(std::vector<qc::SceneObject> objects, float width = 64.0f, float depth = 64.0f) {
        qc::Scene scene = qc::BlankScene("Teste", width, depth, false);
        // nextId has to be above every id in use, or an object created later could take an
        // existing one. An empty list gives 1, and ids 7 and 8 give 9. The loop runs before the
        // vector is moved into the scene, because its content cannot be relied on afterwards.
        int next = 1;
        for (const qc::SceneObject& o : objects) next = std::max(next, o.id + 1);
        scene.objects = std::move(objects);
        scene.nextId = next;
        w.world.document.Reset(std::move(scene));
    }
    // The entry is returned by reference so that a test can go on to set its clips, bounds or
    // behaviour before the first frame is drawn. The extent matters for doors, whose hinge is
    // worked out from the width.
    qc::SceneAsset& Entry(const std::string& id, float extent = 1.0f) {
        test_library::EntrySpec spec;
        spec.id = id;
        spec.name = "Nome " + id;
        spec.folder = "pedras";
        spec.extent = extent;
        return w.Add(spec);
    }
    EditorContext& Ctx() { return w.context(); }
    const qc::SceneObject* Find(int id) { return w.world.document.Find(id); }

    float Frame() {
        float height = 0.0f;
        // Notes are emptied before drawing, so a control that is no longer drawn leaves none
        // behind. The tests that expect Note to return null for a hidden row depend on this.
        h.notes.clear();
        h.Frame([&](UI& ui) {
            // The widget state lives in the editor and outlasts the frame. That is how a click in
            // one frame can open a number field that receives its characters in a later one.
            tk::WidgetsFrameStart(ui, w.editor.widgets);
            height = w.editor.DrawInspector(Ctx(), ui);
            tk::WidgetsFrameEnd(ui, w.editor.widgets);
        });
        return height;
    }
    // The whole text must match, so a notice that is wrapped over several lines cannot be found
    // this way. DrawnStarting serves for those, by comparing only the beginning of each drawn
    // text.
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    bool DrawnStarting(const std::string& start) const {
        return std::any_of(h.texts.begin(), h.texts.end(),
                           [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    }
    // The first control with that name wins, which matters when two lists hold the same label. The
    // pointer reaches into h.notes and dies with the next Frame, which clears them.
    const UIShared::ControlNote* Note(const std::string& name) const {
        for (const UIShared::ControlNote& n : h.notes) {
            if (n.name == name) return &n;
        }
        return nullptr;
    }
    // Presses and releases the control noted under that name in the last frame.
    void Click(const std::string& name) {
        const UIShared::ControlNote* n = Note(name);
        ASSERT_NE(n, nullptr) << "no control " << name;
        // The pointer is moved before the first Frame, while the noted rectangle is still valid.
        // Press and release get a frame each, so the panel sees both edges of the click. A failed
        // assertion above leaves only this helper, and the calling test goes on.
        h.input.MoveMouse({n->rect.x + 0.5f * n->rect.width, n->rect.y + 0.5f * n->rect.height});
        h.Press();
        Frame();
        h.Release();
        Frame();
    }
    // Types a value into number field `id` and confirms it with Enter.
    void TypeInto(int id, const std::string& text) {
        Click("numero:" + std::to_string(id));
        // Without this check a click that failed to open the field would let the characters go
        // nowhere, and the later comparison would fail with a less useful message.
        ASSERT_EQ(w.editor.widgets.typingId, id);
        EditorInput in;
        // Each byte becomes one character code, which is right for the digits, commas and minus
        // signs used here but would split an accented letter in two. Enter travels in the same
        // frame, so the value is typed and confirmed at once.
        for (const char c : text) in.characters.push_back(static_cast<unsigned char>(c));
        in.pressed = {key::Enter};
        h.notes.clear();
        h.Frame(
            [&](UI& ui) {
                tk::WidgetsFrameStart(ui, w.editor.widgets);
                w.editor.DrawInspector(Ctx(), ui);
                tk::WidgetsFrameEnd(ui, w.editor.widgets);
            },
            &in);
        // One more frame brings the texts and notes up to date with the confirmed value, including
        // rows that appear or vanish because of it.
        Frame();
    }
    // The text in `before` must be taken right before the change. If the change had been recorded
    // as two steps, a single undo would stop halfway and the texts would differ. The redo leaves
    // the change in place, so the test can build on it.
    void ExpectOneStep(const std::string& before) {
        const std::string after = w.world.document.Text();
        ASSERT_NE(after, before);
        ASSERT_TRUE(w.world.document.Undo());
        EXPECT_EQ(w.world.document.Text(), before);
        ASSERT_TRUE(w.world.document.Redo());
        EXPECT_EQ(w.world.document.Text(), after);
    }

    test_library::LibraryWorld w;
    test::UiHarness h;
};

TEST_F(InspectorPanelTest, NothingSelectedShowsTheMapSummaryThatOpensTheMapSettings) {
    Load({}, 512.0f, 256.0f);
    w.editor.inspector.mapOpen = false;
    const float closed = Frame();
    EXPECT_TRUE(Drawn("Nada selecionado"));
    EXPECT_TRUE(Drawn("clique num objeto na vista ou na Hierarquia"));
    EXPECT_FALSE(Drawn("Faixa de altura")) << "the map summary starts closed";
    EXPECT_FLOAT_EQ(closed, w.editor.detailsContentHeight);
    Click("grupo:Mapa");
    EXPECT_TRUE(w.editor.inspector.mapOpen);
    EXPECT_TRUE(Drawn("512 × 256 m"));
    // Opening the group must add more than five rows of 26 to the height measured while it was
    // closed.
    EXPECT_GT(Frame(), closed + 5.0f * 26.0f);
    EXPECT_FALSE(w.editor.mapsDialog.mapsOpen);
    Click("512 × 256 m");
    EXPECT_TRUE(w.editor.mapsDialog.mapsOpen);
    EXPECT_FALSE(w.editor.mapsDialog.mapsNewMap);
}

TEST_F(InspectorPanelTest, EnvironmentAndTerrainViews) {
    Load({Thing(1, "pedra", 0, 0)});
    w.world.document.scene.environment.moonPhase = 0.95f;
    w.world.document.scene.environment.rain = 0.257f;
    // All three claims on the panel are made at once, a selected object, the environment mode and
    // the terrain mode, so that seeing "Ambiente" proves the precedence in the real panel too.
    w.editor.selection.ids = {1};
    w.editor.environmentMode = true;
    w.editor.terrainMode = true;
    Frame();
    EXPECT_TRUE(Drawn("Ambiente"));
    EXPECT_TRUE(Drawn("Personalizado"));
    EXPECT_TRUE(Drawn("nova"));
    EXPECT_TRUE(Drawn("26 %"));
    w.world.document.scene.environment = qc::Environment{};
    // Starting from a default environment, these three values together are recognised as the night
    // preset. The rain and moon values used before matched no preset and showed "Personalizado".
    w.world.document.scene.environment.hour = 23.0f;
    w.world.document.scene.environment.atmosphere = 0.4f;
    w.world.document.scene.environment.fog = 0.8f;
    Frame();
    EXPECT_TRUE(Drawn("Noite"));
    // Terrain mode with an object selected shows the object, without one the terrain.
    w.editor.environmentMode = false;
    Frame();
    EXPECT_TRUE(Drawn("Transformação"));
    w.editor.selection.ids.clear();
    Frame();
    EXPECT_TRUE(Drawn("a superfície do mapa"));
    EXPECT_FALSE(Drawn("Transformação"));
}

TEST_F(InspectorPanelTest, TypedTransformValuesFollowTheirRules) {
    Entry("pedra");
    // The second object is a child of the first, so the same field 101 can be tried on a root and
    // on a child.
    Load({Thing(1, "pedra", 0, 0), Thing(2, "pedra", 1, 1, 1)});
    w.editor.selection.ids = {1};
    Frame();
    // Height of a root: the field clamps at 15.
    std::string before = w.world.document.Text();
    TypeInto(101, "20");
    EXPECT_FLOAT_EQ(Find(1)->y, 15.0f);
    ExpectOneStep(before);
    // Yaw 200° is stored as -160°.
    before = w.world.document.Text();
    TypeInto(111, "200");
    EXPECT_NEAR(Find(1)->yaw, -2.7925268f, 1e-4f);
    ExpectOneStep(before);
    // A child's height is parent-relative and not clamped.
    w.editor.selection.ids = {2};
    Frame();
    EXPECT_TRUE(Drawn("No espaço do pai: X, Y e Z contam a partir dele."));
    TypeInto(101, "20");
    EXPECT_FLOAT_EQ(Find(2)->y, 20.0f);
}

TEST_F(InspectorPanelTest, TheProportionalLockCarriesTheOtherAxes) {
    Entry("pedra");
    qc::SceneObject o = Thing(1, "pedra", 0, 0);
    o.scaleX = 1.0f;
    o.scaleY = 2.0f;
    o.scaleZ = 0.5f;
    Load({o});
    w.editor.selection.ids = {1};
    Frame();
    // Field 120 is the x scale. Going from 1 to 3 triples the others: z becomes 1.5, and y would
    // be 6 but stops at the limit of 4.
    TypeInto(120, "3");
    EXPECT_FLOAT_EQ(Find(1)->scaleX, 3.0f);
    EXPECT_FLOAT_EQ(Find(1)->scaleY, 4.0f);
    EXPECT_FLOAT_EQ(Find(1)->scaleZ, 1.5f);
    // The lock button frees the axes.
    Click("Proporcional: um eixo leva os três");
    EXPECT_FALSE(w.editor.inspector.proportionalScale);
    EXPECT_EQ(w.editor.status, "Escala livre: cada eixo muda sozinho.");
    // Were the lock still on, y going from 4 to 1 would pull x down to 0.75. An x that stays at 3
    // shows that the axes are free.
    TypeInto(121, "1");
    EXPECT_FLOAT_EQ(Find(1)->scaleX, 3.0f);
    EXPECT_FLOAT_EQ(Find(1)->scaleY, 1.0f);
}

TEST_F(InspectorPanelTest, APlacementEditsThePreviewAndNotTheDocument) {
    Entry("pedra");
    Load({Thing(1, "pedra", 0, 0), Thing(2, "pedra", 3, 0)});
    // Two objects stay selected in the document while two others are being placed, so the panel
    // has to prefer the preview over the group view.
    w.editor.selection.ids = {1, 2};
    w.editor.BeginPlacement({Thing(7, "pedra", 0, 0), Thing(8, "pedra", 1, 0)}, {});
    Frame();
    EXPECT_TRUE(Drawn("prévia de 2 · clique para confirmar"));
    EXPECT_FALSE(Drawn("Nome")) << "no name row during a placement";
    EXPECT_FALSE(Drawn("Visível"));
    EXPECT_EQ(Note("numero:100"), nullptr);
    const std::uint64_t revision = w.world.document.revision;
    // During a placement the height has its own field, 105, and the edit reaches only the last
    // object of the preview. The unchanged revision shows that the document was not touched.
    TypeInto(105, "2,5");
    EXPECT_FLOAT_EQ(w.editor.gesture.placing.back().y, 2.5f);
    EXPECT_FLOAT_EQ(w.editor.gesture.placing.front().y, 0.0f);
    EXPECT_EQ(w.world.document.revision, revision);
}

TEST_F(InspectorPanelTest, ALockedObjectIsShownReadOnly) {
    Entry("pedra");
    qc::SceneObject o = Thing(1, "pedra", 0, 0);
    o.locked = true;
    // The body, mass and door give the read-only rows something to show. The lock of the door is a
    // separate flag from the lock of the object: it adds "trancada" to the door row and does not
    // block editing.
    o.body = qc::SceneObject::BodyDynamic;
    o.mass = 2.0f;
    o.door = NewDoorLeaf(1.0f);
    o.door->locked = true;
    Load({o});
    w.editor.selection.ids = {1};
    Frame();
    EXPECT_TRUE(DrawnStarting("Travado: desmarque")) << "the notice, wrapped";
    EXPECT_TRUE(Drawn("0,00, 0,00, 0,00 m"));
    EXPECT_TRUE(Drawn("2,00 kg"));
    EXPECT_TRUE(Drawn("90,00° · trancada"));
    EXPECT_EQ(Note("numero:100"), nullptr);
    EXPECT_EQ(Note("numero:130"), nullptr);
    const UIShared::ControlNote* show = Note("Mostrar colisão na vista");
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->enabled);
    ASSERT_NE(Note("Projeta sombra"), nullptr);
    EXPECT_FALSE(Note("Projeta sombra")->enabled);
    // Unlocking goes through the flag operation, as one undo step.
    const std::string before = w.world.document.Text();
    // This check box has to stay usable on a locked object, since it is the way to unlock it from
    // the panel.
    Click("Travado");
    EXPECT_FALSE(Find(1)->locked);
    ExpectOneStep(before);
}

TEST_F(InspectorPanelTest, DoorLeafHingeAndOpeningAngle) {
    Entry("porta", 1.2f);
    Load({Thing(1, "porta", 0, 0)});
    w.editor.selection.ids = {1};
    Frame();
    std::string before = w.world.document.Text();
    Click("Este objeto é a folha de uma porta");
    ASSERT_TRUE(Find(1)->door.has_value());
    EXPECT_NEAR(Find(1)->door->pivot_x, -0.59f, 1e-5f);
    ExpectOneStep(before);
    // The undo and redo just done changed the document without drawing, so the notes are renewed
    // before the next click is aimed.
    Frame();
    Click("Direita");
    EXPECT_NEAR(Find(1)->door->pivot_x, 0.59f, 1e-5f);
    TypeInto(140, "0,5");
    EXPECT_EQ(Find(1)->door->open_angle, 1.0f);
    TypeInto(140, "-0,5");
    EXPECT_EQ(Find(1)->door->open_angle, -1.0f);
    // Unchecked and checked again, the leaf starts afresh.
    Click("Este objeto é a folha de uma porta");
    EXPECT_FALSE(Find(1)->door.has_value());
    Click("Este objeto é a folha de uma porta");
    // The angle had been set to -1 and the hinge to the right. Getting 90 and the left hinge back
    // shows that unchecking dropped the old door instead of hiding it.
    EXPECT_EQ(Find(1)->door->open_angle, 90.0f);
    EXPECT_NEAR(Find(1)->door->pivot_x, -0.59f, 1e-5f);
    // Drivers from outside find the check box by its anchor.
    w.editor.measuring = true;
    Frame();
    EXPECT_TRUE(std::any_of(w.editor.anchors.begin(), w.editor.anchors.end(), [](const auto& a) {
        return a.name == "Detalhes/Este objeto é a folha de uma porta" && a.rect.width > 0.0f;
    }));
}

TEST_F(InspectorPanelTest, AppearanceBodyAndCharacterRows) {
    Entry("pedra");
    qc::SceneObject o = Thing(1, "pedra", 0, 0);
    o.color_variation = 0.3f;
    o.body = qc::SceneObject::BodyDynamic;
    o.character = true;
    Load({o});
    w.editor.selection.ids = {1};
    Frame();
    // Typing -0,1 over 0.3 crosses zero downwards, so the stored value becomes -1.
    TypeInto(165, "-0,1");
    EXPECT_FLOAT_EQ(Find(1)->color_variation, -1.0f);
    EXPECT_TRUE(Drawn("Asset sem animações GLB."));
    EXPECT_EQ(Note("numero:153"), nullptr) << "a radius of 0 hides the walk speed";
    TypeInto(152, "4");
    EXPECT_FLOAT_EQ(Find(1)->roamRadius, 4.0f);
    EXPECT_NE(Note("numero:153"), nullptr);
    // Back to no body: the rows go, the values stay.
    ASSERT_NE(Note("numero:130"), nullptr);
    TypeInto(130, "7");
    Click("Nenhum");
    EXPECT_EQ(Find(1)->body, qc::SceneObject::BodyNone);
    EXPECT_FLOAT_EQ(Find(1)->mass, 7.0f);
    EXPECT_EQ(Note("numero:130"), nullptr);
}

TEST_F(InspectorPanelTest, AnimationListsPickClipsByRow) {
    qc::SceneAsset& entry = Entry("boneco");
    entry.character = true;
    entry.characterModel = "boneco.glb";
    entry.clipNames = {"parado", "andar", "correr"};
    qc::SceneObject o = Thing(1, "boneco", 0, 0);
    o.character = true;
    Load({o});
    w.editor.selection.ids = {1};
    Frame();
    // The rows are listed once per list; the walking one is picked by its row.
    EXPECT_EQ(std::count(h.texts.begin(), h.texts.end(), "andar"), 2);
    const std::string before = w.world.document.Text();
    // The rows are found through the editor's recorded anchors.
    w.editor.measuring = true;
    Frame();
    const auto it = std::find_if(
        w.editor.anchors.begin(), w.editor.anchors.end(),
        [](const ControlAnchor& a) { return a.name == "Detalhes/Animação andando/correr"; });
    ASSERT_NE(it, w.editor.anchors.end());
    h.input.MoveMouse({it->rect.x + 0.5f * it->rect.width, it->rect.y + 0.5f * it->rect.height});
    h.Press();
    Frame();
    h.Release();
    Frame();
    EXPECT_EQ(Find(1)->walkAnimation, "correr");
    // The idle clip staying empty proves that the click reached the walking list and not the row
    // of the same name in the other one.
    EXPECT_EQ(Find(1)->initialAnimation, "");
    ExpectOneStep(before);
}

TEST_F(InspectorPanelTest, GroupViewSummarisesAndRunsItsCommands) {
    Entry("pedra");
    qc::SceneObject a = Thing(1, "pedra", 0, 0), b = Thing(2, "pedra", 4, 2);
    b.solid = false;
    Load({a, b});
    w.editor.selection.ids = {1, 2};
    Frame();
    EXPECT_TRUE(Drawn("2 objetos selecionados"));
    EXPECT_TRUE(Drawn("1 asset"));
    EXPECT_TRUE(Drawn("1 de 2"));
    // The extent is taken between the positions: x runs from 0 to 4 and z from 0 to 2. Rows that
    // would count zero objects, such as hidden or locked ones, are left out.
    EXPECT_TRUE(Drawn("4,00 × 2,00 m"));
    EXPECT_TRUE(Drawn("Nome pedra  #2"));
    EXPECT_FALSE(Drawn("Ocultos"));
    EXPECT_FALSE(Drawn("Travados"));
    Click("Limpar seleção");
    EXPECT_TRUE(w.editor.selection.ids.empty());
}

TEST_F(InspectorPanelTest, AssetCollisionNoticeAndAFailedWrite) {
    Entry("pedra");
    Load({Thing(1, "pedra", 0, 0), Thing(2, "pedra", 5, 0), Thing(3, "pedra", 9, 0)});
    w.editor.selection.ids = {1};
    Frame();
    // Collision belongs to the asset and not to one object, so the notice warns that a change made
    // through object 1 reaches its three placements.
    EXPECT_TRUE(DrawnStarting("Vale para as 3 colocações de"));
    EXPECT_TRUE(Drawn("Para paredes, móveis e construções."));
    // The stored kind again: nothing is written, nothing said.
    w.editor.status = "antes";
    Click("Caixa");
    EXPECT_EQ(w.editor.status, "antes");
    // The package is not on disk: the write fails aloud and the kind stays.
    Click("Malha");
    EXPECT_EQ(w.editor.status, "Não foi possível gravar a colisão no pacote de Nome pedra.");
    // The kind in memory still being the box shows that a failed write does not leave the library
    // ahead of the package.
    EXPECT_EQ(w.assets().Find("pedra")->collision, qc::kCollisionBox);
}

TEST_F(InspectorPanelTest, BehaviourAndDataGroups) {
    qc::SceneAsset& entry = Entry("bau");
    entry.behaviour = "bau";
    entry.bounds.min = {0.0f, 0.0f, 0.0f};
    entry.bounds.max = {2.0f, 3.0f, 4.0f};
    // The entry sets only "ouro", so its 5 replaces the 1 of the profile, while "chave" and "som"
    // fall back to the values declared there.
    entry.manifest.Set("ouro", std::string("5"));
    qc::AssetBehaviour profile;
    profile.name = "bau";
    profile.label = "Baú";
    profile.parameters = {{"ouro", "1"}, {"chave", "nenhuma"}, {"som", "rangido"}};
    w.assets().RegisterBehaviour(profile);
    qc::SceneObject o = Thing(1, "bau", 0, 0);
    o.scaleX = 0.5f;
    o.scaleZ = 2.0f;
    Load({o});
    w.editor.selection.ids = {1};
    Frame();
    EXPECT_TRUE(Drawn("Baú"));
    EXPECT_TRUE(Drawn("5"));
    EXPECT_TRUE(Drawn("nenhuma"));
    EXPECT_TRUE(Drawn("rangido"));
    // The size is the bounds times the scale of the object: 2 × 0.5, 3 × 1 and 4 × 2.
    EXPECT_TRUE(Drawn("1,00 × 3,00 × 8,00 m"));
    EXPECT_TRUE(Drawn("Nome bau  ·  #1"));
    // A behaviour the script does not declare shows its raw name and the notice.
    w.assets().Find("bau")->behaviour = "sumido";
    Frame();
    EXPECT_TRUE(Drawn("sumido"));
    EXPECT_TRUE(DrawnStarting("O script do projeto")) << "the notice, wrapped";
}

}  // namespace
}  // namespace quorin::editor
