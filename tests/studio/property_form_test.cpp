// The side panels' property form: the label and control columns, the
// slider-or-field choice, the integer write-back, stacked choices, group
// advances, and what is recorded for probes (only visible controls).

#include "studio/property_form.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "studio/map_editor.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

// Lays out a PropertyForm inside a headless UI frame and checks what it leaves behind: the running
// y, and the rectangles written to the three shared lists. Form() wires a form to the fixture's
// widgets and lists by pointer, so forms made in one test append to the same lists, and a test
// clears a list before counting again. GoogleTest builds a new fixture per test, so nothing
// carries over between tests.
class PropertyFormTest : public ::testing::Test {
protected:
    // Keeps the address of `ui`, so the UI must outlive the returned form; inside a Frame callback
    // it does.
    PropertyForm Form(const UI& ui, float width) {
        PropertyForm form;
        form.ui = &ui;
        form.widgets = &widgets;
        form.width = width;
        form.numbers = &numbers;
        form.groups = &groups;
        form.anchors = &anchors;
        return form;
    }
    test::UiHarness h;
    Widgets widgets;
    std::vector<std::pair<int, Rectangle>> numbers;
    std::vector<std::pair<std::string, Rectangle>> groups;
    std::vector<ControlAnchor> anchors;
};

TEST_F(PropertyFormTest, LabelAndControlColumns) {
    // The expected values fit a label of 40% of the width, rounded and held to 96..140, with 12 of
    // gap and 12 of right margin. At 302: 120.8 gives 121, x is 133, and 302 - 133 - 12 leaves
    // 157. At 100 the remainder would be -20, so the control keeps its minimum of 40.
    const struct {
        float width, label, x, w;
    } cases[] = {
        {200.0f, 96.0f, 108.0f, 80.0f},   {500.0f, 140.0f, 152.0f, 336.0f},
        {300.0f, 120.0f, 132.0f, 156.0f}, {100.0f, 96.0f, 108.0f, 40.0f},
        {301.0f, 120.0f, 132.0f, 157.0f}, {302.0f, 121.0f, 133.0f, 157.0f},
    };
    for (const auto& c : cases) {
        // The column arithmetic needs only the width, so no UI or lists are attached.
        PropertyForm form;
        form.width = c.width;
        EXPECT_FLOAT_EQ(form.LabelWidth(), c.label) << c.width;
        EXPECT_FLOAT_EQ(form.ControlRect().x, c.x) << c.width;
        EXPECT_FLOAT_EQ(form.ControlRect().width, c.w) << c.width;
    }
}

TEST_F(PropertyFormTest, SliderBesideTheFieldOnlyWithRoom) {
    h.Frame([&](UI& ui) {
        PropertyForm wide = Form(ui, 400.0f);
        float v = 10.0f;
        wide.SliderNumber(3, "Força", v, 0.0f, 100.0f, 1.0f, "", 1, "");
        EXPECT_FLOAT_EQ(wide.y, 26.0f);
        // ASSERT leaves only the lambda, which is enough to keep numbers[0] from being read on an
        // empty list.
        ASSERT_EQ(numbers.size(), 1u);
        EXPECT_EQ(numbers[0].first, 3);
        EXPECT_FLOAT_EQ(numbers[0].second.width, 80.0f);
        // The field sits 6 after a slider of the control's width less 86.
        const float x = wide.ControlRect().x;
        // At 400 the control starts at 152 and is 236 wide: slider 150, gap 6, field at 308,
        // ending at the 12 margin.
        EXPECT_FLOAT_EQ(numbers[0].second.x, x + (400.0f - 12.0f - x - 86.0f) + 6.0f);
        numbers.clear();
        PropertyForm narrow = Form(ui, 200.0f);  // a slider would be 80 - 86 < 48
        narrow.SliderNumber(4, "Força", v, 0.0f, 100.0f, 1.0f, "", 1, "");
        ASSERT_EQ(numbers.size(), 1u);
        EXPECT_FLOAT_EQ(numbers[0].second.width, 80.0f);
        EXPECT_FLOAT_EQ(numbers[0].second.x, 108.0f);
    });
}

TEST_F(PropertyFormTest, ChoicesStackWhenAnOptionDoesNotFit) {
    h.Frame([&](UI& ui) {
        PropertyForm form = Form(ui, 300.0f);
        int index = 0;
        form.Choice("Tipo", {"A", "B"}, index, "");
        EXPECT_FLOAT_EQ(form.y, 26.0f);
        ASSERT_EQ(anchors.size(), 2u);
        EXPECT_EQ(anchors[1].index, 1);
        EXPECT_EQ(anchors[1].name, "Tipo");
        anchors.clear();
        form.Choice("Tipo", {"Uma opção bem comprida", "Outra opção comprida", "Mais"}, index, "");
        // The short pair took one 26 row; the stacked choice adds 46, as its options move to a
        // line below the label.
        EXPECT_FLOAT_EQ(form.y, 26.0f + 46.0f);
        ASSERT_EQ(anchors.size(), 3u);
        EXPECT_FLOAT_EQ(anchors[0].rect.x, 13.0f);  // from x 12 on its own line
    });
}

TEST_F(PropertyFormTest, GroupsAdvanceByTheirStateAndRecordTheirTitle) {
    h.Frame([&](UI& ui) {
        PropertyForm form = Form(ui, 300.0f);
        bool open = true;
        form.Group("Física", open, "");
        EXPECT_FLOAT_EQ(form.y, 30.0f);
        bool closed = false;
        form.Group("Água", closed, "");
        // An open group advances 30 and a closed one 26.
        EXPECT_FLOAT_EQ(form.y, 56.0f);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].first, "Física");
        ASSERT_EQ(anchors.size(), 2u);
        EXPECT_EQ(anchors[1].name, "grupo:Água");
    });
}

TEST_F(PropertyFormTest, ControlsOutsideTheScrolledBandAreNotRecorded) {
    h.Frame([&](UI& base) {
        // A copy, so the clip band of y 100 to 200 applies to this form alone.
        UI ui = base;
        ui.clipping = true;
        ui.clip = Rectangle{0.0f, 100.0f, 400.0f, 100.0f};
        PropertyForm form = Form(ui, 300.0f);
        form.y = 40.0f;
        bool a = false;
        // Starts non-zero so that a width of 0 proves Check cleared it for the hidden row.
        Rectangle out{1, 1, 1, 1};
        form.Check("Acima", a, "", &out);
        EXPECT_EQ(out.width, 0.0f);
        form.y = 120.0f;
        form.Check("Dentro", a, "", &out);
        EXPECT_GT(out.width, 0.0f);
        ASSERT_EQ(anchors.size(), 1u);
        EXPECT_EQ(anchors[0].name, "Dentro");
        EXPECT_FLOAT_EQ(anchors[0].rect.height, 20.0f);
    });
}

TEST_F(PropertyFormTest, CombosCarryTheirOwnIds) {
    h.Frame([&](UI& ui) {
        PropertyForm form = Form(ui, 300.0f);
        int index = 0;
        // Both combos share a label; only the second argument, hashed within the UI's id scope,
        // tells them apart.
        form.Combo("Céu", "ceu-a", {"Dia", "Noite"}, index, "");
        form.Combo("Céu", "ceu-b", {"Dia", "Noite"}, index, "");
        ASSERT_EQ(anchors.size(), 2u);
        EXPECT_NE(anchors[0].id, 0u);
        EXPECT_NE(anchors[0].id, anchors[1].id);
        EXPECT_EQ(anchors[0].id, HashId("ceu-a", ui.idScope));
    });
}

TEST_F(PropertyFormTest, IntegersRoundHalvesAwayAndStayInRange) {
    const struct {
        const char* typed;
        int expected;
    } cases[] = {{"2,5", 3}, {"40", 16}, {"0", 1}, {"7,49", 7}};
    // No expected result equals the starting 5, so a commit that did nothing would show. "2,5"
    // gives 3, where rounding halves to even would give 2; 40 and 0 are clamped to 16 and 1.
    for (const auto& c : cases) {
        int value = 5;
        // Stages a confirmed edit before the frame runs; this id goes with the field number 1
        // passed to IntNumber.
        widgets.typingId = 1 + 50;
        widgets.typedText = c.typed;
        widgets.commitTyping = true;
        h.Frame([&](UI& ui) {
            PropertyForm form = Form(ui, 300.0f);
            EXPECT_TRUE(form.IntNumber(1, "Passos", value, 1, 16, ""));
        });
        EXPECT_EQ(value, c.expected) << c.typed;
    }
    // A frame without a change leaves the integer untouched.
    int value = 9;
    // Uses the same widgets as the loop, so it also relies on the last commit having been
    // consumed: a leftover "7,49" would turn 9 into 7.
    h.Frame([&](UI& ui) {
        PropertyForm form = Form(ui, 300.0f);
        EXPECT_FALSE(form.IntNumber(1, "Passos", value, 1, 16, ""));
    });
    EXPECT_EQ(value, 9);
}

TEST_F(PropertyFormTest, NoteControlRecordsOnlyWhileMeasuring) {
    MapEditor editor;
    h.Frame([&](UI& ui) {
        editor.NoteControl(ui, "Mapas/Limpar", 10, 10, 80, 24);
        // These are the editor's own anchors, not the fixture's list of the same name.
        EXPECT_TRUE(editor.anchors.empty());
        editor.measuring = true;
        editor.NoteControl(ui, "Mapas/Limpar", 10, 10, 80, 24);
        ASSERT_EQ(editor.anchors.size(), 1u);
        // -1 marks a control noted without an option index.
        EXPECT_EQ(editor.anchors[0].index, -1);
        EXPECT_FLOAT_EQ(editor.anchors[0].rect.width, 80.0f);
    });
}

}  // namespace
}  // namespace quorin::editor
