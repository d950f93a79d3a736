// The content panel's geometry and texts: the two layout forms, the
// breadcrumbs and what fits of them, the slider, the thumbnail grid and its
// visited range, the list columns, the empty views, the tooltips, the drag tag
// and the recycle confirmation.

#include "studio/assets/library_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorin::editor {
namespace {

// The form changes at a width of 560. Below it the header is 72 high and there is no side column;
// from it on the header is 36 and the column appears. A name bar adds 36 to the top in both forms,
// as 72 to 108 and 36 to 72 show.
TEST(LibraryLayout, NarrowAndWideForms) {
    struct Case {
        float w;
        bool nameBar;
        bool narrow;
        float header, column, top, left;
    };
    // The column is 172 at 560, 198 at 1100 and 240 at 2000, which fits a share of 0.18 held
    // between 172 and 240. In the wide form the content starts one unit after the column.
    const Case cases[] = {
        {559.0f, false, true, 72.0f, 0.0f, 72.0f, 0.0f},
        {559.0f, true, true, 72.0f, 0.0f, 108.0f, 0.0f},
        {560.0f, false, false, 36.0f, 172.0f, 36.0f, 173.0f},
        {560.0f, true, false, 36.0f, 172.0f, 72.0f, 173.0f},
        {1100.0f, false, false, 36.0f, 198.0f, 36.0f, 199.0f},
        {2000.0f, false, false, 36.0f, 240.0f, 36.0f, 241.0f},
    };
    for (const Case& c : cases) {
        const LibraryLayout l = LayOutLibrary(c.w, 500.0f, c.nameBar);
        EXPECT_EQ(l.narrow, c.narrow) << c.w;
        EXPECT_FLOAT_EQ(l.header, c.header) << c.w;
        EXPECT_FLOAT_EQ(l.columnWidth, c.column) << c.w;
        EXPECT_FLOAT_EQ(l.top, c.top) << c.w;
        EXPECT_FLOAT_EQ(l.left, c.left) << c.w;
        EXPECT_FLOAT_EQ(l.width, c.w - c.left) << c.w;
        // The bottom line takes the last 32 of the 500, and the view is what remains between the
        // top and that line.
        EXPECT_FLOAT_EQ(l.bottomY, 468.0f) << c.w;
        EXPECT_FLOAT_EQ(l.viewHeight, 468.0f - c.top) << c.w;
    }
    // A panel lower than its header keeps the bottom line under the header
    // and a view one unit high.
    const LibraryLayout low = LayOutLibrary(600.0f, 50.0f, true);
    EXPECT_FLOAT_EQ(low.bottomY, 72.0f);
    EXPECT_FLOAT_EQ(low.viewHeight, 1.0f);
    // Ordered comparisons with NaN are false, so a plain threshold or clamp can let it through.
    // The layout has to settle on the narrow form with width 0 and not pass NaN on to the drawing
    // figures.
    const LibraryLayout broken =
        LayOutLibrary(std::numeric_limits<float>::quiet_NaN(), 300.0f, false);
    EXPECT_TRUE(broken.narrow);
    EXPECT_FLOAT_EQ(broken.width, 0.0f);
}

// A folder path gives one crumb per segment, each carrying the path up to itself, so a click on
// "b" can open "a/b". Category -1 marks a crumb that leads to a folder, while a category crumb has
// its number and an empty folder. Category 0 is the root itself, so its trail has a single crumb.
TEST(LibraryLayout, BreadcrumbTrails) {
    const std::vector<Crumb> folder = BreadcrumbTrail(5, "a/b/c");
    // Stops the test on a short trail, because the loop below reads up to index 3.
    ASSERT_EQ(folder.size(), 4u);
    EXPECT_EQ(folder[0].label, "Conteúdo");
    EXPECT_EQ(folder[0].category, 0);
    const char* labels[] = {"a", "b", "c"};
    const char* folders[] = {"a", "a/b", "a/b/c"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(folder[static_cast<std::size_t>(i + 1)].label, labels[i]);
        EXPECT_EQ(folder[static_cast<std::size_t>(i + 1)].folder, folders[i]);
        EXPECT_EQ(folder[static_cast<std::size_t>(i + 1)].category, -1);
    }
    const std::vector<Crumb> favourites = BreadcrumbTrail(1, "Favoritos");
    ASSERT_EQ(favourites.size(), 2u);
    EXPECT_EQ(favourites[1].label, "Favoritos");
    EXPECT_EQ(favourites[1].category, 1);
    EXPECT_TRUE(favourites[1].folder.empty());
    EXPECT_EQ(BreadcrumbTrail(0, "Todos").size(), 1u);
    EXPECT_EQ(BreadcrumbTrail(4, "Casas").size(), 2u);
}

// Limits are inclusive: exactly 242 keeps all four crumbs and exactly 198 still drops only one.
// The last crumb stays even at 10, where it does not fit, so the count never goes beyond three
// here.
TEST(LibraryLayout, CrumbsDropFromTheFrontAndTheLastStays) {
    // Four crumbs of 50 need 200 + 3 × 14 = 242.
    const std::vector<float> needs = {50.0f, 50.0f, 50.0f, 50.0f};
    struct Case {
        float available;
        std::size_t dropped;
    };
    // Dropping one: 150 + 28 + "…" 20 = 198; two: 100 + 14 + 20 = 134; three: 70.
    const Case cases[] = {{242.0f, 0}, {241.0f, 1}, {198.0f, 1}, {197.0f, 2},
                          {134.0f, 2}, {133.0f, 3}, {10.0f, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(CrumbsDropped(needs, c.available, 20.0f), c.dropped) << c.available;
    }
    // A lone crumb wider than its space is kept too. An empty list gives 0, a case to handle apart
    // because an unsigned size less one would wrap.
    EXPECT_EQ(CrumbsDropped({80.0f}, 10.0f, 20.0f), 0u);
    EXPECT_EQ(CrumbsDropped({}, 10.0f, 20.0f), 0u);
}

// The wide form gives the slider 88. Its place follows the same sum as the narrow one: 900 - 64 -
// (88 + 8) = 740.
TEST(LibraryLayout, SizeSliderPlaces) {
    const auto wide = SizeSliderPlace(false, 900.0f, 150.0f);
    EXPECT_FLOAT_EQ(wide.first, 740.0f);
    EXPECT_FLOAT_EQ(wide.second, 88.0f);
    struct Case {
        float w, width;
    };
    // room = (w − 64) − 150 − 40
    const Case cases[] = {{300.0f, 48.0f}, {302.0f, 48.0f}, {330.0f, 76.0f}, {500.0f, 96.0f}};
    // The room is held between 48 and 96: a width of 300 leaves 46 and gets 48, 330 leaves 76 and
    // gets it whole, 500 leaves 246 and gets 96.
    for (const Case& c : cases) {
        const auto place = SizeSliderPlace(true, c.w, 150.0f);
        EXPECT_FLOAT_EQ(place.second, c.width) << c.w;
        // The slider is placed from the right, ending 8 before the 64 kept at the edge, so a
        // narrower slider starts further right.
        EXPECT_FLOAT_EQ(place.first, c.w - 64.0f - (c.width + 8.0f)) << c.w;
    }
}

// Pictures are three quarters as high as the tile is wide, and the tile adds 26 below: 96 gives 72
// and 98.
TEST(LibraryLayout, ThumbnailGrid) {
    EXPECT_FLOAT_EQ(ThumbnailPictureHeight(96.0f), 72.0f);
    EXPECT_FLOAT_EQ(ThumbnailTileHeight(96.0f), 98.0f);
    EXPECT_FLOAT_EQ(ThumbnailPictureHeight(64.0f), 48.0f);
    EXPECT_FLOAT_EQ(ThumbnailTileHeight(64.0f), 74.0f);
    // Three bare tiles of 96 would need 288 and fit in 300, but the spacing around them counts as
    // well, which leaves two.
    EXPECT_EQ(ThumbnailColumns(300.0f, 96.0f), 2);
    EXPECT_EQ(ThumbnailColumns(100.0f, 96.0f), 1);
    // At least one column is given even for zero or NaN, so that a later division by the column
    // count is sound.
    EXPECT_EQ(ThumbnailColumns(0.0f, 96.0f), 1);
    EXPECT_EQ(ThumbnailColumns(std::numeric_limits<float>::quiet_NaN(), 96.0f), 1);
    // Converting a float this large to int is undefined in C++, so the count has to be limited to
    // 4096 before it becomes an int.
    EXPECT_EQ(ThumbnailColumns(1e30f, 64.0f), 4096);
    EXPECT_FLOAT_EQ(ThumbnailContentHeight(0, 2, 96.0f), 0.0f);
    // Five tiles in two columns make three rows. The last row has no gap of 8 after it, and 16 of
    // padding is added, for 326 in all.
    EXPECT_FLOAT_EQ(ThumbnailContentHeight(5, 2, 96.0f), 3.0f * 106.0f - 8.0f + 16.0f);

    // Both ends are inclusive indices. An empty range is 0 to -1, so a loop from first to last
    // does not run and needs no special case.
    struct Case {
        float scroll, view;
        int count;
        int first, last;
    };
    // Tile rows 106 apart, two columns.
    const Case cases[] = {
        {0.0f, 200.0f, 20, 0, 3},     // rows 0..1 (⌊200/106⌋ + 1 rows)
        {120.0f, 200.0f, 20, 2, 7},   // row 1 first, rows to ⌊320/106⌋ + 1 = 4
        {120.0f, 200.0f, 5, 2, 4},    // clamped to the list
        {5000.0f, 200.0f, 5, 0, -1},  // scrolled past the end
        {0.0f, 200.0f, 0, 0, -1},     // no assets
        {-50.0f, 100.0f, 20, 0, 1},   // a negative scroll reads as 0
    };
    for (const Case& c : cases) {
        const auto range = ThumbnailRange(c.scroll, c.view, 96.0f, 2, c.count);
        EXPECT_EQ(range.first, c.first) << c.scroll << " " << c.count;
        EXPECT_EQ(range.second, c.last) << c.scroll << " " << c.count;
    }
}

// The type column appears at exactly 420 and the folder column at some width above that, up to
// 600, so the narrowest rows keep their space for the other columns.
TEST(LibraryLayout, ListColumnsShowByWidth) {
    const ListColumns narrow = LibraryListColumns(10.0f, 419.0f);
    EXPECT_FALSE(narrow.showType);
    EXPECT_FALSE(narrow.showFolder);
    const ListColumns middle = LibraryListColumns(10.0f, 420.0f);
    EXPECT_TRUE(middle.showType);
    EXPECT_FALSE(middle.showFolder);
    // The type column starts at 0.4 of the width from the row's own x, while the state column is
    // measured back from the right edge.
    EXPECT_FLOAT_EQ(middle.typeX, 10.0f + 168.0f);
    EXPECT_FLOAT_EQ(middle.stateX, 10.0f + 420.0f - 130.0f);
    const ListColumns wide = LibraryListColumns(0.0f, 600.0f);
    EXPECT_TRUE(wide.showFolder);
    // This is 0.62 of the 600, which places the folder between the type and the state at 470.
    EXPECT_FLOAT_EQ(wide.folderX, 372.0f);
}

// Active filters win over a search, and a search wins over the category, so the text names the
// condition to undo first. Category 7 has no text of its own and gets the same one as category 0.
TEST(LibraryLayout, EmptyViewsTakeTheFirstCaseThatHolds) {
    struct Case {
        bool filters, searching;
        int category;
        int icon;
        std::string title;
    };
    const Case cases[] = {
        {true, true, 1, 41, "Nenhum asset passa nos filtros."},
        {true, false, 1, 41, "Nenhum asset passa nos filtros."},
        {false, true, 1, 8, "Nenhum asset corresponde à pesquisa."},
        {false, false, 1, 107, "Nenhum favorito ainda."},
        {false, false, 2, 96, "Nenhum asset usado ainda."},
        {false, false, 0, 10, "Nada nesta pasta."},
        {false, false, 7, 10, "Nada nesta pasta."},
    };
    for (const Case& c : cases) {
        const EmptyView v = LibraryEmptyView(c.filters, c.searching, c.category);
        EXPECT_EQ(v.icon, c.icon) << c.title;
        EXPECT_EQ(v.title, c.title);
        // Wrapping the hint in a string compares characters, where comparing two C strings with
        // EXPECT_NE would compare addresses.
        EXPECT_NE(std::string(v.hint), "");
    }
}

// The instructions at the end are the same in each state; a tile that is not ready only gains a
// note in parentheses after its name.
TEST(LibraryLayout, TileTipsAndStateWords) {
    const std::string tail =
        " · clique e depois clique no terreno para colocar; duplo clique abre o visualizador";
    EXPECT_EQ(AssetTileTip("Pedra", TileState::Ready), "Pedra" + tail);
    EXPECT_EQ(AssetTileTip("Pedra", TileState::Loading), "Pedra (carregando o modelo)" + tail);
    EXPECT_EQ(AssetTileTip("Pedra", TileState::Unavailable), "Pedra (indisponível)" + tail);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(TileStateWord(TileState::Ready), "pronto");
    EXPECT_STREQ(TileStateWord(TileState::Loading), "carregando");
    EXPECT_STREQ(TileStateWord(TileState::Unavailable), "indisponível");
}

// The name is used only for a single asset whose name is known; a null name or a count of 3 falls
// back to the number. Target -1 means the pointer is over no destination, so there is no arrow.
// For a folder only the last segment is shown, "natureza/rochas" becoming "rochas".
TEST(LibraryLayout, DragTags) {
    const std::string pedra = "Pedra";
    EXPECT_EQ(DragTagText(&pedra, 1, -1, ""), "Pedra");
    EXPECT_EQ(DragTagText(&pedra, 1, 1, ""), "Pedra  →  Favoritos");
    EXPECT_EQ(DragTagText(nullptr, 1, 4, "natureza/rochas"), "1 assets  →  rochas");
    EXPECT_EQ(DragTagText(&pedra, 3, 4, "casas"), "3 assets  →  casas");
}

TEST(LibraryLayout, RecycleConfirmation) {
    // The name is asked from the same function the code offers instead of being written out, so
    // the expected texts follow whatever it returns.
    const std::string trash = TrashName();
    EXPECT_EQ(RecycleArmText(1, 0),
              "Clique em Confirmar para mandar 1 asset para a " + trash + ".");
    // The part in parentheses is added only when the map holds placements of the assets. Its
    // number is counted apart from the assets, so one asset can have two placements and three
    // assets a single one.
    EXPECT_EQ(RecycleArmText(1, 2), "Clique em Confirmar para mandar 1 asset para a " + trash +
                                        " (2 colocações neste mapa vira marcador de asset "
                                        "ausente).");
    EXPECT_EQ(RecycleArmText(3, 1), "Clique em Confirmar para mandar 3 assets para a " + trash +
                                        " (1 colocação neste mapa vira marcador de asset "
                                        "ausente).");
    // The first argument is when the button was armed and the second is now. Confirmation holds
    // while less than 4 has passed, so exactly 4.0 is already too late.
    EXPECT_TRUE(RecycleArmed(0.0, 3.9));
    EXPECT_FALSE(RecycleArmed(0.0, 4.1));
    EXPECT_FALSE(RecycleArmed(0.0, 4.0));
    // A negative arming time means not armed. Only 1.5 lies between the two values, so the elapsed
    // time alone would wrongly accept it.
    EXPECT_FALSE(RecycleArmed(-1.0, 0.5));
}

}  // namespace
}  // namespace quorin::editor
