// Shape pictures: the icon of each shape, glyphs when the icon font has them,
// vector pictures otherwise.
#include "ui/shapes.h"

#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

namespace {

using namespace quorin::editor;
using quorin::editor::test::DrawCall;
using quorin::editor::test::UiHarness;

TEST(ShapeIcon, OnlyShapesOneToTwentyOneHaveAnIcon) {
    EXPECT_EQ(ShapeIcon(Shape::Terrain), 60);
    EXPECT_EQ(ShapeIcon(Shape::Columns), 66);
    for (int s : {0, 22, 25, 26, -3}) EXPECT_EQ(ShapeIcon(static_cast<Shape>(s)), -1) << s;
}

TEST(DrawShape, ValuesOutsideOneToTwentyFiveDrawNothing) {
    UiHarness h;
    h.Frame([](UI& ui) {
        for (int s : {0, 26, -1, 1000}) {
            DrawShape(ui, static_cast<Shape>(s), 50.0f, 50.0f, 24.0f, tk::Text, false);
        }
    });
    EXPECT_TRUE(h.painter.calls.empty());
}

TEST(DrawShape, GlyphWhenTheIconFontHasItElseVectors) {
    UiHarness h;
    const Color c = tk::Text;
    for (int s = 1; s <= 25; ++s) {
        const int icon = ShapeIcon(static_cast<Shape>(s));
        h.Frame(
            [&](UI& ui) { DrawShape(ui, static_cast<Shape>(s), 50.0f, 50.0f, 24.0f, c, false); });
        const bool glyph = icon >= 0 && h.ui.HasIcon(icon);
        EXPECT_EQ(h.painter.GlyphsIn(c), glyph ? 1 : 0) << "shape " << s;
        if (!glyph) {
            EXPECT_FALSE(h.painter.calls.empty()) << "shape " << s;
        }
    }
}

TEST(DrawShape, VectorLinesAreOneUnitWideUpToSizeEleven) {
    UiHarness h(2.0f);
    UI bare;  // no icon font: always the vector picture
    bare.scale = 2.0f;
    h.Frame([&](UI&) { DrawShape(bare, Shape::Grid, 50.0f, 50.0f, 11.0f, tk::Text, false); });
    auto lines = h.painter.Of(DrawCall::StrokeLine);
    ASSERT_EQ(lines.size(), 8u) << "four vertical and four horizontal lines";
    // Width 0.8 t with t = 1 unit, at scale 2: max(1, 1.6) pixels.
    for (const DrawCall& l : lines) EXPECT_FLOAT_EQ(l.thickness, 1.6f);
    EXPECT_FLOAT_EQ(lines[0].points[0].x, 2.0f * (50.0f - 5.5f));

    h.Frame([&](UI&) { DrawShape(bare, Shape::Grid, 50.0f, 50.0f, 22.0f, tk::Text, false); });
    lines = h.painter.Of(DrawCall::StrokeLine);
    ASSERT_EQ(lines.size(), 8u);
    for (const DrawCall& l : lines) EXPECT_FLOAT_EQ(l.thickness, 3.2f) << "t = 22 / 11 = 2 units";

    // The smooth brush is a sine of 12 segments drawn in pixels, then its base line.
    h.Frame([&](UI&) { DrawShape(bare, Shape::Smooth, 50.0f, 50.0f, 24.0f, tk::Text, false); });
    lines = h.painter.Of(DrawCall::StrokeLine);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_FLOAT_EQ(lines[0].points[0].x, 2.0f * 38.0f);
    EXPECT_FLOAT_EQ(lines[11].points[1].x, 2.0f * 62.0f);
    EXPECT_NEAR(lines[2].points[1].y, 2.0f * (50.0f - 0.45f * 12.0f), 1e-3f) << "crest at k = 3";
}

TEST(DrawShape, DropAndPointerTrianglesAreCounterClockwiseOnScreen) {
    UiHarness h;
    UI bare;
    for (Shape s : {Shape::Water, Shape::PlaceWater, Shape::Pointer}) {
        h.Frame([&](UI&) { DrawShape(bare, s, 50.0f, 50.0f, 24.0f, tk::Text, false); });
        const auto tris = h.painter.Of(DrawCall::FillTriangle);
        ASSERT_EQ(tris.size(), 1u);
        const Vector2* p = tris[0].points;
        // With y down, a counter-clockwise turn on screen has a negative cross product.
        const float cross =
            (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
        EXPECT_LT(cross, 0.0f) << static_cast<int>(s);
    }
}

}  // namespace
