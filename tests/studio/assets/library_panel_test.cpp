// The content panel drawn headless with real glyph metrics and a scripted
// mouse: a press that moves 5 pixels is a click, 7 pixels start a drag, a
// drop on "Favoritos" favours the dragged asset and one on "Todos" changes
// nothing; breadcrumbs, counts and empty views; the selection bar's buttons
// and the game asset's "Abrir no editor de assets".

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "studio/assets/library_layout.h"
#include "studio/map_editor.h"
#include "tests/studio/library_fixture.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

using test_library::LibraryWorld;

// Joins the headless UI harness with a library world of three loaded assets. Tile, Row and
// ClickNote read places that drawing leaves behind, so each test calls Draw once before using
// them.
class LibraryPanelTest : public ::testing::Test {
protected:
    LibraryPanelTest() {
        h.ui.shared->canvasSize = {900.0f, 420.0f};
        w.editor.panelAreas.push_back({"conteudo", Rectangle{0.0f, 0.0f, 900.0f, 420.0f}});
        for (const char* id : {"a", "b", "c"}) w.Add({.id = id, .name = id, .folder = "Objetos"});
    }
    // Runs one frame. A mouse change made through the harness takes effect in the next Draw, so a
    // click needs one frame for the press and another for the release.
    void Draw() {
        h.Frame([&](UI& ui) { w.editor.DrawAssets(w.context(), w.editor.AssetsUI(ui)); });
    }
    // Compares whole strings: a count drawn together with its filter notice is not found by the
    // count alone.
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    // The centre of an asset's tile, in the panel's units (its copy has no offset).
    Vector2 Tile(const std::string& id) {
        const Rectangle r = w.editor.TestedTile(w.context(), id);
        EXPECT_GT(r.width, 0.0f) << id;
        return {r.x + r.width / 2.0f, r.y + r.height / 2.0f};
    }
    // The centre of category row `row` of the folder column.
    Vector2 Row(int row) {
        const Rectangle c = w.editor.library.folderColumnRect;
        // The column has 4 of padding and rows of 24. Row 1 has its centre 4 + 24 + 12 = 40 below
        // the column's top.
        return {c.x + c.width / 2.0f, c.y + 4.0f + 24.0f * static_cast<float>(row) + 12.0f};
    }
    // Clicks the first control noted under this name, at its centre. A missing control fails the
    // test, but ASSERT_NE only leaves this helper, so the caller's next lines still run.
    void ClickNote(const std::string& name) {
        const auto found =
            std::find_if(h.notes.begin(), h.notes.end(),
                         [&](const UIShared::ControlNote& n) { return n.name == name; });
        ASSERT_NE(found, h.notes.end()) << name;
        h.input.MoveMouse(
            {found->rect.x + found->rect.width / 2.0f, found->rect.y + found->rect.height / 2.0f});
        h.Press();
        Draw();
        h.Release();
        Draw();
    }

    editor::test::UiHarness h;
    LibraryWorld w;
};

TEST_F(LibraryPanelTest, ASmallMoveIsAClickAndALargerOneDragsToFavourites) {
    Draw();  // lays the regions out
    const Vector2 a = Tile("a");
    h.MoveTo(a.x, a.y);
    Draw();
    h.Press();
    Draw();
    // Five pixels between press and release are still taken as a click, so the release picks the
    // asset and starts a placement.
    h.MoveTo(a.x + 5.0f, a.y);
    Draw();
    h.Release();
    Draw();
    EXPECT_FALSE(w.editor.library.assetDrag);
    EXPECT_EQ(w.editor.library.currentAsset, "a");
    ASSERT_EQ(w.editor.gesture.placing.size(), 1u);
    EXPECT_EQ(w.editor.gesture.placing[0].asset, "a");

    // Ctrl builds a set of two; dragging an unselected tile replaces it.
    w.editor.library.selected = {"a", "c"};
    w.editor.librarySelecting = true;
    const Vector2 b = Tile("b");
    h.MoveTo(b.x, b.y);
    Draw();
    h.Press();
    Draw();
    // Seven pixels are enough for a drag. "b" is outside the selected pair, so the drag carries
    // "b" alone and drops the old set.
    h.MoveTo(b.x + 7.0f, b.y);
    Draw();
    EXPECT_TRUE(w.editor.library.assetDrag);
    EXPECT_EQ(w.editor.library.selected, std::vector<std::string>{"b"});
    const Vector2 favourites = Row(1);
    h.MoveTo(favourites.x, favourites.y);
    Draw();
    // The drop target is the category's row: 1 is "Favoritos", and -1 means that nothing here
    // takes the drop.
    EXPECT_EQ(w.editor.library.dropTarget, 1);
    EXPECT_TRUE(Drawn("b  →  Favoritos"));
    h.Release();
    Draw();
    EXPECT_FALSE(w.editor.library.assetDrag);
    EXPECT_EQ(w.editor.library.favourites, std::vector<std::string>{"b"});
    // rfind with position 0 is a test of the beginning only; whatever follows the sentence is left
    // open.
    EXPECT_EQ(w.editor.status.rfind("1 asset nos favoritos.", 0), 0u) << w.editor.status;
}

TEST_F(LibraryPanelTest, DroppingOnTodosOrRecentesChangesNothing) {
    Draw();
    for (int row : {0, 2}) {
        const Vector2 c = Tile("c");
        h.MoveTo(c.x, c.y);
        Draw();
        h.Press();
        Draw();
        h.MoveTo(c.x + 20.0f, c.y + 3.0f);
        Draw();
        ASSERT_TRUE(w.editor.library.assetDrag);
        const Vector2 target = Row(row);
        h.MoveTo(target.x, target.y);
        Draw();
        EXPECT_EQ(w.editor.library.dropTarget, -1) << row;
        EXPECT_TRUE(Drawn("c")) << row;
        h.Release();
        Draw();
        EXPECT_FALSE(w.editor.library.assetDrag);
        EXPECT_TRUE(w.editor.library.favourites.empty());
    }
}

// Each part of the folder path is drawn as a crumb of its own. The count follows the view: four
// assets in all, one in "natureza/rochas".
TEST_F(LibraryPanelTest, BreadcrumbsCountAndEmptyViews) {
    w.Add({.id = "pedra", .name = "Pedra", .folder = "natureza/rochas"});
    Draw();
    EXPECT_TRUE(Drawn("Conteúdo"));
    EXPECT_TRUE(Drawn("4 assets"));
    w.editor.SelectCategory(w.assets(), "natureza/rochas");
    Draw();
    EXPECT_TRUE(Drawn("natureza"));
    EXPECT_TRUE(Drawn("rochas"));
    EXPECT_TRUE(Drawn("1 asset"));
    w.editor.libraryFilters.readyOnly = true;
    Draw();
    // The count stays 1 because the entry is loaded and passes; the added text says only that a
    // filter is on.
    EXPECT_TRUE(Drawn("1 asset · filtros ligados"));
    w.editor.libraryFilters.readyOnly = false;

    w.editor.library.category = 1;
    Draw();
    EXPECT_TRUE(Drawn("Nenhum favorito ainda."));
    // "Favoritos" is empty with or without the filter. The message changes because a filter is on,
    // not because that filter removed something.
    w.editor.libraryFilters.readyOnly = true;
    w.assets().entries[0].loaded = false;  // nothing passes in "Favoritos" either way
    Draw();
    EXPECT_TRUE(Drawn("Nenhum asset passa nos filtros."));
}

// The button is there for an entry outside a package too, but pressing it only explains the
// refusal; no request for the asset studio is left behind.
TEST_F(LibraryPanelTest, AGameAssetDoesNotOpenInTheAssetStudio) {
    w.Add({.id = "muro", .name = "Muro", .folder = "Objetos", .package = false});
    w.editor.library.currentAsset = "muro";
    Draw();
    EXPECT_TRUE(Drawn("Visualizar"));
    ClickNote("Abrir no editor de assets");
    EXPECT_EQ(w.editor.status,
              "Muro vem do jogo, e não de um pacote da biblioteca: o Editor de assets não o "
              "abre.");
    EXPECT_FALSE(w.editor.assetStudioRequest);
}

TEST_F(LibraryPanelTest, SelectionBarSelectsAllArmsTheRecycleAndClears) {
    w.editor.library.selected = {"a", "b"};
    w.editor.librarySelecting = true;
    Draw();
    EXPECT_TRUE(Drawn("2 selecionados"));
    EXPECT_TRUE(Drawn("Lixeira"));
    ClickNote("Selecionar todos");
    // The set grows to the whole view, in the order of the view.
    EXPECT_EQ(w.editor.library.selected, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(w.editor.status, "3 assets desta vista selecionados.");
    // The first press only arms the action. A time of 0 or more in recycleConfirmTime means armed,
    // a negative one means not armed, and the button's text changes in the next frame.
    ClickNote("Lixeira");
    EXPECT_EQ(w.editor.status, RecycleArmText(3, 0));
    EXPECT_GE(w.editor.library.recycleConfirmTime, 0.0);
    Draw();
    EXPECT_TRUE(Drawn("Confirmar: mandar para a Lixeira"));
    // Clearing must disarm the recycle too, or a confirmation would outlive the selection it was
    // asked for.
    ClickNote("Limpar a seleção");
    EXPECT_TRUE(w.editor.library.selected.empty());
    EXPECT_FALSE(w.editor.librarySelecting);
    EXPECT_LT(w.editor.library.recycleConfirmTime, 0.0);
}

}  // namespace
}  // namespace quorin::editor
