// The command palette: which rows a query finds, folded and ranked, the
// keys that move through them and run one, and the panel it draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
using Entry = MapEditor::PaletteEntry;

// Drives a MapEditor with no window: Find reads the rows of a query straight from PaletteResults,
// Keys passes one injected frame through UpdatePalette, and the drawing test calls DrawPalette
// under a UI harness. All of them work on the same palette state and the context kept in ctx.
class CommandPaletteTest : public ::testing::Test {
protected:
    CommandPaletteTest() : world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
    }
    // Copies the scene, appends the object and resets the document with the result. nextId is kept
    // above the given id, so adding 12 leaves it at 13 or more. Ids are not checked for
    // duplicates, so each test must pick its own.
    void AddObject(int id, const std::string& name, const std::string& asset) {
        qc::Scene scene = world.document.scene;
        qc::SceneObject object;
        object.id = id;
        object.name = name;
        object.asset = asset;
        scene.objects.push_back(object);
        scene.nextId = std::max(scene.nextId, id + 1);
        world.document.Reset(scene);
    }
    // Sets the query without going through UpdatePalette, so the palette need not be open and the
    // highlight is left as it was.
    std::vector<Entry> Find(const std::string& query) {
        editor.palette.paletteQuery = query;
        return editor.PaletteResults(*ctx);
    }
    // Compares the exact title, accents and case included, unlike the folded matching of a query.
    // Gives the first such row, or -1.
    static int IndexOf(const std::vector<Entry>& rows, const std::string& title) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].title == title) return static_cast<int>(i);
        }
        return -1;
    }
    // One update with these keys pressed, as an injected frame.
    void Keys(std::vector<int> pressed) {
        EditorInput input;
        input.pressed = std::move(pressed);
        // The mouse stays in one place in every frame, so only the keys differ between calls.
        input.mouse = {400.0f, 150.0f};
        editor.UpdatePalette(*ctx, &input);
    }

    // Declared before world, whose paths are made from it in the constructor's initializer list;
    // members are built in declaration order.
    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
};

TEST_F(CommandPaletteTest, ABlankQueryListsEveryEnabledCommandOnce) {
    for (const std::string query : {"", "   "}) {
        const std::vector<Entry> rows = Find(query);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().detail, "Arquivo");
        // One command may fill several rows that differ in value, as SetMode does, so a repeat
        // means the same command, value and title together.
        std::set<std::tuple<int, int, std::string>> seen;
        for (const Entry& e : rows) {
            EXPECT_EQ(e.kind, MapEditor::PaletteCommand);
            EXPECT_NE(e.command, static_cast<int>(Command::OpenPalette));
            EXPECT_NE(e.command, 0);
            EXPECT_TRUE(seen.insert({e.command, e.value, e.title}).second) << e.title;
        }
    }
}

TEST_F(CommandPaletteTest, FoldedMatchingAndKeywords) {
    // The query is the first word of this title, so -1 shows that the row is not offered at all,
    // not that it failed to match.
    EXPECT_EQ(IndexOf(Find("buscar"), "Buscar em tudo..."), -1);
    const std::vector<Entry> camera = Find("camera");
    EXPECT_TRUE(std::any_of(camera.begin(), camera.end(),
                            [](const Entry& e) { return e.detail == "Câmera"; }));
    const std::vector<Entry> water = Find("AGUA");
    EXPECT_TRUE(std::any_of(water.begin(), water.end(), [](const Entry& e) {
        return e.command == static_cast<int>(Command::SetMode) && e.value == 4;
    }));
    // "lagos" reaches the water mode through its keywords only.
    const std::vector<Entry> lakes = Find("lagos");
    ASSERT_FALSE(lakes.empty());
    const auto mode = std::find_if(lakes.begin(), lakes.end(), [](const Entry& e) {
        return e.command == static_cast<int>(Command::SetMode) && e.value == 4;
    });
    ASSERT_NE(mode, lakes.end());
    EXPECT_EQ(mode->keywords, "terreno água lagos rios cachoeiras mar");
    // Rows found by their title come before those found by keywords alone, so from the water mode
    // to the end no title may match.
    for (auto it = mode; it != lakes.end(); ++it) {
        EXPECT_FALSE(PaletteMatchesWords(it->title, "lagos")) << it->title;
    }
    // Each word of the query must be found, in any order; one missing word fails the whole. Spaces
    // at the end add no word, and an empty query matches any text.
    const struct {
        const char* text;
        const char* query;
        bool match;
    } words[] = {
        {"Salvar como", "como sal", true},
        {"Câmera", "CAMERA", true},
        {"Árvore Ç", "arvore c", true},
        {"Salvar", "salvar x", false},
        {"qualquer", "", true},
        {"Ação", "acao  ", true},
    };
    for (const auto& w : words) {
        EXPECT_EQ(PaletteMatchesWords(w.text, w.query), w.match) << w.text << " / " << w.query;
    }
}

TEST_F(CommandPaletteTest, RankingKeepsCollectionOrderWithinARank) {
    // "sal" starts both save commands but sits inside "Casal", which ranks lower. The two commands
    // tie, so their collection order decides between them.
    AddObject(3, "Casal de pedras", "pedra");
    const std::vector<Entry> rows = Find("sal");
    const int save = IndexOf(rows, "Salvar");
    const int saveAs = IndexOf(rows, "Salvar como...");
    const int object = IndexOf(rows, "Casal de pedras");
    ASSERT_GE(save, 0);
    ASSERT_GE(saveAs, 0);
    ASSERT_GE(object, 0);
    EXPECT_LT(save, saveAs);
    EXPECT_LT(saveAs, object);
    // A two-word query in the other order is never a prefix.
    AddObject(4, "pedra alta", "rocha");
    const std::vector<Entry> two = Find("alta pedra");
    const int rock = IndexOf(two, "pedra alta");
    ASSERT_GE(rock, 0);
    // "Casal de pedras" holds both "pedra" and "al" as well, so matching is not enough to come
    // first: the title that starts with the whole query wins.
    const std::vector<Entry> prefix = Find("pedra al");
    EXPECT_EQ(prefix.front().title, "pedra alta");
}

TEST_F(CommandPaletteTest, ObjectAndRecentMapRows) {
    // With an empty name the row takes the asset as its title, and its value is the object's id.
    AddObject(12, "", "pedra_sem_pacote");
    const std::vector<Entry> rows = Find("pedra_sem");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, MapEditor::PaletteObject);
    EXPECT_EQ(rows[0].title, "pedra_sem_pacote");
    EXPECT_EQ(rows[0].detail, "Objeto #12  ·  pedra_sem_pacote");
    EXPECT_EQ(rows[0].value, 12);

    editor.mapPath = "maps/mundo.scene";
    editor.recentMaps = {"maps/mundo.scene", "maps/ilha.scene", "mapas2/ilha velha.scene"};
    const std::vector<Entry> maps = Find("ilha");
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].title, "ilha");
    EXPECT_EQ(maps[0].detail, "Mapa recente  ·  maps");
    // The value is the index in recentMaps itself: leaving out the open map at 0 does not shift
    // "ilha" from 1.
    EXPECT_EQ(maps[0].value, 1);
    EXPECT_EQ(maps[1].title, "ilha velha");
    EXPECT_EQ(IndexOf(Find("mundo"), "mundo"), -1);  // the open map is not offered
}

TEST_F(CommandPaletteTest, KeysMoveScrollAndRun) {
    for (int i = 0; i < 25; ++i) AddObject(100 + i, "marco " + std::to_string(i), "marco");
    editor.OpenPalette(*ctx);
    EXPECT_TRUE(editor.palette.paletteOpen);
    editor.palette.paletteQuery = "marco";
    Keys({});
    ASSERT_EQ(editor.PaletteResults(*ctx).size(), 25u);
    for (int i = 0; i < 12; ++i) Keys({264});
    EXPECT_EQ(editor.palette.paletteSelected, 12);
    // Ten rows fit, so with row 12 highlighted the window shows rows 3 to 12.
    EXPECT_EQ(editor.palette.paletteFirst, 3);
    Keys({265, 264});  // both in one frame: Down then Up
    EXPECT_EQ(editor.palette.paletteSelected, 12);
    // Typing sends the highlight back to the first row.
    EditorInput typed;
    typed.characters = {' '};
    typed.mouse = {400.0f, 150.0f};
    editor.UpdatePalette(*ctx, &typed);
    EXPECT_EQ(editor.palette.paletteSelected, 0);
    EXPECT_EQ(editor.palette.paletteFirst, 0);
    // Up on the first row stays there and does not wrap to the last.
    Keys({265});
    EXPECT_EQ(editor.palette.paletteSelected, 0);
    // Enter on an object row leaves the terrain mode, selects and frames it.
    editor.terrainMode = true;
    // Two objects are selected beforehand to show that running a row replaces the selection.
    editor.selection.ids = {100, 101};
    // Down is applied before Enter within the frame, so the highlight goes from 0 to 1 and "marco
    // 1", id 101, is run.
    Keys({264, 257});
    EXPECT_FALSE(editor.palette.paletteOpen);
    EXPECT_FALSE(editor.terrainMode);
    EXPECT_EQ(editor.selection.ids, std::vector<int>{101});
    EXPECT_EQ(editor.outliner.anchorId, 101);  // a Shift click ranges from it
    EXPECT_EQ(editor.status, "marco 1 selecionado e enquadrado.");
}

TEST_F(CommandPaletteTest, EnterWithNoResultsStaysOpenAndEscapeCloses) {
    editor.OpenPalette(*ctx);
    editor.palette.paletteQuery = "zzzz nada";
    Keys({257});
    EXPECT_TRUE(editor.palette.paletteOpen);
    Keys({256});
    EXPECT_FALSE(editor.palette.paletteOpen);
    EXPECT_EQ(editor.palette.paletteQuery, "zzzz nada");  // kept until it opens again
    // Opening clears the query, which is why the tests set theirs after this call.
    editor.OpenPalette(*ctx);
    EXPECT_TRUE(editor.palette.paletteQuery.empty());
}

TEST_F(CommandPaletteTest, DrawingRowsFooterAndAClick) {
    test::UiHarness h;
    h.ui.shared->canvasSize = {1440.0f, 900.0f};
    editor.screenSize = {1440.0f, 900.0f};
    auto draw = [&]() {
        h.Frame([&](UI& ui) {
            // A closed palette is not drawn, so paletteRect then keeps the values of the last
            // drawn frame.
            if (editor.palette.paletteOpen) editor.DrawPalette(*ctx, ui);
        });
    };
    auto drawn = [&](const std::string& t) {
        return std::find(h.texts.begin(), h.texts.end(), t) != h.texts.end();
    };
    editor.OpenPalette(*ctx);
    editor.palette.paletteQuery = "zzzz";
    draw();
    EXPECT_TRUE(drawn("Nada encontrado."));
    EXPECT_TRUE(drawn("0 resultados  ·  setas escolhem  ·  Enter executa  ·  Esc fecha"));
    EXPECT_FLOAT_EQ(editor.palette.paletteRect.height, 116.0f);
    EXPECT_FLOAT_EQ(editor.palette.paletteRect.width, 640.0f);
    // Centred across the screen: (1440 - 640) / 2 = 400.
    EXPECT_FLOAT_EQ(editor.palette.paletteRect.x, 400.0f);

    AddObject(7, "farol", "farol");
    editor.palette.paletteQuery = "farol";
    draw();
    EXPECT_TRUE(drawn("1 resultado  ·  setas escolhem  ·  Enter executa  ·  Esc fecha"));
    // One row of 30 plus the fixed parts gives 114, less than the 116 of the panel with no
    // results.
    EXPECT_FLOAT_EQ(editor.palette.paletteRect.height, 30.0f + 8.0f + 48.0f + 28.0f);
    // The point comes from the last draw, so a frame must be drawn before asking for it. An x of
    // -1 means that the row is not on screen.
    const Vector2 row = editor.TestPaletteRow(0);
    EXPECT_FLOAT_EQ(row.y, 136.0f + 15.0f);
    EXPECT_EQ(editor.TestPaletteRow(1).x, -1.0f);
    h.input.MoveMouse(row);
    h.Press();
    draw();
    EXPECT_FALSE(editor.palette.paletteOpen);
    EXPECT_EQ(editor.selection.ids, std::vector<int>{7});
    EXPECT_EQ(editor.TestPaletteRow(0).x, -1.0f);
    // A narrow window makes the panel W - 16 wide.
    h.Release();
    editor.screenSize = {600.0f, 500.0f};
    // The click closed the palette; without opening it again, draw would skip it and the width
    // would still be 640.
    editor.OpenPalette(*ctx);
    draw();
    EXPECT_FLOAT_EQ(editor.palette.paletteRect.width, 584.0f);
}

}  // namespace
}  // namespace quorin::editor
