// 2D shapes drawn through the shared batch on a real OpenGL context: the
// vertex streams they leave in the batch, and the pixels they cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/render/picture_copies.h"
#include "core/render/render2d.h"
#include "core/render/text.h"
#include "core/rhi/api.h"
#include "core/rhi/immediate.h"
#include "tests/core/render/gl_support.h"

using namespace quorin::core::render2d;
using quorin::core::rhi::Immediate;
using quorin::core::rhi::Shapes;
using render_test::Canvas;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

const Color kRed{255, 0, 0, 255};

bool Lit(Color c) { return c.r > 127 || c.g > 127 || c.b > 127; }

int CountLit(const Canvas& canvas) {
    int n = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) n += Lit(canvas.At(x, y)) ? 1 : 0;
    return n;
}

struct Vtx {
    float x, y, z, u, v;
};

Vtx VertexAt(int i) {
    const Immediate& b = Shapes();
    return Vtx{b.positions[3 * i], b.positions[3 * i + 1], b.positions[3 * i + 2],
               b.texcoords[2 * i], b.texcoords[2 * i + 1]};
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

TEST(ShapeStreams, CornerOrdersTextureCornersAndDepthSteps) {
    REQUIRE_CONTEXT();
    quorin::core::rhi::FlushBatch();
    const ShapesTextureRecord& t = ShapesTexture();
    // The white area inside glyph 127's block at (40, 45, 4, 10), one texel in.
    EXPECT_NE(t.texture, 0u);
    EXPECT_FLOAT_EQ(t.u0 * 128, 41);
    EXPECT_FLOAT_EQ(t.v0 * 128, 46);
    EXPECT_FLOAT_EQ(t.u1 * 128, 43);
    EXPECT_FLOAT_EQ(t.v1 * 128, 54);

    Immediate& b = Shapes();
    FillRect(Rectangle{2, 3, 10, 20}, kRed);
    ASSERT_EQ(b.vertexCounter, 4);
    EXPECT_EQ(b.CurrentRun().texture, t.texture);
    const Vtx expected[4] = {{2, 3, -1, t.u0, t.v0},
                             {2, 23, -1, t.u0, t.v1},
                             {12, 23, -1, t.u1, t.v1},
                             {12, 3, -1, t.u1, t.v0}};
    for (int i = 0; i < 4; ++i) {
        const Vtx v = VertexAt(i);
        EXPECT_FLOAT_EQ(v.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v.y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(v.z, expected[i].z) << i;
        EXPECT_FLOAT_EQ(v.u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(v.v, expected[i].v) << i;
    }

    // Every shape moves the depth on by exactly one step, whatever it emits.
    auto stepsOnce = [&](auto draw, int vertices, const char* what) {
        const float before = BatchDepth();
        const int count = b.vertexCounter;
        draw();
        EXPECT_EQ(BatchDepth(), before + kDepthStep) << what;
        EXPECT_EQ(b.vertexCounter - count, vertices) << what;
    };
    stepsOnce([] { FillTriangle({0, 0}, {0, 5}, {5, 5}, kRed); }, 4, "triangle");
    stepsOnce([] { FillCircle({10, 10}, 3, kRed); }, 18 * 4, "circle of 36 segments");
    stepsOnce([] { FillRoundedRect({0, 0, 0.5f, 10}, 0.5f, 0, kRed); }, 4, "narrow rounded");
    stepsOnce([] { FillRoundedRect({0, 0, 20, 10}, 0, 0, kRed); }, 4, "roundness 0");
    stepsOnce([] { FillGradient({0, 0, 4, 4}, kRed, kRed, kRed, kRed); }, 4, "gradient");
    stepsOnce([] { FillRing({10, 10}, 4, 2, 0, 90, 3, kRed); }, 12, "ring of 3 segments");
    stepsOnce(
        [] {
            FillRing({10, 10}, 2, 4, 0, 90, 0, kRed);
        },
        4 * ChordSegments(4, 90, 1, 1), "ring by the chord rule");
    stepsOnce([] { StrokeLine({0, 0}, {5, 0}, 2, kRed); }, 6, "line");

    // Nothing drawn: identical points, zero thickness, texture 0, equal angles.
    const float depth = BatchDepth();
    const int count = b.vertexCounter;
    StrokeLine({3, 3}, {3, 3}, 2, kRed);
    StrokeLine({3, 3}, {9, 3}, 0, kRed);
    DrawImage(Texture{}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0}, 0, kRed);
    FillRing({10, 10}, 2, 4, 45, 45, 0, kRed);
    EXPECT_EQ(BatchDepth(), depth);
    EXPECT_EQ(b.vertexCounter, count);
    quorin::core::rhi::FlushBatch();
}

TEST(ShapeStreams, SectorsRoundedOutlinesAndFlips) {
    REQUIRE_CONTEXT();
    quorin::core::rhi::FlushBatch();
    Immediate& b = Shapes();
    // A 90-degree sector at radius 100 with no segment count: the chord rule,
    // as a ring with no hole. Odd counts end with a quad repeating the centre.
    FillRing({50, 50}, 0, 100, 0, 90, 0, kRed);
    const int n = ChordSegments(100, 90, 1, 1);
    EXPECT_EQ(b.vertexCounter, 4 * (n / 2 + n % 2));
    const Vtx centre = VertexAt(0);
    EXPECT_FLOAT_EQ(centre.x, 50);
    EXPECT_FLOAT_EQ(centre.y, 50);
    const Vtx first = VertexAt(3);  // point at the start angle, BL corner
    EXPECT_NEAR(first.x, 150, 1e-3);
    EXPECT_NEAR(first.y, 50, 1e-3);
    quorin::core::rhi::FlushBatch();

    // Thickness 1 outlines with lines only; 1.5 with textured quads.
    StrokeRoundedRect({10, 10, 40, 20}, 0.5f, 4, 1.0f, kRed);
    EXPECT_EQ(b.CurrentRun().mode, Immediate::kLines);
    EXPECT_EQ(b.vertexCounter, (4 * 4 + 4) * 2);
    quorin::core::rhi::FlushBatch();
    StrokeRoundedRect({10, 10, 40, 20}, 0.5f, 4, 1.5f, kRed);
    EXPECT_EQ(b.CurrentRun().mode, Immediate::kQuads);
    EXPECT_EQ(b.vertexCounter, (4 * 4 + 4) * 4);
    quorin::core::rhi::FlushBatch();
    // Roundness above 1 behaves as 1; a zero-sized rectangle draws nothing.
    FillRoundedRect({0, 0, 20, 10}, 1.0f, 6, kRed);
    const int one = b.vertexCounter;
    FillRoundedRect({0, 0, 20, 10}, 3.0f, 6, kRed);
    EXPECT_EQ(b.vertexCounter, 2 * one);
    for (int i = 0; i < one; ++i) {
        EXPECT_EQ(VertexAt(i).x, VertexAt(one + i).x);
        EXPECT_EQ(VertexAt(i).y, VertexAt(one + i).y);
    }
    StrokeRoundedRect({0, 0, 0, 0}, 0.5f, 4, 2, kRed);
    EXPECT_EQ(b.vertexCounter, 2 * one);
    quorin::core::rhi::FlushBatch();

    // A negative source width exchanges the u of the left and right corners.
    const Texture tex{ShapesTexture().texture, 128, 128, 1, 2};
    DrawImage(tex, {32, 0, -32, 64}, {0, 0, 10, 10}, {0, 0}, 0, kRed);
    EXPECT_FLOAT_EQ(VertexAt(0).u, 0.5f);
    EXPECT_FLOAT_EQ(VertexAt(2).u, 0.25f);
    EXPECT_FLOAT_EQ(VertexAt(1).v, 0.5f);
    // Rotated 90 degrees about the destination position: x' = -y, y' = x.
    DrawImage(tex, {0, 0, 8, 8}, {20, 20, 10, 4}, {0, 0}, 90, kRed);
    EXPECT_NEAR(VertexAt(4).x, 20, 1e-4);  // TL
    EXPECT_NEAR(VertexAt(5).x, 16, 1e-4);  // BL: (0, 4) turns to (-4, 0)
    EXPECT_NEAR(VertexAt(7).y, 30, 1e-4);  // TR: (10, 0) turns to (0, 10)
    quorin::core::rhi::FlushBatch();
}

// A glyph's padded quad at one texel to a pixel is laid as the glyph inside
// the padding, texture coordinates moved with it; a quad that is scaled,
// has no padding or is no larger than its padding is laid whole.
TEST(ShapeStreams, AGlyphIsLaidInsideItsPadding) {
    REQUIRE_CONTEXT();
    const Texture atlas{ShapesTexture().texture, 128, 64, 1, 2};
    const struct {
        Rectangle source, dest;
        float padding;
        bool inside;
    } cases[] = {
        {{8, 4, 18, 20}, {30, 40, 18, 20}, 4, true},
        {{0, 0, 11, 9}, {2.5f, 7, 11, 9}, 2, true},
        {{8, 4, 18, 20}, {30, 40, 36, 40}, 4, false},  // twice the size
        {{8, 4, 18, 20}, {30, 40, 18, 20}, 0, false},
        {{8, 4, 8, 8}, {30, 40, 8, 8}, 4, false},  // nothing inside the padding
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.source.width << " x " << c.source.height << " pad " << c.padding);
        quorin::core::rhi::FlushBatch();
        DrawGlyph(atlas, c.source, c.dest, c.padding, kRed);
        ASSERT_EQ(Shapes().vertexCounter, 4);
        const float p = c.inside ? c.padding : 0.0f;
        const Vtx tl = VertexAt(0), br = VertexAt(2);
        EXPECT_FLOAT_EQ(tl.x, c.dest.x + p);
        EXPECT_FLOAT_EQ(tl.y, c.dest.y + p);
        EXPECT_FLOAT_EQ(br.x, c.dest.x + c.dest.width - p);
        EXPECT_FLOAT_EQ(br.y, c.dest.y + c.dest.height - p);
        EXPECT_FLOAT_EQ(tl.u * 128, c.source.x + p);
        EXPECT_FLOAT_EQ(tl.v * 64, c.source.y + p);
        EXPECT_FLOAT_EQ(br.u * 128, c.source.x + c.source.width - p);
        EXPECT_FLOAT_EQ(br.v * 64, c.source.y + c.source.height - p);
    }
    quorin::core::rhi::FlushBatch();
}

// A corner laid alone is the very fan its rounded box lays there, vertex for
// vertex, so the two land on the same pixels; the box's own corner counts
// (the chord rule below four segments, odd counts) included.
TEST(ShapeStreams, ARoundedCornerAloneIsItsBoxsFan) {
    REQUIRE_CONTEXT();
    struct Case {
        Rectangle box;
        float roundness;
        int segments;
    };
    const Case cases[] = {
        {{3, 4, 12, 12}, 1.0f, 6},    // a box of twice the radius
        {{10, 20, 48, 24}, 0.5f, 5},  // corners apart, an odd count
        {{1, 2, 4, 4}, 1.0f, 2},      // few segments: the chord rule's count
        {{5, 5, 18, 18}, 1.0f, 3},    // still too few
        {{7, 9, 24, 24}, 1.0f, 0},    // no count given
    };
    const float starts[4] = {180.0f, 270.0f, 0.0f, 90.0f};
    Immediate& b = Shapes();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.box.width << " x " << c.box.height << ", " << c.segments << " segments");
        quorin::core::rhi::FlushBatch();
        const float r = c.roundness * std::min(c.box.width, c.box.height) / 2.0f;
        const Vector2 centres[4] = {{c.box.x + r, c.box.y + r},
                                    {c.box.x + c.box.width - r, c.box.y + r},
                                    {c.box.x + c.box.width - r, c.box.y + c.box.height - r},
                                    {c.box.x + r, c.box.y + c.box.height - r}};
        FillRoundedRect(c.box, c.roundness, c.segments, kRed);
        const int box = b.vertexCounter;
        // Four fans and the five quads between them.
        ASSERT_EQ((box - 5 * 4) % 4, 0);
        const int fan = (box - 5 * 4) / 4;
        ASSERT_GT(fan, 0);
        for (int k = 0; k < 4; ++k) {
            const float depth = BatchDepth();
            FillRoundedCorner(centres[k], r, starts[k], c.segments, kRed);
            EXPECT_EQ(BatchDepth(), depth + kDepthStep) << k;
            ASSERT_EQ(b.vertexCounter, box + (k + 1) * fan) << k;
            for (int i = 0; i < fan; ++i) {
                const Vtx laid = VertexAt(box + k * fan + i), own = VertexAt(k * fan + i);
                EXPECT_EQ(laid.x, own.x) << k << ": " << i;
                EXPECT_EQ(laid.y, own.y) << k << ": " << i;
                EXPECT_EQ(laid.u, own.u) << k << ": " << i;
                EXPECT_EQ(laid.v, own.v) << k << ": " << i;
            }
        }
    }
    // No radius, nothing laid and no depth step.
    const float depth = BatchDepth();
    const int count = b.vertexCounter;
    FillRoundedCorner({5, 5}, 0.0f, 0.0f, 4, kRed);
    EXPECT_EQ(BatchDepth(), depth);
    EXPECT_EQ(b.vertexCounter, count);
    quorin::core::rhi::FlushBatch();
}

TEST(ShapePixels, RectanglesAndOutlinesCoverExactlyTheirPixels) {
    REQUIRE_CONTEXT();
    Canvas canvas(64, 48);
    FillRect(5, 7, 10, 12, kRed);
    StrokeRect({30, 4, 20, 16}, 3, Color{0, 255, 0, 255});
    StrokeRect({4, 30, 10, 14}, 30, Color{0, 0, 255, 255});  // thickness 5 fills it
    canvas.Read();
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Color c = canvas.At(x, y);
            const bool fill = x >= 5 && x < 15 && y >= 7 && y < 19;
            const bool ring =
                x >= 30 && x < 50 && y >= 4 && y < 20 && !(x >= 33 && x < 47 && y >= 7 && y < 17);
            const bool thick = x >= 4 && x < 14 && y >= 30 && y < 44;
            ASSERT_EQ(c.r > 127, fill) << x << "," << y;
            ASSERT_EQ(c.g > 127, ring) << x << "," << y;
            ASSERT_EQ(c.b > 127, thick) << x << "," << y;
        }
    }
}

TEST(ShapePixels, CirclesRingsLinesAndRoundedCorners) {
    REQUIRE_CONTEXT();
    {
        Canvas canvas(64, 64);
        FillCircle({32, 32}, 20, kRed);
        canvas.Read();
        // A 36-gon of circumradius 20.
        const double area = 18.0 * 400.0 * std::sin(10.0 * 3.14159265 / 180.0);
        EXPECT_NEAR(CountLit(canvas), area, area * 0.02);
        EXPECT_TRUE(Lit(canvas.At(32, 32)));
        EXPECT_FALSE(Lit(canvas.At(32, 10)));
    }
    {
        Canvas canvas(64, 64);
        FillRing({32, 32}, 20, 10, 0, 360, 0, kRed);  // radii the wrong way round
        canvas.Read();
        // A polygon ring of as many segments as the chord rule gives.
        const int n = ChordSegments(20, 360, 1, 4);
        const double area = n * 0.5 * std::sin(2 * 3.14159265 / n) * (400 - 100);
        EXPECT_NEAR(CountLit(canvas), area, area * 0.02);
        EXPECT_FALSE(Lit(canvas.At(32, 32)));
        EXPECT_TRUE(Lit(canvas.At(32 + 15, 32)));
    }
    {
        Canvas canvas(64, 64);
        StrokeLine({8, 32}, {56, 32}, 4, kRed);
        StrokeLine({10, 4}, {10, 24}, 6, kRed);
        canvas.Read();
        int across = 0, along = 0;
        for (int y = 26; y < 40; ++y) across += Lit(canvas.At(30, y)) ? 1 : 0;
        for (int x = 0; x < 64; ++x) along += Lit(canvas.At(x, 31)) ? 1 : 0;
        EXPECT_EQ(across, 4);
        EXPECT_EQ(along, 48);  // square ends, not extended
        int wide = 0;
        for (int x = 0; x < 20; ++x) wide += Lit(canvas.At(x, 14)) ? 1 : 0;
        EXPECT_EQ(wide, 6);
    }
    {
        Canvas canvas(64, 64);
        FillRoundedRect({4, 4, 56, 40}, 0.5f, 0, kRed);
        canvas.Read();
        // Corners of radius 10 as fans of the chord rule's segment count.
        const double r = 10.0;
        const int n = ChordSegments(10, 90, 4, 4);
        const double corner = n * 0.5 * r * r * std::sin(3.14159265 / 2 / n);
        const double area = 56.0 * 40.0 - 4 * r * r + 4 * corner;
        EXPECT_NEAR(CountLit(canvas), area, 12);
        EXPECT_FALSE(Lit(canvas.At(4, 4)));
        EXPECT_TRUE(Lit(canvas.At(14, 4)));
        EXPECT_TRUE(Lit(canvas.At(32, 24)));
    }
}

TEST(ShapePixels, GradientsImagesAndClips) {
    REQUIRE_CONTEXT();
    {
        Canvas canvas(16, 64);
        FillVerticalGradient(0, 0, 16, 64, Color{0, 0, 0, 255}, Color{255, 255, 255, 255});
        canvas.Read();
        for (int y = 0; y < 64; ++y) {
            EXPECT_NEAR(canvas.At(8, y).r, 255.0 * (y + 0.5) / 64.0, 3.0) << y;
        }
    }
    {
        // A 2 x 1 texture, red then green, drawn mirrored: green on the left.
        Image img;
        unsigned char px[8] = {255, 0, 0, 255, 0, 255, 0, 255};
        img.data = px;
        img.width = 2;
        img.height = 1;
        img.mipmaps = 1;
        img.format = 7;
        const Texture tex = quorin::core::rhi::CreateTexture(img);
        Canvas canvas(32, 16);
        DrawImage(tex, {0, 0, -2, 1}, {0, 0, 32, 16}, {0, 0}, 0, Color{255, 255, 255, 255});
        canvas.Read();
        EXPECT_GT(canvas.At(4, 8).g, 200);
        EXPECT_LT(canvas.At(4, 8).r, 50);
        EXPECT_GT(canvas.At(28, 8).r, 200);
        quorin::core::rhi::DestroyTexture(tex.id);
    }
    {
        // Only the clip box is painted; the clip is given with a top-left origin.
        Canvas canvas(64, 48);
        BeginClip(10, 6, 20, 12);
        FillRect(0, 0, 64, 48, kRed);
        EndClip();
        FillRect(40, 40, 4, 4, Color{0, 255, 0, 255});  // after the clip ends
        canvas.Read();
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 6 && y < 18;
                ASSERT_EQ(canvas.At(x, y).r > 127, inside) << x << "," << y;
            }
        }
        EXPECT_GT(canvas.At(41, 41).g, 200);
    }
}

namespace {

// A `w` x `h` picture without see-through texels, every texel a different
// mix, so that any change of sampling shows in the pixels.
Texture OpaquePicture(int w, int h, bool mipmapped) {
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<unsigned char>(x * 255 / w);
            p[1] = static_cast<unsigned char>((y * 37 + x * 11) % 256);
            p[2] = static_cast<unsigned char>((x * y) % 256);
            p[3] = 255;
        }
    Image img;
    img.data = px.data();
    img.width = w;
    img.height = h;
    img.mipmaps = 1;
    img.format = 7;
    Texture tex = quorin::core::rhi::CreateTexture(img);
    if (mipmapped) {
        quorin::core::rhi::GenerateMipmaps(tex);
        quorin::core::rhi::SetFilter(tex, quorin::core::rhi::Filter::Trilinear);
    }
    return tex;
}

bool SameColour(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

TEST(ShapePixels, OpaqueShapesLayWhatBlendingThemLays) {
    REQUIRE_CONTEXT();
    namespace rhi = quorin::core::rhi;
    const Color opaque{30, 200, 90, 255};
    const Color half{250, 10, 10, 128};
    {
        Canvas canvas(48, 16, Color{0, 0, 255, 255});
        Immediate& b = Shapes();
        FillRect(Rectangle{0, 0, 32, 16}, half);
        FillRect(Rectangle{8, 0, 32, 16}, opaque);
        // Same texture and mode, yet the see-through box after it is a run of
        // its own, drawn blended.
        FillRect(Rectangle{24, 0, 24, 16}, half);
        ASSERT_EQ(b.runCounter, 3);
        EXPECT_FALSE(b.runs[0].opaque);
        EXPECT_TRUE(b.runs[1].opaque);
        EXPECT_FALSE(b.runs[2].opaque);
        EXPECT_EQ(b.runs[1].texture, b.runs[2].texture);
        canvas.Read();
        const auto blended = [](Color under, Color over, int channel) {
            const int u = channel == 0 ? under.r : channel == 1 ? under.g : under.b;
            const int o = channel == 0 ? over.r : channel == 1 ? over.g : over.b;
            return (o * over.a + u * (255 - over.a)) / 255.0;
        };
        const Color left = canvas.At(4, 8), middle = canvas.At(16, 8), right = canvas.At(30, 8);
        EXPECT_TRUE(SameColour(middle, opaque)) << int(middle.r) << " " << int(middle.a);
        const Color blue{0, 0, 255, 255};
        for (int c = 0; c < 3; ++c) {
            const int l = c == 0 ? left.r : c == 1 ? left.g : left.b;
            const int r = c == 0 ? right.r : c == 1 ? right.g : right.b;
            EXPECT_NEAR(l, blended(blue, half, c), 1.0) << c;
            EXPECT_NEAR(r, blended(opaque, half, c), 1.0) << c;
        }
    }
    {
        // Under another blend mode an opaque colour is blended all the same:
        // added, here, to what lies under it.
        Canvas canvas(16, 16, Color{100, 0, 0, 255});
        rhi::BeginBlend(rhi::Blend::AddColors);
        FillRect(Rectangle{0, 0, 16, 16}, Color{0, 80, 0, 255});
        rhi::EndBlend();
        canvas.Read();
        EXPECT_EQ(canvas.At(8, 8).r, 100);
        EXPECT_EQ(canvas.At(8, 8).g, 80);
    }
    {
        // An opaque picture's trilinear samples, with and without blending.
        const Texture tex = OpaquePicture(64, 36, true);
        const Rectangle source{3, 2, 58, 33};
        const Rectangle dest{1.5f, 2.25f, 29.0f, 17.0f};
        Canvas plain(32, 24, Color{9, 9, 9, 255});
        DrawImage(tex, source, dest, {0, 0}, 0, Color{255, 255, 255, 255});
        plain.Read();
        Canvas opaqueDraw(32, 24, Color{200, 9, 9, 255});
        DrawOpaqueImage(tex, source, dest, Color{255, 255, 255, 255});
        EXPECT_TRUE(Shapes().CurrentRun().opaque);
        opaqueDraw.Read();
        int differing = 0, covered = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= 2 && x < 30 && y >= 3 && y < 19;
                covered += inside ? 1 : 0;
                if (inside && !SameColour(plain.At(x, y), opaqueDraw.At(x, y))) ++differing;
            }
        EXPECT_EQ(differing, 0) << "of " << covered;
        // A see-through tint keeps blending.
        Canvas tinted(8, 8);
        DrawOpaqueImage(tex, source, {0, 0, 8, 8}, Color{255, 255, 255, 200});
        EXPECT_FALSE(Shapes().CurrentRun().opaque);
        tinted.Read();
        rhi::DestroyTexture(tex.id);
    }
}

// Pictures kept at their drawn size lay, frame after frame, the pixels the
// direct draw lays, and only where the copy is those pixels.
TEST(PicturePixels, KeptCopiesLayTheDirectDrawsPixelsAtTheirPlaceOnly) {
    REQUIRE_CONTEXT();
    namespace rhi = quorin::core::rhi;
    const Texture tex = OpaquePicture(160, 90, true);
    const Color white{255, 255, 255, 255};
    const Rectangle source{10, 5, 140, 80};
    const Rectangle place{5, 7, 40, 23};
    // The window's own pixels of `draw`, over a clear colour of `clear`.
    const auto screen = [](Color clear, const auto& draw) {
        rhi::ClearTarget(clear);
        draw();
        rhi::FlushBatch();
        return rhi::ReadScreen(64, 64);
    };
    const auto pixel = [](const Image& image, int x, int y) {
        const auto* p = static_cast<const unsigned char*>(image.data) +
                        (static_cast<std::size_t>(y) * image.width + x) * 4;
        return Color{p[0], p[1], p[2], p[3]};
    };
    const auto differing = [&](const Image& a, const Image& b, Rectangle box) {
        int n = 0;
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x)
                n += SameColour(pixel(a, x, y), pixel(b, x, y)) ? 0 : 1;
        return n;
    };
    Image direct = screen(Color{0, 0, 0, 255}, [&] { DrawOpaqueImage(tex, source, place, white); });

    PictureCopies copies;
    // The first draw at a place samples the picture and keeps nothing (a
    // scrolling list meets a new place every frame); the second samples it
    // again and keeps what it laid.
    Image first = screen(Color{0, 0, 0, 255}, [&] {
        copies.Draw(tex, source, place, white);
        EXPECT_EQ(copies.Kept(), 0);
        EXPECT_EQ(Shapes().CurrentRun().texture, tex.id);
        EXPECT_FALSE(Shapes().CurrentRun().copy);
    });
    EXPECT_EQ(differing(direct, first, place), 0);
    Image again = screen(Color{0, 0, 0, 255}, [&] {
        copies.Draw(tex, source, place, white);
        EXPECT_EQ(copies.Kept(), 1);
    });
    EXPECT_EQ(differing(direct, again, place), 0);
    // The third lays the copy, one texel to a pixel, over another colour.
    Image second = screen(Color{0, 90, 0, 255}, [&] {
        copies.Draw(tex, source, place, white);
        EXPECT_NE(Shapes().CurrentRun().texture, tex.id);
        EXPECT_TRUE(Shapes().CurrentRun().opaque);
        EXPECT_TRUE(Shapes().CurrentRun().copy);
    });
    EXPECT_EQ(copies.Kept(), 1);
    EXPECT_EQ(differing(direct, second, place), 0);
    EXPECT_EQ(pixel(second, place.x - 1, place.y).g, 90);
    EXPECT_EQ(pixel(second, place.x + place.width, place.y).g, 90);
    EXPECT_EQ(pixel(second, place.x, place.y + place.height).g, 90);

    // Elsewhere, or with another part or tint, the picture itself is drawn.
    struct Case {
        const char* what;
        Rectangle source, dest;
        Color tint;
        bool kept;
    };
    const Case cases[] = {
        {"moved by whole pixels", source, {6, 9, 40, 23}, white, true},
        {"at half a pixel", source, {5.5f, 7, 40, 23}, white, false},
        {"another size", source, {5, 7, 41, 23}, white, true},
        {"another part", {0, 0, 140, 80}, place, white, true},
        {"another tint", source, place, Color{250, 255, 255, 255}, true},
        {"see-through tint", source, place, Color{255, 255, 255, 100}, false},
        {"past the window", source, {40, 50, 40, 23}, white, false},
    };
    const Rectangle window{0, 0, 64, 64};
    for (const Case& c : cases) {
        const int before = copies.Kept();
        Image reference =
            screen(Color{0, 0, 0, 255}, [&] { DrawOpaqueImage(tex, c.source, c.dest, c.tint); });
        // Three times: the second draw keeps the place or not, the third lays the copy.
        for (int round = 0; round < 3; ++round) {
            Image laid = screen(Color{0, 0, 0, 255}, [&] {
                copies.Draw(tex, c.source, c.dest, c.tint);
                // Drawn directly, nothing was read back: the quad still waits.
                if (!c.kept) EXPECT_EQ(Shapes().CurrentRun().texture, tex.id) << c.what;
            });
            EXPECT_EQ(differing(reference, laid, window), 0) << c.what << " " << round;
            quorin::core::FreeImage(laid);
        }
        EXPECT_EQ(copies.Kept(), before + (c.kept ? 1 : 0)) << c.what;
        quorin::core::FreeImage(reference);
    }
    // A list scrolling by whole pixels comes to a new place every frame: each
    // is drawn directly and nothing is read back.
    {
        const int before = copies.Kept();
        for (int step = 1; step <= 6; ++step) {
            rhi::ClearTarget(Color{0, 0, 0, 255});
            copies.Draw(tex, source, {3, 30.0f - static_cast<float>(step), 40, 23}, white);
            EXPECT_EQ(Shapes().CurrentRun().texture, tex.id) << step;
            rhi::FlushBatch();
        }
        EXPECT_EQ(copies.Kept(), before);
    }
    // A place the scissor cuts is not kept: the pixels outside it were never laid.
    {
        const int before = copies.Kept();
        rhi::ClearTarget(Color{0, 0, 0, 255});
        for (int round = 0; round < 2; ++round) {
            BeginClip(0, 0, 20, 20);
            copies.Draw(tex, source, {2, 3, 30, 12}, white);
            EndClip();
        }
        EXPECT_EQ(copies.Kept(), before);
        for (int round = 0; round < 2; ++round) {
            BeginClip(0, 0, 40, 40);
            copies.Draw(tex, source, {2, 3, 30, 12}, white);
            EndClip();
        }
        EXPECT_EQ(copies.Kept(), before + 1);
    }
    // Nor is one in a render target.
    {
        const int before = copies.Kept();
        Canvas canvas(64, 64);
        copies.Draw(tex, source, place, white);
        copies.Draw(tex, source, place, white);
        canvas.Read();
        EXPECT_EQ(copies.Kept(), before);
    }
    copies.Release();
    EXPECT_EQ(copies.Kept(), 0);
    for (Image* image : {&direct, &first, &again, &second}) quorin::core::FreeImage(*image);
    rhi::DestroyTexture(tex.id);
}
