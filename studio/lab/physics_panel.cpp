// The physics panel in the tools panel: the in-editor simulation and its
// counters, the map's world physics settings, the objects that have a body,
// and the joints section. Settings reach the map as one undo step of their
// own, so a joint edit the map refuses never takes a settings change with it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/scene.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/lab/physics.h"
#include "studio/lab/physics_lab.h"
#include "studio/map_editor.h"
#include "studio/property_form.h"
#include "studio/shell/commands.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

std::string OneDecimal(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// A group header with a right-aligned summary; recorded like the form's own.
bool PanelGroup(PropertyForm& form, std::string_view title, bool& open, const std::string& summary,
                int icon) {
    // The rectangle is taken before the cursor moves, so it covers the 26-unit header alone and
    // not the content that follows. Visible turns it into the screen rectangle that both records
    // below store.
    const Rectangle header{0.0f, form.y, form.width, 26.0f};
    tk::Group(*form.ui, std::string(title), 0.0f, form.y, form.width, open, summary, icon);
    Rectangle screen;
    const bool visible = form.Visible(header, screen);
    // Both lists are optional, and a header that isn't visible goes into neither, so a reader of
    // these lists can't count on finding each group there.
    if (form.groups != nullptr && visible) form.groups->emplace_back(std::string(title), screen);
    if (form.anchors != nullptr && visible) {
        form.anchors->push_back(ControlAnchor{"grupo:" + std::string(title), -1, screen, 0});
    }
    // An open group gets 4 units more than the header's height, as a gap before its first control;
    // closed groups stack with none. The flag is the caller's own variable, which callers test
    // again right after this call to decide whether to draw the content.
    form.y += open ? 30.0f : 26.0f;
    return open;
}

// Advances the cursor by what tk::Hint returns plus 6: 2 for the offset above the text and 4 below
// it. With a return of 32 the next control starts 38 further down, so longer text pushes the rest
// of the panel by itself.
void PanelHint(PropertyForm& form, const std::string& text) {
    form.y +=
        tk::Hint(*form.ui, text, 12.0f, form.y + 2.0f, form.width - 24.0f, tk::TextMuted) + 6.0f;
}

void Heading(PropertyForm& form, const char* text) {
    form.ui->Label(text, 12.0f, form.y, form.width - 24.0f, 20.0f, 12.0f, tk::TextSecondary, 0,
                   true);
    form.y += 22.0f;
}

// A disabled button is still marked clickable, so a caller must not read a click as proof that the
// button was enabled.
tk::ButtonStyle Style(int kind, int icon, bool enabled = true) {
    tk::ButtonStyle style;
    style.kind = kind;
    style.icon = icon;
    style.enabled = enabled;
    style.clickableWhenDisabled = !enabled;
    return style;
}

// The object's own name, else its asset's, else the asset id.
std::string ObjectLabel(const core::SceneObject& object, const core::AssetLibrary* library) {
    if (!object.name.empty()) return object.name;
    // A null library, an asset it can't find and an asset without a name all fall through to the
    // id.
    if (library != nullptr) {
        if (const core::SceneAsset* asset = library->Find(object.asset)) {
            if (!asset->name.empty()) return asset->name;
        }
    }
    return object.asset;
}

}  // namespace

// The tests run from light to heavy and the last return takes what is left, 15 to 25 with both
// ends included. In the panel's steps of 0.5, 14.5 still reads as light and 25.5 is the first
// value to read as heavy.
const char* GravityHint(float g) {
    if (g <= 0.0f) return "Sem gravidade: os corpos flutuam.";
    if (g < 15.0f) return "Mais leve que o padrão (20): quedas lentas.";
    if (g > 25.0f) return "Pesada: tudo cai rápido e para logo.";
    return "O padrão da engine: um pouco mais que a real, como se sente num jogo.";
}

void MapEditor::OpenPhysics(EditorContext& ctx) {
    // When the mode is already on, only the panel is raised. Returning here keeps the scroll
    // position, the open text field and any stroke in progress, which the steps below would reset.
    if (CurrentMode() == Mode::Physics) {
        ShowPanel("ferramentas");
        return;
    }
    FinishStroke(ctx);
    Cancel();
    textField = -1;
    toolScroll = 0.0f;
    if (walking) SetWalking(ctx, false);
    ShowPanel("ferramentas");
    // The mode is spread over separate flags, so entering this one has to clear the other three in
    // the same place; a new mode flag needs clearing here too.
    terrainMode = charactersMode = environmentMode = false;
    physicsMode = true;
    brushes.Drop();
    if (ctx.world.runtime) ctx.world.runtime->SyncDynamics();
    status =
        "Física: a configuração do mundo, os corpos do mapa e a simulação. Simular anda a física "
        "aqui mesmo; o mapa não muda. Esc volta aos objetos.";
}

// Controls are drawn and answered in the same pass, with form.y as the running cursor. They edit
// the panel's working scene in place, and the flag "changed" serves twice: first for the world
// settings, committed through a copy of the document's scene, then, after a reset, for the joints,
// committed with the whole working scene. The order of the sections therefore matters.
void MapEditor::DrawPhysicsPanel(EditorContext& ctx, const UI& ui) {
    // 1. The working copy and the form.
    core::Scene& scene = PanelScene(ctx);
    const float W = ToolWidth();
    PropertyForm form;
    form.ui = &ui;
    form.widgets = &widgets;
    form.width = W;
    form.y = 8.0f;
    // Anchors are collected only while measuring; a null pointer turns the recording off in
    // PanelGroup.
    form.anchors = measuring ? &anchors : nullptr;
    // Two buttons share a row with margins of 12 and a gap of 8. For a width of 300 each gets 134:
    // the first spans 12 to 146, the second 154 to 288.
    const float half = (W - 32.0f) / 2.0f;
    bool changed = false;
    core::WorldRuntime* runtime = ctx.world.runtime;
    const core::AssetLibrary* library = &ctx.Assets();

    // 2. "Simulação".
    PanelGroup(form, "Simulação", physicsPanel.simulationOpen, std::string(), 5);
    if (physicsPanel.simulationOpen) {
        // Read once, so the label, the tooltip and the state requested on a click all come from
        // the same value.
        const bool on = physicsPanel.simulating;
        if (form.Button(on ? "Pausar" : "Simular", 12.0f, half, Style(1, on ? -1 : 5),
                        on ? "Congela os corpos onde estão."
                           : "Anda a física aqui mesmo, com o passo fixo do jogo e a colisão "
                             "deste mapa; o mapa não muda.")) {
            SetSimulating(ctx, !on);
        }
        if (form.Button("Reiniciar", 12.0f + half + 8.0f, half, Style(0, 34),
                        "Devolve os corpos às poses do mapa.")) {
            ResetSimulation(ctx);
            status = "Os corpos voltaram às poses do mapa.";
        }
        // The two buttons above are drawn at the same y, so the row is advanced once, here.
        form.y += 30.0f;
        const bool stepped = physicsPanel.stepped;
        if (form.WideButton("Aplicar poses ao mapa", Style(0, 24, stepped),
                            stepped ? "Grava no mapa onde a simulação deixou os corpos dinâmicos, "
                                      "numa edição só (Ctrl Z desfaz)."
                                    : "Indisponível até simular: grava no mapa onde a simulação "
                                      "deixou os corpos.")) {
            ApplySimulatedPoses(ctx);
        }
        // The checkbox gets a copy. The real flag is left to the command, so this control and the
        // command can't both flip it.
        bool collision = showCollision;
        if (form.Check("Mostrar colisão", collision,
                       "As formas de colisão sobre a vista; o mesmo de Mostrar colisão na barra "
                       "da vista.")) {
            Execute(ctx, Command::ToggleCollisionView, 0);
        }
        // The laboratory loads the document's settings and not this panel's working copy.
        if (form.WideButton("Laboratório de física...", Style(0, 117),
                            "Experimentos prontos para mexer na gravidade e no resto sem tocar "
                            "no mapa. Abre numa aba ao lado do mapa.")) {
            OpenPhysicsLab(ctx);
        }
        if (runtime != nullptr) {
            // Zeros stand in while the runtime has no dynamics, so the rows keep their places;
            // without a runtime they aren't drawn.
            std::uint64_t bodies = 0, awake = 0, joints = 0, steps = 0, contacts = 0, islands = 0;
            if (const core::ObjectDynamics* d = runtime->dynamics) {
                bodies = d->world.liveBodies;
                awake = d->world.Awake();
                joints = d->world.liveJoints;
                steps = d->steps;
                contacts = d->world.contactPoints;
                islands = d->world.awakeIslands;
            }
            form.Value("Corpos",
                       std::to_string(bodies) + " · " + std::to_string(awake) + " acordados",
                       "Os corpos do mapa na física, e quantos estão acordados.", tk::Text);
            form.Value("Juntas", std::to_string(joints), "As juntas montadas na física.", tk::Text);
            form.Value("Passos", std::to_string(steps), "Passos simulados desde a última montagem.",
                       tk::Text);
            form.Value("Contatos",
                       std::to_string(contacts) + " · " + std::to_string(islands) + " ilhas",
                       "Contatos e ilhas acordadas do último passo.", tk::Text);
        }
        PanelHint(form, physicsPanel.simulating
                            ? "Editar o mapa reinicia a simulação; ela nunca escreve no mapa."
                            : "O passo fixo do jogo (60 Hz), com a colisão e a configuração "
                              "deste mapa.");
        form.y += 8.0f;
    }

    // 3. "Mundo".
    core::PhysicsSettings& p = scene.physics;
    PanelGroup(form, "Mundo", physicsPanel.worldOpen, std::string(), 114);
    if (physicsPanel.worldOpen) {
        // The compound assignment always evaluates its right side. Rewritten with a short-circuit
        // "or", an edit here would keep the later controls from being drawn in that frame.
        changed |= form.SliderNumber(420, "Gravidade", p.gravity, 0.0f, 100.0f, 0.5f, "m/s²", 1,
                                     "A aceleração da queda; 20 é o padrão da engine.");
        PanelHint(form, GravityHint(p.gravity));
        form.y += 8.0f;
    }

    // 4. "Avançado".
    PanelGroup(form, "Avançado", physicsPanel.advancedOpen, "repouso · solver · materiais", 108);
    if (physicsPanel.advancedOpen) {
        Heading(form, "Repouso");
        changed |= form.SliderNumber(
            421, "Velocidade", p.sleepSpeed, 0.0f, 10.0f, 0.01f, "m/s", 2,
            "Velocidade de parado: mais lento que isto, o corpo conta como parado.");
        changed |=
            form.SliderNumber(422, "Giro", p.sleepAngularSpeed, 0.0f, 100.0f, 0.05f, "rad/s", 2,
                              "Giro de parado: girando menos que isto, o corpo conta como parado.");
        changed |= form.IntNumber(423, "Passos", p.sleepTicks, 1, 600,
                                  "Passos até dormir: quantos passos parado antes de o corpo "
                                  "dormir.");
        PanelHint(form,
                  "Apoiado e mais lento que isto por tantos passos, o corpo dorme, e a pilha "
                  "dele junto. Dormindo não custa nada.");
        Heading(form, "Voltas do solver por passo");
        changed |= form.IntNumber(424, "Velocidade", p.velocityIterations, 1, 64,
                                  "Voltas de velocidade por passo.");
        // The control edits an int while the field is unsigned. Capping at 2^30 first keeps a huge
        // stored value, such as 3000000000, from turning negative in the cast. The field is
        // written back only on an edit, so drawing alone never alters it.
        int position = static_cast<int>(std::min<std::uint32_t>(p.positionIterations, 1u << 30));
        if (form.IntNumber(425, "Posição", position, 0, 16, "Voltas de posição por passo.")) {
            p.positionIterations = static_cast<std::uint32_t>(position);
            changed = true;
        }
        changed |= form.IntNumber(426, "Choque", p.shockPasses, 1, 16,
                                  "Passadas de choque: firmam as pilhas altas.");
        PanelHint(form,
                  "Mais voltas: pilhas mais firmes e passo mais caro. Os padrões (8, 3, 8) "
                  "seguram uma pilha de 50.");
        Heading(form, "Mistura dos materiais");
        std::vector<std::string> names(std::begin(MixNames), std::end(MixNames));
        // The clamp keeps the index within 0 to 4 for the list. It acts on a local: a stored 7
        // shows as entry 4 but stays 7 until the user picks something. The bounce below works the
        // same way.
        int friction = std::clamp(p.frictionMix, 0, 4);
        if (form.Combo("Atrito", "mistura-atrito", names, friction,
                       "Como o atrito de dois corpos que se tocam vira um.")) {
            p.frictionMix = friction;
            changed = true;
        }
        int bounce = std::clamp(p.restitutionMix, 0, 4);
        if (form.Combo("Quique", "mistura-quique", names, bounce,
                       "Como o quique de dois corpos que se tocam vira um.")) {
            p.restitutionMix = bounce;
            changed = true;
        }
        PanelHint(form, "Geométrica para o atrito e Máximo para o quique são os padrões.");
        form.y += 8.0f;
    }

    // 5. "Corpos do mapa", read from the document so this frame's unsaved
    // panel edits never show as bodies.
    const core::Scene& document = ctx.document.scene;
    // These pointers lead into the document's own object list, so they hold only until that scene
    // is replaced. They are gathered after the buttons above have acted and last used before the
    // commits below.
    std::vector<const core::SceneObject*> bodies;
    for (const core::SceneObject& object : document.objects) {
        if (object.body != core::SceneObject::BodyNone) bodies.push_back(&object);
    }
    PanelGroup(form, "Corpos do mapa", physicsPanel.bodiesOpen, std::to_string(bodies.size()), 61);
    if (physicsPanel.bodiesOpen) {
        if (bodies.empty()) {
            PanelHint(form,
                      "Nenhum objeto com corpo. Em Detalhes de um objeto, no grupo de física, "
                      "escolha Dinâmico ou Cinemático.");
        } else {
            const UI rows = ui.Scoped("corpos");
            int clicked = 0;
            for (const core::SceneObject* object : bodies) {
                const float y = form.y;
                // Advanced before the clipping test, so skipped rows still count towards the
                // content height and the scroll range stays the same.
                form.y += 24.0f;
                const Rectangle screen = rows.R(0.0f, y, W, 24.0f);
                // Skips rows wholly outside the clip; touching its edge counts as outside. With a
                // clip starting at 100, a row from 76 to 100 is skipped and one from 77 to 101 is
                // drawn.
                if (rows.clipping && (screen.y + screen.height <= rows.clip.y ||
                                      screen.y >= rows.clip.y + rows.clip.height)) {
                    continue;
                }
                const bool selected = std::find(selection.ids.begin(), selection.ids.end(),
                                                object->id) != selection.ids.end();
                const std::uint32_t bits = tk::Row(rows, HashId(object->id, rows.idScope), 0.0f, y,
                                                   W, 24.0f, selected, false);
                if ((bits & tk::kRowClicked) != 0u) clicked = object->id;
                rows.Icon(61, 12.0f + 7.0f, y + 12.0f, 14.0f,
                          selected ? tk::Text : tk::TextSecondary);
                const std::string right = object->body == core::SceneObject::BodyDynamic
                                              ? "dinâmico · " + OneDecimal(object->mass) + " kg"
                                              : std::string("cinemático");
                // The right text takes at most 45% of the width and the name gets the rest. For a
                // width of 300 and a text of 80, rw is 84: the text starts at 204 and the name
                // runs from 34 to 200, leaving a gap of 4.
                const float rw = std::min(0.45f * W, rows.Width(right, 13.0f) + 4.0f);
                rows.Label(right, W - 12.0f - rw, y, rw, 24.0f, 13.0f,
                           selected ? tk::Text : tk::TextMuted, 2);
                rows.Label(ObjectLabel(*object, library), 34.0f, y,
                           std::max(0.0f, W - 12.0f - rw - 34.0f - 4.0f), 24.0f, 13.0f, tk::Text);
                // Stricter than the drawing test: a row cut by the clip's edge is drawn but gets
                // no anchor.
                if (measuring && (!rows.clipping ||
                                  (screen.y >= rows.clip.y &&
                                   screen.y + screen.height <= rows.clip.y + rows.clip.height))) {
                    anchors.push_back(
                        ControlAnchor{"corpo:" + std::to_string(object->id), -1, screen, 0});
                }
            }
            // Applied after the loop, so all rows of this frame are drawn against the same
            // selection. Zero means no click, and a click replaces the whole selection.
            if (clicked != 0) {
                selection.ids = {clicked};
                status = "Massa, atrito e quique ficam em Detalhes do objeto, no grupo de física.";
            }
        }
        form.y += 8.0f;
    }

    // 6. The world settings: only the nine words go into a copy of the
    // document's scene, so a joint edit still pending in the panel scene
    // (valid or not) neither blocks nor rides along with the change.
    if (changed) {
        // A control can report a change that leaves the values equal to the document's; comparing
        // first avoids an undo step that does nothing.
        if (!SamePhysicsSettings(scene.physics, ctx.document.scene.physics)) {
            core::Scene next = ctx.document.scene;
            next.physics = scene.physics;
            Commit(ctx, std::move(next), false);
            // The panel scene follows the document's new revision, keeping
            // its own pending edits.
            if (panelSceneDocument == &ctx.document) panelSceneRevision = ctx.document.revision;
        }
        // Read back from the document, so the panel shows what the map really holds after the
        // commit.
        scene.physics = ctx.document.scene.physics;
        // Without this reset a gravity edit would also enter the joints' commit below and take
        // pending joint edits with it, or show the joint error when they are invalid.
        changed = false;
    }

    // 7. The joints section.
    DrawJointsSection(ctx, ui, form, scene, changed);

    // 8. The joints reach the map when the whole scene is valid.
    if (changed) {
        // Validation comes before the move, since the commit takes the scene's contents and
        // nothing here reads them afterwards. On a refusal the document stays as it was and the
        // working scene isn't rolled back here, so the status tells the user which limits apply.
        if (core::Valid(scene)) {
            Commit(ctx, std::move(scene), false);
        } else {
            status =
                "Esse valor não vale para a junta: os limites vão do menor ao maior, dentro de "
                "±180° ou ±100 m.";
        }
    }

    // 9. The content height by which the dock scrolls the tools panel.
    toolContentHeight = form.y + 12.0f;
}

}  // namespace quorin::editor
