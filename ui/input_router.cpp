// Widget ids, key frames and the input router.

#include "ui/input_router.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/platform/application_input.h"
#include "ui/painter.h"

namespace quorin::editor {
namespace {

// The 64-bit FNV prime. Products wrap modulo 2^64, which unsigned arithmetic defines, so the hash
// is the same on every platform.
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Keys the router polls each frame, in this order; letters other than these
// arrive only as typed characters.
constexpr int kPolledKeys[] = {
    key::Backspace, key::Delete,      key::Left,   key::Right,  key::Up,
    key::Down,      key::Home,        key::End,    key::PageUp, key::PageDown,
    key::Enter,     key::KeypadEnter, key::Escape, key::Tab,    key::Space,
    key::A,         key::C,           key::V,      key::X,
};

std::uint64_t NonZero(std::uint64_t h) { return h == 0 ? 1 : h; }

// The right and bottom edges are outside: a rectangle at x 10 of width 5 holds 10 up to but not
// including 15, so a point on the border of two adjoining rectangles belongs to one of them only.
bool Contains(const Rectangle& r, Vector2 p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// Layers that close on a click: popups and dialogs, not the tooltip (which
// any press hides) nor the panels.
bool Closes(int layer) { return layer >= kLayerPopups && layer < kLayerTooltip; }

// A layer counts as present whether it registered a rectangle or the whole window, so changing
// from one to the other is not taken for a closing.
bool Registers(const std::vector<InputRouter::Blocker>& blocks, int blockAll, int layer) {
    if (blockAll == layer) return true;
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const InputRouter::Blocker& b) { return b.layer == layer; });
}

// A layer of the last frame that this one did not register.
bool LayerGone(const std::vector<InputRouter::Blocker>& before, int beforeAll,
               const std::vector<InputRouter::Blocker>& now, int nowAll) {
    if (Closes(beforeAll) && !Registers(now, nowAll, beforeAll)) return true;
    return std::any_of(before.begin(), before.end(), [&](const InputRouter::Blocker& b) {
        return Closes(b.layer) && !Registers(now, nowAll, b.layer);
    });
}

}  // namespace

std::uint64_t HashId(std::string_view text, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (const char c : text) {
        if (c == '\0') break;
        // Without the unsigned cast a byte above 127 could be sign-extended and flip the upper
        // bits of the hash, giving UTF-8 text different ids where char is signed.
        h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    return NonZero(h);
}

std::uint64_t HashId(const char* text, std::uint64_t seed) {
    if (text == nullptr) return NonZero(seed);
    return HashId(std::string_view(text, std::strlen(text)), seed);
}

std::uint64_t HashId(int value, std::uint64_t seed) {
    // Changing the seed keeps numbers apart from text: otherwise 0x44434241 would hash exactly
    // like "ABCD" under the same seed.
    std::uint64_t h = seed ^ 0x9e3779b97f4a7c15ull;
    const auto bits = static_cast<std::uint32_t>(value);
    // Takes the low byte first by shifting, so the id does not depend on the byte order of the
    // machine.
    for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xffu)) * kFnvPrime;
    return NonZero(h);
}

bool InputSeen(core::platform::InputDevice& in) {
    const Vector2 delta = in.MouseDelta();
    if (delta.x != 0.0f || delta.y != 0.0f || in.MouseWheel() != 0.0f) return true;
    for (int b = 0; b < 3; ++b) {
        if (in.MouseButtonPressed(b) || in.MouseButtonReleased(b)) return true;
    }
    // The range covers every code in the key namespace, from Space (32) to RightControl (345).
    for (int k = 32; k <= 348; ++k) {
        if (in.KeyPressed(k) || in.KeyReleased(k) || in.KeyRepeated(k)) return true;
    }
    // Comes last because it consumes: the queue loses a key only when nothing above has already
    // answered.
    return in.NextKey() != 0;
}

bool InputHeld(const core::platform::InputDevice& in) {
    for (int b = 0; b < 3; ++b) {
        if (in.MouseButtonDown(b)) return true;
    }
    for (int k = 32; k <= 348; ++k) {
        if (in.KeyDown(k)) return true;
    }
    return false;
}

bool KeyFrame::Pressed(int key) const {
    return std::find(pressed.begin(), pressed.end(), key) != pressed.end();
}

// Leaves the keys, the focus and the previous frame's lists alone, so input that Feed has already
// read survives into the drawing.
void InputRouter::BeginDraw() {
    blocks.clear();
    hoverTextId = 0;
    hoverTextRect = Rectangle{};
    focusables.clear();
    blockAll = -1;
    tipText.clear();
    tipAnchor = Rectangle{};
    tipKeepClear = Rectangle{};
    tipPopups.clear();
    tipDestructive.clear();
    ++frame;
}

void InputRouter::EndDraw() {
    // Tab walks this frame's focusables in the order they were registered, and does nothing while
    // no widget has the focus. It runs before the validity check below, so a focused widget that
    // vanished passes the focus on instead of losing it.
    if (focusId != 0 && keys.Pressed(key::Tab)) {
        if (focusables.empty()) {
            focusId = 0;
            focusText = false;
        } else {
            const int n = static_cast<int>(focusables.size());
            int i = -1;
            for (int k = 0; k < n; ++k) {
                if (focusables[static_cast<std::size_t>(k)].id == focusId) {
                    i = k;
                    break;
                }
            }
            // With three entries, Tab from index 2 wraps to 0 and Shift+Tab from 0 wraps to 2.
            // When the focused id was not found (i is -1), Tab starts at the first entry and
            // Shift+Tab at the last.
            int next = 0;
            if (keys.shift) {
                next = i <= 0 ? n - 1 : i - 1;
            } else {
                next = i < 0 ? 0 : (i + 1) % n;
            }
            focusId = focusables[static_cast<std::size_t>(next)].id;
            focusText = focusables[static_cast<std::size_t>(next)].text;
            focusVisible = true;
            activity = true;
        }
    }
    if (focusId != 0) {
        const bool drawn = std::any_of(focusables.begin(), focusables.end(),
                                       [&](const FocusEntry& e) { return e.id == focusId; });
        if (!drawn) {
            focusId = 0;
            focusText = false;
        }
    }
    // The age is 0 at the end of the frame that read the press and 1 at the end of the next. A
    // layer closed without a recent press, as by a key, therefore starts no closing gesture.
    if ((layerClosed || LayerGone(previousBlocks, previousBlockAll, blocks, blockAll)) &&
        lastPress.time >= 0.0 && lastPressAge <= 1) {
        closingPress = lastPress;
        closingGesture = true;
        closingFrames = 2;
    }
    // What the closing uncovers is on screen only after this frame, or the
    // next when it opens a map or a package there, and a frame shows one
    // edge of the button at a time: the double-click time runs from the end
    // of the frames that showed the closing click (or the press it took
    // last) held or let go, however long they took.
    if (closingGesture && (closingFrames > 0 || !leftUpAtLastRead)) {
        // A press read in frame N that closes a popup there is re-timed at the end of N and of
        // N+1, as the count goes from 2 to 0. A button still held keeps moving the time on after
        // that.
        closingPress.time = std::max(closingPress.time, UiSeconds());
    }
    if (closingFrames > 0) --closingFrames;
    layerClosed = false;
    ++lastPressAge;
    // Swapping publishes this frame's list and keeps the storage of the older one, which is then
    // emptied for reuse.
    std::swap(previousBlocks, blocks);
    blocks.clear();
    previousBlockAll = blockAll;
    blockAll = -1;
    std::swap(previousFocusables, focusables);
    focusables.clear();
    previousHoverTextId = hoverTextId;
    previousHoverTextRect = hoverTextRect;
    hoverTextId = 0;
    hoverTextRect = Rectangle{};
    pressFocusId = 0;
    keys.characters.clear();
    keys.pressed.clear();
    keys.shift = false;
    keys.ctrl = false;
}

void InputRouter::Block(Rectangle rect, int layer) {
    if (rect.width > 0.0f && rect.height > 0.0f) blocks.push_back(Blocker{rect, layer});
}

// The highest layer wins, since it blocks everything that a lower one would.
void InputRouter::BlockAll(int layer) { blockAll = std::max(blockAll, layer); }

void InputRouter::DropLayer(int layer) {
    // The flag is needed besides LayerGone, which compares with the last frame and so misses a
    // layer that was opened and dropped within one frame.
    if (Closes(layer)) layerClosed = true;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [&](const Blocker& b) { return b.layer == layer; }),
                 blocks.end());
    if (blockAll == layer) blockAll = -1;
}

bool InputRouter::Blocked(Vector2 point, int layer) const {
    if (previousBlockAll > layer) return true;
    for (const Blocker& b : previousBlocks) {
        // The comparison is strict, so a layer never blocks itself: a popup rectangle at 40 stops
        // a panel at 0 under it, but not a widget that asks with layer 40.
        if (b.layer > layer && Contains(b.rect, point)) return true;
    }
    return false;
}

// The order of the calls is the Tab order.
void InputRouter::Focusable(std::uint64_t id, bool text) { focusables.push_back({id, text}); }

void InputRouter::HoverText(std::uint64_t id, Rectangle rect) {
    if (rect.width <= 0.0f || rect.height <= 0.0f) return;
    // A later call in the same frame replaces an earlier one, so the last field to report wins.
    hoverTextId = id;
    hoverTextRect = rect;
}

void InputRouter::FollowLeftButton(bool pressed, bool down, Vector2 at, double now) {
    const bool wasUp = leftUpAtLastRead;
    // Cleared one read after the button was seen up, so the frame that shows the release still
    // counts as taken.
    if (leftTaken && wasUp) leftTaken = false;
    leftUpAtLastRead = !down;
    if (pressed) {
        const Press& anchor = closingPress;
        // The larger of the two axis offsets is measured, not the diagonal. With a closing press
        // at 10.0 s, one at 10.3 s that is 3 pixels across and 4 down is taken; one at 10.5 s is
        // not.
        leftTaken = anchor.time >= 0.0 && now - anchor.time <= kDoubleClickSeconds &&
                    std::max(std::fabs(at.x - anchor.at.x), std::fabs(at.y - anchor.at.y)) <=
                        kDoubleClickPixels;
        // A triple click goes on from its second press.
        closingGesture = leftTaken;
        if (leftTaken) closingPress = Press{at, now};
        lastPress = Press{at, now};
        lastPressAge = 0;
    }
    // The frame that shows the release of the closing click, or of a press
    // it took, counts among those the next press is timed from.
    if (closingGesture && (pressed || !wasUp) && !down) closingFrames = std::max(closingFrames, 1);
}

void InputRouter::Feed(const EditorInput* input) {
    keys.characters.clear();
    keys.pressed.clear();
    keys.shift = false;
    keys.ctrl = false;
    pressFocusId = 0;
    if (input == nullptr) {
        const core::platform::InputDevice& device = core::platform::ApplicationInput();
        // Must come before the focus step below, which reads leftTaken to refuse a taken press.
        FollowLeftButton(device.MouseButtonPressed(0), device.MouseButtonDown(0),
                         device.MousePosition(), UiSeconds());
    } else {
        leftTaken = false;
    }
    if (previousHoverTextId != 0 && previousHoverTextId != focusId) {
        bool pressed = false;
        Vector2 at;
        if (input != nullptr) {
            pressed = input->leftPressed != 0;
            at = input->mouse;
        } else {
            const core::platform::InputDevice& device = core::platform::ApplicationInput();
            pressed = device.MouseButtonPressed(0) && !leftTaken;
            at = device.MousePosition();
        }
        if (pressed && Contains(previousHoverTextRect, at)) {
            focusId = previousHoverTextId;
            focusText = true;
            focusVisible = false;
            pressFocusId = previousHoverTextId;
            activity = true;
        }
    }
    if (input != nullptr) {
        // Injected characters are copied whether or not a text field has the focus, unlike those
        // of the device.
        keys.characters = input->characters;
        keys.pressed = input->pressed;
        for (const int k : input->down) {
            if (k == key::LeftShift || k == key::RightShift) keys.shift = true;
            if (k == key::LeftControl || k == key::RightControl) keys.ctrl = true;
        }
    } else {
        core::platform::InputDevice& device = core::platform::ApplicationInput();
        keys.shift = device.KeyDown(key::LeftShift) || device.KeyDown(key::RightShift);
        keys.ctrl = device.KeyDown(key::LeftControl) || device.KeyDown(key::RightControl);
        for (const int k : kPolledKeys) {
            if (device.KeyPressed(k) || device.KeyRepeated(k)) keys.pressed.push_back(k);
        }
        // Tested after the press step, so a field clicked in this very frame already receives its
        // characters. A zero from the device ends the queue.
        if (focusText) {
            for (int c = device.NextCharacter(); c != 0; c = device.NextCharacter()) {
                keys.characters.push_back(c);
            }
        }
    }
    if (!keys.characters.empty() || !keys.pressed.empty()) activity = true;
}

}  // namespace quorin::editor
