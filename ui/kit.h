#pragma once
// The widget kit's frame bracket and what every widget relies on: the
// activation rule joining mouse and keyboard, the colour mix, the list of
// visible controls, the focus ring and the push buttons. Widgets are free
// functions that draw one control at once and return what the user did to it
// in this frame. Call them between tk::BeginFrame and tk::EndFrame only.

#include <cstdint>
#include <string_view>

#include "ui/ui.h"

namespace quorin::editor {

// Every channel a + (b - a) t, rounded half away from zero.
Color Mix(Color a, Color b, float t);
// The activation rule of focusable widgets: a click on the hovered enabled
// widget, or Enter, keypad Enter or Space on the focused one (which swallows
// the frame's keys except Tab). A click never gives the focus.
bool Activate(const UI& ui, std::uint64_t id, bool hovered, bool enabled);

namespace tk {

// Cursor shapes of the application input device.
inline constexpr int kCursorArrow = 1;
inline constexpr int kCursorText = 2;
inline constexpr int kCursorCrosshair = 3;
inline constexpr int kCursorHand = 4;
inline constexpr int kCursorResizeEW = 5;
inline constexpr int kCursorResizeNS = 6;

struct ButtonStyle {
    int kind = 0;  // 0 standard, 1 primary, 2 flat, 3 danger, 4 accent
    int icon = -1;
    bool enabled = true;
    bool active = false;  // shown as selected (standard and flat)
    float fontSize = 13.0f;
    bool clickableWhenDisabled = false;
    // Nonzero on a destructive button: names what it acts on, and the button
    // takes a pointer click only once it has settled where it stands
    // (tk::Settled).
    std::uint64_t settleKey = 0;
};

// A destructive button that appeared or moved under a pointer that has not
// moved since takes no click until the pointer moves (more than
// kSettlePointerPixels), however long it stands there: the clicks were aimed
// at what stood there before, and a person who clicks again on a slow
// compile may click for longer than any wait. The keyboard still acts on it.
inline constexpr float kSettlePointerPixels = 3.0f;

void BeginFrame(const UI& ui);
void EndFrame(const UI& ui);
// Canvas width and height in layout units.
Vector2 CanvasSize(const UI& ui);
// The id of a labelled widget: HashId of the text xor HashId of int(x).
std::uint64_t WidgetId(const UI& ui, std::string_view text, float x);
// Records a visible control when the host collects them.
void NoteControl(const UI& ui, std::string_view prefix, std::string_view name, float x, float y,
                 float w, float h, bool enabled);
void NoteControl(const UI& ui, std::string_view name, float x, float y, float w, float h,
                 bool enabled);
// Draws the keyboard focus ring around a box when `id` has the visible focus.
void FocusRingFor(const UI& ui, std::uint64_t id, float x, float y, float w, float h);
void FocusRing(const UI& ui, float x, float y, float w, float h);
// The rule above for the destructive button `key` (what it acts on: its label
// may change, as when a removal arms, and it stays the same button) drawn over
// the box this frame. Call it in every frame the button is drawn; false only
// when this frame's left press on the box is refused.
bool Settled(const UI& ui, std::uint64_t key, float x, float y, float w, float h);
// Sets the pointer shape through the application input device.
void SetCursor(int shape);
float ButtonWidth(const UI& ui, std::string_view label, int icon, float fontSize);
// The width a button of this style needs to show its label whole: measured in
// the style's size and in the semibold face that primary and accent buttons draw.
float ButtonWidth(const UI& ui, std::string_view label, const ButtonStyle& style);
bool Button(const UI& ui, std::string_view label, float x, float y, float w, float h,
            const ButtonStyle& style = ButtonStyle{}, std::string_view tooltip = {});
bool IconButton(const UI& ui, int icon, float x, float y, float w, float h,
                std::string_view tooltip, bool selected = false, bool enabled = true,
                float iconSize = 16.0f);

}  // namespace tk
}  // namespace quorin::editor
