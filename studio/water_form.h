#pragma once
// The rows of the water tab's sections: a label column beside a slider and
// its number field, or a check box, each row 26 units high. The number field
// takes the slider's id + 50, so ids sharing one frame must differ by more.

#include <string>

#include "ui/number_field.h"
#include "ui/ui.h"

namespace quorin::editor {

struct WaterForm {
    const UI& ui;
    Widgets& widgets;
    float width = 0.0f;  // the panel's width
    float y = 0.0f;
    float margin = 12.0f;

    WaterForm(const UI& ui, Widgets& widgets, float width, float y);
    // 0.4 of the width, rounded, within 96 to 140.
    float LabelWidth() const;
    // A labelled slider with its number field; true when the value changed.
    bool Param(int id, const std::string& label, float& value, float min, float max, float step,
               const std::string& unit, int decimals, const std::string& tip, float indent = 0.0f);
    bool Check(const std::string& label, bool& value, const std::string& tip);
};

}  // namespace quorin::editor
