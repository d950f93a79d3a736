// The "replays" dock panel drawn frame by frame over a project's replays
// folder: the rows newest first, the control anchors the screen probes click
// by, and a click on a row choosing it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

class ReplaysPanelTest : public ::testing::Test {
protected:
    ReplaysPanelTest() : world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Teste", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
        editor.workingFolder = dir.Path();
        editor.measuring = true;
        const fs::path replays = dir.Path() / "replays";
        EXPECT_TRUE(quorin::test::WriteFileBytes(replays / "velha.qrnreplay", "a"));
        EXPECT_TRUE(quorin::test::WriteFileBytes(replays / "nova.qrnreplay", "b"));
        const auto now = fs::last_write_time(replays / "nova.qrnreplay");
        fs::last_write_time(replays / "velha.qrnreplay", now - std::chrono::hours(1));
    }
    void Draw() {
        editor.anchors.clear();
        h.Frame([&](UI& ui) { editor.DrawReplaysPanel(*ctx, ui, Rectangle{0, 0, 600, 300}); });
    }
    const ControlAnchor* Anchor(const std::string& name) const {
        return quorin::test::FindAnchor(editor.anchors, name);
    }

    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    test::UiHarness h;
};

TEST_F(ReplaysPanelTest, RowsAndTheWatchButtonCarryAnchorsAndARowClickChoosesIt) {
    Draw();
    ASSERT_EQ(editor.replaysPanel.list.size(), 2u);
    EXPECT_EQ(editor.replaysPanel.list[0].name, "nova");
    const ControlAnchor* watch = Anchor("Replays/Assistir");
    ASSERT_NE(watch, nullptr);
    EXPECT_GT(watch->rect.width, 0.0f);
    EXPECT_EQ(watch->index, -1);
    const ControlAnchor* newer = Anchor("Replays/nova");
    const ControlAnchor* older = Anchor("Replays/velha");
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(older, nullptr);
    EXPECT_LT(newer->rect.y, older->rect.y);  // newest first

    // An injected click in the older row's middle chooses it.
    const Vector2 point{older->rect.x + older->rect.width / 2,
                        older->rect.y + older->rect.height / 2};
    h.InjectedClick(point, [&] { Draw(); });
    EXPECT_EQ(editor.replaysPanel.selection, 1);

    // Without the probes recording, nothing is noted.
    editor.measuring = false;
    Draw();
    EXPECT_TRUE(editor.anchors.empty());
}

}  // namespace
}  // namespace quorin::editor
