// The terrain panel's row layout and its own small drawing functions.

#include "studio/terrain/terrain_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/kit.h"
#include "ui/number_field.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

constexpr float kFormRow = 26.0f;

// "%.*f" with a decimal comma, as the number fields show numbers.
std::string CommaNumber(float value, int precision) {
    // FieldWidth measures texts made here, so they must look like the ones the fields draw: 1.5
    // with precision 2 gives "1,50". Precision is held to 0 to 9.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(precision, 0, 9),
                  static_cast<double>(value));
    std::string text = buffer;
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

}  // namespace

// A negative x or width stands for the panel's padding or its full inner width. The cursor moves
// by the height the text took plus 4 units; an empty text draws nothing and takes no space.
void TerrainForm::Hint(const std::string& text, float x, float w, Color colour) {
    if (text.empty()) return;
    if (w < 0.0f) w = width - 2.0f * pad;
    if (x < 0.0f) x = pad;
    y += tk::Hint(*ui, text, x, y, w, colour) + 4.0f;
}

bool TerrainForm::Check(const std::string& label, bool& value, int id, const std::string& tip,
                        float indent) {
    const float x = pad + indent, w = width - 2.0f * pad - indent;
    const bool changed = tk::Checkbox(*ui, label, value, x, y + 3.0f, w, true, tip);
    // A negative identifier leaves the checkbox out of the records.
    if (id >= 0) Record(id, x, y + 3.0f, w, 20.0f);
    y += kFormRow;
    return changed;
}

// Returns whether the group is open after drawing, not whether it changed, so a caller can use it
// to decide on the contents. An open group gets 4 more units before its first row.
bool TerrainForm::Group(const std::string& title, bool& open, const std::string& detail, int icon) {
    tk::Group(*ui, title, 0.0f, y, width, open, detail, icon);
    y += kFormRow;
    if (open) y += 4.0f;
    return open;
}

// Leaves the cursor where it is: the caller draws the control beside the label and then moves y
// itself.
void TerrainForm::Label(const std::string& label, const std::string& tip, float h, float indent) {
    tk::PropertyLabel(*ui, label, pad + indent, y, labelWidth - 4.0f - indent, h, tip, true);
}

// One row with a slider and a number field that both edit the same value; returns true if either
// changed it. The field is sized first and the slider gets what remains of the column.
bool TerrainForm::Param(int id, const std::string& label, float& value, float min, float max,
                        float step, const std::string& suffix, int precision,
                        const std::string& tip, float indent) {
    tk::PropertyLabel(*ui, label, pad + indent, y, labelWidth - 4.0f - indent, kFormRow, tip, true);
    const float fw = FieldWidth(min, max, suffix, precision);
    const float fx = width - pad - fw;
    const float sx = pad + labelWidth;
    const bool slid = tk::Slider(*ui, *widgets, id, value, min, max, sx, y + 1.0f,
                                 std::max(0.0f, fx - 4.0f - sx), 24.0f, step, true);
    // The field's identifier is the slider's plus 50, so two parameters in one panel must not have
    // identifiers exactly 50 apart. Both results are stored before they are combined, so a moved
    // slider doesn't skip drawing the field.
    const bool typed = tk::NumberField(*ui, *widgets, id + 50, value, step, min, max, fx, y + 1.0f,
                                       fw, 24.0f, suffix, precision, true);
    // The records hold the number field's rectangle under the slider's identifier.
    Record(id, fx, y + 1.0f, fw, 24.0f);
    y += kFormRow;
    return slid || typed;
}

// Unlike Param, this row has no slider: the field fills the column, at least 40 units wide, and
// uses the identifier as given.
bool TerrainForm::Number(int id, const std::string& label, float& value, float step, float min,
                         float max, const std::string& suffix, int precision,
                         const std::string& tip) {
    tk::PropertyLabel(*ui, label, pad, y, labelWidth - 4.0f, kFormRow, tip, true);
    const float fx = pad + labelWidth;
    const float fw = std::max(width - pad - fx, 40.0f);
    const bool changed = tk::NumberField(*ui, *widgets, id, value, step, min, max, fx, y + 1.0f, fw,
                                         24.0f, suffix, precision, true);
    Record(id, fx, y + 1.0f, fw, 24.0f);
    ui->Tip(tip, fx, y + 1.0f, fw, 24.0f);
    y += kFormRow;
    return changed;
}

float TerrainForm::FieldWidth(float min, float max, const std::string& suffix,
                              int precision) const {
    // Both ends are measured because either can be the longer text: "-10,00" is wider than "5,00".
    const float number = std::max(ui->Width(CommaNumber(min, precision), 13.0f),
                                  ui->Width(CommaNumber(max, precision), 13.0f));
    const float unit = suffix.empty() ? 0.0f : ui->Width(suffix, 12.0f) + 4.0f;
    const float need = std::ceil(number + 28.0f + 4.0f + unit);
    // Leaves 48 units of the column to the slider and its gap, unless that would push the field
    // under 72. A width of 300 with padding 10 and labels of 90 leaves a column of 190 and a cap
    // of 142.
    const float cap = std::max(std::max(width - pad - (pad + labelWidth), 40.0f) - 48.0f, 72.0f);
    if (need < 72.0f) return 72.0f;
    if (need > cap) return cap;
    return need;
}

// The rectangle must lie wholly within the clip from top to bottom; the horizontal position isn't
// tested. Without clipping everything counts as visible.
bool TerrainForm::Visible(Rectangle screen) const {
    if (!ui->clipping) return true;
    const Rectangle& c = ui->clip;
    return screen.y >= c.y && screen.y + screen.height <= c.y + c.height;
}

// Returns the screen rectangle, or an all-zero one when the control is even partly clipped
// vertically.
Rectangle TerrainForm::Shown(float x, float y0, float w, float h) const {
    const Rectangle r = ui->R(x, y0, w, h);
    return Visible(r) ? r : Rectangle{0.0f, 0.0f, 0.0f, 0.0f};
}

// Takes panel coordinates and stores screen ones. Without a list to fill, it does nothing.
void TerrainForm::Record(int id, float x, float y0, float w, float h) {
    if (records == nullptr) return;
    const Rectangle r = ui->R(x, y0, w, h);
    // Controls clipped away, wholly or in part, are not recorded.
    if (Visible(r)) records->push_back({id, r});
}

namespace terrain_widgets {

bool PaletteButton(const UI& ui, Shape shape, float x, float y, float size, const std::string& tip,
                   bool selected) {
    const int icon = ShapeIcon(shape);
    if (icon >= 0 && ui.HasIcon(icon)) {
        return tk::IconButton(ui, icon, x, y, size, size, tip, selected, true, 20.0f);
    }
    // Without a usable icon, an empty button handles the click and the shape is drawn over it
    // afterwards, so the button's background can't cover it.
    const bool pressed = tk::IconButton(ui, -1, x, y, size, size, tip, selected, true, 20.0f);
    const bool hot = selected || ui.Hover(x, y, size, size);
    DrawShape(ui, shape, x + size / 2.0f, y + size / 2.0f, 18.0f,
              hot ? tk::Text : tk::TextSecondary, false);
    return pressed;
}

// Draws the closed box and reports the press; opening the menu is left to the caller. True comes
// only in the frame of a left press over the box.
bool MenuBox(const UI& ui, const std::string& text, float x, float y, float w, float h, bool open,
             const std::string& tip) {
    const bool hovered = ui.Hover(x, y, w, h);
    Color fill = tk::Raised, border = tk::ControlBorder;
    if (!hovered) {
        // An open menu keeps its pressed look and focus border whether or not the pointer is over
        // the box.
        if (open) {
            fill = tk::PressedBg;
            border = tk::Focus;
        }
    } else if (open) {
        fill = tk::PressedBg;
        border = tk::Focus;
    } else if (ui.LeftDown()) {
        fill = tk::PressedBg;
    } else {
        fill = tk::HoverBg;
    }
    ui.Frame(x, y, w, h, 2.0f, fill, border);
    ui.Label(text, x + 8.0f, y, std::max(0.0f, w - 28.0f), h, 13.0f, tk::Text, 0, false);
    ui.Icon(16, x + w - 11.0f, y + h / 2.0f, 10.0f, tk::TextSecondary, false);
    ui.Tip(tip, x, y, w, h);
    if (!hovered) return false;
    tk::SetCursor(tk::kCursorHand);
    return ui.LeftPressed();
}

void Failed(const UI& ui, const std::string& text, float x, float y, float w) {
    ui.Icon(91, x + 7.0f, y + 13.0f, 12.0f, tk::Error, false);
    ui.Label(text, x + 18.0f, y, std::max(0.0f, w - 18.0f), 26.0f, 13.0f, tk::Error, 0, false);
}

// Draws the text being typed with a caret after it; the keyboard is read elsewhere.
void TypedField(const UI& ui, const std::string& text, const std::string& placeholder, float x,
                float y, float w, float h) {
    ui.Frame(x, y, w, h, 2.0f, tk::Recessed, tk::Focus);
    // The clip is pushed on a copy, since the caller's UI is const and must keep its own clip.
    UI inner = ui;
    inner.PushClip(x + 4.0f, y + 1.0f, std::max(0.0f, w - 8.0f), std::max(0.0f, h - 2.0f));
    const float top = y + (h - inner.FontSize(13.0f)) / 2.0f;
    const float textWidth = inner.Width(text, 13.0f);
    // Text too wide for the field moves left so that its end stays in view. In a field of 100, a
    // text of 120 shifts by 120 - 86 = 34, which puts the caret at x + 92.
    const float scroll = std::max(0.0f, textWidth - (w - 14.0f));
    if (text.empty()) {
        inner.Text(placeholder, x + 6.0f, top, 13.0f, tk::TextMuted, false);
    } else {
        inner.Text(text, x + 6.0f - scroll, top, 13.0f, tk::Text, false);
    }
    // The caret is one screen pixel wide at any scale above the floor of 0.01.
    const float pixel = 1.0f / std::max(ui.scale, 0.01f);
    inner.Box(x + 6.0f + textWidth - scroll, y + 4.0f, pixel, std::max(0.0f, h - 8.0f), tk::Text);
    inner.PopClip();
}

}  // namespace terrain_widgets

}  // namespace quorin::editor
