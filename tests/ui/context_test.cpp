// The UI context: pixel snapping, half-open hit tests, the injected pointer,
// blocking by higher layers, shapes and the shared clip stack.

#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

using test::DrawCall;
using test::RecordingPainter;
using test::UiHarness;

TEST(UiContext, RectanglesRoundTheirEdgesNotTheirSize) {
    UI ui;
    const Rectangle a = ui.R(0.3f, 0, 0.4f, 10);
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(a.width, 1.0f);
    EXPECT_EQ(ui.R(0.2f, 0, 0.2f, 10).width, 0.0f);
    // Adjacent boxes at a fractional scale share their edge exactly.
    ui.scale = 1.5f;
    ui.offset = {0.25f, 0};
    for (int i = 0; i < 10; ++i) {
        const Rectangle left = ui.R(static_cast<float>(i) * 7.3f, 0, 7.3f, 5);
        const Rectangle right = ui.R(static_cast<float>(i + 1) * 7.3f, 0, 7.3f, 5);
        // Exact equality is meant: both sides are whole pixels. For i = 0 the shared edge is 7.3 *
        // 1.5 + 0.25 = 11.2, which rounds to 11 for either box, so no gap or overlap appears.
        EXPECT_EQ(left.x + left.width, right.x) << i;
    }
    // P scales first and then adds the offset, which is therefore in pixels, and does not round: 2
    // * 1.5 + 0.25.
    EXPECT_FLOAT_EQ(ui.P(2, 4).x, 3.25f);
    // A negative size is clamped to nothing rather than giving a reversed rectangle.
    EXPECT_EQ(ui.R(0, 0, -5, -5).width, 0.0f);
}

TEST(UiContext, HoverIsHalfOpenAndFollowsClipAndInputSwitch) {
    UiHarness h;
    UI& ui = h.ui;
    h.MoveTo(10, 10);
    h.input.NextFrame();
    EXPECT_TRUE(ui.Hover(10, 10, 5, 5)) << "left and top edges are inside";
    EXPECT_FALSE(ui.Hover(0, 0, 10, 20)) << "right edge is outside";
    EXPECT_FALSE(ui.Hover(0, 0, 20, 10)) << "bottom edge is outside";
    EXPECT_FALSE(ui.Hover(0.2f, 0, 0.2f, 10));
    // The input switch and the current clip belong to each UI copy, so changing them here leaves
    // the harness's own UI as it was.
    UI off(ui);
    off.inputEnabled = false;
    EXPECT_FALSE(off.Hover(0, 0, 20, 20));
    UI clipped(ui);
    // The clip is half-open as well: it covers x from 0 up to 10, so the pointer at 10 is just
    // outside it although the 20 x 20 box contains it.
    clipped.PushClip(0, 0, 10, 50);
    EXPECT_FALSE(clipped.Hover(0, 0, 20, 20)) << "pointer outside the clip";
    clipped.PopClip();
    EXPECT_FALSE(clipped.clipping);
}

TEST(UiContext, InjectedPointerReplacesTheDevice) {
    UiHarness h;
    h.MoveTo(200, 200);
    h.Press();
    h.input.NextFrame();  // button held, no longer pressed this frame
    UI ui(h.ui);
    EXPECT_TRUE(ui.LeftDown());
    // An injected click is a press alone, neither held nor released, and it hides the held device
    // button set up above.
    ui.injectedLeft = true;
    ui.injectedMouse = {5, 6};
    EXPECT_EQ(ui.Mouse().x, 5.0f);
    EXPECT_TRUE(ui.LeftPressed());
    EXPECT_FALSE(ui.LeftDown()) << "the physical button is ignored";
    EXPECT_FALSE(ui.LeftReleased());
    EXPECT_TRUE(ui.Hover(0, 0, 10, 10));
    UI wheel(h.ui);
    wheel.injectedWheel = -2;
    EXPECT_EQ(wheel.Wheel(), -2.0f);
    EXPECT_EQ(wheel.Mouse().x, 0.0f) << "a non-zero wheel puts the injected pointer in force";
    // Injection stays with the copy it was set on; the harness's UI still reads the device
    // pointer.
    EXPECT_EQ(h.ui.Mouse().x, 200.0f);
}

TEST(UiContext, HigherLayerBlocksHoverFromTheNextFrame) {
    UiHarness h;
    h.MoveTo(50, 50);
    // The popup is a copy, so its Block reaches the state that the other UI's hover test reads.
    UI popup = h.ui;
    popup.layer = 40;
    bool hoveredFirst = false, hoveredSecond = false, popupHover = false;
    h.Frame([&](UI& ui) {
        hoveredFirst = ui.Hover(0, 0, 100, 100);
        popup.Block(40, 40, 20, 20);
    });
    // Nothing blocks again in this frame: the area recorded in the previous one, 40 to 60 on both
    // axes, still covers the pointer at 50, 50.
    h.Frame([&](UI& ui) {
        hoveredSecond = ui.Hover(0, 0, 100, 100);
        popupHover = popup.Hover(40, 40, 20, 20);
    });
    EXPECT_TRUE(hoveredFirst);
    EXPECT_FALSE(hoveredSecond);
    EXPECT_TRUE(popupHover) << "a layer does not block itself";
}

TEST(UiContext, CopiesShareStateAndScopesSeparateIds) {
    UiHarness h;
    UI copy(h.ui);
    EXPECT_FALSE(copy.owner);
    EXPECT_TRUE(h.ui.owner);
    EXPECT_EQ(copy.shared, h.ui.shared);
    const UI a = h.ui.Scoped("Propriedades");
    const UI b = h.ui.Scoped("Camadas");
    EXPECT_NE(a.idScope, b.idScope);
    // A scope's id is the hash of its name seeded with the parent's scope, so equal names under
    // different parents are hashed from different seeds.
    EXPECT_EQ(a.idScope, HashId("Propriedades", kDefaultIdScope));
}

TEST(UiContext, FrameDrawsAOnePixelBorderOrOnlyTheFill) {
    UiHarness h;
    RecordingPainter& p = h.painter;
    h.ui.Frame(10, 10, 20, 10, 0, tk::Raised, Color{0, 0, 0, 0});
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_TRUE(RecordingPainter::Same(p.calls[0].color, tk::Raised));

    // Under an opaque inside the border is laid as the ring the inside
    // leaves: its four sides, then the inside one pixel in.
    p.Clear();
    h.ui.Frame(10, 10, 20, 10, 0, tk::Raised, tk::ControlBorder);
    ASSERT_EQ(p.calls.size(), 5u);
    float ring = 0.0f;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(RecordingPainter::Same(p.calls[i].color, tk::ControlBorder));
        ring += p.calls[i].rect.width * p.calls[i].rect.height;
    }
    // The areas add up to 200 - 144 = 56 only when the sides do not overlap: two of 20 x 1 and two
    // of 8 x 1. Corners painted twice would give 60.
    EXPECT_EQ(ring, 20.0f * 10.0f - 18.0f * 8.0f);
    EXPECT_EQ(p.calls[4].rect.x, 11.0f);
    EXPECT_EQ(p.calls[4].rect.width, 18.0f);
    // Under a translucent inside the border's whole box shows through.
    p.Clear();
    h.ui.Frame(10, 10, 20, 10, 0, Color{40, 40, 40, 128}, tk::ControlBorder);
    ASSERT_EQ(p.calls.size(), 2u);
    EXPECT_EQ(p.calls[0].rect.width, 20.0f);
    EXPECT_EQ(p.calls[1].rect.x, 11.0f);

    p.Clear();
    // One pixel of border on each side leaves no inside, so the second fill is skipped.
    h.ui.Frame(0, 0, 2, 2, 0, tk::Raised, tk::ControlBorder);
    ASSERT_EQ(p.calls.size(), 1u) << "a 2 x 2 box is all border";
    EXPECT_TRUE(RecordingPainter::Same(p.calls[0].color, tk::ControlBorder));

    p.Clear();
    h.ui.Frame(0, 0, 40, 20, 4, Color{40, 40, 40, 128}, tk::ControlBorder);
    ASSERT_EQ(p.calls.size(), 2u);
    EXPECT_EQ(p.calls[0].kind, DrawCall::FillRoundedRect);
    // Roundness is the radius over half the shorter side: 4 / 10 outside. The inside is one pixel
    // in all round, so its radius is 3 and its height 18, giving 3 / 9.
    EXPECT_FLOAT_EQ(p.calls[0].roundness, 0.4f);
    EXPECT_FLOAT_EQ(p.calls[1].roundness, 6.0f / 18.0f);
    EXPECT_EQ(p.calls[1].segments, 3);
    // Opaque, rounded: the border's corners as quarter fans and its sides,
    // then the same rounded inside.
    p.Clear();
    h.ui.Frame(0, 0, 40, 20, 4, tk::Raised, tk::ControlBorder);
    ASSERT_EQ(p.calls.size(), 9u);
    EXPECT_EQ(p.Of(DrawCall::FillRoundedRect).size(), 1u);
    EXPECT_EQ(p.calls.back().kind, DrawCall::FillRoundedRect);
    EXPECT_FLOAT_EQ(p.calls.back().roundness, 6.0f / 18.0f);
    EXPECT_EQ(p.calls.back().segments, 3);

    p.Clear();
    h.ui.Box(0.2f, 0, 0.2f, 10, tk::Raised);
    EXPECT_TRUE(p.calls.empty()) << "a box rounded to nothing draws nothing";
}

TEST(UiContext, BorderAndRoundedOutlineStayInsideTheBox) {
    UiHarness h;
    RecordingPainter& p = h.painter;
    // The top and bottom strips span the box, the bottom one starting at 6 - 2 = 4. The side
    // strips fill the 2 pixels left between them, so a translucent colour would not double at the
    // corners.
    h.ui.Border(0, 0, 10, 6, tk::Focus, 2);
    ASSERT_EQ(p.calls.size(), 4u);
    EXPECT_EQ(p.calls[1].rect.y, 4.0f);
    EXPECT_EQ(p.calls[2].rect.height, 2.0f);
    EXPECT_EQ(p.calls[3].rect.x, 8.0f);

    p.Clear();
    h.ui.RBorder(0, 0, 40, 20, 6, tk::Focus, 2);
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].kind, DrawCall::StrokeRoundedRect);
    // The outline's rectangle is inset by half the thickness, 1 pixel, and the radius drops from 6
    // to 5 with it: 5 over half of 18.
    EXPECT_FLOAT_EQ(p.calls[0].rect.x, 1.0f);
    EXPECT_FLOAT_EQ(p.calls[0].rect.width, 38.0f);
    EXPECT_FLOAT_EQ(p.calls[0].roundness, 10.0f / 18.0f);
}

TEST(UiContext, NestedClipsIntersectAndPopRestoresTheOuterOne) {
    UiHarness h;
    UI ui(h.ui);
    // Each copy keeps its own current clip but pushes onto one shared stack, so the pops below
    // must run in the reverse order of the pushes.
    ui.PushClip(0, 0, 100, 100);
    UI inner(ui);
    inner.PushClip(50, 50, 100, 100);
    EXPECT_EQ(inner.clip.x, 50.0f);
    EXPECT_EQ(inner.clip.width, 50.0f);
    UI disjoint(inner);
    disjoint.PushClip(200, 0, 10, 10);
    // Clips that do not meet give an empty one, not a negative width, and so the pointer at 205, 5
    // hovers nothing even inside the box asked about.
    EXPECT_EQ(disjoint.clip.width, 0.0f);
    h.MoveTo(205, 5);
    h.input.NextFrame();
    EXPECT_FALSE(disjoint.Hover(200, 0, 10, 10));
    disjoint.PopClip();
    EXPECT_EQ(disjoint.clip.x, 50.0f) << "the outer clip comes back";
    inner.PopClip();
    EXPECT_EQ(inner.clip.width, 100.0f);
    ui.PopClip();
    EXPECT_FALSE(ui.clipping);
    EXPECT_TRUE(h.ui.shared->clips.empty());
    // Three pops record a single EndClip: clipping ends only when the stack empties, while the
    // inner pops go back to the outer clip.
    EXPECT_EQ(h.painter.Of(DrawCall::EndClip).size(), 1u);
}

TEST(UiContext, TipIsStoredOnlyWhenHoveredAndTheLastOneWins) {
    UiHarness h;
    h.MoveTo(5, 5);
    h.Frame([&](UI& ui) {
        ui.Tip("Fora", 50, 50, 10, 10);
        EXPECT_TRUE(ui.shared->router.tipText.empty());
        ui.Tip("Primeira", 0, 0, 10, 10);
        ui.Tip("Segunda", 0, 0, 20, 10);
        EXPECT_EQ(ui.shared->router.tipText, "Segunda");
        // The anchor is replaced together with the text, so the tip is placed by the box of the
        // call that won.
        EXPECT_EQ(ui.shared->router.tipAnchor.width, 20.0f);
    });
}

TEST(UiContext, PaletteHoldsTheThemeColours) {
    EXPECT_TRUE(RecordingPainter::Same(tk::Canvas, Color{16, 16, 20, 255}));
    EXPECT_TRUE(RecordingPainter::Same(tk::Focus, Color{0x38, 0xbd, 0xf8, 255}));
    EXPECT_TRUE(RecordingPainter::Same(tk::AxisZ, Color{0x3f, 0x8f, 0xe8, 255}));
    EXPECT_TRUE(RecordingPainter::Same(tk::HoverBorder, tk::TextDisabled));
}

}  // namespace
}  // namespace quorin::editor
