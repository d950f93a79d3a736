// The kit's frame bracket, activation rule, control notes, focus ring and
// push buttons, driven frame by frame.

#include <cmath>

#include "tests/ui/ui_test_support.h"
#include "ui/dialogs.h"
#include "ui/text_field.h"

namespace quorin::editor {
namespace {

using test::DrawCall;
using test::RecordingPainter;
using test::UiHarness;

TEST(KitMix, ChannelsRoundHalfAwayFromZero) {
    // Halfway, 0 to 1 gives 0.5 and rounds to 1, where truncation would give 0. The falling
    // channels, 255 to 0, give 127.5 and round to 128, so the rounding applies to the mixed value
    // and not to the difference, which would leave 127.
    const Color c = Mix(Color{0, 10, 255, 255}, Color{1, 20, 0, 0}, 0.5f);
    EXPECT_TRUE(RecordingPainter::Same(c, Color{1, 15, 128, 128}));
    EXPECT_TRUE(RecordingPainter::Same(Mix(tk::Raised, tk::Error, 0.0f), tk::Raised));
}

TEST(KitButton, ClickHoverAndDisabledStates) {
    UiHarness h;
    tk::ButtonStyle disabled;
    disabled.enabled = false;
    tk::ButtonStyle stillClickable = disabled;
    stillClickable.clickableWhenDisabled = true;

    h.MoveTo(10, 10);
    h.Press();
    // `outside` starts true and the others false, so each expectation below needs the button's own
    // answer and can't pass on the initial value.
    bool a = false, b = false, c = false, outside = true;
    h.Frame([&](UI& ui) {
        // Three buttons share one rectangle under the pointer. Both "Salvar" and "Abrir" report
        // the click, so a press taken by one button isn't hidden from a later one drawn over it in
        // the same frame.
        a = tk::Button(ui, "Salvar", 0, 0, 80, 24);
        b = tk::Button(ui, "Apagar", 0, 0, 80, 24, disabled);
        c = tk::Button(ui, "Abrir", 0, 0, 80, 24, stillClickable);
        outside = tk::Button(ui, "Fechar", 100, 0, 80, 24);
    });
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
    EXPECT_FALSE(outside);
    // Only enabled buttons and clickable disabled ones are Tab stops.
    ASSERT_EQ(h.router().previousFocusables.size(), 3u);
    // A button's id comes from its label and its x, so a test can compute it without drawing the
    // button.
    EXPECT_EQ(h.router().previousFocusables[0].id, tk::WidgetId(h.ui, "Salvar", 0));

    // Held: the pressed look; the disabled one keeps its own look.
    h.Frame([&](UI& ui) {
        // The pointer stays at (10, 10) with the button down. "Apagar" moves to y 30, out from
        // under it, so its look can't be mistaken for a reaction to the pointer.
        tk::Button(ui, "Salvar", 0, 0, 80, 24);
        tk::Button(ui, "Apagar", 0, 30, 80, 24, disabled);
    });
    EXPECT_EQ(h.painter.Fills(tk::PressedBg).size(), 1u);
    EXPECT_EQ(h.painter.Fills(tk::Recessed).size(), 1u);
    // The disabled look's border: its four sides around the opaque inside.
    EXPECT_EQ(h.painter.Fills(Color{42, 42, 42, 255}).size(), 4u);
    h.Release();
    h.Frame([&](UI& ui) { tk::Button(ui, "Salvar", 0, 0, 80, 24); });
    EXPECT_EQ(h.painter.Fills(tk::HoverBg).size(), 1u);
    EXPECT_EQ(h.input.CursorShapeRequested(), tk::kCursorHand);
}

TEST(KitButton, FlatButtonsDrawNoFrameWhenIdleAndPrimaryUsesSemibold) {
    UiHarness h;
    // The pointer is parked away from every button so that no hover look adds a fill.
    h.MoveTo(500, 500);
    tk::ButtonStyle flat;
    flat.kind = 2;
    tk::ButtonStyle primary;
    primary.kind = 1;
    h.Frame([&](UI& ui) { tk::Button(ui, "Plano", 0, 0, 80, 24, flat); });
    EXPECT_TRUE(h.painter.Of(DrawCall::FillRect).empty());
    // One glyph for each letter of "Plano", in the idle text colour.
    EXPECT_EQ(h.painter.GlyphsIn(tk::TextSecondary), 5);
    h.Frame([&](UI& ui) { tk::Button(ui, "Plano", 0, 0, 80, 24, primary); });
    const auto glyphs = h.painter.Of(DrawCall::Image);
    ASSERT_FALSE(glyphs.empty());
    // An atlas belongs to one face at one size, so the texture id of the first glyph tells which
    // face drew the label.
    EXPECT_EQ(glyphs[0].texture,
              h.ui.shared->fonts.GetAtlas(FontFace::SemiBold, 13)->font.texture.id);
}

TEST(KitButton, KeyboardActivationSwallowsKeysButNotTab) {
    UiHarness h;
    h.MoveTo(500, 500);
    const std::uint64_t first = tk::WidgetId(h.ui, "Primeiro", 0);
    const std::uint64_t second = tk::WidgetId(h.ui, "Segundo", 0);
    const int activators[] = {key::Enter, key::KeypadEnter, key::Space};
    for (const int k : activators) {
        // Set again on each round, because the Tab of the round before left the focus on the
        // second button.
        h.router().focusId = first;
        EditorInput in;
        // Tab must survive the activation; Backspace and the typed 'x' have nothing to do with a
        // button and must still be swallowed, or a widget drawn later would act on them.
        in.pressed = {k, key::Tab, key::Backspace};
        in.characters = {'x'};
        bool a = false, b = false;
        std::vector<int> leftAfter;
        h.Frame(
            [&](UI& ui) {
                a = tk::Button(ui, "Primeiro", 0, 0, 80, 24);
                // Copied between the two buttons, the only moment that shows what the first one
                // left for widgets drawn after it.
                leftAfter = ui.shared->router.keys.pressed;
                EXPECT_TRUE(ui.shared->router.keys.characters.empty());
                b = tk::Button(ui, "Segundo", 0, 30, 80, 24);
            },
            &in);
        EXPECT_TRUE(a) << k;
        EXPECT_FALSE(b) << k;
        EXPECT_EQ(leftAfter, std::vector<int>{key::Tab}) << k;
        // The move to the next Tab stop is checked once the frame is over, when both buttons have
        // been drawn and listed.
        EXPECT_EQ(h.router().focusId, second) << "Tab still moved the focus";
        EXPECT_TRUE(h.router().focusVisible);
    }
    // The focus ring shows on the focused button after keyboard traversal.
    h.Frame([&](UI& ui) {
        tk::Button(ui, "Primeiro", 0, 0, 80, 24);
        tk::Button(ui, "Segundo", 0, 30, 80, 24);
    });
    const auto rings = h.painter.Of(DrawCall::StrokeRect);
    ASSERT_EQ(rings.size(), 1u);
    // The ring stands 2 units outside the button on each side: top 30 - 2 = 28, height 24 + 2 * 2
    // = 28.
    EXPECT_EQ(rings[0].rect.y, 28.0f);
    EXPECT_EQ(rings[0].rect.height, 28.0f);
}

// The id ignores y, so two such buttons are one to the keyboard but still two to the pointer. The
// pointer goes by rectangle and picks the lower one; Enter goes by id and is consumed by whichever
// is drawn first.
TEST(KitButton, SameLabelAtTheSameXSharesOneId) {
    UiHarness h;
    h.MoveTo(10, 40);
    h.Press();
    bool top = true, bottom = false;
    h.Frame([&](UI& ui) {
        top = tk::Button(ui, "OK", 0, 0, 80, 24);
        bottom = tk::Button(ui, "OK", 0, 30, 80, 24);
    });
    EXPECT_FALSE(top);
    EXPECT_TRUE(bottom);
    h.Release();
    // An x of 0.9 gives the same id as 0, so the fraction is dropped; rounding would have given
    // the id for 1.
    h.router().focusId = tk::WidgetId(h.ui, "OK", 0.9f);
    EditorInput in;
    in.pressed = {key::Enter};
    h.Frame(
        [&](UI& ui) {
            top = tk::Button(ui, "OK", 0, 0, 80, 24);
            bottom = tk::Button(ui, "OK", 0, 30, 80, 24);
        },
        &in);
    EXPECT_TRUE(top) << "the first one drawn takes the keys";
    EXPECT_FALSE(bottom);
}

TEST(KitFrame, APressOnNothingClearsTheFocusAndAClickOnAButtonToo) {
    UiHarness h;
    const std::uint64_t field = HashId("campo", h.ui.idScope);
    std::string text = "abc";
    tk::FocusText(h.ui, field, true);
    h.MoveTo(500, 500);
    h.Frame([&](UI& ui) { tk::TextField(ui, field, text, 0, 0, 100, 24, {}); });
    // Guards the test itself: without focus here, the zero expected after the click would prove
    // nothing.
    ASSERT_TRUE(tk::TextFocused(h.ui, field));

    // A press taken by a widget keeps the focus of the frame bracket...
    h.MoveTo(10, 50);
    h.Press();
    bool clicked = false;
    h.Frame([&](UI& ui) {
        tk::TextField(ui, field, text, 0, 0, 100, 24, {});
        clicked = tk::Button(ui, "Aplicar", 0, 40, 80, 24);
    });
    h.Release();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(h.router().focusId, 0u) << "...but a click on another widget removes it";

    tk::FocusText(h.ui, field, true);
    h.Frame([&](UI& ui) { tk::TextField(ui, field, text, 0, 0, 100, 24, {}); });
    ASSERT_TRUE(tk::TextFocused(h.ui, field));
    h.MoveTo(300, 300);
    h.Press();
    h.Frame([&](UI& ui) { tk::TextField(ui, field, text, 0, 0, 100, 24, {}); });
    EXPECT_EQ(h.router().focusId, 0u) << "a press on empty space";

    // The injected pointer never clears the focus that way.
    h.Release();
    // The injected press lands on the same empty point, (300, 300), that has just cleared the
    // focus with the real pointer, so only the source of the press differs.
    tk::FocusText(h.ui, field, true);
    h.Frame([&](UI& ui) { tk::TextField(ui, field, text, 0, 0, 100, 24, {}); });
    h.ui.injectedLeft = true;
    h.ui.injectedMouseSet = true;
    h.ui.injectedMouse = {300, 300};
    h.Frame([&](UI& ui) { tk::TextField(ui, field, text, 0, 0, 100, 24, {}); });
    EXPECT_EQ(h.router().focusId, field);
}

// A destructive button that comes to stand under a still pointer, frame by
// frame: when it takes a left press and when it refuses one.
TEST(KitSettle, AButtonThatCameUnderAStillPointerWaitsForThePointerToMove) {
    // Settling is tracked by this key and not by the label: a new key in the same place waits
    // again, while a new label on the same key doesn't. Zero opts out of waiting.
    constexpr std::uint64_t A = 11, B = 22;
    constexpr Vector2 P{10, 10};  // on the button when it stands at y 0
    struct Step {
        double at;           // clock seconds
        Vector2 pointer;     // layout units
        float y;             // the button's top; negative: not drawn
        std::uint64_t key;   // what it acts on
        bool press = false;  // a left press this frame, released in the next
        bool taken = false;  // whether the press is taken
        const char* label = "Apagar pacote · Delete";
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Only pointer movement settles a button. From (10, 10), going to (14, 10) is enough and (11,
    // 9) is not; neither ten seconds of standing nor a refused press helps. Most cases open with a
    // step where the button is absent or elsewhere, so that the pointer already has a position to
    // be still at when the button arrives.
    const std::vector<Case> cases = {
        {"appears under a still pointer", {{0, P, -1, A}, {0.1, P, 0, A, true, false}}},
        {"the pointer then moves past a jitter",
         {{0, P, -1, A}, {0.1, P, 0, A}, {0.2, {14, 10}, 0, A, true, true}}},
        {"a one-pixel jitter is no move",
         {{0, P, -1, A}, {0.1, P, 0, A}, {0.2, {11, 9}, 0, A, true, false}}},
        {"however long it stands there",
         {{0, P, -1, A}, {0.1, P, 0, A}, {1.6, P, 0, A, true, false}, {10, P, 0, A, true, false}}},
        {"clicks a second, two and three apart, then the pointer moves onto it",
         {{0, P, -1, A},
          {0.1, P, 0, A},
          {1.0, P, 0, A, true, false},
          {2.0, P, 0, A, true, false},
          {4.0, P, 0, A, true, false},
          {7.0, P, 0, A, true, false},
          {7.2, {30, 12}, 0, A},
          {7.4, {30, 12}, 0, A, true, true}}},
        {"appears beside the pointer, which then goes onto it",
         {{0, {100, 100}, -1, A}, {0.1, {100, 100}, 0, A}, {0.2, P, 0, A, true, true}}},
        {"moves under a still pointer",
         {{0, P, 60, A}, {5, P, 60, A}, {5.1, P, 0, A, true, false}}},
        {"another target takes the place",
         {{0, {100, 100}, 0, A}, {0.1, P, 0, A, true, true}, {0.3, P, 0, B, true, false}}},
        {"the label turns, the target stays",
         {{0, {100, 100}, 0, A},
          {0.1, P, 0, A, true, true},
          {0.3, P, 0, A, true, true, "Confirmar: mandar para a Lixeira"}}},
        {"appears under a pointer on its way", {{0, {40, 40}, -1, A}, {0.1, P, 0, A, true, true}}},
        {"left out of a frame, it appears anew",
         {{0, {100, 100}, 0, A}, {0.1, P, 0, A}, {0.2, P, -1, A}, {0.3, P, 0, A, true, false}}},
        {"a button of no target never waits", {{0, P, -1, 0}, {0.1, P, 0, 0, true, true}}},
    };
    for (const Case& c : cases) {
        // A new harness for each case, so no settled button or pointer position carries over.
        UiHarness h;
        int n = 0;
        for (const Step& step : c.steps) {
            ++n;
            h.clock.now = step.at;
            h.MoveTo(step.pointer.x, step.pointer.y);
            tk::ButtonStyle danger;
            danger.kind = 3;
            danger.settleKey = step.key;
            bool clicked = false;
            const auto draw = [&](UI& ui) {
                if (step.y >= 0.0f) clicked = tk::Button(ui, step.label, 0, step.y, 80, 24, danger);
            };
            if (step.press) h.Press();
            h.Frame(draw);
            // Checked before the release frame below, which runs the same lambda and overwrites
            // `clicked`.
            EXPECT_EQ(clicked, step.press && step.taken) << c.name << ", step " << n;
            if (step.press) {
                h.Release();
                // The button is drawn in the release frame too. Leaving it out for even one frame
                // would make it appear anew and wait again, spoiling the next step.
                h.Frame(draw);
            }
        }
    }
}

// A click that closes a dialog or a menu uncovers what lay beneath; the rest
// of a double or triple click must not start a gesture there, while a later
// or farther press does.
TEST(KitClosingClick, TheRestOfAMultipleClickLandsOnNothingBeneath) {
    constexpr Vector2 P{200, 200};  // on the dialog's button and on the panel beneath
    struct Press {
        double after;  // seconds after the closing press
        Vector2 at;
        bool seen;  // the panel beneath takes it
    };
    struct Case {
        const char* name;
        int closer;  // 0 the dialog's button, 1 a menu row, 2 nothing closes (a panel click)
        std::vector<Press> presses;
        double slowClose = 0.0;  // seconds the closing frame takes (opening a map)
    };
    // A press is swallowed when it comes soon after, and close to, the one before it. Each
    // swallowed press extends the chain: 0.35 and 0.7 both vanish, though 0.45 alone is too late.
    // An offset of (3, -4) is still near, (6, 0) is not. After a slow close the time counts from
    // the end of that frame: with 2.0 seconds spent, 2.1 is 0.1 later and swallowed, while 2.5 is
    // 0.5 later and seen.
    const std::vector<Case> cases = {
        {"a double click on the dialog's button", 0, {{0.15, P, false}}},
        {"a triple click", 0, {{0.15, P, false}, {0.3, {202, 201}, false}}},
        {"a slow triple click goes on from its second press",
         0,
         {{0.35, P, false}, {0.7, P, false}}},
        {"past the double-click time", 0, {{0.45, P, true}}},
        {"a few pixels away", 0, {{0.1, {203, 196}, false}}},
        {"farther away", 0, {{0.1, {206, 200}, true}}},
        {"after a taken press, a new click elsewhere",
         0,
         {{0.1, P, false}, {0.2, {300, 300}, true}}},
        {"a double click on a menu row", 1, {{0.15, P, false}}},
        {"a double click on a panel is one", 2, {{0.15, P, true}}},
        {"read at once after a slow closing frame", 0, {{2.1, P, false}}, 2.0},
        {"half a second after a slow closing frame", 0, {{2.5, P, true}}, 2.0},
    };
    for (const Case& c : cases) {
        UiHarness h;
        bool open = true;
        int seen = 0, held = 0;
        const auto frame = [&] {
            h.Frame([&](UI& ui) {
                // The panel asks before the dialog or menu is drawn in this frame, so what covers
                // it can only be known from the frame before.
                if (ui.Hover(0, 0, 800, 600) && ui.LeftPressed()) ++seen;
                if (ui.Hover(0, 0, 800, 600) && ui.LeftDown()) ++held;
                if (!open) return;
                if (c.closer == 0) {
                    tk::Dialog d = tk::BeginDialog(ui, "Novo mapa", 400, 300, 56);
                    // Spans x 150 to 250 and y 180 to 220, so P falls inside it.
                    const bool closing = tk::Button(d.ui, "Criar", 150, 180, 100, 40);
                    if (closing) {
                        open = false;
                        // Moving the clock inside the frame stands for slow work done by the
                        // click, after the frame has read its input.
                        h.clock.now += c.slowClose;
                    }
                    // Still called in the closing frame, to pair with BeginDialog; from the next
                    // frame on, `open` keeps both from running.
                    tk::EndDialog(d, closing);
                } else if (c.closer == 1) {
                    // A copy, so the change of layer stays with the menu and the panel's own UI
                    // keeps its layer.
                    UI menu = ui;
                    menu.layer = kLayerPopups;
                    menu.Block(150, 150, 120, 100);
                    if (menu.Clicked(150, 150, 120, 100)) open = false;
                }
            });
        };
        h.MoveTo(P.x, P.y);
        // Whatever covers the panel must have been drawn in an earlier frame before the press, or
        // the panel would take the closing press itself.
        frame();
        frame();
        h.Press();
        frame();
        h.Release();
        frame();
        const int before = seen;
        // The closing press must not reach the panel either. Only when nothing closes does the
        // panel count it, once.
        EXPECT_EQ(before, c.closer == 2 ? 1 : 0) << c.name;
        for (const Press& p : c.presses) {
            // Assigned and not added, so the times count from a closing press at clock 0.
            h.clock.now = p.after;
            h.MoveTo(p.at.x, p.at.y);
            held = 0;
            const int was = seen;
            h.Press();
            frame();
            frame();  // held over a frame
            EXPECT_EQ(seen - was, p.seen ? 1 : 0) << c.name << ", press at " << p.after;
            // A press that counts is seen once but held in both frames. A swallowed one must hide
            // the held state as well, or a drag could start on the panel in the second frame.
            EXPECT_EQ(held, p.seen ? 2 : 0) << c.name << ", press at " << p.after;
            h.Release();
            // The button goes up for a frame so that the next press is a new one and not the same
            // one still held.
            frame();
        }
    }
}

TEST(KitSettle, TheKeyboardStillActivatesAnUnsettledButton) {
    UiHarness h;
    h.MoveTo(10, 10);
    // A frame without the button, so that it next appears under a still pointer and is unsettled
    // when Enter arrives.
    h.Frame([](UI&) {});
    tk::ButtonStyle danger;
    danger.kind = 3;
    danger.settleKey = 7;
    h.router().focusId = tk::WidgetId(h.ui, "Apagar", 0);
    EditorInput in;
    in.pressed = {key::Enter};
    bool clicked = false;
    h.Frame([&](UI& ui) { clicked = tk::Button(ui, "Apagar", 0, 0, 80, 24, danger); }, &in);
    EXPECT_TRUE(clicked);
    // The same frame's press on it is refused while Enter is not pressed.
    h.Press();
    h.Frame([&](UI& ui) { clicked = tk::Button(ui, "Apagar", 0, 0, 80, 24, danger); });
    // `clicked` is still true from Enter, so false here shows that the button ran and refused the
    // press.
    EXPECT_FALSE(clicked);
}

TEST(KitButton, LongLabelsAreShortenedAndStayClearOfTheEdge) {
    UiHarness h;
    h.MoveTo(500, 500);
    const std::string label = "Exportar todas as configurações";
    h.Frame([&](UI& ui) { tk::Button(ui, label, 10, 0, 60, 24); });
    ASSERT_EQ(h.texts.size(), 1u);
    EXPECT_NE(h.texts[0], label);
    // The label gets 44 of the button's 60 units; the other 16 stay free at the sides.
    EXPECT_EQ(h.texts[0], h.ui.Fit(label, 44, 13));
    const auto glyphs = h.painter.Of(DrawCall::Image);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_GE(glyphs[0].source.width, 0.0f);
    // An empty label doesn't follow the sum below: 48 plus no text would be 48, but the width is
    // 40.
    EXPECT_EQ(tk::ButtonWidth(h.ui, "", 3, 13), 40.0f);
    const float w = h.ui.Width("Abrir", 13);
    // Rounded up, since rounding down could leave the label a fraction short and have it cut.
    EXPECT_EQ(tk::ButtonWidth(h.ui, "Abrir", 3, 13), std::ceil(w + 48.0f));
}

// A button as wide as ButtonWidth gives for its style shows its label whole,
// in the face it draws: primary and accent labels are semibold and wider.
TEST(KitButton, TheWidthOfAStyleHoldsItsWholeLabel) {
    UiHarness h;
    h.MoveTo(500, 500);
    const std::string label = "Continuar no Editor de mundos";
    for (int kind = 0; kind <= 4; ++kind) {
        tk::ButtonStyle style;
        style.kind = kind;
        style.icon = 5;
        style.fontSize = 14.0f;
        const bool semibold = kind == 1 || kind == 4;
        const float w = tk::ButtonWidth(h.ui, label, style);
        // A lower bound: the label in its own face, the 16 units kept free at the sides, and 24
        // more with an icon set.
        EXPECT_GE(w, h.ui.Width(label, 14.0f, semibold) + 16.0f + 24.0f) << kind;
        // Drawn at exactly the width returned, so any shortfall shows up as a shortened text.
        h.Frame([&](UI& ui) { tk::Button(ui, label, 10, 0, w, 32, style); });
        ASSERT_EQ(h.texts.size(), 1u) << kind;
        EXPECT_EQ(h.texts[0], label) << kind;
    }
}

TEST(KitNotes, VisibleControlsAreRecordedWithTheirPrefix) {
    UiHarness h;
    h.MoveTo(500, 500);
    h.Frame([&](UI& ui) {
        tk::Button(ui, "Salvar", 0, 0, 80, 24);
        tk::IconButton(ui, 7, 100, 0, 24, 24, "Configurações", false, false);
        // With no name there is nothing to record, so this button leaves no note.
        tk::IconButton(ui, 7, 130, 0, 24, 24, "");
        tk::NoteControl(ui, "aba:", "Cena", 0, 30, 50, 20, true);
        UI clipped(ui);
        clipped.PushClip(0, 0, 100, 100);
        // Ends at 10.4 + 89.6 = 100, right on the clip's edge, and still counts as visible. Its
        // width is noted as a whole number, 90.
        tk::NoteControl(clipped, "Dentro", 10.4f, 10, 89.6f, 20, true);
        // Runs from 90 to 120 across the clip's edge at 100; being partly visible isn't enough for
        // a note.
        tk::NoteControl(clipped, "Fora", 90, 10, 30, 20, true);
        clipped.PopClip();
    });
    ASSERT_EQ(h.notes.size(), 4u);
    EXPECT_EQ(h.notes[0].name, "Salvar");
    EXPECT_EQ(h.notes[1].name, "Configurações");
    EXPECT_FALSE(h.notes[1].enabled);
    EXPECT_EQ(h.notes[2].name, "aba:Cena");
    EXPECT_EQ(h.notes[3].name, "Dentro");
    EXPECT_EQ(h.notes[3].rect.width, 90.0f);
}

TEST(KitIconButton, SelectedBackgroundAndColours) {
    UiHarness h;
    h.MoveTo(500, 500);
    h.Frame([&](UI& ui) {
        // Selected and disabled at once: the selected background is still drawn, but the icon
        // takes the disabled colour.
        tk::IconButton(ui, 7, 0, 0, 24, 24, "Engrenagem", true, false);
        tk::IconButton(ui, 8, 30, 0, 24, 24, "Buscar");
    });
    EXPECT_EQ(h.painter.Fills(tk::Primary).size(), 1u);
    EXPECT_EQ(h.painter.GlyphsIn(tk::TextDisabled), 1);
    EXPECT_EQ(h.painter.GlyphsIn(tk::TextSecondary), 1);
}

}  // namespace
}  // namespace quorin::editor
