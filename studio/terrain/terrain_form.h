#pragma once
// The row layout of the terrain panel and of the sections it hosts: a label
// column on the left, value controls on the right, one 26-unit row under the
// other with a running vertical cursor, and the rectangles of the visible
// controls recorded for the screen probes. Built on the stack every frame;
// keeps no state of its own. Also the panel's own small drawing functions.

#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/scene/scene.h"
#include "studio/editor_state.h"
#include "ui/shapes.h"

namespace quorin::editor {

class UI;
struct Widgets;

struct TerrainForm {
    const UI* ui = nullptr;
    Widgets* widgets = nullptr;
    float width = 0.0f;        // the panel column
    float pad = 12.0f;         // left and right margin
    float labelWidth = 96.0f;  // roundf(width x 0.4) held to 96..140 in the terrain panel
    float y = 0.0f;            // top of the next row
    std::vector<TerrainPanelState::FormRecord>* records = nullptr;

    // Wrapped small text; nothing for an empty text. x < 0 means pad, w < 0
    // means width - 2 pad. Advances by the text's height + 4.
    void Hint(const std::string& text, float x, float w, Color colour);
    // A check box; recorded under `id` when id >= 0. Advances 26.
    bool Check(const std::string& label, bool& value, int id, const std::string& tip,
               float indent = 0.0f);
    // A collapsible header over the full width; advances 26, 4 more when open.
    bool Group(const std::string& title, bool& open, const std::string& detail, int icon = -1);
    // The row's label only; the caller draws the controls and advances.
    void Label(const std::string& label, const std::string& tip, float h = 26.0f,
               float indent = 0.0f);
    // A labelled slider (id) with its number field (id + 50); advances 26.
    bool Param(int id, const std::string& label, float& value, float min, float max, float step,
               const std::string& suffix, int precision, const std::string& tip,
               float indent = 0.0f);
    // A labelled number field without slider (note: step before the range); advances 26.
    bool Number(int id, const std::string& label, float& value, float step, float min, float max,
                const std::string& suffix, int precision, const std::string& tip);
    // The width the number field of a Param row needs, 72 at the least.
    float FieldWidth(float min, float max, const std::string& suffix, int precision) const;
    // The screen rectangle when it lies vertically wholly inside the active
    // clip (or no clip is active), else the empty rectangle.
    Rectangle Shown(float x, float y, float w, float h) const;
    // Whether a screen rectangle lies vertically wholly inside the active clip.
    bool Visible(Rectangle screen) const;
    // Records the control when it is wholly visible.
    void Record(int id, float x, float y, float w, float h);
};

// Columns of the relief palette: as many 36-unit cells as fit, at least one;
// five to nine become five (one row of ten, two of five, or rows of four).
int TerrainPaletteColumns(float width, float pad);

// The core brushes' weight at a normalised distance t (0 centre, 1 edge), as
// the falloff graph shows it; the ring peaks at 0.6.
float BrushProfileWeight(core::BrushProfile profile, float t);
// The size row's range text, for example "1.0 a 44 m neste mapa".
std::string BrushRangeText(float lower, float upper);

// The hue in degrees (0..360) of a colour; 0 for greys.
float ColourHue(Color colour);

// The plants list before drawing: the selection clamped, six rows from the
// first row, scrolled once to a new selection and then free.
void ScrollSpeciesList(TerrainPanelState& state, int count);
// The next ("Próximo recorte") or previous cut-out of a sheet with `cards`
// cut-outs, cycling through 0 (every card) to cards.
int NextCutOut(int choice, int cards, bool forward);

// The panel's own drawing functions.
namespace terrain_widgets {

// A square tool button showing an editor shape (its icon, or the shape drawn).
bool PaletteButton(const UI& ui, Shape shape, float x, float y, float size, const std::string& tip,
                   bool selected);
// A drop-down look-alike that opens an editor menu; true on a press.
bool MenuBox(const UI& ui, const std::string& text, float x, float y, float w, float h, bool open,
             const std::string& tip);
// An error line 26 high with the error tone's icon.
void Failed(const UI& ui, const std::string& text, float x, float y, float w);
// The look of a text field being typed into; the keys are the frame update's.
void TypedField(const UI& ui, const std::string& text, const std::string& placeholder, float x,
                float y, float w, float h);

}  // namespace terrain_widgets

}  // namespace quorin::editor
