// The side panels' property rows and the recording of where their controls
// landed, for probes that drive the editor from outside.

#include "studio/property_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "studio/map_editor.h"
#include "ui/menus.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Height of an ordinary row. A control is 24 high and starts 1 below the cursor, which leaves 1
// free before the next row.
constexpr float kRow = 26.0f;

// Writes the number with a decimal comma, so 2.5 with one decimal gives "2,5". SliderNumber
// measures this text to decide its layout. The largest float has 39 digits before the point, so
// the buffer has room for the usual few decimals.
std::string Decimal(float value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// Copies the UI with the label hashed into its id scope, so controls without a text of their own
// get different ids in different rows. The caller's scope is left alone. Two rows with the same
// label under the same scope still share one.
UI Seeded(const UI& ui, std::string_view label) {
    UI copy = ui;
    copy.idScope = HashId(label, ui.idScope);
    return copy;
}

}  // namespace

// A width of 300 gives 120; 200 would give 80 and is raised to 96; 400 would give 160 and is cut
// to 140.
float PropertyForm::LabelWidth() const {
    return std::clamp(std::round(0.4f * width), 96.0f, 140.0f);
}

// Leaves 12 between the label column and the control and 12 at the right edge: a width of 300
// gives x 132 and a control 156 wide. Below a width of 160 the control stays 40 wide and runs into
// the right margin.
Rectangle PropertyForm::ControlRect() const {
    const float x = LabelWidth() + 12.0f;
    return Rectangle{x, y + 1.0f, std::max(width - 12.0f - x, 40.0f), 24.0f};
}

// A rectangle cut by the top or bottom of the clip counts as hidden, and the sides are not tested.
// When hidden, the screen rectangle is emptied, so a caller that stores it regardless does not
// keep a position that cannot be clicked.
bool PropertyForm::Visible(Rectangle layout, Rectangle& screen) const {
    screen = ui->R(layout.x, layout.y, layout.width, layout.height);
    bool visible = screen.width > 0.0f && screen.height > 0.0f;
    if (visible && ui->clipping) {
        visible =
            screen.y >= ui->clip.y && screen.y + screen.height <= ui->clip.y + ui->clip.height;
    }
    if (!visible) screen = Rectangle{};
    return visible;
}

// Draws at the cursor without moving it; each row operation advances it once its control is
// placed. The text starts at 12 and ends 8 before the control, because its width is 8 less than
// the column.
void PropertyForm::Label(std::string_view label, std::string_view tooltip, bool enabled,
                         float h) const {
    tk::PropertyLabel(*ui, std::string(label), 12.0f, y, LabelWidth() - 8.0f, h,
                      std::string(tooltip), enabled);
}

// The two outputs treat a hidden control differently: the out rectangle is still written, but
// empty, while the anchor list gets no entry at all.
void PropertyForm::Record(std::string_view name, int index, Rectangle layout, Rectangle* out,
                          std::uint64_t id) const {
    if (out == nullptr && anchors == nullptr) return;
    Rectangle screen;
    const bool visible = Visible(layout, screen);
    if (out != nullptr) *out = screen;
    if (anchors != nullptr && visible) {
        anchors->push_back(ControlAnchor{std::string(name), index, screen, id});
    }
}

// Stores the id the caller gave the row, not the id + 50 its number field is drawn with.
void PropertyForm::RecordNumber(int id, Rectangle layout) const {
    if (numbers == nullptr) return;
    Rectangle screen;
    if (Visible(layout, screen)) numbers->emplace_back(id, screen);
}

// The offset of 50 keeps the field's widget id apart from the plain id, which SliderNumber gives
// to its slider. Ids within a panel must be chosen so that the two ranges do not meet. The
// rectangle is recorded even when the row is disabled.
bool PropertyForm::Number(int id, std::string_view label, float& value, float step, float min,
                          float max, std::string_view unit, int decimals, std::string_view tooltip,
                          bool enabled) {
    Label(label, tooltip, enabled);
    const Rectangle c = ControlRect();
    const bool changed = tk::NumberField(*ui, *widgets, id + 50, value, step, min, max, c.x, c.y,
                                         c.width, c.height, unit, decimals, enabled);
    RecordNumber(id, c);
    if (!tooltip.empty()) ui->Tip(tooltip, c.x, c.y, c.width, c.height);
    y += kRow;
    return changed;
}

bool PropertyForm::IntNumber(int id, std::string_view label, int& value, int min, int max,
                             std::string_view tooltip) {
    Label(label, tooltip, true);
    const Rectangle c = ControlRect();
    float copy = static_cast<float>(value);
    const bool changed =
        tk::NumberField(*ui, *widgets, id + 50, copy, 1.0f, static_cast<float>(min),
                        static_cast<float>(max), c.x, c.y, c.width, c.height, {}, 0, true);
    // Writing back only on a change keeps an untouched value exact, since a float holds every
    // whole number only up to 16777216. The clamp needs min to be no greater than max.
    if (changed) {
        // Halves away from zero, then into the row's range.
        const long rounded = std::lround(copy);
        value = static_cast<int>(std::clamp<long>(rounded, min, max));
    }
    RecordNumber(id, c);
    if (!tooltip.empty()) ui->Tip(tooltip, c.x, c.y, c.width, c.height);
    y += kRow;
    return changed;
}

// Draws a slider with a number field beside it when both fit, otherwise the field alone over the
// whole control. The field has the same widget id in both layouts.
bool PropertyForm::SliderNumber(int id, std::string_view label, float& value, float min, float max,
                                float step, std::string_view unit, int decimals,
                                std::string_view tooltip) {
    Label(label, tooltip, true);
    const Rectangle c = ControlRect();
    // Both limits are measured because the lower one can be the longer text, as with -100 and 5.
    const float t = std::max(ui->Width(Decimal(max, decimals), 13.0f),
                             ui->Width(Decimal(min, decimals), 13.0f));
    float need = 28.0f + t;
    if (!unit.empty()) need += ui->Width(unit, 12.0f) + 4.0f;
    bool changed = false;
    // The field takes 80 and the gap 6, and the slider must keep at least 48, so the control has
    // to be 134 wide or more. A panel 300 wide has a control of 156 and a slider of 70. A number
    // and unit needing more than 80 also give the field the whole width.
    if (need <= 80.0f && c.width - 80.0f - 6.0f >= 48.0f) {
        const float s = c.width - 86.0f;
        changed |= tk::Slider(*ui, *widgets, id, value, min, max, c.x, c.y, s, 24.0f, step, true);
        if (!tooltip.empty()) ui->Tip(tooltip, c.x, c.y, s, 24.0f);
        const Rectangle field{c.x + s + 6.0f, c.y, 80.0f, 24.0f};
        // The slider has already worked on the value, so the field follows it in the same frame.
        // The |= still makes this call when the slider reported a change; a short-circuiting ||
        // would skip drawing the field.
        changed |= tk::NumberField(*ui, *widgets, id + 50, value, step, min, max, field.x, field.y,
                                   field.width, field.height, unit, decimals, true);
        RecordNumber(id, field);
        if (!tooltip.empty()) ui->Tip(tooltip, field.x, field.y, field.width, field.height);
    } else {
        changed = tk::NumberField(*ui, *widgets, id + 50, value, step, min, max, c.x, c.y, c.width,
                                  24.0f, unit, decimals, true);
        RecordNumber(id, c);
        if (!tooltip.empty()) ui->Tip(tooltip, c.x, c.y, c.width, c.height);
    }
    y += kRow;
    return changed;
}

// A bare number field at a place the caller chooses, for several in one row. It draws no label and
// leaves the cursor alone, so the caller must advance y.
bool PropertyForm::Field(int id, float& value, float step, float min, float max, float x, float fy,
                         float w, std::string_view unit, int decimals, bool enabled,
                         std::string_view tooltip) {
    const bool changed = tk::NumberField(*ui, *widgets, id + 50, value, step, min, max, x, fy, w,
                                         24.0f, unit, decimals, enabled);
    RecordNumber(id, Rectangle{x, fy, w, 24.0f});
    if (!tooltip.empty()) ui->Tip(tooltip, x, fy, w, 24.0f);
    return changed;
}

// The checkbox is given an empty text because the label stands in the left column; the seeded
// scope tells one row's box from another's. It is 20 high and starts 3 down, which centres it in
// the 26 of the row.
bool PropertyForm::Check(std::string_view label, bool& value, std::string_view tooltip,
                         Rectangle* out, bool enabled) {
    Label(label, tooltip, enabled);
    const Rectangle c = ControlRect();
    const UI seeded = Seeded(*ui, label);
    const bool changed = tk::Checkbox(seeded, std::string(), value, c.x, y + 3.0f, c.width, enabled,
                                      std::string(tooltip));
    Record(label, -1, Rectangle{c.x, y + 3.0f, c.width, 20.0f}, out);
    y += kRow;
    return changed;
}

bool PropertyForm::Combo(std::string_view label, const char* key,
                         const std::vector<std::string>& options, int& index,
                         std::string_view tooltip, Rectangle* out, int icon) {
    Label(label, tooltip, true);
    const Rectangle c = ControlRect();
    // The id comes from the key and not from the label, so changing the visible text keeps it. The
    // anchor carries this id too, where the other rows record 0.
    const std::uint64_t id = HashId(key, ui->idScope);
    const bool changed = tk::ComboBox(*ui, id, options, index, c.x, c.y, c.width, c.height,
                                      icon >= 0 ? icon : -1, true, std::string(tooltip));
    Record(label, -1, c, out, id);
    y += kRow;
    return changed;
}

// A row of segments sharing the width equally. When the widest option does not fit its share, the
// label goes on a line of its own and the segments take the panel's width, which makes the row 46
// high instead of 26.
bool PropertyForm::Choice(std::string_view label, const std::vector<std::string>& options,
                          int& index, std::string_view tooltip, Rectangle* out, bool enabled) {
    float widest = 0.0f;
    for (const std::string& option : options) widest = std::max(widest, ui->Width(option, 13.0f));
    // At least 1, so an empty list does not divide by zero.
    const float n = static_cast<float>(std::max<std::size_t>(options.size(), 1));
    Rectangle c = ControlRect();
    // Each option needs 14 beyond its text. In a panel 300 wide, three options get 51.3 each, so a
    // text wider than about 37 stacks the row; stacked, each gets 91.3.
    const bool stacked = widest + 14.0f > (c.width - 2.0f) / n;
    if (stacked) {
        Label(label, tooltip, enabled, 20.0f);
        y += 20.0f;
        c = Rectangle{12.0f, y + 1.0f, width - 24.0f, 24.0f};
    } else {
        Label(label, tooltip, enabled);
    }
    const UI seeded = Seeded(*ui, label);
    const bool changed =
        tk::Segmented(seeded, options, index, c.x, y + 1.0f, c.width, 24.0f, enabled);
    if ((out != nullptr || anchors != nullptr) && !options.empty()) {
        const float g = (c.width - 2.0f) / n;
        // The out pointer is an array here, and the caller must provide one rectangle per option.
        // The positions repeat the equal division used above, inset by 1 from the frame.
        for (std::size_t i = 0; i < options.size(); ++i) {
            const Rectangle segment{c.x + 1.0f + static_cast<float>(i) * g, y + 2.0f, g, 22.0f};
            Record(label, static_cast<int>(i), segment, out != nullptr ? out + i : nullptr);
        }
    }
    if (!tooltip.empty()) ui->Tip(tooltip, c.x, y + 1.0f, c.width, 24.0f);
    y += kRow;
    return changed;
}

// Draws a header and returns whether its rows should be drawn. The cursor advances by the state
// after the call to tk::Group: an open group leaves 4 more before its first row. The "grupo:"
// prefix keeps a header's anchor apart from a control with the same text.
bool PropertyForm::Group(std::string_view title, bool& open, std::string_view tooltip, int icon) {
    const Rectangle header{0.0f, y, width, 26.0f};
    tk::Group(*ui, std::string(title), 0.0f, y, width, open, std::string(), icon);
    if (!tooltip.empty()) ui->Tip(tooltip, header.x, header.y, header.width, header.height);
    Rectangle screen;
    const bool visible = Visible(header, screen);
    if (groups != nullptr && visible) groups->emplace_back(std::string(title), screen);
    if (anchors != nullptr && visible) {
        anchors->push_back(ControlAnchor{"grupo:" + std::string(title), -1, screen, 0});
    }
    y += open ? 30.0f : 26.0f;
    return open;
}

// Takes the same steps as Group, but passes the count where Group passes an empty text, and has no
// tooltip. A change to how headers are recorded or spaced belongs in both.
bool PropertyForm::CountedGroup(std::string_view title, bool& open, std::string_view count,
                                int icon) {
    const Rectangle header{0.0f, y, width, 26.0f};
    tk::Group(*ui, std::string(title), 0.0f, y, width, open, std::string(count), icon);
    Rectangle screen;
    const bool visible = Visible(header, screen);
    if (groups != nullptr && visible) groups->emplace_back(std::string(title), screen);
    if (anchors != nullptr && visible) {
        anchors->push_back(ControlAnchor{"grupo:" + std::string(title), -1, screen, 0});
    }
    y += open ? 30.0f : 26.0f;
    return open;
}

// A read-only row: nothing is recorded, so probes get no rectangle for it.
void PropertyForm::Value(std::string_view label, std::string_view value, std::string_view tooltip,
                         Color colour) {
    Label(label, tooltip, true);
    const Rectangle c = ControlRect();
    ui->Label(value, c.x, y, c.width, 26.0f, 13.0f, colour);
    y += kRow;
}

// Leaves the cursor where it is, so that several buttons can share a row; the caller advances y
// after the last one. A button without a label keeps its icon at any width, as it would otherwise
// show nothing.
bool PropertyForm::Button(std::string_view label, float x, float w, const tk::ButtonStyle& style,
                          std::string_view tooltip, Rectangle* out) {
    tk::ButtonStyle shown = style;
    if (shown.icon >= 0 && !label.empty() && w < tk::ButtonWidth(*ui, label, shown.icon, 13.0f)) {
        shown.icon = -1;  // too narrow for the icon beside its label
    }
    const bool clicked = tk::Button(*ui, label, x, y + 1.0f, w, 24.0f, shown, tooltip);
    Record(label, -1, Rectangle{x, y + 1.0f, w, 24.0f}, out);
    return clicked;
}

// Fills the panel between its margins of 12 and, unlike Button, advances the cursor itself, by 30.
bool PropertyForm::WideButton(std::string_view label, const tk::ButtonStyle& style,
                              std::string_view tooltip, Rectangle* out) {
    const float w = width - 24.0f;
    tk::ButtonStyle shown = style;
    if (shown.icon >= 0 && !label.empty() && w < tk::ButtonWidth(*ui, label, shown.icon, 13.0f)) {
        shown.icon = -1;
    }
    const bool clicked = tk::Button(*ui, label, 12.0f, y + 1.0f, w, 24.0f, shown, tooltip);
    Record(label, -1, Rectangle{12.0f, y + 1.0f, w, 24.0f}, out);
    y += 30.0f;
    return clicked;
}

// Builds a box that looks like a combo from an empty button with the value and icons drawn over
// it. It only reports the click; the caller keeps the open state and draws the menu.
bool PropertyForm::MenuBox(std::string_view label, std::string_view value, int icon, bool open,
                           std::string_view tooltip, Rectangle& out) {
    Label(label, tooltip, true);
    const Rectangle c = ControlRect();
    const UI seeded = Seeded(*ui, label);
    tk::ButtonStyle style;
    style.kind = 0;
    style.fontSize = 13.0f;
    const bool clicked = tk::Button(seeded, "", c.x, c.y, c.width, c.height, style, tooltip);
    // Drawn after the button, to cover its face, and before the value and icons, which it would
    // otherwise hide.
    if (open) ui->Frame(c.x, c.y, c.width, c.height, 2.0f, tk::PressedBg, tk::Focus);
    float textX = c.x + 8.0f;
    if (icon >= 0) {
        ui->Icon(icon, c.x + 16.0f, y + 13.0f, 14.0f, tk::TextSecondary);
        textX = c.x + 30.0f;
    }
    // The text stops 20 before the right edge to leave room for the icon there. In a control 156
    // wide it gets 128, or 106 after a leading icon.
    ui->Label(value, textX, y + 1.0f, c.x + c.width - 20.0f - textX, 24.0f, 13.0f, tk::Text);
    ui->Icon(16, c.x + c.width - 11.0f, y + 13.0f, 10.0f, tk::TextSecondary);
    // In layout coordinates, unlike the out rectangles of the other rows, which are on screen.
    out = c;
    Record(label, -1, c, nullptr);
    y += kRow;
    return clicked;
}

// Records a control drawn without a PropertyForm, and only while measuring. As in the form, one
// cut by the top or bottom of the clip is left out.
void MapEditor::NoteControl(const UI& ui, std::string_view name, float x, float y, float w, float h,
                            int index) {
    if (!measuring) return;
    const Rectangle r = ui.R(x, y, w, h);
    if (r.width <= 0.0f) return;
    if (ui.clipping && (r.y < ui.clip.y || r.y + r.height > ui.clip.y + ui.clip.height)) return;
    anchors.push_back(ControlAnchor{std::string(name), index, r, 0});
}

// Reports the control to the kit and to the editor's own anchors. The enabled state reaches only
// the kit.
void MapEditor::NoteControlTwice(const UI& ui, std::string_view name, float x, float y, float w,
                                 float h, bool enabled) {
    tk::NoteControl(ui, name, x, y, w, h, enabled);
    NoteControl(ui, name, x, y, w, h);
}

}  // namespace quorin::editor
