#include "core/rhi/plant_cards.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {
namespace {

const Color kClear{0, 0, 0, 0};
const Color kLeaf{20, 160, 40, 255};

// A transparent sheet with opaque blocks given as inclusive pixel bounds.
struct Block {
    int x0, y0, x1, y1;
};
Image Sheet(int width, int height, const std::vector<Block>& blocks, Color ink = kLeaf) {
    Image sheet = SolidImage(width, height, kClear);
    for (const Block& b : blocks) {
        FillImageRect(
            &sheet,
            Rectangle{float(b.x0), float(b.y0), float(b.x1 - b.x0 + 1), float(b.y1 - b.y0 + 1)},
            ink);
    }
    return sheet;
}

// Cards back in pixel bounds (exact for these sheet sizes), easy to compare.
std::vector<Block> Bounds(const std::vector<PlantCard>& cards, int width, int height) {
    std::vector<Block> out;
    for (const PlantCard& c : cards) {
        out.push_back(Block{int(c.left * float(width) + 0.5f), int(c.top * float(height) + 0.5f),
                            int(c.right * float(width) + 0.5f) - 1,
                            int(c.bottom * float(height) + 0.5f) - 1});
    }
    return out;
}

std::string Text(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& b : blocks)
        out += std::to_string(b.x0) + "," + std::to_string(b.y0) + "-" + std::to_string(b.x1) +
               "," + std::to_string(b.y1) + " ";
    return out;
}

TEST(PlantCards, WholeSheetsAndTwoPlants) {
    Image full = SolidImage(64, 64, kLeaf);
    const auto one = FindPlantCards(full);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].left, 0.0f);
    EXPECT_EQ(one[0].bottom, 1.0f);
    FreeImage(full);

    Image empty = SolidImage(64, 64, kClear);
    EXPECT_TRUE(FindPlantCards(empty).empty());
    FreeImage(empty);

    Image two = Sheet(100, 100, {{10, 50, 19, 69}, {60, 5, 69, 24}});
    const auto cards = FindPlantCards(two);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_FLOAT_EQ(cards[0].left, 0.6f);
    EXPECT_FLOAT_EQ(cards[0].top, 0.05f);
    EXPECT_FLOAT_EQ(cards[0].right, 0.7f);
    EXPECT_FLOAT_EQ(cards[0].bottom, 0.25f);
    EXPECT_FLOAT_EQ(cards[1].left, 0.1f);
    EXPECT_FLOAT_EQ(cards[1].top, 0.5f);
    EXPECT_FLOAT_EQ(cards[1].right, 0.2f);
    EXPECT_FLOAT_EQ(cards[1].bottom, 0.7f);
    FreeImage(two);

    Image tiny = SolidImage(1, 5, kLeaf);
    EXPECT_TRUE(FindPlantCards(tiny).empty());
    FreeImage(tiny);
}

// The sheet's pixel aspect travels with every card, exactly 1 for a square
// sheet, so the scatter can give a card from a wide or tall sheet its true width.
TEST(PlantCards, CardsCarryTheSheetsPixelAspect) {
    const struct {
        int width, height;
        bool opaque;
        float aspect;
    } cases[] = {
        {64, 64, false, 1.0f}, {200, 100, false, 2.0f}, {100, 400, false, 0.25f},
        {96, 32, true, 3.0f},  {30, 30, true, 1.0f},
    };
    for (const auto& c : cases) {
        Image sheet = c.opaque ? SolidImage(c.width, c.height, kLeaf)
                               : Sheet(c.width, c.height, {{10, 10, 19, 29}, {30, 5, 39, 9}});
        const std::vector<PlantCard> cards = FindPlantCards(sheet);
        ASSERT_EQ(cards.size(), c.opaque ? 1u : 2u) << c.width << " x " << c.height;
        for (const PlantCard& card : cards) EXPECT_EQ(card.sheetAspect, c.aspect);
        FreeImage(sheet);
    }
}

TEST(PlantCards, ConnectivityAndFilters) {
    const struct {
        const char* what;
        std::vector<Block> blocks;
        std::vector<Block> cards;
    } cases[] = {
        {"corner touch joins", {{2, 2, 6, 6}, {7, 7, 11, 11}}, {{2, 2, 11, 11}}},
        {"one column apart", {{2, 2, 6, 6}, {8, 2, 12, 6}}, {{2, 2, 6, 6}, {8, 2, 12, 6}}},
        {"speck dropped", {{2, 2, 4, 4}, {20, 20, 24, 24}}, {{20, 20, 24, 24}}},
        {"wide streak dropped", {{0, 0, 49, 1}, {20, 20, 24, 24}}, {{20, 20, 24, 24}}},
        {"tall streak dropped", {{0, 2, 0, 41}, {20, 20, 24, 24}}, {{20, 20, 24, 24}}},
        {"aspect 4 kept", {{0, 0, 15, 3}}, {{0, 0, 15, 3}}},
        {"16 texels kept", {{30, 30, 33, 33}}, {{30, 30, 33, 33}}},
    };
    for (const auto& c : cases) {
        Image sheet = Sheet(64, 64, c.blocks);
        EXPECT_EQ(Text(Bounds(FindPlantCards(sheet), 64, 64)), Text(c.cards)) << c.what;
        FreeImage(sheet);
    }

    // Alpha 95 is background, 96 a plant.
    for (unsigned char alpha : {95, 96}) {
        Image sheet = Sheet(16, 16, {{2, 2, 9, 9}}, Color{1, 2, 3, alpha});
        EXPECT_EQ(FindPlantCards(sheet).size(), alpha == 96 ? 1u : 0u);
        FreeImage(sheet);
    }
}

TEST(PlantCards, LargeSheetsRaiseTheMinimumSize) {
    // 600 x 600 = 360,000 texels: islands need 18 texels.
    Image sheet = Sheet(600, 600, {{10, 10, 13, 13}, {100, 100, 105, 102}});
    EXPECT_EQ(Text(Bounds(FindPlantCards(sheet), 600, 600)), Text({{100, 100, 105, 102}}));
    FreeImage(sheet);
}

TEST(PlantCards, AtMostFortyEightKeepingTheLargestThenTheTopMost) {
    // 60 equal 4 x 4 islands in a 10 x 6 grid, plus one larger island at the
    // bottom right that must survive the cut.
    std::vector<Block> blocks;
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 10; ++col)
            blocks.push_back({col * 8, row * 8, col * 8 + 3, row * 8 + 3});
    blocks.push_back({90, 90, 97, 97});
    Image sheet = Sheet(100, 100, blocks);
    const auto found = Bounds(FindPlantCards(sheet), 100, 100);
    ASSERT_EQ(found.size(), 48u);
    // The 47 top-most, left-most equal islands (rows 0..3 and 7 of row 4),
    // then the large one, all in reading order.
    std::vector<Block> expected(blocks.begin(), blocks.begin() + 47);
    expected.push_back(blocks.back());
    EXPECT_EQ(Text(found), Text(expected));
    FreeImage(sheet);
}

TEST(PlantCards, BleedColourSpreadsRingByRing) {
    Image sheet = SolidImage(7, 7, kClear);
    SetImagePixel(&sheet, 3, 3, Color{200, 10, 0, 255});
    Image untouched = CopyImage(sheet);
    BleedColour(untouched, 0);
    EXPECT_EQ(ImageColors(untouched)[0].r, 0);
    FreeImage(untouched);

    BleedColour(sheet, 1);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            const Color c = ImagePixel(sheet, x, y);
            const bool ring = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
            EXPECT_EQ(c.r, ring ? 200 : 0) << x << "," << y;
            EXPECT_EQ(c.a, (x == 3 && y == 3) ? 255 : 0);
        }
    }
    // A new call starts from alpha again (the ring is still transparent), so
    // two rings need two passes in one call: (2, 1) is reached from three
    // first-ring texels, (0, 0) lies three steps out.
    Image twice = SolidImage(7, 7, kClear);
    SetImagePixel(&twice, 3, 3, Color{200, 10, 0, 255});
    BleedColour(twice, 2);
    EXPECT_EQ(ImagePixel(twice, 2, 1).r, 200);
    EXPECT_EQ(ImagePixel(twice, 5, 5).g, 10);
    EXPECT_EQ(ImagePixel(twice, 0, 0).r, 0);
    EXPECT_EQ(ImagePixel(twice, 6, 3).r, 0);
    FreeImage(twice);
    FreeImage(sheet);

    // Two sources: a texel between them takes their mean, truncated.
    Image pair = SolidImage(3, 1, kClear);
    SetImagePixel(&pair, 0, 0, Color{10, 0, 0, 1});
    SetImagePixel(&pair, 2, 0, Color{21, 0, 0, 1});
    BleedColour(pair, 3);
    EXPECT_EQ(ImagePixel(pair, 1, 0).r, 15);
    FreeImage(pair);
}

}  // namespace
}  // namespace quorin::core
