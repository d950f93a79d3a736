// The physics panel's group "Juntas": a new joint from the selection, the
// map's joints as rows, and the editor of the selected one. Every change is
// made on the panel scene; the panel commits it once at the end of its draw.

#include <algorithm>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/scene/scene.h"
#include "core/world/world.h"
#include "studio/lab/physics.h"
#include "studio/map_editor.h"
#include "studio/property_form.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Draws the joint list and the joint editor and turns clicks into scene edits. Two scenes are in
// play: the committed document supplies the count, the rows and the checks for a new joint, while
// edits go to the panel scene passed in, with changed raised for the caller. The id in
// physicsPanel.selectedJoint, 0 for none, carries the choice from one draw to the next. Drawing
// runs top down, each part moving form.y on by its own height, and the editor looks its joint up
// only after the creation button and the rows have settled the selection.
bool HasJoint(const core::Scene& scene, int id) {
    return std::any_of(scene.joints.begin(), scene.joints.end(),
                       [id](const core::SceneJoint& j) { return j.id == id; });
}

// "mundo" for 0, "?" for a missing object, else the object's label.
std::string BodyName(const core::Scene& scene, const core::AssetLibrary& library, int id) {
    if (id == 0) return "mundo";
    const core::SceneObject* object = FindObject(scene, id);
    if (object == nullptr) return "?";
    if (!object->name.empty()) return object->name;
    // An object without a name of its own shows its asset's name, or the raw asset key when the
    // library lacks the asset or that name is empty too.
    if (const core::SceneAsset* asset = library.Find(object->asset)) {
        if (!asset->name.empty()) return asset->name;
    }
    return object->asset;
}

const char* KindName(int type) {
    // The clamp keeps the index within 0 to 2, so a stored type of 7 reads as kind 2.
    return JointKindNames[static_cast<std::size_t>(std::clamp(type, 0, 2))];
}

tk::ButtonStyle Style(int kind, int icon, bool enabled = true, bool active = false) {
    tk::ButtonStyle style;
    style.kind = kind;
    style.icon = icon;
    style.enabled = enabled;
    style.active = active;
    // A disabled button still reports its click, so the caller can explain in the status line why
    // nothing was made.
    style.clickableWhenDisabled = !enabled;
    return style;
}

// The axis choice: 0 X, 1 Y, 2 Z for an axis along one of them, -1 otherwise.
int AxisIndex(const core::SceneJoint& joint) {
    // The tests ask only for a single non-zero component, so length and sign do not matter: (0,
    // -2, 0) gives 1. A tilted axis such as (0.7, 0.7, 0) and the zero vector both give -1.
    if (joint.axisX != 0.0f && joint.axisY == 0.0f && joint.axisZ == 0.0f) return 0;
    if (joint.axisX == 0.0f && joint.axisY != 0.0f && joint.axisZ == 0.0f) return 1;
    if (joint.axisX == 0.0f && joint.axisY == 0.0f && joint.axisZ != 0.0f) return 2;
    return -1;
}

}  // namespace

// Reads document but writes scene, so a joint made or removed here shows up in or leaves the rows
// only once the panel scene is committed. changed is raised and never cleared here, so a value the
// caller already set survives.
void MapEditor::DrawJointsSection(EditorContext& ctx, const UI& ui, PropertyForm& form,
                                  core::Scene& scene, bool& changed) {
    const core::Scene& document = ctx.document.scene;
    const core::AssetLibrary& library = ctx.Assets();
    const float W = form.width;
    // This is a reference, so each assignment below is kept for the next draw. The id is checked
    // against the document, so a joint created in one draw must be committed before the next one
    // or it loses its selection.
    int& selected = physicsPanel.selectedJoint;
    // 1. A joint that left the map (undo, its object deleted) is no longer selected.
    if (!HasJoint(document, selected)) selected = 0;

    // 2. The header.
    {
        const Rectangle header{0.0f, form.y, W, 26.0f};
        tk::Group(ui, "Juntas", 0.0f, form.y, W, physicsPanel.jointsOpen,
                  std::to_string(document.joints.size()), 132);
        Rectangle screen;
        // Visible also fills screen, and the header is recorded for the group list and the anchors
        // only when it can be seen.
        const bool visible = form.Visible(header, screen);
        if (form.groups != nullptr && visible) form.groups->emplace_back("Juntas", screen);
        if (form.anchors != nullptr && visible) {
            form.anchors->push_back(ControlAnchor{"grupo:Juntas", -1, screen, 0});
        }
        form.y += physicsPanel.jointsOpen ? 30.0f : 26.0f;
    }
    if (!physicsPanel.jointsOpen) return;

    // 3. "Nova junta".
    const int primary = selection.ids.empty() ? 0 : selection.ids.back();
    // primary is the last id of the selection, or 0 when nothing is selected; with no object
    // found, the button below is disabled.
    const core::SceneObject* owner = FindObject(document, primary);
    // The owner must be dynamic and unlocked. The count test lets the 256th joint in while 255
    // exist and refuses the next one.
    const bool canCreate = owner != nullptr && owner->body == core::SceneObject::BodyDynamic &&
                           !owner->locked && document.joints.size() <= 255;
    if (form.WideButton(
            "Nova junta", Style(1, 47, canCreate),
            canCreate ? "Uma dobradiça do objeto selecionado com o mundo, ou com o segundo corpo "
                        "selecionado."
                      : "Indisponível: selecione um objeto com corpo dinâmico, não travado; a "
                        "junta pertence a ele.")) {
        // Reached with canCreate false as well, because Style leaves the disabled button
        // clickable; that click only sets the status text.
        if (!canCreate) {
            status =
                "Selecione um objeto com corpo dinâmico: a junta pertence a ele. Com um segundo "
                "objeto com corpo selecionado, ela liga os dois; sem, liga ao mundo.";
        } else {
            core::SceneJoint joint;
            // The id comes from the panel scene's own counter, which moves on with the joint, so
            // both belong to the same edit.
            joint.id = scene.nextId++;
            joint.a = primary;
            joint.b = 0;
            // Walks the selection from its newest end for the second body. With ids {4, 9, 7}, 7
            // is the owner, 9 is tried next and then 4 if 9 has no body; when none fits, b stays 0
            // and the joint holds to the world.
            for (auto it = selection.ids.rbegin(); it != selection.ids.rend(); ++it) {
                const core::SceneObject* other = FindObject(document, *it);
                // Unlike the owner, the second body need not be dynamic: anything other than
                // BodyNone will do.
                if (*it != primary && other != nullptr &&
                    other->body != core::SceneObject::BodyNone) {
                    joint.b = *it;
                    break;
                }
            }
            // The anchor starts at the middle of the asset's bounds: from -0.5 to 1.5 on X gives
            // 0.5. An asset missing from the library leaves the joint's default anchor.
            if (const core::SceneAsset* asset = library.Find(owner->asset)) {
                joint.x = 0.5f * (asset->bounds.min.x + asset->bounds.max.x);
                joint.y = 0.5f * (asset->bounds.min.y + asset->bounds.max.y);
                joint.z = 0.5f * (asset->bounds.min.z + asset->bounds.max.z);
            }
            // Type 1 is the hinge, and the Y axis makes it swing like a door.
            joint.type = 1;
            joint.axisX = 0.0f;
            joint.axisY = 1.0f;
            joint.axisZ = 0.0f;
            scene.joints.push_back(joint);
            // Selecting the new id at once lets the editor below open on it in this same draw,
            // since that lookup searches the panel scene.
            selected = joint.id;
            changed = true;
            status = "Junta criada: " + BodyName(document, library, joint.a) + " com " +
                     BodyName(document, library, joint.b) +
                     ". Ajuste o tipo, a âncora e o eixo abaixo; Simular mostra o resultado.";
        }
    }

    // 4. The map's joints.
    if (document.joints.empty()) {
        // Hint returns the height its wrapped text took, so the sections below follow however many
        // lines there are.
        form.y += tk::Hint(ui,
                           "Nenhuma junta. Selecione um corpo dinâmico (e, se quiser, um segundo "
                           "corpo) e clique em Nova junta: uma porta, uma gaveta, dois caixotes "
                           "soldados.",
                           12.0f, form.y + 2.0f, W - 24.0f, tk::TextMuted) +
                  6.0f;
    } else {
        const UI rows = ui.Scoped("juntas");
        int clicked = 0;
        for (const core::SceneJoint& joint : document.joints) {
            // y is taken and form.y moved on before the clipping test, so rows scrolled out of
            // sight still hold their 24 units.
            const float y = form.y;
            form.y += 24.0f;
            const Rectangle screen = rows.R(0.0f, y, W, 24.0f);
            if (rows.clipping && (screen.y + screen.height <= rows.clip.y ||
                                  screen.y >= rows.clip.y + rows.clip.height)) {
                continue;
            }
            const bool on = joint.id == selected;
            const std::uint32_t bits =
                tk::Row(rows, HashId(joint.id, rows.idScope), 0.0f, y, W, 24.0f, on, false);
            // The click is only noted here and handled after the loop, so all rows of this draw
            // agree on which one is selected.
            if ((bits & tk::kRowClicked) != 0u) clicked = joint.id;
            rows.Icon(132, 19.0f, y + 12.0f, 14.0f, on ? tk::Text : tk::TextSecondary);
            const std::string kind = KindName(joint.type);
            // The kind's column is as wide as its text plus 4, but at most 45% of the row, which
            // leaves room for the body names.
            const float rw = std::min(0.45f * W, rows.Width(kind, 13.0f) + 4.0f);
            rows.Label(kind, W - 12.0f - rw, y, rw, 24.0f, 13.0f, on ? tk::Text : tk::TextMuted, 2);
            // The names stop 4 units short of the kind: with W 300 and rw 60 they run from 34 to
            // 224 and the kind starts at 228. A very narrow panel gives width 0 rather than a
            // negative one.
            rows.Label(BodyName(document, library, joint.a) + " com " +
                           BodyName(document, library, joint.b),
                       34.0f, y, std::max(0.0f, W - 12.0f - rw - 38.0f), 24.0f, 13.0f, tk::Text);
            // A partly clipped row is drawn but gets no anchor; only a row wholly inside the clip
            // is recorded.
            if (measuring &&
                (!rows.clipping || (screen.y >= rows.clip.y &&
                                    screen.y + screen.height <= rows.clip.y + rows.clip.height))) {
                anchors.push_back(
                    ControlAnchor{"junta:" + std::to_string(joint.id), -1, screen, 0});
            }
        }
        if (clicked != 0) {
            // A second click on the selected row deselects it and leaves the object selection
            // alone.
            if (clicked == selected) {
                selected = 0;
            } else {
                selected = clicked;
                // Choosing a joint replaces the object selection with the joint's first body, or
                // empties it when that body is 0.
                selection.ids.clear();
                for (const core::SceneJoint& joint : document.joints) {
                    if (joint.id == clicked && joint.a != 0) selection.ids = {joint.a};
                }
            }
        }
    }

    // 5. The selected joint's editor, on the panel scene.
    auto found = std::find_if(scene.joints.begin(), scene.joints.end(),
                              [&](const core::SceneJoint& j) { return j.id == selected; });
    if (selected == 0 || found == scene.joints.end()) return;
    // J points into scene.joints, so nothing may add or remove joints while it is in use; creation
    // comes before this line and deletion is the last edit.
    core::SceneJoint& J = *found;
    const bool hinge = J.type == 1;
    tk::Separator(ui, 12.0f, form.y + 4.0f, W - 24.0f);
    form.y += 9.0f;
    ui.Label(std::string("Junta: ") + KindName(J.type), 12.0f, form.y + 2.0f, W - 24.0f, 20.0f,
             12.0f, tk::TextSecondary, 0, true);
    form.y += 22.0f;

    const std::vector<std::string> kinds(JointKindNames.begin(), JointKindNames.end());
    // The control works on a clamped copy, so an out-of-range stored type is shown as a valid kind
    // and is not rewritten merely by being drawn.
    int type = std::clamp<int>(J.type, 0, 2);
    if (form.Choice("Tipo", kinds, type,
                    "Fixa solda os dois corpos; Dobradiça gira num eixo; Deslizante corre num "
                    "trilho.") &&
        type != J.type) {
        J.type = static_cast<std::uint8_t>(type);
        // Limits are degrees on a hinge and metres on a slider, so old numbers would mean
        // something else after a change of kind. Active limits restart at -1 to 1 for type 2 and
        // at 0 to 90 otherwise.
        if (J.limited) {
            J.lower = type == 2 ? -1.0f : 0.0f;
            J.upper = type == 2 ? 1.0f : 90.0f;
        }
        changed = true;
    }
    form.Value("Liga", BodyName(scene, library, J.a) + " a " + BodyName(scene, library, J.b),
               "A junta pertence ao primeiro e o liga ao segundo (ou ao mundo).", tk::Text);

    // Two equal buttons with margins of 12 and a gap of 8: W 300 gives 134 each, the second
    // running from 154 to 288.
    const float half = (W - 32.0f) / 2.0f;
    if (form.Button("Ao mundo", 12.0f, half, Style(0, 38, true, J.b == 0),
                    "Liga a junta ao mundo parado.")) {
        // The button is already lit when b is 0, and clicking it then must not count as a change.
        if (J.b != 0) {
            J.b = 0;
            changed = true;
        }
    }
    if (form.Button("Ao selecionado", 12.0f + half + 8.0f, half, Style(0, 132),
                    "Liga a junta ao objeto com corpo selecionado na vista ou na Hierarquia.")) {
        const core::SceneObject* other = FindObject(scene, primary);
        // A joint cannot link a body to itself, so its own first body is refused along with a
        // missing object or one without a body.
        if (primary != 0 && primary != J.a && other != nullptr &&
            other->body != core::SceneObject::BodyNone) {
            if (J.b != primary) {
                J.b = primary;
                changed = true;
            }
        } else {
            status =
                "Selecione na vista ou na lista o outro objeto com corpo e clique de novo: a "
                "junta passa a ligar os dois.";
        }
    }
    // Button does not move form.y, which lets the pair share a row; the row's height is added by
    // hand.
    form.y += 30.0f;

    // With |= the field on the right is drawn whatever changed already holds; a short-circuiting
    // || would drop the later fields from the draw after the first edit.
    changed |= form.Number(427, "Âncora X", J.x, 0.05f, -1000.0f, 1000.0f, "m", 2,
                           "A âncora no espaço do objeto, eixo X. Na vista, arraste a seta.");
    changed |= form.Number(428, "Âncora Y", J.y, 0.05f, -1000.0f, 1000.0f, "m", 2,
                           "A âncora no espaço do objeto, eixo Y.");
    changed |= form.Number(429, "Âncora Z", J.z, 0.05f, -1000.0f, 1000.0f, "m", 2,
                           "A âncora no espaço do objeto, eixo Z.");

    // A fixed joint has neither axis, limits nor motor, so these controls are left out for type 0.
    if (J.type != 0) {
        const std::vector<std::string> letters = {"X", "Y", "Z"};
        int axis = AxisIndex(J);
        const std::string axisTip =
            std::string(hinge ? "Eixo de giro" : "Eixo do trilho") +
            ", no espaço do objeto. Na vista, um clique numa seta também escolhe.";
        // axis starts at -1 for a tilted axis, and the range test keeps that value from being
        // written back as a zero vector.
        if (form.Choice("Eixo", letters, axis, axisTip) && axis >= 0 && axis <= 2) {
            const float x = axis == 0 ? 1.0f : 0.0f, y = axis == 1 ? 1.0f : 0.0f,
                        z = axis == 2 ? 1.0f : 0.0f;
            if (J.axisX != x || J.axisY != y || J.axisZ != z) {
                J.axisX = x;
                J.axisY = y;
                J.axisZ = z;
                changed = true;
            }
        }
        // Check edits a copy, and comparing it with the stored flag raises changed only for a real
        // flip.
        bool limited = J.limited;
        if (form.Check(hinge ? "Limitar giro" : "Limitar curso", limited,
                       hinge ? "Limita o giro entre dois ângulos."
                             : "Limita o curso entre duas posições.") &&
            limited != J.limited) {
            J.limited = limited;
            // Defaults are filled in only when both limits are 0, so a range of 10 to 60 survives
            // switching the limit off and on again.
            if (limited && J.lower == 0.0f && J.upper == 0.0f) {
                J.lower = hinge ? 0.0f : -1.0f;
                J.upper = hinge ? 90.0f : 1.0f;
            }
            changed = true;
        }
        if (J.limited) {
            const float step = hinge ? 5.0f : 0.1f, range = hinge ? 180.0f : 100.0f;
            const char* unit = hinge ? "°" : "m";
            const int decimals = hinge ? 0 : 2;
            changed |= form.Number(430, "De", J.lower, step, -range, range, unit, decimals,
                                   hinge ? "O menor ângulo do giro." : "A menor posição do curso.");
            changed |= form.Number(431, "Até", J.upper, step, -range, range, unit, decimals,
                                   hinge ? "O maior ângulo do giro." : "A maior posição do curso.");
            // Keeps lower at or below upper: typing 120 in the first field with 90 in the second
            // stores 90 to 120.
            if (J.lower > J.upper) std::swap(J.lower, J.upper);
        }
        bool motor = J.motor;
        if (form.Check("Motor", motor,
                       hinge ? "Gira sozinho na velocidade dada, até a força máxima."
                             : "Corre sozinho na velocidade dada, até a força máxima.") &&
            motor != J.motor) {
            J.motor = motor;
            // A maximum force of 0 marks a motor not yet set up, which receives a working speed
            // and force; otherwise the earlier values are kept.
            if (motor && J.motorMaxForce == 0.0f) {
                J.motorSpeed = hinge ? 45.0f : 1.0f;
                J.motorMaxForce = hinge ? 200.0f : 500.0f;
            }
            changed = true;
        }
        if (J.motor) {
            changed |= form.Number(432, "Velocidade", J.motorSpeed, hinge ? 5.0f : 0.1f,
                                   hinge ? -3600.0f : -100.0f, hinge ? 3600.0f : 100.0f,
                                   hinge ? "°/s" : "m/s", hinge ? 0 : 2, "A velocidade do motor.");
            changed |= form.Number(433, "Força máx.", J.motorMaxForce, hinge ? 10.0f : 50.0f, 0.0f,
                                   1000000.0f, hinge ? "N·m" : "N", 0, "A força máxima do motor.");
        }
    }
    bool collide = J.collideConnected;
    if (form.Check("Colidem", collide, "Os dois corpos da junta colidem entre si.") &&
        collide != J.collideConnected) {
        J.collideConnected = collide;
        changed = true;
    }
    if (form.WideButton("Excluir junta", Style(3, 21), "Tira a junta do mapa; Ctrl Z desfaz.")) {
        // erase invalidates found and J, so neither may be used after this line.
        scene.joints.erase(found);
        selected = 0;
        changed = true;
        status = "Junta excluída. Ctrl Z desfaz.";
    }
    form.y += tk::Hint(ui,
                       "A âncora e o eixo seguem o objeto: mover a porta leva a dobradiça junto. "
                       "Na vista, arraste uma seta para mover a âncora; um clique nela escolhe o "
                       "eixo.",
                       12.0f, form.y + 2.0f, W - 24.0f, tk::TextMuted) +
              6.0f;
    form.y += 8.0f;
}

}  // namespace quorin::editor
