// The plants tab of the terrain panel: the species list with six rows at a
// time, the selected species' source, cut-out, size, density and variation,
// the map-wide distribution and the brush that paints the species.

#include <algorithm>
#include <cmath>

#include "studio/map_editor.h"
#include "studio/terrain/terrain_form.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

// Draws the plants tab and edits the species of the working copy in place. The scroll state is
// settled first, so that the selection and the first visible row are in range before they index
// the list. Field edits raise changed and leave the commit to the panel, while creating, picking
// or removing a plant works on the document and raises acted, after which the copy is reloaded.
// The list moves to the selection only when the selection has changed since the last call, so
// paging with the arrows is not pulled back.
void ScrollSpeciesList(TerrainPanelState& state, int count) {
    // The small counts are handled apart because std::clamp needs its upper bound not to be below
    // the lower one, and count - 1 is -1 for an empty list.
    state.selectedSpecies = count <= 1 ? 0 : std::clamp(state.selectedSpecies, 0, count - 1);
    // The last allowed first row keeps six rows filled: 10 species allow 0 to 4. Lists of up to
    // six do not scroll.
    state.speciesFirstRow = count <= 6 ? 0 : std::clamp(state.speciesFirstRow, 0, count - 6);
    if (state.speciesScrolledTo != state.selectedSpecies) {
        state.speciesScrolledTo = state.selectedSpecies;
        // Scrolls up when the selection lies above the window.
        state.speciesFirstRow = std::min(state.speciesFirstRow, state.selectedSpecies);
        // Scrolls down just far enough to make the selection the sixth row: from first row 0,
        // selecting index 8 gives first row 3, showing 3 to 8.
        if (state.speciesFirstRow + 5 < state.selectedSpecies) {
            state.speciesFirstRow = state.selectedSpecies - 5;
        }
    }
}

// Steps through cards + 1 positions, where 0 means all cut-outs and 1 to cards means a single one,
// wrapping at both ends. Without cards the only answer is 0.
int NextCutOut(int choice, int cards, bool forward) {
    if (cards <= 0) return 0;
    const int c = cards + 1;
    // Brings a stored choice into range first, negative ones included: with 4 cards, 7 becomes 2
    // and -1 becomes 4. A plain remainder would leave -1 negative.
    const int now = ((choice % c) + c) % c;
    // Adding cards is one step back modulo cards + 1, without going below zero: with 4 cards, 0
    // goes to 4 and 3 goes to 2.
    return forward ? (now + 1) % c : (now + cards) % c;
}

void MapEditor::DrawPlantsTab(EditorContext& ctx, const UI& ui, TerrainForm& form,
                              core::Scene& scene, bool& changed) {
    const float width = form.width, pad = form.pad;
    // A reference into the working copy, so each edit through it lands in the scene the panel may
    // commit.
    auto& vegetation = scene.terrain;
    const int n = static_cast<int>(vegetation.species.size());
    ScrollSpeciesList(terrain, n);
    // Marks that an operation ran on the document itself, which calls for a reload at the end
    // instead of a commit.
    bool acted = false;
    form.Group("Plantas do mapa", terrain.plantsOpen,
               n == 0 ? "" : std::to_string(n) + (n == 1 ? " planta" : " plantas"));
    if (terrain.plantsOpen) {
        if (n == 0) {
            form.Hint(
                "Nenhuma planta neste mapa. Crie uma a partir da malha .glb de um modelo, "
                "ou de imagens com cor e alpha.",
                -1.0f, -1.0f, tk::TextSecondary);
        }
        const UI rows = ui.Scoped("plantas");
        // Ends the loop at the list's end when fewer than six rows remain.
        const int last = std::min(n, terrain.speciesFirstRow + 6);
        for (int i = terrain.speciesFirstRow; i < last; ++i) {
            const auto& s = vegetation.species[static_cast<std::size_t>(i)];
            const float y = form.y;
            // textField holds a row index shared with layer renaming, so renamingLayer must be
            // false for it to mean a plant. The field replaces the whole row, and the continue
            // skips its icon, clicks and rename button.
            if (textField == i && !terrain.renamingLayer) {
                terrain_widgets::TypedField(rows, textBuffer, "Nome da planta", pad, y,
                                            width - 2.0f * pad, 24.0f);
                form.y += 24.0f;
                continue;
            }
            const bool selected = i == terrain.selectedSpecies;
            // The id is built from the species index and not from the place on screen, so
            // scrolling does not hand one row's id to another species.
            const std::uint32_t bits =
                tk::Row(rows, HashId(i, rows.idScope), 0.0f, y, width, 24.0f, selected, false);
            const bool model = !s.model.empty();
            rows.Icon(model ? 61 : 119, pad + 8.0f, y + 12.0f, 14.0f,
                      selected ? tk::Text : tk::TextSecondary, false);
            const char* kind = model ? "modelo" : "recortes";
            // Measured first so that the name's label can stop short of the kind written at the
            // end of the row.
            const float kindWidth = rows.Width(kind, 12.0f);
            rows.Label(std::to_string(i + 1) + " \xc2\xb7 " + s.name, pad + 20.0f, y,
                       std::max(0.0f, width - 2.0f * pad - 48.0f - kindWidth - 8.0f), 24.0f, 13.0f,
                       selected ? tk::Text : tk::TextSecondary, 0, false);
            rows.Label(kind, pad, y, std::max(0.0f, width - 2.0f * pad - 28.0f), 24.0f, 12.0f,
                       selected ? tk::Text : tk::TextMuted, 2, false);
            const bool rename = tk::IconButton(rows, 20, width - pad - 24.0f, y, 24.0f, 24.0f,
                                               "Renomear a planta", false, true, 16.0f);
            // Renaming is tested before the plain click, so a press that reports both starts the
            // rename. It also selects the plant and fills the buffer with its current name.
            if (rename || (bits & tk::kRowDoubleClicked) != 0) {
                terrain.selectedSpecies = i;
                textField = i;
                terrain.renamingLayer = false;
                textBuffer = s.name;
            } else if ((bits & tk::kRowClicked) != 0) {
                terrain.selectedSpecies = i;
            }
            form.y += 24.0f;
        }
        // With more than six plants n - 6 is positive, which the limits of both arrows rely on.
        if (n > 6) {
            if (tk::IconButton(ui, 17, pad, form.y, 24.0f, 24.0f, "Plantas anteriores", false,
                               terrain.speciesFirstRow > 0, 16.0f)) {
                terrain.speciesFirstRow = std::max(0, terrain.speciesFirstRow - 1);
            }
            // Shows one-based positions: first row 2 of 10 plants reads 3–8.
            const std::string page = std::to_string(terrain.speciesFirstRow + 1) + "\xe2\x80\x93" +
                                     std::to_string(std::min(terrain.speciesFirstRow + 6, n)) +
                                     " de " + std::to_string(n);
            ui.Label(page, pad + 24.0f, form.y, std::max(0.0f, width - 2.0f * pad - 48.0f), 24.0f,
                     12.0f, tk::TextMuted, 1, false);
            if (tk::IconButton(ui, 16, width - pad - 24.0f, form.y, 24.0f, 24.0f, "Mais plantas",
                               false, terrain.speciesFirstRow < n - 6, 16.0f)) {
                terrain.speciesFirstRow = std::min(n - 6, terrain.speciesFirstRow + 1);
            }
            form.y += 24.0f;
        }
        form.y += 4.0f;
        tk::ButtonStyle style;
        style.icon = 47;
        style.fontSize = 13.0f;
        // Recorded so that a driver from outside can find the button.
        form.Record(910, pad, form.y, width - 2.0f * pad, 24.0f);
        if (tk::Button(ui, "Criar planta...", pad, form.y, width - 2.0f * pad, 24.0f, style,
                       "Uma planta nova de uma malha .glb, de imagens com recorte ou de um ZIP; "
                       "até 32")) {
            CreatePlantSpecies(ctx);
            acted = true;
        }
        form.y += 36.0f;
    }
    if (n > 0) {
        // Clamped again because the rows and the create button have run since the first clamp, and
        // the index must stay inside this copy's list.
        const int index = std::clamp(terrain.selectedSpecies, 0, n - 1);
        auto& s = vegetation.species[static_cast<std::size_t>(index)];
        const float cx = pad + form.labelWidth;
        // The value column is what the label leaves, never under 40: width 300, pad 12 and label
        // 120 give a start of 132 and a width of 156.
        const float cw = std::max(width - pad - cx, 40.0f);
        form.Group("Planta selecionada", terrain.plantOpen, s.name);
        if (terrain.plantOpen) {
            // An empty model path is what makes a plant grow from cut-outs; there is no separate
            // kind field.
            if (s.model.empty()) {
                const int cards = ctx.PlantCards(index);
                form.Label("Folha", "A imagem de recortes de que a planta cresce");
                // Tells apart a plant with no sheet from one whose sheet is named but not loaded;
                // only a loaded sheet shows its count.
                if (s.sheet.empty()) {
                    terrain_widgets::Failed(ui, "sem folha", cx, form.y, cw - 28.0f);
                } else if (!ctx.PlantSheetLoaded(index)) {
                    terrain_widgets::Failed(ui, "não carregada", cx, form.y, cw - 28.0f);
                } else {
                    ui.Label(std::to_string(cards) + " recortes", cx, form.y,
                             std::max(0.0f, cw - 28.0f), 26.0f, 13.0f, tk::TextSecondary, 0, false);
                }
                if (tk::IconButton(ui, 10, width - pad - 24.0f, form.y + 1.0f, 24.0f, 24.0f,
                                   "Escolher a folha de recortes ou um modelo", false, true,
                                   16.0f)) {
                    // The same picker serves both branches, so a plant can go from cut-outs to a
                    // model and back.
                    PickPlantSheet(ctx);
                    acted = true;
                }
                form.y += 26.0f;
                form.Label("Recorte",
                           "Que recorte da folha a planta usa; todos sorteia entre eles");
                // The arrows are disabled without cards, as there would be nothing to step
                // through.
                const bool any = cards > 0;
                if (tk::IconButton(ui, 19, cx, form.y + 1.0f, 24.0f, 24.0f, "Recorte anterior",
                                   false, any, 16.0f)) {
                    s.choice = NextCutOut(s.choice, cards, false);
                    changed = true;
                }
                const std::string choice =
                    s.choice == 0 ? std::string("todos")
                                  : std::to_string(s.choice) + " / " + std::to_string(cards);
                ui.Label(choice, cx + 24.0f, form.y,
                         std::max(0.0f, width - pad - 24.0f - cx - 24.0f), 26.0f, 13.0f,
                         tk::TextSecondary, 1, false);
                if (tk::IconButton(ui, 18, width - pad - 24.0f, form.y + 1.0f, 24.0f, 24.0f,
                                   "Próximo recorte", false, any, 16.0f)) {
                    s.choice = NextCutOut(s.choice, cards, true);
                    changed = true;
                }
            } else {
                form.Label("Modelo", "A malha .glb de que a planta cresce");
                const int triangles = ctx.PlantTriangles(index);
                if (triangles <= 0) {
                    terrain_widgets::Failed(ui, "não carregado", cx, form.y, cw - 28.0f);
                } else {
                    ui.Label(
                        std::to_string(triangles) + (triangles == 1 ? " triângulo" : " triângulos"),
                        cx, form.y, std::max(0.0f, cw - 28.0f), 26.0f, 13.0f, tk::TextSecondary, 0,
                        false);
                }
                if (tk::IconButton(ui, 10, width - pad - 24.0f, form.y + 1.0f, 24.0f, 24.0f,
                                   "Trocar o modelo ou voltar para recortes", false, true, 16.0f)) {
                    PickPlantSheet(ctx);
                    acted = true;
                }
            }
            // Closes the last row of whichever branch ran: the cut-out choice or the model line.
            form.y += 26.0f;
            if (form.Number(220, "Tamanho", s.size, 0.1f, 0.1f, 8.0f, "", 2,
                            "O tamanho desta planta")) {
                changed = true;
            }
            if (form.Number(221, "Densidade", s.density, 0.1f, 0.0f, 2.0f, "\xc3\x97", 2,
                            "Só desta planta: as outras ficam como estão, e as desta que ficam "
                            "não saem do lugar")) {
                changed = true;
            }
            if (tk::Checkbox(ui, "Cresce na margem d'água", s.margin, pad, form.y + 3.0f,
                             width - 2.0f * pad, true)) {
                changed = true;
            }
            form.y += 26.0f;
            form.y += 4.0f;
            tk::ButtonStyle danger;
            danger.kind = 3;
            danger.icon = 21;
            danger.fontSize = 13.0f;
            if (tk::Button(ui, "Remover planta", pad, form.y, width - 2.0f * pad, 24.0f, danger,
                           "Tira a planta do mapa; Ctrl Z desfaz")) {
                // The removal works on the document, so it raises acted; raising changed would
                // commit this copy, which still lists the plant.
                RemovePlantSpecies(ctx);
                acted = true;
            }
            form.y += 36.0f;
        }
        form.Group("Variação", terrain.variationOpen, s.name);
        if (terrain.variationOpen) {
            if (form.Param(222, "Giro", s.spin, 0.0f, 360.0f, 15.0f, "°", 0,
                           "Giro aleatório de cada cópia")) {
                changed = true;
            }
            // One row of the table below, with max and step in percent while value points at the
            // stored fraction.
            struct Share {
                int id;
                const char* label;
                float* value;
                float max, step;
                const char* tip;
            };
            // Rebuilt each frame, because the pointers lead into the selected species of this
            // frame's copy.
            const Share shares[3] = {
                {223, "Tamanho", &s.sizeVariation, 95.0f, 5.0f,
                 "Variação de tamanho, em % da altura média (48% é a de sempre)"},
                {224, "Brilho", &s.brightnessVariation, 50.0f, 5.0f,
                 "Variação de brilho (15% é a de sempre)"},
                {225, "Tom", &s.hueVariation, 100.0f, 10.0f,
                 "Variação de tom, para o seco ou o verde"}};
            for (const Share& share : shares) {
                // The field works on a percentage copy: 0.48 is shown as 48. It is divided back
                // only after an edit, so merely drawing the row cannot shift the stored fraction
                // by rounding.
                float shown = *share.value * 100.0f;
                if (form.Param(share.id, share.label, shown, 0.0f, share.max, share.step, "%", 0,
                               share.tip)) {
                    *share.value = shown / 100.0f;
                    changed = true;
                }
            }
            form.y += 8.0f;
        }
    }
    form.Group("Distribuição", terrain.distributionOpen, "");
    if (terrain.distributionOpen) {
        if (form.Param(230, "Densidade", vegetation.plantDensity, 0.0f, 4.0f, 0.25f, "", 2,
                       "Densidade de todas as plantas do mapa; reposiciona todas")) {
            changed = true;
        }
        if (form.Param(231, "Inclinação", vegetation.plantSlope, 0.1f, 3.0f, 0.1f, "", 2,
                       "Inclinação máxima em que as plantas crescem (tangente; a legenda da vista "
                       "mostra o ângulo)")) {
            changed = true;
        }
        if (form.Param(232, "Escala", vegetation.plantScale, 0.25f, 3.0f, 0.25f, "\xc3\x97", 2,
                       "Tamanho geral de todas as plantas")) {
            changed = true;
        }
        // A float holds whole numbers exactly up to 16,777,216, so no seed up to 999999 is altered
        // by the trip through the field.
        float seed = static_cast<float>(vegetation.seed);
        if (form.Number(233, "Semente", seed, 1.0f, 0.0f, 999999.0f, "", 0,
                        "Põe cada planta e molda o pincel Ruído e a erosão hidráulica")) {
            // Rounds instead of truncating, so 12.6 becomes 13, and clamps before the conversion
            // to an unsigned type.
            vegetation.seed =
                static_cast<std::uint32_t>(std::lround(std::clamp(seed, 0.0f, 999999.0f)));
            changed = true;
        }
        form.y += 4.0f;
        const float half = (width - 2.0f * pad - 8.0f) / 2.0f;
        tk::ButtonStyle normal;
        normal.icon = 34;
        normal.fontSize = 13.0f;
        if (tk::Button(ui, "Redistribuir", pad, form.y, half, 24.0f, normal,
                       "Passa para a semente seguinte")) {
            // Wraps within the field's own range: after 999999 comes 0.
            vegetation.seed = (vegetation.seed + 1u) % 1000000u;
            changed = true;
        }
        tk::ButtonStyle danger;
        danger.kind = 3;
        danger.icon = 155;
        danger.fontSize = 13.0f;
        if (tk::Button(ui, "Limpar tudo", pad + half + 8.0f, form.y, half, 24.0f, danger,
                       "Apaga todas as plantas pintadas no mapa; Ctrl Z desfaz")) {
            // Records whether there was any painting to erase; a map without it gets neither a
            // status message nor an undo step.
            bool any = false;
            for (auto& s : vegetation.species) {
                if (!s.coverage.empty()) any = true;
                // Only the painted coverage goes; the species and their settings remain in the
                // list.
                s.coverage.clear();
            }
            if (any) {
                status = "Vegetação apagada do mapa. Pinte onde quiser plantas; Ctrl Z desfaz.";
                changed = true;
            }
        }
        form.y += 36.0f;
    }
    form.Group("Pincel", terrain.brushOpen, "");
    if (terrain.brushOpen) {
        // The section and its open state are shared with the relief tab, so folding it in one
        // folds it in the other.
        DrawBrushSection(ctx, ui, form, scene.terrain);
        form.y += 8.0f;
    }
    // Kept for the end because references into the species list are used above; replacing the
    // scene earlier would leave them dangling.
    if (acted) {
        // The operation changed the document itself; this frame's copy is stale.
        scene = ctx.document.scene;
        // Without this the panel would advance the revision and commit a second time. A field edit
        // made in the same frame is lost with the old copy.
        changed = false;
    }
}

}  // namespace quorin::editor
