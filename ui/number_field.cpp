// Number fields, sliders, the colour picker and the owner protocol of their
// Widgets record.

#include "ui/number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/platform/application_input.h"
#include "ui/kit.h"
#include "ui/painter.h"

namespace quorin::editor {
namespace tk {
namespace {

constexpr Color kFieldDisabledBorder{42, 42, 42, 255};
constexpr Color kFieldWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kMarkerShadow{0, 0, 0, 0x99};
// Caps what is typed, not the text EnterTyping puts in, which may be longer; that text starts out
// selected, so the first accepted key replaces it and Backspace clears it.
constexpr std::size_t kMaxTyped = 12;

// The lower bound wins when lo is above hi, and a NaN comes out as lo.
float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

// Whole steps of a travel, halves away from zero.
float RoundHalfAway(float v) { return std::round(v); }

// The whole text must be one finite number: "1,5" gives 1.5, while "-" or "1,5,2" fails. On
// failure `out` is left untouched.
bool ParseTyped(const std::string& typed, float& out) {
    std::string text = typed;
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty()) return false;
    float v = 0.0f;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Opens typing with the current value selected. Clearing both flags keeps an old commit or cancel
// from closing it at once, and typingShown must be set because the field was drawn in its normal
// look this frame; without it WidgetsFrameEnd would end the typing straight away.
void EnterTyping(Widgets& widgets, int id, float value, int precision) {
    widgets.typingId = id;
    widgets.typedText = FormatNumber(value, precision);
    widgets.typingSelectAll = true;
    widgets.commitTyping = false;
    widgets.cancelTyping = false;
    widgets.typingShown = true;
}

// typedText and typingSelectAll keep their old contents; EnterTyping sets both anew.
void LeaveTyping(Widgets& widgets) {
    widgets.typingId = -1;
    widgets.commitTyping = false;
    widgets.cancelTyping = false;
}

// Stores a new value; true only when it differs, so a step against a bound
// makes no empty undo step.
bool Store(float& value, float next) {
    if (next == value) return false;
    value = next;
    return true;
}

// Ends a drag that was called off: the value goes back to where the press
// found it. True when that changed it.
bool CancelDrag(Widgets& widgets, int id, float& value) {
    // The request is used up by the widget that holds the drag. With draggedId cleared, a button
    // still held down no longer moves the value, and releasedId reports the end of the drag
    // although the button may not be up yet.
    widgets.cancelDrag = false;
    widgets.releasedId = id;
    widgets.draggedId = -1;
    widgets.dragMoved = false;
    return Store(value, widgets.pressValue);
}

// The hue of `n` at full saturation and value (n = 5 red, 3 green, 1 blue).
float HueChannel(float hue, int n, float& m) {
    // m tells how far the channel is lowered: 0 or less leaves it full, 1 or more removes it. At
    // hue 60, n = 5 gives k = 0 and m = 0, n = 3 gives k = 4 and m = 0, and n = 1 gives k = 2 and
    // m = 2, so red and green are full and blue is gone: yellow.
    const float k = std::fmod(hue / 60.0f + static_cast<float>(n), 6.0f);
    m = std::min(k, 4.0f - k);
    return k;
}

// Hue 30 gives m = 0.5 for green and so 127, with red at 255 and blue at 0. Hue 360 wraps in the
// fmod to the same red as hue 0.
Color PureHue(float hue) {
    unsigned char ch[3] = {0, 0, 0};
    const int ns[3] = {5, 3, 1};
    for (int i = 0; i < 3; ++i) {
        float m = 0.0f;
        HueChannel(hue, ns[i], m);
        ch[i] =
            m < 1.0f
                ? static_cast<unsigned char>(static_cast<int>((1.0f - std::max(m, 0.0f)) * 255.0f))
                : 0;
    }
    return {ch[0], ch[1], ch[2], 255};
}

// Lowers a channel from `value` by up to saturation * value, then cuts off the fraction. Hue 120,
// saturation 0.5 and value 1 give green 255, and red and blue 0.5 * 255 = 127.
Color FromHsv(float hue, float saturation, float value, unsigned char alpha) {
    unsigned char ch[3] = {0, 0, 0};
    const int ns[3] = {5, 3, 1};
    for (int i = 0; i < 3; ++i) {
        float m = 0.0f;
        HueChannel(hue, ns[i], m);
        const float f = Clamp(m, 0.0f, 1.0f);
        ch[i] =
            static_cast<unsigned char>(static_cast<int>((value - f * saturation * value) * 255.0f));
    }
    return {ch[0], ch[1], ch[2], alpha};
}

// Both decimal marks pass, since ParseTyped turns the comma into a point. The accepted characters
// are plain ASCII, so the casts to char in WidgetsFrameStart lose nothing.
bool AcceptsTyped(int cp) {
    return (cp >= '0' && cp <= '9') || cp == ',' || cp == '-' || cp == '.';
}

}  // namespace

// Writes a decimal comma, which ParseTyped reads back: 1.5 with precision 2 becomes "1,50". A
// negative precision means 6 places, and text past 47 characters is cut off.
std::string FormatNumber(float value, int precision) {
    if (precision < 0) precision = 6;
    char buffer[512];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                         std::chars_format::fixed, precision);
    // The conversion fails when the digits do not fit the buffer, which for a finite float takes a
    // precision in the hundreds.
    std::string text = ec == std::errc() ? std::string(buffer, ptr) : std::string("0");
    if (text.size() > 47) text.resize(47);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Call before the widgets are drawn. It clears the marks they set during the frame and applies the
// keyboard to the number being typed. An id that WidgetsFrameEnd put in releasedId can be read
// until this call.
void WidgetsFrameStart(const UI& ui, Widgets& widgets) {
    widgets.numberHovered = false;
    widgets.typingShown = false;
    widgets.valueHovered = false;
    widgets.releasedId = -1;
    // Leaving here while no number is typed also keeps the loop below from emptying the device's
    // character queue.
    if (widgets.typingId == -1 || !ui.shared) return;

    // Typed characters reach the router only while a text widget has the
    // focus; otherwise they still wait in the device.
    const KeyFrame& keys = ui.shared->router.keys;
    std::vector<int> characters = keys.characters;
    if (characters.empty()) {
        core::platform::InputDevice& device = core::platform::ApplicationInput();
        for (int c = device.NextCharacter(); c != 0; c = device.NextCharacter()) {
            characters.push_back(c);
        }
    }
    // Characters are applied before the keys, so a digit and a Backspace that arrive in the same
    // frame cancel out, whichever came first.
    for (const int cp : characters) {
        if (!AcceptsTyped(cp)) continue;
        if (widgets.typingSelectAll) {
            widgets.typedText.assign(1, static_cast<char>(cp));
            widgets.typingSelectAll = false;
        } else if (widgets.typedText.size() < kMaxTyped) {
            widgets.typedText.push_back(static_cast<char>(cp));
        }
    }
    for (const int k : keys.pressed) {
        if (k == key::Backspace) {
            // Backspace on a selection empties the text. Committing an empty text leaves the value
            // as it was, because ParseTyped rejects it.
            if (widgets.typingSelectAll) {
                widgets.typedText.clear();
            } else if (!widgets.typedText.empty()) {
                widgets.typedText.pop_back();
            }
            widgets.typingSelectAll = false;
        } else if (k == key::Enter || k == key::KeypadEnter || k == key::Tab) {
            // Enter and Escape just raise flags here; NumberField acts on them when it draws the
            // field, since it has the value and its bounds. If both are raised, the commit wins.
            widgets.commitTyping = true;
        } else if (k == key::Escape) {
            widgets.cancelTyping = true;
        }
    }
}

// Call after the widgets are drawn, as it judges by the marks they set. A press away from the
// number fields raises commitTyping, which the typed field carries out at its next draw. If the
// typed field was not drawn this frame, typing ends and its text is dropped.
void WidgetsFrameEnd(const UI& ui, Widgets& widgets) {
    if (widgets.typingId != -1) {
        if (widgets.typingShown) {
            if (ui.LeftPressed() && !widgets.numberHovered) widgets.commitTyping = true;
        } else {
            LeaveTyping(widgets);
        }
    }
    // Slider and ColorPicker leave the end of their drags to this step. It also ends the drag of a
    // widget that is no longer drawn.
    if (widgets.draggedId != -1 && !ui.LeftDown()) {
        widgets.releasedId = widgets.draggedId;
        widgets.draggedId = -1;
    }
}

// Draws the field and handles its input in one call. The side zones step the value; a press in the
// middle begins a drag, which turns into typing if the pointer is released without having moved
// far enough. While typing, the function returns early, so stepping, dragging and the wheel are
// off. True means the value really changed.
bool NumberField(const UI& ui, Widgets& widgets, int id, float& value, float step, float min,
                 float max, float x, float y, float w, float h, std::string_view unit,
                 int precision, bool enabled) {
    NoteControl(ui, "numero:", std::to_string(id), x, y, w, h, enabled);
    const bool hovered = ui.Hover(x, y, w, h);
    // Width of the arrow zone at each side: 14 units, or a quarter of a narrow field, so 10 for a
    // width of 40. At least half the width remains for dragging and typing.
    const float a = std::min(w / 4.0f, 14.0f);
    const float u = unit.empty() ? 0.0f : ui.Width(unit, 12.0f) + 4.0f;
    const float rowY = y + (h - ui.FontSize(13.0f)) / 2.0f;
    const bool typing = id == widgets.typingId;

    if (!enabled) {
        ui.Frame(x, y, w, h, 2.0f, PanelBg, kFieldDisabledBorder);
    } else if (typing) {
        ui.Frame(x, y, w, h, 2.0f, Recessed, Focus);
    } else if (hovered || id == widgets.draggedId) {
        ui.Frame(x, y, w, h, 2.0f, Recessed, HoverBorder);
    } else {
        ui.Frame(x, y, w, h, 2.0f, Recessed, ControlBorder);
    }
    if (hovered && enabled) {
        // Tells WidgetsFrameEnd that a press here is not a press outside, so clicking into the
        // field being typed does not commit it.
        widgets.numberHovered = true;
        widgets.valueHovered = true;
        if (ui.shared) ui.shared->wheelTaken = true;
    }

    if (typing) {
        widgets.typingShown = true;
        if (ui.shared) ui.shared->pointerTaken = true;
        UI clipped(ui);
        // The text is right aligned, so one that is too long loses its left end and the caret
        // stays in view.
        clipped.PushClip(x + a, y + 1.0f, w - 2.0f * a, h - 2.0f);
        const float right = x + w - a - u;
        const float width = ui.Width(widgets.typedText, 13.0f);
        if (widgets.typingSelectAll && !widgets.typedText.empty()) {
            clipped.Box(right - width - 1.0f, y + 3.0f, width + 2.0f, h - 6.0f, Primary);
        }
        clipped.Right(widgets.typedText, right, rowY, 13.0f, Text);
        if (!widgets.typingSelectAll || widgets.typedText.empty()) {
            const Rectangle r = ui.R(right, y + 4.0f, 1.0f, h - 8.0f);
            if (r.height > 0.0f) ActivePainter().FillRect({r.x, r.y, 1.0f, r.height}, Text);
        }
        clipped.PopClip();
        ui.Right(unit, x + w - a, rowY + 1.0f, 12.0f, TextMuted);
        bool changed = false;
        // Text that is no number ends typing without touching the value; a number is first brought
        // into range, so 150 with a max of 100 stores 100.
        if (widgets.commitTyping) {
            float typed = 0.0f;
            if (ParseTyped(widgets.typedText, typed)) {
                changed = Store(value, Clamp(typed, min, max));
            }
            LeaveTyping(widgets);
        } else if (widgets.cancelTyping) {
            LeaveTyping(widgets);
        }
        return changed;
    }

    const std::string shown =
        ui.Fit(FormatNumber(value, precision), std::max(0.0f, w - 2.0f * a - u), 13.0f);
    ui.Right(shown, x + w - a - u, rowY, 13.0f, enabled ? Text : TextDisabled);
    ui.Right(unit, x + w - a, rowY + 1.0f, 12.0f, enabled ? TextMuted : TextDisabled);
    const float localX = ui.LocalMouse().x - x;
    if (hovered && enabled) {
        ui.Icon(19, x + a / 2.0f + 1.0f, y + h / 2.0f, 10.0f, localX < a ? Text : TextMuted);
        ui.Icon(18, x + w - a / 2.0f - 1.0f, y + h / 2.0f, 10.0f,
                localX > w - a ? Text : TextMuted);
    }
    if (!enabled) return false;

    bool changed = false;
    if (hovered && ui.LeftPressed()) {
        if (ui.shared) ui.shared->pointerTaken = true;
        if (localX < a) {
            changed = Store(value, Clamp(value - step, min, max)) || changed;
        } else if (localX > w - a) {
            // A last step shorter than `step` lands on the bound: 98 + 5 with a max of 100 gives
            // 100. The next press there changes nothing and returns false.
            changed = Store(value, Clamp(value + step, min, max)) || changed;
        } else if (ui.injectedLeft) {
            // An injected press goes straight to typing, since the travel of a drag is read from
            // the input device.
            EnterTyping(widgets, id, value, precision);
        } else {
            // Not yet known to be a drag or a click; dragMoved decides that below. pressValue is
            // the base for the travel and what CancelDrag restores.
            widgets.draggedId = id;
            widgets.pressMouse = ui.Mouse();
            widgets.dragMoved = false;
            widgets.pressValue = value;
        }
    }

    if (widgets.draggedId == id) {
        // Tested before the held button, or the travel would be applied once more over the
        // cancelled value.
        if (widgets.cancelDrag) {
            changed = CancelDrag(widgets, id, value) || changed;
        } else if (ui.LeftDown()) {
            const float dx =
                (core::platform::ApplicationInput().MousePosition().x - widgets.pressMouse.x) /
                ui.scale;
            // The first 4 units do not count, so a slightly shaky click still opens typing. Once
            // passed, dragMoved stays set, and the pointer can return to the start to get the old
            // value back.
            if (widgets.dragMoved || std::fabs(dx) > 4.0f) {
                widgets.dragMoved = true;
                // One step per 5 units, counted from pressValue rather than the current value, so
                // nothing adds up between frames. With step 0.5 and pressValue 10, a travel of 12
                // units gives 2.4, rounded to 2, and stores 11.
                const float n = RoundHalfAway(dx / 5.0f);
                changed = Store(value, Clamp(n * step + widgets.pressValue, min, max)) || changed;
            }
        } else {
            if (!widgets.dragMoved) EnterTyping(widgets, id, value, precision);
            // Set after a plain click too, so releasedId does not say that the value changed.
            widgets.releasedId = id;
            widgets.draggedId = -1;
        }
    }

    if (hovered && !ui.injectedLeft && ui.injectedWheel == 0.0f) {
        const float wheel = core::platform::ApplicationInput().MouseWheel();
        // The sign of the wheel counts, not its size: one step per frame at the most.
        if (wheel > 0.0f) changed = Store(value, Clamp(value + step, min, max)) || changed;
        if (wheel < 0.0f) changed = Store(value, Clamp(value - step, min, max)) || changed;
    }
    if (hovered) SetCursor(kCursorResizeEW);
    return changed;
}

bool Slider(const UI& ui, Widgets& widgets, int id, float& value, float min, float max, float x,
            float y, float w, float h, float step, bool enabled) {
    // The hover area reaches 4 units past both ends, so that the knob can still be caught at the
    // bounds.
    const bool hovered = ui.Hover(x - 4.0f, y, w + 8.0f, h);
    const float c = y + h / 2.0f;
    // An empty or reversed range shows the knob at the left end instead of dividing by zero.
    const float t = max <= min ? 0.0f : Clamp((value - min) / (max - min), 0.0f, 1.0f);
    const bool dragged = widgets.draggedId == id;

    if (!enabled) {
        ui.RBox(x, c - 2.0f, w, 4.0f, 2.0f, PanelBg);
        ui.RBox(x, c - 2.0f, t * w, 4.0f, 2.0f, TextDisabled);
        ui.Circle(x + t * w, c, dragged ? 7.0f : 6.0f, TextDisabled);
        return false;
    }
    ui.RBox(x, c - 2.0f, w, 4.0f, 2.0f, Recessed);
    ui.RBox(x, c - 2.0f, t * w, 4.0f, 2.0f, Accent);
    if (dragged) {
        ui.Circle(x + t * w, c, 7.0f, Focus);
    } else {
        ui.Circle(x + t * w, c, 6.0f, hovered ? Text : TextSecondary);
    }
    if (hovered) {
        widgets.valueHovered = true;
        if (ui.shared) ui.shared->wheelTaken = true;
    }

    bool changed = false;
    const auto fromPointer = [&]() {
        const float start = ui.P(x, y).x;
        const float f = Clamp(((ui.Mouse().x - start) / ui.scale) / w, 0.0f, 1.0f);
        float v = min + (max - min) * f;
        // Steps are counted from 0, not from min, so the result can leave the range and is clamped
        // again: with min 1 and step 4, the left end gives 1 / 4, rounded to 0, and the clamp
        // brings it back to 1.
        if (step > 0.0f) v = step * RoundHalfAway(v / step);
        v = Clamp(v, min, max);
        changed = Store(value, v) || changed;
    };

    if (hovered && ui.LeftPressed()) {
        if (ui.injectedLeft) {
            fromPointer();
        } else {
            // There is no click to tell apart from a drag here, so dragMoved is set at once and
            // the block below moves the knob in this same frame. pressValue must be saved before
            // that for CancelDrag.
            widgets.draggedId = id;
            widgets.dragMoved = true;
            widgets.pressMouse = ui.Mouse();
            widgets.pressValue = value;
        }
        if (ui.shared) ui.shared->pointerTaken = true;
    }
    if (widgets.draggedId == id) {
        if (widgets.cancelDrag) {
            changed = CancelDrag(widgets, id, value) || changed;
        } else if (ui.LeftDown()) {
            fromPointer();
        }
    }
    if (hovered && !ui.injectedLeft && ui.injectedWheel == 0.0f) {
        const float wheel = core::platform::ApplicationInput().MouseWheel();
        // A slider without steps moves by a twentieth of its range, 0.05 for 0 to 1.
        const float stepped = step > 0.0f ? step : (max - min) / 20.0f;
        if (wheel > 0.0f) changed = Store(value, Clamp(value + stepped, min, max)) || changed;
        if (wheel < 0.0f) changed = Store(value, Clamp(value - stepped, min, max)) || changed;
    }
    if (hovered) SetCursor(kCursorHand);
    return changed;
}

// The caller keeps `hue` beside the colour, because greys and black have none and the bar would
// otherwise lose its place. The picker uses both id and id + 1 for its drags, so id + 1 must not
// belong to another widget.
bool ColorPicker(const UI& ui, Widgets& widgets, int id, Color& colour, float& hue, float x,
                 float y, float w, float h) {
    // The 22 units are the gap of 8 and the bar of 14 below the square.
    const float s = h - 22.0f;
    const float barY = y + s + 8.0f;

    const float r = colour.r / 255.0f;
    const float g = colour.g / 255.0f;
    const float b = colour.b / 255.0f;
    const float v = std::max({r, g, b});
    const float d = v - std::min({r, g, b});
    float saturation = 0.0f;
    // A grey skips this block and keeps the caller's hue. Passing the test also means v is above
    // zero, so both divisions hold.
    if (d >= 0.00001f) {
        saturation = d / v;
        float hh = 0.0f;
        if (v == r) {
            hh = (g - b) / d;
        } else if (v == g) {
            hh = (b - r) / d + 2.0f;
        } else {
            hh = (r - g) / d + 4.0f;
        }
        hh *= 60.0f;
        // Reds that lean to blue come out negative: red 255, green 0, blue 128 give about -30,
        // which becomes 330.
        if (hh < 0.0f) hh += 360.0f;
        if (saturation > 0.001f && v > 0.001f) hue = hh;
    }

    const Rectangle square = ui.R(x, y, w, s);
    ActivePainter().FillGradient(square, kFieldWhite, kBlack, kBlack, PureHue(hue));
    ui.Border(x, y, w, s, ControlBorder, 1);
    // Between multiples of 60 degrees just one channel changes, and linearly, so six plain
    // gradients show the hues correctly. The extra half unit overlaps the next segment to hide
    // seams.
    for (int i = 0; i < 6; ++i) {
        const Rectangle seg =
            ui.R(x + static_cast<float>(i) * w / 6.0f, barY, w / 6.0f + 0.5f, 14.0f);
        const Color left = PureHue(60.0f * static_cast<float>(i));
        const Color right = PureHue(60.0f * static_cast<float>(i + 1));
        ActivePainter().FillGradient(seg, left, left, right, right);
    }
    ui.Border(x, barY, w, 14.0f, ControlBorder, 1);
    const float mx = x + saturation * w;
    const float my = y + (1.0f - v) * s;
    ui.Ring(mx, my, 6.0f, 2.5f, kMarkerShadow);
    ui.Ring(mx, my, 5.0f, 1.5f, kFieldWhite);
    ui.Box(x + hue / 360.0f * w - 1.5f, barY - 2.0f, 3.0f, 18.0f, kFieldWhite);

    const bool onSquare = ui.Hover(x, y, w, s);
    const bool onBar = ui.Hover(x, barY, w, 14.0f);
    if (onSquare || onBar) SetCursor(kCursorCrosshair);
    const bool press = ui.LeftPressed();
    const bool injected = ui.injectedLeft;
    if (press && !injected && (onSquare || onBar)) {
        // The part is chosen at the press, so the drag stays with the square or the bar even when
        // the pointer leaves it.
        widgets.draggedId = onSquare ? id : id + 1;
        widgets.dragMoved = true;
        if (ui.shared) ui.shared->pointerTaken = true;
    }

    float newHue = hue;
    float newSat = saturation;
    float newVal = v;
    bool apply = false;
    const Vector2 m = ui.Mouse();
    const bool held = ui.LeftDown();
    if ((held && widgets.draggedId == id) || (injected && press && onSquare)) {
        newSat = Clamp((m.x - square.x) / ui.scale / w, 0.0f, 1.0f);
        newVal = 1.0f - Clamp((m.y - square.y) / ui.scale / s, 0.0f, 1.0f);
        apply = true;
    } else if ((held && widgets.draggedId == id + 1) || (injected && press && onBar)) {
        const float barX = ui.R(x, barY, w, 14.0f).x;
        // Stays below 360, which would be the same colour as 0.
        newHue = std::min(359.9f, Clamp((m.x - barX) / ui.scale / w, 0.0f, 1.0f) * 360.0f);
        // Stored before the colours are compared: on a grey the bar's marker moves although the
        // colour stays the same and the function returns false.
        hue = newHue;
        apply = true;
    }
    if (!apply) return false;
    const Color next = FromHsv(newHue, newSat, newVal, colour.a);
    if (next.r == colour.r && next.g == colour.g && next.b == colour.b) return false;
    colour = next;
    return true;
}

// Repeats the zone width of NumberField and must change with it. For a width of 100 the points lie
// at 7, 50 and 93 units from the left edge.
Vector2 NumberFieldPoint(const UI& ui, float x, float y, float w, float h, int part) {
    const float b = std::min(w / 4.0f, 14.0f) / 2.0f;
    if (part < 0) return ui.P(x + b, y + h / 2.0f);
    if (part > 0) return ui.P(x + w - b, y + h / 2.0f);
    return ui.P(x + w / 2.0f, y + h / 2.0f);
}

}  // namespace tk
}  // namespace quorin::editor
