// The command dispatcher: for each command, the editor state it starts from,
// the status message, the document and the requests raised for the shell.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/documents/backups.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Builds the smallest scene object the tests need. Fields not set here keep the defaults of
// SceneObject. Parent 0 means no parent; with any other parent, x and z are measured from that
// parent and not from the map's origin, as the PutInside test shows.
qc::SceneObject Object(int id, float x, float z, int parent = 0) {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.x = x;
    o.z = z;
    o.parent = parent;
    return o;
}

// Each test gets a fresh temporary folder, world and editor, so nothing carries over between
// tests. The members must stay in this order: C++ initialises them as declared, and the
// constructor calls Paths(), which reads dir while world is being built. Moving dir below world
// would hand out the path of an object that does not exist yet. Destruction runs the other way, so
// the folder outlives the world.
class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() : world(Paths()) {
        world.document.Reset(qc::BlankScene("Novo mundo", 128.0f, 128.0f, false));
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    // Swaps in the given objects and joints but keeps the rest of the current scene, such as its
    // size and name. It goes through Reset and not through an edit, so the setup adds no undo step
    // and the tests can count Steps() from zero.
    void Objects(std::vector<qc::SceneObject> objects, std::vector<qc::SceneJoint> joints = {}) {
        qc::Scene scene = world.document.scene;
        scene.objects = std::move(objects);
        scene.joints = std::move(joints);
        // Above every id the tests use by hand, the highest being joint 50, so that an id handed
        // out later cannot collide with one of them.
        scene.nextId = 100;
        world.document.Reset(scene);
        // Guards the tests against a scene the document would not accept. A fatal assertion in a
        // helper only returns from the helper: the test is marked as failed but its own body goes
        // on.
        ASSERT_TRUE(qc::Valid(world.document.scene));
    }
    // Builds a new context for each command, so a test may change the editor or the world directly
    // between two calls.
    void Run(Command command, int argument = 0) {
        editor.Execute(editor.Context(world), command, argument);
    }
    // Counts the recorded undo scenes. Tests use it to tell a command that changed the document,
    // which adds one, from a command that only replied or was refused, which adds none.
    std::size_t Steps() const { return world.document.undoScenes.size(); }
    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
};

// Commands that only reply with a message or change one flag of the editor.
TEST_F(DispatcherTest, MessagesAndFlagsTable) {
    struct Case {
        const char* name;
        // Runs after the status is set and before the command. Null means the case starts from a
        // default editor.
        std::function<void(MapEditor&)> before;
        Command command;
        int argument;
        std::string status;  // empty: the status line is left as it was
        // Null means that the status line alone decides the case.
        std::function<bool(const MapEditor&)> check;
    };
    // It is not empty, so a command that clears the status fails just like one that writes an
    // unexpected message.
    const std::string untouched = "antes";
    // Numeric arguments are whole numbers that the command converts: a grid step of 25 becomes
    // 0.25, a scale step of 25 becomes 0.25, and an angle step of 45 degrees becomes pi / 4, about
    // 0.7853981 radians. Values past the end are clamped where the case says so: tool 9 ends at 3
    // and colouring 7 also at 3. An interface scale of 0 stands for automatic; growing from it
    // gives 1.125, shown as 113 % after rounding 112.5, and growing stops at 2.5.
    const Case cases[] = {
        {"copy without selection", nullptr, Command::Copy, 0,
         "Selecione um objeto antes de copiar.", nullptr},
        {"paste with empty clipboard", nullptr, Command::Paste, 0,
         "Nada copiado ainda: selecione objetos e use Ctrl C.", nullptr},
        {"paste here off the ground",
         [](MapEditor& e) { e.gesture.copied = {Object(1, 0, 0)}; }, Command::PasteHere, 0,
         "Colar aqui precisa de um ponto no terreno.", nullptr},
        {"duplicate without selection", nullptr, Command::Duplicate, 0,
         "Selecione um objeto antes de duplicar.", nullptr},
        {"delete without selection", nullptr, Command::Delete, 0,
         "Selecione um objeto antes de excluir.", nullptr},
        {"rename without selection", nullptr, Command::Rename, 0,
         "Selecione um objeto para dar nome a ele.", nullptr},
        {"hide without selection", nullptr, Command::ToggleHidden, 0,
         "Selecione um objeto para ocultar ou mostrar.", nullptr},
        {"lock without selection", nullptr, Command::ToggleLocked, 0,
         "Selecione um objeto para travar ou destravar.", nullptr},
        {"put inside with one", [](MapEditor& e) { e.selection.ids = {1}; }, Command::PutInside, 0,
         "Selecione os objetos e, por último, o que vai contê-los.", nullptr},
        {"parent without selection", nullptr, Command::SetParent, 1,
         "Selecione um objeto antes de escolher o pai.", nullptr},
        {"select all on empty scene", nullptr, Command::SelectAll, 0, "A cena está vazia.",
         nullptr},
        {"snap off", nullptr, Command::ToggleSnap, 0,
         "Encaixe desligado. Ctrl durante um arraste liga por um instante.",
         [](const MapEditor& e) { return !e.snapping; }},
        {"snap on", [](MapEditor& e) { e.snapping = false; }, Command::ToggleSnap, 0,
         "Encaixe ligado: grade, giro e escala caem nos passos. Ctrl durante um arraste inverte.",
         [](const MapEditor& e) { return e.snapping; }},
        {"grid step 0 changes nothing", [](MapEditor& e) { e.snapping = false; },
         Command::SetGridStep, 0, "",
         [](const MapEditor& e) { return !e.snapping && e.steps.move == 0.5f; }},
        {"grid step 25 cm", [](MapEditor& e) { e.snapping = false; }, Command::SetGridStep, 25, "",
         [](const MapEditor& e) { return e.snapping && e.steps.move == 0.25f; }},
        {"angle step 45", nullptr, Command::SetAngleStep, 45, "",
         [](const MapEditor& e) { return std::abs(e.steps.turn - 0.7853981f) < 1e-6f; }},
        {"scale step 0,25", nullptr, Command::SetScaleStep, 25, "",
         [](const MapEditor& e) { return e.steps.scale == 0.25f; }},
        {"tool clamped to scale", nullptr, Command::SetTransformTool, 9,
         "Escalar: o quadro muda o tamanho; as alças esticam um eixo de cada objeto.",
         [](const MapEditor& e) { return e.transformTool == 3; }},
        {"tool select", nullptr, Command::SetTransformTool, 0,
         "Selecionar: clique para escolher, arraste um objeto para movê-lo.",
         [](const MapEditor& e) { return e.transformTool == 0; }},
        {"shore view channel 8", nullptr, Command::SetShadingView, 20,
         "Beira do mar: um canal da areia e da água, sem luz (menu Visualização). Canal: "
         "profundidade da água.",
         [](const MapEditor& e) {
             // The one argument, 20, picks both the view and its channel, so both fields have to
             // be checked.
             return e.shadingView == ShadingView::Shore && e.shoreChannel == 8;
         }},
        {"whole map on", nullptr, Command::ToggleWholeMap, 0, "A vista desenha o mapa inteiro.",
         [](const MapEditor& e) { return e.shellRequests.wholeMap; }},
        {"collision view", nullptr, Command::ToggleCollisionView, 0,
         "Colisão à vista: verde é onde se pisa, laranja é o que barra quem anda.",
         [](const MapEditor& e) { return e.showCollision; }},
        {"terrain colouring clamped", nullptr, Command::SetTerrainColoring, 7,
         "Chão colorido pelos pesos: cada camada numa cor, cinza onde o chão está nu.",
         [](const MapEditor& e) { return e.terrainColoring == 3; }},
        {"grow from automatic", nullptr, Command::GrowInterface, 0,
         "Interface em 113 % do DPI do monitor.",
         [](const MapEditor& e) { return e.uiScaleSetting == 1.125f; }},
        {"grow at the top", [](MapEditor& e) { e.uiScaleSetting = 2.5f; }, Command::GrowInterface,
         0, "Interface em 250 % do DPI do monitor.",
         [](const MapEditor& e) { return e.uiScaleSetting == 2.5f; }},
        {"shrink from 1,1", [](MapEditor& e) { e.uiScaleSetting = 1.1f; }, Command::ShrinkInterface,
         0, "Interface em 100 % do DPI do monitor.",
         [](const MapEditor& e) { return e.uiScaleSetting == 1.0f; }},
        {"shrink from automatic", nullptr, Command::ShrinkInterface, 0,
         "Interface em 100 % do DPI do monitor.",
         [](const MapEditor& e) { return e.uiScaleSetting == 1.0f; }},
        {"automatic scale", [](MapEditor& e) { e.uiScaleSetting = 2.0f; },
         Command::AutoInterfaceScale, 0, "Escala automática: a interface segue o DPI do monitor.",
         [](const MapEditor& e) { return e.uiScaleSetting == 0.0f; }},
        {"start test while running", [](MapEditor& e) { e.playRunning = true; }, Command::StartTest,
         0, "", [](const MapEditor& e) { return !e.playRequested; }},
        {"stop test while none runs", nullptr, Command::StopTest, 0, "",
         [](const MapEditor& e) { return !e.playRequested; }},
        {"start test", nullptr, Command::StartTest, 0, "",
         [](const MapEditor& e) { return e.playRequested; }},
        {"record while running", [](MapEditor& e) { e.playRunning = true; }, Command::RecordMatch,
         0, "", [](const MapEditor& e) { return !e.shellRequests.recordRequest; }},
        {"choose replay -1", nullptr, Command::ChooseReplay, -1, "",
         [](const MapEditor& e) { return e.menus.openMenu == -1; }},
        {"AI off", nullptr, Command::ToggleAiEdits, 0,
         "A IA foi parada: ela ainda lê o mapa, mas não altera nada até Executar > Permitir IA.",
         [](const MapEditor& e) { return !e.aiMayEdit && e.shellRequests.stopAiRequest; }},
        {"AI on", [](MapEditor& e) { e.aiMayEdit = false; }, Command::ToggleAiEdits, 0,
         "A IA pode alterar o mapa de novo.",
         [](const MapEditor& e) { return e.aiMayEdit && !e.shellRequests.stopAiRequest; }},
        {"stop AI", nullptr, Command::StopAi, 0,
         "A IA foi parada: o que ela tinha na fila foi recusado. Executar > Permitir IA a libera "
         "de novo.",
         [](const MapEditor& e) { return !e.aiMayEdit && e.shellRequests.stopAiRequest; }},
        {"clear library filters",
         [](MapEditor& e) {
             // Both filters start away from their cleared values, otherwise the check would pass
             // even if the command did nothing.
             e.libraryFilters.readyOnly = true;
             e.libraryFilters.kind = 3;
         },
         Command::ClearLibraryFilters, 0, "Filtros da biblioteca limpos.",
         [](const MapEditor& e) {
             return !e.libraryFilters.readyOnly && e.libraryFilters.kind == 0;
         }},
        {"intro on", nullptr, Command::ToggleIntroAtStart, 0,
         "A abertura toca quando o editor abrir.",
         [](const MapEditor& e) { return e.introSetting; }},
        {"intro off", [](MapEditor& e) { e.introSetting = true; }, Command::ToggleIntroAtStart, 0,
         "O editor abre direto, sem a abertura. Ajuda > Ver a abertura toca quando quiser.",
         [](const MapEditor& e) { return !e.introSetting; }},
        {"about closes the menu", [](MapEditor& e) { e.menus.openMenu = 5; }, Command::ShowAbout, 0,
         "", [](const MapEditor& e) { return e.aboutOpen && e.menus.openMenu == -1; }},
        {"quit request", nullptr, Command::Quit, 0, "",
         [](const MapEditor& e) { return e.shellRequests.quit; }},
        {"new partitioned world", [](MapEditor& e) { e.menus.openMenu = 0; },
         Command::NewPartitionedWorld, 0, "",
         [](const MapEditor& e) {
             // The menu was opened as number 0 beforehand, and -1 means none is open, so this also
             // shows that the command closes it.
             return e.shellRequests.newWorldRequest && e.menus.openMenu == -1;
         }},
        {"recent map past the end", [](MapEditor& e) { e.recentMaps = {"a.scene"}; },
         Command::OpenRecentMap, 1, "", [](const MapEditor& e) { return e.mapToOpen.empty(); }},
        {"recent map", [](MapEditor& e) { e.recentMaps = {"maps/ilha.scene"}; },
         Command::OpenRecentMap, 0, "Abrindo mapa...",
         [](const MapEditor& e) { return e.mapToOpen == "maps/ilha.scene"; }},
        {"none does nothing", nullptr, Command::None, 0, "", nullptr},
        {"above 120 does nothing", nullptr, static_cast<Command>(121), 0, "", nullptr},
    };
    // The editor is new for each case but the world is shared. A case added to the table must
    // therefore leave the document alone, because others, such as selecting all, count on the
    // scene being empty.
    for (const Case& c : cases) {
        MapEditor e;
        e.status = untouched;
        // Must come after the status is set, so that a setup step could still replace it, and
        // before the context is built from the editor.
        if (c.before) c.before(e);
        e.Execute(e.Context(world), c.command, c.argument);
        // An empty expected text is turned back into the starting one, which makes "says nothing"
        // a real check. The case name is printed on failure because all the cases share this line.
        EXPECT_EQ(e.status, c.status.empty() ? untouched : c.status) << c.name;
        if (c.check) {
            EXPECT_TRUE(c.check(e)) << c.name;
        }
    }
}

// Copying takes the selected object with its descendants, while pasting and duplicating only start
// a placement that waits for a click on the ground. That is why the undo count is still zero at
// the end.
TEST_F(DispatcherTest, CopyPasteAndDuplicateCountTheHierarchy) {
    // Objects 2 and 3 are children of 1, so selecting 1 alone copies three. Object 4 stands by
    // itself and gives the singular wording further down.
    Objects({Object(1, 0, 0), Object(2, 1, 0, 1), Object(3, 2, 0, 1), Object(4, 9, 9)});
    editor.selection.ids = {1};
    Run(Command::Copy);
    EXPECT_EQ(editor.status,
              "3 objetos copiados. Ctrl V cola onde clicar; Ctrl Shift V, no mesmo lugar.");
    EXPECT_EQ(editor.gesture.copied.size(), 3u);
    // Starts the paste from terrain mode to show that the command goes back to object mode, where
    // the placement is confirmed.
    editor.terrainMode = true;
    Run(Command::Paste);
    EXPECT_EQ(editor.status, "Colar 3 objetos: clique no terreno para confirmar. Esc cancela.");
    EXPECT_EQ(editor.gesture.placing.size(), 3u);
    // The selection is dropped once the placement begins, so what is about to be placed is held in
    // gesture.placing alone.
    EXPECT_TRUE(editor.selection.ids.empty());
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Objects);

    editor.selection.ids = {4};
    Run(Command::Copy);
    EXPECT_EQ(editor.status,
              "Objeto copiado. Ctrl V cola onde clicar; Ctrl Shift V, no mesmo lugar.");
    editor.selection.ids = {4};
    Run(Command::Duplicate);
    EXPECT_EQ(editor.status, "Duplicar: clique no terreno para confirmar. Esc cancela.");
    EXPECT_EQ(editor.gesture.copied.size(), 1u) << "duplicating leaves the clipboard";
    EXPECT_EQ(Steps(), 0u);
}

// The message counts more than the selection: objects 1 and 3 are selected and 2 is a child of 1,
// which makes three deleted, one of them inside another. The joint links 1 and 3, so it cannot
// stay once they are gone. A single undo brings all of it back.
TEST_F(DispatcherTest, DeleteCountsDescendantsJointsAndLocks) {
    qc::SceneObject a = Object(1, 0, 0), b = Object(3, 5, 0);
    a.body = qc::SceneObject::BodyDynamic;
    b.body = qc::SceneObject::BodyDynamic;
    qc::SceneJoint joint;
    joint.id = 50;
    joint.a = 1;
    joint.b = 3;
    Objects({a, Object(2, 1, 0, 1), b, Object(4, 9, 9)}, {joint});
    editor.selection.ids = {1, 3};
    Run(Command::Delete);
    EXPECT_EQ(editor.status,
              "3 objetos excluídos (1 dentro deles). 1 junta saiu junto. Ctrl Z desfaz.");
    // Object 4 is the one left, being neither selected nor a descendant of a selected object. The
    // assertion is fatal because the checks after it build on this state.
    ASSERT_EQ(world.document.scene.objects.size(), 1u);
    EXPECT_TRUE(world.document.scene.joints.empty());
    EXPECT_TRUE(editor.selection.ids.empty());
    Run(Command::Undo);
    EXPECT_EQ(world.document.scene.objects.size(), 4u);

    // A locked child keeps the whole deletion back.
    qc::Scene scene = world.document.scene;
    // Index 1 is object 2, the child of 1: undo restored the scene with its objects in the
    // original order. Only the parent is selected below, so the lock has to be found by looking
    // through its descendants.
    scene.objects[1].locked = true;
    world.document.Reset(scene);
    editor.selection.ids = {1};
    Run(Command::Delete);
    EXPECT_EQ(editor.status, "Há 1 objeto travado dentro do que seria excluído: destrave antes.");
    EXPECT_EQ(world.document.scene.objects.size(), 4u);

    // With no children and no joint, the message drops both counts and uses the singular.
    editor.selection.ids = {4};
    Run(Command::Delete);
    EXPECT_EQ(editor.status, "Objeto excluído. Ctrl Z desfaz.");
}

// These steps build on each other: the objects locked by the second toggle are what the first
// PutInside is refused for, and they must be unlocked before the later parent changes can work.
TEST_F(DispatcherTest, SelectionHierarchyAndFlags) {
    Objects({Object(1, 0, 0), Object(2, 4, 0), Object(3, 8, 0, 2)});
    Run(Command::SelectAll);
    EXPECT_EQ(editor.status, "3 objetos selecionados.");
    // The ids come in scene order. This matters to commands such as PutInside, which treat the
    // last selected object in a special way.
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1, 2, 3}));
    Run(Command::ToggleHidden);
    for (const qc::SceneObject& o : world.document.scene.objects) EXPECT_FALSE(o.visible);
    Run(Command::ToggleLocked);
    for (const qc::SceneObject& o : world.document.scene.objects) EXPECT_TRUE(o.locked);
    // Each toggle makes one undo step for the whole selection, so two commands over three objects
    // give two steps and not six.
    EXPECT_EQ(Steps(), 2u);
    Run(Command::ClearSelection);
    EXPECT_TRUE(editor.selection.ids.empty());

    // Locked objects keep their parents.
    editor.selection.ids = {1, 2};
    Run(Command::PutInside);
    EXPECT_EQ(editor.status,
              "Um objeto travado não troca de pai nem de lugar na lista: destrave primeiro.");
    EXPECT_EQ(world.document.Find(1)->parent, 0);
    editor.selection.ids = {1, 2, 3};
    // The same command unlocks here because all three objects are already locked.
    Run(Command::ToggleLocked);
    EXPECT_EQ(editor.status, "3 objetos destravados.");
    // Put inside: the last selected becomes the parent; the child keeps its world place.
    editor.selection.ids = {1, 2};
    Run(Command::PutInside);
    // Looked up again after the command, since a pointer into the scene's objects need not stay
    // valid across an edit. The later checks call Find each time for the same reason.
    const qc::SceneObject* one = world.document.Find(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->parent, 2);
    // Object 1 stands at x = 0 in the world and its new parent at x = 4, so its local x becomes 0
    // - 4 = -4.
    EXPECT_NEAR(one->x, -4.0f, 1e-4f);
    editor.selection.ids = {1};
    // Argument 0 takes the object out of its parent. The local -4 is turned back into the world
    // position, -4 + 4 = 0, so the object does not move on the map.
    Run(Command::SetParent, 0);
    EXPECT_EQ(world.document.Find(1)->parent, 0);
    EXPECT_NEAR(world.document.Find(1)->x, 0.0f, 1e-4f);
    // A parent below the object itself is refused.
    editor.selection.ids = {2};
    // Object 3 is a child of 2. Accepting it as the parent of 2 would close a loop in the
    // hierarchy, and a walk up the parents would never end.
    Run(Command::SetParent, 3);
    EXPECT_EQ(world.document.Find(2)->parent, 0);

    Run(Command::CollapseAll);
    EXPECT_EQ(editor.status, "Hierarquia toda recolhida.");
    // Object 2 is the one with a child, so it is the one that has something to collapse.
    EXPECT_EQ(editor.outliner.collapsed.count(2), 1u);
    Run(Command::ExpandAll);
    EXPECT_EQ(editor.status, "Hierarquia toda aberta.");
    EXPECT_TRUE(editor.outliner.collapsed.empty());
    Run(Command::FindInHierarchy);
    EXPECT_TRUE(editor.outliner.outlinerSearchTyping);
    EXPECT_EQ(editor.status,
              "Buscar na hierarquia: digite parte do nome ou do asset. Enter seleciona o que "
              "achar; Esc limpa.");
}

// Rotate multiplies the editor's angle step by its argument, so -1 with a step of 90 degrees is a
// quarter turn the other way. A selection turns as a group about its middle, and each object also
// changes its own yaw.
TEST_F(DispatcherTest, TurnMoveAndFrame) {
    Objects({Object(1, 10, 0), Object(2, 14, 0), Object(3, 1, 0, 2)});
    editor.steps.turn = 1.5707964f;  // 90 degrees
    editor.selection.ids = {1, 2};
    Run(Command::Rotate, -1);
    ASSERT_EQ(Steps(), 1u);
    // Both turned by minus a quarter about their middle (12, 0); the child rides along.
    const qc::SceneObject* one = world.document.Find(1);
    const qc::SceneObject* two = world.document.Find(2);
    // The middle is (10 + 14) / 2 = 12. Object 1 starts 2 units to its left, at offset (-2, 0),
    // and a quarter turn puts that offset on the z axis: x = 12 and z is 2 or -2. The sign is left
    // open, but object 2 must land on the opposite side.
    EXPECT_NEAR(one->x, 12.0f, 1e-3f);
    EXPECT_NEAR(std::abs(one->z), 2.0f, 1e-3f);
    EXPECT_NEAR(two->z, -one->z, 1e-3f);
    EXPECT_NEAR(std::abs(one->yaw), 1.5707964f, 1e-3f);
    // Its x is relative to object 2, so turning the parent moves it in the world while the stored
    // value stays exactly the same.
    EXPECT_EQ(world.document.Find(3)->x, 1.0f);

    // With a pending placement only the placement turns.
    editor.BeginPlacement({Object(7, 0, 0)}, {});
    Run(Command::Rotate, 1);
    // Objects 1 and 2 are still selected here, so an unchanged count shows that the turn went to
    // the pending placement and not to them.
    EXPECT_EQ(Steps(), 1u);
    EXPECT_NEAR(editor.gesture.placing[0].yaw, 1.5707964f, 1e-5f);
    // The placement has to go first: while one is pending, Rotate would turn it and never reach
    // the refusal for an empty selection.
    editor.Cancel();
    editor.selection.ids.clear();
    Run(Command::Rotate, 1);
    EXPECT_EQ(editor.status, "Selecione um objeto antes de girar.");

    editor.selection.ids = {2};
    Run(Command::GrabAndMove);
    EXPECT_EQ(editor.status, "Mover: clique no terreno para confirmar. Esc cancela.");
    EXPECT_EQ(editor.gesture.kind, Gesture::Grab);
    Run(Command::ClearSelection);  // finishes the gesture without a change
    EXPECT_EQ(editor.gesture.kind, Gesture::None);
    EXPECT_EQ(Steps(), 1u);

    // No object has id 99. It is skipped, so the camera ends on object 1 alone and is not pulled
    // elsewhere.
    editor.selection.ids = {1, 99};
    Run(Command::FrameSelection);
    // Compared with the document and not with a fixed number, because the turn above moved object
    // 1 away from where it was created.
    EXPECT_NEAR(editor.camera.target.x, world.document.Find(1)->x, 1e-3f);
    EXPECT_NEAR(editor.camera.target.z, world.document.Find(1)->z, 1e-3f);
}

// Menu 21 lists the presets first, so row i belongs to preset i, and the fixed rows 17 and 18
// checked here come after the sixteen presets.
TEST_F(DispatcherTest, BrushPresetsAndLibraryNames) {
    for (int i = 0; i < 16; ++i) {
        // The third value is the radius: preset i has 10 + i, so each one differs and applying
        // preset 5 has to give 15.
        editor.terrain.presets.push_back({"p" + std::to_string(i), 0, 10.0f + i, 0.5f});
    }
    // Smaller than the radius of every preset, which run from 10 to 25, so none counts as the one
    // in use.
    editor.terrain.radius = 3.0f;
    std::vector<MenuItem> rows = editor.MenuItems(world, 21);
    EXPECT_FALSE(rows[17].enabled) << rows[17].label;
    EXPECT_EQ(rows[18].label, "Remover preset (escolha um)");
    EXPECT_FALSE(rows[18].enabled);
    Run(Command::ApplyBrushPreset, 5);
    EXPECT_EQ(editor.terrain.radius, 15.0f);
    // The rows are a snapshot of the editor's state, so they have to be asked for again after each
    // command.
    rows = editor.MenuItems(world, 21);
    EXPECT_TRUE(rows[5].ticked);
    EXPECT_EQ(rows[18].label, "Remover p5");
    EXPECT_EQ(rows[18].argument, 5);
    Run(Command::SaveBrushPreset);
    EXPECT_EQ(editor.status,
              "Nome do preset: Enter salva, Esc desiste. Um nome que já existe é atualizado.");
    // The name field starts with the preset in use, so pressing Enter at once would update p5 and
    // not add another.
    EXPECT_EQ(editor.terrain.presetName, "p5");
    Run(Command::RemoveBrushPreset, 5);
    EXPECT_EQ(editor.terrain.presets.size(), 15u);

    editor.library.selected = {"a", "b"};
    Run(Command::NewFolderWithSelection);
    EXPECT_EQ(editor.status,
              "Digite o nome da pasta nova e tecle Enter: os 2 selecionados vão para ela.");
    EXPECT_TRUE(editor.library.folderNameOpen);
    // The library has one name field for several jobs, and this mode tells them apart: 2 names a
    // new folder here, while RenameAsset sets 3.
    EXPECT_EQ(editor.libraryNameMode, 2);
}

// OpenBackup takes an index into backupList. The four files cover a copy equal to the open map, a
// different one, a file that is not a scene, and a scene that reads well but is not valid. Only
// the different one may change the document.
TEST_F(DispatcherTest, OpenBackupReadsEqualsAndRefuses) {
    Objects({Object(1, 0, 0)});
    const std::filesystem::path same = dir / "20261218-050000-00.scene";
    // The number after the time is a counter that starts at zero: 00 adds nothing to the label and
    // 01 is shown as (2). The word at the end does not appear in the message.
    const std::filesystem::path other = dir / "20261218-060000-01-recuperacao.scene";
    const std::filesystem::path broken = dir / "ilha_quebrada.scene";
    const std::filesystem::path invalid = dir / "ilha_invalida.scene";
    ASSERT_TRUE(qc::SaveScene(same, world.document.scene));
    qc::Scene changed = world.document.scene;
    changed.objects.push_back(Object(2, 3, 0));
    ASSERT_TRUE(qc::SaveScene(other, changed));
    std::ofstream(broken) << "isto não é um mapa";
    // A copy whose map the document would refuse: an object far off the map.
    qc::Scene far = world.document.scene;
    // 7.125 has an exact binary form, so it is written to the file with just these digits and the
    // search below can find it.
    far.objects[0].x = 7.125f;
    ASSERT_TRUE(qc::SaveScene(invalid, far));
    {
        std::ifstream in(invalid);
        std::stringstream text;
        text << in.rdbuf();
        std::string body = text.str();
        const std::size_t at = body.find("7.125");
        ASSERT_NE(at, std::string::npos);
        // Only the text is changed, so the file is still a well-formed scene and the refusal has
        // to come from checking its contents: x = 9000 is far outside a map 128 wide. The
        // assertion above keeps this from running with npos.
        body.replace(at, 5, "9000");
        std::ofstream(invalid, std::ios::trunc) << body;
    }
    editor.backupList = {same, other, broken, invalid};
    editor.selection.ids = {1};

    Run(Command::OpenBackup, 0);
    EXPECT_EQ(editor.status, "O mapa aberto já está igual à cópia de 18/12/2026 05:00:00.");
    // Opening an equal copy adds no undo step, so the user does not get an undo that appears to do
    // nothing.
    EXPECT_EQ(Steps(), 0u);
    Run(Command::OpenBackup, 1);
    EXPECT_EQ(editor.status,
              "Cópia de 18/12/2026 06:00:00 (2) aberta no editor. Ctrl Z volta; "
              "Ctrl S grava por cima do mapa.");
    EXPECT_EQ(Steps(), 1u);
    // The selection is cleared because its ids belong to the map that was just replaced.
    EXPECT_TRUE(editor.selection.ids.empty());
    for (int index : {2, 3}) {
        // A file that is not named as a copy is told by its own name.
        const std::string label = index == 2 ? "ilha_quebrada.scene" : "ilha_invalida.scene";
        Run(Command::OpenBackup, index);
        EXPECT_EQ(editor.status,
                  "A cópia de " + label + " não pôde ser lida; o mapa aberto não mudou.");
        EXPECT_EQ(Steps(), 1u);
    }
    // A marker text: indices past either end of the list must leave even the status alone.
    editor.status = "x";
    Run(Command::OpenBackup, 4);
    Run(Command::OpenBackup, -1);
    EXPECT_EQ(editor.status, "x");
}

// The submenu lists the open map's copies on disk, newest first: when it
// opens, after a save made a copy, and for the map just opened; with the
// backups switched off it lists none.
TEST_F(DispatcherTest, BackupsListTheOpenMapsCopies) {
    const std::filesystem::path map = dir / "maps" / "ilha.scene";
    // The copies of a map sit beside it, in a folder named after the map without its extension.
    // This is what keeps the copies of two maps apart.
    const std::filesystem::path copies = dir / "maps" / "copias" / "ilha";
    std::filesystem::create_directories(copies);
    ASSERT_TRUE(qc::SaveScene(map, world.document.scene));
    // Taken before the save, to compare byte for byte with the copy the save makes.
    const std::string old = quorin::test::ReadFileBytes(map);
    // Older copies hold other maps, so the save must keep the file it replaces.
    const std::string older = qc::SceneText(qc::BlankScene("Antiga", 64.0f, 64.0f, false));
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(copies / "20260131-235959-00-recuperacao.scene", older));
    ASSERT_TRUE(quorin::test::WriteFileBytes(copies / "20251201-080000-00.scene", older));
    // Not named as a copy, so it must not be listed: the folder holds three files and the list has
    // two.
    ASSERT_TRUE(quorin::test::WriteFileBytes(copies / "leia-me.txt", "não é cópia"));
    editor.mapPath = map;
    editor.mapWritable = true;

    Run(Command::Backups);
    EXPECT_EQ(editor.menus.openMenu, 14);
    EXPECT_EQ(editor.backupList, Backups(map));
    ASSERT_EQ(editor.backupList.size(), 2u);
    EXPECT_TRUE(ShelvedRecovery(editor.backupList[0]));

    // A save keeps the file it replaces; the list shows it first at once.
    Objects({Object(1, 0, 0)});
    ASSERT_TRUE(editor.Save(world)) << editor.status;
    ASSERT_EQ(editor.backupList.size(), 3u);
    EXPECT_EQ(editor.backupList, Backups(map));
    EXPECT_EQ(quorin::test::ReadFileBytes(editor.backupList[0]), old);
    Run(Command::OpenBackup, 0);
    EXPECT_TRUE(world.document.scene.objects.empty()) << editor.status;
    // Searching backwards from position 0 can only match at the start, so this checks how the
    // message begins. The label is computed from the file, since its name depends on when the save
    // ran.
    EXPECT_EQ(editor.status.rfind("Cópia de " + BackupLabel(editor.backupList[0]) + " aberta", 0),
              0u)
        << editor.status;

    // Another map opened: its own copies, none of the last one's.
    const std::filesystem::path other = dir / "maps" / "lago.scene";
    ASSERT_TRUE(qc::SaveScene(other, world.document.scene));
    std::filesystem::create_directories(dir / "maps" / "copias" / "lago");
    ASSERT_TRUE(quorin::test::WriteFileBytes(
        dir / "maps" / "copias" / "lago" / "20261001-120000-00.scene", older));
    // The path must be set before MapLoaded, which refreshes the list from it without the submenu
    // being opened.
    editor.mapPath = other;
    editor.MapLoaded(world);
    EXPECT_EQ(editor.backupList, Backups(other));
    ASSERT_EQ(editor.backupList.size(), 1u);

    // Backups off: nothing to list, even with copies on disk.
    editor.session.enabled = false;
    Run(Command::Backups);
    EXPECT_TRUE(editor.backupList.empty());
}

// Goes through panels, drawer and log in one sequence, each step starting from the layout the
// previous one left. Adding or moving a step changes what the later toggles do, since most of them
// depend on what is showing at that moment.
TEST_F(DispatcherTest, PanelsDrawerAndMessageLog) {
    editor.InitDock();
    Run(Command::ToggleFocusMode);
    EXPECT_TRUE(editor.focusMode);
    EXPECT_EQ(editor.status,
              "Modo foco: a vista ocupa a área dos painéis. Clique no botão de "
              "foco da vista ou em Janela > Modo foco para sair.");
    // Toggling a panel also ends focus mode, as the next line checks.
    Run(Command::TogglePanel, 1);
    EXPECT_FALSE(editor.focusMode);
    EXPECT_FALSE(editor.dock.Find("hierarquia")->shown);
    Run(Command::TogglePanel, 8);
    Run(Command::ToggleHierarchyPanels);
    EXPECT_FALSE(editor.dock.Find("detalhes")->shown) << "one of the two showed: both hide";
    // With both hidden the same command shows both. The pair always ends up in the same state,
    // even when it started mixed.
    Run(Command::ToggleHierarchyPanels);
    EXPECT_TRUE(editor.dock.Find("hierarquia")->shown && editor.dock.Find("detalhes")->shown);

    Run(Command::ToggleDrawerPinned);
    // Pinning also opens the drawer, so a pinned drawer does not stay out of sight.
    EXPECT_TRUE(editor.dock.drawerPinned && editor.dock.drawerOpen);
    Run(Command::ToggleDrawerPinned);
    EXPECT_EQ(editor.status, "Gaveta recolhida: uma aba a abre por cima da vista.");

    // The log in an unpinned open drawer: the drawer closes, the panel stays.
    Run(Command::ToggleMessageLog);
    EXPECT_TRUE(editor.dock.Showing("log"));
    editor.dock.drawerOpen = true;
    editor.dock.Show("conteudo");
    // With another panel just shown, this toggle must end with the log showing. The next one, with
    // the log already in view, is the one that hides it.
    Run(Command::ToggleMessageLog);
    ASSERT_TRUE(editor.dock.Showing("log"));
    Run(Command::ToggleMessageLog);
    EXPECT_TRUE(editor.logVisible == false);
    editor.dock.Show("conteudo");
    editor.dock.Show("log");
    editor.dock.drawerOpen = true;
    editor.dock.drawerPinned = false;
    // Active tab is "log" in the open drawer: only the visibility flag clears.
    Run(Command::ToggleMessageLog);
    EXPECT_TRUE(editor.dock.drawerOpen);
    // The fields are set directly to reach the other branch: with the drawer pinned, the toggle
    // hides the log panel itself and not only the flag.
    editor.dock.drawerPinned = true;
    editor.dock.drawerOpen = false;
    Run(Command::ToggleMessageLog);
    EXPECT_FALSE(editor.dock.Find("log")->shown) << "pinned drawer: the panel hides";

    Run(Command::RestoreLayout);
    EXPECT_EQ(editor.status, "Layout restaurado. Arraste as divisórias para ajustar os painéis.");
    EXPECT_TRUE(editor.dock.Find("log")->shown);
}

// Covers the whole path of a replay: listing, choosing, watching, recycling and the refusal to
// verify. The commands after ChooseReplay take no argument and work on the replay chosen last, so
// the order matters.
TEST_F(DispatcherTest, ReplaysGoToTheTrash) {
    // Points the user's data folder into the temporary one, so the test's files do not end up in
    // the real Trash of whoever runs it.
    quorin::test::ScopedEnv data("XDG_DATA_HOME", (dir / "dados").string());
    editor.workingFolder = dir.Path();
    std::filesystem::create_directories(dir / "replays");
    std::ofstream(dir / "replays" / "b.qrnreplay") << "b";
    std::ofstream(dir / "replays" / "a.qrnreplay") << "a";
    // A different extension, so it must be left out of the list.
    std::ofstream(dir / "replays" / "c.qrp") << "not a replay";
    const auto now = std::filesystem::file_time_type::clock::now();
    // Files written one right after the other can carry the same time. Setting the times by hand,
    // an hour apart, makes the newest-first order certain.
    std::filesystem::last_write_time(dir / "replays" / "b.qrnreplay", now - std::chrono::hours(1));
    std::filesystem::last_write_time(dir / "replays" / "a.qrnreplay", now);
    Run(Command::ListReplays);
    ASSERT_EQ(editor.replaysPanel.list.size(), 2u);
    EXPECT_EQ(editor.replaysPanel.list[0].label, "a");  // newest first
    EXPECT_EQ(editor.menus.openMenu, 26);
    // The list has two entries, 0 and 1, so index 2 is refused and the selection stays at -1,
    // which means none.
    Run(Command::ChooseReplay, 2);
    EXPECT_EQ(editor.replaysPanel.selection, -1);
    Run(Command::ChooseReplay, 1);
    EXPECT_EQ(editor.menus.openMenu, 27);
    Run(Command::WatchReplay);
    EXPECT_TRUE(editor.shellRequests.watchRequest);
    EXPECT_EQ(editor.shellRequests.watchPath, dir / "replays" / "b.qrnreplay");
    Run(Command::RecycleReplay);
    EXPECT_EQ(editor.status, "Replay b enviado para a Lixeira.");
    EXPECT_FALSE(std::filesystem::exists(dir / "replays" / "b.qrnreplay"));
#ifndef _WIN32
    // On Linux desktops the Trash keeps the file under files and a record with the same name plus
    // .trashinfo under info, so that it can be restored.
    EXPECT_TRUE(std::filesystem::exists(dir / "dados" / "Trash" / "files" / "b.qrnreplay"));
    EXPECT_TRUE(
        std::filesystem::exists(dir / "dados" / "Trash" / "info" / "b.qrnreplay.trashinfo"));
#endif
    EXPECT_EQ(editor.replaysPanel.list.size(), 1u);
    EXPECT_EQ(editor.replaysPanel.selection, -1);
    // Verifying needs a chosen replay and a runtime; the refusal is the session's.
    Run(Command::ChooseReplay, 0);
    editor.runtimeProgram = dir / "sem-jogo";
    Run(Command::VerifyReplay);
    EXPECT_EQ(editor.status, "Executável do jogo ausente. Execute Compilar.cmd.");
}

#ifndef _WIN32
// A stand-in "code" on the PATH records the folder it was given.
TEST_F(DispatcherTest, ScriptsOpenInCodeThroughThePath) {
    // The stub's folder goes first on the PATH, so it is found even on a machine that has the real
    // program installed.
    const std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path seen = dir / "visto.txt";
    {
        // The inner block closes the stream before the script is run. On Linux, starting a file
        // that is still open for writing can fail.
        std::ofstream code(bin / "code");
        // The script writes its first argument to a temporary name and then renames it. The wait
        // below looks for the final name, so when that name appears the contents are already
        // complete.
        code << "#!/bin/sh\nprintf '%s' \"$1\" > '" << seen.string() << ".tmp'\nmv '"
             << seen.string() << ".tmp' '" << seen.string() << "'\n";
    }
    std::filesystem::permissions(bin / "code", std::filesystem::perms::owner_all);
    // The space and the accent check that the folder reaches the program as one argument,
    // unbroken.
    editor.workingFolder = dir / "projeto com espaço";
    std::filesystem::create_directories(editor.workingFolder);
    // The system folders are kept because the script itself calls mv.
    quorin::test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    Run(Command::OpenScriptsInCode);
    EXPECT_EQ(editor.status, "Abri a pasta do projeto no VS Code.");
    // The program runs as a separate process, so its result may come after the command has
    // returned. The wait is at most 500 times 10 ms, about five seconds; if the file never
    // appears, the text read below is empty and the comparison fails.
    for (int i = 0; i < 500 && !std::filesystem::exists(seen); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(seen);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), editor.workingFolder.generic_string());
    // This folder does not exist, so the search finds nothing. The two overrides are undone in
    // reverse order, which puts back the PATH the test began with.
    quorin::test::ScopedEnv none("PATH", (dir / "vazio").string());
    Run(Command::OpenScriptsInCode);
    EXPECT_EQ(editor.status,
              "Não achei o VS Code nesta máquina. Instale-o e abra a pasta do projeto nele: o "
              "`.vscode/` do projeto já traz a associação do .qsl e a tarefa de conferir.");
}
#endif

// Each command is run twice, first in a project with neither scripts nor console text and then
// with one of each, so both the refusal and the singular wording are checked.
TEST_F(DispatcherTest, ScriptCommandsCheckAndReadTheConsole) {
    editor.workingFolder = dir.Path();
    Run(Command::CheckScripts);
    EXPECT_EQ(editor.status,
              "Este projeto não tem scripts. Um projeto novo nasce com scripts/principal.qsl.");
    Run(Command::ShowLastConsole);
    EXPECT_EQ(editor.status,
              "A ultima partida nao escreveu nada. `escreva` vai para replays/console.txt.");
    std::filesystem::create_directories(dir / "scripts");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(dir / "scripts" / "principal.qsl") << "modulo Principal\n";
    std::filesystem::create_directories(dir / "replays");
    std::ofstream(dir / "replays" / "console.txt") << "ola\n";
    Run(Command::CheckScripts);
    EXPECT_EQ(editor.status, "1 script sem erro.");
    Run(Command::ShowLastConsole);
    EXPECT_EQ(editor.status, "A partida escreveu 1 linha (replays/console.txt):");
}

TEST_F(DispatcherTest, DocumentationFolders) {
    // The test program's folder has neither docs folder.
    Run(Command::ShowDocumentation);
    EXPECT_EQ(editor.status,
              "A documentação não acompanha esta cópia da engine: ela fica em docs/world_editor "
              "no repositório da QUORIN.");
    // A refused command must not leave a folder for the shell to show.
    EXPECT_TRUE(editor.revealPath.empty());
}

}  // namespace
}  // namespace quorin::editor

namespace quorin::editor {
namespace {

// The library's asset commands and menu need the world's runtime and its library.
class LibraryCommandsTest : public ::testing::Test {
protected:
    // Objects 1 and 2 use pedra and 3 uses casa, so the placement counts are 2 and 1, while tocha
    // is in the library but never placed. The library entries are filled in by hand: only their
    // paths matter here and no asset files are written.
    LibraryCommandsTest() : world(Paths()), runtime(world, scheduler) {
        qc::Scene scene = qc::BlankScene("Novo mundo", 64.0f, 64.0f, false);
        for (int id : {1, 2, 3}) {
            qc::SceneObject o;
            o.id = id;
            o.asset = id == 3 ? "casa" : "pedra";
            scene.objects.push_back(o);
        }
        scene.nextId = 10;
        // The layer role test needs a terrain with layers, since it reads and changes layer 1.
        scene.terrain.layers = qc::TerrainSurface::ClassicLayers(true);
        world.document.Reset(scene);
        qc::AssetLibrary& library = world.Assets();
        library.SetFolders(dir.Path() / "biblioteca", dir.Path() / "arvores", dir.Path());
        for (const char* id : {"pedra", "casa"}) {
            qc::SceneAsset entry;
            entry.id = id;
            // Left empty for casa, so that messages have to fall back on the id.
            entry.name = std::string(id) == "pedra" ? "Pedra grande" : "";
            entry.manifestPath = dir.Path() / "biblioteca" / id / "asset.quorin";
            library.entries.push_back(entry);
        }
        qc::SceneAsset game;
        game.id = "tocha";
        // Outside the library folder set above, which makes this a game asset and not one of the
        // project's. The menu test relies on this when it expects renaming to be disabled.
        game.manifestPath = dir.Path() / "jogo" / "tocha" / "asset.quorin";
        library.entries.push_back(game);
    }
    // The destructor's body runs before any member is destroyed, so the runtime is released while
    // the world and the scheduler still exist.
    ~LibraryCommandsTest() override { runtime.Release(); }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    void Run(Command command, int argument = 0) {
        editor.Execute(editor.Context(world), command, argument);
    }
    quorin::test::TempDir dir;
    // Declared before the runtime, like the world, because the runtime is constructed from both.
    // With this order they are also destroyed after it.
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;
    MapEditor editor;
};

// Library commands work on libraryContextAsset, which a test must set first. When the library is
// in selecting mode they can work on the marked assets instead, as the last part shows.
TEST_F(LibraryCommandsTest, SelectPlacementsRenameRevealAndFavourites) {
    editor.libraryContextAsset = "pedra";
    // Selecting placements has to leave terrain mode, because the selected objects belong to
    // object mode.
    editor.terrainMode = true;
    Run(Command::SelectPlacements);
    EXPECT_EQ(editor.status, "2 colocações de Pedra grande selecionadas no mapa.");
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Objects);
    editor.libraryContextAsset = "casa";
    Run(Command::SelectPlacements);
    EXPECT_EQ(editor.status, "1 colocação de casa selecionada no mapa.");
    editor.libraryContextAsset = "tocha";
    Run(Command::SelectPlacements);
    EXPECT_EQ(editor.status, "Nenhuma colocação de tocha neste mapa.");

    editor.libraryContextAsset = "pedra";
    Run(Command::RenameAsset);
    EXPECT_EQ(editor.status,
              "Digite o novo nome de Pedra grande e tecle Enter. O id não muda, "
              "então o mapa fica igual.");
    EXPECT_EQ(editor.libraryNameMode, 3);
    // The field starts with the current name, ready to be edited.
    EXPECT_EQ(editor.library.folderName, "Pedra grande");
    Run(Command::ShowInExplorer);
    // The folder that holds the manifest is revealed, not the manifest itself.
    EXPECT_EQ(editor.revealPath, dir.Path() / "biblioteca" / "pedra");
    Run(Command::PreviewAsset);
    // The viewer refers to an asset by its position in the library, and pedra is the first entry
    // added.
    EXPECT_EQ(editor.viewer.viewerIndex, 0);

    Run(Command::ToggleFavoriteAssets);
    EXPECT_EQ(editor.library.favourites, (std::vector<std::string>{"pedra"}));
    Run(Command::ToggleFavoriteAssets);
    EXPECT_TRUE(editor.library.favourites.empty());
    // Several marked, the context one among them: all become favourites.
    editor.librarySelecting = true;
    editor.library.selected = {"casa", "pedra"};
    Run(Command::ToggleFavoriteAssets);
    EXPECT_EQ(editor.library.favourites, (std::vector<std::string>{"casa", "pedra"}));
}

// The folder Natureza must take in its subfolder Natureza/Rochas but not Natureza2, which merely
// starts with the same letters. Comparing prefixes without the separator would wrongly select casa
// as well.
TEST_F(LibraryCommandsTest, FolderSelectionAndFavourites) {
    qc::AssetLibrary& assets = world.Assets();
    assets.entries[0].category = "Natureza/Rochas";
    assets.entries[1].category = "Natureza2";
    assets.folders = {"Natureza", "Natureza/Rochas", "Natureza2"};
    // Index 3 stands for the first entry of the folder list, so the project's folders begin after
    // positions 0 to 2.
    editor.libraryContextCategory = 3;  // "Natureza"
    Run(Command::SelectFolderAssets);
    EXPECT_EQ(editor.library.selected, (std::vector<std::string>{"pedra"}));
    EXPECT_TRUE(editor.librarySelecting);
    // Here argument 1 leads to the favourites: the marked asset is added to them.
    Run(Command::MoveAssetsToFolder, 1);
    EXPECT_EQ(editor.library.favourites, (std::vector<std::string>{"pedra"}));
}

// The menus are checked by row position, so adding or moving a row in them means updating the
// indices here.
TEST_F(LibraryCommandsTest, AssetMenuAndLayerRoles) {
    EXPECT_TRUE(editor.MenuItems(world, 30).empty()) << "no context asset";
    editor.libraryContextAsset = "pedra";
    std::vector<MenuItem> rows = editor.MenuItems(world, 30);
    // Fatal, because the checks below read rows by index and a shorter list would be read out of
    // bounds.
    ASSERT_GE(rows.size(), 14u);
    EXPECT_EQ(rows[0].label, "Pedra grande");
    EXPECT_EQ(rows[4].label, "Selecionar no mapa (2)");
    EXPECT_TRUE(rows[6].enabled) << "a project package can be renamed";
    EXPECT_EQ(rows[10].label, "Favoritar");
    EXPECT_EQ(rows.back().label, "Excluir (Lixeira) · 2 no mapa");
    editor.libraryContextAsset = "tocha";
    rows = editor.MenuItems(world, 30);
    EXPECT_EQ(rows[4].label, "Selecionar no mapa (nenhuma colocação)");
    EXPECT_FALSE(rows[4].enabled);
    EXPECT_FALSE(rows[6].enabled) << "a game asset is not the project's";
    editor.libraryContextAsset = "casa";
    editor.librarySelecting = true;
    editor.library.selected = {"casa", "pedra"};
    // One of the two marked assets is already a favourite. The row still offers to add, since it
    // would only offer to remove if both were.
    editor.library.favourites = {"casa"};
    rows = editor.MenuItems(world, 30);
    EXPECT_EQ(rows[0].label, "2 assets selecionados");
    EXPECT_EQ(rows[10].label, "Favoritar os selecionados");
    // The number at the end sums the placements of the marked assets: 2 of pedra and 1 of casa.
    EXPECT_EQ(rows.back().label, "Excluir os 2 (Lixeira) · 3 no mapa");

    editor.terrain.selectedLayer = 1;
    // Read from the scene and not assumed, so the check holds whatever role the classic layers
    // give layer 1. Row i of menu 12 stands for role i.
    const int role = world.document.scene.terrain.layers[1].role;
    rows = editor.MenuItems(world, 12);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[static_cast<std::size_t>(role)].ticked);
    Run(Command::SetLayerRole, 3);
    EXPECT_EQ(world.document.scene.terrain.layers[1].role, 3);
    EXPECT_TRUE(editor.MenuItems(world, 12)[3].ticked);
    // There is no layer 40. The menu must cope with a stale index by ticking nothing, and not read
    // past the end of the layers.
    editor.terrain.selectedLayer = 40;
    for (const MenuItem& row : editor.MenuItems(world, 12)) EXPECT_FALSE(row.ticked);
}

}  // namespace
}  // namespace quorin::editor
