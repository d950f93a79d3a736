/*
 * Checks the keyboard, mouse and gamepad path from scan codes up to the application's input calls.
 * ApplicationInput forwards to whichever device was installed last and answers resting values when
 * there is none; the free functions in quorin::core read through it. VirtualInputDevice stands in
 * for hardware: events go in, NextFrame starts a new frame, and the queries tell what is held,
 * what changed in this frame and what is queued. InputFrameState is tested directly for lock keys
 * and for bursts of events that one frame cannot show.
 */
#include "core/platform/input_device.h"

#include <gtest/gtest.h>

#include <set>

#include "core/platform/application_input.h"
#include "core/platform/virtual_input_device.h"

using namespace quorin::core::platform;

namespace {

// Puts a device in for one test and always takes it out again, since the
// application device is shared by the whole process.
class Installed {
public:
    // The device is not owned and must outlive this object, so tests declare the device first.
    explicit Installed(InputDevice* device) { InstallApplicationInput(device); }
    // Runs even when a failed ASSERT leaves the test early, so the next test does not reach a
    // destroyed device.
    ~Installed() { InstallApplicationInput(nullptr); }
};

// Overrides only the four questions every device must answer.
class HeldEverything final : public InputDevice {
public:
    // Answers yes for any argument, so a false answer elsewhere can only come from the base class.
    bool KeyDown(int) const override { return true; }
    bool MouseButtonDown(int) const override { return true; }
    bool GamepadButtonDown(int, int) const override { return true; }
    float GamepadAxisValue(int, int) const override { return 1.0f; }
};

// Takes the device by non-const reference because reading a queue removes an entry; 0 from NextKey
// or NextCharacter means the queue is empty.
void ExpectBaseAnswers(InputDevice& device) {
    EXPECT_FALSE(device.KeyPressed(65));
    EXPECT_FALSE(device.KeyRepeated(65));
    EXPECT_FALSE(device.KeyReleased(65));
    EXPECT_FALSE(device.MouseButtonPressed(0));
    EXPECT_FALSE(device.MouseButtonReleased(0));
    EXPECT_EQ(device.MousePosition().x, 0.0f);
    EXPECT_EQ(device.MousePosition().y, 0.0f);
    EXPECT_EQ(device.MouseDelta().x, 0.0f);
    EXPECT_EQ(device.MouseDelta().y, 0.0f);
    EXPECT_EQ(device.MouseWheel(), 0.0f);
    EXPECT_EQ(device.NextCharacter(), 0);
    EXPECT_EQ(device.NextKey(), 0);
}

}  // namespace

TEST(ScanCodes, EveryKeyRoundTripsThroughItsScanCode) {
    const auto table = ScanCodeKeys();
    ASSERT_EQ(table.size(), 118u);
    std::set<int> keys;
    std::set<int> scanCodes;
    for (const ScanCodeKey& pair : table) {
        EXPECT_EQ(KeyFromScanCode(pair.scanCode), pair.key) << pair.scanCode;
        EXPECT_EQ(ScanCodeOfKey(pair.key), pair.scanCode) << pair.key;
        EXPECT_TRUE(ValidKeyCode(pair.key));
        keys.insert(pair.key);
        scanCodes.insert(pair.scanCode);
    }
    // Sets drop duplicates, so 118 entries in each prove that no key and no scan code appears
    // twice in the table.
    EXPECT_EQ(keys.size(), 118u);
    EXPECT_EQ(scanCodes.size(), 118u);
    // Nothing outside the table is ever produced.
    int produced = 0;
    // Sweeps past the table's own entries to catch scan codes that produce a key without being
    // listed.
    for (int scan = 0; scan < 0x200; ++scan) {
        const int key = KeyFromScanCode(scan);
        if (key < 0) continue;
        ++produced;
        EXPECT_TRUE(keys.count(key)) << scan;
    }
    // A folded scan code gives a key that already has another one: 0x54 and 0x137 both give 283,
    // and the way back from 283 gives 0x137.
    EXPECT_EQ(produced, 118 + 3);  // the three folded scan codes
}

// The last rows are the edges: 0x1FF is inside the swept range but has no key, while 0x200 and -1
// lie outside it. All give -1, as do keys without a scan code on the way back.
TEST(ScanCodes, SpotChecksFoldsAndOutsiders) {
    const struct {
        int scanCode;
        int key;
    } cases[] = {
        {0x39, 32},   {0x0B, 48},   {0x02, 49},   {0x1E, 65},   {0x2C, 90},   {0x56, 162},
        {0x01, 256},  {0x14D, 262}, {0x137, 283}, {0x3B, 290},  {0x57, 300},  {0x64, 302},
        {0x76, 313},  {0x52, 320},  {0x11C, 335}, {0x1D, 341},  {0x11D, 345}, {0x138, 346},
        {0x15D, 348}, {0x54, 283},  {0x146, 284}, {0x136, 344}, {0x00, -1},   {0x7F, -1},
        {0x200, -1},  {-1, -1},     {0x1FF, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyFromScanCode(c.scanCode), c.key) << c.scanCode;
    EXPECT_EQ(ScanCodeOfKey(0), -1);
    EXPECT_EQ(ScanCodeOfKey(349), -1);
    EXPECT_EQ(ScanCodeOfKey(key::PrintScreen), 0x137);
}

// Depends on earlier tests having removed their device, since the target is shared by the process.
TEST(ApplicationInputDevice, AnswersBaseValuesWithoutATarget) {
    InputDevice& app = ApplicationInput();
    EXPECT_FALSE(app.KeyDown(257));
    EXPECT_FALSE(app.MouseButtonDown(0));
    EXPECT_FALSE(app.GamepadButtonDown(0, 7));
    EXPECT_EQ(app.GamepadAxisValue(0, 0), 0.0f);
    ExpectBaseAnswers(app);
    app.SetCursorShape(4);  // dropped, must not crash
    EXPECT_EQ(quorin::core::NextCharacter(), 0);
    EXPECT_FALSE(quorin::core::MouseDown(0));
}

TEST(ApplicationInputDevice, ForwardsToTheInstalledDeviceUntilNullIsInstalled) {
    VirtualInputDevice device;
    {
        Installed installed(&device);
        // Opens a frame first, so the edges, the mouse movement and the queue entries below all
        // belong to it. The movement is 10 because the mouse starts at 0.
        device.NextFrame();
        device.PressKey(key::Enter);
        device.PressMouseButton(mouse::Middle);
        device.MoveMouse({10.0f, 20.0f});
        device.TypeCharacter(0xE7);  // ç
        device.SetGamepadAxis(1, axis::RightX, 0.5f);
        EXPECT_TRUE(ApplicationInput().KeyDown(key::Enter));
        EXPECT_TRUE(quorin::core::KeyPressed(key::Enter));
        EXPECT_TRUE(quorin::core::MouseDown(mouse::Middle));
        EXPECT_TRUE(quorin::core::MousePressed(mouse::Middle));
        EXPECT_EQ(quorin::core::MousePosition().y, 20.0f);
        EXPECT_EQ(quorin::core::MouseDelta().x, 10.0f);
        EXPECT_EQ(ApplicationInput().GamepadAxisValue(1, axis::RightX), 0.5f);
        EXPECT_EQ(quorin::core::NextCharacter(), 0xE7);
        EXPECT_EQ(ApplicationInput().NextKey(), key::Enter);
        quorin::core::SetCursorShape(CursorHand);
        EXPECT_EQ(device.CursorShapeRequested(), CursorHand);
    }
    // The virtual device still holds Enter here, so a false answer shows that the application
    // device keeps no copy of the state.
    EXPECT_FALSE(ApplicationInput().KeyDown(key::Enter));
    ExpectBaseAnswers(ApplicationInput());
}

TEST(ApplicationInputDevice, InstallingItselfLeavesItWithoutATarget) {
    VirtualInputDevice device;
    device.PressKey(key::Space);
    InstallApplicationInput(&device);
    EXPECT_TRUE(ApplicationInput().KeyDown(key::Space));
    // Forwarding to itself would never end, so installing the application device counts as
    // installing none. That also leaves the process without a target, which is why this test needs
    // no Installed guard.
    InstallApplicationInput(&ApplicationInput());
    EXPECT_FALSE(ApplicationInput().KeyDown(key::Space));
    EXPECT_EQ(ApplicationInput().NextKey(), 0);
}

TEST(InputDeviceBase, ADeviceWithOnlyTheHeldQuestionsAnswersTheRestWithBaseValues) {
    HeldEverything device;
    Installed installed(&device);
    EXPECT_TRUE(ApplicationInput().KeyDown(65));
    ExpectBaseAnswers(ApplicationInput());
    ExpectBaseAnswers(device);
}

TEST(VirtualDevice, OutOfRangeArgumentsAnswerFalseOrZero) {
    VirtualInputDevice device;
    // Each loop runs past the valid range on purpose: a write outside it must be dropped without
    // disturbing its neighbours. The checks below take the last valid value and the first invalid
    // one, such as mouse buttons 7 and 8, pads 3 and 4, or axes 7 and 8.
    for (int key = 0; key < 520; ++key) device.PressKey(key);
    for (int button = 0; button < 10; ++button) device.PressMouseButton(button);
    for (int pad = 0; pad < 5; ++pad) {
        for (int axis = 0; axis < 9; ++axis) device.SetGamepadAxis(pad, axis, 0.5f);
        for (int button = 0; button < 33; ++button) device.SetGamepadButton(pad, button, true);
    }
    EXPECT_FALSE(device.KeyDown(0));
    EXPECT_FALSE(device.KeyDown(512));
    EXPECT_FALSE(device.KeyDown(-1));
    EXPECT_FALSE(device.KeyDown(349));  // no keyboard reports it
    EXPECT_TRUE(device.KeyDown(348));
    EXPECT_FALSE(device.MouseButtonDown(8));
    EXPECT_TRUE(device.MouseButtonDown(7));
    EXPECT_FALSE(device.GamepadButtonDown(4, 1));
    EXPECT_FALSE(device.GamepadButtonDown(0, 32));
    EXPECT_TRUE(device.GamepadButtonDown(3, 31));
    EXPECT_EQ(device.GamepadAxisValue(0, 8), 0.0f);
    EXPECT_EQ(device.GamepadAxisValue(4, 0), 0.0f);
    // Pad 3 was never connected explicitly; setting an axis is enough for it to report values.
    EXPECT_EQ(device.GamepadAxisValue(3, 7), 0.5f);
}

TEST(VirtualDevice, PressedRepeatedAndReleasedCoverExactlyOneFrame) {
    VirtualInputDevice device;
    device.NextFrame();
    device.PressKey(key::A);
    EXPECT_TRUE(device.KeyDown(key::A));
    EXPECT_TRUE(device.KeyPressed(key::A));
    EXPECT_FALSE(device.KeyRepeated(key::A));

    device.NextFrame();
    // A repeat keeps the key held and sets only the repeat flag, so code waiting for a new press
    // does not fire again.
    device.RepeatKey(key::A);
    EXPECT_TRUE(device.KeyDown(key::A));
    EXPECT_FALSE(device.KeyPressed(key::A));
    EXPECT_TRUE(device.KeyRepeated(key::A));
    EXPECT_EQ(device.NextKey(), 0);  // a repeat is not queued

    device.NextFrame();
    EXPECT_FALSE(device.KeyRepeated(key::A));
    EXPECT_FALSE(device.KeyPressed(key::A));

    device.NextFrame();
    device.ReleaseKey(key::A);
    EXPECT_FALSE(device.KeyDown(key::A));
    EXPECT_TRUE(device.KeyReleased(key::A));

    // The release shows for one frame, just like the press.
    device.NextFrame();
    EXPECT_FALSE(device.KeyReleased(key::A));
    device.RepeatKey(key::A);  // a free key does not repeat
    EXPECT_FALSE(device.KeyDown(key::A));

    device.PressMouseButton(mouse::Right);
    EXPECT_TRUE(device.MouseButtonPressed(mouse::Right));
    device.NextFrame();
    EXPECT_FALSE(device.MouseButtonPressed(mouse::Right));
    device.ReleaseMouseButton(mouse::Right);
    EXPECT_TRUE(device.MouseButtonReleased(mouse::Right));
    device.NextFrame();
    EXPECT_FALSE(device.MouseButtonReleased(mouse::Right));
}

TEST(VirtualDevice, QueuesHoldSixteenEntriesPerFrameOldestFirst) {
    VirtualInputDevice device;
    device.NextFrame();
    // The seventeenth key and character overflow their queues with different results: the key's
    // queue entry is lost, while the character is kept for the next frame.
    for (int i = 0; i < 17; ++i) {
        device.PressKey(key::A + i);
        device.TypeCharacter('a' + i);
    }
    EXPECT_TRUE(device.KeyDown(key::A + 16));  // held although not queued
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(device.NextKey(), key::A + i);
        EXPECT_EQ(device.NextCharacter(), 'a' + i);
    }
    EXPECT_EQ(device.NextKey(), 0);
    EXPECT_EQ(device.NextCharacter(), 0);

    // A new frame starts with an empty key queue and the characters typed
    // past sixteen, in order; control characters never enter.
    device.TypeCharacter('z');
    device.NextFrame();
    EXPECT_EQ(device.NextKey(), 0);
    // The character left over from the last frame, 'a' + 16 or 'q', comes before the 'z' typed
    // after it.
    EXPECT_EQ(device.NextCharacter(), 'a' + 16);
    EXPECT_EQ(device.NextCharacter(), 'z');
    EXPECT_EQ(device.NextCharacter(), 0);
    device.NextFrame();
    EXPECT_EQ(device.NextCharacter(), 0);
    // 8, 127 and 159 are control characters and are dropped. 0x1F600 does not fit in 16 bits and
    // must still arrive as one character.
    device.TypeCharacter(8);
    device.TypeCharacter(127);
    device.TypeCharacter(159);
    device.TypeCharacter(0x1F600);
    EXPECT_EQ(device.NextCharacter(), 0x1F600);
    EXPECT_EQ(device.NextCharacter(), 0);
}

// A tap leaves only a queue entry, so code that looks for this key has to read NextKey; asking
// whether it is down or pressed would miss it.
TEST(VirtualDevice, PrintScreenIsQueuedButNeverHeld) {
    VirtualInputDevice device;
    device.NextFrame();
    device.TapKey(key::PrintScreen);
    EXPECT_EQ(device.NextKey(), key::PrintScreen);
    EXPECT_FALSE(device.KeyDown(key::PrintScreen));
    EXPECT_FALSE(device.KeyPressed(key::PrintScreen));
}

TEST(VirtualDevice, MouseDeltaAndWheelBelongToTheFrame) {
    VirtualInputDevice device;
    // Moved before the frame starts, so this position becomes the origin for the frame's movement:
    // 110 - 100 = 10 and 45 - 50 = -5.
    device.MoveMouse({100.0f, 50.0f});
    device.NextFrame();
    device.MoveMouse({110.0f, 45.0f});
    device.ScrollWheel(1.0f);
    device.ScrollWheel(-2.0f);  // the wheel events of a frame add up
    EXPECT_EQ(device.MouseDelta().x, 10.0f);
    EXPECT_EQ(device.MouseDelta().y, -5.0f);
    EXPECT_EQ(device.MouseWheel(), -1.0f);
    // The wheels add up separately: the first goes from -1 to -0.5, the second from 0 to -1.5. The
    // larger is judged by size without its sign, so -1.5 is reported.
    device.ScrollWheel(0.5f, -1.5f);  // the larger of the two wheels
    EXPECT_EQ(device.MouseWheel(), -1.5f);
    device.NextFrame();
    EXPECT_EQ(device.MouseDelta().x, 0.0f);
    EXPECT_EQ(device.MouseWheel(), 0.0f);
    // Movement and wheel start over with each frame, but the position stays.
    EXPECT_EQ(device.MousePosition().x, 110.0f);
}

TEST(VirtualDevice, GamepadsRestUntilMovedAndReadZeroWhenUnplugged) {
    VirtualInputDevice device;
    EXPECT_EQ(device.GamepadAxisValue(0, axis::LeftTrigger), 0.0f);
    device.ConnectGamepad(0, true);
    // A connected pad's trigger rests at -1 and its stick at 0, so 0 from a trigger does not mean
    // that it is released.
    EXPECT_EQ(device.GamepadAxisValue(0, axis::LeftTrigger), -1.0f);
    EXPECT_EQ(device.GamepadAxisValue(0, axis::LeftX), 0.0f);
    device.SetGamepadAxis(0, axis::RightTrigger, 0.75f);
    device.SetGamepadButton(0, pad::FaceDown, true);
    EXPECT_EQ(device.GamepadAxisValue(0, axis::RightTrigger), 0.75f);
    EXPECT_TRUE(device.GamepadButtonDown(0, pad::FaceDown));
    EXPECT_FALSE(device.GamepadButtonDown(1, pad::FaceDown));
    // Unplugging makes a held button and a moved trigger read as false and 0, so nothing stays
    // stuck.
    device.ConnectGamepad(0, false);
    EXPECT_FALSE(device.GamepadButtonDown(0, pad::FaceDown));
    EXPECT_EQ(device.GamepadAxisValue(0, axis::RightTrigger), 0.0f);
}

TEST(InputFrame, LockKeysReadHeldWhileTheirLockIsOn) {
    InputFrameState state;
    state.KeyEvent(key::CapsLock, true, kCapsLockOn);
    // The release arrives with the lock still on, so the key keeps reading as down. Below, a
    // release with the lock off lets it go.
    state.KeyEvent(key::CapsLock, false, kCapsLockOn);
    EXPECT_TRUE(state.KeyDown(key::CapsLock));
    // A frame shows one edge of a key: the lock goes off in a later one.
    state.BeginFrame();
    state.KeyEvent(key::CapsLock, true, kCapsLockOn);
    state.KeyEvent(key::CapsLock, false, 0);
    EXPECT_FALSE(state.KeyDown(key::CapsLock));
    // An exit-key check needs to know a new press even with a full queue.
    for (int i = 0; i < 16; ++i) state.KeyEvent(key::A + i, true);
    EXPECT_TRUE(state.KeyEvent(key::Escape, true));
    EXPECT_FALSE(state.KeyEvent(key::Escape, true));  // auto-repeat
    EXPECT_FALSE(state.KeyEvent(key::Menu + 1, true));
    // Starts a new frame before releasing, because the keys were pressed in this one and a key
    // shows one edge per frame.
    state.BeginFrame();
    state.ReleaseAllKeys();
    EXPECT_FALSE(state.KeyDown(key::Escape));
    EXPECT_FALSE(state.KeyHeld(key::A));
}

TEST(InputFrame, KeyMashedDuringAStallReplaysSixteenPressesAndEndsUp) {
    InputFrameState state;
    state.BeginFrame();
    // Forty presses and releases arrive within one frame. They are held back and replayed one edge
    // per frame, up to a limit, and the key must not be left down when the surplus is dropped.
    for (int i = 0; i < 40; ++i) {
        state.KeyEvent(key::Space, true);
        state.KeyEvent(key::Space, false);
    }
    int presses = 0;
    int frames = 0;
    // KeyReleased keeps the loop going through the frames between two presses, when the key is up.
    // The bound of 100 ends the test if the replay never stops.
    for (; frames < 100 && (state.KeyDown(key::Space) || state.KeyReleased(key::Space)); ++frames) {
        if (state.KeyPressed(key::Space)) ++presses;
        state.BeginFrame();
    }
    EXPECT_EQ(presses, 16);
    // Sixteen presses take one frame down and one frame up each: 16 * 2 = 32.
    EXPECT_EQ(frames, 32);
    EXPECT_FALSE(state.BeginFrame());  // nothing left held back
    EXPECT_FALSE(state.KeyDown(key::Space));
}
