// The log panel drawn frame by frame: its header for 0, 1 and many entries,
// the buttons enabled only with a history, the rows seen through the scroll
// area, "Copiar tudo" and "Limpar" clicked, and a message longer than the
// panel shown whole over several lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/documents/message_log.h"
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

// The text without its spaces: lines are broken at spaces, which they drop.
std::string Unspaced(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// What the start says of a settings file it passed over names the file's
// whole path and the reason; the panel shows it all, over as many lines as
// it needs, however narrow: every character of the message is drawn, no line
// gives way to an ellipsis or runs past the text column, the row is as tall
// as its lines, and the scroll area reaches the last line of the oldest one.
// The lists' own refusals, joined to the line at start, read whole too.
TEST_F(LogPanelTest, ALongMessageIsShownWholeOverSeveralLines) {
    // A folder where the favourites list should be: its refusal joins the status.
    std::filesystem::create_directories(dir / "maps" / "assets-favoritos.settings");
    editor.LoadAssetLists(dir / "maps");
    const std::string lists = editor.status;
    ASSERT_NE(lists.find("assets-favoritos.settings não pôde ser lido"), std::string::npos);
    const std::string path =
        "/tmp/quorin-usuario.Xa81Qz/projetos/vale-das-pedras-altas/mapas-de-teste-do-inverno/"
        "graphics.settings";
    const std::string passedOver =
        "O graphics.settings não pôde ser lido: falta permissão de "
        "leitura. Os gráficos valem só nesta sessão e não são "
        "gravados por cima dele: " +
        path;
    editor.Note(lists);
    editor.Note(passedOver);
    editor.Note("Pronto.");

    constexpr float kWidth = 420.0f;
    const float column = kWidth - 92.0f;
    const auto draw = [&](float height) {
        h.Frame([&](UI& ui) { editor.DrawLogPanel(*ctx, ui, Rectangle{0, 0, kWidth, height}); });
    };
    draw(400.0f);
    std::vector<float> heights;
    for (const std::string& message : {std::string("Pronto."), passedOver, lists}) {
        SCOPED_TRACE(message);
        const std::vector<std::string> lines = WrapWhole(h.ui, message, column, 13.0f);
        heights.push_back(LogRowHeight(lines.size()));
        if (message != "Pronto.") EXPECT_GE(lines.size(), 3u);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_TRUE(Drawn(line)) << line;
            EXPECT_EQ(line.find("\xe2\x80\xa6"), std::string::npos) << line;
            EXPECT_LE(h.ui.Width(line, 13.0f), column) << line;
            joined += line;
        }
        EXPECT_EQ(Unspaced(joined), Unspaced(message));
    }
    // The second row's band spans its lines.
    const std::vector<Rectangle> bands = h.painter.Fills(Color{38, 38, 38, 255});
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_FLOAT_EQ(bands[0].y, 30.0f + heights[0]);
    EXPECT_FLOAT_EQ(bands[0].height, heights[1]);

    // A low panel scrolled to its end shows the oldest message's last line.
    editor.logScroll.scrollTop = 1.0e6f;
    draw(90.0f);
    draw(90.0f);
    const float content = std::accumulate(heights.begin(), heights.end(), 0.0f);
    EXPECT_FLOAT_EQ(editor.logScroll.contentHeight, content);
    EXPECT_FLOAT_EQ(editor.logScroll.scrollTop, content - 60.0f);
    EXPECT_TRUE(Drawn(WrapWhole(h.ui, lists, column, 13.0f).back()));
    EXPECT_FALSE(Drawn("Pronto."));
}

}  // namespace
}  // namespace quorin::editor
