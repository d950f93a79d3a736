#pragma once
// The one interface through which every program reads the keyboard, the mouse
// and the gamepads, and the numbering of keys, buttons, axes and cursor shapes
// that shortcuts, the input service, the controls file and the script bindings
// all store. These numbers are external vocabulary: never renumber them.

#include <span>

#include "core/foundation/math_types.h"

namespace quorin::core::platform {

// Per-frame questions about the input of the frame most recently read, and one
// command (the cursor shape). Main thread only. Out-of-range arguments are no
// error: every implementation answers false or 0 for them.
class InputDevice {
public:
    virtual ~InputDevice() = default;

    // Held now; keys 1 to 511.
    virtual bool KeyDown(int key) const = 0;
    // Held now; buttons 0 to 7.
    virtual bool MouseButtonDown(int button) const = 0;
    // Held now; gamepads 0 to 3, buttons 0 to 31.
    virtual bool GamepadButtonDown(int gamepad, int button) const = 0;
    // Axes 0 to 7; sticks -1 to 1 with down positive, triggers -1 released to 1.
    virtual float GamepadAxisValue(int gamepad, int axis) const = 0;
    // Held now and not held at the end of the frame before.
    virtual bool KeyPressed(int key) const;
    // The system sent an auto-repeat for the key during the last frame.
    virtual bool KeyRepeated(int key) const;
    // Held at the end of the frame before and not held now.
    virtual bool KeyReleased(int key) const;
    virtual bool MouseButtonPressed(int button) const;
    virtual bool MouseButtonReleased(int button) const;
    // Client-area pixels, origin at the top-left corner.
    virtual Vector2 MousePosition() const;
    // Position now minus the position at the end of the frame before.
    virtual Vector2 MouseDelta() const;
    // Notches of the last frame (one notch = 1), the larger of the two wheels.
    virtual float MouseWheel() const;
    // Takes the oldest code point of the last frame; 0 when none is left. A
    // frame shows 16 at most: those typed past that come in the next frames.
    virtual int NextCharacter();
    // Takes the oldest key pressed in the last frame; 0 when none is left.
    virtual int NextKey();
    // One of the CursorShape values; anything else means the default.
    virtual void SetCursorShape(int shape);
};

// Valid argument ranges of the interface.
constexpr int kMaxKeyCode = 511;
constexpr int kMouseButtonCount = 8;
constexpr int kGamepadCount = 4;
constexpr int kGamepadButtonCount = 32;
constexpr int kGamepadAxisCount = 8;
// Entries each per-frame queue (characters, pressed keys) holds at most.
constexpr int kInputQueueCapacity = 16;

inline bool ValidKeyCode(int key) { return key >= 1 && key <= kMaxKeyCode; }
inline bool ValidMouseButton(int button) { return button >= 0 && button < kMouseButtonCount; }
inline bool ValidGamepad(int gamepad) { return gamepad >= 0 && gamepad < kGamepadCount; }
inline bool ValidGamepadButton(int button) { return button >= 0 && button < kGamepadButtonCount; }
inline bool ValidGamepadAxis(int axis) { return axis >= 0 && axis < kGamepadAxisCount; }

// Key codes: printable keys at their ASCII code, the rest from 256 up.
namespace key {
constexpr int Space = 32;
constexpr int Apostrophe = 39;
constexpr int Comma = 44;
constexpr int Minus = 45;
constexpr int Period = 46;
constexpr int Slash = 47;
constexpr int Digit0 = 48;
constexpr int Digit1 = 49;
constexpr int Digit2 = 50;
constexpr int Digit3 = 51;
constexpr int Digit4 = 52;
constexpr int Digit5 = 53;
constexpr int Digit6 = 54;
constexpr int Digit7 = 55;
constexpr int Digit8 = 56;
constexpr int Digit9 = 57;
constexpr int Semicolon = 59;
constexpr int Equal = 61;
constexpr int A = 65;
constexpr int B = 66;
constexpr int C = 67;
constexpr int D = 68;
constexpr int E = 69;
constexpr int F = 70;
constexpr int G = 71;
constexpr int H = 72;
constexpr int I = 73;
constexpr int J = 74;
constexpr int K = 75;
constexpr int L = 76;
constexpr int M = 77;
constexpr int N = 78;
constexpr int O = 79;
constexpr int P = 80;
constexpr int Q = 81;
constexpr int R = 82;
constexpr int S = 83;
constexpr int T = 84;
constexpr int U = 85;
constexpr int V = 86;
constexpr int W = 87;
constexpr int X = 88;
constexpr int Y = 89;
constexpr int Z = 90;
constexpr int LeftBracket = 91;
constexpr int Backslash = 92;
constexpr int RightBracket = 93;
constexpr int GraveAccent = 96;
constexpr int Iso102nd = 162;  // the extra key of ISO keyboards, beside left Shift
constexpr int Escape = 256;
constexpr int Enter = 257;
constexpr int Tab = 258;
constexpr int Backspace = 259;
constexpr int Insert = 260;
constexpr int Delete = 261;
constexpr int Right = 262;
constexpr int Left = 263;
constexpr int Down = 264;
constexpr int Up = 265;
constexpr int PageUp = 266;
constexpr int PageDown = 267;
constexpr int Home = 268;
constexpr int End = 269;
constexpr int CapsLock = 280;
constexpr int ScrollLock = 281;
constexpr int NumLock = 282;
constexpr int PrintScreen = 283;
constexpr int Pause = 284;
constexpr int F1 = 290;
constexpr int F2 = 291;
constexpr int F3 = 292;
constexpr int F4 = 293;
constexpr int F5 = 294;
constexpr int F6 = 295;
constexpr int F7 = 296;
constexpr int F8 = 297;
constexpr int F9 = 298;
constexpr int F10 = 299;
constexpr int F11 = 300;
constexpr int F12 = 301;
constexpr int F13 = 302;
constexpr int F14 = 303;
constexpr int F15 = 304;
constexpr int F16 = 305;
constexpr int F17 = 306;
constexpr int F18 = 307;
constexpr int F19 = 308;
constexpr int F20 = 309;
constexpr int F21 = 310;
constexpr int F22 = 311;
constexpr int F23 = 312;
constexpr int F24 = 313;
constexpr int Keypad0 = 320;
constexpr int Keypad1 = 321;
constexpr int Keypad2 = 322;
constexpr int Keypad3 = 323;
constexpr int Keypad4 = 324;
constexpr int Keypad5 = 325;
constexpr int Keypad6 = 326;
constexpr int Keypad7 = 327;
constexpr int Keypad8 = 328;
constexpr int Keypad9 = 329;
constexpr int KeypadDecimal = 330;
constexpr int KeypadDivide = 331;
constexpr int KeypadMultiply = 332;
constexpr int KeypadSubtract = 333;
constexpr int KeypadAdd = 334;
constexpr int KeypadEnter = 335;
constexpr int KeypadEqual = 336;
constexpr int LeftShift = 340;
constexpr int LeftControl = 341;
constexpr int LeftAlt = 342;
constexpr int LeftSuper = 343;
constexpr int RightShift = 344;
constexpr int RightControl = 345;
constexpr int RightAlt = 346;  // AltGr
constexpr int RightSuper = 347;
constexpr int Menu = 348;
}  // namespace key

namespace mouse {
constexpr int Left = 0;
constexpr int Right = 1;
constexpr int Middle = 2;
constexpr int Back = 3;
constexpr int Forward = 4;
}  // namespace mouse

// Gamepad buttons; 0 and Guide are never reported by the window's device.
namespace pad {
constexpr int None = 0;
constexpr int DpadUp = 1;
constexpr int DpadRight = 2;
constexpr int DpadDown = 3;
constexpr int DpadLeft = 4;
constexpr int FaceUp = 5;     // Y
constexpr int FaceRight = 6;  // B
constexpr int FaceDown = 7;   // A
constexpr int FaceLeft = 8;   // X
constexpr int LeftShoulder = 9;
constexpr int LeftTrigger = 10;
constexpr int RightShoulder = 11;
constexpr int RightTrigger = 12;
constexpr int Back = 13;
constexpr int Guide = 14;
constexpr int Start = 15;
constexpr int LeftStick = 16;
constexpr int RightStick = 17;
}  // namespace pad

namespace axis {
constexpr int LeftX = 0;
constexpr int LeftY = 1;  // down positive
constexpr int RightX = 2;
constexpr int RightY = 3;        // down positive
constexpr int LeftTrigger = 4;   // -1 released, 1 fully pressed
constexpr int RightTrigger = 5;  // -1 released, 1 fully pressed
}  // namespace axis

enum CursorShape : int {
    CursorDefault = 0,
    CursorArrow = 1,
    CursorText = 2,
    CursorCrosshair = 3,
    CursorHand = 4,
    CursorResizeLeftRight = 5,
    CursorResizeUpDown = 6,
    CursorResizeTopLeft = 7,   // top-left to bottom-right
    CursorResizeTopRight = 8,  // top-right to bottom-left
    CursorMoveAll = 9,
    CursorNotAllowed = 10,
};

// One keyboard scan code (extended-key bit written as 0x100) and its key code.
struct ScanCodeKey {
    int scanCode = 0;
    int key = 0;
};

// The 118 keys a keyboard can report, in ascending key code.
std::span<const ScanCodeKey> ScanCodeKeys();
// Key code of a scan code after the three folds (0x54 -> 0x137, 0x146 -> 0x45,
// 0x136 -> 0x36); -1 for a scan code that is no key or lies outside 0 to 0x1FF.
int KeyFromScanCode(int scanCode);
// The scan code that reports `key`; -1 for a code no keyboard produces.
int ScanCodeOfKey(int key);

}  // namespace quorin::core::platform
