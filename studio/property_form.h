#pragma once
// The row layout of the editor's side panels: a label column on the left, the
// control on the right, one row under the other. A panel builds one form per
// frame on the stack, calls one operation per row, and may have the form
// record where its controls landed on screen for outside probes. Main thread
// only; owns nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/foundation/math_types.h"
#include "studio/editor_state.h"
#include "ui/kit.h"
#include "ui/number_field.h"

namespace quorin::editor {

class UI;

struct PropertyForm {
    const UI* ui = nullptr;
    Widgets* widgets = nullptr;  // never null while rows are drawn
    float width = 0.0f;
    float y = 0.0f;                                             // the row cursor
    std::vector<std::pair<int, Rectangle>>* numbers = nullptr;  // screen rectangles by row id
    std::vector<std::pair<std::string, Rectangle>>* groups = nullptr;  // screen rectangles by title
    std::vector<ControlAnchor>* anchors = nullptr;

    // The label column: 0.4 of the width, rounded, kept within 96..140.
    float LabelWidth() const;
    // The control rectangle of a labelled row at the cursor.
    Rectangle ControlRect() const;
    // A layout rectangle is visible when its screen rectangle has an area and
    // lies wholly within a clipped vertical band.
    bool Visible(Rectangle layout, Rectangle& screen) const;

    bool Number(int id, std::string_view label, float& value, float step, float min, float max,
                std::string_view unit, int decimals, std::string_view tooltip, bool enabled = true);
    bool IntNumber(int id, std::string_view label, int& value, int min, int max,
                   std::string_view tooltip);
    bool SliderNumber(int id, std::string_view label, float& value, float min, float max,
                      float step, std::string_view unit, int decimals, std::string_view tooltip);
    bool Field(int id, float& value, float step, float min, float max, float x, float y, float w,
               std::string_view unit, int decimals, bool enabled, std::string_view tooltip);
    bool Check(std::string_view label, bool& value, std::string_view tooltip,
               Rectangle* out = nullptr, bool enabled = true);
    bool Combo(std::string_view label, const char* key, const std::vector<std::string>& options,
               int& index, std::string_view tooltip, Rectangle* out = nullptr, int icon = -1);
    bool Choice(std::string_view label, const std::vector<std::string>& options, int& index,
                std::string_view tooltip, Rectangle* out = nullptr, bool enabled = true);
    bool Group(std::string_view title, bool& open, std::string_view tooltip, int icon = -1);
    // The same header with a small right-aligned text (a count such as "3 / 64").
    bool CountedGroup(std::string_view title, bool& open, std::string_view count, int icon = -1);
    void Value(std::string_view label, std::string_view value, std::string_view tooltip,
               Color colour);
    bool Button(std::string_view label, float x, float w, const tk::ButtonStyle& style,
                std::string_view tooltip, Rectangle* out = nullptr);
    bool WideButton(std::string_view label, const tk::ButtonStyle& style, std::string_view tooltip,
                    Rectangle* out = nullptr);
    bool MenuBox(std::string_view label, std::string_view value, int icon, bool open,
                 std::string_view tooltip, Rectangle& out);

private:
    void Label(std::string_view label, std::string_view tooltip, bool enabled,
               float h = 26.0f) const;
    void Record(std::string_view name, int index, Rectangle layout, Rectangle* out,
                std::uint64_t id = 0) const;
    void RecordNumber(int id, Rectangle layout) const;
};

}  // namespace quorin::editor
