// The editor window's chrome drawn frame by frame through the recording
// painter: the tool bar's table and spacing, the menu bar's opening and
// switching, input gating while a menu or the about box is open, the status
// bar's items, the viewport's dropdowns, hint and badge, the view-axis gizmo,
// the scrolled bodies' thumb, the document tabs and the about box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "core/rhi/api.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

class WindowChromeTest : public ::testing::Test {
protected:
    WindowChromeTest() : world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
        Canvas(1440.0f, 900.0f);
    }
    void Canvas(float w, float hgt) {
        h.ui.shared->canvasSize = {w, hgt};
        editor.screenSize = {w, hgt};
    }
    // One whole editor frame as the loop draws it: layout, then the 2D pass.
    void Frame() {
        h.painter.Clear();
        h.texts.clear();
        h.router().Feed(nullptr);
        editor.Resize(h.ui);
        editor.Draw(*ctx, h.ui);
        h.input.NextFrame();
    }
    void ClickAt(Rectangle r) {
        h.MoveTo(r.x + r.width / 2, r.y + r.height / 2);
        h.Press();
        Frame();
        h.Release();
        Frame();
    }
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }

    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    test::UiHarness h;
};

TEST_F(WindowChromeTest, ToolbarSpacingFollowsItsTable) {
    Frame();
    const MapEditor::BarRects& b = editor.barRects;
    EXPECT_FLOAT_EQ(b.save.x, 8.0f);
    EXPECT_FLOAT_EQ(b.save.y, 61.0f);
    EXPECT_FLOAT_EQ(b.save.height, 28.0f);
    EXPECT_FLOAT_EQ(b.undo.x, b.save.x + b.save.width + 10.0f);
    EXPECT_FLOAT_EQ(b.undo.width, 28.0f);  // no label: a square button
    EXPECT_FLOAT_EQ(b.redo.x, b.undo.x + b.undo.width + 2.0f);
    const Rectangle mode = b.openers[3];
    EXPECT_FLOAT_EQ(mode.x, b.redo.x + b.redo.width + 2.0f + 9.0f);
    EXPECT_FLOAT_EQ(mode.width, 148.0f);
    EXPECT_FLOAT_EQ(b.tools[0].x, mode.x + 156.0f);
    for (int i = 1; i < 4; ++i) {
        EXPECT_FLOAT_EQ(b.tools[i].x, b.tools[i - 1].x + b.tools[i - 1].width + 2.0f) << i;
    }
    const Rectangle add = b.openers[5];
    EXPECT_FLOAT_EQ(add.x, b.tools[3].x + b.tools[3].width + 2.0f + 9.0f);
    EXPECT_FLOAT_EQ(b.snap.x, add.x + add.width + 4.0f + 9.0f);
    const Rectangle grid = b.openers[4];
    EXPECT_FLOAT_EQ(grid.x, b.snap.x + b.snap.width + 2.0f);
    // Right-hand group from the canvas width.
    EXPECT_FLOAT_EQ(b.search.width, 240.0f);
    EXPECT_FLOAT_EQ(b.search.x, 1440.0f - 8.0f - 240.0f);
    EXPECT_FLOAT_EQ(b.run.x, b.search.x - 160.0f);
    EXPECT_FLOAT_EQ(b.run.width, 118.0f);
    EXPECT_FLOAT_EQ(b.runOptions.x, b.run.x + 120.0f);
    EXPECT_TRUE(Drawn("Buscar ações"));
    EXPECT_TRUE(Drawn("Executar"));
    // A narrow canvas leaves the search box its 120 units.
    Canvas(960.0f, 600.0f);
    Frame();
    EXPECT_FLOAT_EQ(editor.barRects.search.width, 120.0f);
    EXPECT_FLOAT_EQ(editor.barRects.search.x, 960.0f - 8.0f - 120.0f);
    // The probe answers in pixels at the save button's centre.
    const Vector2 save = editor.TestToolbarSave(h.ui);
    EXPECT_FLOAT_EQ(save.x, 8.0f + editor.barRects.save.width / 2);
    EXPECT_FLOAT_EQ(save.y, 75.0f);
}

TEST_F(WindowChromeTest, GridStepTexts) {
    const struct {
        float step;
        const char* text;
    } cases[] = {
        {0.5f, "0,50 m"}, {1.0f, "1 m"}, {0.25f, "0,25 m"}, {2.0f, "2 m"}, {0.1f, "0,10 m"}};
    for (const auto& c : cases) EXPECT_EQ(MapEditor::GridStepText(c.step), c.text) << c.step;
}

TEST_F(WindowChromeTest, TransformToolsOffWhileATerrainToolOrTheEnvironmentIsActive) {
    editor.terrainMode = true;
    editor.terrainTool = 2;
    Frame();
    // A click on a disabled tool changes nothing.
    editor.transformTool = 1;
    ClickAt(editor.barRects.tools[3]);
    EXPECT_EQ(editor.transformTool, 1);
    editor.terrainMode = false;
    ClickAt(editor.barRects.tools[3]);
    EXPECT_EQ(editor.transformTool, 3);
}

TEST_F(WindowChromeTest, MenuTitlesOpenAndSwitchOnHover) {
    EXPECT_EQ(editor.TestMenuTitle(h.ui, 2).x, -1.0f);  // before the first frame
    EXPECT_EQ(editor.TestMenuTitle(h.ui, 9).x, -1.0f);
    Frame();
    const Rectangle file = editor.barRects.menuTitles[0];
    const Rectangle edit = editor.barRects.menuTitles[1];
    ASSERT_GT(file.width, 0.0f);
    ClickAt(file);
    EXPECT_EQ(editor.menus.openMenu, 0);
    EXPECT_FLOAT_EQ(editor.menuPlace.anchor.y, file.y + file.height);
    EXPECT_FLOAT_EQ(editor.menuPlace.width, 240.0f);
    // Moving onto "Editar" switches without a click.
    h.MoveTo(edit.x + 5, edit.y + 5);
    Frame();
    EXPECT_EQ(editor.menus.openMenu, 1);
    // With the mode menu open the titles switch nothing.
    editor.Menu(6, 200, 91, 200);
    h.MoveTo(file.x + 5, file.y + 5);
    Frame();
    Frame();
    EXPECT_EQ(editor.menus.openMenu, 6);
}

TEST_F(WindowChromeTest, WhileAMenuIsOpenTheToolbarOnlyClosesIt) {
    Frame();
    ClickAt(editor.barRects.menuTitles[4]);  // "Executar" from the menu bar
    ASSERT_EQ(editor.menus.openMenu, 4);
    ClickAt(editor.barRects.runOptions);
    EXPECT_EQ(editor.menus.openMenu, -1);  // the click landed outside the popup
    // At once again there, it is the rest of a double click on the menu.
    ClickAt(editor.barRects.runOptions);
    EXPECT_EQ(editor.menus.openMenu, -1);
    h.clock.now += 1.0;
    ClickAt(editor.barRects.runOptions);
    EXPECT_EQ(editor.menus.openMenu, 4);  // now opened from the run options
    EXPECT_FLOAT_EQ(editor.menuPlace.anchor.x, editor.barRects.run.x - 52.0f);
    EXPECT_FLOAT_EQ(editor.menuPlace.anchor.y, 91.0f);
}

TEST_F(WindowChromeTest, TheAboutBoxTakesAllInputAndNamesTheGraphicsInterface) {
    editor.aboutOpen = true;
    Frame();
    EXPECT_TRUE(Drawn("Sobre a QUORIN"));
    EXPECT_TRUE(Drawn("QUORIN Engine"));
    const std::string api = qc::rhi::GraphicsApiName(qc::rhi::ActiveGraphicsApi());
    EXPECT_NE(MapEditor::AboutLine().find("agora em " + api + ";"), std::string::npos);
    // The save button under the box takes no click.
    const qc::Scene before = world.document.scene;
    ClickAt(editor.barRects.menuTitles[0]);
    EXPECT_EQ(editor.menus.openMenu, -1);
    EXPECT_TRUE(editor.aboutOpen);
    // Enter closes it and is used up; a Tab pressed with it survives.
    h.Tap(key::Enter);
    h.Tap(key::Tab);
    h.painter.Clear();
    h.router().Feed(nullptr);
    editor.Resize(h.ui);
    editor.Draw(*ctx, h.ui);
    EXPECT_FALSE(editor.aboutOpen);
    h.input.NextFrame();
}

TEST_F(WindowChromeTest, StatusBarItemsByWidthAndState) {
    const struct {
        float width;
        bool modeShown;
    } widths[] = {{1100.0f, false}, {1101.0f, true}};
    for (const auto& w : widths) {
        Canvas(w.width, 700.0f);
        Frame();
        EXPECT_EQ(!editor.statusTexts[3].empty(), w.modeShown) << w.width;
        if (w.modeShown) {
            EXPECT_EQ(editor.statusTexts[3], "Objetos");
        }
    }
    EXPECT_EQ(editor.statusTexts[0], "Todas as alterações salvas");
    EXPECT_EQ(editor.statusTexts[2], "0 objetos");
    EXPECT_EQ(editor.statusTexts[5], "V0.20.0");
    EXPECT_EQ(editor.statusTexts[7], "IA: permitida");
    EXPECT_EQ(editor.statusTexts[8], "Sem tarefas");

    qc::Scene edited = world.document.scene;
    edited.name = "Outro";
    ASSERT_TRUE(world.document.Apply(edited));
    editor.importJobs = {1, 2};
    editor.replays.pending = "replays/a.qrnreplay";
    editor.aiMayEdit = false;
    Frame();
    EXPECT_EQ(editor.statusTexts[0], "Alterações não salvas");
    EXPECT_EQ(editor.statusTexts[8], "3 tarefas");
    EXPECT_EQ(editor.statusTexts[7], "IA: bloqueada");
    editor.importJobs = {1};
    editor.replays.pending.clear();
    editor.mapWritable = false;
    Frame();
    EXPECT_EQ(editor.statusTexts[0], "Mapa inválido: salvamento bloqueado");
    EXPECT_EQ(editor.statusTexts[8], "1 tarefa");
    // A map or a folder of maps that was not read is not called invalid.
    editor.mapUnreadable = "O mundo.scene não pôde ser lido: sem permissão de leitura.";
    Frame();
    EXPECT_EQ(editor.statusTexts[0], "Mapa não lido: salvamento bloqueado");
    editor.mapFolderUnreadable = true;
    Frame();
    EXPECT_EQ(editor.statusTexts[0], "Pasta de mapas não lida: salvamento bloqueado");
    // Clicking the AI item toggles the permission.
    ClickAt(editor.statusRects[7]);
    EXPECT_TRUE(editor.aiMayEdit);
}

TEST_F(WindowChromeTest, AiActivityShowsTheStopButton) {
    editor.aiActivity = "objects.add";
    Frame();
    EXPECT_EQ(editor.statusTexts[7], "IA: objects.add");
    EXPECT_GT(editor.statusStopAi.width, 0.0f);
    const bool before = editor.aiMayEdit;
    ClickAt(editor.statusRects[7]);  // the item does nothing while the AI works
    EXPECT_EQ(editor.aiMayEdit, before);
    EXPECT_FALSE(editor.shellRequests.stopAiRequest);
    ClickAt(editor.statusStopAi);
    EXPECT_TRUE(editor.shellRequests.stopAiRequest);
}

TEST_F(WindowChromeTest, PointerTexts) {
    const struct {
        bool ground;
        Vector3 p;
        const char* text;
    } cases[] = {
        {true, {1.26f, 0.0f, -3.04f}, "X 1,3  Y 0,0  Z -3,0"},
        {true, {-0.04f, 12.0f, 100.54f}, "X -0,0  Y 12,0  Z 100,5"},
        {false, {5.0f, 5.0f, 5.0f}, "X –  Y –  Z –"},
    };
    for (const auto& c : cases) {
        editor.pointerOnGround = c.ground;
        editor.pointerGround = c.p;
        EXPECT_EQ(editor.PointerText(*ctx), c.text);
    }
    // The slope view adds the slope at the nearest sample: a ramp rising
    // 16 · tan 30° a 16 m cell along x, flat across it.
    qc::Scene ramp = world.document.scene;
    ramp.terrain.samples = 5;
    std::vector<float> heights(25);
    for (int z = 0; z < 5; ++z) {
        for (int x = 0; x < 5; ++x) heights[z * 5 + x] = 9.2376043f * static_cast<float>(x);
    }
    ramp.terrain.heights = heights;
    world.document.Reset(std::move(ramp));
    editor.pointerOnGround = true;
    editor.pointerGround = {-9.0f, 3.0f, 20.0f};
    editor.terrainMode = true;
    editor.terrainColoring = 2;
    EXPECT_EQ(editor.PointerText(*ctx), "X -9,0  Y 3,0  Z 20,0  Inclinação 30°");
    editor.terrainColoring = 1;  // the height view shows no slope
    EXPECT_EQ(editor.PointerText(*ctx), "X -9,0  Y 3,0  Z 20,0");
    editor.terrainColoring = 2;
    editor.terrainMode = false;
    EXPECT_EQ(editor.PointerText(*ctx), "X -9,0  Y 3,0  Z 20,0");
}

TEST_F(WindowChromeTest, TheMessageIsDrawnOnlyWithRoomAndOpensTheLog) {
    editor.status = "Mapa salvo.";
    Frame();
    EXPECT_EQ(editor.statusTexts[9], "Mapa salvo.");
    editor.dock.Hide("log");
    ClickAt(editor.statusRects[9]);
    EXPECT_TRUE(editor.dock.Showing("log"));
    // A canvas too narrow for 81 units between the groups draws no message.
    Canvas(700.0f, 600.0f);
    Frame();
    EXPECT_TRUE(editor.statusTexts[9].empty());
    EXPECT_EQ(editor.statusRects[9].width, 0.0f);
}

class ViewportChromeTest : public WindowChromeTest {
protected:
    // The chrome alone over a viewport of the given size.
    void Chrome(float w, float hgt) {
        editor.viewportRect = Rectangle{200.0f, 120.0f, w, hgt};
        h.Frame([&](UI& ui) { editor.DrawViewportChrome(*ctx, ui); });
    }
};

TEST_F(ViewportChromeTest, DropdownLabelsFrom620Units) {
    Chrome(619.0f, 400.0f);
    EXPECT_FLOAT_EQ(editor.barRects.openers[0].width, 44.0f);
    EXPECT_FLOAT_EQ(editor.barRects.openers[1].width, 44.0f);
    EXPECT_FALSE(Drawn("Perspectiva"));
    Chrome(620.0f, 400.0f);
    EXPECT_FLOAT_EQ(editor.barRects.openers[0].width, h.ui.Width("Perspectiva", 13.0f) + 52.0f);
    EXPECT_FLOAT_EQ(editor.barRects.openers[1].width, h.ui.Width("Iluminado", 13.0f) + 52.0f);
    EXPECT_FLOAT_EQ(editor.barRects.openers[2].width, 44.0f);
    EXPECT_FLOAT_EQ(editor.barRects.openers[1].x,
                    editor.barRects.openers[0].x + editor.barRects.openers[0].width + 4.0f);
    EXPECT_TRUE(Drawn("Perspectiva"));
    EXPECT_TRUE(Drawn("Iluminado"));
    // The camera dropdown opens menu 10 two units below itself.
    const Rectangle cam = editor.barRects.openers[0];
    h.MoveTo(cam.x + 5, cam.y + 5);
    h.Press();
    Chrome(620.0f, 400.0f);
    EXPECT_EQ(editor.menus.openMenu, 10);
    EXPECT_FLOAT_EQ(editor.menuPlace.anchor.y, cam.y + cam.height + 2.0f);
}

TEST_F(ViewportChromeTest, HintsByState) {
    const struct {
        const char* name;
        std::function<void(MapEditor&)> set;
        const char* hint;
    } cases[] = {
        {"water tool", [](MapEditor& e) { e.terrainMode = true, e.terrainTool = 3; },
         "Ajuste a água no painel Ferramentas."},
        {"ramp",
         [](MapEditor& e) {
             e.terrainMode = true, e.terrainTool = 0,
             e.terrain.tool = static_cast<int>(ReliefTool::Ramp);
         },
         "Arraste do começo ao fim da rampa  ·  Esc cancela  ·  [ ] largura"},
        {"level",
         [](MapEditor& e) {
             e.terrainMode = true, e.terrainTool = 0,
             e.terrain.tool = static_cast<int>(ReliefTool::PlaceWater);
         },
         "Clique no terreno para colocar a água nessa altura"},
        {"paint", [](MapEditor& e) { e.terrainMode = true, e.terrainTool = 1; },
         "Arraste para pintar  ·  Shift inverte  ·  [ ] raio"},
        {"command move", [](MapEditor& e) { e.gesture.kind = Gesture::Grab; },
         "Clique para confirmar  ·  botão direito ou Esc cancela"},
        {"box", [](MapEditor& e) { e.gesture.kind = Gesture::Box, e.gesture.boxDragged = true; },
         "Solte para selecionar  ·  Shift soma  ·  Ctrl tira  ·  Esc cancela"},
        {"box without band falls to handles",
         [](MapEditor& e) { e.gesture.kind = Gesture::Box, e.gizmoHover = 6; },
         "Arraste em volta do anel para girar"},
        {"drag", [](MapEditor& e) { e.gesture.kind = Gesture::Turn; },
         "Solte para confirmar  ·  Ctrl inverte o encaixe  ·  Esc cancela"},
        {"handle 4", [](MapEditor& e) { e.gizmoHover = 4; }, "Arraste para mover pelo chão"},
        {"handle 7", [](MapEditor& e) { e.gizmoHover = 7; },
         "Arraste em volta do anel para inclinar cada objeto no lugar"},
        {"handle 10", [](MapEditor& e) { e.gizmoHover = 10; },
         "Arraste ao longo da alça para esticar esse eixo"},
        {"handle 1", [](MapEditor& e) { e.gizmoHover = 1; }, "Arraste para mover neste eixo"},
        {"walking", [](MapEditor& e) { e.walking = true; },
         "WASD andam  ·  Shift corre  ·  botão direito gira  ·  Esc sai"},
        {"idle", [](MapEditor&) {},
         "Botão direito orbita  ·  meio arrasta  ·  WASD movem  ·  roda aproxima"},
    };
    for (const auto& c : cases) {
        MapEditor fresh;
        c.set(fresh);
        EXPECT_EQ(fresh.ViewportHint(), c.hint) << c.name;
    }
    // A viewport 76 units wide shows no hint at all.
    Chrome(76.0f, 400.0f);
    EXPECT_TRUE(editor.viewportHintText.empty());
    Chrome(400.0f, 400.0f);
    EXPECT_FALSE(editor.viewportHintText.empty());
}

TEST_F(ViewportChromeTest, ShadingBadge) {
    Chrome(800.0f, 400.0f);
    EXPECT_TRUE(editor.viewportBadgeText.empty());
    editor.shadingView = ShadingView::Shore;
    editor.shoreChannel = 2;
    Chrome(60.0f, 400.0f);  // drawn whatever the width
    EXPECT_EQ(editor.viewportBadgeText, "Sombreamento: Beira do mar — renda");
    editor.shadingView = ShadingView::Wireframe;
    Chrome(800.0f, 400.0f);
    EXPECT_EQ(editor.viewportBadgeText, "Sombreamento: Arame");
}

TEST_F(ViewportChromeTest, GizmoTipsProbeAndTheYDisc) {
    editor.viewportRect = Rectangle{0, 0, 420, 400};
    EXPECT_EQ(editor.TestViewAxis(h.ui, 1).x, -1.0f);  // 420 wide: no gizmo
    editor.viewportRect = Rectangle{0, 0, 800, 220};
    EXPECT_EQ(editor.TestViewAxis(h.ui, 1).x, -1.0f);
    editor.viewportRect = Rectangle{100, 100, 800, 500};
    const Vector2 z = editor.GizmoAxisTip(2);
    EXPECT_FLOAT_EQ(editor.GizmoAxisTip(7).x, z.x);
    EXPECT_FLOAT_EQ(editor.GizmoAxisTip(7).y, z.y);
    EXPECT_FLOAT_EQ(editor.GizmoAxisTip(-1).x, editor.GizmoAxisTip(0).x);
    const Rectangle a = editor.GizmoArea();
    for (int axis = 0; axis < 3; ++axis) {
        const Vector2 t = editor.GizmoAxisTip(axis);
        EXPECT_LE(std::hypot(t.x - (a.x + 38.0f), t.y - (a.y + 38.0f)), 26.01f) << axis;
    }
    // A click on the Y disc chooses the top view.
    const Vector2 y = editor.GizmoAxisTip(1);
    h.MoveTo(y.x, y.y);
    h.Press();
    h.Frame([&](UI& ui) { editor.DrawViewportChrome(*ctx, ui); });
    EXPECT_EQ(editor.cameraView, 1);
}

TEST_F(WindowChromeTest, ScrolledBodyThumb) {
    const struct {
        float height, header, content, scroll;
        bool shown;
        float thumb, y;
    } cases[] = {
        {200.0f, 0.0f, 800.0f, 0.0f, true, 49.0f, 2.0f},
        {200.0f, 0.0f, 800.0f, 600.0f, true, 49.0f, 2.0f + 196.0f - 49.0f},
        {200.0f, 0.0f, 100.0f, 0.0f, false, 0.0f, 0.0f},
        {236.0f, 36.0f, 10000.0f, 0.0f, true, 24.0f, 38.0f},
    };
    for (const auto& c : cases) {
        const MapEditor::ScrollThumb t =
            MapEditor::PanelThumb(Rectangle{0, 0, 300, c.height}, c.header, c.scroll, c.content);
        EXPECT_EQ(t.shown, c.shown) << c.content;
        if (!c.shown) continue;
        EXPECT_FLOAT_EQ(t.rect.height, c.thumb) << c.content;
        EXPECT_FLOAT_EQ(t.rect.y, c.y) << c.content;
        EXPECT_FLOAT_EQ(t.rect.x, 295.0f);
    }
}

TEST_F(WindowChromeTest, DockPanelsAreRecordedAndTheModeHeaderSwitchesModes) {
    Frame();
    const Rectangle tools = editor.PanelArea("ferramentas");
    EXPECT_GT(tools.width, 0.0f);
    EXPECT_GT(editor.PanelArea("detalhes").height, 0.0f);
    EXPECT_TRUE(Drawn("Objetos"));  // the mode header's combo
    // Focus mode hides the panels: nothing recorded, zeros answered.
    editor.dock.focusMode = true;
    Frame();
    EXPECT_EQ(editor.PanelArea("detalhes").width, 0.0f);
}

TEST_F(WindowChromeTest, DocumentTabs) {
    editor.mapPath = "maps/mundo.scene";
    Frame();
    EXPECT_TRUE(Drawn("mundo.scene"));
    qc::Scene edited = world.document.scene;
    edited.name = "Outro";
    ASSERT_TRUE(world.document.Apply(edited));
    Frame();
    EXPECT_TRUE(Drawn("mundo.scene*"));
    // A viewer on an entry that does not exist leaves only the map tab.
    editor.viewer.viewerIndex = 5;
    EXPECT_EQ(editor.DocumentTabs(*ctx).size(), 1u);
    editor.viewer.viewerIndex = -1;
    // The laboratory's tab is last and active; the map tab closes it.
    editor.labOpen = true;
    const auto tabs = editor.DocumentTabs(*ctx);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[1].title, "Laboratório de física");
    EXPECT_EQ(tabs[1].icon, 117);
    Frame();
    EXPECT_TRUE(Drawn("Laboratório de física"));
    const Rectangle strip = editor.documentTabsArea;
    h.MoveTo(strip.x + 20, strip.y + 13);
    h.Press();
    Frame();
    h.Release();
    EXPECT_FALSE(editor.labOpen);
}

// The panels' scene copy is kept only while nothing of the interface holds
// the pointer: each dialog, open menu and field being typed into holds it.
TEST_F(WindowChromeTest, EveryOpenDialogMenuAndTypedFieldHoldsThePointer) {
    EXPECT_FALSE(editor.InterfaceHoldsPointer(h.ui));
    const struct {
        const char* name;
        std::function<void(MapEditor&)> set;
    } cases[] = {
        {"palette", [](MapEditor& e) { e.palette.paletteOpen = true; }},
        {"shortcut sheet", [](MapEditor& e) { e.shortcuts.shortcutsOpen = true; }},
        {"about box", [](MapEditor& e) { e.aboutOpen = true; }},
        {"maps dialog", [](MapEditor& e) { e.mapsDialog.mapsOpen = true; }},
        {"laboratory", [](MapEditor& e) { e.labOpen = true; }},
        {"object name", [](MapEditor& e) { e.gesture.renameTarget = 3; }},
        {"hierarchy search", [](MapEditor& e) { e.outliner.outlinerSearchTyping = true; }},
        {"preset name", [](MapEditor& e) { e.terrain.namingPreset = true; }},
        {"library folder name", [](MapEditor& e) { e.library.folderNameOpen = true; }},
        {"tool panel item name", [](MapEditor& e) { e.textField = 0; }},
        {"menu", [](MapEditor& e) { e.menus.openMenu = 2; }},
        {"viewer", [](MapEditor& e) { e.viewer.viewerIndex = 0; }},
        {"number field", [](MapEditor& e) { e.widgets.typingId = 7; }},
    };
    for (const auto& c : cases) {
        MapEditor fresh;
        c.set(fresh);
        EXPECT_TRUE(fresh.InterfaceHoldsPointer(h.ui)) << c.name;
    }
}

}  // namespace
}  // namespace quorin::editor
