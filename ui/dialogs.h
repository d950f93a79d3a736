#pragma once
// The modal dialog frame of the widget kit: a shaded canvas, a centred box with
// a title band and an optional footer band, drawn on input layer 60 so that it
// covers and blocks the panels below it. Main thread only.

#include "core/foundation/math_types.h"
#include "ui/ui.h"

namespace quorin::editor::tk {

// The shade laid over the window behind a dialog.
inline const Color Scrim{0, 0, 0, 0x73};

// What the caller draws into for the rest of the frame.
struct Dialog {
    Rectangle frame;     // the dialog box
    Rectangle content;   // the area for the caller's controls
    Vector2 footer;      // top-left corner of the footer band
    float width = 0.0f;  // the dialog width
    float footerHeight = 0.0f;
    UI ui;  // layer 60, no clip, zero offset: layout units are window pixels / scale
};

// Shades and blocks everything below, draws the box centred on whole units
// (shrunk to leave 16 units on each side) and takes the keyboard focus when
// nothing holds it. Called every frame the dialog is open.
Dialog BeginDialog(const UI& ui, const char* title, float width, float height, float footerHeight);
// With `closing`, drops this frame's layer-60 blocking so that the panels take
// the pointer again in the next frame.
void EndDialog(Dialog& dialog, bool closing);
// -1 for Escape, 1 for Enter or keypad Enter, else 0; closes nothing by itself.
int DialogKeys(const UI& ui);

}  // namespace quorin::editor::tk
