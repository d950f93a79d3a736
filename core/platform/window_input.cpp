/*
 * Turns system events into the window record that the program reads frame by frame. The On
 * handlers write keys, text, pointer, size, focus, drops and close requests into the record, and
 * pass input on only once w.live is set. ReadFrameInput gives the order: begin the input frame,
 * read the gamepads, clear the resize mark, wait for and pump events, then turn the pending
 * shouldClose into this frame's closeRequested. Gamepad slots are kept in the same record and tie
 * a device id to a fixed index.
 */
#include "core/platform/window_input.h"

#include <utility>

#include "core/platform/window.h"

namespace quorin::core::platform {

namespace {

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that
// cannot start one.
int SequenceLength(unsigned char lead) {
    // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
    // and 0xF5 and above would pass U+10FFFF, so all of these give 0.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void SetFlag(WindowState& w, unsigned bit, bool on) {
    if (on) {
        w.flags |= bit;
    } else {
        w.flags &= ~bit;
    }
}

}  // namespace

// The exit key asks for a close only when KeyEvent reports a new press, so holding it down does
// not ask again. An exitKey of 0 matches no key.
void OnKey(WindowState& w, int key, bool pressed, int lockState) {
    if (!w.live) return;
    const bool newPress = w.input.KeyEvent(key, pressed, lockState);
    if (newPress && w.exitKey != 0 && key == w.exitKey) w.shouldClose = true;
}

void OnKeyTap(WindowState& w, int key, int /*lockState*/) {
    if (!w.live) return;
    // A tap is never held, so no lock makes it read as held either.
    if (w.input.KeyTap(key) && w.exitKey != 0 && key == w.exitKey) w.shouldClose = true;
}

void OnText(WindowState& w, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = SequenceLength(lead);
        // A byte that cannot start a sequence, or a sequence cut off by the end of the text, is
        // skipped one byte at a time. The length test also keeps the inner loop within the text.
        if (length == 0 || i + static_cast<std::size_t>(length) > utf8.size()) {
            ++i;
            continue;
        }
        // The shift leaves just the lead byte's payload bits. For C3 A9 the length is 2, the mask
        // is 0x1F and the lead gives 3; the next byte adds 0x29, so (3 << 6) | 0x29 is 233,
        // U+00E9.
        int codePoint = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        const bool overlong =
            (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (!valid || overlong || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
            codePoint > 0x10FFFF) {
            // Moves on by one byte, not by the whole length, so that good text after a broken lead
            // is kept: in C3 41 the C3 is skipped and the 41 is still read as "A".
            ++i;
            continue;
        }
        if (w.live) w.input.CharacterTyped(codePoint);
        i += static_cast<std::size_t>(length);
    }
}

void OnMouseButton(WindowState& w, int button, bool pressed) {
    if (w.live) w.input.MouseButtonEvent(button, pressed);
}

void OnPointer(WindowState& w, double x, double y) {
    // A report of the same position is not movement. The position is remembered even before the
    // window is live, so the first live report is compared with the true last one.
    if (x == w.cursorX && y == w.cursorY) return;
    w.cursorX = x;
    w.cursorY = y;
    if (w.live) w.input.PointerMoved({static_cast<float>(x), static_cast<float>(y)});
}

void OnWheel(WindowState& w, float horizontal, float vertical) {
    if (w.live) w.input.WheelMoved({horizontal, vertical});
}

void OnFocus(WindowState& w, bool gained) {
    if (!w.live) return;
    SetFlag(w, window_flag::Unfocused, !gained);
    if (!gained) {
        // Keys and buttons released while another window had the focus would
        // otherwise stay held for ever.
        w.input.ReleaseAllKeys();
        w.input.ReleaseAllMouseButtons();
    }
}

// Only marks the request; ReadFrameInput hands it to the program at the end of its read. It is
// noted even when the window is not live.
void OnCloseAsked(WindowState& w) { w.shouldClose = true; }

void OnSize(WindowState& w, int width, int height, bool minimised, bool maximised) {
    if (w.live) {
        // The flag bits change only when the state differs from the one last reported, which is
        // stored at the end of this call for the next comparison.
        if (minimised != w.iconified) SetFlag(w, window_flag::Minimized, minimised);
        if (maximised != w.maximized) SetFlag(w, window_flag::Maximized, maximised);
    }
    // Before the window is live a new size is only remembered. Afterwards it also updates the
    // render size, which is set before the hook runs so the hook can already read it, and then the
    // screen size.
    if (width != w.lastClientSize.width || height != w.lastClientSize.height) {
        w.lastClientSize = {width, height};
        w.resized = true;
        if (w.live) {
            w.renderSize = {width, height};
            if (w.resizeHook) w.resizeHook(width, height);
            w.screenSize = {width, height};
        }
    }
    w.iconified = minimised;
    w.maximized = maximised;
}

void OnDropBegin(WindowState& w) {
    w.pendingDrop.clear();
    w.dropping = true;
}

void OnDropFile(WindowState& w, std::string path) {
    w.pendingDrop.push_back(std::move(path));
    // A file that arrives without OnDropBegin is a whole drop by itself and is completed at once.
    if (!w.dropping) OnDropComplete(w);
}

void OnDropComplete(WindowState& w) {
    // A new drop replaces paths the program has not taken yet.
    if (w.live && !w.pendingDrop.empty()) w.droppedFiles = std::move(w.pendingDrop);
    // Clears the list whether or not it was moved out, so paths dropped before the window was live
    // do not join a later drop.
    w.pendingDrop.clear();
    w.dropping = false;
}

// A side of 0 is stored as -1 for no limit, so 640 by 0 becomes 640 by -1.
bool StoreMinimumSize(WindowState& w, int width, int height) {
    if (width == 0) width = -1;
    if (height == 0) height = -1;
    if (width != -1 && height != -1 && (width < 0 || height < 0)) return false;
    w.minimumSize = {width, height};
    return true;
}

bool HasMinimumSize(const WindowState& w) {
    return w.minimumSize.width > 0 && w.minimumSize.height > 0;
}

// A device that already has a slot gets the same one back, so a repeated arrival does not fill
// two. Otherwise the lowest free slot is taken, with a blank frame until the next ReadFrameInput;
// -1 means that no slot is free.
int AssignGamepad(WindowState& w, std::int64_t deviceId) {
    for (std::size_t i = 0; i < w.gamepads.size(); ++i) {
        if (w.gamepads[i].connected && w.gamepads[i].deviceId == deviceId)
            return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < w.gamepads.size(); ++i) {
        if (w.gamepads[i].connected) continue;
        w.gamepads[i] = {true, deviceId};
        w.input.SetGamepad(static_cast<int>(i), GamepadFrame{});
        return static_cast<int>(i);
    }
    return -1;
}

int ReleaseGamepad(WindowState& w, std::int64_t deviceId) {
    for (std::size_t i = 0; i < w.gamepads.size(); ++i) {
        if (!w.gamepads[i].connected || w.gamepads[i].deviceId != deviceId) continue;
        // Only this slot is emptied. The others keep their index, so the remaining players'
        // gamepad numbers do not shift.
        w.gamepads[i] = GamepadRecord{};
        w.input.SetGamepad(static_cast<int>(i), GamepadFrame{});
        return static_cast<int>(i);
    }
    return -1;
}

GamepadFrame GamepadFromRaw(const RawGamepad& raw) {
    GamepadFrame frame;
    frame.available = true;
    // The half step makes both ends exact: -32768 gives -1 and 32767 gives 1. A centred 0
    // therefore reads about 0.000015, not exactly 0.
    auto stick = [](int value) { return static_cast<float>((value + 0.5) / 32767.5); };
    // Maps 0 to -1 and 32767 to 1. The trigger buttons below count as down above 0.1, which a raw
    // value first passes at 18022.
    auto trigger = [](int value) { return static_cast<float>(value / 16383.5 - 1.0); };
    frame.axes[axis::LeftX] = stick(raw.leftX);
    frame.axes[axis::LeftY] = stick(raw.leftY);
    frame.axes[axis::RightX] = stick(raw.rightX);
    frame.axes[axis::RightY] = stick(raw.rightY);
    frame.axes[axis::LeftTrigger] = trigger(raw.leftTrigger);
    frame.axes[axis::RightTrigger] = trigger(raw.rightTrigger);

    // Opposite directions of the pad cancel each other in the calls below, so up and down together
    // report neither.
    auto set = [&frame](int button, bool down) { frame.buttons[button] = down ? 1 : 0; };
    set(pad::DpadUp, raw.up && !raw.down);
    set(pad::DpadDown, raw.down && !raw.up);
    set(pad::DpadLeft, raw.left && !raw.right);
    set(pad::DpadRight, raw.right && !raw.left);
    set(pad::FaceUp, raw.y);
    set(pad::FaceRight, raw.b);
    set(pad::FaceDown, raw.a);
    set(pad::FaceLeft, raw.x);
    set(pad::LeftShoulder, raw.leftShoulder);
    set(pad::RightShoulder, raw.rightShoulder);
    set(pad::LeftTrigger, frame.axes[axis::LeftTrigger] > 0.1f);
    set(pad::RightTrigger, frame.axes[axis::RightTrigger] > 0.1f);
    set(pad::Back, raw.back);
    set(pad::Start, raw.start);
    set(pad::LeftStick, raw.leftStick);
    set(pad::RightStick, raw.rightStick);
    return frame;
}

bool ReadFrameInput(WindowState& w, FrameEventSource& source) {
    const bool heldBack = w.input.BeginFrame();

    // Pads are read before the events are pumped, so one assigned during this pump keeps its blank
    // frame until the next read.
    for (std::size_t i = 0; i < w.gamepads.size(); ++i) {
        GamepadRecord& record = w.gamepads[i];
        const int slot = static_cast<int>(i);
        if (!record.connected) {
            w.input.SetGamepad(slot, GamepadFrame{});
            continue;
        }
        RawGamepad raw;
        switch (source.ReadGamepad(record.deviceId, raw)) {
            case FrameEventSource::PadRead::Ok:
                w.input.SetGamepad(slot, GamepadFromRaw(raw));
                break;
            case FrameEventSource::PadRead::Disconnected:
                record = GamepadRecord{};
                w.input.SetGamepad(slot, GamepadFrame{});
                break;
            // A failed read blanks the frame but keeps the slot, so the same device is tried again
            // next frame; a disconnected one gives its slot up.
            case FrameEventSource::PadRead::Failed:
                w.input.SetGamepad(slot, GamepadFrame{});
                break;
        }
    }

    // Cleared before the pump, so a size change handled below is reported for this frame and the
    // one before is forgotten.
    w.resized = false;
    // A release held back from the frame before is news of its own: waiting
    // for an event first would leave the key or button held until the person
    // does something else.
    if (w.eventWaiting && !heldBack) source.WaitForEvent();
    source.Pump();
    // A minimised program sleeps here until it is restored, unless it asked to
    // keep running; a close request ends the wait, or a program closed from
    // the task bar while minimised would never see it.
    while ((w.flags & window_flag::Minimized) != 0 && (w.flags & window_flag::RunMinimized) == 0 &&
           !w.shouldClose) {
        source.WaitForEvent();
        source.Pump();
    }

    // The request moves from pending to answered and the pending mark is cleared, so one request
    // is true for one frame only.
    w.closeRequested = w.shouldClose;
    w.shouldClose = false;
    return w.closeRequested;
}

void WindowInput::SetCursorShape(int shape) {
    // The shape is stored even while applyCursor is still empty, which it is until GoLive first
    // sets it. A value outside the known range becomes CursorDefault.
    w_.cursorShape = shape >= CursorArrow && shape <= CursorNotAllowed ? shape : CursorDefault;
    if (w_.applyCursor) w_.applyCursor(w_.cursorShape);
}

}  // namespace quorin::core::platform
