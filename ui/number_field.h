#pragma once
// Number fields, sliders and the colour picker: the kit's widgets that edit
// numbers and colours by dragging. Their drag and typing state lives in a
// Widgets record that the caller owns (one per window), kept by the owner
// protocol: WidgetsFrameStart after tk::BeginFrame, WidgetsFrameEnd before
// tk::EndFrame.

#include <string>
#include <string_view>

#include "ui/ui.h"

namespace quorin::editor {

struct Widgets {
    int draggedId = -1;  // a colour picker uses id for its square, id + 1 for its hue bar
    int typingId = -1;
    int releasedId = -1;  // the drag that ended this frame
    bool dragMoved = false;
    bool commitTyping = false;
    bool cancelTyping = false;
    bool typingSelectAll = false;
    bool numberHovered = false;
    bool typingShown = false;
    bool valueHovered = false;  // hosts keep the wheel for it
    bool cancelDrag = false;    // the dragged value returns to pressValue at its next draw
    Vector2 pressMouse;         // pixels
    float pressValue = 0.0f;
    std::string typedText;
};

namespace tk {

// The value with `precision` decimals and a decimal comma.
std::string FormatNumber(float value, int precision);

// Owner protocol, start of frame: clears the per-frame flags and routes this
// frame's keys and characters to the typed text of the field in typing mode.
void WidgetsFrameStart(const UI& ui, Widgets& widgets);
// Owner protocol, end of frame: commits typing on a press elsewhere, leaves
// typing mode for a field that was not drawn, ends released drags.
void WidgetsFrameEnd(const UI& ui, Widgets& widgets);

// True when the value changed this frame.
bool NumberField(const UI& ui, Widgets& widgets, int id, float& value, float step, float min,
                 float max, float x, float y, float w, float h, std::string_view unit = {},
                 int precision = 2, bool enabled = true);
bool Slider(const UI& ui, Widgets& widgets, int id, float& value, float min, float max, float x,
            float y, float w, float h, float step = 0.0f, bool enabled = true);
// A saturation-value square over a hue bar; `hue` survives greys and black.
bool ColorPicker(const UI& ui, Widgets& widgets, int id, Color& colour, float& hue, float x,
                 float y, float w, float h);
// Pixel point of a number field's part: < 0 left arrow, > 0 right arrow, 0 middle.
Vector2 NumberFieldPoint(const UI& ui, float x, float y, float w, float h, int part);

}  // namespace tk
}  // namespace quorin::editor
