/*
 * Drives InputService with a VirtualInputDevice and checks how bound inputs become the state of a
 * named action. A test binds inputs, sets the device, calls Update and then reads State, which
 * changes on Update and not when the device changes. The binding with the largest scaled magnitude
 * gives the value, and the pressed and released flags come from comparing one Update with the one
 * before. The later tests cover the text form, where Save and Load must agree on what a line may
 * hold.
 */
#include "core/platform/input_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/platform/virtual_input_device.h"

using quorin::core::ActionState;
using quorin::core::InputBinding;
using quorin::core::InputService;
using quorin::core::platform::VirtualInputDevice;
namespace key = quorin::core::platform::key;
namespace axis = quorin::core::platform::axis;
namespace pad = quorin::core::platform::pad;

namespace {

using Source = InputBinding::Source;

// The third field is the gamepad number, which stays 0 for keys.
InputBinding Key(int code, float scale = 1.0f) { return {Source::Key, code, 0, scale}; }
InputBinding Axis(int code, float scale, int gamepad = 0) {
    return {Source::GamepadAxis, code, gamepad, scale};
}

}  // namespace

TEST(InputService, EarlierBindingWinsEqualMagnitudesAndLargerMagnitudeWins) {
    InputService service;
    // Both keys are held below, giving -1 and +1, which are equal in magnitude. The first one
    // bound wins, so swapping these two lines would turn the expected value into +1.
    service.Bind("andar", Key(key::A, -1.0f));
    service.Bind("andar", Key(key::D, 1.0f));
    VirtualInputDevice device;

    device.PressKey(key::A);
    device.PressKey(key::D);
    service.Update(device);
    EXPECT_EQ(service.State("andar").value, -1.0f);

    device.NextFrame();
    device.ReleaseKey(key::A);
    service.Update(device);
    EXPECT_EQ(service.State("andar").value, 1.0f);
    EXPECT_TRUE(service.State("andar").down);

    // The magnitude decides and the sign is kept: 2.5 beats the held D key's 1, and then -3 beats
    // 2.5 although it is bound last.
    service.Bind("andar", {Source::MouseButton, 0, 0, 2.5f});
    service.Bind("andar", {Source::GamepadButton, pad::FaceDown, 1, -3.0f});
    device.PressMouseButton(0);
    service.Update(device);
    EXPECT_EQ(service.State("andar").value, 2.5f);
    device.SetGamepadButton(1, pad::FaceDown, true);
    service.Update(device);
    EXPECT_EQ(service.State("andar").value, -3.0f);
}

// The value is position times scale, and it counts only when that product is positive and beyond
// the dead zone. So 0.2 with scale 1 gives 0, but 0.2 with scale 2 gives 0.4, because the product
// is what gets compared. A result past the zone is not stretched: 0.3 stays 0.3, while 0.25 still
// reads 0. To use the negative half, the scale must be negative: -0.8 times -1 is 0.8.
TEST(InputService, AxisBindingsUseOneHalfOfTheAxisBeyondTheDeadZone) {
    const struct {
        float position;
        float scale;
        float value;
    } cases[] = {
        {0.2f, 1.0f, 0.0f},
        {0.3f, 1.0f, 0.3f},
        {-0.8f, 1.0f, 0.0f},
        {-0.8f, -1.0f, 0.8f},
        {0.2f, 2.0f, 0.4f},
        {0.25f, 1.0f, 0.0f},
        {0.5f, 0.0f, 0.0f},
        {-1.0f, -0.5f, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        InputService service;
        service.Bind("olhar", Axis(axis::RightX, c.scale));
        VirtualInputDevice device;
        device.SetGamepadAxis(0, axis::RightX, c.position);
        service.Update(device);
        const ActionState state = service.State("olhar");
        EXPECT_FLOAT_EQ(state.value, c.value) << c.position << " x " << c.scale;
        // An axis action is down exactly when its value is not zero, so the dead zone also decides
        // the flags.
        EXPECT_EQ(state.down, c.value != 0.0f);
    }
}

TEST(InputService, NaNAndZeroScalesNeverWin) {
    InputService service;
    // The NaN binding comes first on purpose. If it were taken as the best so far, later
    // comparisons with it would be false and the 0.5 binding added below could not win.
    service.Bind("pular", Key(key::Space, std::numeric_limits<float>::quiet_NaN()));
    service.Bind("pular", Key(key::Space, 0.0f));
    VirtualInputDevice device;
    device.PressKey(key::Space);
    service.Update(device);
    EXPECT_FALSE(service.State("pular").down);
    service.Bind("pular", Key(key::Space, 0.5f));
    service.Update(device);
    EXPECT_EQ(service.State("pular").value, 0.5f);
}

TEST(InputService, PressedAndReleasedComeFromTheServicesOwnPreviousUpdate) {
    InputService service;
    service.Bind("pular", Key(key::Space));
    VirtualInputDevice device;
    device.PressKey(key::Space);
    const bool expectedPressed[] = {true, false, false};
    for (bool pressed : expectedPressed) {
        // The device moves to a new frame between the key press and the first Update, yet the
        // first pass must report pressed. The service therefore relies on its own last state, up
        // before and down now, and not on an edge the device reports for a single frame.
        device.NextFrame();
        service.Update(device);
        EXPECT_TRUE(service.State("pular").down);
        EXPECT_EQ(service.State("pular").pressed, pressed);
        EXPECT_FALSE(service.State("pular").released);
    }
    device.ReleaseKey(key::Space);
    service.Update(device);
    EXPECT_TRUE(service.State("pular").released);
    EXPECT_FALSE(service.State("pular").down);
    service.Update(device);  // same device state again: both flags clear
    EXPECT_FALSE(service.State("pular").released);
    EXPECT_FALSE(service.State("pular").pressed);
    EXPECT_EQ(service.State("pular").value, 0.0f);
}

// Asking for an unknown action is harmless: it gives a state at rest and an empty list. Rebind
// replaces an existing binding and does not create one, so it refuses an unknown name and an index
// equal to the size, here 2 with two bindings.
TEST(InputService, UnboundActionsAndIndexesOutOfRange) {
    InputService service;
    const ActionState none = service.State("nada");
    EXPECT_FALSE(none.down || none.pressed || none.released);
    EXPECT_EQ(none.value, 0.0f);
    EXPECT_TRUE(service.Bindings("nada").empty());
    EXPECT_FALSE(service.Rebind("nada", 0, Key(key::A)));

    service.Bind("pular", Key(key::Space));
    service.Bind("pular", Key(key::Space));  // duplicates are kept
    EXPECT_EQ(service.Bindings("pular").size(), 2u);
    EXPECT_FALSE(service.Rebind("pular", 2, Key(key::A)));
    EXPECT_TRUE(service.Rebind("pular", 1, Key(key::W)));
    EXPECT_EQ(service.Bindings("pular")[1], Key(key::W));
    EXPECT_TRUE(service.Bindings("Pular").empty());  // names are compared byte by byte

    VirtualInputDevice device;
    device.PressKey(key::W);
    service.Update(device);
    // Space is up, so the action is down through the second binding, the one Rebind changed.
    EXPECT_TRUE(service.State("pular").down);
    // The second call meets an action that is already gone and must do nothing. The state goes
    // with the bindings at once, without waiting for another Update.
    service.Unbind("pular");
    service.Unbind("pular");
    EXPECT_TRUE(service.Bindings("pular").empty());
    EXPECT_FALSE(service.State("pular").down);
}

TEST(InputService, SaveWritesSortedLinesAndLoadRestoresThem) {
    InputService service;
    service.Bind("mover", Key(key::A, -1.0f));
    service.Bind("mover", Axis(axis::LeftX, 1.0f));
    service.Bind("atirar", {Source::MouseButton, 0, 0, 1.0f});
    service.Bind("atirar", {Source::GamepadButton, pad::RightTrigger, 3, 0.125f});
    // Scales are written with six significant digits, so 1.23456789 becomes 1.23457. The two key
    // bindings after it check very small and very large scales, which come out with an exponent.
    service.Bind("zoom", Axis(axis::RightY, 1.23456789f, 2));
    service.Bind("zoom", Key(key::Z, 1e-7f));
    service.Bind("zoom", Key(key::Z, 3e38f));
    const std::string text = service.Save();
    EXPECT_EQ(text,
              "atirar mouse 0 0 1\n"
              "atirar botao 12 3 0.125\n"
              "mover tecla 65 0 -1\n"
              "mover eixo 0 0 1\n"
              "zoom eixo 3 2 1.23457\n"
              "zoom tecla 90 0 1e-07\n"
              "zoom tecla 90 0 3e+38\n");

    InputService copy;
    ASSERT_TRUE(copy.Load(text));
    // Saving the loaded copy gives the same text again, so rounding happens once and does not
    // drift over repeated saves. The bindings of "mover" and "atirar" compare equal because their
    // scales fit in six digits; those of "zoom" need not.
    EXPECT_EQ(copy.Save(), text);
    EXPECT_EQ(copy.Bindings("mover"), service.Bindings("mover"));
    EXPECT_EQ(copy.Bindings("atirar"), service.Bindings("atirar"));
    EXPECT_EQ(copy.Bindings("zoom")[0].scale, 1.23457f);  // six significant digits
    EXPECT_EQ(InputService().Save(), "");
}

TEST(InputService, SaveLeavesOutWhatCouldNotBeReadBack) {
    InputService service;
    // Fields are split at spaces, so a name with a space would shift the fields after it. The next
    // name is worse: its line break would start a line "falsa tecla 1 0 1 tecla 65 0 1", which
    // Load would accept as a binding of "falsa", since it ignores extra words. An empty name would
    // leave the line without its first field.
    service.Bind("duas palavras", Key(key::A));
    service.Bind("linha\nfalsa tecla 1 0 1", Key(key::A));
    service.Bind("", Key(key::A));
    // An infinite scale and an unknown source are dropped one by one, while the good binding of
    // the same action is still written.
    service.Bind("pular", Key(key::Space, std::numeric_limits<float>::infinity()));
    service.Bind("pular", {static_cast<Source>(9), 1, 0, 1.0f});
    service.Bind("pular", Key(key::Space));
    const std::string text = service.Save();
    EXPECT_EQ(text, "pular tecla 32 0 1\n");
    EXPECT_TRUE(InputService().Load(text));
}

TEST(InputService, LoadIsAllOrNothing) {
    InputService service;
    service.Bind("a", Key(1));
    service.Bind("b", Key(2));
    const std::string before = service.Save();
    // The first text has two good lines before the bad one, so it shows that nothing is applied
    // early. The others break one rule each: source words match by exact case, all five fields are
    // required, numbers must be used up to their last character, fit their type and be finite.
    // 1e39 is beyond a float and 99999999999 beyond a 32-bit int. A line of blanks alone is
    // refused, although an empty line is accepted.
    const char* bad[] = {
        "a tecla 5 0 1\nb tecla 6 0 1\nc Tecla 7 0 1\n",
        "a tecla 5 0\n",
        "a tecla 5 0 1e39\n",
        "a tecla 5 0 nan\n",
        "a tecla 5 0 inf\n",
        "a tecla x 0 1\n",
        "a tecla 5 0x1 1\n",
        "a tecla 99999999999 0 1\n",
        "a tecla 5 0 1.5x\n",
        "a eixo_controle 5 0 1\n",
        "   \n",
        "\t\r\n",
        "a tecla 5 0 +-1\n",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(service.Load(text)) << text;
        EXPECT_EQ(service.Save(), before) << text;
    }
}

TEST(InputService, LoadReplacesOnlyTheActionsItNamesAndClearsTheirState) {
    InputService service;
    service.Bind("a", Key(key::A));
    service.Bind("a", Key(key::B));
    service.Bind("a", Key(key::C));
    service.Bind("b", Key(key::D));
    VirtualInputDevice device;
    device.PressKey(key::A);
    device.PressKey(key::D);
    device.PressKey(key::E);
    // The second Update clears the pressed flag, so a pressed flag seen after the load can only
    // come from the load having dropped the state of "a".
    service.Update(device);
    service.Update(device);
    EXPECT_FALSE(service.State("a").pressed);

    // Code 69 is the E key, which is already held. The line also shows what Load tolerates: words
    // after the scale, a CR before the LF, and an empty line. The three old bindings of "a" give
    // way to this one.
    ASSERT_TRUE(service.Load("a tecla 69 0 1 palavra a mais\r\n\n"));
    ASSERT_EQ(service.Bindings("a").size(), 1u);
    EXPECT_EQ(service.Bindings("a")[0], Key(key::E));
    EXPECT_EQ(service.Bindings("b").size(), 1u);
    EXPECT_FALSE(service.State("a").down);  // state dropped
    EXPECT_TRUE(service.State("b").down);   // state kept
    service.Update(device);
    EXPECT_TRUE(service.State("a").pressed);  // an input already held reads as new
    EXPECT_FALSE(service.State("b").pressed);

    // An empty text names no action, so it succeeds and replaces nothing.
    EXPECT_TRUE(service.Load(""));
    // A leading plus sign is allowed. Both lines name "c", and the second adds to the first
    // instead of replacing it: replacement happens once per load, not once per line.
    EXPECT_TRUE(service.Load("c tecla +5 0 +1\nc tecla 5 0 1"));  // last line without LF
    EXPECT_EQ(service.Bindings("c").size(), 2u);
}
