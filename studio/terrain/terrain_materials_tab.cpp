// The materials tab of the terrain panel: the layer list with its names and
// roles, the selected layer's role, colour, repetition and image maps, the
// brush that paints it and the reset of all painting.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "studio/map_editor.h"
#include "studio/terrain/terrain_form.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/number_field.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

const char* const kRoleHints[4] = {"Só aparece onde você pintar.",
                                   "Cobre todo o chão que ninguém pintou.",
                                   "Toma as encostas íngremes.", "Acompanha a beira d'água."};
const char* const kMapNames[4] = {"Cor", "Normal", "Rugosidade", "Oclusão"};

// Turns a panel position into the unscaled units Menu is given: P yields screen pixels, so a point
// at (300, 150) under a scale of 1.5 becomes (200, 100). The lower bound keeps a zero scale from
// dividing by zero.
Vector2 LayerMenuAnchor(const UI& ui, float x, float y) {
    const Vector2 p = ui.P(x, y);
    const float k = std::max(ui.scale, 0.01f);
    return Vector2{p.x / k, p.y / k};
}

}  // namespace

// The largest channel picks the sector, centred on 0 for red, 120 for green and 240 for blue, and
// the difference of the other two shifts the hue by up to 60 degrees either way.
float ColourHue(Color c) {
    const float r = static_cast<float>(c.r) / 255.0f, g = static_cast<float>(c.g) / 255.0f,
                b = static_cast<float>(c.b) / 255.0f;
    const float hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    const float d = hi - lo;
    // With equal channels the spread is zero and the divisions below would have no meaning.
    if (d < 0.00001f) return 0.0f;
    float hue;
    // Ties go to the earlier branch with the same result: yellow, with r and g equal, gives 60
    // here.
    if (r >= g && r >= b) {
        hue = 60.0f * ((g - b) / d);
    } else if (g >= b) {
        hue = 60.0f * ((b - r) / d + 2.0f);
    } else {
        hue = 60.0f * ((r - g) / d + 4.0f);
    }
    // Only the red branch can go negative: (255, 0, 128) gives about -30, returned as about 330.
    return hue < 0.0f ? hue + 360.0f : hue;
}

void MapEditor::DrawMaterialsTab(EditorContext& ctx, const UI& ui, TerrainForm& form,
                                 core::Scene& scene, bool& changed) {
    const float width = form.width, pad = form.pad;
    int count = static_cast<int>(scene.terrain.layers.size());
    // An operation that changed the document itself leaves this frame's copy stale.
    bool acted = false;
    // An empty list would give std::clamp an upper bound of -1, below its lower bound, which is
    // undefined; hence the separate case for one layer or none.
    terrain.selectedLayer = count <= 1 ? 0 : std::clamp(terrain.selectedLayer, 0, count - 1);
    // The layer list.
    form.Group("Camadas", terrain.layersOpen, count == 0 ? "" : std::to_string(count) + " de 4");
    if (terrain.layersOpen) {
        if (count == 0) {
            form.Hint(
                "Nenhuma camada neste mapa. Crie uma, dê a ela um papel e uma cor ou um "
                "material importado, e pinte onde ela aparece.",
                -1.0f, -1.0f, tk::TextSecondary);
        }
        const UI rows = ui.Scoped("camadas");
        for (int i = 0; i < count; ++i) {
            const auto& layer = scene.terrain.layers[static_cast<std::size_t>(i)];
            const float y = form.y;
            // While a layer is being renamed its row is replaced by the text field, and the
            // continue skips its selection and buttons. Both conditions are needed, as textField
            // alone does not say that the text is a layer name.
            if (textField == i && terrain.renamingLayer) {
                terrain_widgets::TypedField(rows, textBuffer, "Nome da camada", pad, y,
                                            width - 2.0f * pad, 24.0f);
                form.y += 24.0f;
                continue;
            }
            const bool selected = i == terrain.selectedLayer;
            const std::uint32_t bits =
                tk::Row(rows, HashId(i, rows.idScope), 0.0f, y, width, 24.0f, selected, false);
            const Texture texture = ctx.LayerTexture(i);
            // Without a loaded colour texture the swatch shows the layer's plain colour.
            if (texture.id != 0) {
                rows.Image(texture,
                           Rectangle{0.0f, 0.0f, static_cast<float>(texture.width),
                                     static_cast<float>(texture.height)},
                           pad, y + 4.0f, 16.0f, 16.0f, Color{255, 255, 255, 255});
            } else {
                rows.Frame(pad, y + 4.0f, 16.0f, 16.0f, 2.0f, Color{layer.r, layer.g, layer.b, 255},
                           tk::ControlBorder);
            }
            // The clamp keeps the table lookup in range even for a scene with an unexpected role.
            const std::string role = RoleNames[std::clamp(layer.role, 0, 3)];
            const float roleWidth = rows.Width(role, 12.0f);
            // The name gives way to the role and the rename button. With width 300, pad 12 and a
            // role 40 wide, the name runs from 36 to 216, the role's box ends at 260 and the
            // button starts at 264.
            rows.Label(std::to_string(i + 1) + " \xc2\xb7 " + layer.name, pad + 24.0f, y,
                       std::max(0.0f, width - pad - 24.0f - (pad + 24.0f) - roleWidth - 8.0f),
                       24.0f, 13.0f, selected ? tk::Text : tk::TextSecondary, 0, false);
            rows.Label(role, pad, y, std::max(0.0f, width - pad - 24.0f - pad - 4.0f), 24.0f, 12.0f,
                       selected ? tk::Text : tk::TextMuted, 2, false);
            const bool rename = tk::IconButton(rows, 20, width - pad - 24.0f, y, 24.0f, 24.0f,
                                               "Renomear a camada", false, true, 16.0f);
            // Rename is tested before the plain click, so a double click opens the field instead
            // of merely selecting. The buffer starts with the current name, which CommitLayerName
            // treats as no change if it is left untouched.
            if (rename || (bits & tk::kRowDoubleClicked) != 0) {
                terrain.selectedLayer = i;
                textField = i;
                terrain.renamingLayer = true;
                textBuffer = layer.name;
            } else if ((bits & tk::kRowClicked) != 0) {
                terrain.selectedLayer = i;
            }
            form.y += 24.0f;
        }
        form.y += 4.0f;
        if (count < 4) {
            tk::ButtonStyle style;
            style.icon = 47;
            style.fontSize = 13.0f;
            if (tk::Button(ui, "Criar camada", pad, form.y, width - 2.0f * pad, 24.0f, style,
                           "Uma camada nova de material; o mapa carrega até 4")) {
                CreateMaterialLayer(ctx);
                // The new layer shows at once; this frame's earlier edits are dropped.
                scene = ctx.document.scene;
                changed = false;
                // Read again so that the sections below see the new layer; going from none to one,
                // the selected layer's groups appear in this same frame.
                count = static_cast<int>(scene.terrain.layers.size());
            }
            form.y += 36.0f;
        } else {
            form.Hint("Quatro camadas é o máximo que um mapa carrega.", -1.0f, -1.0f,
                      tk::TextMuted);
            form.y += 8.0f;
        }
    }
    if (count > 0) {
        // Row clicks and CreateMaterialLayer may have moved the selection since the first clamp.
        terrain.selectedLayer = std::clamp(terrain.selectedLayer, 0, count - 1);
        // This reference points into the scene copy and is used until the map rows end, so scene
        // must not be reassigned before then. That is why the later operations only set acted.
        auto& layer = scene.terrain.layers[static_cast<std::size_t>(terrain.selectedLayer)];
        // The value column starts after the label column and keeps at least 40 units: width 320,
        // pad 12 and a label of 128 give cx 140 and cw 168.
        const float cx = pad + form.labelWidth;
        const float cw = std::max(width - pad - cx, 40.0f);
        form.Group("Camada selecionada", terrain.layerOpen, layer.name);
        if (terrain.layerOpen) {
            form.Label("Papel",
                       "O que a camada faz onde ninguém pintou; um papel automático por camada");
            const int role = std::clamp(layer.role, 0, 3);
            // The box only opens menu 12 and reports whether it is open; no role is changed here.
            if (terrain_widgets::MenuBox(ui, RoleNames[role], cx, form.y + 1.0f, cw, 24.0f,
                                         menus.openMenu == 12, "Papel da camada")) {
                // The menu hangs from the lower edge of the box, 1 unit of offset plus its height
                // of 24.
                const Vector2 at = LayerMenuAnchor(ui, cx, form.y + 25.0f);
                Menu(12, at.x, at.y, cw);
            }
            form.y += 26.0f;
            form.Hint(kRoleHints[role], cx, cw, tk::TextMuted);
            form.Label("Cor", "A cor da camada enquanto ela não tem mapa de cor");
            const bool over = ui.Hover(cx, form.y + 1.0f, 24.0f, 24.0f);
            ui.Frame(cx, form.y + 1.0f, 24.0f, 24.0f, 2.0f, Color{layer.r, layer.g, layer.b, 255},
                     terrain.colorPickerOpen || over ? tk::Focus : tk::ControlBorder);
            ui.Tip(terrain.colorPickerOpen ? "Fechar o seletor de cor" : "Escolher a cor pelo olho",
                   cx, form.y + 1.0f, 24.0f, 24.0f);
            if (over) {
                tk::SetCursor(tk::kCursorHand);
                if (ui.LeftPressed()) {
                    terrain.colorPickerOpen = !terrain.colorPickerOpen;
                    // The hue is stored apart from the colour because a grey has none: deriving it
                    // each frame would throw the picker back to 0 whenever the colour lost its
                    // saturation. It is taken afresh from the layer at each press.
                    terrain.pickerHue = ColourHue(Color{layer.r, layer.g, layer.b, 255});
                }
            }
            char hex[16];
            std::snprintf(hex, sizeof hex, "#%02X%02X%02X", layer.r, layer.g, layer.b);
            ui.Label(hex, cx + 32.0f, form.y, std::max(0.0f, cw - 32.0f), 26.0f, 13.0f,
                     tk::TextSecondary, 0, false);
            form.y += 26.0f;
            // Three equal fields with two gaps of 8: width 320 and pad 12 leave 280, about 93.3
            // each.
            const float fw = (width - 2.0f * pad - 16.0f) / 3.0f;
            const char* letters[3] = {"R", "G", "B"};
            const char* tips[3] = {"Vermelho, de 0 a 255", "Verde, de 0 a 255", "Azul, de 0 a 255"};
            // Pointers into the layer let one loop edit all three channels in place.
            std::uint8_t* channels[3] = {&layer.r, &layer.g, &layer.b};
            bool colourChanged = false;
            for (int i = 0; i < 3; ++i) {
                const float x = pad + static_cast<float>(i) * (fw + 8.0f);
                // The field works on a float copy, which is clamped to 0..255 before it is
                // narrowed; unclamped, 300 would wrap round to 44 in a byte.
                float value = static_cast<float>(*channels[i]);
                if (tk::NumberField(ui, widgets, 240 + i, value, 5.0f, 0.0f, 255.0f, x,
                                    form.y + 1.0f, fw, 24.0f, "", 0, true)) {
                    *channels[i] =
                        static_cast<std::uint8_t>(std::clamp(static_cast<int>(value), 0, 255));
                    colourChanged = true;
                }
                ui.Label(letters[i], x + 16.0f, form.y + 1.0f, 12.0f, 24.0f, 12.0f, tk::TextMuted,
                         0, false);
                ui.Tip(tips[i], x, form.y + 1.0f, fw, 24.0f);
                // These fields are drawn directly and not through form.Param, so their rectangles
                // have to be recorded here for the screen probes.
                form.Record(240 + i, x, form.y + 1.0f, fw, 24.0f);
            }
            if (colourChanged) changed = true;
            form.y += 26.0f;
            if (terrain.colorPickerOpen) {
                Color colour{layer.r, layer.g, layer.b, 255};
                if (tk::ColorPicker(ui, widgets, 244, colour, terrain.pickerHue, pad, form.y + 4.0f,
                                    width - 2.0f * pad, 120.0f)) {
                    layer.r = colour.r;
                    layer.g = colour.g;
                    layer.b = colour.b;
                    changed = true;
                }
                // The picker's 120 units plus 4 above and 8 below.
                form.y += 132.0f;
            }
            // The slider has id 210 and its number field 260, clear of the colour controls at 240
            // to 244.
            if (form.Param(210, "Repetição", layer.scale, 0.25f, 8.0f, 0.25f, "m", 2,
                           "Repetição da textura: quantos metros uma repetição dos mapas da "
                           "camada cobre")) {
                changed = true;
            }
            form.y += 4.0f;
            tk::ButtonStyle danger;
            danger.kind = 3;
            danger.icon = 21;
            danger.fontSize = 13.0f;
            if (tk::Button(ui, "Remover camada", pad, form.y, width - 2.0f * pad, 24.0f, danger,
                           "Onde ela estava pintada o chão fica nu; Ctrl Z desfaz")) {
                RemoveMaterialLayer(ctx);
                // The document has lost the layer, but the scene copy still holds it, so the rest
                // of this frame can go on drawing from it.
                acted = true;
            }
            form.y += 36.0f;
        }
        form.Group("Mapas da camada", terrain.layerMapsOpen, "PBR");
        if (terrain.layerMapsOpen) {
            const Texture colour = ctx.LayerTexture(terrain.selectedLayer);
            const UI maps = ui.Scoped("mapas");
            const auto names = layer.maps;
            for (int i = 0; i < 4; ++i) {
                // Each row has its own scope, since the same buttons repeat in all four and would
                // otherwise share their ids.
                const UI row = maps.Scoped(std::to_string(i).c_str());
                const std::string& path = names[static_cast<std::size_t>(i)];
                tk::PropertyLabel(row, kMapNames[i], pad, form.y, form.labelWidth - 4.0f, 26.0f);
                const float vx = pad + form.labelWidth;
                // Leaves room at the right for two buttons of 24 with 4 between them, and 4 more
                // before the first. Width 320, pad 12 and a label of 128 leave 112 for the value.
                const float vw = std::max(0.0f, width - pad - 52.0f - 4.0f - vx);
                if (path.empty()) {
                    row.Label(i == 0 ? "cor da camada" : "padrão", vx, form.y, vw, 26.0f, 13.0f,
                              tk::TextMuted, 0, false);
                } else if (i == 0) {
                    // The layer names a colour map but no texture is loaded for it, so the row
                    // reports a failure instead of a size.
                    if (colour.id == 0) {
                        terrain_widgets::Failed(row, "não carregada", vx, form.y, vw);
                    } else {
                        row.Label(std::to_string(colour.width) + " \xc3\x97 " +
                                      std::to_string(colour.height),
                                  vx, form.y, vw, 26.0f, 13.0f, tk::TextSecondary, 0, false);
                    }
                } else if (i == 1) {
                    tk::ButtonStyle plain;
                    plain.fontSize = 13.0f;
                    const float bw = tk::ButtonWidth(row, "Inverter Y", -1, 13.0f);
                    if (tk::Button(row, "Inverter Y", vx, form.y + 1.0f, bw, 24.0f, plain,
                                   "Inverte o eixo Y da normal (OpenGL / DirectX); Ctrl Z "
                                   "desfaz")) {
                        FlipTerrainNormal(ctx);
                        acted = true;
                    }
                } else {
                    row.Label("importado", vx, form.y, vw, 26.0f, 13.0f, tk::TextSecondary, 0,
                              false);
                }
                if (tk::IconButton(row, 10, width - pad - 52.0f, form.y + 1.0f, 24.0f, 24.0f,
                                   "Escolher a imagem", false, true, 16.0f)) {
                    PickTerrainMaps(ctx, i);
                    acted = true;
                }
                // The remove button exists only for a filled slot; an empty name passed to
                // SetTerrainMap clears it.
                if (!path.empty() &&
                    tk::IconButton(row, 29, width - pad - 24.0f, form.y + 1.0f, 24.0f, 24.0f,
                                   "Tirar a imagem", false, true, 16.0f)) {
                    SetTerrainMap(ctx, i, "");
                    acted = true;
                }
                form.y += 26.0f;
            }
            form.y += 4.0f;
            tk::ButtonStyle style;
            style.icon = 54;
            style.fontSize = 13.0f;
            // Recorded so that a driver from outside can find the button.
            form.Record(911, pad, form.y, width - 2.0f * pad, 24.0f);
            if (tk::Button(ui, "Importar material completo...", pad, form.y, width - 2.0f * pad,
                           24.0f, style, "Todos os mapas de uma vez, para a camada escolhida")) {
                // A slot of -1 asks for a whole material, whose files are spread over the four
                // maps, while the row buttons pass their own slot.
                PickTerrainMaps(ctx, -1);
                acted = true;
            }
            form.y += 28.0f;
            form.Hint(
                "ZIP do Poly Haven (glTF) ou ambientCG, ou mapas soltos; arrastar para a "
                "janela vale.",
                -1.0f, -1.0f, tk::TextMuted);
            form.y += 8.0f;
        }
    }
    form.Group("Pincel", terrain.brushOpen, "");
    if (terrain.brushOpen) {
        // The brush section receives the terrain of this frame's copy, not the document's.
        DrawBrushSection(ctx, ui, form, scene.terrain);
        form.y += 8.0f;
    }
    DrawViewGroup(ctx, ui, form);
    form.Group("Avançado", terrain.paintAdvancedOpen, "");
    if (terrain.paintAdvancedOpen) {
        tk::ButtonStyle danger;
        danger.kind = 3;
        danger.icon = 155;
        danger.fontSize = 13.0f;
        if (tk::Button(ui, "Restaurar pintura", pad, form.y, width - 2.0f * pad, 24.0f, danger,
                       "Apaga toda a pintura de camadas; Ctrl Z desfaz")) {
            // Empties the weights of all layers at once but keeps the layers and their roles. It
            // edits the copy, so it takes the changed route and is committed by the caller.
            scene.terrain.weights.clear();
            changed = true;
        }
        form.y += 28.0f;
        form.Hint("Tira toda a pintura: os papéis automáticos voltam a cobrir o chão.", -1.0f,
                  -1.0f, tk::TextMuted);
        form.y += 8.0f;
    }
    // Runs last, when the layer reference is no longer used. Reloading the copy and clearing
    // changed keeps the caller from writing the stale scene over the operation just made; other
    // edits to the copy in the same frame are dropped with it.
    if (acted) {
        scene = ctx.document.scene;
        changed = false;
    }
}

}  // namespace quorin::editor
