// Number fields, sliders and the colour picker with the owner protocol of
// their Widgets record, frame by frame.

#include "ui/number_field.h"

#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

using test::DrawCall;
using test::UiHarness;

// The field spans x 20 to 140 and y 20 to 44, so its middle is (80, 32). The number field tests
// place the pointer relative to these edges.
constexpr float kX = 20, kY = 20, kW = 120, kH = 24;

// Keeps one Widgets record and one value alive across frames, because drag and typing state carry
// over from one Draw to the next. A gesture is therefore a sequence of pointer changes, each
// followed by a Draw that lets the field react. The value starts at 2 in the range 0 to 10 with a
// step of 1.
struct NumberHarness : UiHarness {
    Widgets widgets;
    float value = 2.0f;
    float min = 0.0f, max = 10.0f, step = 1.0f;
    bool changed = false;

    void Draw(const EditorInput* keys = nullptr, bool drawField = true) {
        Frame(
            [&](UI& u) {
                tk::WidgetsFrameStart(u, widgets);
                // With drawField false the && skips the call, so a whole frame passes without the
                // field and changed becomes false.
                changed = drawField && tk::NumberField(u, widgets, 7, value, step, min, max, kX, kY,
                                                       kW, kH, "m", 2, true);
                tk::WidgetsFrameEnd(u, widgets);
            },
            keys);
    }
    // Text and keys arrive in the same frame, and the field applies the characters first: "99"
    // with Enter stores the 99, and "1" with Backspace leaves an empty text.
    void Type(const std::string& text, std::vector<int> pressed = {}) {
        EditorInput in;
        // The cast keeps a byte above 127 from turning into a negative character code where char
        // is signed.
        for (const char c : text) in.characters.push_back(static_cast<unsigned char>(c));
        in.pressed = std::move(pressed);
        Draw(&in);
    }
    void Middle(float dx = 0) { MoveTo(kX + kW / 2 + dx, kY + kH / 2); }
    // A click without travel in the middle: typing mode with the value selected.
    void ClickMiddle() {
        Middle();
        Press();
        Draw();
        // The release needs its own frame: until then the press could still become a drag, so
        // typing starts here and not on the press.
        Release();
        Draw();
    }
};

// Zeros pad up to the precision, a precision of 0 drops the comma as well, and thousands get no
// separator.
TEST(NumberFormat, DecimalCommaAtThePrecision) {
    EXPECT_EQ(tk::FormatNumber(3.14159f, 2), "3,14");
    EXPECT_EQ(tk::FormatNumber(1234.5f, 1), "1234,5");
    EXPECT_EQ(tk::FormatNumber(2.0f, 0), "2");
    EXPECT_EQ(tk::FormatNumber(-0.25f, 3), "-0,250");
}

TEST(NumberField, AClickWithoutTravelStartsTypingAndEnterStoresTheValue) {
    NumberHarness h;
    h.ClickMiddle();
    ASSERT_EQ(h.widgets.typingId, 7);
    EXPECT_TRUE(h.widgets.typingSelectAll);
    EXPECT_EQ(h.widgets.typedText, "2,00");
    EXPECT_EQ(h.widgets.releasedId, 7);
    // The old text is still fully selected, so the first accepted character replaces "2,00"
    // instead of extending it. The value stays untouched until a key commits the text.
    h.Type("3a,5");
    EXPECT_EQ(h.widgets.typedText, "3,5") << "letters never reach the text";
    EXPECT_FALSE(h.changed);
    h.Type("", {key::Enter});
    EXPECT_TRUE(h.changed);
    EXPECT_FLOAT_EQ(h.value, 3.5f);
    EXPECT_EQ(h.widgets.typingId, -1);

    h.ClickMiddle();
    // 99 lies above max, so the commit stores 10.
    h.Type("99", {key::KeypadEnter});
    EXPECT_FLOAT_EQ(h.value, 10.0f) << "clamped to the range";

    h.ClickMiddle();
    h.Type("-", {key::Tab});
    EXPECT_FALSE(h.changed) << "a lone minus sign does not parse";
    EXPECT_FLOAT_EQ(h.value, 10.0f);
    EXPECT_EQ(h.widgets.typingId, -1);

    h.ClickMiddle();
    // The 1 replaces the selected text and Backspace then removes it. In the opposite order a "1"
    // would remain.
    h.Type("1", {key::Backspace});
    EXPECT_EQ(h.widgets.typedText, "");
    // Thirteen digits are sent and the text stops at twelve characters.
    h.Type("1234567890123");
    EXPECT_EQ(h.widgets.typedText.size(), 12u);
    h.Type("", {key::Escape});
    EXPECT_FALSE(h.changed);
    EXPECT_EQ(h.widgets.typingId, -1);
}

// The two ways out differ: a press elsewhere stores the typed text, while a frame without the
// field throws it away.
TEST(NumberField, TypingEndsOnAPressElsewhereOrWhenTheFieldIsNotDrawn) {
    NumberHarness h;
    h.ClickMiddle();
    h.Type("7");
    h.MoveTo(400, 400);
    h.Press();
    h.Draw();
    // The press frame only raises the flag. The field stores the 7 when it is drawn in the
    // following frame, so it has to be drawn once more for the text to count.
    EXPECT_TRUE(h.widgets.commitTyping);
    h.Release();
    h.Draw();
    EXPECT_TRUE(h.changed);
    EXPECT_FLOAT_EQ(h.value, 7.0f);

    h.ClickMiddle();
    h.Type("5");
    h.Draw(nullptr, false);
    EXPECT_EQ(h.widgets.typingId, -1);
    h.Draw();
    EXPECT_FLOAT_EQ(h.value, 7.0f) << "leaving without drawing applies nothing";
}

// The value is worked out from the pressed value and the total distance, not added up per frame,
// so returning to the press point gives 5 again.
TEST(NumberField, DraggingStepsEveryFiveUnitsFromThePressPoint) {
    NumberHarness h;
    h.value = 5.0f;
    h.Middle();
    h.Press();
    h.Draw();
    ASSERT_EQ(h.widgets.draggedId, 7);
    // Steps are dx / 5 rounded to the nearest: 12 gives 2.4, so 2 steps and 7; 12.6 gives 2.52, so
    // 3 steps and 8; -7.5 gives -1.5, so -2 steps and 3. The first move of 4 changes nothing
    // because the drag has not travelled far enough to begin, yet -4 later counts as a step
    // because it has. The order of the rows therefore matters. -100 is clamped to 0.
    const struct {
        float dx;
        float expected;
        bool changed;
    } moves[] = {{4, 5, false},  {5, 6, true},  {12, 7, true},    {12.6f, 8, true}, {0, 5, true},
                 {-2, 5, false}, {-4, 4, true}, {-7.5f, 3, true}, {-100, 0, true}};
    for (const auto& m : moves) {
        h.Middle(m.dx);
        h.Draw();
        EXPECT_FLOAT_EQ(h.value, m.expected) << m.dx;
        EXPECT_EQ(h.changed, m.changed) << m.dx;
    }
    h.Release();
    h.Draw();
    EXPECT_EQ(h.widgets.draggedId, -1);
    EXPECT_EQ(h.widgets.typingId, -1) << "a drag with travel does not start typing";
    EXPECT_EQ(h.widgets.releasedId, 7);
}

TEST(NumberField, CancellingADragRestoresThePressedValue) {
    NumberHarness h;
    h.value = 5.0f;
    h.Middle();
    h.Press();
    h.Draw();
    // 20 units are 4 steps, so 5 becomes 9.
    h.Middle(20);
    h.Draw();
    ASSERT_FLOAT_EQ(h.value, 9.0f);
    // The flag is a request from outside the field. The next drawn frame restores the value,
    // reports that as a change, ends the drag and clears the flag.
    h.widgets.cancelDrag = true;
    h.Draw();
    EXPECT_TRUE(h.changed);
    EXPECT_FLOAT_EQ(h.value, 5.0f);
    EXPECT_EQ(h.widgets.draggedId, -1);
    EXPECT_FALSE(h.widgets.cancelDrag);
}

TEST(NumberField, ArrowsAndWheelReportAChangeOnlyWhenTheValueMoved) {
    NumberHarness h;
    h.value = 10.0f;
    // 3 units inside the right edge is the arrow that adds a step. Arrows act in the press frame,
    // without waiting for the release.
    h.MoveTo(kX + kW - 3, kY + 5);
    h.Press();
    h.Draw();
    EXPECT_FALSE(h.changed) << "already at the bound";
    EXPECT_FLOAT_EQ(h.value, 10.0f);
    h.Release();
    h.Draw();
    h.MoveTo(kX + 3, kY + 5);
    h.Press();
    h.Draw();
    EXPECT_TRUE(h.changed);
    EXPECT_FLOAT_EQ(h.value, 9.0f);
    h.Release();
    h.Draw();
    EXPECT_EQ(h.painter.GlyphsIn(tk::Text) > 0, true);

    h.Middle();
    h.input.ScrollWheel(1);
    h.Draw();
    EXPECT_TRUE(h.changed);
    EXPECT_FLOAT_EQ(h.value, 10.0f);
    // At the bound the wheel changes nothing but is still taken, so a scroll area around the field
    // would not move instead.
    h.input.ScrollWheel(1);
    h.Draw();
    EXPECT_FALSE(h.changed);
    EXPECT_TRUE(h.ui.shared->wheelTaken);
    EXPECT_TRUE(h.widgets.valueHovered);
    EXPECT_EQ(h.input.CursorShapeRequested(), tk::kCursorResizeEW);
}

// The part numbers are -1 for the left arrow, 0 for the middle and 1 for the right arrow; the
// arrow points lie 7 units inside the edges.
TEST(NumberField, AnInjectedPressTypesAtOnceAndTheFieldPointsAreItsParts) {
    NumberHarness h;
    const Vector2 middle = tk::NumberFieldPoint(h.ui, kX, kY, kW, kH, 0);
    const Vector2 left = tk::NumberFieldPoint(h.ui, kX, kY, kW, kH, -1);
    const Vector2 right = tk::NumberFieldPoint(h.ui, kX, kY, kW, kH, 1);
    EXPECT_FLOAT_EQ(left.x, kX + 7);
    EXPECT_FLOAT_EQ(right.x, kX + kW - 7);
    h.ui.injectedLeft = true;
    h.ui.injectedMouse = right;
    h.Draw();
    EXPECT_FLOAT_EQ(h.value, 3.0f);
    // An injected press has no release to wait for, so the middle goes straight to typing and no
    // drag is left open.
    h.ui.injectedMouse = middle;
    h.Draw();
    EXPECT_EQ(h.widgets.typingId, 7);
    EXPECT_EQ(h.widgets.draggedId, -1);
    ASSERT_FALSE(h.notes.empty());
    EXPECT_EQ(h.notes[0].name, "numero:7");
}

struct SliderHarness : UiHarness {
    Widgets widgets;
    float value = 0.0f;
    bool changed = false;
    void Draw(float min, float max, float step) {
        Frame([&](UI& u) {
            tk::WidgetsFrameStart(u, widgets);
            // The track starts at x = 100 and is 200 units long, so a pointer at 150 stands for a
            // quarter of the range.
            changed = tk::Slider(u, widgets, 3, value, min, max, 100, 0, 200, 20, step);
            tk::WidgetsFrameEnd(u, widgets);
        });
    }
};

TEST(Slider, DraggingFollowsThePointerAndSnapsToTheStep) {
    SliderHarness h;
    h.MoveTo(150, 10);
    h.Press();
    h.Draw(0, 100, 10);
    EXPECT_TRUE(h.changed);
    EXPECT_FLOAT_EQ(h.value, 30.0f) << "25 rounds half away from zero";
    h.MoveTo(500, 10);
    h.Draw(0, 100, 10);
    EXPECT_FLOAT_EQ(h.value, 100.0f) << "a drag survives leaving the track";
    // The pointer has not moved, so the value is set to the same 100 and no change is reported.
    h.Draw(0, 100, 10);
    EXPECT_FALSE(h.changed);
    h.Release();
    h.Draw(0, 100, 10);
    EXPECT_EQ(h.widgets.draggedId, -1);
    EXPECT_EQ(h.widgets.releasedId, 3);
}

TEST(Slider, ContinuousWheelStepAndAnEmptyRange) {
    SliderHarness h;
    h.value = 50;
    h.MoveTo(150, 10);
    h.input.ScrollWheel(-1);
    // A step of 0 means no snapping. The wheel then moves by 100 / 20 = 5, from 50 to 45, and
    // hovering alone does not pull the value to the pointer.
    h.Draw(0, 100, 0);
    EXPECT_FLOAT_EQ(h.value, 45.0f) << "a twentieth of the range";
    h.value = 3;
    h.MoveTo(600, 600);
    // With min equal to max the position within the range would be a division by zero; the knob
    // must still get a usable x.
    h.Draw(5, 5, 0);
    const auto knobs = h.painter.Of(DrawCall::FillCircle);
    ASSERT_EQ(knobs.size(), 1u);
    EXPECT_FLOAT_EQ(knobs[0].points[0].x, 100.0f) << "the knob sits at the start";
}

// The hue is kept beside the colour because greys and black have none to read back. The picker
// uses two ids: 10 is passed in, and a drag on the hue bar is held under 11.
struct PickerHarness : UiHarness {
    Widgets widgets;
    Color colour{128, 128, 128, 200};
    float hue = 120;
    bool changed = false;
    void Draw() {
        Frame([&](UI& u) {
            tk::WidgetsFrameStart(u, widgets);
            changed = tk::ColorPicker(u, widgets, 10, colour, hue, 0, 0, 180, 122);
            tk::WidgetsFrameEnd(u, widgets);
        });
    }
};

TEST(ColorPicker, GreysKeepTheHueAndTheBarNeverReaches360) {
    PickerHarness h;
    h.MoveTo(500, 500);
    h.Draw();
    EXPECT_FLOAT_EQ(h.hue, 120.0f);
    const auto gradients = h.painter.Of(DrawCall::FillGradient);
    ASSERT_EQ(gradients.size(), 7u);
    // Hue 120 is pure green, so the first gradient shows the kept hue although the colour itself
    // is grey.
    EXPECT_TRUE(test::RecordingPainter::Same(gradients[0].colors[3], Color{0, 255, 0, 255}));

    // The hue bar lies at y = 100 + 8 .. 122.
    h.MoveTo(179.9f, 115);
    h.Press();
    h.Draw();
    EXPECT_FALSE(h.changed) << "a grey stays grey";
    EXPECT_NEAR(h.hue, 359.9f, 0.5f);
    EXPECT_EQ(h.widgets.draggedId, 11);
    h.MoveTo(400, 115);
    h.Draw();
    // Past the right end the hue stops at 359.9: 360 would be the same red as 0 and would read
    // back as 0.
    EXPECT_FLOAT_EQ(h.hue, 359.9f);
    h.Release();
    h.Draw();

    // A drag on the square: top-right is the pure hue, alpha kept.
    h.hue = 0;
    // Just inside the right edge, 179.99 / 180 is so close to full saturation that green and blue
    // come out as 0.
    h.MoveTo(179.99f, 0);
    h.Press();
    h.Draw();
    EXPECT_TRUE(h.changed);
    EXPECT_TRUE(test::RecordingPainter::Same(h.colour, Color{255, 0, 0, 200}));
    h.MoveTo(0, 100);
    h.Draw();
    EXPECT_TRUE(test::RecordingPainter::Same(h.colour, Color{0, 0, 0, 200}));
    EXPECT_FLOAT_EQ(h.hue, 0.0f);
    h.Release();
    h.Draw();
    EXPECT_EQ(h.widgets.draggedId, -1);
}

TEST(ColorPicker, ReadsTheHueOfASaturatedColour) {
    PickerHarness h;
    h.colour = {0, 0, 255, 255};
    h.MoveTo(500, 500);
    h.Draw();
    EXPECT_FLOAT_EQ(h.hue, 240.0f);
    // Red is the largest part and blue exceeds green by 128 of 255, so the hue is 360 - 60 * 128 /
    // 255, about 329.9.
    h.colour = {255, 0, 128, 255};
    h.Draw();
    EXPECT_NEAR(h.hue, 329.9f, 0.1f);
}

}  // namespace
}  // namespace quorin::editor
