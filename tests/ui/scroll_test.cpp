// Scroll areas, visible rows, progress bars and splitter handles, frame by
// frame over the recording painter.
#include "ui/scroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/ui/ui_test_support.h"

namespace {

using namespace quorin::editor;
using quorin::editor::test::DrawCall;
using quorin::editor::test::UiHarness;

TEST(VisibleRows, FirstAndLastRowSeenFromAnOffset) {
    struct Case {
        float offset, view, row;
        int count, first, last;
    } cases[] = {
        {0.0f, 100.0f, 20.0f, 10, 0, 5},           // the row cut at the bottom counts
        {30.0f, 40.0f, 20.0f, 10, 1, 3},           // a span in the middle
        {500.0f, 100.0f, 20.0f, 10, 9, 9},         // past the end: the last row only
        {-50.0f, 40.0f, 20.0f, 10, 0, 0},          // before the start
        {0.0f, 100.0f, 20.0f, 0, 0, -1},           // no rows
        {0.0f, 100.0f, 0.0f, 10, 0, -1},           // no row height
        {1e30f, 100.0f, 20.0f, 10, 9, 9},          // a huge offset does not overflow
        {std::nanf(""), 100.0f, 20.0f, 10, 0, 0},  // not a number: the top
    };
    for (const Case& c : cases) {
        const auto [first, last] = tk::VisibleRows(c.offset, c.view, c.row, c.count);
        EXPECT_EQ(first, c.first) << c.offset;
        EXPECT_EQ(last, c.last) << c.offset;
    }
}

TEST(ScrollTo, BringsASpanIntoViewWithTheLeastMovement) {
    struct Case {
        float top0, top, bottom, view, expected;
    } cases[] = {
        {100.0f, 40.0f, 60.0f, 50.0f, 40.0f},  // above: its top to the top
        {0.0f, 80.0f, 100.0f, 50.0f, 50.0f},   // below: its bottom to the bottom
        {20.0f, 30.0f, 40.0f, 50.0f, 20.0f},   // already seen: stays
        {20.0f, -10.0f, 5.0f, 50.0f, 0.0f},    // never negative
        {-5.0f, 10.0f, 20.0f, 50.0f, 0.0f},    // a negative offset is mended
    };
    for (const Case& c : cases) {
        tk::ScrollState s{c.top0, 0.0f};
        tk::ScrollTo(s, c.top, c.bottom, c.view);
        EXPECT_EQ(s.scrollTop, c.expected) << c.top << ".." << c.bottom;
    }
}

// One scroll area at (10, 10, 200, 100) holding `content` units, with an
// optional nested area at (20, 30, 150, 50) holding `innerContent` units.
void ScrollFrame(UiHarness& h, tk::ScrollState& outer, float content, tk::ScrollState* inner,
                 float innerContent) {
    h.Frame([&](UI& ui) {
        UI area = tk::BeginScroll(ui, outer, 10.0f, 10.0f, 200.0f, 100.0f);
        if (inner != nullptr) {
            UI nested = tk::BeginScroll(area, *inner, 20.0f, 30.0f, 150.0f, 50.0f);
            tk::EndScroll(nested, area, *inner, 20.0f, 30.0f, 150.0f, 50.0f, innerContent);
        }
        tk::EndScroll(area, ui, outer, 10.0f, 10.0f, 200.0f, 100.0f, content);
    });
}

TEST(ScrollArea, ShortContentShowsNoBarAndIgnoresTheWheel) {
    UiHarness h;
    tk::ScrollState s{30.0f, 0.0f};
    h.MoveTo(50.0f, 50.0f);
    h.input.ScrollWheel(-2.0f);
    ScrollFrame(h, s, 80.0f, nullptr, 0.0f);
    EXPECT_EQ(s.scrollTop, 0.0f);
    EXPECT_EQ(s.contentHeight, 80.0f);
    EXPECT_FALSE(h.ui.shared->wheelTaken);
    EXPECT_TRUE(h.painter.Of(DrawCall::FillRoundedRect).empty()) << "no scroll bar";
}

TEST(ScrollArea, WheelScrollsClampsAndShiftsTheContentByWholePixels) {
    UiHarness h(1.5f);
    tk::ScrollState s;
    h.MoveTo(50.0f, 50.0f);
    ScrollFrame(h, s, 300.0f, nullptr, 0.0f);  // learns the content height
    h.input.ScrollWheel(-1.0f);
    ScrollFrame(h, s, 300.0f, nullptr, 0.0f);
    EXPECT_EQ(s.scrollTop, 48.0f);
    EXPECT_TRUE(h.ui.shared->wheelTaken);
    // The bar's thumb: at least 24 high, placed by the offset.
    const auto thumbs = h.painter.Of(DrawCall::FillRoundedRect);
    ASSERT_EQ(thumbs.size(), 1u);
    const float t = std::max(24.0f, 100.0f * 96.0f / 300.0f);
    const float y = 10.0f + 2.0f + 48.0f / 200.0f * (96.0f - t);
    EXPECT_EQ(thumbs[0].rect.y, std::round(y * 1.5f));

    h.input.ScrollWheel(-10.0f);
    ScrollFrame(h, s, 300.0f, nullptr, 0.0f);
    EXPECT_EQ(s.scrollTop, 200.0f) << "clamped to content - view";

    UI inner = tk::BeginScroll(h.ui, s, 10.0f, 10.0f, 200.0f, 100.0f);
    EXPECT_EQ(inner.offset.y, h.ui.offset.y - 300.0f);  // 200 units at scale 1.5
    inner.PopClip();
    s.contentHeight = 50.0f;  // the content shrank: the next begin clamps the offset
    UI again = tk::BeginScroll(h.ui, s, 10.0f, 10.0f, 200.0f, 100.0f);
    EXPECT_EQ(s.scrollTop, 0.0f);
    again.PopClip();
    s.contentHeight = 300.0f;
    s.scrollTop = std::nanf("");  // a broken saved offset starts at the top
    UI broken = tk::BeginScroll(h.ui, s, 10.0f, 10.0f, 200.0f, 100.0f);
    EXPECT_EQ(s.scrollTop, 0.0f);
    EXPECT_EQ(broken.offset.y, h.ui.offset.y);
    broken.PopClip();
}

TEST(ScrollArea, OnlyTheInnermostHoveredAreaTakesTheWheel) {
    UiHarness h;
    tk::ScrollState outer;
    tk::ScrollState inner;
    h.MoveTo(40.0f, 45.0f);  // inside both areas
    ScrollFrame(h, outer, 400.0f, &inner, 200.0f);
    h.input.ScrollWheel(-1.0f);
    ScrollFrame(h, outer, 400.0f, &inner, 200.0f);
    EXPECT_EQ(inner.scrollTop, 48.0f);
    EXPECT_EQ(outer.scrollTop, 0.0f);

    h.MoveTo(180.0f, 100.0f);  // inside the outer area only
    h.input.ScrollWheel(-1.0f);
    ScrollFrame(h, outer, 400.0f, &inner, 200.0f);
    EXPECT_EQ(inner.scrollTop, 48.0f);
    EXPECT_EQ(outer.scrollTop, 48.0f);
}

TEST(Progress, FullFractionFillsTheTrackAndIndeterminateKeepsRedrawing) {
    UiHarness h;
    h.Frame([](UI& ui) { tk::Progress(ui, 10.0f, 10.0f, 200.0f, 8.0f, 1.7f); });
    const auto bars = h.painter.Fills(tk::Accent);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].width, 200.0f);
    EXPECT_EQ(h.router().wakeAt, 0.0);

    h.clock.now = 2.05;
    h.Frame([](UI& ui) { tk::Progress(ui, 10.0f, 10.0f, 200.0f, 8.0f, -1.0f); });
    EXPECT_DOUBLE_EQ(h.router().wakeAt, 2.1);
    // Time counts in steps of 0.1 s: at 2.0 s the phase is 0.25 of 1.6 s, so the
    // 60-unit segment starts at 10 - 60 + 260 * 0.25.
    const auto sweep = h.painter.Fills(tk::Accent);
    ASSERT_EQ(sweep.size(), 1u);
    EXPECT_EQ(sweep[0].x, 15.0f);
    EXPECT_EQ(sweep[0].width, 60.0f);
    // A redraw already asked for earlier is kept.
    h.router().wakeAt = 2.07;
    h.Frame([](UI& ui) { tk::Progress(ui, 10.0f, 10.0f, 200.0f, 8.0f, -1.0f); });
    EXPECT_DOUBLE_EQ(h.router().wakeAt, 2.07);
}

TEST(SplitterHandle, HoldsTheDragUntilReleaseAndIsDrawnInAccentThatFrame) {
    UiHarness h;
    bool dragged = false;
    auto frame = [&] {
        h.Frame([&](UI& ui) {
            dragged = tk::SplitterHandle(ui, 42, 100.0f, 0.0f, 6.0f, 300.0f, false);
        });
    };
    h.MoveTo(50.0f, 50.0f);
    frame();
    EXPECT_FALSE(dragged);
    EXPECT_TRUE(h.painter.calls.empty()) << "not drawn while neither hovered nor dragged";

    h.MoveTo(102.0f, 50.0f);
    h.Press();
    frame();
    EXPECT_TRUE(dragged);
    EXPECT_EQ(h.router().dragId, 42u);
    EXPECT_EQ(h.input.CursorShapeRequested(), tk::kCursorResizeEW);

    h.MoveTo(160.0f, 50.0f);  // away from the handle, still held
    frame();
    EXPECT_TRUE(dragged);
    EXPECT_EQ(h.painter.Fills(tk::Accent).size(), 1u);

    h.Release();
    frame();
    EXPECT_FALSE(dragged);
    EXPECT_EQ(h.router().dragId, 0u);
    EXPECT_EQ(h.painter.Fills(tk::Accent).size(), 1u) << "released this frame: still Accent";

    // An injected press does not start a drag.
    h.ui.injectedMouseSet = true;
    h.ui.injectedMouse = h.ui.P(102.0f, 50.0f);
    h.ui.injectedLeft = true;
    frame();
    EXPECT_FALSE(dragged);
    EXPECT_EQ(h.painter.Fills(tk::HoverBg).size(), 1u);
}

}  // namespace
