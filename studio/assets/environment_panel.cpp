// The environment mode's left panel: every setting of the map's environment
// as property rows in six collapsible groups, with hints that read the values.
// Presets and day or night go through their own commands (each its own undo
// step); the rows edit the panels' working copy, and the frame's edits reach
// the map once, after the last row.

#include <array>
#include <string>
#include <vector>

#include "core/scene/scene.h"
#include "studio/assets/environment.h"
#include "studio/editor_context.h"
#include "studio/map_editor.h"
#include "studio/property_form.h"
#include "studio/shell/commands.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Rows are laid out from top to bottom with form.y as the cursor, and each writes straight into
// the working scene, so hints and later rows already see the value edited in the same frame. The
// flag changed gathers those edits for CommitEnvironment, which carries only the environment and
// the night flag to the document. Commands and the panorama import change the document itself, so
// the working copy is fetched again after them; without that, a later commit would write the old
// environment back.
constexpr int kIconSun = 30;
constexpr int kIconMoon = 31;

// Leaves a margin of 12 on both sides and moves the cursor by the height the text really took: a
// hint 28 high advances it by 2 + 28 + 6 = 36.
void PanelHint(PropertyForm& form, const std::string& text) {
    const float h =
        tk::Hint(*form.ui, text, 12.0f, form.y + 2.0f, form.width - 24.0f, tk::TextMuted);
    form.y += 2.0f + h + 6.0f;
}

// Uses the same margins and spacing as PanelHint, so a notice and a hint can replace each other
// without disturbing the layout.
void PanelNotice(PropertyForm& form, tk::Tone tone, const std::string& text) {
    const float h = tk::Notice(*form.ui, tone, text, 12.0f, form.y + 2.0f, form.width - 24.0f);
    form.y += 2.0f + h + 6.0f;
}

// Both limits belong to the neutral band: with the slider's step of 250, 5750 K reads as warm and
// 6000 K as neutral.
const char* TemperatureHint(float kelvin) {
    if (kelvin < 6000.0f) return "Luz quente: sol e brilho alaranjados.";
    if (kelvin > 7000.0f) return "Luz fria: sol e brilho azulados.";
    return "Neutra: a luz de sempre. Menos esquenta, mais esfria.";
}

// Exactly 0.5 and 1.5 still get the middle sentence.
const char* AmbientHint(float ambient) {
    if (ambient < 0.5f) return "Sombras escuras: pouca luz rebatida do céu e do chão.";
    if (ambient > 1.5f) return "Sombras claras: muita luz rebatida.";
    return "A luz que o céu e o chão rebatem nas sombras.";
}

// "HDR 2048×1024" or "Imagem 4096×2048": the kind read from the name, as
// the map's panorama names are lower case by import.
std::string PanoramaSize(const std::string& name, const SkyboxView& sky) {
    // The length test comes first because size() - 4 would wrap round for a shorter name. For
    // "ceu.hdr" the comparison starts at position 3; a name that is only ".hdr" counts as an
    // image.
    const bool hdr = name.size() > 4 && name.compare(name.size() - 4, 4, ".hdr") == 0;
    return std::string(hdr ? "HDR " : "Imagem ") + std::to_string(sky.width) + "×" +
           std::to_string(sky.height);
}

}  // namespace

void MapEditor::DrawEnvironmentPanel(EditorContext& ctx, const UI& ui) {
    // A reference to the shared working copy, not a private one. The later calls of PanelScene
    // drop their result and rely on this same object being brought up to date.
    core::Scene& scene = PanelScene(ctx);
    const float W = ToolWidth();
    PropertyForm form;
    form.ui = &ui;
    form.widgets = &widgets;
    form.width = W;
    form.y = 8.0f;
    // Control positions are recorded only while measuring; otherwise the form gets no place to put
    // them.
    form.anchors = measuring ? &anchors : nullptr;
    bool changed = false;

    // 1. The preset the working environment matches.
    {
        const core::Environment& e = scene.environment;
        // Computed from the working copy, so the label turns to the custom one in the frame after
        // a row leaves the preset's values.
        const int preset = EnvironmentPreset(e);
        Rectangle box;
        if (form.MenuBox("Predefinição", preset >= 0 ? SkyPresetNames[preset] : "Personalizado",
                         SunBelowHorizon(e) ? kIconMoon : kIconSun, menus.openMenu == 13,
                         "Um céu completo: hora, sol, atmosfera, névoa e chuva. Vento, "
                         "temperatura e luz ambiente ficam como estão.",
                         box)) {
            // The menu opens in canvas units, under the box and as wide as it.
            const float s = ui.scale > 0.0f ? ui.scale : 1.0f;
            const Vector2 below = ui.P(box.x, box.y + box.height);
            Menu(13, below.x / s, below.y / s, box.width);
        }
    }

    // 2. Day or night: the document's flag, changed by its own command.
    {
        // Read from the document rather than the working copy, since the command acts on the
        // document. Choice changes this local number, and the command does the rest.
        int period = ctx.document.scene.night ? 1 : 0;
        if (form.Choice("Período", {"Dia", "Noite"}, period,
                        "Dia leva o sol ao meio-dia; Noite, às 23 h, com lua e estrelas. Ctrl Z "
                        "desfaz.")) {
            // No row has been edited yet at this point of the frame, so fetching the scene again
            // cannot lose a pending edit.
            Execute(ctx, period == 1 ? Command::NightEnvironment : Command::DayEnvironment, 0);
            // The rows below show the new hour at once.
            PanelScene(ctx);
        }
    }
    PanelHint(form, "Um ponto de partida; os grupos abaixo refinam.");

    core::Environment& e = scene.environment;
    // Holds the model as it was before the rows and serves only to preset the choice. Later tests
    // read e.lighting_model afresh, so the rows of a newly chosen model appear in the same frame.
    const bool physical = e.lighting_model == 1;

    // 3. "Sol e luz".
    if (form.Group("Sol e luz", environmentPanel.lightOpen, {}, 30)) {
        // The operator |= evaluates its right side even when changed is already true. A
        // short-circuiting || would skip drawing the rows after the first edited one.
        changed |= form.SliderNumber(402, "Hora do dia", e.hour, 0.0f, 24.0f, 0.5f, "h", 1,
                                     "O sol nasce às 6 h, passa no alto às 12 h e se põe às 18 h.");
        // Evaluated after the slider, so dragging the hour past sunset changes this sentence at
        // once.
        PanelHint(form, SunBelowHorizon(e) ? "Noite: a lua ilumina e as estrelas aparecem."
                                           : "Dia: o sol nasce às 6 h e se põe às 18 h.");
        changed |= form.SliderNumber(401, "Intensidade", e.sunIntensity, 0.0f, 2.0f, 0.1f, "×", 2,
                                     "A força da luz do sol (e da lua, de noite).");
        changed |= form.SliderNumber(
            416, "Temperatura", e.sunTemperature, 1500.0f, 15000.0f, 250.0f, "K", 0,
            "Temperatura da luz: menos esquenta, mais esfria; 6500 K é a neutra.");
        PanelHint(form, TemperatureHint(e.sunTemperature));
        changed |= form.SliderNumber(417, "Luz ambiente", e.ambientLight, 0.0f, 2.0f, 0.1f, "×", 1,
                                     "A luz que o céu e o chão rebatem nas sombras.");
        PanelHint(form, AmbientHint(e.ambientLight));
        int model = physical ? 1 : 0;
        if (form.Choice("Modelo de luz", {"Clássica", "Física"}, model,
                        "Física: chão, modelos e plantas pelo mesmo BRDF em luz linear, o sol em "
                        "kelvin, a sombra sem sol, o céu iluminando pelo panorama e a curva do "
                        "mapa (AgX, a do Blender). Clássica: a de sempre.")) {
            e.lighting_model = model;
            changed = true;
        }
        if (e.lighting_model == 1) {
            changed |= form.SliderNumber(
                420, "Exposição do mapa", e.exposure_ev, -4.0f, 4.0f, 0.25f, "EV", 2,
                "A exposição da imagem neste mapa; a das opções gráficas soma.");
            int tone = e.tone;
            if (form.Choice("Curva", {"Neutra", "ACES", "AgX"}, tone,
                            "Como o claro vai à tela: AgX abre os médios e leva o claro ao "
                            "branco sem mudar o matiz.")) {
                e.tone = tone;
                changed = true;
            }
            // Only the sign of the first component decides. Clearing the box writes a fixed grey
            // and ticking it writes -1 three times, so a value tuned elsewhere survives only while
            // the box is left alone.
            bool automatic = e.ground_bounce[0] < 0.0f;
            if (form.Check("Rebate do chão automático", automatic,
                           "A luz que o chão devolve vem da média das cores das camadas. "
                           "Desmarcado, um cinza neutro (ajuste fino pelo MCP: ground_bounce).")) {
                e.ground_bounce = automatic ? std::array<float, 3>{-1.0f, -1.0f, -1.0f}
                                            : std::array<float, 3>{0.2f, 0.19f, 0.17f};
                changed = true;
            }
            PanelHint(form,
                      "O céu ilumina pelo panorama (ou pelo céu desenhado) e o ar ganha a cor "
                      "dele.");
        }
        form.y += 8.0f;
    }

    // 4. "Céu": the atmosphere and the panorama as the renderer has it.
    if (form.Group("Céu", environmentPanel.skyOpen, {}, 145)) {
        changed |= form.SliderNumber(400, "Atmosfera", e.atmosphere, 0.0f, 1.0f, 0.05f, "", 2,
                                     "0 céu limpo e fundo; 1 horizonte leitoso.");
        // The click is only remembered here and handled once the group's rows are drawn, because
        // the picker blocks and the edits made so far have to be committed before it opens.
        bool pick = false;
        if (e.skybox.empty()) {
            form.Value("Skybox", "Céu desenhado",
                       "Um panorama equiretangular pode tomar o lugar do céu desenhado.",
                       tk::TextSecondary);
            tk::ButtonStyle import;
            import.icon = 148;
            pick = form.WideButton("Importar panorama...", import,
                                   "PNG, JPG, BMP, TGA ou HDR equiretangular. Também aceita "
                                   "arrastar o arquivo para a janela.");
            PanelHint(form,
                      "PNG, JPG, BMP, TGA ou HDR equiretangular; também aceita arrastar. Sol e "
                      "lua continuam por cima.");
        } else {
            // One snapshot serves the whole branch. Removing the panorama below clears the name at
            // once, but the size and the notice drawn in this frame still describe the old one.
            const SkyboxView sky = ctx.Skybox();
            if (sky.loaded) {
                form.Value("Skybox", PanoramaSize(e.skybox, sky), e.skybox, tk::Text);
            } else {
                form.Value("Skybox", "não carregado", e.skybox, tk::TextSecondary);
            }
            const Rectangle column = form.ControlRect();
            // Two equal buttons with a gap of 8: a column 200 wide gives 96 each, the second
            // starting 104 from the left. They share one row, so the cursor is advanced once,
            // after both.
            const float half = (column.width - 8.0f) / 2.0f;
            tk::ButtonStyle change;
            pick = form.Button("Trocar...", column.x, half, change, "Escolher outro panorama.");
            tk::ButtonStyle remove;
            remove.kind = 3;
            if (form.Button("Remover", column.x + half + 8.0f, half, remove,
                            "Volta ao céu desenhado. Ctrl Z desfaz.")) {
                // Rotation and exposure stay in the environment, so the next panorama takes them
                // over.
                e.skybox.clear();
                changed = true;
            }
            form.y += 30.0f;
            if (!sky.loaded) {
                // A panorama 2048 wide gets the warning, one 3000 wide does not.
                PanelNotice(form, tk::Tone::Error,
                            "O panorama não carregou: confira assets/terrain e o log.");
            } else if (sky.width <= 2999) {
                PanelNotice(form, tk::Tone::Warning,
                            "Panorama pequeno: com 4096 px de largura fica nítido.");
            } else {
                PanelHint(form,
                          "O panorama substitui o céu; sol, lua, névoa e estrelas continuam. "
                          "Girar e Exposição ficam em Avançado.");
            }
        }
        form.y += 8.0f;
        // The picker is modal: this frame's rows are committed first, below,
        // unless the import replaced the map meanwhile.
        if (pick) {
            if (changed) {
                CommitEnvironment(ctx, scene);
                // Cleared so that the commit at the end of the panel does not run again for edits
                // already handed over.
                changed = false;
            }
            PickSkybox(ctx);
            // Brings the imported name into the working copy. The rows below may still set
            // changed, and their commit writes the whole environment, which would otherwise undo
            // the import.
            PanelScene(ctx);
        }
    }

    // 5. "Névoa": the fog, and the coloured air where it applies.
    if (form.Group("Névoa", environmentPanel.fogOpen, {}, 70)) {
        changed |= form.SliderNumber(405, "Densidade", e.fog, 0.0f, 3.0f, 0.1f, "×", 2,
                                     "Multiplica a névoa do mapa; 0 a desliga.");
        changed |= form.SliderNumber(409, "Altura", e.fogHeight, 10.0f, 400.0f, 10.0f, "m", 0,
                                     "Altura da névoa: em quantos metros ela rareia subindo.");
        if (e.lighting_model != 1) {
            // The box shows the opposite of the stored flag: ticked means legacy is false.
            bool skyAir = !e.haze.legacy;
            if (form.Check("Ar com a cor do céu", skyAir,
                           "A distância azula e clareia com a cor do céu daquela direção, e não "
                           "numa cor fixa. A luz física usa sempre.")) {
                e.haze.legacy = !skyAir;
                changed = true;
            }
        }
        // Read after the check box, so ticking it brings the air rows up in the same frame.
        if (e.lighting_model == 1 || !e.haze.legacy) {
            bool air = false;
            air |= form.SliderNumber(421, "Ar", e.haze.density, 0.0f, 3.0f, 0.1f, "×", 2,
                                     "Multiplica a densidade do ar; a Densidade acima também.");
            air |= form.SliderNumber(422, "Azulado", e.haze.aerial, 0.0f, 1.0f, 0.05f, "", 2,
                                     "Quanto a distância azula.");
            air |= form.SliderNumber(423, "Brilho do sol", e.haze.sun_scatter, 0.0f, 1.0f, 0.05f,
                                     "", 2, "O brilho do ar em volta do sol.");
            // Any edit of these rows turns the sky-coloured air on for the classic model too. If
            // legacy was still set under the physical light, moving the density from 1 to 1.2
            // clears it, and the box is found ticked after switching back.
            if (air) {
                e.haze.legacy = false;
                changed = true;
            }
        }
        form.y += 8.0f;
    }

    // 6. "Vento".
    if (form.Group("Vento", environmentPanel.windOpen, {}, 115)) {
        changed |= form.SliderNumber(414, "Força", e.windStrength, 0.0f, 3.0f, 0.1f, "×", 1,
                                     "0 sem vento; 1 o vento de sempre.");
        changed |= form.SliderNumber(415, "Direção", e.windDirection, -180.0f, 180.0f, 15.0f, "°",
                                     0, "Para onde sopra: 0° para +X, 90° para +Z.");
        // Only a strength of exactly 0 or less gets the windless sentence; the direction is kept
        // for when the wind returns.
        PanelHint(form, e.windStrength > 0.0f
                            ? "Balança as plantas e inclina a chuva. 0° sopra para +X, 90° para +Z."
                            : "Sem vento: plantas paradas e chuva reta.");
        form.y += 8.0f;
    }

    // 7. "Chuva"; the editor's rain sound is no part of the map.
    if (form.Group("Chuva", environmentPanel.rainOpen, {}, 116)) {
        changed |= form.SliderNumber(410, "Intensidade", e.rain, 0.0f, 1.0f, 0.05f, "", 2,
                                     "Chuva: 0 seco, 1 tempestade.");
        changed |= form.Check("Trovões", e.thunder, "Trovões ocasionais, enquanto chove.");
        // The result is left out of changed on purpose of scope: viewportSound belongs to the
        // editor, so toggling it must not create an undo step.
        form.Check("Som no editor", viewportSound,
                   "O som da chuva enquanto se edita. Não muda o mapa; o jogo tem o seu.");
        form.y += 8.0f;
    }

    // 8. "Avançado".
    if (form.Group("Avançado", environmentPanel.advancedOpen, {}, 108)) {
        changed |= form.SliderNumber(406, "Direção do sol", e.sunDirection, -180.0f, 180.0f, 5.0f,
                                     "°", 0, "Gira o arco do sol (e da lua) em volta do mapa.");
        changed |= form.SliderNumber(413, "Fase da lua", e.moonPhase, 0.0f, 1.0f, 0.05f, "", 2,
                                     "Onde a lua fica no arco do sol.");
        PanelHint(form, "0 nova · 0,25 crescente · 0,5 cheia · 0,75 minguante · 1 nova.");
        // Tests the name as it stands now, so these two rows disappear in the very frame in which
        // the panorama is removed above.
        if (!e.skybox.empty()) {
            changed |= form.SliderNumber(411, "Girar skybox", e.skyboxRotation, -180.0f, 180.0f,
                                         5.0f, "°", 0, "Gira o panorama em volta do mapa.");
            changed |=
                form.SliderNumber(412, "Exposição", e.skyboxExposure, 0.25f, 4.0f, 0.25f, "×", 2,
                                  "Exposição do skybox: escala o brilho do panorama (HDR).");
        } else {
            PanelHint(form, "Girar e Exposição do skybox aparecem com um panorama importado.");
        }
        form.y += 8.0f;
    }

    // 9. The frame's edits as one step (or one more frame of a drag).
    if (changed) CommitEnvironment(ctx, scene);

    // 10. The content height by which the dock scrolls the tools panel.
    toolContentHeight = form.y + 12.0f;
}

void MapEditor::CommitEnvironment(EditorContext& ctx, core::Scene& scene) {
    // The flag is derived from the sun, never edited as a row: dragging the hour from 17 to 19
    // turns the map to night without the period command.
    scene.night = SunBelowHorizon(scene.environment);
    // Only what this panel edits goes to the map: the working copy is shared
    // with the other side panels, and an edit one of them still holds (a
    // joint the map refused) must neither ride along nor block this step.
    core::Scene next = ctx.document.scene;
    next.environment = scene.environment;
    next.night = scene.night;
    Commit(ctx, std::move(next), false);
    // The working copy follows the document's new revision.
    if (panelSceneDocument == &ctx.document) panelSceneRevision = ctx.document.revision;
}

}  // namespace quorin::editor
