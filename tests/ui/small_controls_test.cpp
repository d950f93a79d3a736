// Check boxes, toggles, segmented choices, tabs, groups, rows and notices,
// frame by frame.
#include "ui/small_controls.h"

#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

namespace {

using namespace quorin::editor;
using quorin::editor::test::UiHarness;

// Lets the button up in a frame of its own, so that the next press is a new one.
void LetGo(UiHarness& h) {
    h.Release();
    // The empty frame lets the router see the button up. Without it the next press would look like
    // the old one still being held.
    h.Frame([](UI&) {});
}

TEST(Row, ThreeQuickClicksGiveClickDoubleClickClick) {
    UiHarness h;
    std::uint32_t bits = 0;
    // bits is written only in the frame that draws the row; the frame added by LetGo draws nothing
    // and leaves the result to be checked.
    auto frame = [&](std::uint64_t id, float y) {
        h.Frame([&](UI& ui) { bits = tk::Row(ui, id, 0.0f, y, 200.0f, 22.0f, false, false); });
        LetGo(h);
    };
    h.MoveTo(10.0f, 10.0f);
    h.clock.now = 5.0;
    h.Press();
    frame(1, 0.0f);
    EXPECT_EQ(bits, tk::kRowHovered | tk::kRowClicked);
    // 0.3 s after the first click on the same row, so it counts as the second half of a double
    // click.
    h.clock.now = 5.3;
    h.Press();
    frame(1, 0.0f);
    EXPECT_EQ(bits, tk::kRowHovered | tk::kRowClicked | tk::kRowDoubleClicked);
    // Only 0.2 s after the double click, yet a plain click again: a double click uses up both of
    // its clicks, so a third cannot pair with the second.
    h.clock.now = 5.5;
    h.Press();
    frame(1, 0.0f);
    EXPECT_EQ(bits, tk::kRowHovered | tk::kRowClicked) << "the memory restarts after a double";

    // Another row within 0.4 s is a new first click; the same row after 0.4 s too.
    h.clock.now = 5.6;
    h.Press();
    frame(2, 0.0f);
    EXPECT_EQ(bits & tk::kRowDoubleClicked, 0u);
    // The gap to the click at 5.6 is 0.4 s, which is no longer short enough.
    h.clock.now = 6.0;
    h.Press();
    frame(2, 0.0f);
    EXPECT_EQ(bits & tk::kRowDoubleClicked, 0u);

    // Button 1 is pressed directly on the device and is let go the same way below, so that it does
    // not stay down for the last case.
    h.input.PressMouseButton(1);
    frame(2, 0.0f);
    EXPECT_EQ(bits, tk::kRowHovered | tk::kRowRightClicked);
    h.input.ReleaseMouseButton(1);

    h.Press();
    // The row now covers y 100 to 122 while the pointer is still at y = 10, so a press gives
    // neither hover nor click.
    frame(2, 100.0f);  // pointer not over the row
    EXPECT_EQ(bits, 0u);
}

// Three segments share 302 units, about 100 each: x = 150 falls in the middle one and x = 250 in
// the last.
TEST(Segmented, ChangesOnlyToAnotherSegment) {
    UiHarness h;
    int selected = 1;
    bool changed = false;
    const std::vector<std::string> labels = {"Mover", "Girar", "Escala"};
    auto frame = [&](float x) {
        h.MoveTo(x, 10.0f);
        h.Press();
        h.Frame([&](UI& ui) {
            changed = tk::Segmented(ui, labels, selected, 0.0f, 0.0f, 302.0f, 24.0f);
        });
        LetGo(h);
    };
    frame(150.0f);  // the selected middle segment
    EXPECT_FALSE(changed);
    EXPECT_EQ(selected, 1);
    frame(250.0f);
    EXPECT_TRUE(changed);
    EXPECT_EQ(selected, 2);

    // changed is still true from the click before, so the check also proves that an empty list
    // returns false.
    std::vector<std::string> none;
    h.Frame(
        [&](UI& ui) { changed = tk::Segmented(ui, none, selected, 0.0f, 0.0f, 300.0f, 24.0f); });
    EXPECT_FALSE(changed);
    EXPECT_TRUE(h.painter.calls.empty());
}

TEST(Tabs, NarrowStripStopsAndCloseReportsOnlyClosed) {
    UiHarness h;
    const std::vector<std::string> labels = {"Cena", "Ativos", "Terreno", "Scripts"};
    std::vector<Rectangle> rects;
    // rects is refilled by each call with the tabs that were laid out, which is how the test finds
    // where to click.
    tk::TabsResult r;
    h.Frame([&](UI& ui) {
        r = tk::Tabs(ui, labels, 0, 0.0f, 0.0f, 150.0f, 26.0f, tk::TabLook::Recessed, &rects);
    });
    // Stops the test here if too few tabs were laid out, since the lines below index into the
    // list.
    ASSERT_GE(rects.size(), 2u);
    float x = 0.0f;
    for (const Rectangle& t : rects) {
        EXPECT_EQ(t.x, x);
        x += t.width;
    }
    // Tabs stand end to end from 0, so x is now the right end of the last one. Laying out goes on
    // while at least 8 of the 150 units are free, which puts that end at 142 or beyond.
    EXPECT_GE(x, 150.0f - 8.0f) << "stopped only once the next tab would start within 8 units";
    EXPECT_LT(rects.size(), labels.size());
    // The natural width of a tab is its bold label at size 13 plus 24 units.
    const float natural = h.ui.Width("Cena", 13.0f, true) + 24.0f;
    EXPECT_EQ(rects[0].width, natural);

    // The close button of the second tab: the tab reports closed and nothing else.
    h.Frame([&](UI& ui) {
        r = tk::Tabs(ui, labels, 0, 0.0f, 0.0f, 800.0f, 26.0f, tk::TabLook::Underline, &rects,
                     nullptr, true);
    });
    // Copies, because the next call to Tabs overwrites rects.
    const Rectangle second = rects[1];
    const Rectangle third = rects[2];
    // 12 units left of the tab's right edge is on its close button.
    h.MoveTo(second.x + second.width - 12.0f, 13.0f);
    h.Press();
    h.Frame([&](UI& ui) {
        r = tk::Tabs(ui, labels, 0, 0.0f, 0.0f, 800.0f, 26.0f, tk::TabLook::Underline, &rects,
                     nullptr, true);
    });
    EXPECT_EQ(r.closed, 1);
    EXPECT_NE(r.clicked, 1);
    // The closed tab is left out in the very frame of the click, although labels still contains
    // it.
    ASSERT_EQ(rects.size(), labels.size() - 1);
    EXPECT_EQ(rects[1].x, second.x) << "the next tab takes the closed tab's place";
    EXPECT_EQ(rects[1].width, third.width);
    for (const auto& note : h.notes) EXPECT_NE(note.name, "aba:Ativos");
    LetGo(h);

    // Tabs does not change labels, so with nothing closed this time the third tab is back at its
    // first position under index 2. 5 units from its left edge is well away from the close button.
    h.MoveTo(third.x + 5.0f, 13.0f);
    h.Press();
    h.Frame([&](UI& ui) {
        r = tk::Tabs(ui, labels, 0, 0.0f, 0.0f, 800.0f, 26.0f, tk::TabLook::Underline, &rects,
                     nullptr, true);
    });
    EXPECT_EQ(r.clicked, 2);
    EXPECT_EQ(r.closed, -1);
}

// One line gives 30 and three give 62, so each further line adds 16 units.
TEST(Notice, HeightFollowsTheWrappedLines) {
    UiHarness h;
    float one = 0.0f;
    float three = 0.0f;
    h.Frame([&](UI& ui) {
        one = tk::Notice(ui, tk::Tone::Success, "Salvo.", 0.0f, 0.0f, 300.0f);
        three = tk::Notice(ui, tk::Tone::Error, "Uma linha\nOutra linha\nTerceira", 0.0f, 40.0f,
                           300.0f);
    });
    EXPECT_EQ(one, 30.0f);
    EXPECT_EQ(three, 62.0f);
    EXPECT_EQ(tk::ToneIcon(tk::Tone::Warning), 90);
    // Tones outside the enum fall back to a default icon and colour instead of reading past a
    // table.
    EXPECT_EQ(tk::ToneIcon(static_cast<tk::Tone>(7)), 35);
    EXPECT_TRUE(test::RecordingPainter::Same(tk::ToneColor(static_cast<tk::Tone>(-1)), tk::Focus));
    EXPECT_TRUE(test::RecordingPainter::Same(tk::ToneColor(tk::Tone::Error), tk::Error));
}

TEST(Checkbox, ClickTogglesAndADisabledBoxIsNoTabStopAndKeepsItsValue) {
    UiHarness h;
    bool value = false;
    bool toggled = false;
    h.MoveTo(5.0f, 10.0f);
    h.Press();
    h.Frame([&](UI& ui) { toggled = tk::Checkbox(ui, "Grade", value, 0.0f, 0.0f, 120.0f); });
    EXPECT_TRUE(toggled);
    EXPECT_TRUE(value);
    ASSERT_FALSE(h.notes.empty());
    EXPECT_EQ(h.notes.back().name, "Grade");
    LetGo(h);

    // The pointer is still over the box, so only the disabled state can stop this press from
    // toggling it.
    h.Press();
    h.Frame([&](UI& ui) {
        toggled = tk::Checkbox(ui, "Grade", value, 0.0f, 0.0f, 120.0f, false);
        bool on = true;
        tk::Toggle(ui, 5, on, 0.0f, 40.0f, false);
    });
    h.Release();
    EXPECT_FALSE(toggled);
    EXPECT_TRUE(value);
    // A finished frame leaves its focusables in this list. It is empty because neither disabled
    // control registered itself.
    EXPECT_TRUE(h.router().previousFocusables.empty());

    // Space on the focused toggle switches it.
    bool on = false;
    // Gives the focus to the toggle by its id, without Tab. The pointer is at y = 10, away from
    // the toggle at y = 40, so only Space can have switched it.
    h.router().focusId = 5;
    EditorInput space;
    space.pressed = {key::Space};
    h.Frame([&](UI& ui) { toggled = tk::Toggle(ui, 5, on, 0.0f, 40.0f); }, &space);
    EXPECT_TRUE(toggled);
    EXPECT_TRUE(on);
}

TEST(Group, ClickFlipsOpenAndHintReturnsItsHeight) {
    UiHarness h;
    bool open = false;
    bool result = false;
    h.MoveTo(50.0f, 10.0f);
    h.Press();
    // open is changed in place during the press frame, so a caller can draw the contents of the
    // group right away.
    h.Frame([&](UI& ui) { result = tk::Group(ui, "Física", 0.0f, 0.0f, 200.0f, open, "2", 40); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(open);
    ASSERT_FALSE(h.notes.empty());
    EXPECT_EQ(h.notes.back().name, "grupo:Física");

    float height = 0.0f;
    h.Frame(
        [&](UI& ui) { height = tk::Hint(ui, "um\n\ndois", 0.0f, 0.0f, 200.0f, tk::TextMuted); });
    // The blank line between the two words counts as a full line: 3 * 16 = 48.
    EXPECT_EQ(height, 48.0f);
}

}  // namespace
