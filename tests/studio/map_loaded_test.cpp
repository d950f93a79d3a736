// A map loaded into the document: the editor forgets the previous map's
// gestures, selection, rows, viewer and dialog, picks its tools, frames the
// camera and sizes the brush for the new terrain, and says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/foundation/path_text.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Loads maps of different sizes and kinds into one world and checks the state MapLoaded leaves in
// the editor. Load builds a flat scene, resets the document with it and then calls MapLoaded,
// which reads the new terrain to place the camera, size the brush and choose the mode. The tests
// first fill the editor with values that differ from the expected ones, so a field that MapLoaded
// skips shows up as a failure.
class MapLoadedTest : public ::testing::Test {
protected:
    // Paths reads dir while world is being built, which works because dir is declared first and
    // already exists.
    MapLoadedTest() : world(Paths()) {
        editor.mapPath = dir / "maps" / "planalto.scene";
        // The pointer is kept for the whole test, since every Load uses this same world.
        ctx = &editor.Context(world);
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    // A flat map at `ground` metres, its centre at (10, -20).
    void Load(float width, float depth, int samples, float ground, bool legacy) {
        qc::Scene scene = qc::BlankScene("Planalto", width, depth, false);
        scene.terrain.samples = samples;
        scene.terrain.originX = 10.0f;
        scene.terrain.originZ = -20.0f;
        scene.terrain.legacyField = legacy;
        scene.terrain.Fill([ground](float, float) { return ground; });
        // The document gets the new scene before MapLoaded runs, because the camera and brush are
        // fitted to the terrain it finds there.
        world.document.Reset(std::move(scene));
        editor.MapLoaded(*ctx);
    }
    ::quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
};

TEST_F(MapLoadedTest, TheCameraAndBrushFitTheTerrain) {
    struct Case {
        const char* what;
        float width, depth;
        int samples;
        float distance, radius;
    };
    // The distances are 0.95 of the longer side but at least 12: 128 m gives 121.6, while 10 m
    // would give 9.5 and so stays at 12. The radius is a thirty-second of that side but at least
    // 4, so 300 m gives 9.375. Coarse samples raise it up to half the side, 32 for 64 m, and that
    // limit does not go under 14, as the 20 m map shows.
    const Case cases[] = {
        {"128 m, 177 samples", 128.0f, 128.0f, 177, 121.6f, 4.0f},
        {"a small map keeps the closest distance", 10.0f, 6.0f, 11, 12.0f, 4.0f},
        {"a large map: a thirty-second of its side", 2048.0f, 1024.0f, 513, 1945.6f, 64.0f},
        {"coarse samples: at most half the side", 64.0f, 40.0f, 3, 60.8f, 32.0f},
        {"coarse samples under 14 m", 20.0f, 20.0f, 2, 19.0f, 14.0f},
        {"the longer side is the depth", 30.0f, 300.0f, 301, 285.0f, 9.375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These values all differ from the expected ones, and they are set again for each case
        // because the previous Load has already corrected them.
        editor.camera.yaw = 2.0f;
        editor.camera.pitch = 0.2f;
        editor.camera.distance = 3.0f;
        editor.camera.view = 3;
        editor.camera.flying = true;
        editor.terrain.radius = 0.5f;
        Load(c.width, c.depth, c.samples, 7.0f, false);
        EXPECT_FLOAT_EQ(editor.camera.target.x, 10.0f);
        // The target stands one metre above the ground of 7, over the terrain's origin and not
        // over the world's zero point.
        EXPECT_FLOAT_EQ(editor.camera.target.y, 8.0f);
        EXPECT_FLOAT_EQ(editor.camera.target.z, -20.0f);
        EXPECT_FLOAT_EQ(editor.camera.yaw, 0.45f);
        EXPECT_FLOAT_EQ(editor.camera.pitch, 0.78f);
        EXPECT_NEAR(editor.camera.distance, c.distance, 1e-3f);
        EXPECT_EQ(editor.camera.view, 0);
        EXPECT_FALSE(editor.camera.flying);
        EXPECT_NEAR(editor.terrain.radius, c.radius, 1e-4f);
    }
}

TEST_F(MapLoadedTest, NothingOfThePreviousMapIsLeft) {
    // Everything from here to the status is made dirty on purpose, as if the previous map had been
    // left in the middle of a drag with a dialog and a text field open.
    editor.gesture.kind = Gesture::Drag;
    editor.gesture.gestureKind = 2;
    editor.gesture.moveSet.ids = {4, 5};
    editor.gesture.moves.ids = {4};
    editor.gesture.renameTarget = 4;
    editor.selection.ids = {4, 5};
    editor.outliner.search = "casa";
    editor.outliner.collapsed = {3, 9};
    editor.outliner.cursor = 2;
    editor.outliner.anchorId = 4;
    editor.outliner.dragging = true;
    editor.outliner.draggedIds = {4};
    editor.viewer.viewerIndex = 2;
    editor.mapsDialog.mapsOpen = true;
    editor.mapsDialog.mapsFocus = 2;
    editor.textField = 3;
    editor.physicsMode = true;
    editor.physicsPanel.simulating = true;
    editor.environmentMode = true;
    editor.terrainTool = 3;
    editor.status = "Antes.";
    Load(128.0f, 128.0f, 177, 0.0f, false);

    EXPECT_EQ(editor.gesture.kind, Gesture::None);
    EXPECT_EQ(editor.gesture.gestureKind, 0);
    EXPECT_TRUE(editor.gesture.moveSet.ids.empty());
    EXPECT_TRUE(editor.gesture.moves.ids.empty());
    EXPECT_EQ(editor.gesture.renameTarget, 0);
    EXPECT_TRUE(editor.selection.ids.empty());
    EXPECT_TRUE(editor.outliner.search.empty());
    EXPECT_TRUE(editor.outliner.collapsed.empty());
    EXPECT_EQ(editor.outliner.cursor, -1);
    EXPECT_EQ(editor.outliner.anchorId, 0);
    EXPECT_FALSE(editor.outliner.dragging);
    EXPECT_TRUE(editor.outliner.draggedIds.empty());
    EXPECT_EQ(editor.viewer.viewerIndex, -1);
    EXPECT_FALSE(editor.mapsDialog.mapsOpen);
    EXPECT_EQ(editor.mapsDialog.mapsFocus, -1);
    EXPECT_EQ(editor.textField, -1);
    EXPECT_FALSE(editor.physicsMode);
    EXPECT_FALSE(editor.physicsPanel.simulating);
    // Physics and environment were both switched on, so this also shows that neither mode is left
    // to win over the relief tool.
    EXPECT_EQ(editor.CurrentMode(), MapEditor::Mode::Terrain);
    EXPECT_EQ(editor.terrainTool, 0);
    // The status shows the scene's name given in Load, not the file name planalto.scene.
    EXPECT_EQ(editor.status, "Mapa aberto: Planalto.");
    // The abandoned gesture was dropped, not committed into the new map.
    EXPECT_TRUE(world.document.undoScenes.empty());
    // Entering the map put it in the recent list.
    ASSERT_FALSE(editor.recentMaps.empty());
    EXPECT_EQ(editor.recentMaps.front(), qc::Utf8Of(editor.mapPath));
}

TEST_F(MapLoadedTest, TheToolsDependOnTheLegacyScenery) {
    struct Case {
        const char* what;
        bool legacy;
        MapEditor::Mode mode;
    };
    const Case cases[] = {
        {"a legacy map opens in object mode", true, MapEditor::Mode::Objects},
        {"any other opens in the relief tool", false, MapEditor::Mode::Terrain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.charactersMode = true;
        // The flag starts at the opposite of what the case expects, so MapLoaded has to change it
        // both ways: off for a legacy map and on for any other.
        editor.terrainMode = c.legacy;
        editor.terrainTool = 2;
        Load(88.0f, 88.0f, 177, 0.0f, c.legacy);
        EXPECT_EQ(editor.CurrentMode(), c.mode);
        EXPECT_EQ(editor.terrainMode, !c.legacy);
        EXPECT_FALSE(editor.charactersMode);
        EXPECT_EQ(editor.status, "Mapa aberto: Planalto.");
    }
}

}  // namespace
}  // namespace quorin::editor
