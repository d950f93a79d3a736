// Text fields: opening and closing edits, caret and selection over
// Portuguese multi-byte text, keys, limits, the clear button, the press whose
// frame carries typed text, and the text display, frame by frame.

#include "ui/text_field.h"

#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

using test::UiHarness;

constexpr float kW = 300;
constexpr float kH = 24;
constexpr float kTextX = 6;  // field x + 6 without an icon

// Keeps one field's text, options and last result between frames, as a caller of the
// immediate-mode field must. The field sits at the origin, so pointer positions are also offsets
// into it.
struct FieldHarness : UiHarness {
    std::uint64_t id = HashId("nome", kDefaultIdScope);
    std::string text;
    tk::TextFieldOptions options;
    int result = -1;

    // One frame drawing the field, with injected keys when given.
    int Draw(const EditorInput* keys = nullptr) {
        Frame([&](UI& u) { result = tk::TextField(u, id, text, 0, 0, kW, kH, options); }, keys);
        return result;
    }
    // Feeds one frame: pressed keys act once, down holds modifiers for that frame, and typed is
    // split into code points because input carries characters, not bytes.
    int Keys(std::vector<int> pressed, std::string typed = {}, std::vector<int> down = {}) {
        EditorInput in;
        in.pressed = std::move(pressed);
        in.down = std::move(down);
        // DecodeUtf8 moves pos past the bytes it reads, so the loop needs no step of its own.
        for (std::size_t pos = 0; pos < typed.size();)
            in.characters.push_back(DecodeUtf8(typed, pos));
        return Draw(&in);
    }
    // One edit state is shared by every field of the UI; its editId says which field it belongs
    // to, with 0 for none.
    TextEditState& edit() { return ui.shared->textEdit; }
    std::string Selected() {
        // Caret and anchor are byte offsets in either order: the anchor stays where the selection
        // began and the caret moves, so selecting backwards leaves the caret the smaller.
        const int a = std::min(edit().caret, edit().anchor);
        const int b = std::max(edit().caret, edit().anchor);
        return text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    }
    // Pointer over the boundary after `prefix` of the text.
    void PointAfter(const std::string& prefix) { MoveTo(kTextX + ui.Width(prefix, 13), 12); }
};

TEST(TextField, TabbingInSelectsAllAndTypingReplacesIt) {
    FieldHarness f;
    f.text = "Olá mundo";
    f.MoveTo(500, 500);
    // Focus is put on a made-up widget that registers just before the field, so that one Tab has
    // the field as its next stop.
    f.router().focusId = HashId("antes", kDefaultIdScope);
    EditorInput tab;
    tab.pressed = {key::Tab};
    f.Frame(
        [&](UI& u) {
            u.shared->router.Focusable(HashId("antes", kDefaultIdScope), false);
            tk::TextField(u, f.id, f.text, 0, 0, kW, kH, f.options);
        },
        &tab);
    ASSERT_TRUE(tk::TextFocused(f.ui, f.id));
    // Selecting all changes no text, so the frame that opens the edit reports nothing.
    EXPECT_EQ(f.Draw(), tk::kTextNone);
    EXPECT_EQ(f.Selected(), "Olá mundo");
    EXPECT_EQ(f.Keys({}, "ação"), tk::kTextChanged);
    EXPECT_EQ(f.text, "ação");
    // Six bytes for four letters, since ç and ã take two each; the caret ends behind the inserted
    // text.
    EXPECT_EQ(f.edit().caret, static_cast<int>(f.text.size()));
    EXPECT_TRUE(f.painter.Fills(tk::Focus).size() >= 1u) << "the editing border";
}

TEST(TextField, CaretMovesAndDeletesWholeCharacters) {
    FieldHarness f;
    f.text = "pão çã";
    tk::FocusText(f.ui, f.id, false);
    f.Draw();
    ASSERT_EQ(f.edit().caret, 9);  // p ã o space ç ã: 1+2+1+1+2+2 bytes
    f.Keys({key::Left});
    EXPECT_EQ(f.edit().caret, 7) << "back over the two bytes of ã";
    EXPECT_EQ(f.Keys({key::Backspace}), tk::kTextChanged);
    // The caret stood at 7, so Backspace removed ç, bytes 5 and 6, and left the caret at 5.
    EXPECT_EQ(f.text, "pão ã");
    // Keys pressed in one frame act in order: Home goes to 0, then Right to 1 and, over the two
    // bytes of ã, to 3.
    f.Keys({key::Home, key::Right, key::Right});
    EXPECT_EQ(f.edit().caret, 3);
    f.Keys({key::Delete});
    EXPECT_EQ(f.text, "pã ã");
    // Shift extends; without Shift, Left and Right collapse a selection to its ends.
    f.Keys({key::End}, {}, {key::LeftShift});
    EXPECT_EQ(f.Selected(), " ã");
    f.Keys({key::Left});
    EXPECT_EQ(f.edit().caret, 3);
    EXPECT_EQ(f.edit().anchor, 3);
    f.Keys({key::Home}, {}, {key::RightShift});
    EXPECT_EQ(f.Selected(), "pã");
    // The selection runs from caret 0 to anchor 3. Right only closes it at its far end and does
    // not step on past the space to 4.
    f.Keys({key::Right});
    EXPECT_EQ(f.edit().caret, 3);
    EXPECT_EQ(f.edit().anchor, 3);
    // Typing over a selection replaces it with multi-byte text.
    f.Keys({key::Home}, {}, {key::LeftShift});
    f.Keys({}, "coração");
    EXPECT_EQ(f.text, "coração ã");
}

TEST(TextField, ControlKeysSelectCutAndIgnoreTypedCharacters) {
    FieldHarness f;
    f.text = "ímpar";
    tk::FocusText(f.ui, f.id, false);
    f.Draw();
    // Characters that arrive while Ctrl is held belong to a shortcut, so they are dropped.
    EXPECT_EQ(f.Keys({}, "xyz", {key::LeftControl}), tk::kTextNone);
    EXPECT_EQ(f.text, "ímpar");
    f.Keys({key::A}, {}, {key::LeftControl});
    EXPECT_EQ(f.Selected(), "ímpar");
    // Copying leaves the text alone and reports nothing, whereas cutting the same selection
    // reports a change.
    EXPECT_EQ(f.Keys({key::C}, {}, {key::LeftControl}), tk::kTextNone);
    EXPECT_EQ(f.Keys({key::X}, {}, {key::LeftControl}), tk::kTextChanged);
    EXPECT_EQ(f.text, "");
    EXPECT_EQ(f.Keys({key::V}, {}, {key::LeftControl}), tk::kTextNone)
        << "nothing on the clipboard without a window";
    // A plain A press (no Ctrl) does nothing: letters arrive as characters.
    f.text = "ab";
    f.Keys({key::End});
    EXPECT_EQ(f.Keys({key::A}), tk::kTextNone);
    EXPECT_EQ(f.text, "ab");
}

TEST(TextField, NumericFieldsAndTheCharacterLimit) {
    FieldHarness f;
    f.options.numeric = true;
    f.options.maxChars = 5;
    tk::FocusText(f.ui, f.id, false);
    f.Draw();
    EXPECT_EQ(f.Keys({}, "a"), tk::kTextNone);
    EXPECT_EQ(f.Keys({}, "-1,5x.25"), tk::kTextChanged);
    // The minus, 1, comma and 5 take four places, the x is skipped without using one, and the full
    // stop takes the fifth; 2 and 5 find no room.
    EXPECT_EQ(f.text, "-1,5.") << "letters skipped, cut at five code points";
    EXPECT_EQ(f.Keys({}, "9"), tk::kTextNone) << "a full field takes no more";

    FieldHarness g;
    g.options.maxChars = 3;
    g.text = "ção";
    tk::FocusText(g.ui, g.id, true);
    g.Draw();
    // The three selected characters are about to go, so their places are free for é, è and ê
    // although the field is full. The limit counts code points: the result is six bytes long.
    EXPECT_EQ(g.Keys({}, "éèê\tx"), tk::kTextChanged) << "the selection's room counts";
    EXPECT_EQ(g.text, "éèê");
    EXPECT_EQ(g.Keys({}, std::string("\x7f")), tk::kTextNone);
}

TEST(TextField, EnterEndsAndEscapeRestoresBothDroppingTheFocus) {
    FieldHarness f;
    f.text = "antigo";
    tk::FocusText(f.ui, f.id, true);
    f.Draw();
    f.Keys({}, "novo");
    EXPECT_EQ(f.Keys({key::Escape}), tk::kTextCancelled);
    // Escape brings back the text as it stood when the edit opened, not as it was before the last
    // key.
    EXPECT_EQ(f.text, "antigo");
    EXPECT_EQ(f.router().focusId, 0u);
    // Focus and edit state are separate records, and both have to return to 0 or later keys would
    // still reach the field.
    EXPECT_EQ(f.edit().editId, 0u);

    tk::FocusText(f.ui, f.id, true);
    f.Draw();
    f.Keys({}, "novo");
    EXPECT_EQ(f.Keys({key::KeypadEnter}), tk::kTextEnded);
    EXPECT_EQ(f.text, "novo");
    EXPECT_FALSE(tk::TextFocused(f.ui, f.id));
    // Keys pressed while no field edits reach nothing.
    EXPECT_EQ(f.Keys({key::Backspace}, "x"), tk::kTextNone);
    EXPECT_EQ(f.text, "novo");
}

TEST(TextField, ClickPlacesTheCaretShiftClickExtendsAndDragSelects) {
    FieldHarness f;
    f.text = "maçã verde";
    f.PointAfter("ma");
    f.Press();
    f.Draw();
    // The click that opens the edit selects everything and ignores where the pointer is; only
    // later clicks place the caret.
    EXPECT_EQ(f.Selected(), "maçã verde") << "clicking in selects all by default";
    f.Draw();
    EXPECT_EQ(f.Selected(), "maçã verde") << "holding the button keeps it so";
    f.Release();
    f.Draw();

    // The field is already being edited, so this press places the caret. "maç" is 1 + 1 + 2 = 4
    // bytes.
    f.PointAfter("maç");
    f.Press();
    f.Draw();
    f.Release();
    EXPECT_EQ(f.edit().caret, 4);
    EXPECT_EQ(f.edit().anchor, 4);
    f.Draw();  // the release has a frame of its own before the next press
    f.input.PressKey(key::LeftShift);
    f.PointAfter("maçã ve");
    f.Press();
    f.Draw();
    f.Release();
    f.input.ReleaseKey(key::LeftShift);
    // Shift keeps the anchor at 4 and moves the caret to 9, the length in bytes of "maçã ve".
    EXPECT_EQ(f.Selected(), "ã ve");
    f.Draw();

    f.PointAfter("m");
    f.Press();
    f.Draw();
    f.PointAfter("maçã");
    f.Draw();
    // The press put the anchor at 1, and the pointer's new place moves the caret to 6 while the
    // button stays down.
    EXPECT_EQ(f.Selected(), "açã") << "dragging moves the caret";
    f.Release();
    f.Draw();
    // Dragging ends when a frame is drawn with the button up, so the release alone is not enough.
    EXPECT_FALSE(f.edit().dragging);

    FieldHarness g;
    g.options.selectAllOnFocus = false;
    g.text = "maçã verde";
    g.PointAfter("maçã");
    g.Press();
    g.Draw();
    EXPECT_EQ(g.edit().caret, 6);
    EXPECT_EQ(g.edit().anchor, 6);
}

// A press on the field under the pointer, with characters typed in the same
// frame: the field has the focus as soon as the frame is fed, before anything
// is drawn, and the characters are its own; the click still places the caret
// or selects all as the field's option says.
TEST(TextField, APressAndWhatIsTypedInItsFrameGoToTheField) {
    struct Case {
        bool selectAll;
        const char* typed;
        const char* text;
    } cases[] = {{false, "s", "pedras"}, {true, "sol", "sol"}};
    for (const Case& c : cases) {
        FieldHarness f;
        f.options.selectAllOnFocus = c.selectAll;
        f.text = "pedra";
        f.PointAfter("pedra");
        // The router needs one drawn frame to learn where the field lies; only then can the next
        // press be matched to it before anything is drawn.
        f.Draw();
        ASSERT_EQ(f.router().focusId, 0u);
        f.Press();
        f.Type(c.typed);
        bool focusedBeforeDrawing = false;
        f.Frame([&](UI& u) {
            // Read ahead of the TextField call, so it shows the focus set from the input alone.
            focusedBeforeDrawing = u.shared->router.focusId == f.id && u.shared->router.focusText;
            f.result = tk::TextField(u, f.id, f.text, 0, 0, kW, kH, f.options);
        });
        f.Release();
        EXPECT_TRUE(focusedBeforeDrawing) << c.typed;
        EXPECT_EQ(f.result, tk::kTextChanged) << c.typed;
        // With the option off the click puts the caret behind "pedra" and the s is appended; with
        // it on the whole text is selected and "sol" replaces it.
        EXPECT_EQ(f.text, c.text);
        EXPECT_TRUE(tk::TextFocused(f.ui, f.id));
        f.Draw();
        EXPECT_FALSE(f.edit().dragging) << c.typed;
    }
}

TEST(TextField, OffsetsKeptFromAnEarlierFrameAreClampedToTheCurrentText) {
    FieldHarness f;
    f.text = "informação";
    tk::FocusText(f.ui, f.id, false);
    f.Draw();
    f.text = "ação";      // the caller replaced the string meanwhile
    f.edit().anchor = 3;  // inside the two bytes of ç
    // The caret kept from the longer text was 12 and is clamped to 6. With the anchor at 3,
    // between ç and ã, Backspace removes bytes 3 to 5, "ão".
    EXPECT_EQ(f.Keys({key::Backspace}), tk::kTextChanged);
    EXPECT_EQ(f.text, "aç") << "caret clamped to the end, anchor back to the start of ç";
    f.edit().caret = 2;  // inside ç
    f.edit().anchor = 2;
    f.Keys({}, "x");
    // Offset 2 falls between the two bytes of ç and moves back to 1, so the x goes in ahead of the
    // letter and does not split it.
    EXPECT_EQ(f.text, "axç");
}

TEST(TextField, ClickingAnotherFieldEndsTheFirstEditWhicheverIsDrawnFirst) {
    // Both orders matter because fields handle input as they are drawn: one drawn before the
    // clicked field can learn that its edit is over only in a later frame than one drawn after it.
    for (const bool firstDrawnFirst : {true, false}) {
        UiHarness h;
        const std::uint64_t a = HashId("a", kDefaultIdScope);
        const std::uint64_t b = HashId("b", kDefaultIdScope);
        std::string ta = "um", tb = "dois";
        int ra = -1, rb = -1;
        const auto frame = [&]() {
            h.Frame([&](UI& u) {
                if (firstDrawnFirst) ra = tk::TextField(u, a, ta, 0, 0, 100, 24, {});
                rb = tk::TextField(u, b, tb, 0, 40, 100, 24, {});
                if (!firstDrawnFirst) ra = tk::TextField(u, a, ta, 0, 0, 100, 24, {});
            });
        };
        tk::FocusText(h.ui, a, true);
        h.MoveTo(500, 500);
        frame();
        ASSERT_EQ(h.ui.shared->textEdit.editId, a);
        h.MoveTo(10, 50);
        h.Press();
        frame();
        h.Release();
        int endedA = ra;
        // Either frame is accepted for the end, the one with the click or the one after it. A
        // caller must therefore check the result in every frame.
        if (endedA != tk::kTextEnded) {
            frame();
            endedA = ra;
        }
        EXPECT_EQ(endedA, tk::kTextEnded) << firstDrawnFirst;
        EXPECT_EQ(h.ui.shared->textEdit.editId, b);
        frame();
        // A repeated end would make a caller apply the same edit twice.
        EXPECT_EQ(ra, tk::kTextNone) << "reported once";
        EXPECT_EQ(rb, tk::kTextNone);
    }
}

TEST(TextField, TheClearButtonEmptiesTheText) {
    FieldHarness f;
    f.text = "busca";
    // Twelve pixels in from the right edge and halfway down, over the clear button, which is there
    // while the text is not empty.
    f.MoveTo(kW - 12, 12);
    f.Frame([&](UI& u) { f.result = tk::SearchField(u, f.id, f.text, 0, 0, kW, kH, "Buscar"); });
    // Hovering only sets the tip; the text is emptied in the frame of the press.
    EXPECT_EQ(f.result, tk::kTextNone);
    EXPECT_EQ(f.router().tipText, "Limpar");
    f.Press();
    f.Frame([&](UI& u) { f.result = tk::SearchField(u, f.id, f.text, 0, 0, kW, kH, "Buscar"); });
    EXPECT_EQ(f.result, tk::kTextChanged);
    EXPECT_EQ(f.text, "");
    f.Release();
    f.Frame([&](UI& u) { f.result = tk::SearchField(u, f.id, f.text, 0, 0, kW, kH, "Buscar"); });
    EXPECT_EQ(f.router().tipText, "") << "no clear button on an empty text";
    ASSERT_FALSE(f.notes.empty());
    EXPECT_EQ(f.notes[0].name, "campo:Buscar");
}

TEST(TextField, LongTextScrollsToKeepTheCaretVisible) {
    FieldHarness f;
    f.text = std::string(80, 'm');
    tk::FocusText(f.ui, f.id, false);
    f.Draw();
    EXPECT_GT(f.edit().scroll, 0.0f);
    const float textW = kW - 12;
    // The text area is the width less 6 on each side, 288. Scroll is the text's width less 286,
    // which leaves the caret at the end two pixels inside the right edge.
    EXPECT_NEAR(f.ui.Width(f.text, 13) - f.edit().scroll, textW - 2, 1e-3f);
    f.Keys({key::Home});
    EXPECT_EQ(f.edit().scroll, 0.0f);
}

TEST(TextDisplay, ReportsClicksAndIsNotFocusable) {
    UiHarness h;
    h.MoveTo(10, 10);
    h.Press();
    bool clicked = false;
    h.Frame([&](UI& u) {
        clicked = tk::TextDisplay(u, "arquivo.png", "Nenhum", false, 0, 0, 100, 24);
    });
    EXPECT_TRUE(clicked);
    // A display takes clicks without joining the Tab order, so the frame leaves no focusable
    // behind.
    EXPECT_TRUE(h.router().previousFocusables.empty());
    EXPECT_EQ(h.input.CursorShapeRequested(), tk::kCursorText);
    h.Release();
    h.MoveTo(500, 500);
    h.Frame([&](UI& u) { clicked = tk::TextDisplay(u, "", "Nenhum", false, 0, 0, 100, 24); });
    EXPECT_FALSE(clicked);
    // An empty value shows the placeholder. The exact match also requires that "arquivo.png" from
    // the frame before is no longer listed.
    EXPECT_EQ(h.texts, std::vector<std::string>{"Nenhum"});
}

}  // namespace
}  // namespace quorin::editor
