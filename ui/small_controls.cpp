/*
 * Draws the small widgets of the editor kit in immediate mode. The interactive ones, except Row,
 * build or receive an id, hand it with the hover test to Activate, and paint from the state the
 * call began with. Checkbox, Toggle, Segmented and Group then write the new value through the
 * caller's reference, so the drawing catches up on the next frame, while Tabs just reports
 * indices. Row reads the mouse presses itself and remembers the last clicked row in the shared UI
 * state, which is how it finds double clicks. Notice takes its colour and icon from the two tone
 * lookups at the end.
 */
#include "ui/small_controls.h"

#include <algorithm>

#include "ui/kit.h"
#include "ui/painter.h"

namespace quorin::editor::tk {
namespace {

constexpr Color kDisabledBorder{0x2a, 0x2a, 0x2a, 255};

// One item of a strip: its label's hash xor the item number seeded by the strip's x.
std::uint64_t ItemId(const UI& ui, const std::string& label, int index, float x) {
    // The item number goes into the hash so that two equal labels in one strip get different ids,
    // and x keeps strips in the same scope apart. The cast drops the fraction: x of 40.2 and 40.9
    // both seed with 40.
    const std::uint64_t strip = HashId(static_cast<int>(x), ui.idScope);
    return HashId(label, ui.idScope) ^ HashId(index, strip);
}

}  // namespace

// The whole w by 20 area reacts to the pointer, label included, not just the 16 by 16 box. The
// hover test ignores `enabled`; Activate receives that flag separately.
bool Checkbox(const UI& ui, const std::string& label, bool& value, float x, float y, float w,
              bool enabled, const std::string& tooltip) {
    const std::uint64_t id = WidgetId(ui, label, x);
    const bool hovered = ui.Hover(x, y, w, 20.0f);
    const bool activated = Activate(ui, id, hovered, enabled);

    Color fill = Recessed;
    Color border = kDisabledBorder;
    // A disabled box keeps the recessed fill even when `value` is true; the mark, drawn in
    // TextDisabled, is then what tells checked from unchecked.
    if (enabled && value) {
        fill = Primary;
        border = Primary;
    } else if (enabled && hovered) {
        fill = HoverBg;
        border = HoverBorder;
    } else if (enabled) {
        border = ControlBorder;
    }
    ui.Frame(x, y + 2.0f, 16.0f, 16.0f, 2.0f, fill, border);
    if (value) ui.Icon(24, x + 8.0f, y + 10.0f, 12.0f, enabled ? Text : TextDisabled, false);
    if (!label.empty()) {
        // The label starts after the 16-unit box and an 8-unit gap, so with w = 200 it is fitted
        // into 176 units.
        const std::string fitted = ui.Fit(label, w - 24.0f, 13.0f, false);
        ui.Text(fitted, x + 24.0f, y + (20.0f - ui.FontSize(13.0f)) / 2.0f, 13.0f,
                enabled ? TextSecondary : TextDisabled, false);
    }
    FocusRingFor(ui, id, x, y + 2.0f, 16.0f, 16.0f);
    if (hovered && enabled) SetCursor(kCursorHand);
    ui.Tip(tooltip, x, y, w, 20.0f);
    NoteControl(ui, label, x, y, w, 20.0f, enabled);
    if (activated) value = !value;
    return activated;
}

// There is no label to derive an id from, so the caller supplies one and must keep it distinct
// from those of other controls.
bool Toggle(const UI& ui, std::uint64_t id, bool& value, float x, float y, bool enabled) {
    const bool hovered = ui.Hover(x, y, 30.0f, 16.0f);
    const bool activated = Activate(ui, id, hovered, enabled);
    Color fill = Recessed;
    Color border = hovered ? HoverBorder : ControlBorder;
    Color knob = enabled ? Text : TextDisabled;
    if (value && enabled) {
        fill = Primary;
        border = Primary;
    }
    ui.Frame(x, y, 30.0f, 16.0f, 8.0f, fill, border);
    // The knob's radius of 5.5 leaves 2.5 units at the near end of the 30-unit track: off it spans
    // 2.5 to 13.5, on 16.5 to 27.5.
    ui.Circle(value ? x + 22.0f : x + 8.0f, y + 8.0f, 5.5f, knob);
    FocusRingFor(ui, id, x, y, 30.0f, 16.0f);
    if (hovered && enabled) SetCursor(kCursorHand);
    if (activated) value = !value;
    return activated;
}

bool Segmented(const UI& ui, const std::vector<std::string>& labels, int& selected, float x,
               float y, float w, float h, bool enabled) {
    // Leaves before the division by the label count below; an empty strip draws nothing and leaves
    // `selected` alone.
    if (labels.empty()) return false;
    ui.Frame(x, y, w, h, 2.0f, Recessed, ControlBorder);
    const int n = static_cast<int>(labels.size());
    // One unit at either end is kept for the frame: w = 302 with three labels gives segments 100
    // wide, starting at x + 1, x + 101 and x + 201.
    const float width = (w - 2.0f) / static_cast<float>(n);
    bool changed = false;
    const int shown = selected;  // dividers and fills follow the selection the strip began with
    for (int i = 0; i < n; ++i) {
        const std::string& label = labels[static_cast<std::size_t>(i)];
        const float sx = x + 1.0f + static_cast<float>(i) * width;
        const std::uint64_t id = ItemId(ui, label, i, x);
        const bool hovered = ui.Hover(sx, y + 1.0f, width, h - 2.0f);
        const bool activated = Activate(ui, id, hovered, enabled);
        if (i == shown) {
            ui.Box(sx, y + 1.0f, width, h - 2.0f, enabled ? Primary : Raised);
        } else if (hovered && enabled) {
            ui.Box(sx, y + 1.0f, width, h - 2.0f, HoverBg);
        }
        // A divider stands at the left edge of a segment, and is left out where it would touch the
        // filled one. With three segments and the first selected, just the line before the third
        // is drawn; with the middle one selected there is none. A selection outside the range,
        // such as -1, fills nothing and keeps both lines.
        if (i >= 1 && i != shown && i - 1 != shown) {
            ui.Box(sx, y + 5.0f, 1.0f, h - 10.0f, ControlBorder);
        }
        const Color c = !enabled ? TextDisabled : (i == shown ? Text : TextSecondary);
        ui.Label(label, sx + 4.0f, y, width - 8.0f, h, 13.0f, c, 1, false);
        FocusRingFor(ui, id, sx, y + 1.0f, width, h - 2.0f);
        if (hovered && enabled) SetCursor(kCursorHand);
        NoteControl(ui, label, sx, y + 1.0f, width, h - 2.0f, enabled);
        // Activating the segment that is already selected is not a change, so the function still
        // returns false.
        if (activated && selected != i) {
            selected = i;
            changed = true;
        }
    }
    return changed;
}

// Does not switch tabs itself: `current` is read-only here, and the caller acts on the returned
// indices. `clicked` may equal `current`.
TabsResult Tabs(const UI& ui, const std::vector<std::string>& labels, int current, float x, float y,
                float w, float h, TabLook look, std::vector<Rectangle>* rects,
                const std::vector<int>* icons, bool closable) {
    TabsResult result;
    const Color strip = look == TabLook::TitleBar ? TitleBg : Recessed;
    if (look != TabLook::Underline) ui.Box(x, y, w, h, strip);
    if (rects != nullptr) rects->clear();
    const float closeSpace = closable ? 18.0f : 0.0f;
    float cx = x;
    const float right = x + w;
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
        const std::string& label = labels[static_cast<std::size_t>(i)];
        const int icon =
            (icons != nullptr && i < static_cast<int>(icons->size())) ? (*icons)[i] : -1;
        const float iconSpace = icon >= 0 ? 20.0f : 0.0f;
        // The width is measured with the same flag the current tab's label is drawn with in the
        // boxed looks, so a tab does not change size when it becomes current.
        const float natural = iconSpace + ui.Width(label, 13.0f, true) + 24.0f + closeSpace;
        if (cx >= right - 8.0f) break;
        // A tab takes its natural width unless the room left is smaller, and then shrinks to that
        // room but not below 60. In a strip from 0 to 200, a tab starting at 150 with a natural
        // width of 100 gets max(60, 50) = 60 and ends at 210; the next pass then stops at the
        // check above.
        const float width = std::min(natural, std::max(60.0f, right - cx));
        const std::uint64_t id = ItemId(ui, label, i, x);
        const bool hovered = ui.Hover(cx, y, width, h);
        const bool activated = Activate(ui, id, hovered, true);
        const bool isCurrent = i == current;

        if (look != TabLook::Underline) {
            if (isCurrent) {
                ui.Box(cx, y, width, h, PanelBg);
                ui.Box(cx, y, width, 2.0f, Accent);
            } else {
                ui.Box(cx, y, width, h, hovered ? Raised : strip);
            }
            // Dividing by the scale gives one window pixel: at scale 1.5 the line is 0.667 units
            // wide.
            ui.Box(cx + width - 1.0f / ui.scale, y + 4.0f, 1.0f / ui.scale, h - 8.0f, Seam);
        } else {
            if (hovered && !isCurrent) ui.Box(cx, y, width, h, Raised);
            if (isCurrent) ui.Box(cx + 2.0f, y + h - 2.0f, width - 4.0f, 2.0f, Accent);
        }

        float textX = cx + 12.0f;
        if (icon >= 0) {
            ui.Icon(icon, textX + 7.0f, y + h / 2.0f, 14.0f, isCurrent ? Text : TextMuted, false);
            textX += 20.0f;
        }
        // Removes the leading space, an 8-unit right margin and the close mark's share. A closable
        // tab 160 wide with an icon leaves 160 - 32 - 8 - 16 = 104 units for its label.
        const float labelW = width - (textX - cx) - 8.0f - (closable ? 16.0f : 0.0f);
        const Color c = isCurrent ? Text : (hovered ? TextSecondary : TextMuted);
        ui.Label(label, textX, y, labelW, h, 13.0f, c, 0, isCurrent && look != TabLook::Underline);

        if (closable) {
            const bool closeHovered = ui.Hover(cx + width - 20.0f, y + 4.0f, 16.0f, h - 8.0f);
            if (isCurrent || hovered) {
                ui.Icon(29, cx + width - 12.0f, y + h / 2.0f, 10.0f,
                        closeHovered ? Text : TextMuted, false);
            }
            // Skipping the rest of the pass keeps a close press from also being reported as a
            // click, and leaves this tab out of `rects`. Since cx does not advance, entries of
            // `rects` after it no longer line up with the label indices in that frame.
            if (closeHovered && ui.LeftPressed()) {
                result.closed = i;
                // The tab goes away: the next one takes its place in this frame.
                continue;
            }
        }

        FocusRingFor(ui, id, cx + 1.0f, y + 1.0f, width - 2.0f, h - 2.0f);
        NoteControl(ui, "aba:", label, cx, y, width, h, true);
        if (rects != nullptr) rects->push_back(Rectangle{cx, y, width, h});
        if (activated) result.clicked = i;
        if (hovered) {
            if (ui.RightPressed()) {
                result.rightClicked = i;
                if (ui.shared != nullptr) ui.shared->pointerTaken = true;
            }
            SetCursor(kCursorHand);
        }
        cx += width;
    }
    return result;
}

// Returns the state after the toggle, so the caller can lay out the group's content in the same
// frame, although the arrow was drawn from the earlier state.
bool Group(const UI& ui, const std::string& label, float x, float y, float w, bool& open,
           const std::string& trailing, int icon) {
    const std::uint64_t id = WidgetId(ui, label, x);
    const bool hovered = ui.Hover(x, y, w, 26.0f);
    const bool activated = Activate(ui, id, hovered, true);
    ui.Box(x, y, w, 26.0f, hovered ? HoverBg : Raised);
    ui.Box(x, y + 26.0f - 1.0f / ui.scale, w, 1.0f / ui.scale, Seam);
    ui.Icon(open ? 16 : 18, x + 12.0f, y + 13.0f, 10.0f, TextSecondary, false);
    float textX = x + 24.0f;
    if (icon >= 0) {
        ui.Icon(icon, textX + 7.0f, y + 13.0f, 14.0f, TextSecondary, false);
        textX += 22.0f;
    }
    float labelW = w - (textX - x) - 8.0f;
    // The trailing text shares the line, so its width and an 8-unit gap come off the label: w =
    // 300 with an icon and a trailing text 40 wide leaves 246 - 48 = 198.
    if (!trailing.empty()) labelW -= ui.Width(trailing, 12.0f, false) + 8.0f;
    ui.Label(label, textX, y, labelW, 26.0f, 13.0f, Text, 0, true);
    if (!trailing.empty()) ui.Label(trailing, x, y, w - 8.0f, 26.0f, 12.0f, TextMuted, 2, false);
    FocusRingFor(ui, id, x + 1.0f, y + 1.0f, w - 2.0f, 24.0f);
    if (hovered) SetCursor(kCursorHand);
    NoteControl(ui, "grupo:", label, x, y, w, 26.0f, true);
    if (activated) open = !open;
    return open;
}

// Bits combine: a double click returns hovered, clicked and double-clicked together, 0x10101, so
// test the double-click bit before treating the result as a plain click. Without the pointer over
// the row the result is 0.
std::uint32_t Row(const UI& ui, std::uint64_t id, float x, float y, float w, float h, bool selected,
                  bool showFocus) {
    const bool hovered = ui.Hover(x, y, w, h);
    if (selected) {
        ui.Box(x, y, w, h, Primary);
    } else if (hovered) {
        ui.Box(x, y, w, h, Raised);
    }
    if (showFocus && ui.shared != nullptr && ui.shared->router.focusVisible) {
        ui.Border(x, y, w, h, Focus, static_cast<int>(std::max(1.0f, ui.scale)));
    }
    if (!hovered) return 0;
    std::uint32_t result = kRowHovered;
    if (ui.LeftPressed()) {
        result |= kRowClicked;
        if (UIShared* shared = ui.shared.get()) {
            const double now = UiSeconds();
            const bool twice =
                id == shared->lastRowId && now - shared->lastRowTime < kDoubleClickSeconds;
            // Clearing the id after a double click makes a third quick click start a new pair.
            // Clicks on one row at 0, 0.3 and 0.5 s give single, double, single.
            shared->lastRowId = twice ? 0 : id;
            shared->lastRowTime = now;
            shared->router.activity = true;
            if (twice) result |= kRowDoubleClicked;
        }
    }
    if (ui.RightPressed()) result |= kRowRightClicked;
    return result;
}

void Separator(const UI& ui, float x, float y, float w) { ui.Box(x, y, w, 1.0f / ui.scale, Seam); }

void PanelHeader(const UI& ui, const std::string& title, float x, float y, float w, int icon,
                 const std::string& help) {
    ui.Box(x, y, w, 26.0f, Raised);
    float textX = x + 8.0f;
    if (icon >= 0) {
        ui.Icon(icon, textX + 8.0f, y + 13.0f, 14.0f, TextSecondary, false);
        textX += 22.0f;
    }
    ui.Label(title, textX, y, w - (textX - x) - 8.0f, 26.0f, 13.0f, Text, 0, true);
    if (!help.empty()) ui.Label(help, x, y, w - 8.0f, 26.0f, 12.0f, TextMuted, 2, false);
    ui.Box(x, y + 26.0f - 1.0f / ui.scale, w, 1.0f / ui.scale, Seam);
}

void PropertyLabel(const UI& ui, const std::string& text, float x, float y, float w, float h,
                   const std::string& tooltip, bool enabled) {
    ui.Label(text, x, y, w, h, 13.0f, enabled ? TextSecondary : TextDisabled, 0, false);
    ui.Tip(tooltip, x, y, w, h);
}

// Returns the height so the caller can place what follows: three wrapped lines use 48 units.
float Hint(const UI& ui, const std::string& text, float x, float y, float w, Color color) {
    const std::vector<std::string> lines = ui.Wrap(text, w, 12.0f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ui.Text(lines[i], x, y + 16.0f * static_cast<float>(i), 12.0f, color, false);
    }
    return 16.0f * static_cast<float>(lines.size());
}

float Notice(const UI& ui, Tone tone, const std::string& text, float x, float y, float w) {
    const Color c = ToneColor(tone);
    const std::vector<std::string> lines = ui.Wrap(text, w - 38.0f, 13.0f);
    // Lines start 7 units below the top and 7 remain at the bottom, hence the 14. One line gives
    // exactly the minimum of 30, which centres the icon at y + 15; three lines give 62.
    const float height = std::max(30.0f, 16.0f * static_cast<float>(lines.size()) + 14.0f);
    ui.Frame(x, y, w, height, 2.0f, Mix(PanelBg, c, 0.1f), Mix(PanelBg, c, 0.45f));
    ui.Icon(ToneIcon(tone), x + 15.0f, y + 15.0f, 15.0f, c, false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ui.Text(lines[i], x + 30.0f, y + 7.0f + 16.0f * static_cast<float>(i), 13.0f, TextSecondary,
                false);
    }
    return height;
}

// Information and values outside the enum both fall to the default icon; ToneColor treats them the
// same way, so the two stay paired.
int ToneIcon(Tone tone) {
    switch (tone) {
        case Tone::Success:
            return 92;
        case Tone::Warning:
            return 90;
        case Tone::Error:
            return 91;
        default:
            return 35;
    }
}

Color ToneColor(Tone tone) {
    switch (tone) {
        case Tone::Success:
            return Success;
        case Tone::Warning:
            return Warning;
        case Tone::Error:
            return Error;
        default:
            return Focus;
    }
}

}  // namespace quorin::editor::tk
