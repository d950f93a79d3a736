// SDL reports keys by position (USB usage numbers), like the keyboard scan
// codes our key codes were defined by; this is the one table between the two.

#include <array>

#include "core/platform/input_device.h"
#include "core/platform/window_sdl.h"

namespace quorin::core::platform::sdl {

namespace {

// Translates SDL scancodes into the program's key codes by a direct array lookup. The pair list is
// the single source: a constexpr function expands it at compile time into a table with one slot
// per scancode, holding -1 where no pair exists. KeyFromScancode checks the range and reads the
// slot, so a lookup costs the same for every key. The SDL event handling calls it for each key
// down or key up and drops the event when the answer is -1.
struct ScancodeKey {
    SDL_Scancode scancode;
    // Narrowed to short when the table is built, so a key code has to fit in 16 bits.
    int key;
};

// The order of the pairs does not matter, since each one writes its own slot. Two scancodes may
// share a key, as both backslash positions do. A scancode listed twice would silently keep the
// later pair, and one left out makes its key dead.
constexpr ScancodeKey kPairs[] = {
    {SDL_SCANCODE_SPACE, key::Space},
    {SDL_SCANCODE_APOSTROPHE, key::Apostrophe},
    {SDL_SCANCODE_COMMA, key::Comma},
    {SDL_SCANCODE_MINUS, key::Minus},
    {SDL_SCANCODE_PERIOD, key::Period},
    {SDL_SCANCODE_SLASH, key::Slash},
    {SDL_SCANCODE_0, key::Digit0},
    {SDL_SCANCODE_1, key::Digit1},
    {SDL_SCANCODE_2, key::Digit2},
    {SDL_SCANCODE_3, key::Digit3},
    {SDL_SCANCODE_4, key::Digit4},
    {SDL_SCANCODE_5, key::Digit5},
    {SDL_SCANCODE_6, key::Digit6},
    {SDL_SCANCODE_7, key::Digit7},
    {SDL_SCANCODE_8, key::Digit8},
    {SDL_SCANCODE_9, key::Digit9},
    {SDL_SCANCODE_SEMICOLON, key::Semicolon},
    {SDL_SCANCODE_EQUALS, key::Equal},
    {SDL_SCANCODE_A, key::A},
    {SDL_SCANCODE_B, key::B},
    {SDL_SCANCODE_C, key::C},
    {SDL_SCANCODE_D, key::D},
    {SDL_SCANCODE_E, key::E},
    {SDL_SCANCODE_F, key::F},
    {SDL_SCANCODE_G, key::G},
    {SDL_SCANCODE_H, key::H},
    {SDL_SCANCODE_I, key::I},
    {SDL_SCANCODE_J, key::J},
    {SDL_SCANCODE_K, key::K},
    {SDL_SCANCODE_L, key::L},
    {SDL_SCANCODE_M, key::M},
    {SDL_SCANCODE_N, key::N},
    {SDL_SCANCODE_O, key::O},
    {SDL_SCANCODE_P, key::P},
    {SDL_SCANCODE_Q, key::Q},
    {SDL_SCANCODE_R, key::R},
    {SDL_SCANCODE_S, key::S},
    {SDL_SCANCODE_T, key::T},
    {SDL_SCANCODE_U, key::U},
    {SDL_SCANCODE_V, key::V},
    {SDL_SCANCODE_W, key::W},
    {SDL_SCANCODE_X, key::X},
    {SDL_SCANCODE_Y, key::Y},
    {SDL_SCANCODE_Z, key::Z},
    {SDL_SCANCODE_LEFTBRACKET, key::LeftBracket},
    {SDL_SCANCODE_BACKSLASH, key::Backslash},
    // The key beside Enter on ISO keyboards sits where backslash does.
    {SDL_SCANCODE_NONUSHASH, key::Backslash},
    {SDL_SCANCODE_RIGHTBRACKET, key::RightBracket},
    {SDL_SCANCODE_GRAVE, key::GraveAccent},
    {SDL_SCANCODE_NONUSBACKSLASH, key::Iso102nd},
    {SDL_SCANCODE_ESCAPE, key::Escape},
    {SDL_SCANCODE_RETURN, key::Enter},
    {SDL_SCANCODE_TAB, key::Tab},
    {SDL_SCANCODE_BACKSPACE, key::Backspace},
    {SDL_SCANCODE_INSERT, key::Insert},
    {SDL_SCANCODE_DELETE, key::Delete},
    {SDL_SCANCODE_RIGHT, key::Right},
    {SDL_SCANCODE_LEFT, key::Left},
    {SDL_SCANCODE_DOWN, key::Down},
    {SDL_SCANCODE_UP, key::Up},
    {SDL_SCANCODE_PAGEUP, key::PageUp},
    {SDL_SCANCODE_PAGEDOWN, key::PageDown},
    {SDL_SCANCODE_HOME, key::Home},
    {SDL_SCANCODE_END, key::End},
    {SDL_SCANCODE_CAPSLOCK, key::CapsLock},
    {SDL_SCANCODE_SCROLLLOCK, key::ScrollLock},
    {SDL_SCANCODE_NUMLOCKCLEAR, key::NumLock},
    {SDL_SCANCODE_PRINTSCREEN, key::PrintScreen},
    {SDL_SCANCODE_PAUSE, key::Pause},
    {SDL_SCANCODE_F1, key::F1},
    {SDL_SCANCODE_F2, key::F2},
    {SDL_SCANCODE_F3, key::F3},
    {SDL_SCANCODE_F4, key::F4},
    {SDL_SCANCODE_F5, key::F5},
    {SDL_SCANCODE_F6, key::F6},
    {SDL_SCANCODE_F7, key::F7},
    {SDL_SCANCODE_F8, key::F8},
    {SDL_SCANCODE_F9, key::F9},
    {SDL_SCANCODE_F10, key::F10},
    {SDL_SCANCODE_F11, key::F11},
    {SDL_SCANCODE_F12, key::F12},
    {SDL_SCANCODE_F13, key::F13},
    {SDL_SCANCODE_F14, key::F14},
    {SDL_SCANCODE_F15, key::F15},
    {SDL_SCANCODE_F16, key::F16},
    {SDL_SCANCODE_F17, key::F17},
    {SDL_SCANCODE_F18, key::F18},
    {SDL_SCANCODE_F19, key::F19},
    {SDL_SCANCODE_F20, key::F20},
    {SDL_SCANCODE_F21, key::F21},
    {SDL_SCANCODE_F22, key::F22},
    {SDL_SCANCODE_F23, key::F23},
    {SDL_SCANCODE_F24, key::F24},
    {SDL_SCANCODE_KP_0, key::Keypad0},
    {SDL_SCANCODE_KP_1, key::Keypad1},
    {SDL_SCANCODE_KP_2, key::Keypad2},
    {SDL_SCANCODE_KP_3, key::Keypad3},
    {SDL_SCANCODE_KP_4, key::Keypad4},
    {SDL_SCANCODE_KP_5, key::Keypad5},
    {SDL_SCANCODE_KP_6, key::Keypad6},
    {SDL_SCANCODE_KP_7, key::Keypad7},
    {SDL_SCANCODE_KP_8, key::Keypad8},
    {SDL_SCANCODE_KP_9, key::Keypad9},
    {SDL_SCANCODE_KP_PERIOD, key::KeypadDecimal},
    {SDL_SCANCODE_KP_DIVIDE, key::KeypadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, key::KeypadMultiply},
    {SDL_SCANCODE_KP_MINUS, key::KeypadSubtract},
    {SDL_SCANCODE_KP_PLUS, key::KeypadAdd},
    {SDL_SCANCODE_KP_ENTER, key::KeypadEnter},
    {SDL_SCANCODE_KP_EQUALS, key::KeypadEqual},
    {SDL_SCANCODE_LSHIFT, key::LeftShift},
    {SDL_SCANCODE_LCTRL, key::LeftControl},
    {SDL_SCANCODE_LALT, key::LeftAlt},
    {SDL_SCANCODE_LGUI, key::LeftSuper},
    {SDL_SCANCODE_RSHIFT, key::RightShift},
    {SDL_SCANCODE_RCTRL, key::RightControl},
    {SDL_SCANCODE_RALT, key::RightAlt},
    {SDL_SCANCODE_RGUI, key::RightSuper},
    {SDL_SCANCODE_APPLICATION, key::Menu},
};

// Evaluated by the compiler, because its result initialises a constexpr array. A pair whose
// scancode lay outside the array would therefore stop the build instead of writing past the end.
constexpr std::array<short, SDL_NUM_SCANCODES> BuildTable() {
    // The braces are needed: before C++20 a constexpr function may not leave a local variable
    // uninitialised.
    std::array<short, SDL_NUM_SCANCODES> table{};
    // Zero would pass the caller's key < 0 test and be handled as a real key, so every slot is set
    // to -1 before the pairs go in.
    for (short& entry : table) entry = -1;
    // SDL_SCANCODE_A is 4, so table[4] becomes key::A, while table[0], SDL_SCANCODE_UNKNOWN, keeps
    // its -1.
    for (const ScancodeKey& pair : kPairs) table[pair.scancode] = static_cast<short>(pair.key);
    return table;
}

// A compile-time constant, so lookups depend on no start-up order and need no lock.
constexpr std::array<short, SDL_NUM_SCANCODES> kKeyByScancode = BuildTable();

}  // namespace

int KeyFromScancode(int scancode) {
    // SDL_NUM_SCANCODES is also the table's length, so the last valid index is one below it. The
    // negative test has to come before the cast, which would turn -1 into a huge index.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return -1;
    return kKeyByScancode[static_cast<std::size_t>(scancode)];
}

}  // namespace quorin::core::platform::sdl
