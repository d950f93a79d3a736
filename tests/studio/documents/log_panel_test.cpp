// The log panel drawn frame by frame: its header for 0, 1 and many entries,
// the buttons enabled only with a history, the rows seen through the scroll
// area, and "Copiar tudo" and "Limpar" clicked.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

class LogPanelTest : public ::testing::Test {
protected:
    LogPanelTest() : world(Paths()) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    void Draw() {
        h.Frame([&](UI& ui) { editor.DrawLogPanel(*ctx, ui, Rectangle{0, 0, 600, 130}); });
    }
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    const UIShared::ControlNote* Note(const std::string& name) const {
        for (const auto& n : h.notes) {
            if (n.name == name) return &n;
        }
        return nullptr;
    }

    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    test::UiHarness h;
};

TEST_F(LogPanelTest, HeaderButtonsAndVisibleRows) {
    Draw();
    EXPECT_TRUE(Drawn("Nenhuma mensagem nesta sessão"));
    Draw();
    ASSERT_NE(Note("Copiar tudo"), nullptr);
    EXPECT_FALSE(Note("Copiar tudo")->enabled);
    EXPECT_FALSE(Note("Limpar")->enabled);

    editor.Note("A");
    Draw();
    EXPECT_TRUE(Drawn("1 mensagem · a mais recente primeiro"));
    editor.Note("B");
    Draw();
    EXPECT_TRUE(Drawn("2 mensagens · a mais recente primeiro"));
    EXPECT_TRUE(Note("Limpar")->enabled);

    for (int i = 0; i < 10; ++i) editor.Note("linha " + std::to_string(i));
    Draw();
    EXPECT_TRUE(Drawn("linha 9"));
    EXPECT_TRUE(Drawn("linha 6"));
    EXPECT_FALSE(Drawn("A"));  // below the scroll window
}

TEST_F(LogPanelTest, CopyAndClearButtons) {
    editor.Note("A");
    editor.Note("B");
    h.MoveTo(600 - 200 + 20, 10);
    h.Press();
    Draw();
    h.Release();
    Draw();
    EXPECT_EQ(editor.status, "Histórico de mensagens copiado.");
    editor.NoteMessage();
    EXPECT_EQ(editor.messages.size(), 3u);

    editor.logScroll.scrollTop = 24.0f;
    h.MoveTo(600 - 92 + 20, 10);
    h.Press();
    Draw();
    h.Release();
    Draw();
    EXPECT_TRUE(editor.messages.empty());
    EXPECT_EQ(editor.logScroll.scrollTop, 0.0f);
    editor.NoteMessage();
    EXPECT_TRUE(editor.messages.empty());
    EXPECT_TRUE(Drawn("Nenhuma mensagem nesta sessão"));
}

}  // namespace
}  // namespace quorin::editor
