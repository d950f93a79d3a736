// The hierarchy panel drawn frame by frame: a double click on a row names the
// object in that row, and a rename begun elsewhere afterwards (the inspector's
// name field, the rename command off the row) is not drawn in the row.

#include <gtest/gtest.h>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

class OutlinerPanelTest : public ::testing::Test {
protected:
    OutlinerPanelTest() : world(quorin::test::ScratchPaths(dir)) {
        qc::Scene scene = qc::BlankScene("Teste", 64.0f, 64.0f, false);
        for (int id = 1; id <= 3; ++id) {
            qc::SceneObject o;
            o.id = id;
            o.asset = "caixa";
            o.name = "Pedra " + std::to_string(id);
            scene.objects.push_back(o);
        }
        scene.nextId = 10;
        world.document.Reset(std::move(scene));
        ctx = &editor.Context(world);
        editor.panelAreas = {{"hierarquia", Rectangle{0.0f, 0.0f, 300.0f, 500.0f}}};
    }

    void Draw() {
        h.Frame([&](UI& ui) { editor.DrawOutliner(*ctx, ui); });
    }
    void ClickAt(Vector2 point) {
        h.InjectedClick(point, [&] { Draw(); });
    }
    // Whether the last frame drew the rename field in a hierarchy row.
    bool FieldInRow() {
        editor.renameRect = Rectangle{};
        Draw();
        return editor.renameRect.width > 0.0f;
    }

    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    test::UiHarness h;
};

TEST_F(OutlinerPanelTest, ADoubleClickRenamesInTheRowAndALaterRenameElsewhereStaysOutOfIt) {
    Draw();
    const Vector2 row = editor.TestHierarchyRow(2);
    ASSERT_GE(row.x, 0.0f);
    ClickAt(row);
    ClickAt(row);
    ASSERT_EQ(editor.gesture.renameTarget, 2);
    EXPECT_TRUE(editor.gesture.renameInRow);
    EXPECT_EQ(editor.textBuffer, "Pedra 2");
    EXPECT_TRUE(FieldInRow());

    editor.textBuffer = "Rocha";
    editor.CommitRename(*ctx);
    EXPECT_EQ(editor.gesture.renameTarget, 0);
    EXPECT_EQ(world.document.Find(2)->name, "Rocha");

    // The inspector's name field begins its rename off the row.
    editor.BeginRename(*ctx, 3, false);
    ASSERT_EQ(editor.gesture.renameTarget, 3);
    EXPECT_FALSE(FieldInRow());
}

}  // namespace
}  // namespace quorin::editor
