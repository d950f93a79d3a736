// Widget ids, blocking across layers, focus traversal and the key frame.

#include <gtest/gtest.h>

#include "core/platform/application_input.h"
#include "core/platform/virtual_input_device.h"
#include "ui/input_router.h"

namespace quorin::editor {
namespace {

// 0 has to stay free because the router uses it for "no widget" in focusId, so a result of 0
// becomes 1.
TEST(HashId, EmptyAndNullTextsGiveTheSeedButNeverZero) {
    EXPECT_EQ(HashId("", 1234u), 1234u);
    EXPECT_EQ(HashId("", 0u), 1u);
    // The cast selects the C string form; a bare nullptr would not say which overload is meant.
    EXPECT_EQ(HashId(static_cast<const char*>(nullptr), 0u), 1u);
    EXPECT_EQ(HashId(std::string("abc"), 7u), HashId("abc", 7u));
    // The string form stops at its first zero byte like the C form.
    EXPECT_EQ(HashId(std::string("ab\0cd", 5), 7u), HashId("ab", 7u));
}

TEST(HashId, FnvOfTheBytesAndTheIntFormDiffersFromItsText) {
    // FNV-1a of "a" from the standard offset basis.
    EXPECT_EQ(HashId("a", 0xcbf29ce484222325ull), 0xaf63dc4c8601ec8cull);
    // An int is hashed by its own bytes and not by its digits, so a numbered widget and one
    // labelled with the same number keep separate ids.
    EXPECT_NE(HashId(42, kDefaultIdScope), HashId("42", kDefaultIdScope));
    EXPECT_NE(HashId(1, kDefaultIdScope), HashId(2, kDefaultIdScope));
    // The hash of a parent serves as the seed for its children, which lets two panels use the same
    // label without sharing an id.
    EXPECT_NE(HashId("Salvar", kDefaultIdScope),
              HashId("Salvar", HashId("painel", kDefaultIdScope)));
}

// A program that draws only on news must see every kind of input once, and
// a key or button that merely stays down only as held: a launcher waiting
// with a button down would otherwise draw every pass.
// Each frame starts, then the events of its poll come, then it is read.
TEST(InputSeen, EveryKindOfInputOnceAndHeldOnesApart) {
    core::platform::VirtualInputDevice input;
    input.NextFrame();
    EXPECT_FALSE(InputSeen(input));
    EXPECT_FALSE(InputHeld(input));

    input.NextFrame();
    input.PressMouseButton(2);
    EXPECT_TRUE(InputSeen(input));
    input.NextFrame();
    EXPECT_FALSE(InputSeen(input)) << "a button still down";
    EXPECT_TRUE(InputHeld(input));
    // Letting go is news as well, and in that same frame the button already stops counting as
    // held.
    input.NextFrame();
    input.ReleaseMouseButton(2);
    EXPECT_TRUE(InputSeen(input));
    EXPECT_FALSE(InputHeld(input));
    input.NextFrame();
    EXPECT_FALSE(InputSeen(input));

    input.NextFrame();
    input.ScrollWheel(1.0f);
    EXPECT_TRUE(InputSeen(input));
    input.NextFrame();
    EXPECT_FALSE(InputSeen(input));

    // The first move only sets a starting position. A frame without movement is then quiet, and a
    // single unit of travel is enough to be seen.
    input.NextFrame();
    input.MoveMouse({40.0f, 30.0f});
    input.NextFrame();
    EXPECT_FALSE(InputSeen(input));
    input.NextFrame();
    input.MoveMouse({41.0f, 30.0f});
    EXPECT_TRUE(InputSeen(input));

    // A tap (Print Screen) is never held nor pressed: only its queue shows it.
    input.NextFrame();
    input.TapKey('A');
    EXPECT_TRUE(InputSeen(input));
    input.NextFrame();
    EXPECT_FALSE(InputSeen(input));

    input.NextFrame();
    input.PressKey(key::LeftShift);
    EXPECT_TRUE(InputSeen(input));
    input.NextFrame();
    EXPECT_FALSE(InputSeen(input)) << "a key still down";
    EXPECT_TRUE(InputHeld(input));
    // The same frame was quiet a moment ago with the key held, so the repeat alone is what makes
    // it seen.
    input.RepeatKey(key::LeftShift);
    EXPECT_TRUE(InputSeen(input));
    input.NextFrame();
    input.ReleaseKey(key::LeftShift);
    EXPECT_TRUE(InputSeen(input));
    EXPECT_FALSE(InputHeld(input));
}

// Blocked reads the rectangles of the finished frame. A layer drawn late can therefore cover
// widgets drawn before it, at the price of one frame of delay and of having to register again in
// every frame.
TEST(InputRouter, BlockingTakesEffectOneFrameLateAndOnlyForLowerLayers) {
    InputRouter r;
    const Vector2 inside{15, 15};
    r.BeginDraw();
    // The rectangle covers 10 up to but not including 30 on both axes, for layers below 40.
    r.Block({10, 10, 20, 20}, 40);
    EXPECT_FALSE(r.Blocked(inside, 0)) << "registered this frame, tested next frame";
    r.EndDraw();
    r.BeginDraw();
    EXPECT_TRUE(r.Blocked(inside, 0));
    EXPECT_TRUE(r.Blocked(inside, 39));
    EXPECT_FALSE(r.Blocked(inside, 40)) << "equal layers never block each other";
    EXPECT_FALSE(r.Blocked({30, 15}, 0)) << "right edge is outside";
    EXPECT_TRUE(r.Blocked({10, 10}, 0)) << "left and top edges are inside";
    r.EndDraw();
    r.BeginDraw();
    EXPECT_FALSE(r.Blocked(inside, 0)) << "not registered again, no longer blocks";
}

TEST(InputRouter, BlockAllAndDropLayer) {
    InputRouter r;
    r.BeginDraw();
    // No rectangle is involved: the whole surface is blocked for layers 0 to 59.
    r.BlockAll(60);
    r.EndDraw();
    r.BeginDraw();
    EXPECT_TRUE(r.Blocked({500, 500}, 0));
    EXPECT_TRUE(r.Blocked({500, 500}, 59));
    EXPECT_FALSE(r.Blocked({500, 500}, 60));
    EXPECT_FALSE(r.Blocked({500, 500}, 80));
    // The dialog closes during this frame and drops its layer.
    r.BlockAll(60);
    r.Block({0, 0, 10, 10}, 60);
    r.Block({0, 0, 10, 10}, 40);
    // Has to come before EndDraw, which makes this frame's entries the ones that are tested.
    // Otherwise the closed dialog would go on blocking for another frame.
    r.DropLayer(60);
    r.EndDraw();
    EXPECT_FALSE(r.Blocked({500, 500}, 0));
    EXPECT_TRUE(r.Blocked({5, 5}, 0)) << "the other layer's rectangle stays";
    // Only the rectangle of layer 60 could have blocked layer 40 here, so this shows that it went
    // too.
    EXPECT_FALSE(r.Blocked({5, 5}, 40));
    // -1 stands for no layer blocking everything.
    EXPECT_EQ(r.previousBlockAll, -1);
    // Empty rectangles are not registered.
    r.BeginDraw();
    // One rectangle has no width, the other a negative height.
    r.Block({0, 0, 0, 10}, 40);
    r.Block({0, 0, 10, -1}, 40);
    EXPECT_TRUE(r.blocks.empty());
}

struct TabCase {
    const char* name;
    std::uint64_t focus;
    bool shift;
    std::uint64_t expected;
};

// The target can only be chosen in EndDraw, once all focusables of the frame are known: going back
// from the first needs the last one.
TEST(InputRouter, TabAndShiftTabWrapAroundTheFocusables) {
    const TabCase cases[] = {
        {"next", 11, false, 12},
        {"last wraps to first", 13, false, 11},
        {"previous", 12, true, 11},
        {"first wraps to last", 11, true, 13},
        {"unregistered goes to first", 99, false, 11},
        {"unregistered with Shift goes to last", 99, true, 13},
    };
    for (const TabCase& c : cases) {
        InputRouter r;
        EditorInput in;
        in.pressed = {key::Tab};
        // Shift is read from the keys held down, not from those pressed in this frame.
        if (c.shift) in.down = {key::LeftShift};
        r.focusId = c.focus;
        r.Feed(&in);
        r.BeginDraw();
        r.Focusable(11, false);
        r.Focusable(12, true);
        r.Focusable(13, false);
        // Feeding a key may already have set the flag. Clearing it here proves that the focus move
        // sets it by itself.
        r.activity = false;
        r.EndDraw();
        EXPECT_EQ(r.focusId, c.expected) << c.name;
        // 12 is the only widget registered as a text widget, so focusText has to follow the focus
        // to it and away from it.
        EXPECT_EQ(r.focusText, c.expected == 12) << c.name;
        EXPECT_TRUE(r.focusVisible) << c.name;
        EXPECT_TRUE(r.activity) << c.name;
        EXPECT_FALSE(r.keys.Pressed(key::Tab)) << "keys are seen by one frame only";
    }
}

TEST(InputRouter, FocusIsLostWhenTheWidgetIsNotDrawnAndTabNeedsAFocus) {
    InputRouter r;
    // Widget 5 is never registered, so the end of the frame takes its focus away together with the
    // text flag.
    r.focusId = 5;
    r.focusText = true;
    r.BeginDraw();
    r.Focusable(6, false);
    r.EndDraw();
    EXPECT_EQ(r.focusId, 0u);
    EXPECT_FALSE(r.focusText);

    EditorInput in;
    in.pressed = {key::Tab};
    r.Feed(&in);
    r.BeginDraw();
    r.Focusable(6, false);
    r.EndDraw();
    EXPECT_EQ(r.focusId, 0u) << "Tab does nothing while no widget has the focus";
}

TEST(InputRouter, FeedPollsTheFixedKeysAndReadsCharactersOnlyForTextFocus) {
    core::platform::VirtualInputDevice device;
    // Feed(nullptr) reads whichever device is installed for the whole application, so the test has
    // to install its own first.
    core::platform::InstallApplicationInput(&device);
    InputRouter r;
    r.activity = false;

    device.PressKey(key::Backspace);
    // Only a fixed set of keys is polled as pressed. Q is not among them, while Control shows up
    // as a modifier instead of an entry in the list.
    device.PressKey('Q');
    device.PressKey(key::LeftControl);
    device.TypeCharacter(0xE7);  // ç
    r.Feed(nullptr);
    EXPECT_EQ(r.keys.pressed, std::vector<int>{key::Backspace}) << "Q arrives as a character";
    EXPECT_TRUE(r.keys.ctrl);
    EXPECT_FALSE(r.keys.shift);
    EXPECT_TRUE(r.keys.characters.empty()) << "no text widget has the focus";
    EXPECT_TRUE(r.activity);

    // Holding Backspace: one entry per auto-repeat frame, none without a repeat.
    device.NextFrame();
    r.Feed(nullptr);
    EXPECT_TRUE(r.keys.pressed.empty());
    device.NextFrame();
    device.RepeatKey(key::Backspace);
    r.Feed(nullptr);
    EXPECT_EQ(r.keys.pressed, std::vector<int>{key::Backspace});

    // Setting the text flag is what opens the character queue; both characters then arrive in
    // typing order.
    r.focusId = 3;
    r.focusText = true;
    device.NextFrame();
    device.TypeCharacter(0xE3);  // ã
    device.TypeCharacter('o');
    r.Feed(nullptr);
    EXPECT_EQ(r.keys.characters, (std::vector<int>{0xE3, 'o'}));

    // An injected frame replaces the device entirely, unfiltered.
    EditorInput in;
    // Q would be filtered out when polled, and the z would be dropped without text focus. Injected
    // keys skip both rules, and the right-hand modifier keys count like the left ones.
    in.pressed = {'Q', key::Enter};
    in.characters = {'z'};
    in.down = {key::RightShift, key::RightControl};
    r.focusText = false;
    r.Feed(&in);
    EXPECT_EQ(r.keys.pressed, (std::vector<int>{'Q', key::Enter}));
    EXPECT_EQ(r.keys.characters, std::vector<int>{'z'});
    EXPECT_TRUE(r.keys.shift);
    EXPECT_TRUE(r.keys.ctrl);
    // The device is a local of this test, so the global pointer must be cleared before it goes out
    // of scope. The checks above are all EXPECT, which lets a failing run still get here.
    core::platform::InstallApplicationInput(nullptr);
}

}  // namespace
}  // namespace quorin::editor
