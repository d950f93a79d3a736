#pragma once
// Input routing across layers, keyboard focus and widget ids. Lower layers
// are drawn before the higher ones that cover them, so every blocking question
// is answered from what the higher layers registered in the previous frame.
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::core::platform {
class InputDevice;
}

namespace quorin::editor {

// Whether the frame last read holds news of a person: the pointer or the
// wheel moved, a button or key went down or up or repeated, or a key came
// without a lasting press (Print Screen), which only the key queue shows: one
// key is taken from it, so ask before the frame reads its keys. A key or
// button that merely stays down is no news (InputHeld), so that a program
// waiting on a held button does not draw every pass.
// Programs that draw only when something changed ask it after each read;
// the window's own news (a resize, dropped files) is theirs to add.
bool InputSeen(core::platform::InputDevice& input);
// Whether any button or key is down.
bool InputHeld(const core::platform::InputDevice& input);

// Two presses this close in time and place are one multiple click (a double
// or a triple click), in pixels of the window.
inline constexpr double kDoubleClickSeconds = 0.4;
inline constexpr float kDoubleClickPixels = 4.0f;

// Seed of widget ids made through a UI that was not scoped.
inline constexpr std::uint64_t kDefaultIdScope = 0x14650fb0739d0383ull;

// 64-bit FNV-1a over the text up to its first zero byte; a null or empty text
// gives the seed. Never 0 (0 means "no widget"): a result of 0 becomes 1.
std::uint64_t HashId(const char* text, std::uint64_t seed);
std::uint64_t HashId(std::string_view text, std::uint64_t seed);
inline std::uint64_t HashId(const std::string& text, std::uint64_t seed) {
    return HashId(std::string_view(text), seed);
}
// Ids of repeated items (rows, tabs) from a parent id: differs from the hash
// of the decimal text of the value.
std::uint64_t HashId(int value, std::uint64_t seed);

// Input layers in use; a layer blocks only the layers below it.
inline constexpr int kLayerPanels = 0;
inline constexpr int kLayerDrawer = 20;
inline constexpr int kLayerPopups = 40;
inline constexpr int kLayerDialogs = 60;
inline constexpr int kLayerTooltip = 80;

// Key codes of the platform input device that the toolkit reads.
namespace key {
inline constexpr int Space = 32;
inline constexpr int A = 65;
inline constexpr int C = 67;
inline constexpr int V = 86;
inline constexpr int X = 88;
inline constexpr int Escape = 256;
inline constexpr int Enter = 257;
inline constexpr int Tab = 258;
inline constexpr int Backspace = 259;
inline constexpr int Delete = 261;
inline constexpr int Right = 262;
inline constexpr int Left = 263;
inline constexpr int Down = 264;
inline constexpr int Up = 265;
inline constexpr int PageUp = 266;
inline constexpr int PageDown = 267;
inline constexpr int Home = 268;
inline constexpr int End = 269;
inline constexpr int KeypadEnter = 335;
inline constexpr int LeftShift = 340;
inline constexpr int LeftControl = 341;
inline constexpr int RightShift = 344;
inline constexpr int RightControl = 345;
}  // namespace key

// This frame's keyboard input.
struct KeyFrame {
    std::vector<int> characters;  // code points typed this frame, in order
    std::vector<int> pressed;     // keys pressed or auto-repeated this frame
    bool shift = false;
    bool ctrl = false;

    bool Pressed(int key) const;
};

// A frame of keyboard input injected by a host instead of the device.
struct EditorInput {
    std::vector<int> pressed;
    std::vector<int> down;
    std::vector<int> characters;
    // The pointer and dropped files of the frame, for hosts that drive a whole
    // editor frame (the world editor reads these instead of the device).
    std::vector<std::string> droppedFiles;  // UTF-8 paths
    Vector2 mouse;
    Vector2 mouseDelta;
    float wheel = 0.0f;
    std::uint8_t leftPressed = 0, leftDown = 0;
    std::uint8_t rightPressed = 0, rightDown = 0;
    std::uint8_t middlePressed = 0, middleDown = 0;
};

class InputRouter {
public:
    struct Blocker {
        Rectangle rect;  // pixels, width and height above 0
        int layer = 0;
    };
    struct FocusEntry {
        std::uint64_t id = 0;
        bool text = false;  // takes typed characters
    };

    std::uint64_t focusId = 0;  // 0 = none
    bool focusText = false;
    bool focusVisible = false;  // the focus was last moved with the keyboard
    std::uint64_t dragId = 0;   // splitter handle holding a pointer drag
    std::uint64_t frame = 0;
    std::string tipText;
    Rectangle tipAnchor;
    // What this frame's tooltip leaves uncovered, in pixels: the part of the
    // asking control that its request named (its error line), and every
    // popup list drawn this frame.
    Rectangle tipKeepClear;
    std::vector<Rectangle> tipPopups;
    // The danger buttons drawn this frame, in pixels as far as they show: a
    // tooltip over one would hide what the next click destroys.
    std::vector<Rectangle> tipDestructive;
    // Tooltip being shown; written only by the kit's tooltip drawing.
    std::string tipShownText;
    Rectangle tipShownRect;
    Rectangle tipPrevAnchor;
    double tipHoverStart = 0.0;
    bool activity = true;  // another frame must be drawn
    double wakeAt = 0.0;   // UiSeconds at which to draw again; 0 = none
    std::vector<Blocker> previousBlocks;
    std::vector<Blocker> blocks;
    int previousBlockAll = -1;
    int blockAll = -1;
    KeyFrame keys;
    std::vector<FocusEntry> previousFocusables;
    std::vector<FocusEntry> focusables;
    // The text field under the pointer as a frame was drawn, with its visible
    // pixel rectangle; the previous frame's is the one Feed looks at.
    std::uint64_t hoverTextId = 0;
    Rectangle hoverTextRect;
    std::uint64_t previousHoverTextId = 0;
    Rectangle previousHoverTextRect;
    // The text field that this frame's left press gave the focus to in Feed,
    // 0 for none; the field itself opens its edit as on any press.
    std::uint64_t pressFocusId = 0;
    // A left press of the person's pointer, window pixels and UiSeconds.
    struct Press {
        Vector2 at;
        double time = -1.0;  // negative: none
    };
    // The last left press read, and the drawn frames ended since.
    Press lastPress;
    int lastPressAge = 0;
    // The last press of a click that closed a popup, a dialog or a question
    // (its time moved on to the end of the frames that showed the closing),
    // those frames still to end, and whether this frame closed one (DropLayer).
    Press closingPress;
    bool closingGesture = false;  // the button's last press is that click's, or taken
    int closingFrames = 0;
    bool layerClosed = false;
    // The rest of a multiple click whose first click closed something: the
    // left button's press, hold and release are nobody's until it is let go,
    // so that they land on nothing the closing uncovered.
    bool leftTaken = false;
    bool leftUpAtLastRead = true;

    // Starts a frame: empties this frame's registrations and tooltip request.
    void BeginDraw();
    // Ends a frame: Tab traversal, focus validity, publication of this frame's
    // registrations for the next frame, and the key frame emptied. A popup or
    // a dialog layer that the last frame registered and this one did not (or
    // dropped) was closed: a left press of this frame or the last is then the
    // closing press.
    void EndDraw();
    // Ignored for an empty rectangle.
    void Block(Rectangle rect, int layer);
    void BlockAll(int layer);
    // Forgets this frame's registrations of a layer that stopped drawing.
    void DropLayer(int layer);
    // Follows the person's left button as one frame read it: a press within
    // kDoubleClickSeconds and kDoubleClickPixels of the closing press (or of
    // the press it took last) is taken until the button is let go. Feed calls
    // it with the application's device; injected input is a host's, never the
    // rest of a person's click, and passes.
    void FollowLeftButton(bool pressed, bool down, Vector2 at, double now);
    bool Blocked(Vector2 point, int layer) const;
    void Focusable(std::uint64_t id, bool text);
    // A text field under the pointer this frame; `rect` in pixels, clipped.
    void HoverText(std::uint64_t id, Rectangle rect);
    // Fills this frame's keys from `input`, or from the application's input
    // device when null (which it also follows with FollowLeftButton). Called once per frame before
    // the widgets run. A left press on the text field hovered in the previous frame moves the focus
    // to it first: the keys and characters of that same frame are then the
    // field's, before anything that runs ahead of the drawing reads them.
    void Feed(const EditorInput* input);
};

}  // namespace quorin::editor
