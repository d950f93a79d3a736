// The left tool panel drawn frame by frame without a window: the panel each
// mode shows, the object tools' buttons and step texts with the commands they
// send, and the character panel's settings, clips and library entries over a
// real document and a hand-filled library.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/scene/scene_file.h"
#include "studio/map_editor.h"
#include "studio/viewport/objects.h"
#include "tests/studio/library_fixture.h"
#include "tests/ui/ui_test_support.h"
#include "ui/number_field.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

qc::SceneObject Thing(int id, const std::string& asset, float x, float z) {
    qc::SceneObject o;
    o.id = id;
    o.asset = asset;
    o.x = x;
    o.z = z;
    return o;
}

// Works like a small stage around DrawLeftPanel: a test sets modes, selection or document on the
// editor, draws a frame, and then reads the texts or clicks a control by the name noted in that
// frame. A change made directly shows only after the next Frame.
class LeftPanelTest : public ::testing::Test {
protected:
    LeftPanelTest() {
        w.editor.panelAreas = {{"ferramentas", Rectangle{0.0f, 0.0f, 280.0f, 3000.0f}}};
        h.ui.shared->canvasSize = {1200.0f, 3000.0f};
        // Loading an empty map here means that a test which never calls Load still draws over a
        // proper 64 × 64 document.
        Load({});
    }
    void Load(std::vector<qc::SceneObject> objects) {
        qc::Scene scene = qc::BlankScene("Teste", 64.0f, 64.0f, false);
        int next = 1;
        // The next free id is one above the highest in use, and it is found before the vector is
        // moved away.
        for (const qc::SceneObject& o : objects) next = std::max(next, o.id + 1);
        scene.objects = std::move(objects);
        scene.nextId = next;
        w.world.document.Reset(std::move(scene));
    }
    // The clip names are filled in by hand, so no model has to be read. An entry made with
    // `listed` set is known to the library but not loaded, and placing it has to wait for its
    // model.
    qc::SceneAsset& Character(const std::string& id, std::vector<std::string> clips,
                              bool listed = false) {
        test_library::EntrySpec spec;
        spec.id = id;
        spec.name = "Nome " + id;
        spec.folder = "importados";
        spec.listed = listed;
        qc::SceneAsset& entry = w.Add(spec);
        entry.character = true;
        entry.characterModel = id + ".glb";
        entry.clipNames = std::move(clips);
        return entry;
    }
    EditorContext& Ctx() { return w.context(); }
    const qc::SceneObject* Find(int id) { return w.world.document.Find(id); }

    void Frame() {
        h.notes.clear();
        h.Frame([&](UI& ui) {
            tk::WidgetsFrameStart(ui, w.editor.widgets);
            w.editor.DrawLeftPanel(Ctx(), ui);
            tk::WidgetsFrameEnd(ui, w.editor.widgets);
        });
    }
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    const UIShared::ControlNote* Note(const std::string& name) const {
        for (const UIShared::ControlNote& n : h.notes) {
            if (n.name == name) return &n;
        }
        return nullptr;
    }
    // A missing control counts as a failure of its own. Without the check, expecting a button to
    // be disabled would also pass when the button is not drawn at all. EXPECT is used because the
    // ASSERT macros cannot leave a function that returns a value.
    bool Enabled(const std::string& name) const {
        const UIShared::ControlNote* n = Note(name);
        EXPECT_NE(n, nullptr) << name;
        return n != nullptr && n->enabled;
    }
    void Click(const std::string& name) {
        // The note is read before the first Frame, which clears the list it points into. Press and
        // release take a frame each.
        const UIShared::ControlNote* n = Note(name);
        ASSERT_NE(n, nullptr) << "no control " << name;
        h.input.MoveMouse({n->rect.x + 0.5f * n->rect.width, n->rect.y + 0.5f * n->rect.height});
        h.Press();
        Frame();
        h.Release();
        Frame();
    }
    // The redo at the end puts the change back, so a test can carry on from the edited document.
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

TEST_F(LeftPanelTest, ObjectToolsFollowTheSelectionAndSendTheirCommands) {
    Load({Thing(1, "pedra", 0, 0), Thing(2, "pedra", 3, 0)});
    Frame();
    // With nothing selected these buttons are still drawn, only disabled, and framing offers the
    // whole map. Once something is selected the same command is labelled "Enquadrar".
    EXPECT_FALSE(Enabled("Duplicar"));
    EXPECT_FALSE(Enabled("Excluir"));
    EXPECT_FALSE(Enabled("Ver em 3D"));
    EXPECT_NE(Note("Enquadrar mapa"), nullptr);
    EXPECT_TRUE(Drawn("0,5 m"));
    EXPECT_TRUE(Drawn("15°"));
    EXPECT_TRUE(Drawn("0,1"));
    EXPECT_TRUE(Drawn("ligado"));
    w.editor.selection.ids = {1, 2};
    Frame();
    EXPECT_TRUE(Enabled("Duplicar"));
    EXPECT_FALSE(Enabled("Ver em 3D")) << "two objects and no preview";
    EXPECT_NE(Note("Enquadrar"), nullptr);
    // A preview opens the viewer.
    w.editor.BeginPlacement({Thing(9, "pedra", 0, 0)}, {});
    Frame();
    EXPECT_TRUE(Enabled("Ver em 3D"));
    // The preview must end before the delete below, so that the command acts on the two selected
    // objects in the document.
    w.editor.Cancel();
    // Tool button 2 sets the turn tool with its message.
    Frame();
    Click("Girar · 3");
    EXPECT_EQ(w.editor.transformTool, 2);
    EXPECT_EQ(w.editor.status.rfind("Girar:", 0), 0u);
    // Delete removes both as one undo step.
    const std::string before = w.world.document.Text();
    Click("Excluir");
    // The selection survived the preview and its cancelling, which is why both objects go with one
    // click.
    EXPECT_TRUE(w.world.document.scene.objects.empty());
    ExpectOneStep(before);
    // "Abrir o Conteúdo" shows the content drawer.
    Click("Abrir o Conteúdo");
    EXPECT_TRUE(w.editor.dock.Showing("conteudo"));
}

TEST_F(LeftPanelTest, StepTextsTheSnapSwitchAndTheClosedHeight) {
    // Step texts show one decimal at least and a second only where it is needed: 1 reads "1,0" and
    // 0.25 reads "0,25". The metre sign belongs to the move step alone.
    struct Steps {
        float move, scale;
        const char* moveText;
        const char* scaleText;
    } cases[] = {{0.25f, 0.05f, "0,25 m", "0,05"},
                 {1.0f, 0.5f, "1,0 m", "0,5"},
                 {2.0f, 0.25f, "2,0 m", "0,25"}};
    for (const Steps& c : cases) {
        w.editor.steps.move = c.move;
        w.editor.steps.scale = c.scale;
        Frame();
        EXPECT_TRUE(Drawn(c.moveText)) << c.moveText;
        EXPECT_TRUE(Drawn(c.scaleText)) << c.scaleText;
    }
    // Choosing 90° with snapping off switches it on.
    w.editor.snapping = false;
    Frame();
    EXPECT_TRUE(Drawn("desligado"));
    // The command is sent straight to the editor instead of through a button, so this checks the
    // command itself: choosing an angle also turns snapping on.
    w.editor.Execute(Ctx(), Command::SetAngleStep, 90);
    Frame();
    EXPECT_TRUE(Drawn("ligado"));
    EXPECT_TRUE(Drawn("90°"));
    // The checkbox sends the toggle.
    Click("Encaixar");
    EXPECT_FALSE(w.editor.snapping);
    // All three groups closed: 26 × 3 + 12.
    w.editor.objectTools = ObjectToolsState{false, false, false};
    Frame();
    EXPECT_FLOAT_EQ(w.editor.toolContentHeight, 90.0f);
}

TEST_F(LeftPanelTest, TheModesChooseThePanel) {
    Frame();
    EXPECT_TRUE(Drawn("Ferramentas"));
    w.editor.charactersMode = true;
    Frame();
    EXPECT_FALSE(Drawn("Ferramentas"));
    EXPECT_TRUE(Drawn("Importar"));
    // The characters flag stays on from before, so both modes are set and only the order of the
    // tests in the panel decides between them.
    w.editor.environmentMode = true;
    Frame();
    EXPECT_FALSE(Drawn("Importar")) << "the environment flag is tested first";
    w.editor.environmentMode = w.editor.charactersMode = false;
    Frame();
    EXPECT_TRUE(Drawn("Ferramentas"));
}

TEST_F(LeftPanelTest, CharacterSettingsActivateAndEditAsOneStepEach) {
    Character("boneco", {"parado", "andar"});
    Load({Thing(1, "boneco", 0, 0)});
    w.editor.charactersMode = true;
    Frame();
    EXPECT_TRUE(Drawn("nenhum")) << "empty selection";
    EXPECT_EQ(Note("Ativar como personagem"), nullptr);
    w.editor.selection.ids = {1};
    Frame();
    EXPECT_FALSE(Drawn("nenhum"));
    std::string before = w.world.document.Text();
    Click("Ativar como personagem");
    EXPECT_TRUE(Find(1)->character);
    ExpectOneStep(before);
    Frame();
    EXPECT_EQ(Note("Ativar como personagem"), nullptr);
    // Field 714 appears only once the character has a radius to roam in, and a fresh one has none.
    EXPECT_EQ(Note("numero:714"), nullptr) << "a radius of 0 hides the walk speed";
    // The first clip stands for an empty idle clip.
    const UIShared::ControlNote* idle = Note("Parado");
    ASSERT_NE(idle, nullptr);
    before = w.world.document.Text();
    Click("Andando");
    // The walking clip was empty, and one click sets it to the first name in the clip list, which
    // happens to be "parado".
    EXPECT_EQ(Find(1)->walkAnimation, "parado");
    ExpectOneStep(before);
    // A locked character refuses every change.
    w.world.document.scene.objects[0].locked = true;
    Frame();
    EXPECT_FALSE(Enabled("Tem vida"));
    EXPECT_FALSE(Enabled("numero:710"));
}

TEST_F(LeftPanelTest, TheLibraryListsCharactersAndPlacesThem) {
    w.editor.charactersMode = true;
    Frame();
    EXPECT_TRUE(Drawn("0"));
    EXPECT_TRUE(std::any_of(h.texts.begin(), h.texts.end(), [](const std::string& t) {
        return t.rfind("Nenhum personagem importado.", 0) == 0;
    })) << "the hint, wrapped";
    // The clip counts 1, 3 and 0 cover the singular and both plural cases. The fourth entry is
    // only listed, so it has clips to show but no model ready to place.
    Character("um", {"andar"});
    Character("tres", {"a", "b", "c"});
    Character("zero", {});
    Character("longe", {"x"}, true);
    Frame();
    EXPECT_TRUE(Drawn("4"));
    EXPECT_TRUE(Drawn("1 animação"));
    EXPECT_TRUE(Drawn("3 animações"));
    EXPECT_TRUE(Drawn("0 animações"));
    EXPECT_TRUE(Drawn("animações ao colocar"));
    EXPECT_TRUE(Drawn("• b"));
    EXPECT_EQ(ClipCountText(1), "1 animação");
    // A listed entry is asked for and awaited as a character.
    Load({Thing(1, "um", 0, 0)});
    w.editor.selection.ids = {1};
    Frame();
    // Every entry may offer a button of this name, and Note would return the first. Searching from
    // the end finds the button of the last entry, which is the listed one.
    const auto it = std::find_if(h.notes.rbegin(), h.notes.rend(),
                                 [](const auto& n) { return n.name == "Colocar no mapa"; });
    ASSERT_NE(it, h.notes.rend());
    h.input.MoveMouse({it->rect.x + 0.5f * it->rect.width, it->rect.y + 0.5f * it->rect.height});
    h.Press();
    Frame();
    h.Release();
    Frame();
    // Asking for the placement clears the selection at once, although nothing can be placed yet.
    // The awaited id and the character flag keep what was asked for until the model arrives.
    EXPECT_TRUE(w.editor.selection.ids.empty());
    EXPECT_TRUE(w.editor.library.awaitingAsset);
    EXPECT_EQ(w.editor.library.awaitedAsset, "longe");
    EXPECT_TRUE(w.editor.pendingCharacter);
    EXPECT_EQ(w.editor.status,
              "Carregando Nome longe… a colocação começa quando o modelo chegar (Esc desiste).");
    EXPECT_TRUE(Drawn("carregando…"));
    // A loaded one opens the character placement at once.
    w.editor.Cancel();
    // Index 0 is a loaded entry, so the preview is there right after the call, without a wait.
    // Cancelling first drops the request for the other entry.
    w.editor.PlaceCharacter(Ctx(), 0);
    ASSERT_EQ(w.editor.gesture.placing.size(), 1u);
    EXPECT_TRUE(w.editor.gesture.placing[0].character);
}

}  // namespace
}  // namespace quorin::editor
