// The shortcut sheet: its fixed table, the listed-key test, the ASCII-only
// filter folding, the column placement and the overlay's ways to close.

#include "studio/documents/shortcut_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

// Pins down the shortcut table and its layout with literal values, then drives the overlay through
// a MapEditor and a UI harness. A layout carries no text: each of its groups holds an index into
// ShortcutSheet() and row indices within that group, so finding a description means going back to
// the table. The overlay test draws a frame before it sends input, because it takes its click
// positions from the sheet rectangle read after drawing.
int RowsShown(const ShortcutLayout& layout) {
    int n = 0;
    for (const auto& g : layout.groups) n += static_cast<int>(g.rows.size());
    return n;
}

// Compares the whole description exactly, case and accents included; a part of one is not found.
bool Shows(const ShortcutLayout& layout, const std::string& description) {
    for (const auto& g : layout.groups) {
        const ShortcutGroup& group = ShortcutSheet()[static_cast<std::size_t>(g.group)];
        for (const int r : g.rows) {
            if (group.rows[static_cast<std::size_t>(r)].description == description) return true;
        }
    }
    return false;
}

TEST(ShortcutSheetTest, NineGroupsAndSeventyThreeRows) {
    const auto& sheet = ShortcutSheet();
    ASSERT_EQ(sheet.size(), 9u);
    const char* titles[9] = {"Arquivo e janela",
                             "Edição",
                             "Objetos",
                             "Hierarquia (com o foco nela)",
                             "Câmera",
                             "Terreno",
                             "Visualizador de asset",
                             "Laboratório de física",
                             "Perguntas e diálogos"};
    // In the order of the titles: 10 + 11 + 14 + 4 + 16 + 6 + 6 + 3 + 3 = 73. A new row changes
    // its group's count, this total and the 73 expected for an empty filter.
    const std::size_t counts[9] = {10, 11, 14, 4, 16, 6, 6, 3, 3};
    std::size_t total = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(sheet[i].title, titles[i]);
        EXPECT_EQ(sheet[i].rows.size(), counts[i]) << titles[i];
        total += sheet[i].rows.size();
    }
    EXPECT_EQ(total, 73u);
    EXPECT_EQ(&ShortcutSheet(), &sheet);  // built once
    EXPECT_EQ(sheet[3].rows[0].keys, "↑ ↓");
    EXPECT_EQ(sheet[8].rows[1].description,
              "Cancelar a pergunta de sair; a de recuperar espera um botão");
}

TEST(ShortcutSheetTest, ListedKeys) {
    // A digit inside a range counts as listed, as does the range's own text, so "Ctrl 1" and "Ctrl
    // 1-9" pass while 0 and 10 fall outside. Case matters: "ctrl s" is not "Ctrl S".
    const struct {
        const char* keys;
        bool listed;
    } cases[] = {
        {"Ctrl 1", true}, {"Ctrl 0", false}, {"Shift 9", true},  {"5", true},
        {"F11", true},    {"ctrl s", false}, {"Ctrl S", true},   {"Ctrl 10", false},
        {"Num 7", true},  {"", false},       {"Ctrl 1-9", true}, {"Alt 3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortcutListed(c.keys), c.listed) << c.keys;
}

TEST(ShortcutSheetTest, FilterFoldsOnlyAsciiLetters) {
    EXPECT_EQ(ShortcutFolded("CÂMERA Ç"), "cÂmera Ç");
    const ShortcutLayout accented = LayoutShortcuts(1440.0f, "câmera");
    EXPECT_TRUE(Shows(accented, "Reiniciar a câmera"));
    EXPECT_TRUE(Shows(accented, "Vista de topo"));  // the whole "Câmera" group
    EXPECT_EQ(RowsShown(LayoutShortcuts(1440.0f, "camera")), 0);
    // Folded, this is "cÂmera", whose capital Â still differs from the "â" in the table.
    EXPECT_EQ(RowsShown(LayoutShortcuts(1440.0f, "CÂMERA")), 0);
    const ShortcutLayout terrain = LayoutShortcuts(1440.0f, "terreno");
    // Groups without a match are dropped, not kept empty; the assertion also guards the index
    // below.
    ASSERT_EQ(terrain.groups.size(), 1u);
    EXPECT_EQ(terrain.groups[0].rows.size(), 6u);
    EXPECT_EQ(RowsShown(LayoutShortcuts(1440.0f, "")), 73);
}

TEST(ShortcutSheetTest, ColumnsFromTheCanvasWidth) {
    // The width is the canvas less 32, capped at 1080: 1113 would give 1081. Three columns start
    // at a width of 880 and two at 600, so the pairs 911/912 and 631/632 sit on either side of
    // each step.
    const struct {
        float canvas;
        float width;
        int columns;
    } cases[] = {
        {911.0f, 879.0f, 2}, {912.0f, 880.0f, 3},   {631.0f, 599.0f, 1},
        {632.0f, 600.0f, 2}, {1113.0f, 1080.0f, 3}, {2000.0f, 1080.0f, 3},
    };
    for (const auto& c : cases) {
        const ShortcutLayout l = LayoutShortcuts(c.canvas, "");
        EXPECT_FLOAT_EQ(l.width, c.width) << c.canvas;
        EXPECT_EQ(l.columns, c.columns) << c.canvas;
        // For 880 in three columns: (880 - 32 - 48) / 3, about 266.7 each.
        EXPECT_FLOAT_EQ(l.columnWidth, (c.width - 32.0f - 24.0f * (c.columns - 1)) / c.columns);
    }
    // Ties go left: the first three groups take columns 0, 1, 2; the fourth
    // goes under the shortest, the third group (14 rows) being the tallest.
    const ShortcutLayout l = LayoutShortcuts(1440.0f, "");
    ASSERT_EQ(l.groups.size(), 9u);
    EXPECT_EQ(l.groups[0].column, 0);
    EXPECT_EQ(l.groups[1].column, 1);
    EXPECT_EQ(l.groups[2].column, 2);
    EXPECT_EQ(l.groups[3].column, 0);
    // The first group's 10 rows put this top at 284; by the same formula the second group's 11
    // rows would give 308 and the third's 14 rows 380.
    EXPECT_FLOAT_EQ(l.groups[3].top, 10 * 24.0f + 44.0f);
}

class ShortcutOverlayTest : public ::testing::Test {
protected:
    ShortcutOverlayTest() : world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(core::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        h.ui.shared->canvasSize = {1440.0f, 900.0f};
        editor.shortcuts.shortcutsOpen = true;
    }
    void Draw() {
        h.Frame([&](UI& ui) { editor.DrawShortcuts(ui); });
    }
    // Declared before the world, which is built from its paths, so the folder also outlives it.
    quorin::test::TempDir dir;
    core::World world;
    MapEditor editor;
    test::UiHarness h;
};

TEST_F(ShortcutOverlayTest, ClosesByKeysOutsideClicksAndButtons) {
    Draw();
    EXPECT_NE(std::find(h.texts.begin(), h.texts.end(), "Atalhos do teclado"), h.texts.end());
    const Rectangle sheet = editor.shortcuts.sheet;
    ASSERT_GT(sheet.width, 0.0f);
    EditorInput inside;
    inside.leftPressed = 1;
    inside.mouse = {sheet.x + 10.0f, sheet.y + 10.0f};
    editor.UpdateShortcuts(&inside);
    EXPECT_TRUE(editor.shortcuts.shortcutsOpen);
    EditorInput outside = inside;
    // One unit past the left edge at the same height, so only x decides.
    outside.mouse = {sheet.x - 1.0f, sheet.y + 10.0f};
    editor.UpdateShortcuts(&outside);
    EXPECT_FALSE(editor.shortcuts.shortcutsOpen);
    for (const int key : {256, 290}) {
        // Reopened for each key, since the step before closed it.
        editor.shortcuts.shortcutsOpen = true;
        EditorInput k;
        k.pressed = {key};
        editor.UpdateShortcuts(&k);
        EXPECT_FALSE(editor.shortcuts.shortcutsOpen) << key;
    }
    // A filter that matches nothing says so.
    editor.shortcuts.shortcutsOpen = true;
    editor.shortcuts.filter = "xyz";
    Draw();
    EXPECT_NE(std::find(h.texts.begin(), h.texts.end(), "Nenhum atalho com \"xyz\"."),
              h.texts.end());
    // "Fechar" in the footer closes it.
    const Rectangle now = editor.shortcuts.sheet;  // smaller without rows
    // The harness pointer is placed in coordinates divided by the UI scale, unlike the mouse given
    // to UpdateShortcuts above.
    const Rectangle f = {now.x / h.ui.scale, now.y / h.ui.scale, now.width / h.ui.scale,
                         now.height / h.ui.scale};
    h.MoveTo(f.x + f.width - 16.0f - 48.0f, f.y + f.height - 24.0f);
    Draw();
    // Move, press and release each get a frame of their own, so the button sees them in turn.
    h.Press();
    Draw();
    h.Release();
    Draw();
    EXPECT_FALSE(editor.shortcuts.shortcutsOpen);
}

}  // namespace
}  // namespace quorin::editor
