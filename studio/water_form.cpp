// Label, slider and number-field rows of the water tab.

#include "studio/water_form.h"

#include <algorithm>
#include <cmath>

#include "ui/small_controls.h"

namespace quorin::editor {

// Places one row per call at y, lets the controls edit the caller's value through its reference,
// then moves y down 26, so the order of calls is the order of rows. A caller that draws something
// of its own between rows has to move y past it.
WaterForm::WaterForm(const UI& u, Widgets& w, float panelWidth, float top)
    : ui(u), widgets(w), width(panelWidth), y(top) {}

// A width of 300 gives 120, while 200 would give 80 and is raised to 96.
float WaterForm::LabelWidth() const { return std::clamp(std::round(0.4f * width), 96.0f, 140.0f); }

bool WaterForm::Param(int id, const std::string& label, float& value, float min, float max,
                      float step, const std::string& unit, int decimals, const std::string& tip,
                      float indent) {
    const float label_w = LabelWidth();
    tk::PropertyLabel(ui, label, margin + indent, y, label_w - 4.0f - indent, 26.0f, tip);
    const float x = margin + label_w;
    const float room = std::max(width - margin - x, 60.0f);
    const float field = std::min(72.0f, room * 0.45f);
    bool changed =
        tk::Slider(ui, widgets, id, value, min, max, x, y + 5.0f, room - field - 6.0f, 16.0f, step);
    // |= still draws the number field when the slider has already reported a change.
    changed |= tk::NumberField(ui, widgets, id + 50, value, step, min, max, x + room - field,
                               y + 1.0f, field, 24.0f, unit, decimals);
    y += 26.0f;
    return changed;
}

bool WaterForm::Check(const std::string& label, bool& value, const std::string& tip) {
    const bool changed =
        tk::Checkbox(ui, label, value, margin, y + 3.0f, width - 2.0f * margin, true, tip);
    y += 26.0f;
    return changed;
}

}  // namespace quorin::editor
