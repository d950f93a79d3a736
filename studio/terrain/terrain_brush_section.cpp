// The brush section of the terrain panel (presets row, size, strength, shape,
// falloff with its graph, terrace and erosion values, closing hint) and the
// "Visualização" group that chooses how the ground is coloured.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/foundation/libm.h"
#include "studio/map_editor.h"
#include "studio/terrain/terrain_form.h"
#include "ui/kit.h"
#include "ui/number_field.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Equal to the row height in terrain_form.cpp, so rows laid out by hand here line up with those
// from Param.
constexpr float kSectionRow = 26.0f;

// Indexed by the profile's falloff; the order must match the cases of BrushProfileWeight, where 0
// is the cosine and 3 the constant one.
const char* const kFalloffNames[4] = {"Suave", "Linear", "Firme", "Constante"};
const char* const kShapeTips[4] = {"Forma: círculo", "Forma: quadrado", "Forma: losango",
                                   "Forma: anel"};
// The position is the value stored in the profile's shape, shared with the tips above. Position 3
// must stay the ring, which BrushProfileWeight tests by number.
const Shape kShapes[4] = {Shape::FootCircle, Shape::FootSquare, Shape::FootDiamond,
                          Shape::FootRing};
// One hint per tab, in the order relief, materials, plants.
const char* const kClosingHints[3] = {
    "Shift inverte · [ e ] mudam o tamanho · Ctrl e a roda também.",
    "Arraste na vista para pintar a camada escolhida; Shift devolve o automático.",
    "Arraste na vista para plantar a planta escolhida; Shift apaga."};

// The format must consume exactly one double. snprintf cuts longer text to the 48 byte buffer and
// still terminates it.
std::string SectionFormat(const char* format, float value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    return buffer;
}

// Absolute layout units of a point of a panel's UI, where menus open.
Vector2 MenuAnchor(const UI& ui, float x, float y) {
    const Vector2 p = ui.P(x, y);
    // The floor keeps the division defined when the scale is zero.
    const float k = std::max(ui.scale, 0.01f);
    return Vector2{p.x / k, p.y / k};
}

}  // namespace

// The core brushes' weight at a normalised distance, as the falloff graph shows it.
float BrushProfileWeight(core::BrushProfile profile, float t) {
    // The ring peaks at 60% of the radius and falls off to both sides. A distance of 0.6 becomes
    // 0, 0.8 becomes 0.5, and both 0.2 and 1 become 1; nearer the centre the result is capped at
    // 1.
    if (profile.shape == 3) t = std::min(1.0f, std::fabs(t - 0.6f) / 0.4f);
    switch (profile.falloff) {
        case 1:
            return 1.0f - t;
        case 2:
            // Stays high for longer than the linear falloff: halfway out it still gives 0.9375.
            return 1.0f - t * t * t * t;
        case 3:
            return t < 0.98f ? 1.0f : 0.0f;
        default:
            // Half a cosine wave: 1 at the centre, 0.5 halfway, 0 at the edge. Unknown falloff
            // numbers land here too.
            return 0.5f + 0.5f * quorin_libm_cosf(3.1415927f * t);
    }
}

// The range text of the size row: "1.0 a 44 m neste mapa".
std::string BrushRangeText(float lower, float upper) {
    // The decimal is kept for a lower bound under 10 m, where rounding would hide much of it; 1.5
    // shows as "1.5" and 12.3 as "12".
    return SectionFormat(lower < 10.0f ? "%.1f" : "%.0f", lower) + " a " +
           SectionFormat("%.0f", upper) + " m neste mapa";
}

// Lays the rows out from top to bottom, with form.y as the shared cursor that each row moves down.
// Values are written straight into the terrain state, while saving a preset goes through a command
// and choosing one through a menu. Placing water and the ramp return early, so rows added below
// their returns don't show for them.
void MapEditor::DrawBrushSection(EditorContext& ctx, const UI& ui, TerrainForm& form,
                                 const core::Terrain& now) {
    const float pad = form.pad, cx = pad + form.labelWidth;
    const float cw = std::max(40.0f, form.width - pad - cx);
    const bool relief = terrainTool == static_cast<int>(TerrainTab::Relief);
    const int tool = terrain.tool;
    // 1. Placing the water has nothing to tune.
    if (relief && tool == static_cast<int>(ReliefTool::PlaceWater)) {
        form.Hint(
            "Clique no terreno para pôr a água do mapa 30 cm acima dali. Depois use Cavar "
            "água para abrir o leito nessa nova altura.",
            -1.0f, -1.0f, tk::TextMuted);
        return;
    }
    // 2. The presets row.
    if (relief) {
        form.Label("Preset", "Pincéis de relevo salvos com nome, entre mapas");
        if (terrain.namingPreset) {
            terrain_widgets::TypedField(ui, terrain.presetName, "Nome do preset", cx, form.y + 1.0f,
                                        cw, 24.0f);
            // The field's rectangle is kept in screen coordinates in both members, because
            // TypedField merely draws and handles no input.
            terrain.presetNameRect = ui.R(cx, form.y + 1.0f, cw, 24.0f);
            presetNameRect = terrain.presetNameRect;
        } else {
            // A negative result means that the current settings equal no saved preset; the box
            // then says whether any exist.
            const int matching = MatchingPreset(now);
            const int count = static_cast<int>(terrain.presets.size());
            const std::string shown = matching >= 0
                                          ? terrain.presets[static_cast<std::size_t>(matching)].name
                                      : count > 0 ? std::string("Ajuste livre")
                                                  : std::string("Nenhum salvo");
            const float boxWidth = std::max(0.0f, cw - kSectionRow - 4.0f);
            // Recorded so that a driver from outside can open the presets menu.
            form.Record(912, cx, form.y, boxWidth, kSectionRow);
            // Number 21 identifies the presets menu both in this test and in the Menu call below.
            // The menu opens at the box's lower edge with the same width.
            if (terrain_widgets::MenuBox(ui, shown, cx, form.y, boxWidth, kSectionRow,
                                         menus.openMenu == 21,
                                         "Presets de pincel: escolher, salvar ou remover")) {
                const Vector2 at = MenuAnchor(ui, cx, form.y + kSectionRow);
                Menu(21, at.x, at.y, boxWidth);
            }
            // With 16 presets saved, the button is disabled only while the settings match none of
            // them; on a match it stays enabled.
            const bool full = count >= 16 && matching < 0;
            if (tk::IconButton(ui, 0, cx + boxWidth + 4.0f, form.y, kSectionRow, kSectionRow,
                               full ? "Já há 16 presets, o máximo: remova um antes"
                                    : "Salvar ajustes atuais como preset",
                               false, !full, 16.0f)) {
                Execute(ctx, Command::SaveBrushPreset, 0);
            }
        }
        form.y += kSectionRow;
    }
    // 3. The size row, on a logarithmic slider.
    {
        const RadiusBounds b = BrushRadiusBounds(now);
        const std::string range = BrushRangeText(b.lower, b.upper);
        form.Label("Tamanho", "Raio do pincel, de " + range + " · [ e ] mudam um quarto");
        // False on a coarse small map where the lower bound reaches or passes the upper one. The
        // logarithm of the ratio would then be zero or negative, and the slider would have no
        // range.
        const bool spread = b.upper > b.lower;
        // Without a spread there is nothing to slide over: the radius is the bounds' one.
        if (!spread) terrain.radius = std::min(b.upper, std::max(b.lower, terrain.radius));
        const float fw = form.FieldWidth(b.lower, b.upper, "m", 2);
        const float fx = form.width - pad - fw;
        const float before = terrain.radius;
        const float span = spread ? quorin_libm_logf(b.upper / b.lower) : 1.0f;
        // Equal slider distances multiply the radius by equal factors. With bounds 1 and 100, a
        // radius of 10 sits at log(10) / log(100) = 0.5.
        float position =
            spread ? std::clamp(quorin_libm_logf(terrain.radius / b.lower) / span, 0.0f, 1.0f)
                   : 0.0f;
        // A NaN radius passes through the clamp, so it is replaced before it reaches the slider.
        if (!std::isfinite(position)) position = 0.0f;
        if (tk::Slider(ui, widgets, 200, position, 0.0f, 1.0f, cx, form.y + 1.0f,
                       std::max(0.0f, fx - 4.0f - cx), 24.0f, 0.0f, spread) &&
            spread) {
            // The inverse of the position above: 0.5 between 1 and 100 gives 1 * 100^0.5 = 10. It
            // runs only when the slider reports a change, so an untouched radius isn't rounded by
            // the trip through logarithm and power.
            terrain.radius = b.lower * quorin_libm_powf(b.upper / b.lower, position);
        }
        // The field starts from the radius as it was before the slider acted in this frame.
        float typed = before;
        // Keeps the field's range in order when the lower bound exceeds the upper one.
        const float lo = std::min(b.lower, b.upper);
        // One step is a quarter of the radius, 2 m at 8 m, but at least 0.1 m. Identifier 250 is
        // the slider's 200 plus 50, the same pairing Param uses.
        if (tk::NumberField(ui, widgets, 250, typed, std::max(0.1f, before / 4.0f), lo, b.upper, fx,
                            form.y + 1.0f, fw, 24.0f, "m", 2, true)) {
            terrain.radius = typed;
        }
        form.Record(200, fx, form.y + 1.0f, fw, 24.0f);
        form.y += kSectionRow;
        form.Hint(range, cx, cw, tk::TextMuted);
    }
    if (relief && tool == static_cast<int>(ReliefTool::Ramp)) {
        // 5. The ramp uses only its width and its falloff.
        DrawFalloffRow(ctx, ui, form);
        form.Hint(
            "Arraste do começo ao fim da rampa: ela liga as duas alturas, plana na metade "
            "do tamanho.",
            -1.0f, -1.0f, tk::TextMuted);
        return;
    }
    // 4. Strength, shape, falloff and the tool's own values.
    float percent = terrain.strength * 100.0f;
    // Edited as 5 to 100 percent but stored as 0.05 to 1. The stored value is rewritten on a
    // change alone, so drawing doesn't alter it.
    if (form.Param(201, "Força", percent, 5.0f, 100.0f, 5.0f, "%", 0,
                   "Quanto o pincel muda por segundo")) {
        terrain.strength = std::min(1.0f, std::max(0.05f, percent / 100.0f));
    }
    form.Label("Forma", "O contorno do pincel; o anel pica a 60% do raio", 36.0f);
    // Four buttons and three gaps of 4 units must fit the column, with 32 units as the largest
    // size. A column of 100 gives floor(88 / 4) = 22.
    const float s = std::min(32.0f, std::floor((cw - 12.0f) / 4.0f));
    for (int i = 0; i < 4; ++i) {
        if (terrain_widgets::PaletteButton(ui, kShapes[i], cx + static_cast<float>(i) * (s + 4.0f),
                                           form.y + (36.0f - s) / 2.0f, s, kShapeTips[i],
                                           terrain.profile.shape == i)) {
            terrain.profile.shape = i;
        }
    }
    form.y += 36.0f;
    DrawFalloffRow(ctx, ui, form);
    if (relief && tool == static_cast<int>(ReliefTool::Terrace)) {
        form.Param(202, "Degrau", terrain.terraceStep, 0.25f, 10.0f, 0.25f, "m", 2,
                   "Altura do degrau de cada terraço");
        // The range ends at 0.95, the same limit the brush applies when it uses the value.
        form.Param(203, "Nitidez", terrain.terraceSharpness, 0.0f, 0.95f, 0.05f, "", 2,
                   "A parte de cada degrau que fica plana");
    }
    if (relief && tool == static_cast<int>(ReliefTool::Erosion)) {
        form.Label("Tipo",
                   "Térmica assenta as encostas no ângulo de repouso; hidráulica cava sulcos com "
                   "gotas");
        // Any nonzero kind counts as hydraulic, as it does in the brush, and the control needs a
        // plain 0 or 1.
        int kind = terrain.erosion != 0 ? 1 : 0;
        if (tk::Segmented(ui, {"Térmica", "Hidráulica"}, kind, cx, form.y + 1.0f, cw, 24.0f)) {
            terrain.erosion = kind;
        }
        form.y += kSectionRow;
        // Read after the control may have changed it, so the rows below already fit the new kind
        // in this frame.
        if (terrain.erosion == 0) {
            form.Param(204, "Ângulo", terrain.talusAngle, 15.0f, 60.0f, 1.0f, "°", 0,
                       "Ângulo de repouso da erosão térmica");
            form.Hint(
                "A terra escorrega das encostas mais íngremes que esse ângulo até "
                "assentarem nele.",
                -1.0f, -1.0f, tk::TextMuted);
        } else {
            form.Hint("Gotas descem pelo relevo, cavam sulcos no alto e deixam a terra embaixo.",
                      -1.0f, -1.0f, tk::TextMuted);
        }
    }
    form.y += 4.0f;
    // The clamp keeps the index inside the three hints whatever tab number is set.
    form.Hint(kClosingHints[std::clamp(terrainTool, 0, 2)], -1.0f, -1.0f, tk::TextMuted);
}

// Draws the falloff menu box and, under it, a graph of the profile. The ramp and the ordinary
// brushes share it, and it moves form.y past both parts.
void MapEditor::DrawFalloffRow(EditorContext&, const UI& ui, TerrainForm& form) {
    const float pad = form.pad, cx = pad + form.labelWidth;
    const float cw = std::max(40.0f, form.width - pad - cx);
    form.Label("Queda", "Como a força cai do centro para a borda do pincel (falloff)");
    // Keeps a stored number outside 0 to 3 from reading past the names.
    const int falloff = std::clamp(terrain.profile.falloff, 0, 3);
    if (terrain_widgets::MenuBox(ui, kFalloffNames[falloff], cx, form.y + 1.0f, cw, 24.0f,
                                 menus.openMenu == 9, "Queda (falloff) do pincel")) {
        const Vector2 at = MenuAnchor(ui, cx, form.y + 25.0f);
        Menu(9, at.x, at.y, cw);
    }
    form.y += kSectionRow;
    // The profile from the centre (left) to the edge (right).
    const float top = form.y;
    ui.Frame(cx, top, cw, 30.0f, 2.0f, tk::Recessed, tk::ControlBorder);
    const float inner = std::max(0.0f, cw - 12.0f);
    const float bar = inner / 48.0f;
    core::BrushProfile profile = terrain.profile;
    for (int i = 0; i < 48; ++i) {
        // Each bar takes the weight at its middle: the first at 0.5 / 48, the last at 47.5 / 48.
        const float t = (static_cast<float>(i) + 0.5f) / 48.0f;
        const float w = std::clamp(BrushProfileWeight(profile, t), 0.0f, 1.0f);
        // The graph is 20 units high, between 5 and 25 below the top of the frame. A weight of 1
        // fills it and 0.5 starts the bar at 15, leaving it 10 high.
        const float y0 = top + 5.0f + 20.0f * (1.0f - w);
        // The extra half unit overlaps the next bar, so no seams show between them.
        ui.Box(cx + 6.0f + static_cast<float>(i) * bar, y0, bar + 0.5f, top + 25.0f - y0,
               tk::HoverBg);
    }
    // The outline samples the bar edges instead of their middles, so it runs from 0 to 1 exactly
    // and each segment starts where the previous one ended.
    for (int k = 0; k < 48; ++k) {
        const float t0 = static_cast<float>(k) / 48.0f, t1 = static_cast<float>(k + 1) / 48.0f;
        const float w0 = std::clamp(BrushProfileWeight(profile, t0), 0.0f, 1.0f);
        const float w1 = std::clamp(BrushProfileWeight(profile, t1), 0.0f, 1.0f);
        ui.Line(cx + 6.0f + t0 * inner, top + 5.0f + 20.0f * (1.0f - w0), cx + 6.0f + t1 * inner,
                top + 5.0f + 20.0f * (1.0f - w1), tk::TextSecondary, 1.0f);
    }
    ui.Tip("O núcleo do pincel, do centro (esquerda) à borda (direita)", cx, top, cw, 30.0f);
    // The frame's 30 units plus a gap of 8.
    form.y += 38.0f;
}

void MapEditor::DrawViewGroup(EditorContext& ctx, const UI& ui, TerrainForm& form) {
    form.Group("Visualização", terrain.viewOpen, "");
    if (terrain.viewOpen) {
        int mode = std::clamp(terrain.debugView.mode, 0, 3);
        if (tk::Segmented(ui, {"Normal", "Altura", "Inclinação", "Pesos"}, mode, form.pad,
                          form.y + 1.0f, form.width - 2.0f * form.pad, 24.0f)) {
            // The choice goes through a command; `mode` is a clamped local copy, so the control
            // doesn't write the view state itself.
            Execute(ctx, Command::SetTerrainColoring, mode);
        }
        form.y += kSectionRow + 8.0f;
    }
    form.Hint("Pinta o chão enquanto o modo Terreno está aberto; o mapa e o jogo não mudam.", -1.0f,
              -1.0f, tk::TextMuted);
    form.y += 8.0f;
}

}  // namespace quorin::editor
