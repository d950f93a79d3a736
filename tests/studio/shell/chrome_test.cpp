// The editor's frame layout: the dock panels, the viewport under the tab
// strip, the side panels' wheel scrolling, the panel drawing copies and the
// modes.

#include <gtest/gtest.h>

#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// A fresh editor and world are built for each test, with no window and no renderer. The tests set
// the editor's public state, call Resize or SetMode directly, and then read back the rectangles,
// scroll values and flags. Panel areas are pushed in by hand where a test needs them, because
// nothing is drawn here.
class ChromeTest : public ::testing::Test {
protected:
    ChromeTest() : world(test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 128.0f, 128.0f, false));
    }
    // A frame UI of 1440 x 900 layout units without a window.
    static UI Frame() {
        // Init is not called, so the shared state is made by hand; Resize lays out from its
        // canvasSize. The scale is left for Resize to fill in.
        UI ui;
        ui.shared = std::make_shared<UIShared>();
        ui.shared->canvasSize = {1440.0f, 900.0f};
        return ui;
    }
    // Must stay declared before the world: members are built in this order and the constructor
    // takes the world's paths from the folder. Destruction runs backwards, so the folder also
    // outlives the world.
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
};

// The order of the panels is part of what is checked: one index has to match in PanelIds and in
// the dock. Five of the panels share region 3.
TEST_F(ChromeTest, TheEightPanelsInTheirRegions) {
    editor.InitDock();
    // An assertion that stops the test, since the loop below indexes eight entries.
    ASSERT_EQ(editor.dock.panels.size(), 8u);
    const char* ids[8] = {"ferramentas", "hierarquia", "detalhes", "conteudo",
                          "log",         "scripts",    "replays",  "historico"};
    const int regions[8] = {0, 1, 2, 3, 3, 3, 3, 3};
    const int icons[8] = {86, 127, 35, 9, 136, 104, 95, 96};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(editor.dock.panels[i].name, ids[i]);
        EXPECT_STREQ(MapEditor::PanelIds[i], ids[i]);
        EXPECT_EQ(editor.dock.panels[i].region, regions[i]) << ids[i];
        EXPECT_EQ(editor.dock.panels[i].icon, icons[i]) << ids[i];
        EXPECT_TRUE(editor.dock.panels[i].shown) << ids[i];
    }
    EXPECT_EQ(editor.dock.panels[7].title, "Histórico de autoria");
    editor.InitDock();  // a second call adds nothing
    EXPECT_EQ(editor.dock.panels.size(), 8u);
}

// The mode is derived from flags, not stored. The flags are switched on one after another and none
// is cleared, so each step shows which one wins: physics over environment, environment over a
// terrain tool, a terrain tool over characters, and Objects when none is set.
TEST_F(ChromeTest, ModeNamesIconsAndTheCurrentMode) {
    EXPECT_STREQ(MapEditor::ModeName(MapEditor::Mode(12)), "Traçado");
    // A negative number must still give an icon, so the value cannot index a table unchecked.
    EXPECT_EQ(MapEditor::ModeIcon(MapEditor::Mode(-3)), 61);
    EXPECT_STREQ(MapEditor::ModeName(MapEditor::Mode::Water), "Água");
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Objects);
    editor.terrainMode = true;
    editor.terrainTool = 4;
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Layout);
    editor.charactersMode = true;
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Layout);  // a terrain tool comes first
    editor.environmentMode = true;
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Environment);
    editor.physicsMode = true;
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Physics);
}

TEST_F(ChromeTest, SetModeSwitchesAndAlwaysShowsTheToolPanel) {
    editor.InitDock();
    editor.dock.Hide("ferramentas");
    // Choosing the mode that is already current must still bring back the hidden panel, so SetMode
    // cannot return early before showing it.
    editor.SetMode(world, MapEditor::Mode::Objects);  // the current mode
    EXPECT_TRUE(editor.dock.Showing("ferramentas"));
    editor.SetMode(world, MapEditor::Mode::Physics);
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Physics);
    // A scroll left over from the previous mode's tools; the switch has to bring it back to 0.
    editor.toolScroll = 80.0f;
    editor.SetMode(world, MapEditor::Mode::Objects);
    EXPECT_FALSE(editor.physicsMode);
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Objects);
    EXPECT_FLOAT_EQ(editor.toolScroll, 0.0f);
    EXPECT_EQ(editor.status,
              "Objetos: clique num objeto para selecioná-lo; a biblioteca, em Conteúdo, coloca "
              "novos.");
    // Leaving a mode has to clear its flag: if one that ranks higher stayed set, CurrentMode would
    // go on reporting the old mode.
    editor.SetMode(world, MapEditor::Mode::Vegetation);
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Vegetation);
    editor.SetMode(world, MapEditor::Mode::Characters);
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Characters);
    EXPECT_EQ(editor.status, "Personagens: importe ou escolha um personagem para colocar no mapa.");
}

TEST_F(ChromeTest, ResizeLaysOutTheViewportAndScalesWithTheSetting) {
    // Pairs of setting and resulting scale. Zero means no setting and gives 1, not the lower
    // limit; other values are held between 0.75 and 4, so 0.5 rises to 0.75 and 9 drops to 4.
    const std::pair<float, float> scales[] = {
        {0.0f, 1.0f}, {0.5f, 0.75f}, {3.0f, 3.0f}, {9.0f, 4.0f}};
    for (const auto& [setting, expected] : scales) {
        UI frame = Frame();
        editor.uiScaleSetting = setting;
        editor.Resize(frame);
        EXPECT_FLOAT_EQ(frame.scale, expected) << setting;
        EXPECT_FLOAT_EQ(editor.effectiveScale, expected) << setting;
    }
    UI frame = Frame();
    editor.uiScaleSetting = 1.0f;
    editor.Resize(frame);
    const Rectangle centre = editor.dock.viewRect;
    EXPECT_FLOAT_EQ(editor.dock.top, 94.0f);
    EXPECT_FLOAT_EQ(editor.dock.bottom, 24.0f);
    EXPECT_FLOAT_EQ(editor.viewportRect.x, centre.x);
    // The tab strip takes the top 26 units of the centre, so the viewport starts lower and loses
    // the same height.
    EXPECT_FLOAT_EQ(editor.viewportRect.y, centre.y + 26.0f);
    EXPECT_FLOAT_EQ(editor.viewportRect.height, centre.height - 26.0f);
    EXPECT_FLOAT_EQ(editor.screenSize.x, 1440.0f);
    // A centre lower than 66 still leaves a viewport 40 high.
    frame.shared->canvasSize = {1440.0f, 94.0f + 50.0f + 24.0f};
    editor.dock.drawerOpen = false;
    editor.Resize(frame);
    // 66 is the strip's 26 plus the minimum of 40. With a taller centre the subtraction alone
    // would give 40 or more, and the next check would not test the minimum.
    ASSERT_LT(editor.dock.viewRect.height, 66.0f);
    EXPECT_FLOAT_EQ(editor.viewportRect.height, 40.0f);
    EXPECT_FLOAT_EQ(editor.viewportRect.y, editor.dock.viewRect.y + 26.0f);
}

TEST_F(ChromeTest, TheWheelScrollsTheHoveredPanelWithinItsContent) {
    UI frame = Frame();
    editor.uiScaleSetting = 1.0f;
    // Stands in for the area a drawn frame would record. The mouse at 1200, 500 falls inside it,
    // as it spans 1100 to 1420 across and 400 to 700 down.
    editor.panelAreas.push_back({"detalhes", Rectangle{1100, 400, 320, 300}});
    editor.detailsContentHeight = 1000.0f;
    frame.injectedMouseSet = true;
    frame.injectedMouse = {1200, 500};
    frame.injectedWheel = -1.0f;  // one notch down
    editor.Resize(frame);
    EXPECT_FLOAT_EQ(editor.detailsScroll, 42.0f);
    // A hundred notches of 42 would add 4200 to the scroll, so the limit decides: content height
    // less visible height.
    frame.injectedWheel = -100.0f;
    editor.Resize(frame);
    EXPECT_FLOAT_EQ(editor.detailsScroll, 700.0f);  // content 1000, visible 300
    // A menu open: no scrolling and no clamping this frame.
    editor.menus.openMenu = 2;
    editor.detailsContentHeight = 100.0f;
    editor.Resize(frame);
    EXPECT_FLOAT_EQ(editor.detailsScroll, 700.0f);
    editor.menus.openMenu = -1;
    frame.injectedWheel = 0.0f;
    // The pointer is now off the panel and the wheel is still, so only the clamping can move the
    // scroll. 100 of content in 300 visible leaves a limit of 0, not -200.
    frame.injectedMouse = {10, 10};
    editor.Resize(frame);
    EXPECT_FLOAT_EQ(editor.detailsScroll, 0.0f);  // shorter content scrolls back
}

TEST_F(ChromeTest, PanelAreasComeFromTheFrameAndTheToolWidthFallsBack) {
    // A panel without a recorded area gives a zero width, which ToolWidth replaces with 272.
    EXPECT_FLOAT_EQ(editor.PanelArea("detalhes").width, 0.0f);
    EXPECT_FLOAT_EQ(editor.ToolWidth(), 272.0f);
    editor.panelAreas.push_back({"ferramentas", Rectangle{0, 94, 300, 500}});
    editor.panelAreas.push_back({"detalhes", Rectangle{1100, 400, 320, 300}});
    EXPECT_FLOAT_EQ(editor.ToolWidth(), 300.0f);
    EXPECT_FLOAT_EQ(editor.PanelArea("detalhes").x, 1100.0f);
    UI frame;
    frame.scale = 2.0f;
    editor.toolScroll = 10.0f;
    const UI tools = editor.PanelUI(frame, true);
    EXPECT_FLOAT_EQ(tools.offset.x, 0.0f);
    // Offsets are in pixels, so the scroll is scaled too: 2 * 130 less 2 * 10 gives 240. The tool
    // content starts 36 units below the top of its area.
    EXPECT_FLOAT_EQ(tools.offset.y, 2.0f * (94.0f + 36.0f) - 20.0f);
    EXPECT_TRUE(tools.clipping);
    const UI details = editor.PanelUI(frame, false);
    EXPECT_FLOAT_EQ(details.offset.x, 2200.0f);
    // The details copy has no such 36 units: 2 * 400 with its own scroll still at 0. The tool
    // panel's scroll of 10 must not leak into it.
    EXPECT_FLOAT_EQ(details.offset.y, 800.0f);
}

}  // namespace
}  // namespace quorin::editor
