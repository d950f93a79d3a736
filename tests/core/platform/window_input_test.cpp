// The window's event rules and per-frame read, without a display: events are
// fed into a window record of the test's own and frames are read through a
// scripted event source.

#include "core/platform/window_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/platform/window.h"
#include "core/platform/window_sdl.h"

namespace quorin::core::platform {
namespace {

// Each pump runs the next scripted batch of events; waits are counted.
class ScriptedEvents final : public FrameEventSource {
public:
    std::vector<std::function<void()>> batches;
    // Index of the batch the next pump will run. It carries over between frames read through the
    // same source.
    std::size_t next = 0;
    int waits = 0;
    int pumps = 0;
    RawGamepad pad;
    // No test assigns a controller the id -1, so by default both special answers are off.
    std::int64_t unplugged = -1;  // reads as disconnected
    std::int64_t failing = -1;    // its read fails

    // Counts and returns at once. A frame that keeps waiting therefore goes straight on to its
    // next pump, and the script must hold the event that ends the wait.
    void WaitForEvent() override { ++waits; }
    void Pump() override {
        ++pumps;
        // A pump past the last batch brings no events but is still counted.
        if (next < batches.size()) batches[next++]();
    }
    PadRead ReadGamepad(std::int64_t id, RawGamepad& out) override {
        if (id == unplugged) return PadRead::Disconnected;
        if (id == failing) return PadRead::Failed;
        out = pad;
        return PadRead::Ok;
    }
};

class WindowInputTest : public ::testing::Test {
protected:
    // The event rules ignore most input until the window is live, so without this flag the tests
    // would read nothing. `device` reads the same `w` that the events change.
    WindowInputTest() : device(w) { w.live = true; }

    // Reads one frame in which `events` arrive.
    bool Frame(const std::function<void()>& events = [] {}) {
        // The source is new for each frame and holds one batch; what lasts between frames lives in
        // `w`. The result is true when the frame asks to close. A test that minimises the window
        // needs its own source, since nothing here would restore it.
        ScriptedEvents source;
        source.batches.push_back(events);
        return ReadFrameInput(w, source);
    }

    // Declared before `device`, which is built from it: members are constructed in the order of
    // declaration.
    WindowState w;
    WindowInput device;
};

TEST_F(WindowInputTest, HeldKeyIsPressedOnceRepeatedPerRepeatAndReleasedOnce) {
    Frame([&] { OnKey(w, key::W, true, 0); });
    // In the frame of the press both the edge and the held state are true. The press is also
    // queued once, and an empty queue answers 0.
    EXPECT_TRUE(device.KeyPressed(key::W));
    EXPECT_TRUE(device.KeyDown(key::W));
    EXPECT_FALSE(device.KeyRepeated(key::W));
    EXPECT_EQ(device.NextKey(), key::W);
    EXPECT_EQ(device.NextKey(), 0);

    // A second down event with no up event between counts as a repeat and not as a new press.
    Frame([&] { OnKey(w, key::W, true, 0); });  // the system's auto-repeat
    EXPECT_FALSE(device.KeyPressed(key::W));
    EXPECT_TRUE(device.KeyRepeated(key::W));
    EXPECT_EQ(device.NextKey(), 0);  // repeats are not queued

    // A frame without events keeps the key held but clears the repeat, which lasts for a single
    // frame.
    Frame();
    EXPECT_TRUE(device.KeyDown(key::W));
    EXPECT_FALSE(device.KeyRepeated(key::W));

    Frame([&] { OnKey(w, key::W, false, 0); });
    EXPECT_TRUE(device.KeyReleased(key::W));
    EXPECT_FALSE(device.KeyDown(key::W));
    Frame();
    EXPECT_FALSE(device.KeyReleased(key::W));
}

TEST_F(WindowInputTest, SeventeenthPressIsNotQueuedButStillHeldAndStillCloses) {
    const bool closed = Frame([&] {
        // Sixteen letters, A to P, fill the key queue, so the Escape after them finds no room. Its
        // held state and the close request do not depend on the queue.
        for (int k = key::A; k < key::A + 16; ++k) OnKey(w, k, true, 0);
        OnKey(w, key::Escape, true, 0);
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(w.closeRequested);
    for (int k = key::A; k < key::A + 16; ++k) EXPECT_EQ(device.NextKey(), k);
    EXPECT_EQ(device.NextKey(), 0);
    EXPECT_TRUE(device.KeyDown(key::Escape));

    // The close request holds for one frame only.
    EXPECT_FALSE(Frame());
}

TEST_F(WindowInputTest, ExitKeyCanBeDisabledAndCloseBoxStillCloses) {
    // Zero stands for no exit key, so Escape becomes an ordinary key while the close box still
    // works.
    w.exitKey = 0;
    EXPECT_FALSE(Frame([&] { OnKey(w, key::Escape, true, 0); }));
    EXPECT_TRUE(Frame([&] { OnCloseAsked(w); }));
    EXPECT_FALSE(Frame());

    w.exitKey = key::Q;
    EXPECT_TRUE(Frame([&] { OnKey(w, key::Q, true, 0); }));
    // Q was never let go since the last press, so this event is a repeat, and the exit key acts on
    // the press alone.
    EXPECT_FALSE(Frame([&] { OnKey(w, key::Q, true, 0); }));  // a repeat does not close again
}

TEST_F(WindowInputTest, PrintScreenIsQueuedButNeverHeld) {
    // A tap puts the key in the queue without touching its held state, so no release is needed and
    // nothing can stay stuck down.
    Frame([&] { OnKeyTap(w, key::PrintScreen, 0); });
    EXPECT_EQ(device.NextKey(), key::PrintScreen);
    EXPECT_FALSE(device.KeyDown(key::PrintScreen));
    EXPECT_FALSE(device.KeyPressed(key::PrintScreen));
}

TEST_F(WindowInputTest, LockKeysReadAsHeldWhileTheirLockIsOn) {
    Frame([&] {
        // The key goes down and up again but still reads as held, because for a lock key the state
        // follows the lock bit passed with the event and not the key's own edges.
        OnKey(w, key::CapsLock, true, kCapsLockOn);
        OnKey(w, key::CapsLock, false, kCapsLockOn);
    });
    EXPECT_TRUE(device.KeyDown(key::CapsLock));
    Frame([&] {
        OnKey(w, key::CapsLock, true, 0);
        OnKey(w, key::CapsLock, false, 0);
    });
    EXPECT_FALSE(device.KeyDown(key::CapsLock));
}

TEST_F(WindowInputTest, LosingTheFocusReleasesKeysAndButtons) {
    Frame([&] {
        OnKey(w, key::W, true, 0);
        OnMouseButton(w, mouse::Left, true);
    });
    EXPECT_TRUE(device.MouseButtonPressed(mouse::Left));
    // The up events of anything held may never arrive once another window has the focus. The key
    // and the button are let go here, with a proper release edge, so that code waiting for one
    // still sees it.
    Frame([&] { OnFocus(w, false); });
    EXPECT_TRUE(device.KeyReleased(key::W));
    EXPECT_TRUE(device.MouseButtonReleased(mouse::Left));
    EXPECT_TRUE((w.flags & window_flag::Unfocused) != 0);
    Frame([&] { OnFocus(w, true); });
    EXPECT_TRUE((w.flags & window_flag::Unfocused) == 0);
}

TEST_F(WindowInputTest, TextBecomesCodePointsAndDropsWhatIsNotText) {
    Frame([&] {
        OnText(w, "a\xC3\xA7");              // a, ç
        OnText(w, "\xF0\x9F\x98\x80");       // one code point above 0xFFFF
        OnText(w, "\x80\xC3(\xED\xA0\x80");  // stray byte, cut sequence, surrogate
        OnText(w, "\t\x7F\xC2\x85");         // control characters
        OnText(w, "\xE0\x80\xAF");           // overlong
    });
    EXPECT_EQ(device.NextCharacter(), 'a');
    // The bytes C3 A7 carry 3 and 0x27: 3 * 64 + 0x27 = 0xE7.
    EXPECT_EQ(device.NextCharacter(), 0xE7);
    EXPECT_EQ(device.NextCharacter(), 0x1F600);
    // The parenthesis survives although it follows a cut sequence: the stray C3 is dropped and the
    // byte that broke it is read again on its own. Everything after it is dropped, so the next
    // read gives 0.
    EXPECT_EQ(device.NextCharacter(), '(');
    EXPECT_EQ(device.NextCharacter(), 0);

    // Seventeen letters are typed and a frame hands out sixteen, so the final q is not seen here.
    Frame([&] { OnText(w, "abcdefghijklmnopq"); });
    std::string typed;
    while (int c = device.NextCharacter()) typed += static_cast<char>(c);
    EXPECT_EQ(typed, "abcdefghijklmnop");
}

TEST_F(WindowInputTest, PointerWheelAndDelta) {
    // This frame sets the starting point. Movement is measured against the position of the frame
    // before, so the next one reads 15 - 10 = 5 and 18 - 20 = -2.
    Frame([&] { OnPointer(w, 10, 20); });
    Frame([&] {
        OnPointer(w, 15, 18);
        OnWheel(w, 0.0f, 2.0f);
        OnWheel(w, 0.0f, -1.0f);  // the events of a frame add up
    });
    EXPECT_EQ(device.MousePosition().x, 15.0f);
    EXPECT_EQ(device.MouseDelta().x, 5.0f);
    EXPECT_EQ(device.MouseDelta().y, -2.0f);
    EXPECT_EQ(device.MouseWheel(), 1.0f);
    Frame([&] { OnWheel(w, -3.0f, 1.0f); });
    // Larger means by size without the sign: the horizontal -3 beats the vertical 1 and keeps its
    // sign.
    EXPECT_EQ(device.MouseWheel(), -3.0f);  // the larger of the two
    // Wheel and movement belong to one frame and go back to zero when nothing arrives.
    Frame();
    EXPECT_EQ(device.MouseWheel(), 0.0f);
    EXPECT_EQ(device.MouseDelta().x, 0.0f);
}

// What one key or button reads in a frame: "P" pressed (and down), "D" down,
// "R" released, "-" up.
std::string Reading(bool down, bool pressed, bool released) {
    // The press is tested first. The longer texts name states that contradict themselves; no
    // expected list contains them, so such a state fails and says what it was.
    if (pressed) return down ? "P" : "P but not down";
    if (released) return down ? "R but down" : "R";
    return down ? "D" : "-";
}

TEST_F(WindowInputTest, EdgesReadBetweenTwoFramesAreEachSeenInOrder) {
    struct Case {
        const char* name;
        bool button;  // a mouse button instead of a key
        // The events of each frame; frames past the list have none.
        std::vector<std::function<void(WindowState&, bool)>> frames;
        // One text per frame. This list sets how many frames are run, so it may be longer than
        // `frames` to watch the edges that were held back come out.
        std::vector<std::string> readings;
    };
    auto press = [](WindowState& s, bool button) {
        button ? OnMouseButton(s, mouse::Left, true) : OnKey(s, key::S, true, 0);
    };
    auto release = [](WindowState& s, bool button) {
        button ? OnMouseButton(s, mouse::Left, false) : OnKey(s, key::S, false, 0);
    };
    // Both edges arrive in the same frame. A frame shows one edge of a key, so the release has to
    // wait for the next.
    auto tap = [&](WindowState& s, bool button) {
        press(s, button);
        release(s, button);
    };
    auto nothing = [](WindowState&, bool) {};
    const std::vector<Case> cases = {
        {"key pressed and released", false, {tap}, {"P", "R", "-"}},
        {"button pressed and released", true, {tap}, {"P", "R", "-"}},
        {"key pressed twice",
         false,
         {[&](WindowState& s, bool b) {
             // Four edges in a single read come out one per frame, in order: pressed, released,
             // pressed, released, then up.
             tap(s, b);
             tap(s, b);
         }},
         {"P", "R", "P", "R", "-"}},
        {"button pressed twice and held",
         true,
         {[&](WindowState& s, bool b) {
             // The third edge is a press with no release after it, so the readings end in held: P,
             // R, P, D, D.
             tap(s, b);
             press(s, b);
         }},
         {"P", "R", "P", "D", "D"}},
        {"held key released and pressed again",
         false,
         {press, nothing,
          [&](WindowState& s, bool b) {
              // The key was already down, so the release shows in this frame and the new press in
              // the next. Merging the two would hide that the key was let go.
              release(s, b);
              press(s, b);
          }},
         {"P", "D", "R", "P", "D"}},
        {"held button as before", true, {press, nothing, release}, {"P", "D", "R", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning over the same object clears the events still held back from the case before,
        // while `device` goes on reading it. The new state is not live, so the flag must be set
        // again or the events would be ignored.
        w = WindowState();
        w.live = true;
        std::vector<std::string> seen;
        for (std::size_t frame = 0; frame < c.readings.size(); ++frame) {
            Frame([&] {
                if (frame < c.frames.size()) c.frames[frame](w, c.button);
            });
            seen.push_back(c.button ? Reading(device.MouseButtonDown(mouse::Left),
                                              device.MouseButtonPressed(mouse::Left),
                                              device.MouseButtonReleased(mouse::Left))
                                    : Reading(device.KeyDown(key::S), device.KeyPressed(key::S),
                                              device.KeyReleased(key::S)));
        }
        EXPECT_EQ(seen, c.readings);
    }
}

TEST_F(WindowInputTest, ChordTypedWithinOneFrameIsSeenWhole) {
    // Control+S pressed and let go before the frame ends: the S press is seen
    // with Control down, as a shortcut reads it, and both let go the frame after.
    Frame([&] {
        OnKey(w, key::LeftControl, true, 0);
        OnKey(w, key::S, true, 0);
        OnKey(w, key::S, false, 0);
        OnKey(w, key::LeftControl, false, 0);
    });
    EXPECT_TRUE(device.KeyPressed(key::S));
    EXPECT_TRUE(device.KeyDown(key::LeftControl));
    // The queue keeps the order in which the keys went down, and both presses are available in the
    // frame that shows them.
    EXPECT_EQ(device.NextKey(), key::LeftControl);
    EXPECT_EQ(device.NextKey(), key::S);
    Frame();
    EXPECT_TRUE(device.KeyReleased(key::S));
    EXPECT_TRUE(device.KeyReleased(key::LeftControl));
    EXPECT_EQ(device.NextKey(), 0);  // each press is queued once
}

TEST_F(WindowInputTest, AnEdgeHeldBackHoldsBackTheEdgesAfterIt) {
    // Control let go after one Control click and pressed again for the next,
    // with the button going down, all before the frame ends: the release
    // shows first, and the click waits for the press of Control, as they came.
    Frame([&] { OnKey(w, key::LeftControl, true, 0); });
    Frame([&] {
        OnKey(w, key::LeftControl, false, 0);
        OnKey(w, key::LeftControl, true, 0);
        OnMouseButton(w, mouse::Left, true);
    });
    EXPECT_TRUE(device.KeyReleased(key::LeftControl));
    EXPECT_FALSE(device.MouseButtonDown(mouse::Left));
    Frame();
    EXPECT_TRUE(device.KeyPressed(key::LeftControl));
    EXPECT_TRUE(device.MouseButtonPressed(mouse::Left));
    Frame();
    // The presses that were held back are shown as edges once; from here on the key and the button
    // simply read as held.
    EXPECT_TRUE(device.KeyDown(key::LeftControl));
    EXPECT_TRUE(device.MouseButtonDown(mouse::Left));
    EXPECT_FALSE(device.MouseButtonPressed(mouse::Left));
}

// Each read between two frames brings some edges of Control and of S (or of
// the left button): a frame that shows a press shows Control as it was at that
// press, so a quick Control+S is a shortcut however the reads split it, and a
// release that came before the press shows with it.
TEST_F(WindowInputTest, APressIsShownWithTheOtherKeysAsTheyWereAtThePress) {
    // SDown and SUp stand for the left button when the case sets `button`.
    enum Edge { CtrlDown, CtrlUp, SDown, SUp };
    struct Case {
        const char* name;
        bool button;                           // the left button in place of S
        std::vector<std::vector<Edge>> reads;  // frames past the list read nothing
        std::vector<std::string> readings;     // Control, then S, per frame
    };
    // In the first case S goes down while Control is held, so the second frame reads "D P" and
    // both releases wait for the third, "R R". In "Control up before S" the release came first and
    // can show in the same frame as the press, which gives "R P".
    const std::vector<Case> cases = {
        // xdotool's ctrl+s when the editor woke on Control's press alone.
        {"Control let go just before S",
         false,
         {{CtrlDown}, {SDown, CtrlUp, SUp}},
         {"P -", "D P", "R R", "- -"}},
        {"the same on the button", true, {{CtrlDown}, {SDown, CtrlUp, SUp}}, {"P -", "D P", "R R"}},
        {"the whole chord in one read",
         false,
         {{CtrlDown, SDown, CtrlUp, SUp}},
         {"P P", "R R", "- -"}},
        {"S let go first", false, {{CtrlDown}, {SDown, SUp, CtrlUp}}, {"P -", "D P", "R R"}},
        // Control let go before S: the plain letter, in the same frame.
        {"Control up before S", false, {{CtrlDown}, {CtrlUp, SDown, SUp}}, {"P -", "R P", "- R"}},
        {"held Control, S tapped twice",
         false,
         {{CtrlDown}, {SDown, SUp, SDown, SUp, CtrlUp}},
         {"P -", "D P", "D R", "D P", "R R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w = WindowState();
        w.live = true;
        std::vector<std::string> seen;
        for (std::size_t frame = 0; frame < c.readings.size(); ++frame) {
            Frame([&] {
                // Frames past the list read nothing new, so what they show was held back from
                // earlier reads.
                if (frame >= c.reads.size()) return;
                for (const Edge e : c.reads[frame]) {
                    if (e == CtrlDown || e == CtrlUp) {
                        // Comparing with the down edge turns the value into the flag the event
                        // takes: true for CtrlDown, false for CtrlUp.
                        OnKey(w, key::LeftControl, e == CtrlDown, 0);
                    } else if (c.button) {
                        OnMouseButton(w, mouse::Left, e == SDown);
                    } else {
                        OnKey(w, key::S, e == SDown, 0);
                    }
                }
            });
            const std::string s = c.button
                                      ? Reading(device.MouseButtonDown(mouse::Left),
                                                device.MouseButtonPressed(mouse::Left),
                                                device.MouseButtonReleased(mouse::Left))
                                      : Reading(device.KeyDown(key::S), device.KeyPressed(key::S),
                                                device.KeyReleased(key::S));
            seen.push_back(Reading(device.KeyDown(key::LeftControl),
                                   device.KeyPressed(key::LeftControl),
                                   device.KeyReleased(key::LeftControl)) +
                           " " + s);
        }
        EXPECT_EQ(seen, c.readings);
    }
}

// A name typed during a slow frame: sixteen characters a frame, the rest in
// the frames after, before those typed later; a frame with characters still
// waiting does not wait for an event.
TEST_F(WindowInputTest, CharactersPastSixteenInAFrameArriveInTheNextFrames) {
    // In this mode a frame normally waits for an event before it pumps, and the counter of the
    // source shows when it did.
    w.eventWaiting = true;
    ScriptedEvents source;
    const std::string name = "cidade_portuaria_do_norte_1234";  // 30 characters
    source.batches = {[&] { OnText(w, name); }, [&] { OnText(w, "xyz"); }};
    std::vector<std::string> frames;
    // The first frame waits, gets 30 characters and shows 16. The second does not wait: it shows
    // the 14 left and the first two of "xyz", and the third shows the z. The last two frames have
    // nothing pending and wait again, which makes 3.
    for (int frame = 0; frame < 5; ++frame) {
        ReadFrameInput(w, source);
        std::string typed;
        while (const int c = device.NextCharacter()) typed += static_cast<char>(c);
        frames.push_back(typed);
    }
    EXPECT_EQ(frames,
              (std::vector<std::string>{"cidade_portuaria", "_do_norte_1234xy", "z", "", ""}));
    // Waiting while characters are pending would leave them unseen until the user did something
    // else.
    EXPECT_EQ(source.waits, 3);  // before the name, and in the two frames once all was shown
}

TEST_F(WindowInputTest, HeldBackReleaseDoesNotWaitForAnotherEvent) {
    w.eventWaiting = true;
    ScriptedEvents source;
    source.batches = {[&] {
        OnMouseButton(w, mouse::Left, true);
        OnMouseButton(w, mouse::Left, false);
    }};
    // The press is shown now and the release is kept for the next frame. That frame must not wait
    // for an event, or the button would look held until another one came.
    ReadFrameInput(w, source);
    EXPECT_TRUE(device.MouseButtonPressed(mouse::Left));
    ReadFrameInput(w, source);
    EXPECT_TRUE(device.MouseButtonReleased(mouse::Left));
    EXPECT_EQ(source.waits, 1);  // only before the click came
    ReadFrameInput(w, source);
    // The release has been shown and nothing is pending, so the third frame waits again.
    EXPECT_EQ(source.waits, 2);
}

TEST_F(WindowInputTest, WheelNotchesOfOneFrameAddUp) {
    Frame([&] {
        for (int notch = 0; notch < 3; ++notch) OnWheel(w, 0.0f, -1.0f);
    });
    EXPECT_EQ(device.MouseWheel(), -3.0f);
    Frame();
    EXPECT_EQ(device.MouseWheel(), 0.0f);
}

TEST_F(WindowInputTest, ExtraMouseButtonsAndRanges) {
    Frame([&] {
        OnMouseButton(w, mouse::Forward, true);
        // There is no button -1; the event must be ignored and not written before the start of the
        // button array.
        OnMouseButton(w, -1, true);
    });
    EXPECT_TRUE(device.MouseButtonDown(mouse::Forward));
    // Queries outside the range read as up, or 0 for an axis, so callers need no check of their
    // own. Controller 4 is out of range because the slots are 0 to 3.
    EXPECT_FALSE(device.MouseButtonDown(8));
    EXPECT_FALSE(device.KeyDown(0));
    EXPECT_FALSE(device.KeyDown(512));
    EXPECT_FALSE(device.GamepadButtonDown(4, 1));
    EXPECT_EQ(device.GamepadAxisValue(0, 8), 0.0f);
}

TEST_F(WindowInputTest, DroppedFilesReplaceUntakenOnes) {
    Frame([&] {
        // Files between the begin and the complete event form one list, in the order they came.
        // That list takes the place of the old one, even if nobody took it.
        OnDropBegin(w);
        OnDropFile(w, "/a/um.png");
        OnDropFile(w, "/a/dois.png");
        OnDropFile(w, "/a/três.png");
        OnDropComplete(w);
    });
    ASSERT_EQ(w.droppedFiles.size(), 3u);
    EXPECT_EQ(w.droppedFiles[2], "/a/três.png");
    // A file without a begin event before it counts as a complete drop, so it replaces the three
    // files instead of joining them.
    Frame([&] { OnDropFile(w, "/b/outro.obj"); });  // a drop of its own
    ASSERT_EQ(w.droppedFiles.size(), 1u);
    EXPECT_EQ(w.droppedFiles[0], "/b/outro.obj");
    Frame([&] {
        OnDropBegin(w);
        OnDropComplete(w);  // nothing dropped: the list stays
    });
    EXPECT_EQ(w.droppedFiles.size(), 1u);
}

TEST_F(WindowInputTest, NothingReachesInputBeforeTheWindowIsLive) {
    w.live = false;
    // The events go straight into the record here, without a frame, as they may arrive while the
    // window is still being opened.
    OnKey(w, key::A, true, 0);
    OnText(w, "x");
    OnMouseButton(w, 0, true);
    OnDropFile(w, "/x");
    OnSize(w, 300, 200, false, true);
    OnPointer(w, 5, 6);
    OnCloseAsked(w);
    EXPECT_TRUE(w.droppedFiles.empty());
    // The size is remembered even before the window is live, but the render size and the state
    // flags stay as they were.
    EXPECT_EQ(w.lastClientSize.width, 300);
    EXPECT_EQ(w.renderSize.width, 0);
    EXPECT_TRUE((w.flags & window_flag::Maximized) == 0);
    w.live = true;
    // The close request is the exception among the events sent above: dropping it would leave the
    // user with a window that ignored the request.
    EXPECT_TRUE(Frame());  // the close asked for during opening is kept
    EXPECT_FALSE(device.KeyDown(key::A));
    EXPECT_FALSE(device.MouseButtonDown(0));
    EXPECT_EQ(device.NextCharacter(), 0);
    EXPECT_EQ(device.MousePosition().x, 0.0f);
}

TEST_F(WindowInputTest, SizeChangesSetStateFlagsAndCallTheHook) {
    std::vector<std::pair<int, int>> calls;
    // The hook is called for a real change of size. The two later events repeat 640 by 480 and
    // change just the maximized state, so one call is expected in all.
    w.resizeHook = [&](int width, int height) { calls.emplace_back(width, height); };
    Frame([&] { OnSize(w, 640, 480, false, false); });
    EXPECT_TRUE(w.resized);
    EXPECT_EQ(w.renderSize.width, 640);
    EXPECT_EQ(w.screenSize.height, 480);
    Frame([&] { OnSize(w, 640, 480, false, true); });
    // The size did not change, so the mark from the frame before is cleared even though a size
    // event came.
    EXPECT_FALSE(w.resized);
    EXPECT_TRUE((w.flags & window_flag::Maximized) != 0);
    Frame([&] { OnSize(w, 640, 480, false, false); });
    EXPECT_TRUE((w.flags & window_flag::Maximized) == 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(640, 480));
}

TEST_F(WindowInputTest, MinimisedWindowBlocksUntilRestoredUnlessAskedToRun) {
    ScriptedEvents source;
    // One call of ReadFrameInput uses all three batches: the first pump minimises, a wait and an
    // empty pump follow, then a wait and the pump that restores. That gives 2 waits and 3 pumps.
    source.batches = {[&] { OnSize(w, 0, 0, true, false); }, [] {},
                      [&] { OnSize(w, 0, 0, false, false); }};
    EXPECT_FALSE(ReadFrameInput(w, source));
    EXPECT_EQ(source.waits, 2);
    EXPECT_EQ(source.pumps, 3);
    EXPECT_FALSE(WindowFlagSet(window_flag::Minimized));

    // With this flag a minimised window goes on producing frames, so the call returns after its
    // pump without waiting.
    w.flags |= window_flag::RunMinimized;
    ScriptedEvents running;
    running.batches = {[&] { OnSize(w, 0, 0, true, false); }};
    ReadFrameInput(w, running);
    EXPECT_EQ(running.waits, 0);
    EXPECT_TRUE((w.flags & window_flag::Minimized) != 0);
}

TEST_F(WindowInputTest, CloseWhileMinimisedEndsTheWait) {
    ScriptedEvents source;
    // After the window is minimised there is one wait, and the next pump brings the close request.
    // The loop must stop for it, since a window being closed may never be restored.
    source.batches = {[&] { OnSize(w, 0, 0, true, false); }, [&] { OnCloseAsked(w); }};
    EXPECT_TRUE(ReadFrameInput(w, source));
    EXPECT_EQ(source.waits, 1);
}

TEST_F(WindowInputTest, EventWaitingWaitsBeforePumping) {
    w.eventWaiting = true;
    ScriptedEvents source;
    ReadFrameInput(w, source);
    // One wait and one pump, although no event came: outside the minimised state the frame does
    // not loop until something arrives.
    EXPECT_EQ(source.waits, 1);
    EXPECT_EQ(source.pumps, 1);
}

TEST_F(WindowInputTest, GamepadButtonsAxesAndUnplugging) {
    // The numbers are controller ids and the results are slots. Four slots exist, so a fifth
    // controller gets -1, and releasing an id that has no slot gives -1 as well.
    EXPECT_EQ(AssignGamepad(w, 42), 0);
    EXPECT_EQ(AssignGamepad(w, 42), 0);  // the same controller keeps its slot
    EXPECT_EQ(AssignGamepad(w, 7), 1);
    EXPECT_EQ(AssignGamepad(w, 8), 2);
    EXPECT_EQ(AssignGamepad(w, 9), 3);
    EXPECT_EQ(AssignGamepad(w, 10), -1);
    EXPECT_EQ(ReleaseGamepad(w, 7), 1);
    EXPECT_EQ(ReleaseGamepad(w, 7), -1);
    // Controller 10 takes slot 1, which 7 left free. After 8 and 9 are released, slot 0 holds 42
    // and slot 1 holds 10, as the reads below rely on.
    EXPECT_EQ(AssignGamepad(w, 10), 1);
    ReleaseGamepad(w, 8);
    ReleaseGamepad(w, 9);

    ScriptedEvents source;
    // The source gives this same raw state to each controller it can read, so slots 0 and 1 show
    // the same buttons.
    source.pad.up = source.pad.down = true;  // opposite directions cancel
    source.pad.left = true;
    source.pad.a = source.pad.start = true;
    source.pad.leftX = 32767;
    source.pad.leftY = -32768;
    source.pad.rightTrigger = 32767;
    source.pad.leftTrigger = 1000;  // below the button threshold
    ReadFrameInput(w, source);
    EXPECT_FALSE(device.GamepadButtonDown(0, pad::DpadUp));
    EXPECT_FALSE(device.GamepadButtonDown(0, pad::DpadDown));
    EXPECT_TRUE(device.GamepadButtonDown(0, pad::DpadLeft));
    EXPECT_TRUE(device.GamepadButtonDown(0, pad::FaceDown));
    EXPECT_TRUE(device.GamepadButtonDown(0, pad::Start));
    EXPECT_TRUE(device.GamepadButtonDown(0, pad::RightTrigger));
    EXPECT_FALSE(device.GamepadButtonDown(0, pad::LeftTrigger));
    EXPECT_FALSE(device.GamepadButtonDown(0, pad::Guide));
    EXPECT_FLOAT_EQ(device.GamepadAxisValue(0, axis::LeftX), 1.0f);
    // Both ends of the raw range reach exactly one, though -32768 is one step further from zero
    // than 32767.
    EXPECT_FLOAT_EQ(device.GamepadAxisValue(0, axis::LeftY), -1.0f);
    EXPECT_FLOAT_EQ(device.GamepadAxisValue(0, axis::RightTrigger), 1.0f);
    // A trigger goes from 0 to 32767 and is stretched to -1 to 1: 1000 / 32767 * 2 - 1 is about
    // -0.939.
    EXPECT_NEAR(device.GamepadAxisValue(0, axis::LeftTrigger), -0.939f, 0.001f);
    EXPECT_FALSE(device.GamepadButtonDown(2, pad::Start));  // not connected: nothing held

    EXPECT_TRUE(device.GamepadButtonDown(1, pad::Start));

    // Controller 42 in slot 0 now reads as unplugged, and 10 in slot 1 fails to read. The first
    // loses its slot's connected mark, the second keeps it, and both read as having nothing held.
    source.unplugged = 42;
    source.failing = 10;
    ReadFrameInput(w, source);
    EXPECT_FALSE(w.gamepads[0].connected);
    EXPECT_FALSE(device.GamepadButtonDown(0, pad::Start));
    for (int a = 0; a < kGamepadAxisCount; ++a) EXPECT_EQ(device.GamepadAxisValue(0, a), 0.0f);
    EXPECT_TRUE(w.gamepads[1].connected);  // a failed read keeps the controller
    EXPECT_FALSE(device.GamepadButtonDown(1, pad::Start));
    // After a failed read the axis is 0 and not the -1 that a trigger at rest has on the scale
    // above, so this value means no reading.
    EXPECT_EQ(device.GamepadAxisValue(1, axis::LeftTrigger), 0.0f);
}

TEST_F(WindowInputTest, CursorShapesOutsideTheTableAreTheDefault) {
    std::vector<int> applied;
    // The hook records each shape handed on. The default appears twice in the list, so it is
    // called even when the shape is the same as before.
    w.applyCursor = [&](int shape) { applied.push_back(shape); };
    device.SetCursorShape(CursorHand);
    device.SetCursorShape(11);
    device.SetCursorShape(-1);
    EXPECT_EQ(applied, (std::vector<int>{CursorHand, CursorDefault, CursorDefault}));
    EXPECT_EQ(w.cursorShape, CursorDefault);
}

TEST(WindowMinimumSize, ZeroMeansNoLimitAndNegativeIsIgnored) {
    struct Case {
        int width, height;
        bool stored;
        int storedWidth, storedHeight;
        // True when both sides have a limit. With one side free, as in 0 by 300, the size is
        // stored but does not count as a minimum.
        bool limit;
    };
    // A zero is stored as -1, the mark for no limit on that side, and a -1 is accepted as that
    // same mark. Another negative such as -5 refuses the whole pair, so the valid 300 beside it is
    // not stored either.
    const Case cases[] = {
        {0, 300, true, -1, 300, false},   {-5, 300, false, 0, 0, false},
        {640, 480, true, 640, 480, true}, {-1, 300, true, -1, 300, false},
        {0, 0, true, -1, -1, false},
    };
    for (const Case& c : cases) {
        WindowState w;
        // Starting from zero by zero also covers the refused case, where the untouched size must
        // not count as a limit.
        w.minimumSize = {0, 0};
        EXPECT_EQ(StoreMinimumSize(w, c.width, c.height), c.stored) << c.width << "x" << c.height;
        if (c.stored) {
            EXPECT_EQ(w.minimumSize.width, c.storedWidth);
            EXPECT_EQ(w.minimumSize.height, c.storedHeight);
        }
        EXPECT_EQ(HasMinimumSize(w), c.limit);
    }
}

TEST(WindowKeys, EveryKeyCodeComesFromExactlyOnePhysicalKey) {
    std::set<int> expected;
    for (const ScanCodeKey& pair : ScanCodeKeys()) expected.insert(pair.key);
    // A multiset keeps repeats, so a key code that two scan codes produce is counted twice.
    std::multiset<int> produced;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const int key = sdl::KeyFromScancode(scancode);
        if (key >= 0) produced.insert(key);
    }
    // The sets being equal shows that no key is missing and none is unexpected. With the total one
    // above that and backslash counted twice, every other key must come from a single scan code.
    EXPECT_EQ(std::set<int>(produced.begin(), produced.end()), expected);
    // Only backslash has two places: beside Enter on ISO keyboards as well.
    EXPECT_EQ(produced.size(), expected.size() + 1);
    EXPECT_EQ(produced.count(key::Backslash), 2u);

    struct Case {
        int scancode, key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, key::A},
        {SDL_SCANCODE_0, key::Digit0},
        {SDL_SCANCODE_ESCAPE, key::Escape},
        {SDL_SCANCODE_RALT, key::RightAlt},
        {SDL_SCANCODE_RCTRL, key::RightControl},
        {SDL_SCANCODE_LCTRL, key::LeftControl},
        {SDL_SCANCODE_KP_0, key::Keypad0},
        {SDL_SCANCODE_F24, key::F24},
        {SDL_SCANCODE_NONUSBACKSLASH, key::Iso102nd},
        {SDL_SCANCODE_APPLICATION, key::Menu},
        {SDL_SCANCODE_INTERNATIONAL1, -1},
        {-1, -1},
        {SDL_NUM_SCANCODES, -1},
    };
    // The table ends with the values that have no key: a scan code inside the range that maps to
    // nothing, and one just past each end. They give -1, which the loop above relies on to skip
    // them.
    for (const Case& c : cases) EXPECT_EQ(sdl::KeyFromScancode(c.scancode), c.key) << c.scancode;
}

}  // namespace
}  // namespace quorin::core::platform
